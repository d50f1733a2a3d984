// The schedule of a scenario's events: the timed ones in the order they come
// due, the located ones in the order the train meets them, each fired once.
#pragma once

#include <algorithm>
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
    // The first placed event beyond the latest way searched: mostly the next
    // way lies between it and the one before, and nothing is due.
    size_t beyond = 0;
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
// of the schedule, found by searching it.
const std::vector<uint32_t>& searchLocatedEvents(
    Schedule& schedule, const std::vector<ScenarioEvent>& events, double from, double to);

// The same, with the search left out for a way that passes no placed event,
// as most frames' ways do.
inline const std::vector<uint32_t>& takeLocatedEvents(
    Schedule& schedule, const std::vector<ScenarioEvent>& events, double from, double to)
{
    const std::vector<uint32_t>& placed = schedule.placed;
    const size_t beyond = schedule.beyond;
    if ((beyond == 0 || events[placed[beyond - 1]].locationM < std::min(from, to))
        && (beyond == placed.size() || std::max(from, to) < events[placed[beyond]].locationM)) {
        schedule.due.clear();
        return schedule.due;
    }
    return searchLocatedEvents(schedule, events, from, to);
}
