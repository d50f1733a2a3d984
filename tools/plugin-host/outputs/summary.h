// The summary printed after a run: the overview, every change of the train's
// state, the dead sections, the stuck units.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "tools/plugin-host/outputs/causes.h"
#include "tools/plugin-host/outputs/stuck.h"
#include "tools/plugin-host/replay/replay.h"
#include "tools/plugin-host/scenario/scenario.h"

// One list of the summary: a line for every change of a state, kept as it comes.
struct SummaryChanges {
    int32_t previous = -1;
    std::string lines;
};

// What the summary gathers from the frames as they go by: lines that grow
// with the changes and the events, never with the frames.
struct SummaryWatch {
    Moment first;
    std::string runs;
    SummaryChanges traction, breakers, lineRelays, selectors;
    int32_t lastSelectors = -1; // the system the selectors last stood in
    int64_t deadTime = 0;
    bool inDead = false;
    Moment enteredDead;
    std::string deadStays;
    // Each unit's pantograph at 0 V outside every dead section while traction
    // shows available: the stretch going on, and those that lasted.
    std::array<bool, kMaxUnits> unpowered{};
    std::array<Moment, kMaxUnits> unpoweredSince{};
    std::vector<std::pair<int64_t, std::string>> unpoweredStays; // when each began, and its line
    StuckWatch stuck;
};
// Frame `index` as the replay just ran it; `soFar` is the result as it stands.
void watchSummary(
    SummaryWatch& watch, const Scenario& scenario, const FrameRecord& frame, uint32_t index, const ReplayResult& soFar);
// The summary once the frames are over; ends the watch. Each stuck unit is
// told by its cause when `causes` saw the run.
std::string formatSummary(
    const Scenario& scenario, const ReplayResult& result, SummaryWatch& watch, const CauseWatch* causes = nullptr);
// The summary of the frames kept.
std::string formatSummary(const Scenario& scenario, const ReplayResult& result);
// Why the units' state is not shown, when it is not.
std::string unitsNotShown(const ReplayResult& result);
