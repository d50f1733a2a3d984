// What a run shows never happened as its scenario asks: events that never
// fired, keys the module never sees held.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "tools/plugin-host/replay.h"
#include "tools/plugin-host/scenario.h"

// What the warnings gather from the frames as they go by.
struct WarningWatch {
    bool started = false;
    double nearest = 0.0; // the train's way
    double farthest = 0.0;
    std::vector<std::pair<int32_t, std::string>> keys; // keys released before a frame, by line
};
// Frame `frame` as the replay just ran it; `soFar` is the result as it stands.
void watchWarnings(WarningWatch& watch, const Scenario& scenario, const FrameRecord& frame, const ReplayResult& soFar);

// One "file:line: what" for each, in file order.
std::vector<std::string> runWarnings(const Scenario& scenario, const ReplayResult& result, const WarningWatch& watch);
// The same of the frames kept.
std::vector<std::string> runWarnings(const Scenario& scenario, const ReplayResult& result);
