/*
 * Puts what a run failed to do into lines for the scenario's writer. Unfired events and unseen key
 * presses are found from the finished result by runWarningsAt, while impossible moves gather in a
 * MoveWatch during the replay and are worded afterwards by moveWarnings. Events are referred to by
 * their index into Scenario::events, so the scenario passed must be the one the run was made with.
 */
#include "tools/plugin-host/outputs/warnings.h"

#include <algorithm>

#include <cmath>

#include "harness/files.h"
#include "tools/plugin-host/text/echo.h"
#include "tools/plugin-host/text/formats.h"

namespace {

std::string where(const Scenario& scenario, const ScenarioEvent& event)
{
    return printablePath(utf8GenericText(scenario.file)) + ":" + std::to_string(event.line) + ": ";
}

} // namespace

// Two passes, one over the events and one over the firings, put their findings in one list, which
// is then sorted by scenario line.
std::vector<RunWarning> runWarningsAt(const Scenario& scenario, const ReplayResult& result)
{
    std::vector<std::pair<int32_t, RunWarning>> warnings;
    // Indexed like scenario.events, so an event that fired several times is still marked once.
    std::vector<bool> fired(scenario.events.size(), false);
    for (const FiredEvent& event : result.fired)
        fired[event.event] = true;
    // Without a frame there is no end time and no stretch of track to quote, so unfired events are
    // passed over.
    if (result.frameCount > 0) {
        for (size_t i = 0; i < scenario.events.size(); ++i) {
            const ScenarioEvent& event = scenario.events[i];
            if (fired[i] || event.key == EventKey::AtStart)
                continue;
            const std::string what = "'" + printable(event.label) + "' never happens: ";
            if (event.key == EventKey::AtTime)
                warnings.emplace_back(event.line,
                    RunWarning{where(scenario, event) + what + "it is due at " + formatSeconds(event.timeMs)
                        + ", after the run's end at " + formatSeconds(result.lastFrame.time)});
            else
                warnings.emplace_back(event.line,
                    RunWarning{where(scenario, event) + what + "the train never reaches "
                        + formatMetres(event.locationM) + " (it runs from " + formatMetres(result.nearestLocation)
                        + " to " + formatMetres(result.farthestLocation) + ")"});
        }
    }
    // A key pressed and released before one frame: the module never sees it held.
    for (size_t down = 0; down < result.fired.size(); ++down) {
        const ScenarioEvent& press = scenario.events[result.fired[down].event];
        if (press.kind != EventKind::KeyDown)
            continue;
        // Relies on the firings of one frame standing together. A release before the press does
        // not count, as the key is then still held when the frame comes.
        for (size_t up = down + 1; up < result.fired.size() && result.fired[up].frame == result.fired[down].frame;
             ++up) {
            const ScenarioEvent& release = scenario.events[result.fired[up].event];
            if (release.kind == EventKind::KeyUp && release.number == press.number) {
                warnings.emplace_back(press.line,
                    RunWarning{where(scenario, press) + "key " + std::to_string(press.number)
                            + " is pressed and released before the same frame (at "
                            + formatSeconds(result.fired[down].time) + ", line " + std::to_string(release.line)
                            + "): the module never sees it held",
                        result.fired[down].frame});
                // One warning for each press, matched with the first release after it.
                break;
            }
        }
    }
    // Stable, so warnings on the same line stay in the order found: unfired events before key
    // presses.
    std::stable_sort(warnings.begin(), warnings.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    std::vector<RunWarning> lines;
    for (auto& warning : warnings)
        lines.push_back(std::move(warning.second));
    return lines;
}

std::vector<std::string> runWarnings(const Scenario& scenario, const ReplayResult& result)
{
    std::vector<std::string> texts;
    for (RunWarning& warning : runWarningsAt(scenario, result))
        texts.push_back(std::move(warning.text));
    return texts;
}

void keepSpeedEvents(MoveWatch& watch, const Scenario& scenario, const FrameRecord& frame, const ReplayResult& soFar,
    double from, float before)
{
    // The range indexes soFar.fired as it stands at this frame, so the call must come before that
    // list is cleared for the next one.
    for (uint32_t k = frame.firstEvent; k < frame.firstEvent + frame.eventCount; ++k) {
        const uint32_t event = soFar.fired[k].event;
        if (scenario.events[event].kind == EventKind::Speed)
            watch.moves.push_back(ImpossibleMove{event, frame.time, from, before == 0.0f});
    }
}

// Lines come in the order the moves were made, which need not be the order of the scenario's
// lines.
std::vector<std::string> moveWarnings(const Scenario& scenario, const MoveWatch& watch)
{
    std::vector<std::string> lines;
    for (const ImpossibleMove& move : watch.moves) {
        const ScenarioEvent& event = scenario.events[move.event];
        lines.push_back(where(scenario, event) + "'" + printable(event.label) + "' "
            + (move.fromStandstill ? "sets the train off" : "speeds the train up") + " at "
            + formatMetres(move.location) + " (" + formatSeconds(move.time)
            + ") while traction is cut and power is asked for: a real train would "
            + (move.fromStandstill ? "stand there" : "not gain speed there")
            + ", so the run goes on where no train could");
    }
    return lines;
}
