// plugin-host: a stand-in for the train simulator. It replays a scenario
// through any build of the plug-in and reports what the circuit did.
#include <CLI/CLI.hpp>

#include <chrono>
#include <cstdio>
#include <iostream>

#if defined(_WIN32)
#include <io.h>
#define isatty _isatty
#define fileno _fileno
#else
#include <unistd.h>
#endif

#include "harness/files.h"
#include "harness/private_module.h"
#include "tools/plugin-host/check.h"
#include "tools/plugin-host/echo.h"
#include "tools/plugin-host/outputs.h"
#include "tools/plugin-host/replay.h"
#include "tools/plugin-host/scenario.h"

namespace {

struct RunOptions {
    std::string scenario;
    std::string plugin;
    std::string trace;
    std::string timeline;
    std::string compare;
    std::string panel;
    std::string window;
    bool quiet = false;
    bool noProgress = false;
};

// One line on stderr; the parts of `message` that echo input are already cut.
int fail(const std::string& message)
{
    std::fprintf(stderr, "plugin-host: %s\n", printable(message, std::string::npos).c_str());
    return 1;
}

std::filesystem::path defaultOutput(const std::filesystem::path& scenario, const char* extension)
{
    std::filesystem::path name = scenario.filename();
    name.replace_extension(extension);
    return name;
}

int runScenario(const RunOptions& options)
{
    Scenario scenario;
    ScenarioError parseError;
    if (!loadScenario(options.scenario, scenario, parseError))
        return fail(parseError.message);

    ReplayOptions replayOptions;
    replayOptions.plugin = options.plugin.empty() ? builtPluginPath() : std::filesystem::path(options.plugin);
    replayOptions.progress = !options.noProgress && isatty(fileno(stderr));
    TimelineOptions timelineOptions;
    std::string error;
    if (!options.panel.empty() && !parsePanelIndices(options.panel, replayOptions.panelIndices, error))
        return fail(error);
    if (!options.window.empty() && !parseTimeWindow(options.window, timelineOptions.window.emplace(), error))
        return fail(error);
    ReplayResult result;
    const auto began = std::chrono::steady_clock::now();
    if (!replay(scenario, replayOptions, result, error))
        return fail(error);
    if (result.frameLimitReached)
        std::fprintf(stderr, "plugin-host: %s\n", frameLimitText(result.frames.size()).c_str());
    if (!result.twinDifference.what.empty())
        std::fprintf(stderr, "plugin-host: no unit's state shown: %s\n", unitsNotShown(result).c_str());
    if (timelineOptions.window && !windowHoldsFrames(result, *timelineOptions.window))
        return fail("the window " + options.window + " holds no frame of the run");
    const std::string trace = formatTrace(scenario, result);
    const std::string timeline = formatTimeline(scenario, result, timelineOptions);
    const double elapsed = std::chrono::duration<double>(std::chrono::steady_clock::now() - began).count();

    const std::filesystem::path tracePath
        = options.trace.empty() ? defaultOutput(options.scenario, ".csv") : std::filesystem::path(options.trace);
    const std::filesystem::path timelinePath
        = options.timeline.empty() ? defaultOutput(options.scenario, ".svg") : std::filesystem::path(options.timeline);
    if (tracePath != "-" && !replaceFile(tracePath, trace, error))
        return fail(error);
    if (timelinePath != "-" && !replaceFile(timelinePath, timeline, error))
        return fail(error);

    if (!options.quiet) {
        std::string summary = formatSummary(scenario, result);
        summary += "\nPlug-in   " + printablePath(replayOptions.plugin.generic_string()) + "\n";
        if (tracePath != "-")
            summary += "Trace     " + printablePath(std::filesystem::absolute(tracePath).generic_string()) + "\n";
        if (timelinePath != "-")
            summary += "Timeline  " + printablePath(std::filesystem::absolute(timelinePath).generic_string()) + "\n";
        char timing[96];
        std::snprintf(timing, sizeof timing, "Replayed in %.3f s\n", elapsed);
        summary += timing;
        std::fwrite(summary.data(), 1, summary.size(), stdout);
    }

    if (!options.compare.empty()) {
        std::string expected;
        const ReadStatus read = readRegularFile(options.compare, kMaxTraceFileBytes, expected);
        if (read != ReadStatus::Read)
            return fail("the expected trace " + printablePath(options.compare) + " "
                + readStatusText(read, kMaxTraceFileBytes));
        const std::string difference = compareTraces(trace, expected);
        if (!difference.empty())
            return fail("trace differs from " + printablePath(options.compare) + ": " + difference);
    }
    return 0;
}

int runCommandLine(int argc, char** argv)
{
    CLI::App app{"plugin-host: replays a journey through a build of the MainCircuit plug-in, calling its exports "
                 "as the train simulator does, and writes a CSV trace, an SVG timeline and a summary."};
    app.require_subcommand(1);
    // Paths under Wine begin with '/': never read them as Windows-style options.
    app.allow_windows_style_options(false);

    RunOptions run;
    CLI::App* runCommand = app.add_subcommand("run", "replay a scenario file");
    runCommand->add_option("scenario", run.scenario, "scenario file")->required();
    runCommand->add_option(
        "--plugin", run.plugin, std::string("plug-in binary (default: ") + kPluginFileName + " beside plugin-host)");
    runCommand->add_option("--trace", run.trace, "CSV trace to write (default: SCENARIO.csv here; - for none)");
    runCommand->add_option(
        "--timeline", run.timeline, "SVG timeline to write (default: SCENARIO.svg here; - for none)");
    runCommand->add_option("--compare", run.compare,
        "expected CSV trace: exit 1 and name the first differing frame and column on a mismatch");
    runCommand->add_option("--panel", run.panel,
        "further panel indices to add to the trace, such as 2,248,78..81 (inputs, and indices the module must leave "
        "alone)");
    runCommand->add_option("--window", run.window,
        "the part of the run the timeline draws, FROM..TO in simulation time, such as 60s..90s");
    runCommand->add_flag("--quiet,-q", run.quiet, "no summary");
    runCommand->add_flag("--no-progress", run.noProgress, "no progress line, even on a terminal");

    std::vector<std::string> vehicleFolders;
    std::string checkFormat = "text";
    CLI::App* checkCommand = app.add_subcommand("check",
        "show how the module reads OLM_CT.ini and MainCircuit.ini in vehicle folders and flag every mistake; exit 0 "
        "when nothing is flagged, 1 when anything is, 2 when a folder cannot be read");
    checkCommand->add_option("folders", vehicleFolders, "folders that hold a vehicle's INI files")->required();
    checkCommand->add_option("--format", checkFormat, "text (default) or json: one document for all folders")
        ->check(CLI::IsMember({"text", "json"}));

    try {
        app.parse(argc, argv);
    } catch (const CLI::ParseError& failure) {
        // Help prints as CLI11 prints it; an error shows what it quotes escaped and cut.
        if (failure.get_exit_code() == 0)
            return app.exit(failure);
        std::fprintf(stderr, "%s\nRun with --help for more information.\n", printablePath(failure.what()).c_str());
        return failure.get_exit_code();
    }

    if (*runCommand)
        return runScenario(run);
    return runCheck(vehicleFolders, checkFormat == "json");
}

} // namespace

int main(int argc, char** argv)
{
    removeScratchFoldersOnAbnormalExit();
    // Whatever goes wrong ends in one line on stderr and exit status 1, never in std::terminate.
    try {
        return runCommandLine(argc, argv);
    } catch (const std::bad_alloc&) {
        return fail("out of memory");
    } catch (const std::exception& failure) {
        return fail(failure.what());
    }
}
