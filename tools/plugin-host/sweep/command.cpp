/*
 * Checks a sweep's whole command line before any run is paid for, then runs it and writes the
 * results. The scenario is loaded once and each kind of change is tried on it or on a copy, while
 * the SweepOptions that runSweep needs are filled in along the way. The two output files are
 * opened ahead of the runs and committed after them, so an early return through fail() leaves
 * before the commit. The text report goes to stdout last, and sweepPasses decides the exit status.
 */
#include "tools/plugin-host/sweep/command.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <thread>

#if defined(_WIN32)
#include <io.h>
// The underscored runtime names stand in for the POSIX ones, so that the terminal test below is
// written once.
#define isatty _isatty
#define fileno _fileno
#else
#include <unistd.h>
#endif

#include "harness/files.h"
#include "harness/private_module.h"
#include "tools/plugin-host/outputs/paths.h"
#include "tools/plugin-host/scenario/scenario.h"
#include "tools/plugin-host/scenario/variants.h"
#include "tools/plugin-host/sweep/children.h"
#include "tools/plugin-host/sweep/sweep.h"
#include "tools/plugin-host/text/echo.h"
#include "tools/plugin-host/text/failure.h"

int sweepScenario(const SweepCommand& command, const std::string& program)
{
    // The scenario and every cell's changes checked once here, rather than in each run.
    Scenario scenario;
    ScenarioError parseError;
    if (!loadScenario(command.scenario, scenario, parseError))
        return fail(parseError.message);
    SweepOptions options;
    options.scenario = std::filesystem::absolute(command.scenario);
    options.plugin = std::filesystem::absolute(command.plugin.empty() ? builtPluginPath() : command.plugin);
    // Every file a cell reads, for the outputs to be held apart from before
    // anything else is judged.
    std::string error;
    std::vector<NamedFile> inputs = scenarioInputs(scenario);
    inputs.push_back({"the plug-in", options.plugin});
    // Each folder is applied to a fresh copy, so one folder's files never carry over to the next
    // and `scenario` keeps its own. An unusable folder ends the command here, before a child is
    // started.
    for (const std::filesystem::path& folder : command.vehicles) {
        Scenario copy = scenario;
        if (!setVehicleFolder(copy, folder, error))
            return fail(error);
        for (NamedFile& input : scenarioInputs(copy))
            inputs.push_back(std::move(input));
        options.vehicles.push_back(std::filesystem::absolute(folder));
    }
    // The outputs opened before the first run, so that one that cannot be
    // written costs no run; none is put in place unless all can be.
    const std::filesystem::path csvPath
        = command.csv.empty() ? defaultOutput(command.scenario, ".sweep.csv") : command.csv;
    const std::filesystem::path svgPath
        = command.svg.empty() ? defaultOutput(command.scenario, ".sweep.svg") : command.svg;
    CommandOutputs files;
    if (!files.open(inputs,
            {{command.csv.empty() ? "the CSV" : "--csv", csvPath},
                {command.svg.empty() ? "the heat map" : "--svg", svgPath}},
            error))
        return fail(error);

    std::error_code missing;
    if (!std::filesystem::exists(options.plugin, missing))
        return fail("no plug-in at " + printablePath(utf8Text(options.plugin)));
    std::vector<double> values;
    if (command.vehicles.empty()) {
        if (!parseNumberList(command.units, 1, kMaxUnits, values, error))
            return fail("--units: " + error);
        for (const double units : values) {
            // The list parser accepts fractions, so 1.5 passes its range check and is refused
            // here. The range of 1 to kMaxUnits has already been enforced, which keeps the cast
            // within int32_t.
            if (units != static_cast<int32_t>(units))
                return fail("--units: a unit count is a whole number");
            options.units.push_back(static_cast<int32_t>(units));
            // Pushed in step with `units`, because formatSweepTrains looks this note up by the
            // train's index.
            options.defaulted.push_back(defaultedOffsets(scenario, static_cast<int32_t>(units)));
        }
    }
    if (!parseNumberList(command.speeds, 0.1, 1000.0, options.speeds, error))
        return fail("--speeds: " + error);
    // One speed stands for all: this finds out whether the scenario has a speed statement to
    // change. front() exists because a list that parses holds at least one value. The change stays
    // in `scenario`, while the children read the scenario's file themselves.
    if (!setRunningSpeed(scenario, options.speeds.front(), error))
        return fail(error);
    if (command.move > 0) {
        if (!parseNumberList(command.at, -999999, 999999, options.positions, error))
            return fail("--at: " + error);
        // Tried on a copy, so that the beacon's name below is taken from the scenario with the
        // beacon still where the file puts it.
        Scenario moved = scenario;
        if (!moveBeacon(moved, command.move, options.positions.front(), error))
            return fail("--move: " + error);
        options.move = command.move;
        options.moved = movedBeaconName(scenario, command.move);
    }
    // hardware_concurrency() may return 0 when the count is not known; runSweep clamps that to one
    // job.
    options.jobs = command.jobs > 0 ? command.jobs : static_cast<int32_t>(std::thread::hardware_concurrency());
    options.progress = !command.noProgress && isatty(fileno(stderr));
    options.runLimitS = command.runLimit > 0.0 ? command.runLimit : runLimitFor(scenario);
    options.replayCommand = program + " run " + printablePath(utf8Text(command.scenario));
    if (!command.plugin.empty())
        options.replayCommand += " --plugin " + printablePath(utf8Text(command.plugin));

    const auto began = std::chrono::steady_clock::now();
    SweepReport report;
    if (!runSweep(options, report, error))
        return fail(error);
    const double elapsed = std::chrono::duration<double>(std::chrono::steady_clock::now() - began).count();

    const std::string title = "plugin-host sweep of " + utf8Text(command.scenario.filename());
    // The index follows the order of the list given to open(): 0 is the CSV, 1 the heat map. A
    // null pointer skips the formatting as well as the write.
    if (OutputFile* csv = files.file(0))
        csv->write(formatSweepCsv(report, options));
    if (OutputFile* svg = files.file(1))
        svg->write(formatSweepSvg(report, title));
    if (!files.commit(error))
        return fail(error);

    // `trains` is filled only when a beacon is moved; otherwise each row is a train.
    const size_t trains = report.trains.empty() ? report.rows.size() : report.trains.size();
    std::string out = "Sweep of " + printablePath(utf8Text(command.scenario)) + ": " + std::to_string(trains)
        + (trains == 1 ? " train x " : " trains x ") + std::to_string(report.speeds.size())
        + (report.speeds.size() == 1 ? " speed" : " speeds");
    if (!report.positions.empty())
        out += " x " + std::to_string(report.positions.size()) + " places of " + report.moved;
    out += "\n\n";
    out += formatSweepMatrix(report) + "\n" + formatSweepTrains(report, options) + "\n"
        + formatSweepWorst(report, options) + "\n";
    if (!report.positions.empty())
        out += formatSweepWindow(report) + "\n";
    if (csvPath != "-")
        out += "CSV       " + printablePath(utf8GenericText(std::filesystem::absolute(csvPath))) + "\n";
    if (svgPath != "-")
        out += "Heat map  " + printablePath(utf8GenericText(std::filesystem::absolute(svgPath))) + "\n";
    char timing[96];
    const size_t runs = report.cells.size();
    // The same clamp as in runSweep, and no more than there are runs: 16 jobs for 4 runs is shown
    // as 4 at a time.
    std::snprintf(timing, sizeof timing, "%zu %s in %.3f s, %zu at a time\n", runs, runs == 1 ? "run" : "runs", elapsed,
        std::min(runs, static_cast<size_t>(std::clamp(options.jobs, 1, kMostChildren))));
    out += timing;
    std::fwrite(out.data(), 1, out.size(), stdout);
    return sweepPasses(report) ? 0 : 1;
}
