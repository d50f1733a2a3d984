// A run's outcome in one word (clean, slow, stuck, burnt), judged frame by
// frame: what `run --outcome` prints and a sweep reads back from each run.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "tools/plugin-host/outputs/causes.h"
#include "tools/plugin-host/outputs/stuck.h"
#include "tools/plugin-host/replay/replay.h"

// Warned: no unit stuck, but a pantograph took a supply inside a dead section.
// Failed: a sweep's run that crashed, hung or ended without an outcome line;
// its label says how, its why what the run said last.
enum class Outcome : uint8_t { Clean, Slow, Stuck, Burnt, Unknown, Warned, Failed };

// Traction back within this of the leading pantograph leaving a dead section
// (or of the cut, when it began beyond one) is a clean changeover.
inline constexpr int64_t kTractionBackMs = 1000;

struct RunOutcome {
    Outcome outcome = Outcome::Unknown;
    int64_t noTractionMs = 0; // reverser returned as 0 against the driver's, with power asked for
    int64_t lateMs = 0; // the longest wait for traction beyond a dead section
    std::array<int64_t, kMaxUnits> deadMs{}; // each unit's pantograph in a dead section
    // The first unit stuck or burnt, as the summary's stuck lines name it.
    int32_t unit = 0; // 1: the leading unit; 0 for none
    double location = 0.0;
    int64_t time = 0;
    std::string label;
    std::string why;
    std::string cause; // the beacon or the spacing behind it, in a few words; cells that share one share a cause
    std::string offsets; // each unit's pantograph behind the train, in metres: "20,45"
};

// A run's outcome, judged frame by frame in fixed memory.
struct OutcomeWatch {
    StuckWatch stuck;
    RunOutcome result;
    uint32_t frames = 0;
    bool cut = false;
    int64_t cutSince = 0;
    int64_t leadLeftDead = INT64_MIN;
    bool leadInDead = false;
};

void watchOutcome(OutcomeWatch& watch, const FrameRecord& frame);
// The outcome once the frames are over; Unknown when the units were not shown.
// A stuck unit is told by its cause, and a warning kept, when `causes` saw the run.
RunOutcome endOutcome(OutcomeWatch& watch, bool unitsShown, const CauseWatch* causes = nullptr);

const char* outcomeName(Outcome outcome);
// One line, tab-separated, that `run --outcome` prints and the sweep reads back.
std::string outcomeLine(const RunOutcome& outcome);
bool parseOutcomeLine(std::string_view line, RunOutcome& outcome);
