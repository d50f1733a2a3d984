/*
 * Splits a scenario's events into a timed and a located list of indices, sorts both, then searches
 * the located one for what a frame's way covers. Searches share one Schedule and mark what they
 * return as fired, so going back over the same ground yields nothing twice. The list returned is
 * the schedule's own, overwritten by the next search.
 */
#include "tools/plugin-host/replay/schedule.h"

#include <algorithm>

namespace {

uint32_t firstUnfired(std::vector<uint32_t>& unfiredFrom, uint32_t k)
{
    // Ends at the latest on the extra last entry, which is never linked onward.
    while (unfiredFrom[k] != k) {
        unfiredFrom[k] = unfiredFrom[unfiredFrom[k]];
        k = unfiredFrom[k];
    }
    return k;
}

} // namespace

Schedule scheduleEvents(const std::vector<ScenarioEvent>& events)
{
    Schedule schedule;
    for (uint32_t i = 0; i < events.size(); ++i)
        (events[i].key == EventKey::AtLocation ? schedule.placed : schedule.timed).push_back(i);
    std::stable_sort(schedule.timed.begin(), schedule.timed.end(),
        [&](uint32_t a, uint32_t b) { return dueTime(events[a]) < dueTime(events[b]); });
    std::stable_sort(schedule.placed.begin(), schedule.placed.end(),
        [&](uint32_t a, uint32_t b) { return events[a].locationM < events[b].locationM; });
    schedule.unfiredFrom.resize(schedule.placed.size() + 1);
    for (uint32_t k = 0; k < schedule.unfiredFrom.size(); ++k)
        schedule.unfiredFrom[k] = k;
    return schedule;
}

const std::vector<uint32_t>& searchLocatedEvents(
    Schedule& schedule, const std::vector<ScenarioEvent>& events, double from, double to)
{
    const double low = std::min(from, to);
    const double high = std::max(from, to);
    const auto location = [&](uint32_t event) { return events[event].locationM; };
    const std::vector<uint32_t>& placed = schedule.placed;
    std::vector<uint32_t>& due = schedule.due;
    due.clear();
    const auto begin = std::lower_bound(
        placed.begin(), placed.end(), low, [&](uint32_t event, double mark) { return location(event) < mark; });
    const auto end = std::upper_bound(
        begin, placed.end(), high, [&](double mark, uint32_t event) { return mark < location(event); });
    const uint32_t last = static_cast<uint32_t>(end - placed.begin());
    // Kept even when nothing fires: takeLocatedEvents compares the next way with the events on
    // either side of this position.
    schedule.beyond = last;
    for (uint32_t k = firstUnfired(schedule.unfiredFrom, static_cast<uint32_t>(begin - placed.begin())); k < last;
         k = firstUnfired(schedule.unfiredFrom, k + 1)) {
        due.push_back(placed[k]);
        schedule.unfiredFrom[k] = k + 1;
    }
    // A stable sort, not a reversal, keeps file order at one place: locations 100, 200, 200 met
    // from 250 to 100 give positions 1, 2, 0.
    if (from > to)
        std::stable_sort(due.begin(), due.end(), [&](uint32_t a, uint32_t b) { return location(a) > location(b); });
    return due;
}
