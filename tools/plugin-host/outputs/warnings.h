// What a run shows never happened as its scenario asks: events that never
// fired, keys the module never sees held.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "tools/plugin-host/replay/replay.h"
#include "tools/plugin-host/scenario/scenario.h"

// A warning, and the frame it is about where it is about one (-1 otherwise).
struct RunWarning {
    std::string text;
    int64_t frame = -1;
};

// One "file:line: what" for each, in file order, from the events fired and
// the train's way: no frame need be kept.
std::vector<RunWarning> runWarningsAt(const Scenario& scenario, const ReplayResult& result);
// Their texts alone.
std::vector<std::string> runWarnings(const Scenario& scenario, const ReplayResult& result);
