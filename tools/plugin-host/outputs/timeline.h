// The timeline of a run as a model: its lanes, the segments of states and the
// lines of values in them, the events' marks, the time axis, all laid out on
// one picture. Built in one pass as the frames go by; each format draws the
// same model (timeline_svg.h), so that two outputs cannot tell two stories.
//
// Geometry: the picture is kWidth wide; lane names stand left of kLeft and the
// plot runs from kLeft over kColumns columns, one unit each. A frame falls into
// the column of its time (Axis::columnOf); each lane reduces a column to one
// value, so the model's size never depends on the run's length. Vertical
// positions (Box) are in the same units, from the picture's top.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "tools/plugin-host/outputs/causes.h"
#include "tools/plugin-host/replay/replay.h"
#include "tools/plugin-host/scenario/scenario.h"

// A part of the run to draw, in simulation time, both ends included.
struct TimeWindow {
    int64_t from = 0;
    int64_t to = 0;
};

struct TimelineOptions {
    std::optional<TimeWindow> window; // the whole run when not given
};

namespace timeline {

inline constexpr double kWidth = 1600.0;
inline constexpr double kLeft = 200.0; // lane names
inline constexpr double kRight = 24.0;
inline constexpr double kPlotWidth = kWidth - kLeft - kRight;
inline constexpr int32_t kColumns = static_cast<int32_t>(kPlotWidth);

// Simulation time along the plot: `firstTime` at column 0, `firstTime + span`
// at the last column.
struct Axis {
    int64_t firstTime = 0;
    int64_t span = 1; // milliseconds, at least 1
    // The column a frame at `time` falls into; times outside the span fall into the first or last.
    int32_t columnOf(int64_t time) const
    {
        const int64_t column = (time - firstTime) * (kColumns - 1) / span;
        return static_cast<int32_t>(column < 0 ? 0 : column > kColumns - 1 ? kColumns - 1 : column);
    }
    // The left edge of a column in the picture.
    double x(int32_t column) const
    {
        return kLeft + column;
    }
    // Where a time stands in the picture, between columns.
    double xOfTime(int64_t time) const
    {
        return kLeft + static_cast<double>(time - firstTime) * (kColumns - 1) / static_cast<double>(span);
    }
};

// A stretch of the picture from the top: a lane or a row within one.
struct Box {
    double top = 0.0;
    double height = 0.0;
};

// Every lane: its name and a line on what it shows, left of the plot, and its box.
struct Lane {
    std::string name;
    std::string detail;
    Box box;
};

// A state a row can show: its fill, a CSS colour or one of the hatches every
// renderer defines (url(#dead), url(#blinkAc), url(#blinkDc), or none), and
// the name written on it where it fits (may be empty).
struct StateStyle {
    const char* fill;
    const char* name;
};

// Columns [begin, end) in one state (an index into the row's styles, or for
// the dead stays the bits of the units inside).
struct Segment {
    int32_t begin = 0;
    int32_t end = 0;
    int32_t state = 0;
};

// A row of states, from the first column a frame reached on: a column no frame
// reached carries the state before it on. Each column shows the most notable
// state its frames had (the larger index); state 0 is the usual one, and a
// renderer makes any other at least 3 wide, so that a short cut shows on a
// long journey.
struct StateRow {
    Box box;
    std::vector<StateStyle> styles;
    std::vector<Segment> segments; // in column order
};

// A column's lowest and highest value.
struct Point {
    int32_t column = 0;
    double lowest = 0.0;
    double highest = 0.0;
};

// A line through each reached column's lowest and highest value, on a scale
// from `low` (the box's foot) to `high` (its head).
struct ValueLine {
    Box box;
    double low = 0.0;
    double high = 0.0;
    const char* stroke = "#000";
    std::vector<Point> points; // in column order, only the columns a frame reached
};

// A display's value over columns [begin, end): its fill and the text it shows.
struct Band {
    int32_t begin = 0;
    int32_t end = 0;
    const char* fill = "";
    std::string text;
};

// A name standing at a place of the plot, as the supply lanes name their stretches.
struct Label {
    double x = 0.0;
    std::string text;
    int64_t time = 0; // the moment it names, for a change of selection
};

// A round value on a line's scale, such as a place along the location line.
struct ScaleMark {
    double value = 0.0;
    std::string label; // "1200 m", "3.5 km"
};

// Location, over the dead sections that the beacons mark; each stay in one
// (state: the bits of the units inside, named by unitsNamed) is hatched in `hatches`.
struct LocationLane {
    Lane lane;
    Box hatches;
    std::vector<Segment> deadStays; // only stays with a unit inside
    ValueLine location;
    std::vector<ScaleMark> marks; // round places between the line's ends, a faint line across the plot each
};

// The system the train's changeover command stands for (keys 7 and 8, the
// 704s), DC (state 0) or AC (1), and each change named with what made it
// where the name stands: "AC: key 8", "DC: 704 at 1049.0 m".
struct SelectionLane {
    Lane lane;
    StateRow selected; // no segments when the units are not shown
    Box changesRow;
    std::vector<Label> changes;
};

// The supply at a pantograph, or as the cab meters show it: none, DC, AC;
// each stretch of one supply named with its highest voltage where the name fits.
struct SupplyRow {
    StateRow supply;
    std::vector<Label> labels;
    StateRow dead; // a unit's row: its pantograph in a dead section (state 1); empty for the cab's
    std::string number; // a unit's row: its number, left of the plot
};

// A supply a pantograph took inside a dead section before its closing 701,
// as the run's warning reports it: from `x`, `width` wide, on row `row`.
struct SupplyWarning {
    size_t row = 0;
    double x = 0.0;
    double width = 0.0;
    std::string label; // "unit 1: DC 1600 V inside the dead section"
    int64_t from = 0; // the same span in simulation time
    int64_t to = 0;
};

struct SupplyLane {
    Lane lane;
    bool perUnit = false; // a row per pantograph; else the one row the cab meters show
    std::vector<SupplyRow> rows;
    std::vector<SupplyWarning> warnings; // a unit's row only
};

// A unit stuck from `x` to its run's end, `width` wide.
struct StuckMark {
    double x = 0.0;
    double width = 0.0;
    std::string label;
};

// A unit's breaker, selector and ready circuits, a row each; a fourth row
// names where it is stuck.
struct UnitLane {
    Lane lane;
    StateRow breaker;
    StateRow selector;
    StateRow ready;
    Box stuckRow;
    std::vector<StuckMark> stuck;
};

// A voltmeter: its needle from 0 to the top of its scale, its lamp along the foot.
struct MeterLane {
    Lane lane;
    StateRow lamp;
    ValueLine needle;
};

// The digits of a meter or the code display: each run of one value a band.
struct DisplayLane {
    Lane lane;
    Box box;
    std::vector<Band> bands;
};

// One row of states filling its lane: the breakers, the line relays, a lamp, the traction.
struct StatesLane {
    Lane lane;
    StateRow states;
};

struct Tick {
    int64_t time = 0;
    double x = 0.0;
    std::string label; // "30 s", or on a clock "08:05:30"
};

// Ticks at a round number of seconds or on a clock, each with a faint line
// from `top` down to `y`, where the axis stands.
struct TimeAxis {
    double top = 0.0;
    double y = 0.0;
    std::vector<Tick> ticks;
    std::string caption; // "time" or "time of day"
};

// An event called before a frame: a mark through every lane at `x`, its label
// standing at `labelX` (to the right of its mark where labels crowd).
struct Mark {
    int64_t time = 0;
    double x = 0.0;
    double labelX = 0.0;
    uint32_t event = 0; // into Scenario::events
    EventKind kind = EventKind::Power;
    const char* colour = "#707070";
    std::string label; // its time and the event's label, such as "95.20s beacon 701"
};

// The most events a timeline marks: beyond them marks and labels only cover
// one another (a recorded drive may call a beacon before every frame), and the
// lane's line says how many more there were.
inline constexpr size_t kMostMarks = 5000;

struct EventLane {
    Lane lane;
    double labelFoot = 0.0; // where the upright labels stand
    std::vector<Mark> marks; // in time order
};

// The whole picture, lanes from top to bottom in the order they are listed.
struct Timeline {
    uint32_t frames = 0; // drawn; with none there is nothing to draw
    double width = kWidth;
    double height = 0.0;
    std::string title; // the scenario, the frames and units, the window, the stuck units
    std::string note; // why the units' state is not shown; empty when it is
    Axis axis;
    LocationLane location;
    SupplyLane supply;
    SelectionLane selection;
    std::vector<UnitLane> units; // one per unit shown
    MeterLane acMeter, dcMeter;
    DisplayLane acDigits, dcDigits, code;
    std::vector<StatesLane> cab; // main breakers, line relays, AC lamp, DC lamp, traction
    TimeAxis time;
    EventLane events;
};

// "unit 1", "units 1, 3": the units whose bits are set.
std::string unitsNamed(uint32_t bits);

} // namespace timeline

// The timeline built as the frames go by, in memory that does not grow with
// them. Frames fall into columns between `firstTime` and `lastTime` (the
// window's ends when one is given, else the run's first and last frame time),
// so those come first. `scenario` outlives the builder.
class TimelineBuilder {
public:
    TimelineBuilder(const Scenario& scenario, int64_t firstTime, int64_t lastTime, const TimelineOptions& options);
    ~TimelineBuilder();
    TimelineBuilder(const TimelineBuilder&) = delete;
    TimelineBuilder& operator=(const TimelineBuilder&) = delete;
    // Each frame of the run in order, `index` counting from 0, with the replay's
    // result as it stands just after that frame: its `fired` holds this
    // frame's events; its frames, units shown and twin difference are not read.
    void frame(const FrameRecord& frame, uint32_t index, const ReplayResult& soFar);
    // A frame fell within the window (or any frame, without one).
    bool holdsFrames() const;
    // The model, given the result as the replay ended; with `causes`, the
    // supplies the run warns of are marked on their units' rows.
    timeline::Timeline finish(const ReplayResult& result, const CauseWatch* causes = nullptr) const;

private:
    struct State;
    std::unique_ptr<State> state_;
};

// The model of a replay that kept its frames.
timeline::Timeline buildTimeline(
    const Scenario& scenario, const ReplayResult& result, const TimelineOptions& options = {});
// Reads FROM..TO (such as 60s..90s) into `window`; false with a reason in `error`.
bool parseTimeWindow(std::string_view text, TimeWindow& window, std::string& error);
bool windowHoldsFrames(const ReplayResult& result, const TimeWindow& window);
