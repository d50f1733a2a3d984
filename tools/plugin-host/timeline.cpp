/*
 * Draws a replayed run as one SVG picture, with lanes stacked over a shared time axis, and reads
 * the time window such a picture may be limited to. formatTimeline cuts the result to the window,
 * lays out the lanes, then has one function per lane or group of lanes append its markup to a
 * shared Svg string, so later calls paint over earlier ones. Columns turns frame times into pixel
 * columns. Lane functions first reduce the frames to a value or range per column, then merge equal
 * neighbours into runs or join the ranges into a line. Much of this reads the first frame without
 * asking, so formatTimeline returns early when there are no frames to draw.
 */
#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <initializer_list>
#include <optional>
#include <utility>
#include <vector>

#include "harness/files.h"
#include "tools/plugin-host/outputs.h"
#include "tools/plugin-host/states.h"
#include "tools/plugin-host/stuck.h"

namespace {

constexpr double kWidth = 1600.0;
constexpr double kLeft = 200.0; // lane names
constexpr double kRight = 24.0;
// 1600 - 200 - 24 leaves 1376 px, and kColumns below is the same number, so one column is exactly
// one pixel wide and run lengths in columns serve directly as widths.
constexpr double kPlotWidth = kWidth - kLeft - kRight;
constexpr int32_t kColumns = static_cast<int32_t>(kPlotWidth);

// Frames fall into pixel columns of the plot; each lane reduces a column to one value.
struct Columns {
    // Milliseconds, like the frame times. `span` is a divisor in both mappings below, so it must
    // be at least 1; formatTimeline raises it to 1 when the first and last times are equal.
    int64_t firstTime = 0;
    int64_t span = 1;
    int32_t of(int64_t time) const
    {
        // Scaling by kColumns - 1 puts the last time in the last column, not one past it. With
        // firstTime 0 and span 60000, time 30000 gives 30000 * 1375 / 60000 = 687, and time 60000
        // gives 1375. The multiplication comes before the division, or the integer quotient would
        // be 0 for nearly every time.
        const int64_t column = (time - firstTime) * (kColumns - 1) / span;
        // The clamp keeps the result a valid index into vectors of kColumns entries, even for a
        // time outside the span.
        return static_cast<int32_t>(std::clamp<int64_t>(column, 0, kColumns - 1));
    }
    double x(int32_t column) const
    {
        return kLeft + column;
    }
    // The same scale as of(), but neither rounded nor clamped: time 30000 of 60000 lands at 887.5.
    // A caller whose time may lie outside the span has to clip it first, as unitLane does.
    double xOfTime(int64_t time) const
    {
        return kLeft + static_cast<double>(time - firstTime) * (kColumns - 1) / static_cast<double>(span);
    }
};

// Collects the markup in `out`. Text content goes through escaped(), while tag names, attribute
// names and the `style` or `attributes` strings are written as given, so these must already be
// well-formed XML.
struct Svg {
    std::string out;
    void number(double value)
    {
        // One decimal is a tenth of a pixel. Going through appendFixed keeps the decimal point
        // independent of the locale and writes -0.0 as 0.0.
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

// A horizontal strip of the picture in pixels, with y growing downwards. It also serves for a part
// of a lane, such as one unit's row or the lamp strip under a meter.
struct Lane {
    double top;
    double height;
};

// Each column's most notable state, for `count` states (`states` gives them as
// an array) in one pass: a long run's frames are many, and every pass reads
// them all. Columns that no frame reached carry the state on.
template <size_t count, typename States> std::array<std::vector<int32_t>, count> columnStatesOf(
    const Columns& columns, const ReplayResult& result, States states)
{
    std::array<std::vector<int32_t>, count> column;
    // -1 marks a column without frames. State functions may return a negative number for "nothing
    // to draw", which is then treated the same way.
    column.fill(std::vector<int32_t>(kColumns, -1));
    for (const FrameRecord& frame : result.frames) {
        const size_t c = static_cast<size_t>(columns.of(frame.time));
        // `states` is called once per frame and in frame order. lampState depends on this, since
        // it remembers when it last saw a blink.
        const std::array<int32_t, count> now = states(frame);
        // The larger number wins, so callers number their states by how much they matter. If
        // frames in one column give 0, 2 and 1, the column keeps 2, and a cut of a single frame
        // survives on a long run.
        for (size_t k = 0; k < count; ++k)
            column[k][c] = std::max(column[k][c], now[k]);
    }
    // Gaps arise when there are fewer frames than columns. Going left to right, {-1, 0, -1, 2, -1}
    // becomes {-1, 0, 0, 2, 2}: columns ahead of the first state have nothing to take over and
    // stay -1, which drawStates leaves blank.
    for (std::vector<int32_t>& states : column)
        for (size_t c = 1; c < states.size(); ++c)
            if (states[c] < 0)
                states[c] = states[c - 1];
    return column;
}

template <typename State>
std::vector<int32_t> columnStates(const Columns& columns, const ReplayResult& result, State state)
{
    // The state is captured by reference because a function with memory, such as lampState's,
    // changes itself on each call; a copy held by this non-mutable lambda could not be called.
    return columnStatesOf<1>(
        columns, result, [&state](const FrameRecord& frame) { return std::array<int32_t, 1>{state(frame)}; })[0];
}

// One run of a state from column `begin`, `width` wide, named where the name fits.
void stateRun(Svg& svg, const Columns& columns, const Lane& lane, int32_t begin, double width, const char* fill,
    std::string_view name)
{
    svg.rect(columns.x(begin), lane.top, width, lane.height, "fill=\"" + std::string(fill) + "\"");
    // Allows about 8 px per character, so "closed" needs a run wider than 48 px. The size is in
    // bytes, which is the number of characters for the plain ASCII names used here.
    if (width > 8.0 * static_cast<double>(name.size()))
        svg.text(columns.x(begin) + 4, lane.top + lane.height / 2 + 4, name, "class=\"band\"");
}

// A lane of states: one coloured run per state of `column`, as columnStatesOf reduced them.
void drawStates(Svg& svg, const Columns& columns, const Lane& lane, const std::vector<int32_t>& column,
    const std::vector<const char*>& fills, const std::vector<const char*>& names)
{
    // The first state is the usual one; the others are drawn over it, at least
    // 3 px wide, so that a short cut or opening shows on a long journey.
    for (const bool notable : {false, true}) {
        int32_t begin = 0;
        // Runs one step past the last column so that the final run is closed by the same code as
        // the others. The `c < kColumns` test comes first in the condition and keeps that extra
        // step from reading beyond the vector.
        for (int32_t c = 1; c <= kColumns; ++c) {
            if (c < kColumns && column[static_cast<size_t>(c)] == column[static_cast<size_t>(begin)])
                continue;
            const int32_t value = column[static_cast<size_t>(begin)];
            // The value indexes both `fills` and `names`, so each needs an entry for every state
            // the lane can give. State 0 is drawn in the first pass and states above 0 in the
            // second. A run of one column, say begin 500 and c 501, is 1 px wide as state 0 but 3
            // px as any other.
            if (value >= 0 && (value > 0) == notable)
                stateRun(svg, columns, lane, begin, notable ? std::max(3.0, static_cast<double>(c - begin)) : c - begin,
                    fills[static_cast<size_t>(value)], names[static_cast<size_t>(value)]);
            begin = c;
        }
    }
}

// A lane of states: one coloured run per state, the more notable state winning a shared column.
template <typename State> void stateBand(Svg& svg, const Columns& columns, const ReplayResult& result, const Lane& lane,
    State state, const std::vector<const char*>& fills, const std::vector<const char*>& names)
{
    drawStates(svg, columns, lane, columnStates(columns, result, state), fills, names);
}

// Each column's lowest and highest value; a column that no frame reached has lowest above highest.
struct ColumnRanges {
    // The start values are infinities the wrong way round, so the first frame in a column replaces
    // both. A column left at lowest > highest had no frame, which is the test valueLine uses.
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
    // The "scale" style anchors text at its end, so numbers of any length finish 6 px left of the
    // plot.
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
        // Without the test, a scale with no extent would divide by zero; such a line lies along
        // the bottom instead.
        const double share = high > low ? (v - low) / (high - low) : 0.0;
        // Keeps 2 px free at top and bottom so the stroke is not drawn on the lane's frame. In a
        // lane at top 100 with height 64, `low` lands at y 162 and `high` at y 102.
        return lane.top + lane.height - 2 - share * (lane.height - 4);
    };
    svg.out += "<path fill=\"none\" stroke-width=\"1.5\" stroke=\"";
    svg.out += stroke;
    svg.out += "\" d=\"";
    // The first point of the path has to be a move, the later ones are lines to.
    char command = 'M';
    for (int32_t c = 0; c < kColumns; ++c) {
        const size_t i = static_cast<size_t>(c);
        // Columns without frames add no point, so the line runs straight across the gap from the
        // last column that had frames.
        if (ranges.lowest[i] > ranges.highest[i])
            continue;
        // Both extremes go in at the same x, which draws a vertical stroke as tall as the swing
        // inside that column. A brief dip or spike therefore shows however many frames share the
        // pixel.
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

// Each stretch of one supply named with the highest voltage in it.
template <typename Supply, typename Volts> void supplyLabels(
    Svg& svg, const Columns& columns, const ReplayResult& result, const Lane& lane, Supply supplyOf, Volts voltsOf)
{
    size_t begin = 0;
    int32_t highest = 0;
    // The step at i == size closes the last stretch. At i = 0 the frame is compared with itself,
    // so its voltage enters `highest` by the ordinary path.
    for (size_t i = 0; i <= result.frames.size(); ++i) {
        if (i < result.frames.size() && supplyOf(result.frames[i]) == supplyOf(result.frames[begin])) {
            highest = std::max(highest, voltsOf(result.frames[i]));
            continue;
        }
        const int32_t supply = supplyOf(result.frames[begin]);
        const double from = columns.xOfTime(result.frames[begin].time);
        // The stretch ends at its own last frame, not at the first frame of the next one, so a
        // stretch of a single frame has no width and gets no label.
        const double to = columns.xOfTime(result.frames[i - 1].time);
        std::string label = supply == kSupplyAc ? "AC " : supply == kSupplyDc ? "DC " : "no voltage";
        if (supply == kSupplyAc || supply == kSupplyDc) {
            appendInt(label, highest);
            label += " V";
        }
        // A negative supply gets no label at all. At 7 px per character, "AC 25000 V" needs more
        // than 70 px. The baseline is 14 px down in the 30 px lane and 11 px down in a 14 px row,
        // where 14 would put the text on the row's lower edge.
        if (supply >= 0 && to - from > 7.0 * static_cast<double>(label.size()))
            svg.text(from + 4, lane.top + std::min(14.0, lane.height / 2 + 4), label, "class=\"band\"");
        // The frame that ended the stretch is the first of the next, so its voltage must be the
        // starting peak; starting from 0 would lose it, as the loop has already moved past this
        // frame.
        if (i < result.frames.size()) {
            begin = i;
            highest = voltsOf(result.frames[i]);
        }
    }
}

// A lane of displayed values: each run of one value a box of its own, named where the name fits.
template <typename Key, typename Name, typename Fill> void valueBand(
    Svg& svg, const Columns& columns, const ReplayResult& result, const Lane& lane, Key key, Name name, Fill fill)
{
    using Value = decltype(key(result.frames.front()));
    std::vector<std::optional<Value>> column(kColumns);
    // The last frame in a column wins. Displayed values have no order of importance, so there is
    // no maximum to take as columnStatesOf does.
    for (const FrameRecord& frame : result.frames)
        column[static_cast<size_t>(columns.of(frame.time))] = key(frame);
    // Columns without frames repeat the value to their left. Those ahead of the first frame stay
    // empty, compare equal to each other and so form one run that is not drawn.
    for (size_t c = 1; c < column.size(); ++c)
        if (!column[c])
            column[c] = column[c - 1];
    int32_t begin = 0;
    for (int32_t c = 1; c <= kColumns; ++c) {
        if (c < kColumns && column[static_cast<size_t>(c)] == column[static_cast<size_t>(begin)])
            continue;
        if (const std::optional<Value>& value = column[static_cast<size_t>(begin)]) {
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
    // The name's baseline is 4 px below the middle when it stands alone, which centres it. With a
    // detail line it moves to 2 px above the middle, making room for the detail at 11 px below.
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
    // The panel indexes are compile-time arguments of panelValue, hence the template parameters;
    // the same numbers are shown in the lane's detail text.
    laneName(svg, lane, name, detail);
    // The lamp takes the lowest 6 px and the needle the rest. In the 70 px meter lane the needle
    // therefore has 64 px and cannot run into the lamp strip. The empty names leave the strip
    // without visible text.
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
        // `fired.frame` indexes this result's own frames, which is why framesWithin renumbers it
        // when it drops frames. `fired.event` indexes the scenario's events and stays as it is.
        const FrameRecord& frame = result.frames[fired.frame];
        const ScenarioEvent& event = scenario.events[fired.event];
        const double x = columns.xOfTime(frame.time);
        // Upright labels need 11 px each. Events at x 300, 302 and 304 get labels at 300, 311 and
        // 322. Labels are only ever pushed to the right, so this relies on `fired` being in time
        // order.
        const double labelX = std::max(x, nextFree);
        nextFree = labelX + 11.0;
        markers.push_back(Marker{frame.time, x, labelX, event.kind, event.label});
    }
    return markers;
}

// The smallest of 1, 2, 5 or 10 times a power of ten that is not below span / targetTicks. A span
// of 300 s with 12 ticks gives raw 25 and power 10, and 5 * 10 = 50 is the first that fits. The
// step is never finer than asked, so a span holds at most `targetTicks` steps. The span must be
// above 0, as the logarithm of 0 is not finite.
double niceStep(double span, int targetTicks)
{
    const double raw = span / targetTicks;
    const double power = std::pow(10.0, std::floor(std::log10(raw)));
    for (const double factor : {1.0, 2.0, 5.0, 10.0})
        if (raw <= factor * power)
            return factor * power;
    // Reached only if rounding in log10 or pow leaves `raw` slightly above 10 * power.
    return 10.0 * power;
}

// A step of a clock: tenths of a second, or whole seconds, minutes and hours that divide a clock's face.
double clockStep(double span, int targetTicks)
{
    const double raw = span / targetTicks;
    // The list must stay in ascending order, since the first step that is large enough is taken:
    // one hour in 12 ticks is exactly 300 s, and 61 minutes already gives 600 s. Spans beyond
    // three days exceed 12 * 21600 s and fall through to niceStep.
    for (const double step : {0.1, 0.2, 0.5, 1.0, 2.0, 5.0, 10.0, 15.0, 30.0, 60.0, 120.0, 300.0, 600.0, 900.0, 1800.0,
             3600.0, 7200.0, 10800.0, 21600.0})
        if (raw <= step)
            return step;
    return niceStep(span, targetTicks);
}

// A time of day, "08:05:30" or with tenths "08:05:30.5"; the hours go round at 24.
std::string clockText(int64_t ms, bool tenths)
{
    // A day has 24 * 36000 = 864000 tenths. 29130500 ms is 291305 tenths, which is 29130 s and 5
    // tenths, or 08:05:30.5. Anything finer than a tenth is cut off, not rounded, so the text
    // never runs ahead of the time.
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
    // The first 44 px hold the title, with its baseline at 26, and the note about units not shown,
    // at 40.
    double top = 44.0;
    // Each call takes the next strip and moves `top` past it plus an 8 px gap, so the order of the
    // calls below is the order of the lanes in the picture. The events lane covers 44 to 254 and
    // the location lane starts at 262.
    const auto lane = [&top](double height) {
        const Lane made{top, height};
        top += height + 8.0;
        return made;
    };
    Layout layout{};
    layout.events = lane(210);
    layout.location = lane(100);
    // One or two rows of 14 px still get the 30 px minimum; three rows make 42 px.
    layout.supply = lane(std::max(30.0, kSupplyRow * static_cast<double>(supplyRows)));
    // Four rows per unit: breaker, selector, ready circuits and the row for the stuck notice, as
    // unitLane fills them.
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
    // The 40 px under the axis hold the tick labels, which timeAxis writes 18 px below it.
    layout.height = top + 40;
    return layout;
}

// The opening tag, the styles and patterns the lanes use, the white ground and the title.
void openPicture(
    Svg& svg, double height, const Scenario& scenario, const ReplayResult& result, const std::string& subtitle)
{
    svg.out += "<svg xmlns=\"http://www.w3.org/2000/svg\"";
    svg.attribute("width", kWidth);
    svg.attribute("height", height);
    // The viewBox equals the width and height, so one unit is one pixel and the constants above
    // can be used as they are.
    svg.out += " viewBox=\"0 0 ";
    svg.number(kWidth);
    svg.out += ' ';
    svg.number(height);
    // Class names and pattern ids here are used as plain strings by the lane functions ("band",
    // "frame", "url(#dead)", "url(#blinkAc)"), so renaming one means changing both places. The
    // white ground must come before everything else, or it would cover it.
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
        "plugin-host: " + utf8Text(scenario.file.filename()) + ", " + std::to_string(result.frames.size()) + " frames, "
            + std::to_string(result.unitCount) + (result.unitCount == 1 ? " unit" : " units") + subtitle,
        "style=\"font-size:16px;font-weight:bold\"");
}

// "unit 1", "units 1, 3": the units whose bits are set.
std::string unitsNamed(uint32_t bits)
{
    std::string names;
    for (int32_t unit = 0; unit < kMaxUnits; ++unit) {
        // Bit 0 is unit 1, so bits 5 (binary 101) name units 1 and 3.
        if (!(bits & (1u << unit)))
            continue;
        names += names.empty() ? "" : ", ";
        names += std::to_string(unit + 1);
    }
    return (names.size() > 1 ? "units " : "unit ") + names;
}

// Location, over the dead sections the beacons mark, each named with the units whose pantograph is inside.
void locationLane(Svg& svg, const Columns& columns, const ReplayResult& result, const Lane& lane)
{
    laneName(svg, lane, "Location", "dead sections: the units inside");
    // The lane is shared out from the bottom: 14 px of hatching, then 16 px for the names above
    // it, and the location line in what remains, which is why valueLine below gets the height less
    // 30.
    const Lane hatches{lane.top + lane.height - 14, 14};
    const std::vector<int32_t> column
        = columnStates(columns, result, [](const FrameRecord& frame) { return static_cast<int32_t>(frame.deadUnits); });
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
            // A name is left out if it would start on top of the previous one. "unit 1" reserves 6
            // * 7 + 4 = 46 px from its start. The hatching is drawn either way.
            if (x >= labelsEnd) {
                svg.text(x, hatches.top - 3, name, "class=\"band\"");
                labelsEnd = x + 7.0 * static_cast<double>(name.size()) + 4.0;
            }
        }
        begin = c;
    }
    // Starting from the first frame needs a result that is not empty, which formatTimeline has
    // made sure of.
    double lowest = result.frames.front().location;
    double highest = lowest;
    for (const FrameRecord& frame : result.frames) {
        lowest = std::min(lowest, frame.location);
        highest = std::max(highest, frame.location);
    }
    // For a train that stands still, lowest and highest are equal; the extra metre gives the scale
    // an extent, and the line runs along the bottom.
    valueLine(
        svg, columns, result, Lane{lane.top, lane.height - 30}, lowest, std::max(highest, lowest + 1),
        [](const FrameRecord& frame) { return frame.location; }, "#111");
}

// The supply the route gives each pantograph, a row per unit, its dead stretches hatched; without the
// units' state, the one supply the cab meters show.
void supplyLane(Svg& svg, const Columns& columns, const ReplayResult& result, const Lane& lane, size_t units)
{
    // Indexed by the supply's number. A negative supply is skipped by drawStates, which leaves the
    // white ground showing.
    const std::vector<const char*> fills{"#f4f4f4", "#d6e4ff", "#ffe2b8"};
    if (units == 0) {
        laneName(svg, lane, "Supply", "as the cab meters show it");
        stateBand(svg, columns, result, lane, supplyShown, fills, {"", "", ""});
        supplyLabels(svg, columns, result, lane, supplyShown, lineVoltageShown);
        return;
    }
    laneName(svg, lane, "Supply", "a row per pantograph");
    for (size_t unit = 0; unit < units; ++unit) {
        const Lane row{lane.top + kSupplyRow * static_cast<double>(unit), kSupplyRow};
        const auto supply = [unit](const FrameRecord& frame) { return unitSupply(frame, unit); };
        // Supply and dead stretch are reduced together, so the frames are read once per unit for
        // both. They stay separate states because a column can have a supply and be dead at the
        // same time.
        const auto column = columnStatesOf<2>(columns, result, [&supply, unit](const FrameRecord& frame) {
            return std::array<int32_t, 2>{supply(frame), (frame.deadUnits >> unit) & 1 ? 1 : 0};
        });
        drawStates(svg, columns, row, column[0], fills, {"", "", ""});
        supplyLabels(
            svg, columns, result, row, supply, [unit](const FrameRecord& frame) { return unitVoltage(frame, unit); });
        // Drawn after the supply and its labels so that the hatching lies over the colour. State 0
        // is filled with "none" and so hides nothing outside the dead stretches.
        drawStates(svg, columns, row, column[1], {"none", "url(#dead)"}, {"", ""});
        std::string number = std::to_string(unit + 1);
        svg.text(kLeft - 6, row.top + row.height / 2 + 4, number, "class=\"scale\"");
    }
}

// The time of the last frame of each run.
std::vector<int64_t> runEnds(const ReplayResult& result)
{
    std::vector<int64_t> ends;
    for (const FrameRecord& frame : result.frames) {
        const size_t run = static_cast<size_t>(frame.run);
        // The vector grows to fit the run number, and each later frame of that run overwrites its
        // entry, so the last one stays. This relies on frames being in time order.
        if (ends.size() <= run)
            ends.resize(run + 1, frame.time);
        ends[run] = frame.time;
    }
    return ends;
}

// A unit's breaker, selector and ready circuits, one row each, outlined in red from where it is stuck.
void unitLane(Svg& svg, const Columns& columns, const ReplayResult& result, const Lane& lane, size_t unit,
    const std::vector<StuckUnit>& stuck, const std::vector<int64_t>& ends)
{
    laneName(svg, lane, "Unit " + std::to_string(unit + 1), "breaker, selector, ready; stuck");
    // Rows 0 to 2 carry the states and row 3 the stuck notice, filling the four rows layOutLanes
    // gave this lane.
    const auto row = [&lane](int32_t index) { return Lane{lane.top + kUnitRow * index, kUnitRow}; };
    const auto column = columnStatesOf<3>(columns, result, [unit](const FrameRecord& frame) {
        return std::array<int32_t, 3>{
            unitBreakerState(frame, unit), unitSelectorState(frame, unit), unitReadyState(frame, unit)};
    });
    // Names and colours are in the order of the state numbers, with the state worth noticing last.
    // An open breaker therefore wins a shared column over a closed one, and "none ready" wins over
    // "2 ready".
    drawStates(svg, columns, row(0), column[0], {"#7cc47c", "#e57373"}, {"closed", "open"});
    drawStates(svg, columns, row(1), column[1], {"#5b8fe6", "#f08c00"}, {"DC", "AC"});
    drawStates(
        svg, columns, row(2), column[2], {"#7cc47c", "#c5e3a5", "#eeeeee"}, {"2 ready", "1 ready", "none ready"});
    for (const StuckUnit& held : stuck) {
        if (held.unit != static_cast<int32_t>(unit))
            continue;
        // In a window of 60 s to 90 s, a unit stuck since 50 s in a run that ends at 120 s is
        // outlined from 60 s to 90 s. One stuck since 95 s gives from 95 > to 90 and is skipped,
        // as is a run that ended before the window.
        const int64_t from = std::max(held.since.time, columns.firstTime);
        const int64_t to = std::min(ends[static_cast<size_t>(held.run)], columns.firstTime + columns.span);
        if (from > to)
            continue;
        const double x = columns.xOfTime(from);
        // At least 3 px, so that a unit which got stuck just before the run's end can still be
        // found.
        const double width = std::max(3.0, columns.xOfTime(to) - x);
        // No fill, so the three state rows stay readable inside the outline.
        svg.rect(x, lane.top, width, lane.height, "fill=\"none\" stroke=\"#c62828\" stroke-width=\"2\"");
        const Lane heldRow = row(3);
        svg.rect(x, heldRow.top, width, heldRow.height, "fill=\"#f6c1c1\"");
        // Written whatever the width of its box, unlike the names in the other lanes, so the
        // reason is shown even for a 3 px stretch.
        svg.text(x + 4, heldRow.top + heldRow.height / 2 + 4, "stuck: " + held.label, "class=\"stuck\"");
    }
}

// The two meters, each scaled to its usual range or to the highest it shows.
void meterLanes(Svg& svg, const Columns& columns, const ReplayResult& result, const Layout& layout)
{
    // The scale grows but does not shrink: a needle peaking at 27500 sets the top to 27500, one
    // that stays below 25000 leaves it there. The peak is taken from the frames drawn, so a window
    // may be scaled differently from the whole run.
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

// A meter's digits: the on flag, then its three positions.
template <int32_t onIndex, int32_t firstDigit> void digitsLane(
    Svg& svg, const Columns& columns, const ReplayResult& result, const Lane& lane, const char* name, const char* lit)
{
    laneName(svg, lane, name,
        std::to_string(onIndex) + " on; " + std::to_string(firstDigit) + " to " + std::to_string(firstDigit + 2));
    valueBand(
        svg, columns, result, lane,
        [](const FrameRecord& frame) {
            // The on flag is part of the key, so switching the display starts a new box even when
            // the digits stay the same. Likewise, digits that change while it is off split the
            // lane into several boxes, each reading "off".
            return std::array<int32_t, 4>{panelValue<firstDigit>(frame), panelValue<firstDigit + 1>(frame),
                panelValue<firstDigit + 2>(frame), panelValue<onIndex>(frame)};
        },
        [](const std::array<int32_t, 4>& value) {
            return value[3] != 0 ? positionsText(value, 3) : std::string("off");
        },
        [lit](const std::array<int32_t, 4>& value) { return value[3] != 0 ? lit : "#f4f4f4"; });
}

// The code display's three positions and its lamp.
void codeLane(Svg& svg, const Columns& columns, const ReplayResult& result, const Lane& lane)
{
    laneName(svg, lane, "Code display", "62 to 64 (lamp 73)");
    valueBand(
        svg, columns, result, lane,
        [](const FrameRecord& frame) {
            // The lamp's value is the fourth entry, so a change of the lamp alone also starts a
            // new box. Positions 4, 5 and 6 with lamp value 83 read "4 5 6 (83)".
            return std::array<int32_t, 4>{panelValue<cab::kCodeFirst>(frame), panelValue<cab::kCodeFirst + 1>(frame),
                panelValue<cab::kCodeFirst + 2>(frame), panelValue<cab::kCodeLamp>(frame)};
        },
        [](const std::array<int32_t, 4>& value) {
            std::string text = positionsText(value, 3) + " (";
            appendInt(text, value[3]);
            return text + ")";
        },
        [](const std::array<int32_t, 4>& value) { return value[3] == 83 ? "#f6c1c1" : "#f4f4f4"; });
}

void breakerAndRelayLanes(Svg& svg, const Columns& columns, const ReplayResult& result, const Layout& layout)
{
    laneName(svg, layout.breakers, "Main breakers", "panel 80");
    // The order closed, mixed, open is also the order of precedence: a column that saw both closed
    // and mixed shows mixed, and one that saw open shows open.
    stateBand(svg, columns, result, layout.breakers, breakerState, {"#7cc47c", "#f2c94c", "#e57373"},
        {"closed", "mixed", "open"});
    laneName(svg, layout.lineRelay, "Line relays", "panel 77");
    stateBand(svg, columns, result, layout.lineRelay, lineRelayState, {"#7cc47c", "#e57373"}, {"picked up", "dropped"});
}

// A changeover lamp's state: 1 says every selector is in its system, 2 is the
// blink while guidance asks for it, held across the blink's dark half.
template <int32_t lampIndex> auto lampState()
{
    // The start value lies far in the past, so no blink is assumed before one is seen; halving
    // INT64_MIN keeps `frame.time - blinkSeen` from overflowing. Each call of lampState returns a
    // function with its own memory, which must be given the frames in time order.
    return [blinkSeen = INT64_MIN / 2](const FrameRecord& frame) mutable {
        const int32_t value = panelValue<lampIndex>(frame);
        if (value & 2)
            blinkSeen = frame.time;
        // Gives 0 to 3, matching the four colours in lampLanes. With the blink bit last seen at
        // 1000 ms, a dark frame at 1600 ms still counts as blinking and one at 1601 ms does not.
        // The steady bit is added separately, so 3 means both.
        return (value & 1) + (frame.time - blinkSeen <= 600 ? 2 : 0);
    };
}

void lampLanes(Svg& svg, const Columns& columns, const ReplayResult& result, const Layout& layout)
{
    laneName(svg, layout.acLamp, "AC lamp", "panel 82");
    // States 2 and 3 share the striped pattern, and the name tells them apart where it fits. A
    // blinking state has a higher number than a steady one and so wins a shared column.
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

// Ticks at a round number of seconds, or on a clock when the run starts at a
// time of day, each with a faint line up through the lanes below the events.
void timeAxis(Svg& svg, const Columns& columns, const Layout& layout, bool clock)
{
    const double spanSeconds = static_cast<double>(columns.span) / 1000.0;
    // A clock uses steps that divide minutes and hours evenly, since decimal steps such as 50 s
    // would give uneven clock times. Both aim for at most 12 steps across the plot.
    const double step = clock ? clockStep(spanSeconds, 12) : niceStep(spanSeconds, 12);
    const double firstSeconds = static_cast<double>(columns.firstTime) / 1000.0;
    // Starts at the first multiple of the step inside the plot: with a first time of 61 s and a
    // step of 5, ceil(12.2) * 5 = 65. Adding the step repeatedly builds up small rounding errors,
    // and the 1e-9 keeps a tick that belongs exactly at the end.
    for (double t = std::ceil(firstSeconds / step) * step; t <= firstSeconds + spanSeconds + 1e-9; t += step) {
        const int64_t ms = std::llround(t * 1000.0);
        const double x = columns.xOfTime(ms);
        svg.line(x, layout.location.top, x, layout.axis + 4, "stroke=\"#000\" stroke-opacity=\"0.12\"");
        std::string label;
        // On a clock, frame times are read directly as milliseconds since midnight. In both cases,
        // tenths are written only when the step is below a second; otherwise neighbouring ticks
        // could show the same text.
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
void markerLabel(Svg& svg, const Marker& marker, const char* colour, double labelFoot, bool clock)
{
    std::string label;
    if (clock) {
        label = clockText(marker.time, true) + " " + marker.label;
    } else {
        appendFixed(label, static_cast<double>(marker.time) / 1000.0, 2);
        label += "s " + marker.label;
    }
    svg.out += "<text class=\"event\" fill=\"";
    svg.out += colour;
    svg.out += "\" transform=\"translate(";
    // After the quarter turn the text runs upwards from this point, and the baseline is to the
    // right of the letters. The 3.5 px shift centres the small type on the marker's line.
    svg.number(marker.labelX + 3.5);
    svg.out += ' ';
    svg.number(labelFoot - 2);
    svg.out += ") rotate(-90)\">";
    // More than 32 bytes become the first 31 and a "~"; the time in front counts towards the
    // limit. The cut comes before the escaping, so it cannot split an entity such as &amp; in two.
    svg.escaped(label.size() > 32 ? label.substr(0, 31) + "~" : label);
    svg.out += "</text>\n";
}

// Events: a marker through every lane, its label standing in the top lane.
void eventLane(Svg& svg, const Columns& columns, const Scenario& scenario, const ReplayResult& result,
    const Layout& layout, bool clock)
{
    laneName(svg, layout.events, "Events", "beacons, keys, levers, runs");
    // Leaves 18 px under the labels for the slanted part of the marker lines.
    const double labelFoot = layout.events.top + layout.events.height - 18;
    for (const Marker& marker : eventMarkers(scenario, result, columns)) {
        const char* colour = eventColour(marker.kind);
        markerLine(svg, marker, colour, labelFoot, layout);
        markerLabel(svg, marker, colour, labelFoot, clock);
    }
}

// The frames of the window and the events called before them.
ReplayResult framesWithin(const ReplayResult& result, const TimeWindow& window)
{
    ReplayResult part;
    part.deadSections = result.deadSections;
    part.unitCount = result.unitCount;
    part.unitsShown = result.unitsShown;
    // Maps an old frame index to its new one, with UINT32_MAX for frames left out. If the window
    // keeps old frames 100 to 199, an event at frame 120 moves to frame 20, and one at frame 50 is
    // dropped.
    std::vector<uint32_t> newIndex(result.frames.size(), UINT32_MAX);
    for (size_t i = 0; i < result.frames.size(); ++i) {
        const FrameRecord& frame = result.frames[i];
        // Both ends belong to the window. windowHoldsFrames must use the same bounds, because
        // formatTimeline relies on its answer to know that the part is not empty.
        if (frame.time < window.from || frame.time > window.to)
            continue;
        newIndex[i] = static_cast<uint32_t>(part.frames.size());
        part.frames.push_back(frame);
    }
    for (const FiredEvent& fired : result.fired)
        if (newIndex[fired.frame] != UINT32_MAX)
            part.fired.push_back(FiredEvent{newIndex[fired.frame], fired.event});
    return part;
}

} // namespace

bool windowHoldsFrames(const ReplayResult& result, const TimeWindow& window)
{
    return std::any_of(result.frames.begin(), result.frames.end(),
        [&](const FrameRecord& frame) { return window.from <= frame.time && frame.time <= window.to; });
}

// On failure, `error` is set and `window` keeps its old value. On success the window has an end
// later than its start, so its span is positive.
bool parseTimeWindow(std::string_view text, TimeWindow& window, std::string& error)
{
    const size_t dots = text.find("..");
    // Without "..", both times are left empty, so a missing separator and an unreadable time end
    // in the same message.
    const std::optional<int64_t> from = dots == std::string_view::npos ? std::nullopt : parseTime(text.substr(0, dots));
    const std::optional<int64_t> to = dots == std::string_view::npos ? std::nullopt : parseTime(text.substr(dots + 2));
    if (!from || !to) {
        error = "expected a window FROM..TO of two times such as 60s..90s, found '" + std::string(text) + "'";
        return false;
    }
    // Equal times are refused with the same message, since a window without length has no span to
    // draw.
    if (*to <= *from) {
        error = "the window " + std::string(text) + " ends before it begins";
        return false;
    }
    window = TimeWindow{*from, *to};
    return true;
}

std::string formatTimeline(const Scenario& scenario, const ReplayResult& whole, const TimelineOptions& options)
{
    // Still a valid picture, 10 by 10 px and empty, so a caller can write the output without a
    // special case. Everything below may take the first and last frame for granted.
    if (whole.frames.empty() || (options.window && !windowHoldsFrames(whole, *options.window)))
        return "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"10\" height=\"10\"/>\n";
    // Both are taken from the whole replay before the cut. Judged on the window's frames alone,
    // the end of the window would pass for the end of a run.
    const std::vector<StuckUnit> stuck = findStuckUnits(whole);
    const std::vector<int64_t> ends = runEnds(whole);
    std::optional<ReplayResult> part;
    if (options.window)
        part = framesWithin(whole, *options.window);
    // A reference to one or the other, so the whole result is not copied when no window is asked
    // for. `part` has to outlive it, which is why it is declared outside the `if`.
    const ReplayResult& result = part ? *part : whole;

    Columns columns;
    // With a window, the plot covers the times asked for, even if the frames begin later or stop
    // earlier. The columns ahead of the first frame then stay blank.
    columns.firstTime = options.window ? options.window->from : result.frames.front().time;
    const int64_t lastTime = options.window ? options.window->to : result.frames.back().time;
    columns.span = std::max<int64_t>(1, lastTime - columns.firstTime);
    size_t units = 0;
    // The unit count is stored per frame, and the largest is taken over the whole replay, so a
    // window shows the same lanes as the full picture.
    for (const FrameRecord& frame : whole.frames)
        units = std::max<size_t>(units, frame.unitCount);
    // Zero units leaves out the unit lanes and makes supplyLane fall back to the supply shown by
    // the cab meters.
    if (!whole.unitsShown)
        units = 0;
    // The supply lane is drawn even without units, so it is given at least one row.
    const Layout layout = layOutLanes(units, std::max<size_t>(units, 1));
    // A start time of 0 counts as none given, and the axis and labels then show plain seconds.
    const bool clock = scenario.startTimeMs > 0;

    std::string subtitle;
    if (clock)
        subtitle += ", from " + clockText(scenario.startTimeMs, scenario.startTimeMs % 1000 != 0);
    if (options.window)
        subtitle += ", " + formatSeconds(options.window->from) + " to " + formatSeconds(options.window->to);

    Svg svg;
    // This has to come before openPicture, which writes the subtitle into the title. The count
    // covers the whole replay, even when the window shows none of those units.
    if (!stuck.empty())
        subtitle += ", " + std::to_string(stuck.size()) + " stuck at the end of a run";
    openPicture(svg, layout.height, scenario, result, subtitle);
    if (!whole.unitsShown)
        svg.text(kLeft, 40, "Units not shown: " + unitsNotShown(whole), "class=\"note\"");
    locationLane(svg, columns, result, layout.location);
    supplyLane(svg, columns, result, layout.supply, units);
    for (size_t unit = 0; unit < units; ++unit)
        unitLane(svg, columns, result, layout.units[unit], unit, stuck, ends);
    meterLanes(svg, columns, result, layout);
    digitsLane<cab::kAcDigitsOn, cab::kAcDigitFirst>(svg, columns, result, layout.acDigits, "AC digits", "#ffe2b8");
    digitsLane<cab::kDcDigitsOn, cab::kDcDigitFirst>(svg, columns, result, layout.dcDigits, "DC digits", "#d6e4ff");
    codeLane(svg, columns, result, layout.code);
    breakerAndRelayLanes(svg, columns, result, layout);
    lampLanes(svg, columns, result, layout);
    tractionLane(svg, columns, result, layout.traction);
    timeAxis(svg, columns, layout, clock);
    // Drawn last so that the marker lines lie over the lanes they cross.
    eventLane(svg, columns, scenario, result, layout, clock);
    svg.out += "</svg>\n";
    return svg.out;
}

std::string xmlText(std::string_view text)
{
    std::string out;
    // Works byte by byte, which leaves UTF-8 intact, because the bytes of a multi-byte character
    // are all above the ASCII range. The single quote is not replaced, so an attribute value made
    // with this has to stand in double quotes.
    for (const char c : text) {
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
    return out;
}
