/*
 * Turns a finished timeline model into SVG text, appended element by element to the one string
 * that an Svg holds. timelineSvg opens the picture, hands each lane to its drawing function and
 * closes the picture; later elements paint over earlier ones, so the order of the calls is also
 * the stacking order. Heights come from the boxes in the model, and Axis::x turns a column into a
 * horizontal position. A span's width is its number of columns taken straight as picture units.
 * The drawing functions refer by name to the style classes and the hatch pattern that openPicture
 * writes.
 */
#include "tools/plugin-host/outputs/timeline_svg.h"

#include <algorithm>
#include <initializer_list>
#include <string_view>
#include <utility>

#include "tools/plugin-host/text/formats.h"

using namespace timeline;

namespace {

// Gathers the markup. Text content goes through `escaped`; tag names, attribute strings, styles
// and colours are written as they stand, so callers must pass valid markup there.
struct Svg {
    std::string out;
    void number(double value)
    {
        appendFixed(out, value, 1);
    }
    // ` name="value"`, the value with one decimal.
    void attribute(const char* name, double value)
    {
        out += ' ';
        out += name;
        out += "=\"";
        number(value);
        out += '"';
    }
    // In SVG `y` is the text's baseline, not its top, which is why callers add about 4 to a row's
    // middle to centre a name. `x` is the left end unless a class or attribute sets another
    // anchor, as "scale" and "tick" do.
    void text(double x, double y, std::string_view content, const char* attributes = "")
    {
        out += "<text";
        attribute("x", x);
        attribute("y", y);
        out += ' ';
        out += attributes;
        out += '>';
        escaped(content);
        out += "</text>\n";
    }
    // An empty element with numeric attributes; `style` is the rest of its attributes.
    void element(
        const char* tag, std::initializer_list<std::pair<const char*, double>> attributes, std::string_view style)
    {
        out += '<';
        out += tag;
        for (const auto& [name, value] : attributes)
            attribute(name, value);
        out += ' ';
        out += style;
        out += "/>\n";
    }
    void rect(double x, double y, double w, double h, std::string_view style)
    {
        element("rect", {{"x", x}, {"y", y}, {"width", w}, {"height", h}}, style);
    }
    void line(double x1, double y1, double x2, double y2, std::string_view style)
    {
        element("line", {{"x1", x1}, {"x2", x2}, {"y1", y1}, {"y2", y2}}, style);
    }
    // Keeps a label that holds characters such as < or & from being read as markup.
    void escaped(std::string_view content)
    {
        out += xmlText(content);
    }
};

// One run of a state from column `begin`, `width` wide, named where the name fits.
void stateRun(Svg& svg, const Axis& axis, const Box& box, int32_t begin, double width, const StateStyle& style)
{
    // The width is a count of columns with no scale applied, so it agrees with axis.x as long as a
    // column is one unit wide.
    svg.rect(axis.x(begin), box.top, width, box.height, "fill=\"" + std::string(style.fill) + "\"");
    const std::string_view name = style.name;
    // Eight units a byte is an estimate of the glyphs' width, as nothing here measures text. A
    // name of 6 bytes needs a run wider than 48; at exactly 48 it is left out.
    if (width > 8.0 * static_cast<double>(name.size()))
        svg.text(axis.x(begin) + 4, box.top + box.height / 2 + 4, name, "class=\"band\"");
}

// The usual state first; the others over it, at least 3 wide.
void drawStates(Svg& svg, const Axis& axis, const StateRow& row)
{
    // Two passes, state 0 and then the states above it. A notable run of one column is drawn 3
    // wide and so covers two columns of what follows; were a following run of state 0 painted
    // later, it would hide that widening.
    for (const bool notable : {false, true})
        for (const Segment& segment : row.segments)
            if ((segment.state > 0) == notable)
                stateRun(svg, axis, row.box, segment.begin,
                    notable ? std::max(3.0, static_cast<double>(segment.end - segment.begin))
                            : segment.end - segment.begin,
                    row.styles[static_cast<size_t>(segment.state)]);
}

// The top and bottom of a lane's scale, at its left.
void scaleLabels(Svg& svg, const Box& box, double low, double high)
{
    // SVG's y grows downwards, so the high end goes near the box's top. The "scale" class anchors
    // text at its end, which makes both numbers finish 6 units left of the plot whatever their
    // length.
    std::string scale;
    appendFixed(scale, high, 0);
    svg.text(kLeft - 6, box.top + 10, scale, "class=\"scale\"");
    scale.clear();
    appendFixed(scale, low, 0);
    svg.text(kLeft - 6, box.top + box.height - 2, scale, "class=\"scale\"");
}

// Where a value stands on a line's scale.
double valueY(const ValueLine& line, double v)
{
    // A flat scale, where high equals low, would divide by zero; its share is 0 and the line runs
    // along the bottom. The 2 and 4 keep the stroke inside the frame: with top 100, height 44 and
    // a scale of 0 to 50, the value 25 has share 0.5 and stands at 100 + 44 - 2 - 20 = 122. Values
    // are not clamped, so one outside the scale falls outside that inset.
    const double share = line.high > line.low ? (v - line.low) / (line.high - line.low) : 0.0;
    return line.box.top + line.box.height - 2 - share * (line.box.height - 4);
}

// Draws one continuous path. Each point gives two vertices at the same x, its lowest and its
// highest value, so a swing within one column shows as a vertical stroke instead of being lost.
void valueLine(Svg& svg, const Axis& axis, const ValueLine& line)
{
    const Box& box = line.box;
    const auto y = [&](double v) { return valueY(line, v); };
    svg.out += "<path fill=\"none\" stroke-width=\"1.5\" stroke=\"";
    svg.out += line.stroke;
    svg.out += "\" d=\"";
    // A path must begin with a move: M goes before the first vertex and L before the rest. With no
    // points the path data stays empty and nothing is drawn.
    char command = 'M';
    for (const Point& point : line.points) {
        for (const double v : {point.lowest, point.highest}) {
            svg.out += command;
            svg.number(axis.x(point.column));
            svg.out += ' ';
            svg.number(y(v));
            svg.out += ' ';
            command = 'L';
        }
    }
    svg.out += "\"/>\n";
    scaleLabels(svg, box, line.low, line.high);
}

// Labels are written without a check for room. The baseline is 14 below the top in a tall row and
// near the middle in a low one: a height of 40 gives min(14, 24) = 14, a height of 12 gives
// min(14, 10) = 10.
void supplyLabels(Svg& svg, const Box& box, const std::vector<Label>& labels)
{
    for (const Label& label : labels)
        svg.text(label.x + 4, box.top + std::min(14.0, box.height / 2 + 4), label.text, "class=\"band\"");
}

// Each band a box of its own, named where the name fits.
void bands(Svg& svg, const Axis& axis, const Box& box, const std::vector<Band>& bands)
{
    for (const Band& band : bands) {
        const double width = band.end - band.begin;
        svg.rect(axis.x(band.begin), box.top, width, box.height,
            "fill=\"" + std::string(band.fill) + "\" stroke=\"#fff\" stroke-width=\"0.5\"");
        // The estimate is 7 units a byte here, so a text of 5 bytes needs a band wider than 35.
        if (width > 7.0 * static_cast<double>(band.text.size()))
            svg.text(axis.x(band.begin) + 3, box.top + box.height / 2 + 4, band.text, "class=\"band\"");
    }
}

// Draws the lane's captions and its frame. Lane functions call it first, so that their contents
// lie over the frame.
void laneName(Svg& svg, const Lane& lane)
{
    const Box& box = lane.box;
    // Without a detail the name's baseline is 4 below the middle; with one it moves to 2 above,
    // leaving room for the detail 11 below. For top 100 and height 40 that is 124 alone, or 118
    // and 131 together.
    svg.text(12, box.top + box.height / 2 - (lane.detail.empty() ? -4 : 2), lane.name, "class=\"lane\"");
    if (!lane.detail.empty())
        svg.text(12, box.top + box.height / 2 + 11, lane.detail, "class=\"detail\"");
    svg.rect(kLeft, box.top, kPlotWidth, box.height, "class=\"frame\"");
}

// The opening tag, the styles and patterns the lanes use, the white ground and the title.
void openPicture(Svg& svg, const Timeline& model)
{
    // Leaves the svg element open for timelineSvg to close. The white ground must come before any
    // lane or it would cover it, and locationLane fills its hatches by the id "dead", so that id
    // has to stay the same in both places.
    svg.out += "<svg xmlns=\"http://www.w3.org/2000/svg\"";
    svg.attribute("width", model.width);
    svg.attribute("height", model.height);
    svg.out += " viewBox=\"0 0 ";
    svg.number(model.width);
    svg.out += ' ';
    svg.number(model.height);
    svg.out += "\" font-family=\"DejaVu Sans, Arial, sans-serif\">\n"
               "<style>.lane{font-size:13px;font-weight:bold;fill:#222}.detail{font-size:11px;fill:#555}"
               ".scale{font-size:10px;fill:#555;text-anchor:end}.band{font-size:11px;fill:#111;paint-order:stroke;"
               "stroke:#fff;stroke-width:3px;stroke-opacity:0.85}"
               ".tick{font-size:11px;fill:#333;text-anchor:middle}.event{font-size:10px;font-family:DejaVu Sans Mono,"
               "monospace}.frame{fill:none;stroke:#999;stroke-width:1}"
               ".stuck{font-size:11px;font-weight:bold;fill:#c62828;paint-order:stroke;stroke:#fff;stroke-width:3px}"
               ".note{font-size:12px;fill:#c62828}</style>\n"
               "<defs><pattern id=\"dead\" width=\"8\" height=\"8\" patternUnits=\"userSpaceOnUse\" "
               "patternTransform=\"rotate(45)\"><rect width=\"4\" height=\"8\" fill=\"#555\" fill-opacity=\"0.35\"/>"
               "</pattern>"
               "<pattern id=\"blinkAc\" width=\"6\" height=\"6\" patternUnits=\"userSpaceOnUse\" "
               "patternTransform=\"rotate(45)\"><rect width=\"6\" height=\"6\" fill=\"#ffe0b0\"/>"
               "<rect width=\"3\" height=\"6\" fill=\"#f08c00\"/></pattern>"
               "<pattern id=\"blinkDc\" width=\"6\" height=\"6\" patternUnits=\"userSpaceOnUse\" "
               "patternTransform=\"rotate(45)\"><rect width=\"6\" height=\"6\" fill=\"#cfe0ff\"/>"
               "<rect width=\"3\" height=\"6\" fill=\"#2a6fdb\"/></pattern></defs>\n"
               "<rect width=\"100%\" height=\"100%\" fill=\"white\"/>\n";
    svg.text(12, 26, model.title, "style=\"font-size:16px;font-weight:bold\"");
}

// Location over the dead stays, each hatched at least 3 wide and named above
// its hatch where the name has room.
void locationLane(Svg& svg, const Axis& axis, const LocationLane& lane)
{
    laneName(svg, lane.lane);
    // Where the last written name ends, with a gap of 4. A name of 5 bytes at x 200 reserves up to
    // 239, so a stay beginning at 230 gets its hatch but no name. Starting at 0 lets the first
    // stay be named.
    double labelsEnd = 0.0;
    for (const Segment& stay : lane.deadStays) {
        const double x = axis.x(stay.begin);
        svg.rect(x, lane.hatches.top, std::max(3.0, static_cast<double>(stay.end - stay.begin)), lane.hatches.height,
            "fill=\"url(#dead)\"");
        // The state of a dead stay is no index into a style table, unlike in drawStates: it is the
        // value that unitsNamed turns into the label.
        const std::string name = unitsNamed(static_cast<uint32_t>(stay.state));
        if (x >= labelsEnd) {
            svg.text(x, lane.hatches.top - 3, name, "class=\"band\"");
            labelsEnd = x + 7.0 * static_cast<double>(name.size()) + 4.0;
        }
    }
    // The marks share valueY with the location line, so they stand exactly at the height the line
    // has at that value. They are drawn before it and stay beneath.
    for (const ScaleMark& mark : lane.marks) {
        const double y = valueY(lane.location, mark.value);
        svg.line(kLeft, y, kLeft + kPlotWidth, y, "stroke=\"#000\" stroke-opacity=\"0.12\"");
        svg.text(kLeft + 4, y - 2, mark.label, "class=\"band\"");
    }
    valueLine(svg, axis, lane.location);
}

// The selected system, each change ticked and named below it where the name has room.
void selectionLane(Svg& svg, const Axis& axis, const SelectionLane& lane)
{
    laneName(svg, lane.lane);
    drawStates(svg, axis, lane.selected);
    double labelsEnd = 0.0;
    for (const Label& change : lane.changes) {
        // The tick is drawn before the test for room, so a change whose name is left out still
        // shows. It runs from the top of the states to 4 below the top of the names' row.
        svg.line(change.x, lane.selected.box.top, change.x, lane.changesRow.top + 4, "stroke=\"#222\"");
        if (change.x < labelsEnd)
            continue;
        svg.text(change.x + 2, lane.changesRow.top + 11, change.text, "class=\"band\"");
        // The 6 is the text's own offset of 2 and a gap of 4: a name of 2 bytes at x 300 keeps the
        // next names out until 320.
        labelsEnd = change.x + 7.0 * static_cast<double>(change.text.size()) + 6.0;
    }
}

void supplyLane(Svg& svg, const Axis& axis, const SupplyLane& lane)
{
    laneName(svg, lane.lane);
    for (const SupplyRow& row : lane.rows) {
        drawStates(svg, axis, row.supply);
        supplyLabels(svg, row.supply.box, row.labels);
        // When the lane is not split by unit, the dead states and the row number are left undrawn.
        if (!lane.perUnit)
            continue;
        drawStates(svg, axis, row.dead);
        svg.text(kLeft - 6, row.supply.box.top + row.supply.box.height / 2 + 4, row.number, "class=\"scale\"");
    }
    // A supply taken inside a dead section: outlined in red and named after it.
    for (const SupplyWarning& warning : lane.warnings) {
        // `warning.row` indexes the rows just drawn and must be within them. Warnings wait until
        // all rows are done, so no row's states cover an outline.
        const Box& box = lane.rows[warning.row].supply.box;
        svg.rect(warning.x, box.top, warning.width, box.height, "fill=\"none\" stroke=\"#c62828\" stroke-width=\"2\"");
        // After the sliver, or before it where the plot ends too soon.
        const bool fits
            = warning.x + warning.width + 4 + 7.0 * static_cast<double>(warning.label.size()) <= kLeft + kPlotWidth;
        // A label of 10 bytes needs 74 units after the outline. If a warning 3 wide begins 50
        // before the plot's end, the label would run 27 past it, so it ends 4 left of the outline
        // instead. The text-anchor attribute works because "stuck" sets none; a style rule would
        // override it.
        svg.text(fits ? warning.x + warning.width + 4 : warning.x - 4, box.top + box.height / 2 + 4, warning.label,
            fits ? "class=\"stuck\"" : "class=\"stuck\" text-anchor=\"end\"");
    }
}

// A unit's rows, outlined in red from where it is stuck to its run's end.
void unitLane(Svg& svg, const Axis& axis, const UnitLane& lane)
{
    laneName(svg, lane.lane);
    for (const StateRow* row : {&lane.breaker, &lane.selector, &lane.ready})
        drawStates(svg, axis, *row);
    // The outline spans the whole lane's box, while the pink bar and its text take the stuck row.
    // Drawing them after the three state rows keeps the states from covering the red.
    const Box& box = lane.lane.box;
    for (const StuckMark& held : lane.stuck) {
        svg.rect(held.x, box.top, held.width, box.height, "fill=\"none\" stroke=\"#c62828\" stroke-width=\"2\"");
        svg.rect(held.x, lane.stuckRow.top, held.width, lane.stuckRow.height, "fill=\"#f6c1c1\"");
        svg.text(
            held.x + 4, lane.stuckRow.top + lane.stuckRow.height / 2 + 4, "stuck: " + held.label, "class=\"stuck\"");
    }
}

// The lamp's states go first, so the needle's line stays visible wherever the two share room.
void meterLane(Svg& svg, const Axis& axis, const MeterLane& lane)
{
    laneName(svg, lane.lane);
    drawStates(svg, axis, lane.lamp);
    valueLine(svg, axis, lane.needle);
}

void displayLane(Svg& svg, const Axis& axis, const DisplayLane& lane)
{
    laneName(svg, lane.lane);
    bands(svg, axis, lane.box, lane.bands);
}

void timeAxis(Svg& svg, const TimeAxis& time)
{
    // The grid lines are drawn after the lanes because a filled band would hide them; their low
    // opacity lets the bands show through.
    for (const Tick& tick : time.ticks) {
        svg.line(tick.x, time.top, tick.x, time.y + 4, "stroke=\"#000\" stroke-opacity=\"0.12\"");
        svg.text(tick.x, time.y + 18, tick.label, "class=\"tick\"");
    }
    svg.text(12, time.y + 18, time.caption, "class=\"lane\"");
}

// A dashed line from the label's foot down to the event's time and on through every lane.
void markLine(Svg& svg, const Mark& mark, const EventLane& lane, double axisY)
{
    // The path has three vertices: the label's foot, the bottom of the event lane at the event's
    // own x, and the axis at that same x. Where labelX differs from x, the first stretch slants to
    // link the moved label to its time.
    svg.out += "<path fill=\"none\" stroke=\"";
    svg.out += mark.colour;
    svg.out += "\" stroke-dasharray=\"4 3\" stroke-opacity=\"0.55\" d=\"M";
    svg.number(mark.labelX);
    svg.out += ' ';
    svg.number(lane.labelFoot);
    svg.out += " L";
    svg.number(mark.x);
    svg.out += ' ';
    svg.number(lane.lane.box.top + lane.lane.box.height);
    svg.out += " L";
    svg.number(mark.x);
    svg.out += ' ';
    svg.number(axisY);
    svg.out += "\"/>\n";
}

// The event's label, upright above its foot, cut to 32 characters.
void markLabel(Svg& svg, const Mark& mark, double labelFoot)
{
    svg.out += "<text class=\"event\" fill=\"";
    svg.out += mark.colour;
    svg.out += "\" transform=\"translate(";
    // The text is turned about its own starting point, so it reads upwards and its glyphs lie to
    // the left of the baseline. Shifting the baseline 3.5 to the right roughly centres the 10px
    // letters on labelX.
    svg.number(mark.labelX + 3.5);
    svg.out += ' ';
    svg.number(labelFoot - 2);
    svg.out += ") rotate(-90)\">";
    // A label of 32 bytes stays whole; one of 33 becomes its first 31 and a tilde. The cut comes
    // before the escaping, so it cannot split an entity such as &amp;.
    svg.escaped(mark.label.size() > 32 ? mark.label.substr(0, 31) + "~" : mark.label);
    svg.out += "</text>\n";
}

void eventLane(Svg& svg, const EventLane& lane, double axisY)
{
    laneName(svg, lane.lane);
    for (const Mark& mark : lane.marks) {
        markLine(svg, mark, lane, axisY);
        markLabel(svg, mark, lane.labelFoot);
    }
}

} // namespace

// Draws from the ground up. Events come last, so their dashed lines lie over the lanes they cross,
// and the time axis just before them for the same reason.
std::string timelineSvg(const Timeline& model)
{
    // A model without frames returns before any lane or axis is touched.
    if (model.frames == 0)
        return "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"10\" height=\"10\"/>\n";
    const Axis& axis = model.axis;
    Svg svg;
    openPicture(svg, model);
    if (!model.note.empty())
        svg.text(kLeft, 40, model.note, "class=\"note\"");
    locationLane(svg, axis, model.location);
    supplyLane(svg, axis, model.supply);
    selectionLane(svg, axis, model.selection);
    for (const UnitLane& unit : model.units)
        unitLane(svg, axis, unit);
    meterLane(svg, axis, model.acMeter);
    meterLane(svg, axis, model.dcMeter);
    displayLane(svg, axis, model.acDigits);
    displayLane(svg, axis, model.dcDigits);
    displayLane(svg, axis, model.code);
    for (const StatesLane& lane : model.cab) {
        laneName(svg, lane.lane);
        drawStates(svg, axis, lane.states);
    }
    timeAxis(svg, model.time);
    eventLane(svg, model.events, model.time.y);
    svg.out += "</svg>\n";
    return svg.out;
}

std::string formatTimeline(const Scenario& scenario, const ReplayResult& result, const TimelineOptions& options)
{
    return timelineSvg(buildTimeline(scenario, result, options));
}
