// The SVG timeline: one lane per state of the train and of each unit, the
// events as marks above them, drawn over the run or a window of it.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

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
