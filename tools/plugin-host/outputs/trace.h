// The CSV trace: one row per frame, written as the frames go by, and held to
// an expected trace line by line.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "tools/plugin-host/replay/replay.h"
#include "tools/plugin-host/scenario/scenario.h"

// Largest expected trace `--compare` reads, a piece at a time: beyond any
// trace a run writes (kFrameLimit frames of a few hundred bytes).
inline constexpr size_t kMaxTraceFileBytes = size_t{2} << 30;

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
    std::string piece; // the piece read last, from `at` on not yet compared
    size_t at = 0;
    bool ended = false;
    std::string line; // the expected line, at most a little longer than the actual one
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
