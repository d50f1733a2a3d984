#include <algorithm>
#include <cmath>
#include <initializer_list>
#include <utility>
#include <vector>

#include "tools/plugin-host/outputs.h"
#include "tools/plugin-host/states.h"

namespace {

constexpr double kWidth = 1600.0;
constexpr double kLeft = 200.0; // lane names
constexpr double kRight = 24.0;
constexpr double kPlotWidth = kWidth - kLeft - kRight;
constexpr int32_t kColumns = static_cast<int32_t>(kPlotWidth);

// Frames fall into pixel columns of the plot; each lane reduces a column to one value.
struct Columns {
    int64_t firstTime = 0;
    int64_t span = 1;
    int32_t of(int64_t time) const
    {
        const int64_t column = (time - firstTime) * (kColumns - 1) / span;
        return static_cast<int32_t>(std::clamp<int64_t>(column, 0, kColumns - 1));
    }
    double x(int32_t column) const
    {
        return kLeft + column;
    }
    double xOfTime(int64_t time) const
    {
        return kLeft + static_cast<double>(time - firstTime) * (kColumns - 1) / static_cast<double>(span);
    }
};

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
    void escaped(std::string_view content)
    {
        for (const char c : content) {
            if (c == '&')
                out += "&amp;";
            else if (c == '<')
                out += "&lt;";
            else if (c == '>')
                out += "&gt;";
            else if (c == '"')
                out += "&quot;";
            else
                out += c;
        }
    }
};

struct Lane {
    double top;
    double height;
};

// Each column's most notable state; columns that no frame reached carry the state on.
template <typename State>
std::vector<int32_t> columnStates(const Columns& columns, const ReplayResult& result, State state)
{
    std::vector<int32_t> column(kColumns, -1);
    for (const FrameRecord& frame : result.frames) {
        int32_t& value = column[static_cast<size_t>(columns.of(frame.time))];
        value = std::max(value, state(frame));
    }
    for (int32_t c = 1; c < kColumns; ++c)
        if (column[static_cast<size_t>(c)] < 0)
            column[static_cast<size_t>(c)] = column[static_cast<size_t>(c - 1)];
    return column;
}

// One run of a state from column `begin`, `width` wide, named where the name fits.
void stateRun(Svg& svg, const Columns& columns, const Lane& lane, int32_t begin, double width, const char* fill,
    std::string_view name)
{
    svg.rect(columns.x(begin), lane.top, width, lane.height, "fill=\"" + std::string(fill) + "\"");
    if (width > 8.0 * static_cast<double>(name.size()))
        svg.text(columns.x(begin) + 4, lane.top + lane.height / 2 + 4, name, "class=\"band\"");
}

// A lane of states: one coloured run per state, the more notable state winning a shared column.
template <typename State> void stateBand(Svg& svg, const Columns& columns, const ReplayResult& result, const Lane& lane,
    State state, const std::vector<const char*>& fills, const std::vector<const char*>& names)
{
    const std::vector<int32_t> column = columnStates(columns, result, state);
    // The first state is the usual one; the others are drawn over it, at least
    // 3 px wide, so that a short cut or opening shows on a long journey.
    for (const bool notable : {false, true}) {
        int32_t begin = 0;
        for (int32_t c = 1; c <= kColumns; ++c) {
            if (c < kColumns && column[static_cast<size_t>(c)] == column[static_cast<size_t>(begin)])
                continue;
            const int32_t value = column[static_cast<size_t>(begin)];
            if (value >= 0 && (value > 0) == notable)
                stateRun(svg, columns, lane, begin, notable ? std::max(3.0, static_cast<double>(c - begin)) : c - begin,
                    fills[static_cast<size_t>(value)], names[static_cast<size_t>(value)]);
            begin = c;
        }
    }
}

// Each column's lowest and highest value; a column that no frame reached has lowest above highest.
struct ColumnRanges {
    std::vector<double> lowest = std::vector<double>(kColumns, HUGE_VAL);
    std::vector<double> highest = std::vector<double>(kColumns, -HUGE_VAL);
};

template <typename Value> ColumnRanges columnRanges(const Columns& columns, const ReplayResult& result, Value value)
{
    ColumnRanges ranges;
    for (const FrameRecord& frame : result.frames) {
        const size_t c = static_cast<size_t>(columns.of(frame.time));
        const double v = value(frame);
        ranges.lowest[c] = std::min(ranges.lowest[c], v);
        ranges.highest[c] = std::max(ranges.highest[c], v);
    }
    return ranges;
}

// The top and bottom of a lane's scale, at its left.
void scaleLabels(Svg& svg, const Lane& lane, double low, double high)
{
    std::string scale;
    appendFixed(scale, high, 0);
    svg.text(kLeft - 6, lane.top + 10, scale, "class=\"scale\"");
    scale.clear();
    appendFixed(scale, low, 0);
    svg.text(kLeft - 6, lane.top + lane.height - 2, scale, "class=\"scale\"");
}

// A line through each column's lowest and highest value.
template <typename Value> void valueLine(Svg& svg, const Columns& columns, const ReplayResult& result, const Lane& lane,
    double low, double high, Value value, const char* stroke)
{
    const ColumnRanges ranges = columnRanges(columns, result, value);
    const auto y = [&](double v) {
        const double share = high > low ? (v - low) / (high - low) : 0.0;
        return lane.top + lane.height - 2 - share * (lane.height - 4);
    };
    svg.out += "<path fill=\"none\" stroke-width=\"1.5\" stroke=\"";
    svg.out += stroke;
    svg.out += "\" d=\"";
    char command = 'M';
    for (int32_t c = 0; c < kColumns; ++c) {
        const size_t i = static_cast<size_t>(c);
        if (ranges.lowest[i] > ranges.highest[i])
            continue;
        for (const double v : {ranges.lowest[i], ranges.highest[i]}) {
            svg.out += command;
            svg.number(columns.x(c));
            svg.out += ' ';
            svg.number(y(v));
            svg.out += ' ';
            command = 'L';
        }
    }
    svg.out += "\"/>\n";
    scaleLabels(svg, lane, low, high);
}

// Each stretch of one supply named with the highest voltage the meters show in it.
void supplyLabels(Svg& svg, const Columns& columns, const ReplayResult& result, const Lane& lane)
{
    size_t begin = 0;
    int32_t highest = 0;
    for (size_t i = 0; i <= result.frames.size(); ++i) {
        if (i < result.frames.size() && supplyShown(result.frames[i]) == supplyShown(result.frames[begin])) {
            highest = std::max(highest, lineVoltageShown(result.frames[i]));
            continue;
        }
        const int32_t supply = supplyShown(result.frames[begin]);
        const double from = columns.xOfTime(result.frames[begin].time);
        const double to = columns.xOfTime(result.frames[i - 1].time);
        std::string label = supply == kSupplyAc ? "AC " : supply == kSupplyDc ? "DC " : "no supply";
        if (supply != kSupplyNone)
            appendInt(label, highest);
        label += supply != kSupplyNone ? " V" : "";
        if (to - from > 7.0 * static_cast<double>(label.size()))
            svg.text(from + 4, lane.top + 14, label, "class=\"band\"");
        if (i < result.frames.size()) {
            begin = i;
            highest = lineVoltageShown(result.frames[i]);
        }
    }
}

void laneName(Svg& svg, const Lane& lane, std::string_view name, std::string_view detail)
{
    svg.text(12, lane.top + lane.height / 2 - (detail.empty() ? -4 : 2), name, "class=\"lane\"");
    if (!detail.empty())
        svg.text(12, lane.top + lane.height / 2 + 11, detail, "class=\"detail\"");
    svg.rect(kLeft, lane.top, kPlotWidth, lane.height, "class=\"frame\"");
}

// A voltmeter: its needle from 0 to `top`, its lamp along the bottom.
template <int32_t lampIndex, int32_t needleIndex> void meterLane(Svg& svg, const Columns& columns,
    const ReplayResult& result, const Lane& lane, std::string_view name, int32_t top, const char* lampColour,
    const char* needleColour)
{
    const std::string detail = "needle " + std::to_string(needleIndex) + ", lamp " + std::to_string(lampIndex);
    laneName(svg, lane, name, detail);
    stateBand(svg, columns, result, Lane{lane.top + lane.height - 6, 6},
        [](const FrameRecord& frame) { return panelValue<lampIndex>(frame) != 0 ? 1 : 0; }, {"#eeeeee", lampColour},
        {"", ""});
    valueLine(
        svg, columns, result, Lane{lane.top, lane.height - 6}, 0, top,
        [](const FrameRecord& frame) { return panelValue<needleIndex>(frame); }, needleColour);
}

const char* eventColour(EventKind kind)
{
    switch (kind) {
    case EventKind::Beacon:
        return "#1f5fbf";
    case EventKind::KeyDown:
    case EventKind::KeyUp:
        return "#8e3fbf";
    case EventKind::Restart:
    case EventKind::Reload:
        return "#c62828";
    case EventKind::WriteFile:
    case EventKind::CopyFile:
        return "#e07000";
    default:
        return "#707070";
    }
}

// One label per event, standing at its marker or, where labels crowd, in the next free slot to the right.
struct Marker {
    int64_t time;
    double x;
    double labelX;
    EventKind kind;
    std::string label;
};

std::vector<Marker> eventMarkers(const Scenario& scenario, const ReplayResult& result, const Columns& columns)
{
    std::vector<Marker> markers;
    double nextFree = 0.0;
    for (const FiredEvent& fired : result.fired) {
        const FrameRecord& frame = result.frames[fired.frame];
        const ScenarioEvent& event = scenario.events[fired.event];
        const double x = columns.xOfTime(frame.time);
        const double labelX = std::max(x, nextFree);
        nextFree = labelX + 11.0;
        markers.push_back(Marker{frame.time, x, labelX, event.kind, event.label});
    }
    return markers;
}

double niceStep(double span, int targetTicks)
{
    const double raw = span / targetTicks;
    const double power = std::pow(10.0, std::floor(std::log10(raw)));
    for (const double factor : {1.0, 2.0, 5.0, 10.0})
        if (raw <= factor * power)
            return factor * power;
    return 10.0 * power;
}

// The lanes from top to bottom, the time axis under them and the picture's height.
struct Layout {
    Lane events, location, acMeter, dcMeter, breakers, lineRelay, acLamp, dcLamp, traction;
    double axis;
    double height;
};

Layout layOutLanes()
{
    double top = 44.0;
    const auto lane = [&top](double height) {
        const Lane made{top, height};
        top += height + 8.0;
        return made;
    };
    Layout layout{};
    layout.events = lane(210);
    layout.location = lane(120);
    layout.acMeter = lane(70);
    layout.dcMeter = lane(70);
    layout.breakers = lane(30);
    layout.lineRelay = lane(30);
    layout.acLamp = lane(24);
    layout.dcLamp = lane(24);
    layout.traction = lane(30);
    layout.axis = top;
    layout.height = top + 40;
    return layout;
}

// The opening tag, the styles and patterns the lanes use, the white ground and the title.
void openPicture(Svg& svg, double height, const Scenario& scenario, const ReplayResult& result)
{
    svg.out += "<svg xmlns=\"http://www.w3.org/2000/svg\"";
    svg.attribute("width", kWidth);
    svg.attribute("height", height);
    svg.out += " viewBox=\"0 0 ";
    svg.number(kWidth);
    svg.out += ' ';
    svg.number(height);
    svg.out += "\" font-family=\"DejaVu Sans, Arial, sans-serif\">\n"
               "<style>.lane{font-size:13px;font-weight:bold;fill:#222}.detail{font-size:11px;fill:#555}"
               ".scale{font-size:10px;fill:#555;text-anchor:end}.band{font-size:11px;fill:#111;paint-order:stroke;"
               "stroke:#fff;stroke-width:3px;stroke-opacity:0.85}"
               ".tick{font-size:11px;fill:#333;text-anchor:middle}.event{font-size:10px;font-family:DejaVu Sans Mono,"
               "monospace}.frame{fill:none;stroke:#999;stroke-width:1}</style>\n"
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
    svg.text(12, 26,
        "plugin-host: " + scenario.file.filename().string() + ", " + std::to_string(result.frames.size()) + " frames, "
            + std::to_string(result.unitCount) + (result.unitCount == 1 ? " unit" : " units"),
        "style=\"font-size:16px;font-weight:bold\"");
}

// Location, over the supply the cab meters show and the dead sections the beacons mark.
void locationLane(Svg& svg, const Columns& columns, const ReplayResult& result, const Lane& lane)
{
    laneName(svg, lane, "Location", "supply shown; dead sections");
    stateBand(svg, columns, result, lane, supplyShown, {"#f4f4f4", "#d6e4ff", "#ffe2b8"}, {"", "", ""});
    supplyLabels(svg, columns, result, lane);
    stateBand(svg, columns, result, Lane{lane.top + lane.height - 14, 14},
        [](const FrameRecord& frame) { return frame.deadUnits != 0 ? 1 : 0; }, {"none", "url(#dead)"},
        {"", "dead section"});
    double lowest = result.frames.front().location;
    double highest = lowest;
    for (const FrameRecord& frame : result.frames) {
        lowest = std::min(lowest, frame.location);
        highest = std::max(highest, frame.location);
    }
    valueLine(
        svg, columns, result, Lane{lane.top, lane.height - 14}, lowest, std::max(highest, lowest + 1),
        [](const FrameRecord& frame) { return frame.location; }, "#111");
}

// The two meters, each scaled to its usual range or to the highest it shows.
void meterLanes(Svg& svg, const Columns& columns, const ReplayResult& result, const Layout& layout)
{
    int32_t acTop = 25000;
    int32_t dcTop = 2000;
    for (const FrameRecord& frame : result.frames) {
        acTop = std::max(acTop, panelValue<cab::kAcNeedle>(frame));
        dcTop = std::max(dcTop, panelValue<cab::kDcNeedle>(frame));
    }
    meterLane<cab::kAcMeterLamp, cab::kAcNeedle>(
        svg, columns, result, layout.acMeter, "AC meter (V)", acTop, "#f08c00", "#c05800");
    meterLane<cab::kDcMeterLamp, cab::kDcNeedle>(
        svg, columns, result, layout.dcMeter, "DC meter (V)", dcTop, "#2a6fdb", "#1d4fa0");
}

void breakerAndRelayLanes(Svg& svg, const Columns& columns, const ReplayResult& result, const Layout& layout)
{
    laneName(svg, layout.breakers, "Main breakers", "panel 80");
    stateBand(svg, columns, result, layout.breakers, breakerState, {"#7cc47c", "#f2c94c", "#e57373"},
        {"closed", "mixed", "open"});
    laneName(svg, layout.lineRelay, "Line relays", "panel 77");
    stateBand(svg, columns, result, layout.lineRelay, lineRelayState, {"#7cc47c", "#e57373"}, {"picked up", "dropped"});
}

// A changeover lamp's state: 1 says every selector is in its system, 2 is the
// blink while guidance asks for it, held across the blink's dark half.
template <int32_t lampIndex> auto lampState()
{
    return [blinkSeen = INT64_MIN / 2](const FrameRecord& frame) mutable {
        const int32_t value = panelValue<lampIndex>(frame);
        if (value & 2)
            blinkSeen = frame.time;
        return (value & 1) + (frame.time - blinkSeen <= 600 ? 2 : 0);
    };
}

void lampLanes(Svg& svg, const Columns& columns, const ReplayResult& result, const Layout& layout)
{
    laneName(svg, layout.acLamp, "AC lamp", "panel 82");
    stateBand(svg, columns, result, layout.acLamp, lampState<cab::kAcLamp>(),
        {"#f4f4f4", "#f08c00", "url(#blinkAc)", "url(#blinkAc)"},
        {"off", "all in AC", "blinking", "all in AC, blinking"});
    laneName(svg, layout.dcLamp, "DC lamp", "panel 83");
    stateBand(svg, columns, result, layout.dcLamp, lampState<cab::kDcLamp>(),
        {"#f4f4f4", "#5b8fe6", "url(#blinkDc)", "url(#blinkDc)"},
        {"off", "all in DC", "blinking", "all in DC, blinking"});
}

void tractionLane(Svg& svg, const Columns& columns, const ReplayResult& result, const Lane& lane)
{
    laneName(svg, lane, "Traction", "reverser out vs in");
    stateBand(svg, columns, result, lane, tractionState, {"#7cc47c", "#dddddd", "#e57373"},
        {"available", "reverser in neutral", "cut"});
}

// Ticks at a round number of seconds, each with a faint line up through the lanes below the events.
void timeAxis(Svg& svg, const Columns& columns, const Layout& layout)
{
    const double spanSeconds = static_cast<double>(columns.span) / 1000.0;
    const double step = niceStep(spanSeconds, 12);
    const double firstSeconds = static_cast<double>(columns.firstTime) / 1000.0;
    for (double t = std::ceil(firstSeconds / step) * step; t <= firstSeconds + spanSeconds + 1e-9; t += step) {
        const double x = columns.xOfTime(static_cast<int64_t>(std::llround(t * 1000.0)));
        svg.line(x, layout.location.top, x, layout.axis + 4, "stroke=\"#000\" stroke-opacity=\"0.12\"");
        std::string label;
        appendFixed(label, t, step < 1.0 ? 1 : 0);
        svg.text(x, layout.axis + 18, label + " s", "class=\"tick\"");
    }
    svg.text(12, layout.axis + 18, "time", "class=\"lane\"");
}

// A dashed line from the label's foot down to the event's time and on through every lane.
void markerLine(Svg& svg, const Marker& marker, const char* colour, double labelFoot, const Layout& layout)
{
    svg.out += "<path fill=\"none\" stroke=\"";
    svg.out += colour;
    svg.out += "\" stroke-dasharray=\"4 3\" stroke-opacity=\"0.55\" d=\"M";
    svg.number(marker.labelX);
    svg.out += ' ';
    svg.number(labelFoot);
    svg.out += " L";
    svg.number(marker.x);
    svg.out += ' ';
    svg.number(layout.events.top + layout.events.height);
    svg.out += " L";
    svg.number(marker.x);
    svg.out += ' ';
    svg.number(layout.axis);
    svg.out += "\"/>\n";
}

// The event's time and label, upright above its foot, cut to 32 characters.
void markerLabel(Svg& svg, const Marker& marker, const char* colour, double labelFoot)
{
    std::string label;
    appendFixed(label, static_cast<double>(marker.time) / 1000.0, 2);
    label += "s " + marker.label;
    svg.out += "<text class=\"event\" fill=\"";
    svg.out += colour;
    svg.out += "\" transform=\"translate(";
    svg.number(marker.labelX + 3.5);
    svg.out += ' ';
    svg.number(labelFoot - 2);
    svg.out += ") rotate(-90)\">";
    svg.escaped(label.size() > 32 ? label.substr(0, 31) + "~" : label);
    svg.out += "</text>\n";
}

// Events: a marker through every lane, its label standing in the top lane.
void eventLane(
    Svg& svg, const Columns& columns, const Scenario& scenario, const ReplayResult& result, const Layout& layout)
{
    laneName(svg, layout.events, "Events", "beacons, keys, levers, runs");
    const double labelFoot = layout.events.top + layout.events.height - 18;
    for (const Marker& marker : eventMarkers(scenario, result, columns)) {
        const char* colour = eventColour(marker.kind);
        markerLine(svg, marker, colour, labelFoot, layout);
        markerLabel(svg, marker, colour, labelFoot);
    }
}

} // namespace

std::string formatTimeline(const Scenario& scenario, const ReplayResult& result)
{
    if (result.frames.empty())
        return "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"10\" height=\"10\"/>\n";
    Columns columns;
    columns.firstTime = result.frames.front().time;
    columns.span = std::max<int64_t>(1, result.frames.back().time - columns.firstTime);
    const Layout layout = layOutLanes();

    Svg svg;
    openPicture(svg, layout.height, scenario, result);
    locationLane(svg, columns, result, layout.location);
    meterLanes(svg, columns, result, layout);
    breakerAndRelayLanes(svg, columns, result, layout);
    lampLanes(svg, columns, result, layout);
    tractionLane(svg, columns, result, layout.traction);
    timeAxis(svg, columns, layout);
    eventLane(svg, columns, scenario, result, layout);
    svg.out += "</svg>\n";
    return svg.out;
}
