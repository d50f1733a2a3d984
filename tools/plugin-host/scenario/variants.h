// A scenario replayed with another train, at another speed or over another
// route than its file says: what `run --units`, `--vehicle` and `--speed`
// change, and each cell of a sweep.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>

#include "tools/plugin-host/scenario/scenario.h"

// The vehicle's MainCircuit.ini given `units` units: the offsets the scenario's
// file gives, the module's defaults for the others.
bool setUnitCount(Scenario& scenario, int32_t units, std::string& error);
// The vehicle files read from `folder` instead of beside the scenario.
bool setVehicleFolder(Scenario& scenario, const std::filesystem::path& folder, std::string& error);
// Every `speed` statement that runs the train forward gets `kmh`; stops and
// backing up stay. False when the scenario has no such statement.
bool setRunningSpeed(Scenario& scenario, double kmh, std::string& error);
// The beacon that line `line` of the scenario places at a location, placed at
// `locationM` instead, as a route author would move it on the track. False
// when that line places no beacon at a location.
bool moveBeacon(Scenario& scenario, int32_t line, double locationM, std::string& error);
