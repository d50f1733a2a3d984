// What a replay leaves behind: the CSV trace, the SVG timeline and the summary.
#pragma once

#include <charconv>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <limits>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "tools/plugin-host/replay.h"
#include "tools/plugin-host/scenario.h"
#include "tools/plugin-host/stuck.h"

// Numbers written the same on every build and in every locale.
inline void appendInt(std::string& out, int64_t value)
{
    char buffer[24];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
    out.append(buffer, result.ptr);
}

// Fixed notation to `precision` places (at most 17), whatever the magnitude:
// 1e80 has 81 digits before the point.
inline void appendFixed(std::string& out, double value, int precision)
{
    char buffer[std::numeric_limits<double>::max_exponent10 + 1 + 2 + 17];
    auto result = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed, precision);
    if (result.ec != std::errc()) // a precision beyond what the buffer holds
        result = std::to_chars(buffer, buffer + sizeof buffer, value);
    // -0.000 and 0.000 are the same reading.
    std::string_view text(buffer, static_cast<size_t>(result.ptr - buffer));
    if (text.front() == '-' && text.find_first_not_of("-0.") == std::string_view::npos)
        text.remove_prefix(1);
    out.append(text);
}

// Largest expected trace `--compare` reads, a piece at a time: beyond any
// trace a run writes (kFrameLimit frames of a few hundred bytes).
inline constexpr size_t kMaxTraceFileBytes = size_t{2} << 30;

// "12.345 s" and "1062.0 m", as the summary writes them.
inline std::string formatSeconds(int64_t ms)
{
    std::string text;
    appendFixed(text, static_cast<double>(ms) / 1000.0, 3);
    return text + " s";
}

inline std::string formatMetres(double location)
{
    std::string text;
    appendFixed(text, location, 1);
    return text + " m";
}

// A CSV field, quoted (with its quotes doubled) when it holds a comma, a quote or a line end.
void appendCsvField(std::string& out, std::string_view text);
// `text` as XML character data or an attribute value: &, <, > and " escaped.
std::string xmlText(std::string_view text);

// What a run is, for the outputs that must know it before their first frame:
// the timeline's columns span its time, the trace's header names its units.
// A first replay that keeps nothing learns it.
struct RunShape {
    uint32_t frames = 0;
    int64_t firstTime = 0;
    int64_t lastTime = 0;
    size_t mostUnits = 0; // the most units a frame shows; 0 when the units are not shown
    bool unitsShown = false;
    bool operator==(const RunShape&) const = default;
};
void watchShape(RunShape& shape, const FrameRecord& frame);
void endShape(RunShape& shape, const ReplayResult& result);
RunShape shapeOf(const ReplayResult& result); // from the frames kept

// One row per frame; the header names every column. The unit columns are
// those of the run's most units, so the shape comes before the first row.
void appendTraceHeader(std::string& out, const RunShape& shape, const std::vector<int32_t>& panelIndices);
// Frame `index` as the replay just ran it; `soFar` is the result as it stands.
void appendTraceRow(std::string& out, const RunShape& shape, const Scenario& scenario, const ReplayResult& soFar,
    const FrameRecord& frame, size_t index);
std::string formatTrace(const Scenario& scenario, const ReplayResult& result);
// Reads a list such as 2,248,78..81 into `indices`, leaving out those the trace
// shows anyway; false with a reason in `error`.
bool parsePanelIndices(std::string_view text, std::vector<int32_t>& indices, std::string& error);
// A trace held to an expected one line by line as it is written, the
// expected one read a piece at a time.
struct TraceComparison {
    std::function<size_t(char* into, size_t room)> read; // 0 at the end of the expected trace
    std::string pending; // read, from `at` on not yet compared
    size_t at = 0;
    bool ended = false;
    std::string line;
    std::string header; // the expected trace's, which names the columns
    size_t actualLines = 0;
    size_t expectedLines = 0;
    std::string difference;
};
// One line of the trace being written, without its line end.
void compareTraceLine(TraceComparison& comparison, std::string_view actual);
// Empty when the two traces are the same, otherwise where they first differ:
// the frame, the column and both values, or their lengths.
std::string endTraceComparison(TraceComparison& comparison);
std::string compareTraces(std::string_view actual, std::string_view expected);

// A part of the run to draw, in simulation time, both ends included.
struct TimeWindow {
    int64_t from = 0;
    int64_t to = 0;
};

struct TimelineOptions {
    std::optional<TimeWindow> window; // the whole run when not given
};

// The timeline built as the frames go by, in memory that does not grow with
// them. Frames fall into pixel columns between `firstTime` and `lastTime` (the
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
    // The SVG, once, given the result as the replay ended.
    std::string finish(const ReplayResult& result) const;

private:
    struct State;
    std::unique_ptr<State> state_;
};

// The timeline of a replay that kept its frames.
std::string formatTimeline(const Scenario& scenario, const ReplayResult& result, const TimelineOptions& options = {});
// Reads FROM..TO (such as 60s..90s) into `window`; false with a reason in `error`.
bool parseTimeWindow(std::string_view text, TimeWindow& window, std::string& error);
bool windowHoldsFrames(const ReplayResult& result, const TimeWindow& window);

// One list of the summary: a line for every change of a state, kept as it comes.
struct SummaryChanges {
    int32_t previous = -1;
    std::string lines;
};

// What the summary gathers from the frames as they go by: lines that grow
// with the changes and the events, never with the frames.
struct SummaryWatch {
    Moment first;
    std::string runs;
    SummaryChanges traction, breakers, lineRelays, selectors;
    int32_t lastSelectors = -1; // the system the selectors last stood in
    int64_t deadTime = 0;
    bool inDead = false;
    Moment enteredDead;
    std::string deadStays;
    StuckWatch stuck;
};
// Frame `index` as the replay just ran it; `soFar` is the result as it stands.
void watchSummary(
    SummaryWatch& watch, const Scenario& scenario, const FrameRecord& frame, uint32_t index, const ReplayResult& soFar);
// The summary once the frames are over; ends the watch.
std::string formatSummary(const Scenario& scenario, const ReplayResult& result, SummaryWatch& watch);
// The summary of the frames kept.
std::string formatSummary(const Scenario& scenario, const ReplayResult& result);
// Why the units' state is not shown, when it is not.
std::string unitsNotShown(const ReplayResult& result);
