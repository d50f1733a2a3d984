#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <initializer_list>
#include <optional>
#include <utility>
#include <vector>

#include "harness/files.h"
#include "tools/plugin-host/outputs/states.h"
#include "tools/plugin-host/outputs/stuck.h"
#include "tools/plugin-host/outputs/summary.h"
#include "tools/plugin-host/outputs/timeline.h"
#include "tools/plugin-host/text/formats.h"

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
        out += xmlText(content);
    }
};

struct Lane {
    double top;
    double height;
};

// Each column's most notable state: the largest any of its frames showed, -1 where none did.
struct ColumnStates {
    std::vector<int32_t> column = std::vector<int32_t>(kColumns, -1);
    void see(int32_t c, int32_t state)
    {
        int32_t& held = column[static_cast<size_t>(c)];
        held = std::max(held, state);
    }
    // The columns to draw: one that no frame reached carries the state before it on.
    std::vector<int32_t> carriedOn() const
    {
        std::vector<int32_t> states = column;
        for (size_t c = 1; c < states.size(); ++c)
            if (states[c] < 0)
                states[c] = states[c - 1];
        return states;
    }
};

// One run of a state from column `begin`, `width` wide, named where the name fits.
void stateRun(Svg& svg, const Columns& columns, const Lane& lane, int32_t begin, double width, const char* fill,
    std::string_view name)
{
    svg.rect(columns.x(begin), lane.top, width, lane.height, "fill=\"" + std::string(fill) + "\"");
    if (width > 8.0 * static_cast<double>(name.size()))
        svg.text(columns.x(begin) + 4, lane.top + lane.height / 2 + 4, name, "class=\"band\"");
}

// A lane of states: one coloured run per state of `column`, the more notable state winning a shared column.
void drawStates(Svg& svg, const Columns& columns, const Lane& lane, const ColumnStates& states,
    const std::vector<const char*>& fills, const std::vector<const char*>& names)
{
    const std::vector<int32_t> column = states.carriedOn();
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
    void see(int32_t c, double value)
    {
        const size_t i = static_cast<size_t>(c);
        lowest[i] = std::min(lowest[i], value);
        highest[i] = std::max(highest[i], value);
    }
};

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
void valueLine(Svg& svg, const Columns& columns, const Lane& lane, double low, double high, const ColumnRanges& ranges,
    const char* stroke)
{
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

// Each stretch of frames under one supply, named with the highest voltage in
// it; only the names that fit their stretch are kept.
struct SupplyLabels {
    bool started = false;
    int32_t supply = 0; // the stretch going on
    int64_t from = 0; // its first frame's time
    int64_t to = 0; // its latest frame's
    int32_t highest = 0;
    std::vector<std::pair<double, std::string>> named; // where a named stretch begins, and its name
};

void endStretch(SupplyLabels& labels, const Columns& columns)
{
    if (!labels.started || labels.supply < 0)
        return;
    const double from = columns.xOfTime(labels.from);
    const double to = columns.xOfTime(labels.to);
    std::string label = labels.supply == kSupplyAc ? "AC " : labels.supply == kSupplyDc ? "DC " : "no voltage";
    if (labels.supply == kSupplyAc || labels.supply == kSupplyDc) {
        appendInt(label, labels.highest);
        label += " V";
    }
    if (to - from > 7.0 * static_cast<double>(label.size()))
        labels.named.emplace_back(from, std::move(label));
}

void seeSupply(SupplyLabels& labels, const Columns& columns, int32_t supply, int32_t volts, int64_t time)
{
    if (labels.started && supply == labels.supply) {
        labels.highest = std::max(labels.highest, volts);
        labels.to = time;
        return;
    }
    endStretch(labels, columns);
    labels.highest = labels.started ? volts : std::max(0, volts); // the first stretch's counts up from 0 V
    labels.started = true;
    labels.supply = supply;
    labels.from = time;
    labels.to = time;
}

void supplyLabels(Svg& svg, const Columns& columns, const Lane& lane, const SupplyLabels& labels)
{
    SupplyLabels ended = labels;
    endStretch(ended, columns);
    for (const auto& [from, label] : ended.named)
        svg.text(from + 4, lane.top + std::min(14.0, lane.height / 2 + 4), label, "class=\"band\"");
}

// A display's three positions and its on flag or lamp, as a frame leaves them.
using Shown = std::array<int32_t, 4>;

// Each column's value as its last frame left it.
struct ColumnValues {
    std::vector<std::optional<Shown>> column = std::vector<std::optional<Shown>>(kColumns);
    void see(int32_t c, const Shown& value)
    {
        column[static_cast<size_t>(c)] = value;
    }
    // The columns to draw: one that no frame reached carries the value before it on.
    std::vector<std::optional<Shown>> carriedOn() const
    {
        std::vector<std::optional<Shown>> values = column;
        for (size_t c = 1; c < values.size(); ++c)
            if (!values[c])
                values[c] = values[c - 1];
        return values;
    }
};

// A lane of displayed values: each run of one value a box of its own, named where the name fits.
template <typename Name, typename Fill>
void valueBand(Svg& svg, const Columns& columns, const Lane& lane, const ColumnValues& values, Name name, Fill fill)
{
    const std::vector<std::optional<Shown>> column = values.carriedOn();
    int32_t begin = 0;
    for (int32_t c = 1; c <= kColumns; ++c) {
        if (c < kColumns && column[static_cast<size_t>(c)] == column[static_cast<size_t>(begin)])
            continue;
        if (const std::optional<Shown>& value = column[static_cast<size_t>(begin)]) {
            const double width = c - begin;
            svg.rect(columns.x(begin), lane.top, width, lane.height,
                "fill=\"" + std::string(fill(*value)) + "\" stroke=\"#fff\" stroke-width=\"0.5\"");
            const std::string label = name(*value);
            if (width > 7.0 * static_cast<double>(label.size()))
                svg.text(columns.x(begin) + 3, lane.top + lane.height / 2 + 4, label, "class=\"band\"");
        }
        begin = c;
    }
}

void laneName(Svg& svg, const Lane& lane, std::string_view name, std::string_view detail)
{
    svg.text(12, lane.top + lane.height / 2 - (detail.empty() ? -4 : 2), name, "class=\"lane\"");
    if (!detail.empty())
        svg.text(12, lane.top + lane.height / 2 + 11, detail, "class=\"detail\"");
    svg.rect(kLeft, lane.top, kPlotWidth, lane.height, "class=\"frame\"");
}

// A voltmeter's lamp and needle, and the top of its scale: its usual range or the highest it shows.
struct MeterColumns {
    explicit MeterColumns(int32_t usualTop)
        : top(usualTop)
    {
    }
    ColumnStates lamp;
    ColumnRanges needle;
    int32_t top;
};

template <int32_t lampIndex, int32_t needleIndex>
void seeMeter(MeterColumns& meter, int32_t c, const FrameRecord& frame)
{
    const int32_t needle = panelValue<needleIndex>(frame);
    meter.lamp.see(c, panelValue<lampIndex>(frame) != 0 ? 1 : 0);
    meter.needle.see(c, needle);
    meter.top = std::max(meter.top, needle);
}

// A voltmeter: its needle from 0 to the top of its scale, its lamp along the bottom.
template <int32_t lampIndex, int32_t needleIndex> void meterLane(Svg& svg, const Columns& columns, const Lane& lane,
    std::string_view name, const MeterColumns& meter, const char* lampColour, const char* needleColour)
{
    const std::string detail = "needle " + std::to_string(needleIndex) + ", lamp " + std::to_string(lampIndex);
    laneName(svg, lane, name, detail);
    drawStates(svg, columns, Lane{lane.top + lane.height - 6, 6}, meter.lamp, {"#eeeeee", lampColour}, {"", ""});
    valueLine(svg, columns, Lane{lane.top, lane.height - 6}, 0, meter.top, meter.needle, needleColour);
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
    uint32_t event; // into Scenario::events
};

struct Markers {
    std::vector<Marker> placed;
    double nextFree = 0.0;
};

void placeMarker(Markers& markers, const Columns& columns, int64_t time, uint32_t event)
{
    const double x = columns.xOfTime(time);
    const double labelX = std::max(x, markers.nextFree);
    markers.nextFree = labelX + 11.0;
    markers.placed.push_back(Marker{time, x, labelX, event});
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

// A step of a clock: tenths of a second, or whole seconds, minutes and hours that divide a clock's face.
double clockStep(double span, int targetTicks)
{
    const double raw = span / targetTicks;
    for (const double step : {0.1, 0.2, 0.5, 1.0, 2.0, 5.0, 10.0, 15.0, 30.0, 60.0, 120.0, 300.0, 600.0, 900.0, 1800.0,
             3600.0, 7200.0, 10800.0, 21600.0})
        if (raw <= step)
            return step;
    return niceStep(span, targetTicks);
}

// A time of day, "08:05:30" or with tenths "08:05:30.5"; the hours go round at 24.
std::string clockText(int64_t ms, bool tenths)
{
    const int64_t tenthsOfDay = (ms / 100) % (24 * 36000);
    char text[24];
    const int64_t seconds = tenthsOfDay / 10;
    std::snprintf(text, sizeof text, "%02d:%02d:%02d", static_cast<int>(seconds / 3600),
        static_cast<int>(seconds / 60 % 60), static_cast<int>(seconds % 60));
    std::string out = text;
    if (tenths) {
        out += '.';
        appendInt(out, tenthsOfDay % 10);
    }
    return out;
}

// The lanes from top to bottom, the time axis under them and the picture's height.
struct Layout {
    Lane events, location, supply;
    std::vector<Lane> units;
    Lane acMeter, acDigits, dcMeter, dcDigits, code, breakers, lineRelay, acLamp, dcLamp, traction;
    double axis;
    double height;
};

constexpr double kSupplyRow = 14.0;
constexpr double kUnitRow = 14.0;

// `units` lanes for the units and `supplyRows` rows in the supply lane.
Layout layOutLanes(size_t units, size_t supplyRows)
{
    double top = 44.0;
    const auto lane = [&top](double height) {
        const Lane made{top, height};
        top += height + 8.0;
        return made;
    };
    Layout layout{};
    layout.events = lane(210);
    layout.location = lane(100);
    layout.supply = lane(std::max(30.0, kSupplyRow * static_cast<double>(supplyRows)));
    for (size_t unit = 0; unit < units; ++unit)
        layout.units.push_back(lane(4 * kUnitRow));
    layout.acMeter = lane(70);
    layout.acDigits = lane(24);
    layout.dcMeter = lane(70);
    layout.dcDigits = lane(24);
    layout.code = lane(24);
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
void openPicture(
    Svg& svg, double height, const Scenario& scenario, uint32_t frames, int32_t unitCount, const std::string& subtitle)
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
    svg.text(12, 26,
        "plugin-host: " + utf8Text(scenario.file.filename()) + ", " + std::to_string(frames) + " frames, "
            + std::to_string(unitCount) + (unitCount == 1 ? " unit" : " units") + subtitle,
        "style=\"font-size:16px;font-weight:bold\"");
}

// Where the train is, and the units whose pantograph is in a dead section.
struct LocationColumns {
    ColumnStates deadUnits;
    ColumnRanges location;
    double lowest = 0.0; // over the frames drawn
    double highest = 0.0;
};

void seeLocation(LocationColumns& location, int32_t c, const FrameRecord& frame, bool first)
{
    location.deadUnits.see(c, frame.deadUnits);
    location.location.see(c, frame.location);
    location.lowest = first ? frame.location : std::min(location.lowest, frame.location);
    location.highest = first ? frame.location : std::max(location.highest, frame.location);
}

// Location, over the dead sections the beacons mark, each named with the units whose pantograph is inside.
void locationLane(Svg& svg, const Columns& columns, const Lane& lane, const LocationColumns& location)
{
    laneName(svg, lane, "Location", "dead sections: the units inside");
    const Lane hatches{lane.top + lane.height - 14, 14};
    const std::vector<int32_t> column = location.deadUnits.carriedOn();
    // Each stay hatched, at least 3 px wide, and named above the hatch where the name has room.
    double labelsEnd = 0.0;
    int32_t begin = 0;
    for (int32_t c = 1; c <= kColumns; ++c) {
        if (c < kColumns && column[static_cast<size_t>(c)] == column[static_cast<size_t>(begin)])
            continue;
        const int32_t bits = column[static_cast<size_t>(begin)];
        if (bits > 0) {
            const double x = columns.x(begin);
            svg.rect(
                x, hatches.top, std::max(3.0, static_cast<double>(c - begin)), hatches.height, "fill=\"url(#dead)\"");
            const std::string name = unitsNamed(static_cast<uint32_t>(bits));
            if (x >= labelsEnd) {
                svg.text(x, hatches.top - 3, name, "class=\"band\"");
                labelsEnd = x + 7.0 * static_cast<double>(name.size()) + 4.0;
            }
        }
        begin = c;
    }
    valueLine(svg, columns, Lane{lane.top, lane.height - 30}, location.lowest,
        std::max(location.highest, location.lowest + 1), location.location, "#111");
}

// A unit's circuits and the supply its pantograph has, kept for every unit
// there may be: which are drawn is known only at the end.
struct UnitColumns {
    ColumnStates breaker;
    ColumnStates selector;
    ColumnStates ready;
    ColumnStates supply;
    ColumnStates dead;
    SupplyLabels supplyLabels;
};

void seeUnit(UnitColumns& unit, const Columns& columns, int32_t c, const FrameRecord& frame, size_t index)
{
    unit.breaker.see(c, unitBreakerState(frame, index));
    unit.selector.see(c, unitSelectorState(frame, index));
    unit.ready.see(c, unitReadyState(frame, index));
    const int32_t supply = unitSupply(frame, index);
    unit.supply.see(c, supply);
    unit.dead.see(c, (frame.deadUnits >> index) & 1 ? 1 : 0);
    seeSupply(unit.supplyLabels, columns, supply, unitVoltage(frame, index), frame.time);
}

// The supply the route gives each pantograph, a row per unit, its dead stretches hatched; without the
// units' state, the one supply the cab meters show.
void supplyLane(Svg& svg, const Columns& columns, const Lane& lane, const ColumnStates& cabSupply,
    const SupplyLabels& cabLabels, const std::array<UnitColumns, kMaxUnits>& units, size_t unitsShown)
{
    const std::vector<const char*> fills{"#f4f4f4", "#d6e4ff", "#ffe2b8"};
    if (unitsShown == 0) {
        laneName(svg, lane, "Supply", "as the cab meters show it");
        drawStates(svg, columns, lane, cabSupply, fills, {"", "", ""});
        supplyLabels(svg, columns, lane, cabLabels);
        return;
    }
    laneName(svg, lane, "Supply", "a row per pantograph");
    for (size_t unit = 0; unit < unitsShown; ++unit) {
        const Lane row{lane.top + kSupplyRow * static_cast<double>(unit), kSupplyRow};
        drawStates(svg, columns, row, units[unit].supply, fills, {"", "", ""});
        supplyLabels(svg, columns, row, units[unit].supplyLabels);
        drawStates(svg, columns, row, units[unit].dead, {"none", "url(#dead)"}, {"", ""});
        std::string number = std::to_string(unit + 1);
        svg.text(kLeft - 6, row.top + row.height / 2 + 4, number, "class=\"scale\"");
    }
}

// A unit's breaker, selector and ready circuits, one row each, outlined in red from where it is stuck
// to its run's end (`ends`: the time of each run's last frame).
void unitLane(Svg& svg, const Columns& columns, const Lane& lane, size_t unit, const UnitColumns& circuits,
    const std::vector<StuckUnit>& stuck, const std::vector<int64_t>& ends)
{
    laneName(svg, lane, "Unit " + std::to_string(unit + 1), "breaker, selector, ready; stuck");
    const auto row = [&lane](int32_t index) { return Lane{lane.top + kUnitRow * index, kUnitRow}; };
    drawStates(svg, columns, row(0), circuits.breaker, {"#7cc47c", "#e57373"}, {"closed", "open"});
    drawStates(svg, columns, row(1), circuits.selector, {"#5b8fe6", "#f08c00"}, {"DC", "AC"});
    drawStates(
        svg, columns, row(2), circuits.ready, {"#7cc47c", "#c5e3a5", "#eeeeee"}, {"2 ready", "1 ready", "none ready"});
    for (const StuckUnit& held : stuck) {
        if (held.unit != static_cast<int32_t>(unit))
            continue;
        const int64_t from = std::max(held.since.time, columns.firstTime);
        const int64_t to = std::min(ends[static_cast<size_t>(held.run)], columns.firstTime + columns.span);
        if (from > to)
            continue;
        const double x = columns.xOfTime(from);
        const double width = std::max(3.0, columns.xOfTime(to) - x);
        svg.rect(x, lane.top, width, lane.height, "fill=\"none\" stroke=\"#c62828\" stroke-width=\"2\"");
        const Lane heldRow = row(3);
        svg.rect(x, heldRow.top, width, heldRow.height, "fill=\"#f6c1c1\"");
        svg.text(x + 4, heldRow.top + heldRow.height / 2 + 4, "stuck: " + held.label, "class=\"stuck\"");
    }
}

// "22 0 0", a display's positions as it shows them; a dark position is "-".
std::string positionsText(const std::array<int32_t, 4>& value, size_t count)
{
    std::string text;
    for (size_t position = 0; position < count; ++position) {
        text += position == 0 ? "" : " ";
        if (value[position] == cab::kBlank)
            text += '-';
        else
            appendInt(text, value[position]);
    }
    return text;
}

// A meter's digits: its three positions, then the on flag.
template <int32_t onIndex, int32_t firstDigit> Shown digitsShown(const FrameRecord& frame)
{
    return Shown{panelValue<firstDigit>(frame), panelValue<firstDigit + 1>(frame), panelValue<firstDigit + 2>(frame),
        panelValue<onIndex>(frame)};
}

template <int32_t onIndex, int32_t firstDigit> void digitsLane(
    Svg& svg, const Columns& columns, const Lane& lane, const ColumnValues& digits, const char* name, const char* lit)
{
    laneName(svg, lane, name,
        std::to_string(onIndex) + " on; " + std::to_string(firstDigit) + " to " + std::to_string(firstDigit + 2));
    valueBand(
        svg, columns, lane, digits,
        [](const Shown& value) { return value[3] != 0 ? positionsText(value, 3) : std::string("off"); },
        [lit](const Shown& value) { return value[3] != 0 ? lit : "#f4f4f4"; });
}

// The code display's three positions and its lamp.
Shown codeShown(const FrameRecord& frame)
{
    return Shown{panelValue<cab::kCodeFirst>(frame), panelValue<cab::kCodeFirst + 1>(frame),
        panelValue<cab::kCodeFirst + 2>(frame), panelValue<cab::kCodeLamp>(frame)};
}

void codeLane(Svg& svg, const Columns& columns, const Lane& lane, const ColumnValues& code)
{
    laneName(svg, lane, "Code display", "62 to 64 (lamp 73)");
    valueBand(
        svg, columns, lane, code,
        [](const Shown& value) {
            std::string text = positionsText(value, 3) + " (";
            appendInt(text, value[3]);
            return text + ")";
        },
        [](const Shown& value) { return value[3] == 83 ? "#f6c1c1" : "#f4f4f4"; });
}

// The main breakers, the line relays, the changeover lamps and the traction, each a lane of states.
struct CabColumns {
    ColumnStates breakers;
    ColumnStates lineRelay;
    ColumnStates acLamp;
    ColumnStates dcLamp;
    ColumnStates traction;
    int64_t acBlinkSeen = INT64_MIN / 2;
    int64_t dcBlinkSeen = INT64_MIN / 2;
};

void seeCab(CabColumns& cab, int32_t c, const FrameRecord& frame)
{
    cab.breakers.see(c, breakerState(frame));
    cab.lineRelay.see(c, lineRelayState(frame));
    cab.acLamp.see(c, lampState<cab::kAcLamp>(frame, cab.acBlinkSeen));
    cab.dcLamp.see(c, lampState<cab::kDcLamp>(frame, cab.dcBlinkSeen));
    cab.traction.see(c, tractionState(frame));
}

void cabLanes(Svg& svg, const Columns& columns, const Layout& layout, const CabColumns& cab)
{
    laneName(svg, layout.breakers, "Main breakers", "panel 80");
    drawStates(
        svg, columns, layout.breakers, cab.breakers, {"#7cc47c", "#f2c94c", "#e57373"}, {"closed", "mixed", "open"});
    laneName(svg, layout.lineRelay, "Line relays", "panel 77");
    drawStates(svg, columns, layout.lineRelay, cab.lineRelay, {"#7cc47c", "#e57373"}, {"picked up", "dropped"});
    laneName(svg, layout.acLamp, "AC lamp", "panel 82");
    drawStates(svg, columns, layout.acLamp, cab.acLamp, {"#f4f4f4", "#f08c00", "url(#blinkAc)", "url(#blinkAc)"},
        {"off", "all in AC", "blinking", "all in AC, blinking"});
    laneName(svg, layout.dcLamp, "DC lamp", "panel 83");
    drawStates(svg, columns, layout.dcLamp, cab.dcLamp, {"#f4f4f4", "#5b8fe6", "url(#blinkDc)", "url(#blinkDc)"},
        {"off", "all in DC", "blinking", "all in DC, blinking"});
    laneName(svg, layout.traction, "Traction", "reverser out vs in");
    drawStates(svg, columns, layout.traction, cab.traction, {"#7cc47c", "#dddddd", "#e57373"},
        {"available", "reverser in neutral", "cut"});
}

// Ticks at a round number of seconds, or on a clock when the run starts at a
// time of day, each with a faint line up through the lanes below the events.
void timeAxis(Svg& svg, const Columns& columns, const Layout& layout, bool clock)
{
    const double spanSeconds = static_cast<double>(columns.span) / 1000.0;
    const double step = clock ? clockStep(spanSeconds, 12) : niceStep(spanSeconds, 12);
    const double firstSeconds = static_cast<double>(columns.firstTime) / 1000.0;
    for (double t = std::ceil(firstSeconds / step) * step; t <= firstSeconds + spanSeconds + 1e-9; t += step) {
        const int64_t ms = std::llround(t * 1000.0);
        const double x = columns.xOfTime(ms);
        svg.line(x, layout.location.top, x, layout.axis + 4, "stroke=\"#000\" stroke-opacity=\"0.12\"");
        std::string label;
        if (clock) {
            label = clockText(ms, step < 1.0);
        } else {
            appendFixed(label, t, step < 1.0 ? 1 : 0);
            label += " s";
        }
        svg.text(x, layout.axis + 18, label, "class=\"tick\"");
    }
    svg.text(12, layout.axis + 18, clock ? "time of day" : "time", "class=\"lane\"");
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
void markerLabel(
    Svg& svg, const Marker& marker, std::string_view name, const char* colour, double labelFoot, bool clock)
{
    std::string label;
    if (clock) {
        label = clockText(marker.time, true) + " ";
    } else {
        appendFixed(label, static_cast<double>(marker.time) / 1000.0, 2);
        label += "s ";
    }
    label += name;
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
void eventLane(Svg& svg, const Scenario& scenario, const Markers& markers, const Layout& layout, bool clock)
{
    laneName(svg, layout.events, "Events", "beacons, keys, levers, runs");
    const double labelFoot = layout.events.top + layout.events.height - 18;
    for (const Marker& marker : markers.placed) {
        const ScenarioEvent& event = scenario.events[marker.event];
        const char* colour = eventColour(event.kind);
        markerLine(svg, marker, colour, labelFoot, layout);
        markerLabel(svg, marker, event.label, colour, labelFoot, clock);
    }
}

} // namespace

bool windowHoldsFrames(const ReplayResult& result, const TimeWindow& window)
{
    return std::any_of(result.frames.begin(), result.frames.end(),
        [&](const FrameRecord& frame) { return window.from <= frame.time && frame.time <= window.to; });
}

bool parseTimeWindow(std::string_view text, TimeWindow& window, std::string& error)
{
    const size_t dots = text.find("..");
    const std::optional<int64_t> from = dots == std::string_view::npos ? std::nullopt : parseTime(text.substr(0, dots));
    const std::optional<int64_t> to = dots == std::string_view::npos ? std::nullopt : parseTime(text.substr(dots + 2));
    if (!from || !to) {
        error = "expected a window FROM..TO of two times such as 60s..90s, found '" + std::string(text) + "'";
        return false;
    }
    if (*to <= *from) {
        error = "the window " + std::string(text) + " ends before it begins";
        return false;
    }
    window = TimeWindow{*from, *to};
    return true;
}

struct TimelineBuilder::State {
    State(const Scenario& scenario, const std::optional<TimeWindow>& window, const Columns& columns)
        : scenario(scenario)
        , window(window)
        , columns(columns)
    {
    }
    const Scenario& scenario;
    std::optional<TimeWindow> window;
    Columns columns;

    // Over the whole run, whatever the window.
    StuckWatch stuck;
    std::vector<int64_t> runEnds; // the time of each run's last frame
    size_t mostUnits = 0; // the most units a frame had

    // Over the frames drawn.
    uint32_t frames = 0;
    LocationColumns location;
    ColumnStates cabSupply;
    SupplyLabels cabSupplyLabels;
    std::array<UnitColumns, kMaxUnits> units;
    MeterColumns acMeter{25000};
    MeterColumns dcMeter{2000};
    ColumnValues acDigits;
    ColumnValues dcDigits;
    ColumnValues code;
    CabColumns cab;
    Markers markers;
};

TimelineBuilder::TimelineBuilder(
    const Scenario& scenario, int64_t firstTime, int64_t lastTime, const TimelineOptions& options)
    : state_(std::make_unique<State>(
        scenario, options.window, Columns{firstTime, std::max<int64_t>(1, lastTime - firstTime)}))
{
}

TimelineBuilder::~TimelineBuilder() = default;

void TimelineBuilder::frame(const FrameRecord& frame, uint32_t index, const ReplayResult& soFar)
{
    State& state = *state_;
    // The stuck units, the runs' ends and the units are the whole run's; the lanes, the window's.
    watchFrame(state.stuck, frame, index);
    const size_t run = static_cast<size_t>(frame.run);
    if (state.runEnds.size() <= run)
        state.runEnds.resize(run + 1, frame.time);
    state.runEnds[run] = frame.time;
    state.mostUnits = std::max<size_t>(state.mostUnits, frame.unitCount);
    if (state.window && (frame.time < state.window->from || frame.time > state.window->to))
        return;

    const Columns& columns = state.columns;
    const int32_t c = columns.of(frame.time);
    seeLocation(state.location, c, frame, state.frames == 0);
    const int32_t supply = supplyShown(frame);
    state.cabSupply.see(c, supply);
    seeSupply(state.cabSupplyLabels, columns, supply, lineVoltageShown(frame), frame.time);
    for (size_t unit = 0; unit < kMaxUnits; ++unit)
        seeUnit(state.units[unit], columns, c, frame, unit);
    seeMeter<cab::kAcMeterLamp, cab::kAcNeedle>(state.acMeter, c, frame);
    seeMeter<cab::kDcMeterLamp, cab::kDcNeedle>(state.dcMeter, c, frame);
    state.acDigits.see(c, digitsShown<cab::kAcDigitsOn, cab::kAcDigitFirst>(frame));
    state.dcDigits.see(c, digitsShown<cab::kDcDigitsOn, cab::kDcDigitFirst>(frame));
    state.code.see(c, codeShown(frame));
    seeCab(state.cab, c, frame);
    for (uint32_t k = frame.firstEvent; k < frame.firstEvent + frame.eventCount; ++k)
        placeMarker(state.markers, columns, frame.time, soFar.fired[k].event);
    ++state.frames;
}

bool TimelineBuilder::holdsFrames() const
{
    return state_->frames > 0;
}

std::string TimelineBuilder::finish(const ReplayResult& result) const
{
    const State& state = *state_;
    if (state.frames == 0)
        return "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"10\" height=\"10\"/>\n";
    StuckWatch watch = state.stuck;
    endWatch(watch);
    const std::vector<StuckUnit> stuck = result.unitsShown ? watch.found : std::vector<StuckUnit>();
    const size_t units = result.unitsShown ? state.mostUnits : 0;

    const Scenario& scenario = state.scenario;
    const Columns& columns = state.columns;
    const Layout layout = layOutLanes(units, std::max<size_t>(units, 1));
    const bool clock = scenario.startTimeMs > 0;
    std::string subtitle;
    if (clock)
        subtitle += ", from " + clockText(scenario.startTimeMs, scenario.startTimeMs % 1000 != 0);
    if (state.window)
        subtitle += ", " + formatSeconds(state.window->from) + " to " + formatSeconds(state.window->to);
    if (!stuck.empty())
        subtitle += ", " + std::to_string(stuck.size()) + " stuck at the end of a run";

    Svg svg;
    openPicture(svg, layout.height, scenario, state.frames, result.unitCount, subtitle);
    if (!result.unitsShown)
        svg.text(kLeft, 40, "Units not shown: " + unitsNotShown(result), "class=\"note\"");
    locationLane(svg, columns, layout.location, state.location);
    supplyLane(svg, columns, layout.supply, state.cabSupply, state.cabSupplyLabels, state.units, units);
    for (size_t unit = 0; unit < units; ++unit)
        unitLane(svg, columns, layout.units[unit], unit, state.units[unit], stuck, state.runEnds);
    meterLane<cab::kAcMeterLamp, cab::kAcNeedle>(
        svg, columns, layout.acMeter, "AC meter (V)", state.acMeter, "#f08c00", "#c05800");
    meterLane<cab::kDcMeterLamp, cab::kDcNeedle>(
        svg, columns, layout.dcMeter, "DC meter (V)", state.dcMeter, "#2a6fdb", "#1d4fa0");
    digitsLane<cab::kAcDigitsOn, cab::kAcDigitFirst>(
        svg, columns, layout.acDigits, state.acDigits, "AC digits", "#ffe2b8");
    digitsLane<cab::kDcDigitsOn, cab::kDcDigitFirst>(
        svg, columns, layout.dcDigits, state.dcDigits, "DC digits", "#d6e4ff");
    codeLane(svg, columns, layout.code, state.code);
    cabLanes(svg, columns, layout, state.cab);
    timeAxis(svg, columns, layout, clock);
    eventLane(svg, scenario, state.markers, layout, clock);
    svg.out += "</svg>\n";
    return svg.out;
}

std::string formatTimeline(const Scenario& scenario, const ReplayResult& result, const TimelineOptions& options)
{
    int64_t firstTime = 0;
    int64_t lastTime = 0;
    if (options.window) {
        firstTime = options.window->from;
        lastTime = options.window->to;
    } else if (!result.frames.empty()) {
        firstTime = result.frames.front().time;
        lastTime = result.frames.back().time;
    }
    TimelineBuilder builder(scenario, firstTime, lastTime, options);
    for (size_t i = 0; i < result.frames.size(); ++i)
        builder.frame(result.frames[i], static_cast<uint32_t>(i), result);
    return builder.finish(result);
}
