// The schedule of a scenario's events: the timed ones in the order they come
// due, the located ones in the order the train meets them, each fired once.
#pragma once

#include <cstdint>
#include <vector>

#include "tools/plugin-host/scenario/scenario.h"

// Events in the order they come due: timed ones by time, file order among
// equals, those before the first frame first; located ones by location, file
// order among equals. A located event fires once: `unfiredFrom[k]` leads to
// the first unfired one at or after position k (path-halving), so that a
// frame's way costs what it fires, never what lies behind.
struct Schedule {
    std::vector<uint32_t> timed;
    size_t nextTimed = 0;
    std::vector<uint32_t> placed;
    std::vector<uint32_t> unfiredFrom; // one more than `placed`: the end stands for none
    std::vector<uint32_t> due; // the located events of the frame being run
};

// When a timed event is due; those before the first frame come before any time.
inline int64_t dueTime(const ScenarioEvent& event)
{
    return event.key == EventKey::AtStart ? INT64_MIN : event.timeMs;
}

Schedule scheduleEvents(const std::vector<ScenarioEvent>& events);

// The next timed event due by `time` (into `events`), taken out of the
// schedule; false when none is.
inline bool takeTimedEvent(Schedule& schedule, const std::vector<ScenarioEvent>& events, int64_t time, uint32_t& event)
{
    if (schedule.nextTimed >= schedule.timed.size() || dueTime(events[schedule.timed[schedule.nextTimed]]) > time)
        return false;
    event = schedule.timed[schedule.nextTimed++];
    return true;
}

// The unfired located events from `from` to `to`, both ends included, in the
// order the train meets them (file order among those at one place), taken out
// of the schedule.
const std::vector<uint32_t>& takeLocatedEvents(
    Schedule& schedule, const std::vector<ScenarioEvent>& events, double from, double to);
