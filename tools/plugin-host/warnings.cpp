/*
 * Gathers facts frame by frame and turns them into warnings sorted by scenario line. The watch is
 * fed each frame in turn, keeping the range of locations and the key presses released too soon;
 * the closing step adds the events that never fired. A caller can feed the watch during the
 * replay, or let the shorter overload walk the stored frames afterwards.
 */
#include "tools/plugin-host/warnings.h"

#include <algorithm>

#include "harness/files.h"
#include "tools/plugin-host/echo.h"
#include "tools/plugin-host/outputs.h"

namespace {

std::string where(const Scenario& scenario, const ScenarioEvent& event)
{
    return printablePath(utf8GenericText(scenario.file)) + ":" + std::to_string(event.line) + ": ";
}

} // namespace

// `soFar.fired` must already hold this frame's events, since they are looked up there through
// `firstEvent` and `eventCount`.
void watchWarnings(WarningWatch& watch, const Scenario& scenario, const FrameRecord& frame, const ReplayResult& soFar)
{
    // The first frame sets both ends; starting from the default 0.0, a run from 500 to 900 would
    // be reported as starting at 0.
    if (!watch.started) {
        watch.started = true;
        watch.nearest = frame.location;
        watch.farthest = frame.location;
    }
    watch.nearest = std::min(watch.nearest, frame.location);
    watch.farthest = std::max(watch.farthest, frame.location);
    // A key pressed and released before one frame: the module never sees it held.
    for (uint32_t down = frame.firstEvent; down < frame.firstEvent + frame.eventCount; ++down) {
        const ScenarioEvent& press = scenario.events[soFar.fired[down].event];
        if (press.kind != EventKind::KeyDown)
            continue;
        // Searching only after the press ignores a release that came before it, as when a held key
        // is let go and pressed again.
        for (uint32_t up = down + 1; up < frame.firstEvent + frame.eventCount; ++up) {
            const ScenarioEvent& release = scenario.events[soFar.fired[up].event];
            if (release.kind == EventKind::KeyUp && release.number == press.number) {
                // Filed under the line of the press, which is the sort key later.
                watch.keys.emplace_back(press.line,
                    where(scenario, press) + "key " + std::to_string(press.number)
                        + " is pressed and released before the same frame (at " + formatSeconds(frame.time) + ", line "
                        + std::to_string(release.line) + "): the module never sees it held");
                break;
            }
        }
    }
}

std::vector<std::string> runWarnings(const Scenario& scenario, const ReplayResult& result, const WarningWatch& watch)
{
    std::vector<std::pair<int32_t, std::string>> warnings;
    // Indexed like `scenario.events`, so an event that fired is found without searching.
    std::vector<bool> fired(scenario.events.size(), false);
    for (const FiredEvent& event : result.fired)
        fired[event.event] = true;
    // With no frame seen there is no range or end time to quote, so unfired events go unreported.
    if (watch.started) {
        for (size_t i = 0; i < scenario.events.size(); ++i) {
            const ScenarioEvent& event = scenario.events[i];
            if (fired[i] || event.key == EventKey::AtStart)
                continue;
            const std::string what = "'" + printable(event.label) + "' never happens: ";
            // Whatever is not due at a time is treated as due at a location, and explained by the
            // range travelled.
            if (event.key == EventKey::AtTime)
                warnings.emplace_back(event.line,
                    where(scenario, event) + what + "it is due at " + formatSeconds(event.timeMs)
                        + ", after the run's end at " + formatSeconds(result.lastFrame.time));
            else
                warnings.emplace_back(event.line,
                    where(scenario, event) + what + "the train never reaches " + formatMetres(event.locationM)
                        + " (it runs from " + formatMetres(watch.nearest) + " to " + formatMetres(watch.farthest)
                        + ")");
        }
    }
    warnings.insert(warnings.end(), watch.keys.begin(), watch.keys.end());
    // Stable, so warnings on the same line keep their order: unfired events first, then keys.
    std::stable_sort(warnings.begin(), warnings.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    std::vector<std::string> lines;
    for (auto& warning : warnings)
        lines.push_back(std::move(warning.second));
    return lines;
}

// Needs the frames kept in `result`; if there are none, the list comes back empty even when events
// never fired.
std::vector<std::string> runWarnings(const Scenario& scenario, const ReplayResult& result)
{
    WarningWatch watch;
    for (const FrameRecord& frame : result.frames)
        watchWarnings(watch, scenario, frame, result);
    return runWarnings(scenario, result, watch);
}
