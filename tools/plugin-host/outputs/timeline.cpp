#include "tools/plugin-host/outputs/timeline.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <optional>
#include <utility>
#include <vector>

#include "harness/files.h"
#include "tools/plugin-host/outputs/states.h"
#include "tools/plugin-host/outputs/stuck.h"
#include "tools/plugin-host/outputs/summary.h"
#include "tools/plugin-host/text/formats.h"

using namespace timeline;

namespace {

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

// The runs of one state over the columns, from the first a frame reached.
std::vector<Segment> segmentsOf(const ColumnStates& states)
{
    const std::vector<int32_t> column = states.carriedOn();
    std::vector<Segment> segments;
    int32_t begin = 0;
    for (int32_t c = 1; c <= kColumns; ++c) {
        if (c < kColumns && column[static_cast<size_t>(c)] == column[static_cast<size_t>(begin)])
            continue;
        const int32_t value = column[static_cast<size_t>(begin)];
        if (value >= 0)
            segments.push_back(Segment{begin, c, value});
        begin = c;
    }
    return segments;
}

StateRow stateRow(const Box& box, const ColumnStates& states, std::vector<StateStyle> styles)
{
    return StateRow{box, std::move(styles), segmentsOf(states)};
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

ValueLine valueLine(const Box& box, double low, double high, const ColumnRanges& ranges, const char* stroke)
{
    ValueLine line{box, low, high, stroke, {}};
    for (int32_t c = 0; c < kColumns; ++c) {
        const size_t i = static_cast<size_t>(c);
        if (ranges.lowest[i] <= ranges.highest[i])
            line.points.push_back(Point{c, ranges.lowest[i], ranges.highest[i]});
    }
    return line;
}

// Each stretch of frames under one supply, named with the highest voltage in
// it; only the names that fit their stretch are kept.
struct SupplyLabels {
    bool started = false;
    int32_t supply = 0; // the stretch going on
    int64_t from = 0; // its first frame's time
    int64_t to = 0; // its latest frame's
    int32_t highest = 0;
    std::vector<Label> named; // where a named stretch begins, and its name
};

void endStretch(SupplyLabels& labels, const Axis& axis)
{
    if (!labels.started || labels.supply < 0)
        return;
    const double from = axis.xOfTime(labels.from);
    const double to = axis.xOfTime(labels.to);
    std::string label = labels.supply == kSupplyAc ? "AC " : labels.supply == kSupplyDc ? "DC " : "no voltage";
    if (labels.supply == kSupplyAc || labels.supply == kSupplyDc) {
        appendInt(label, labels.highest);
        label += " V";
    }
    if (to - from > 7.0 * static_cast<double>(label.size()))
        labels.named.push_back(Label{from, std::move(label), 0});
}

void seeSupply(SupplyLabels& labels, const Axis& axis, int32_t supply, int32_t volts, int64_t time)
{
    if (labels.started && supply == labels.supply) {
        labels.highest = std::max(labels.highest, volts);
        labels.to = time;
        return;
    }
    endStretch(labels, axis);
    labels.highest = labels.started ? volts : std::max(0, volts); // the first stretch's counts up from 0 V
    labels.started = true;
    labels.supply = supply;
    labels.from = time;
    labels.to = time;
}

// The names of every stretch, the one going on at the end included.
std::vector<Label> supplyLabels(const SupplyLabels& labels, const Axis& axis)
{
    SupplyLabels ended = labels;
    endStretch(ended, axis);
    return ended.named;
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

// Each run of one displayed value a band, with the text and fill it has.
template <typename Name, typename Fill> std::vector<Band> bandsOf(const ColumnValues& values, Name name, Fill fill)
{
    const std::vector<std::optional<Shown>> column = values.carriedOn();
    std::vector<Band> bands;
    int32_t begin = 0;
    for (int32_t c = 1; c <= kColumns; ++c) {
        if (c < kColumns && column[static_cast<size_t>(c)] == column[static_cast<size_t>(begin)])
            continue;
        if (const std::optional<Shown>& value = column[static_cast<size_t>(begin)])
            bands.push_back(Band{begin, c, fill(*value), name(*value)});
        begin = c;
    }
    return bands;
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
template <int32_t lampIndex, int32_t needleIndex> MeterLane meterLane(
    const Box& box, const char* name, const MeterColumns& meter, const char* lampColour, const char* needleColour)
{
    MeterLane lane;
    lane.lane = Lane{name, "needle " + std::to_string(needleIndex) + ", lamp " + std::to_string(lampIndex), box};
    lane.lamp = stateRow(Box{box.top + box.height - 6, 6}, meter.lamp, {{"#eeeeee", ""}, {lampColour, ""}});
    lane.needle = valueLine(Box{box.top, box.height - 6}, 0, meter.top, meter.needle, needleColour);
    return lane;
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

// One label per event, standing at its mark or, where labels crowd, in the next free slot to the right.
struct Markers {
    std::vector<Mark> placed;
    double nextFree = 0.0;
    uint64_t beyond = 0; // events past kMostMarks
};

void placeMarker(Markers& markers, const Axis& axis, int64_t time, uint32_t event)
{
    if (markers.placed.size() >= kMostMarks) {
        ++markers.beyond;
        return;
    }
    const double x = axis.xOfTime(time);
    const double labelX = std::max(x, markers.nextFree);
    markers.nextFree = labelX + 11.0;
    Mark mark;
    mark.time = time;
    mark.x = x;
    mark.labelX = labelX;
    mark.event = event;
    markers.placed.push_back(std::move(mark));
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
    Box events, location, supply, selection;
    std::vector<Box> units;
    Box acMeter, acDigits, dcMeter, dcDigits, code, breakers, lineRelay, acLamp, dcLamp, traction;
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
        const Box made{top, height};
        top += height + 8.0;
        return made;
    };
    Layout layout{};
    layout.events = lane(210);
    layout.location = lane(100);
    layout.supply = lane(std::max(30.0, kSupplyRow * static_cast<double>(supplyRows)));
    layout.selection = lane(30);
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
LocationLane locationLane(const Box& box, const LocationColumns& location)
{
    LocationLane lane;
    lane.lane = Lane{"Location", "dead sections: the units inside", box};
    lane.hatches = Box{box.top + box.height - 14, 14};
    for (const Segment& stay : segmentsOf(location.deadUnits))
        if (stay.state > 0)
            lane.deadStays.push_back(stay);
    lane.location = valueLine(Box{box.top, box.height - 30}, location.lowest,
        std::max(location.highest, location.lowest + 1), location.location, "#111");
    // Round places, in metres or on a long run in kilometres, clear of the two ends the scale names.
    const double low = lane.location.low;
    const double high = lane.location.high;
    const double step = niceStep(high - low, 5);
    for (double value = std::ceil(low / step) * step; value <= high; value += step) {
        if (value - low < 0.1 * (high - low) || high - value < 0.1 * (high - low))
            continue;
        std::string label = step >= 1000.0 ? numberText(value / 1000.0) + " km" : numberText(value) + " m";
        lane.marks.push_back(ScaleMark{value, std::move(label)});
    }
    return lane;
}

// The system the train has selected, and what changed it, over the frames drawn.
struct SelectionColumns {
    ColumnStates selected;
    bool seen = false; // a frame with the units shown came
    bool ac = false; // as the latest such frame left it
    std::string by; // the latest event that asks for a system: a key, a 704, a restart
    std::vector<std::pair<int64_t, std::string>> changes; // when, and "AC: key 8"
};

// What an event that can change the selection is called where the change is named.
std::string selectingEvent(const ScenarioEvent& event, const FrameRecord& frame)
{
    switch (event.kind) {
    case EventKind::KeyDown:
        return "key " + std::to_string(event.number);
    case EventKind::Beacon:
        return std::to_string(event.number) + " at "
            + formatMetres(event.key == EventKey::AtLocation ? event.locationM : frame.location);
    case EventKind::Restart:
        return "restart";
    case EventKind::Reload:
        return "reload";
    default:
        return {};
    }
}

void seeSelection(SelectionColumns& selection, const Scenario& scenario, const FrameRecord& frame,
    const ReplayResult& soFar, int32_t column, bool drawn)
{
    for (uint32_t k = frame.firstEvent; k < frame.firstEvent + frame.eventCount; ++k) {
        const ScenarioEvent& event = scenario.events[soFar.fired[k].event];
        const bool asks = event.kind == EventKind::KeyDown || event.kind == EventKind::Restart
            || event.kind == EventKind::Reload || (event.kind == EventKind::Beacon && event.number == 704);
        if (asks)
            selection.by = selectingEvent(event, frame);
    }
    if (frame.unitCount == 0)
        return;
    if (drawn && selection.seen && frame.acSelected != selection.ac)
        selection.changes.emplace_back(frame.time, (frame.acSelected ? "AC: " : "DC: ") + selection.by);
    selection.seen = true;
    selection.ac = frame.acSelected;
    if (drawn)
        selection.selected.see(column, frame.acSelected ? 1 : 0);
}

SelectionLane selectionLane(const Box& box, const Axis& axis, const SelectionColumns& selection, bool shown)
{
    SelectionLane lane;
    lane.lane = Lane{"Selected", shown ? "keys 7 and 8, 704s" : "not known: units not shown", box};
    lane.changesRow = Box{box.top + 14, box.height - 14};
    if (!shown)
        return lane;
    lane.selected = stateRow(Box{box.top, 14}, selection.selected, {{"#5b8fe6", "DC"}, {"#f08c00", "AC"}});
    for (const auto& [time, text] : selection.changes)
        lane.changes.push_back(Label{axis.xOfTime(time), text, time});
    return lane;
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

void seeUnit(UnitColumns& unit, const Axis& axis, int32_t c, const FrameRecord& frame, size_t index)
{
    unit.breaker.see(c, unitBreakerState(frame, index));
    unit.selector.see(c, unitSelectorState(frame, index));
    unit.ready.see(c, unitReadyState(frame, index));
    const int32_t supply = unitSupply(frame, index);
    unit.supply.see(c, supply);
    unit.dead.see(c, (frame.deadUnits >> index) & 1 ? 1 : 0);
    seeSupply(unit.supplyLabels, axis, supply, unitVoltage(frame, index), frame.time);
}

const std::vector<StateStyle> kSupplyStyles{{"#f4f4f4", ""}, {"#d6e4ff", ""}, {"#ffe2b8", ""}};

// The supply the route gives each pantograph, a row per unit, its dead stretches hatched; without the
// units' state, the one supply the cab meters show.
SupplyLane supplyLane(const Box& box, const Axis& axis, const ColumnStates& cabSupply, const SupplyLabels& cabLabels,
    const std::array<UnitColumns, kMaxUnits>& units, size_t unitsShown)
{
    SupplyLane lane;
    lane.perUnit = unitsShown > 0;
    if (unitsShown == 0) {
        lane.lane = Lane{"Supply", "as the cab meters show it", box};
        lane.rows.push_back(
            SupplyRow{stateRow(box, cabSupply, kSupplyStyles), supplyLabels(cabLabels, axis), StateRow{}, ""});
        return lane;
    }
    lane.lane = Lane{"Supply", "a row per pantograph", box};
    for (size_t unit = 0; unit < unitsShown; ++unit) {
        const Box row{box.top + kSupplyRow * static_cast<double>(unit), kSupplyRow};
        lane.rows.push_back(
            SupplyRow{stateRow(row, units[unit].supply, kSupplyStyles), supplyLabels(units[unit].supplyLabels, axis),
                stateRow(row, units[unit].dead, {{"none", ""}, {"url(#dead)", ""}}), std::to_string(unit + 1)});
    }
    return lane;
}

// Each supply the run warns of, on its unit's row from where the pantograph
// took it to where the closing 701 cut it, within the drawn span.
std::vector<SupplyWarning> supplyWarnings(const CauseWatch& causes, const Axis& axis, SupplyLane& lane, size_t units)
{
    std::vector<SupplyWarning> warnings;
    const int64_t last = axis.firstTime + axis.span;
    for (const SupplyInDeadSection& supply : causes.supplies) {
        const size_t row = static_cast<size_t>(supply.unit);
        if (!breaksRule(supply) || row >= units || row >= lane.rows.size())
            continue;
        const int64_t from = std::max(supply.at.time, axis.firstTime);
        const int64_t to = std::min(supply.closing.event >= 0 ? supply.closing.at.time : supply.at.time, last);
        if (supply.at.time > last || to < axis.firstTime)
            continue;
        std::string label = "unit " + std::to_string(row + 1) + (supply.ac ? ": AC " : ": DC ");
        appendInt(label, supply.volts);
        label += " V inside the dead section";
        const double x = axis.xOfTime(from);
        const double width = std::max(3.0, axis.xOfTime(to) - x);
        // The row's own name for the stretch would stand under the warning's.
        std::vector<Label>& named = lane.rows[row].labels;
        const double end = x + width + 7.0 * static_cast<double>(label.size());
        named.erase(
            std::remove_if(named.begin(), named.end(), [&](const Label& l) { return l.x >= x - 1.0 && l.x <= end; }),
            named.end());
        warnings.push_back(SupplyWarning{row, x, width, std::move(label), from, to});
    }
    return warnings;
}

// A unit's breaker, selector and ready circuits, one row each, marked from where it is stuck
// to its run's end (`ends`: the time of each run's last frame).
UnitLane unitLane(const Box& box, const Axis& axis, size_t unit, const UnitColumns& circuits,
    const std::vector<StuckUnit>& stuck, const std::vector<int64_t>& ends)
{
    const auto row = [&box](int32_t index) { return Box{box.top + kUnitRow * index, kUnitRow}; };
    UnitLane lane;
    lane.lane = Lane{"Unit " + std::to_string(unit + 1), "breaker, selector, ready; stuck", box};
    lane.breaker = stateRow(row(0), circuits.breaker, {{"#7cc47c", "closed"}, {"#e57373", "open"}});
    lane.selector = stateRow(row(1), circuits.selector, {{"#5b8fe6", "DC"}, {"#f08c00", "AC"}});
    lane.ready
        = stateRow(row(2), circuits.ready, {{"#7cc47c", "2 ready"}, {"#c5e3a5", "1 ready"}, {"#eeeeee", "none ready"}});
    lane.stuckRow = row(3);
    for (const StuckUnit& held : stuck) {
        if (held.unit != static_cast<int32_t>(unit))
            continue;
        const int64_t from = std::max(held.since.time, axis.firstTime);
        const int64_t to = std::min(ends[static_cast<size_t>(held.run)], axis.firstTime + axis.span);
        if (from > to)
            continue;
        const double x = axis.xOfTime(from);
        lane.stuck.push_back(StuckMark{x, std::max(3.0, axis.xOfTime(to) - x), held.label});
    }
    return lane;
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

template <int32_t onIndex, int32_t firstDigit>
DisplayLane digitsLane(const Box& box, const ColumnValues& digits, const char* name, const char* lit)
{
    return DisplayLane{
        Lane{name,
            std::to_string(onIndex) + " on; " + std::to_string(firstDigit) + " to " + std::to_string(firstDigit + 2),
            box},
        box,
        bandsOf(
            digits, [](const Shown& value) { return value[3] != 0 ? positionsText(value, 3) : std::string("off"); },
            [lit](const Shown& value) { return value[3] != 0 ? lit : "#f4f4f4"; })};
}

// The code display's three positions and its lamp.
Shown codeShown(const FrameRecord& frame)
{
    return Shown{panelValue<cab::kCodeFirst>(frame), panelValue<cab::kCodeFirst + 1>(frame),
        panelValue<cab::kCodeFirst + 2>(frame), panelValue<cab::kCodeLamp>(frame)};
}

DisplayLane codeLane(const Box& box, const ColumnValues& code)
{
    return DisplayLane{Lane{"Code display", "62 to 64 (lamp 73)", box}, box,
        bandsOf(
            code,
            [](const Shown& value) {
                std::string text = positionsText(value, 3) + " (";
                appendInt(text, value[3]);
                return text + ")";
            },
            [](const Shown& value) { return value[3] == 83 ? "#f6c1c1" : "#f4f4f4"; })};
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

std::vector<StatesLane> cabLanes(const Layout& layout, const CabColumns& cab)
{
    const auto lane = [](const char* name, const char* detail, const Box& box, const ColumnStates& states,
                          std::vector<StateStyle> styles) {
        return StatesLane{Lane{name, detail, box}, stateRow(box, states, std::move(styles))};
    };
    std::vector<StatesLane> lanes;
    lanes.push_back(lane("Main breakers", "panel 80", layout.breakers, cab.breakers,
        {{"#7cc47c", "closed"}, {"#f2c94c", "mixed"}, {"#e57373", "open"}}));
    lanes.push_back(lane("Line relays", "panel 77", layout.lineRelay, cab.lineRelay,
        {{"#7cc47c", "picked up"}, {"#e57373", "dropped"}}));
    lanes.push_back(lane("AC lamp", "panel 82", layout.acLamp, cab.acLamp,
        {{"#f4f4f4", "off"}, {"#f08c00", "all in AC"}, {"url(#blinkAc)", "blinking"},
            {"url(#blinkAc)", "all in AC, blinking"}}));
    lanes.push_back(lane("DC lamp", "panel 83", layout.dcLamp, cab.dcLamp,
        {{"#f4f4f4", "off"}, {"#5b8fe6", "all in DC"}, {"url(#blinkDc)", "blinking"},
            {"url(#blinkDc)", "all in DC, blinking"}}));
    lanes.push_back(lane("Traction", "reverser out vs in", layout.traction, cab.traction,
        {{"#7cc47c", "available"}, {"#dddddd", "reverser in neutral"}, {"#e57373", "cut"}}));
    return lanes;
}

// Ticks at a round number of seconds, or on a clock when the run starts at a
// time of day, each with a faint line up through the lanes below the events.
TimeAxis timeAxis(const Axis& axis, const Layout& layout, bool clock)
{
    TimeAxis time;
    time.top = layout.location.top;
    time.y = layout.axis;
    time.caption = clock ? "time of day" : "time";
    const double spanSeconds = static_cast<double>(axis.span) / 1000.0;
    const double step = clock ? clockStep(spanSeconds, 12) : niceStep(spanSeconds, 12);
    const double firstSeconds = static_cast<double>(axis.firstTime) / 1000.0;
    for (double t = std::ceil(firstSeconds / step) * step; t <= firstSeconds + spanSeconds + 1e-9; t += step) {
        const int64_t ms = std::llround(t * 1000.0);
        std::string label;
        if (clock) {
            label = clockText(ms, step < 1.0);
        } else {
            appendFixed(label, t, step < 1.0 ? 1 : 0);
            label += " s";
        }
        time.ticks.push_back(Tick{ms, axis.xOfTime(ms), std::move(label)});
    }
    return time;
}

// Events: a mark through every lane, its label with its time standing in the top lane.
EventLane eventLane(const Box& box, const Scenario& scenario, const Markers& markers, bool clock)
{
    EventLane lane;
    lane.lane = Lane{"Events", "beacons, keys, levers, runs", box};
    if (markers.beyond > 0)
        lane.lane.detail = "the first " + std::to_string(kMostMarks) + "; " + std::to_string(markers.beyond) + " more";
    lane.labelFoot = box.top + box.height - 18;
    lane.marks = markers.placed;
    for (Mark& mark : lane.marks) {
        const ScenarioEvent& event = scenario.events[mark.event];
        mark.kind = event.kind;
        mark.colour = eventColour(event.kind);
        if (clock) {
            mark.label = clockText(mark.time, true) + " ";
        } else {
            appendFixed(mark.label, static_cast<double>(mark.time) / 1000.0, 2);
            mark.label += "s ";
        }
        mark.label += event.label;
    }
    return lane;
}

} // namespace

namespace timeline {

std::string unitsNamed(uint32_t bits)
{
    std::string names;
    for (int32_t unit = 0; unit < kMaxUnits; ++unit) {
        if (!(bits & (1u << unit)))
            continue;
        names += names.empty() ? "" : ", ";
        names += std::to_string(unit + 1);
    }
    return (names.size() > 1 ? "units " : "unit ") + names;
}

} // namespace timeline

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
    State(const Scenario& scenario, const std::optional<TimeWindow>& window, const Axis& axis)
        : scenario(scenario)
        , window(window)
        , axis(axis)
    {
    }
    const Scenario& scenario;
    std::optional<TimeWindow> window;
    Axis axis;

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
    SelectionColumns selection;
};

TimelineBuilder::TimelineBuilder(
    const Scenario& scenario, int64_t firstTime, int64_t lastTime, const TimelineOptions& options)
    : state_(
        std::make_unique<State>(scenario, options.window, Axis{firstTime, std::max<int64_t>(1, lastTime - firstTime)}))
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
    const bool drawn = !state.window || (frame.time >= state.window->from && frame.time <= state.window->to);
    const Axis& axis = state.axis;
    const int32_t c = axis.columnOf(frame.time);
    seeSelection(state.selection, state.scenario, frame, soFar, c, drawn);
    if (!drawn)
        return;

    seeLocation(state.location, c, frame, state.frames == 0);
    const int32_t supply = supplyShown(frame);
    state.cabSupply.see(c, supply);
    seeSupply(state.cabSupplyLabels, axis, supply, lineVoltageShown(frame), frame.time);
    for (size_t unit = 0; unit < kMaxUnits; ++unit)
        seeUnit(state.units[unit], axis, c, frame, unit);
    seeMeter<cab::kAcMeterLamp, cab::kAcNeedle>(state.acMeter, c, frame);
    seeMeter<cab::kDcMeterLamp, cab::kDcNeedle>(state.dcMeter, c, frame);
    state.acDigits.see(c, digitsShown<cab::kAcDigitsOn, cab::kAcDigitFirst>(frame));
    state.dcDigits.see(c, digitsShown<cab::kDcDigitsOn, cab::kDcDigitFirst>(frame));
    state.code.see(c, codeShown(frame));
    seeCab(state.cab, c, frame);
    for (uint32_t k = frame.firstEvent; k < frame.firstEvent + frame.eventCount; ++k)
        placeMarker(state.markers, axis, frame.time, soFar.fired[k].event);
    ++state.frames;
}

bool TimelineBuilder::holdsFrames() const
{
    return state_->frames > 0;
}

Timeline TimelineBuilder::finish(const ReplayResult& result, const CauseWatch* causes) const
{
    const State& state = *state_;
    Timeline model;
    model.frames = state.frames;
    model.axis = state.axis;
    if (state.frames == 0)
        return model;
    StuckWatch watch = state.stuck;
    endWatch(watch);
    const std::vector<StuckUnit> stuck = result.unitsShown ? watch.found : std::vector<StuckUnit>();
    const size_t units = result.unitsShown ? state.mostUnits : 0;

    const Scenario& scenario = state.scenario;
    const Axis& axis = state.axis;
    const Layout layout = layOutLanes(units, std::max<size_t>(units, 1));
    const bool clock = scenario.startTimeMs > 0;
    model.height = layout.height;
    model.title = "plugin-host: " + utf8Text(scenario.file.filename()) + ", " + std::to_string(state.frames)
        + " frames, " + std::to_string(result.unitCount) + (result.unitCount == 1 ? " unit" : " units");
    if (clock)
        model.title += ", from " + clockText(scenario.startTimeMs, scenario.startTimeMs % 1000 != 0);
    if (state.window)
        model.title += ", " + formatSeconds(state.window->from) + " to " + formatSeconds(state.window->to);
    if (!stuck.empty())
        model.title += ", " + std::to_string(stuck.size()) + " stuck at the end of a run";
    if (!result.unitsShown)
        model.note = "Units not shown: " + unitsNotShown(result);

    model.location = locationLane(layout.location, state.location);
    model.supply = supplyLane(layout.supply, axis, state.cabSupply, state.cabSupplyLabels, state.units, units);
    if (causes && units > 0)
        model.supply.warnings = supplyWarnings(*causes, axis, model.supply, units);
    model.selection = selectionLane(layout.selection, axis, state.selection, result.unitsShown);
    for (size_t unit = 0; unit < units; ++unit)
        model.units.push_back(unitLane(layout.units[unit], axis, unit, state.units[unit], stuck, state.runEnds));
    model.acMeter = meterLane<cab::kAcMeterLamp, cab::kAcNeedle>(
        layout.acMeter, "AC meter (V)", state.acMeter, "#f08c00", "#c05800");
    model.dcMeter = meterLane<cab::kDcMeterLamp, cab::kDcNeedle>(
        layout.dcMeter, "DC meter (V)", state.dcMeter, "#2a6fdb", "#1d4fa0");
    model.acDigits
        = digitsLane<cab::kAcDigitsOn, cab::kAcDigitFirst>(layout.acDigits, state.acDigits, "AC digits", "#ffe2b8");
    model.dcDigits
        = digitsLane<cab::kDcDigitsOn, cab::kDcDigitFirst>(layout.dcDigits, state.dcDigits, "DC digits", "#d6e4ff");
    model.code = codeLane(layout.code, state.code);
    model.cab = cabLanes(layout, state.cab);
    model.time = timeAxis(axis, layout, clock);
    model.events = eventLane(layout.events, scenario, state.markers, clock);
    return model;
}

Timeline buildTimeline(const Scenario& scenario, const ReplayResult& result, const TimelineOptions& options)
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
