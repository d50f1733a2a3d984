// One scenario replayed for every train and speed at once: what `run` changes
// in a scenario for one cell of the sweep, what a run's outcome is, and the
// sweep that runs every cell in a child process of its own and reports them.
#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "tools/plugin-host/replay.h"
#include "tools/plugin-host/scenario.h"
#include "tools/plugin-host/stuck.h"

// The vehicle's MainCircuit.ini given `units` units: the offsets the scenario's
// file gives, the module's defaults for the others.
bool setUnitCount(Scenario& scenario, int32_t units, std::string& error);
// The vehicle files read from `folder` instead of beside the scenario.
bool setVehicleFolder(Scenario& scenario, const std::filesystem::path& folder, std::string& error);
// Every `speed` statement that runs the train forward gets `kmh`; stops and
// backing up stay. False when the scenario has no such statement.
bool setRunningSpeed(Scenario& scenario, double kmh, std::string& error);

enum class Outcome : uint8_t { Clean, Slow, Stuck, Burnt, Unknown };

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
RunOutcome endOutcome(OutcomeWatch& watch, bool unitsShown);

const char* outcomeName(Outcome outcome);
// One line, tab-separated, that `run --outcome` prints and the sweep reads back.
std::string outcomeLine(const RunOutcome& outcome);
bool parseOutcomeLine(std::string_view line, RunOutcome& outcome);

// A list such as 1,2,4 or 1..4 (units), 10..160/10 or 30,60,90 (speeds).
bool parseNumberList(
    std::string_view text, double lowest, double highest, std::vector<double>& values, std::string& error);

struct SweepOptions {
    std::filesystem::path scenario;
    std::filesystem::path plugin;
    std::vector<int32_t> units; // rows, when no vehicle folders are given
    std::vector<std::filesystem::path> vehicles; // rows instead
    std::vector<double> speeds; // columns
    int32_t jobs = 1; // runs at once
    std::filesystem::path csv; // empty or "-" for none
    std::filesystem::path svg;
    bool progress = false;
    std::string replayCommand; // how the worst runs' commands begin: the program and `run SCENARIO`
};

struct SweepCell {
    size_t row = 0;
    size_t column = 0;
    RunOutcome outcome;
};

struct SweepReport {
    std::vector<std::string> rows; // "1 unit", or a vehicle folder
    std::vector<double> speeds;
    std::vector<SweepCell> cells; // row after row
};

// The matrix with its legend, the worst runs with the command that replays
// each, and whether the route passes.
std::string formatSweepMatrix(const SweepReport& report);
std::string formatSweepWorst(const SweepReport& report, const SweepOptions& options);
std::string formatSweepCsv(const SweepReport& report);
std::string formatSweepSvg(const SweepReport& report, const std::string& title);
bool sweepPasses(const SweepReport& report);

// Every cell run by this program in a child process of its own (`run
// --outcome`), `jobs` at a time. False with one line in `error` when a child
// cannot be started or fails.
bool runSweep(const SweepOptions& options, SweepReport& report, std::string& error);
