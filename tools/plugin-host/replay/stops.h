// When a replay ends: at the scenario's `until`, or at a safety limit that
// keeps a run whose `until` never comes bounded.
#pragma once

#include <cstdint>

#include "tools/plugin-host/replay/movement.h"
#include "tools/plugin-host/replay/replay.h"
#include "tools/plugin-host/scenario/scenario.h"

enum class Stop : uint8_t {
    None, // the run goes on
    Until, // the scenario's `until` time came, or the train passed its `until` location
    TimeLimit, // kTimeLimitMs after the start, or the module's 32-bit clock about to wrap
    FrameLimit, // the most frames a run replays
};

// Whether the run ends with frame `frame` (from 0), which ran up to `time` over
// `way`. A location `until` counts from the second frame on, so that a train
// that starts there still runs.
// Asked after every frame, so written here for the replay loop to inline.
inline Stop stopAfter(const Scenario& scenario, uint32_t frame, int64_t time, const Movement& way, uint32_t frameLimit)
{
    if (scenario.untilTimeMs && time >= *scenario.untilTimeMs)
        return Stop::Until;
    if (scenario.untilLocationM && passes(way.from, way.to, *scenario.untilLocationM) && frame > 0)
        return Stop::Until;
    if (time >= scenario.startTimeMs + kTimeLimitMs || time > INT32_MAX - scenario.frameMs)
        return Stop::TimeLimit;
    if (frame + 1 >= frameLimit)
        return Stop::FrameLimit;
    return Stop::None;
}
