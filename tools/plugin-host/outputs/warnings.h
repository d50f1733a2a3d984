// What a run shows never happened as its scenario asks: events that never
// fired, keys the module never sees held.
#pragma once

#include <string>
#include <vector>

#include "tools/plugin-host/replay/replay.h"
#include "tools/plugin-host/scenario/scenario.h"

// One "file:line: what" for each, in file order, from the events fired and
// the train's way: no frame need be kept.
std::vector<std::string> runWarnings(const Scenario& scenario, const ReplayResult& result);
