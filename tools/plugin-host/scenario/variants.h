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
// Which of the first `units` offsets the scenario's MainCircuit.ini does not
// give, so that a train of that many units takes the module's defaults for
// them: "PanDist3 and PanDist4 not in MainCircuit.ini: the defaults"; empty
// when it gives them all.
std::string defaultedOffsets(const Scenario& scenario, int32_t units);
// The vehicle files read from `folder` instead of beside the scenario.
bool setVehicleFolder(Scenario& scenario, const std::filesystem::path& folder, std::string& error);
// Every `speed` statement that runs the train forward gets `kmh`; stops and
// backing up stay. False when the scenario has no such statement.
bool setRunningSpeed(Scenario& scenario, double kmh, std::string& error);
// The beacon that line `line` of the scenario places at a location, placed at
// `locationM` instead, as a route author would move it on the track. False
// when that line places no beacon at a location.
bool moveBeacon(Scenario& scenario, int32_t line, double locationM, std::string& error);
// That beacon as a route author names it: "the 704 of line 10".
std::string movedBeaconName(const Scenario& scenario, int32_t line);
