// One scenario replayed for every train and speed at once: the sweep that
// runs every cell in a child process of its own (`run --outcome`) and reports
// the outcomes as a matrix, a CSV file and a heat map.
#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "tools/plugin-host/outputs/outcome.h"
#include "tools/plugin-host/scenario/scenario.h"
#include "tools/plugin-host/sweep/children.h"

// A list such as 1,2,4 or 1..4 (units), 10..160/10 or 30,60,90 (speeds).
bool parseNumberList(
    std::string_view text, double lowest, double highest, std::vector<double>& values, std::string& error);

struct SweepOptions {
    std::filesystem::path scenario;
    std::filesystem::path plugin;
    std::vector<int32_t> units; // rows, when no vehicle folders are given
    std::vector<std::filesystem::path> vehicles; // rows instead
    std::vector<double> speeds; // columns
    // A beacon moved from run to run: the scenario line that places it, where
    // each run places it, and its name ("the 704 of line 10").
    int32_t move = 0;
    std::vector<double> positions{};
    std::string moved{};
    int32_t jobs = 1; // runs at once
    std::filesystem::path csv; // empty or "-" for none
    std::filesystem::path svg;
    bool progress = false;
    double runLimitS = 60.0; // a run still going after this long is ended as hung
    std::string replayCommand; // how the replay commands begin: the program and `run SCENARIO`
    // For each row, the offsets it takes from the module's defaults rather than the file, if any.
    std::vector<std::string> defaulted{};
    // How each run is started: startChild, or a test's stand-in that refuses as a loaded Wine does.
    bool (*start)(const std::vector<std::filesystem::path>&, const std::filesystem::path&, const std::filesystem::path&,
        Child&, std::string&)
        = startChild;
};

struct SweepCell {
    size_t row = 0;
    size_t column = 0;
    RunOutcome outcome;
};

// Rows are trains and columns speeds; with a beacon moved, columns are its
// places and rows the trains, each at every speed in turn when there are several.
struct SweepReport {
    std::vector<std::string> rows; // "1 unit", or a vehicle folder; "1 unit at 60 km/h" with several speeds and places
    std::vector<double> speeds;
    std::vector<SweepCell> cells; // row after row
    std::vector<double> positions{}; // the moved beacon's places, when it is moved
    std::vector<std::string> trains{}; // the trains, when they are not the rows
    std::string moved{}; // the moved beacon's name
};

// The matrix with its legend, each train's pantograph offsets, each cause
// with the cells it covers and a command that replays one of them, and
// whether the route passes.
std::string formatSweepMatrix(const SweepReport& report);
std::string formatSweepTrains(const SweepReport& report, const SweepOptions& options);
std::string formatSweepWorst(const SweepReport& report, const SweepOptions& options);
std::string formatSweepCsv(const SweepReport& report, const SweepOptions& options);
bool anyFailed(const SweepReport& report);
std::string formatSweepSvg(const SweepReport& report, const std::string& title);
// With a beacon moved, the places at which every run passes, as ranges.
std::string formatSweepWindow(const SweepReport& report);
// Every run clean or slow; with a beacon moved, every run at some place.
bool sweepPasses(const SweepReport& report);

// How long a run of `scenario` may take before it counts as hung: a margin
// beyond what its most frames cost on a slow machine.
double runLimitFor(const Scenario& scenario);

// Every cell run by this program in a child process of its own (`run
// --outcome`), `jobs` at a time. A run that crashes, hangs past the limit or
// ends without an outcome is a Failed cell that says how. A run the system
// would not start is started once more, after a warning on stderr that names
// it and the system's reason; a run that started is never started again.
// False with one line in `error`, naming the run and the reason, when a child
// cannot be started twice: every child is ended then.
bool runSweep(const SweepOptions& options, SweepReport& report, std::string& error);
