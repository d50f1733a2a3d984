/*
 * Rules out, before the plug-in is loaded, a location until that nothing in the scenario could
 * bring about. Places, speed signs and located jumps are pooled whatever their order, so an empty
 * answer does not prove the until is reached; Run::untilOutOfReach keeps watch during the frames.
 */
#include "tools/plugin-host/replay/movement.h"

#include <vector>

#include "tools/plugin-host/text/formats.h"

std::string unreachableUntil(const Scenario& scenario)
{
    if (!scenario.untilLocationM || scenario.untilTimeMs)
        return {};
    const double until = *scenario.untilLocationM;
    std::vector<double> places{scenario.startLocationM};
    std::vector<double> jumps;
    bool forward = false;
    bool backward = false;
    for (const ScenarioEvent& event : scenario.events) {
        if (event.kind == EventKind::Location)
            places.push_back(event.real);
        if (event.kind == EventKind::Location && event.key == EventKey::AtLocation)
            jumps.push_back(event.real);
        if (event.kind == EventKind::Speed) {
            forward = forward || event.real > 0.0;
            backward = backward || event.real < 0.0;
        }
    }
    for (const double from : places) {
        // With until 500 and only speed -60, a start at 0 fails, but a location event to 800
        // passes.
        if (from == until || (from < until && forward) || (from > until && backward))
            return {};
        for (const double to : jumps)
            if (passes(from, to, until))
                return {};
    }
    // The start is among the places, so equality has already returned and not ahead means behind.
    const bool ahead = until > scenario.startLocationM;
    return "until " + formatMetres(until) + " is never reached: no speed in the scenario moves the train "
        + (ahead ? "forward" : "back") + " from " + formatMetres(scenario.startLocationM)
        + "; give a speed (such as speed " + (ahead ? "" : "-") + "60km/h) or an 'until' time";
}
