// plugin-host: a stand-in for the train simulator. It replays a scenario
// through any build of the plug-in and reports what the circuit did.
#include <CLI/CLI.hpp>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <iostream>

#if defined(_WIN32)
#define WIN32_LEAN_AND_MEAN
#include <windows.h>

#include <io.h>
#include <shellapi.h>
#define isatty _isatty
#define fileno _fileno
#else
#include <unistd.h>
#endif

#include "harness/files.h"
#include "harness/private_module.h"
#include "tools/plugin-host/check.h"
#include "tools/plugin-host/echo.h"
#include "tools/plugin-host/output_paths.h"
#include "tools/plugin-host/outputs.h"
#include "tools/plugin-host/replay.h"
#include "tools/plugin-host/scenario.h"
#include "tools/plugin-host/warnings.h"

namespace {

// Exit statuses, the table in docs/plugin-host.md.
constexpr int kExitFailed = 1; // the run, the comparison or the check could not be done
constexpr int kExitCommandLine = 2; // the command line was refused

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
    return kExitFailed;
}

std::filesystem::path defaultOutput(const std::filesystem::path& scenario, const char* extension)
{
    std::filesystem::path name = scenario.filename();
    name.replace_extension(extension);
    return name;
}

// Every file the run reads, for the outputs to be held apart from.
std::vector<NamedFile> runInputs(
    const Scenario& scenario, const ReplayOptions& replayOptions, const RunOptions& options)
{
    std::vector<NamedFile> inputs{{"the scenario", scenario.file}, {"the plug-in", replayOptions.plugin}};
    if (!options.compare.empty())
        inputs.push_back({"the --compare file", pathFromUtf8(options.compare)});
    for (const std::vector<ScenarioEvent>* events : {&scenario.setup, &scenario.events})
        for (const ScenarioEvent& event : *events)
            if (event.kind == EventKind::CopyFile)
                inputs.push_back({"the vehicle file", event.source});
    return inputs;
}

int runScenario(const RunOptions& options)
{
    const std::filesystem::path scenarioPath = pathFromUtf8(options.scenario);
    Scenario scenario;
    ScenarioError parseError;
    if (!loadScenario(scenarioPath, scenario, parseError))
        return fail(parseError.message);

    ReplayOptions replayOptions;
    replayOptions.plugin = options.plugin.empty() ? builtPluginPath() : pathFromUtf8(options.plugin);
    replayOptions.progress = !options.noProgress && isatty(fileno(stderr));
    TimelineOptions timelineOptions;
    std::string error;
    if (!options.panel.empty() && !parsePanelIndices(options.panel, replayOptions.panelIndices, error))
        return fail(error);
    if (!options.window.empty() && !parseTimeWindow(options.window, timelineOptions.window.emplace(), error))
        return fail(error);
    const std::filesystem::path tracePath
        = options.trace.empty() ? defaultOutput(scenarioPath, ".csv") : pathFromUtf8(options.trace);
    const std::filesystem::path timelinePath
        = options.timeline.empty() ? defaultOutput(scenarioPath, ".svg") : pathFromUtf8(options.timeline);
    const std::string overlap = overlappingOutput(runInputs(scenario, replayOptions, options),
        {{options.trace.empty() ? "the trace" : "--trace", tracePath},
            {options.timeline.empty() ? "the timeline" : "--timeline", timelinePath}});
    if (!overlap.empty())
        return fail(overlap);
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
    // What will not happen as written: on stderr, and again at the end of the summary.
    std::vector<std::string> warnings = scenario.warnings;
    for (std::string& warning : runWarnings(scenario, result))
        warnings.push_back(std::move(warning));
    for (const std::string& warning : warnings)
        std::fprintf(stderr, "plugin-host: warning: %s\n", warning.c_str());
    const std::string trace = formatTrace(scenario, result);
    const std::string timeline = formatTimeline(scenario, result, timelineOptions);
    const double elapsed = std::chrono::duration<double>(std::chrono::steady_clock::now() - began).count();

    if (tracePath != "-" && !replaceFile(tracePath, trace, error))
        return fail(error);
    if (timelinePath != "-" && !replaceFile(timelinePath, timeline, error))
        return fail(error);

    if (!options.quiet) {
        std::string summary = formatSummary(scenario, result);
        if (!warnings.empty())
            summary += "\nWarnings\n";
        for (const std::string& warning : warnings)
            summary += "  " + warning + "\n";
        summary += "\nPlug-in   " + printablePath(utf8GenericText(replayOptions.plugin)) + "\n";
        if (tracePath != "-")
            summary += "Trace     " + printablePath(utf8GenericText(std::filesystem::absolute(tracePath))) + "\n";
        if (timelinePath != "-")
            summary += "Timeline  " + printablePath(utf8GenericText(std::filesystem::absolute(timelinePath))) + "\n";
        char timing[96];
        std::snprintf(timing, sizeof timing, "Replayed in %.3f s\n", elapsed);
        summary += timing;
        std::fwrite(summary.data(), 1, summary.size(), stdout);
    }

    if (!options.compare.empty()) {
        std::string expected;
        const ReadStatus read = readRegularFile(pathFromUtf8(options.compare), kMaxTraceFileBytes, expected);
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
    app.set_version_flag("--version", std::string("plugin-host ") + MC_VERSION);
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

    std::string vehicleFolder;
    CLI::App* checkCommand
        = app.add_subcommand("check", "report how the module reads OLM_CT.ini and MainCircuit.ini in a folder");
    checkCommand->add_option("folder", vehicleFolder, "folder with the vehicle's INI files")->required();

    // A first word that is no option and no command is named as such, rather than as a missing command.
    if (argc > 1 && argv[1][0] != '-') {
        std::string commands;
        bool known = false;
        for (const CLI::App* command : app.get_subcommands([](const CLI::App*) { return true; })) {
            commands += (commands.empty() ? "" : ", ") + command->get_name();
            known = known || command->get_name() == argv[1];
        }
        if (!known) {
            std::fprintf(stderr,
                "plugin-host: unknown command '%s'; the commands are %s\nRun with --help for more information.\n",
                printable(argv[1]).c_str(), commands.c_str());
            return kExitCommandLine;
        }
    }
    try {
        app.parse(argc, argv);
    } catch (const CLI::ParseError& failure) {
        // Help and the version print as CLI11 prints them; an error shows what it quotes escaped and cut.
        if (failure.get_exit_code() == 0)
            return app.exit(failure);
        std::fprintf(stderr, "%s\nRun with --help for more information.\n", printablePath(failure.what()).c_str());
        return kExitCommandLine;
    }

    if (*runCommand)
        return runScenario(run);
    std::error_code missing;
    if (!std::filesystem::is_directory(pathFromUtf8(vehicleFolder), missing))
        return fail("no folder " + printablePath(vehicleFolder));
    int flagged = 0;
    const std::string report = checkVehicleFolder(pathFromUtf8(vehicleFolder), flagged);
    std::fwrite(report.data(), 1, report.size(), stdout);
    return 0;
}

#if defined(_WIN32)
// The command line as the user typed it, in UTF-8: main's own arguments come
// through the ANSI code page, which turns 電車 into ??.
std::vector<std::string> utf8Arguments()
{
    std::vector<std::string> arguments;
    int count = 0;
    wchar_t** wide = CommandLineToArgvW(GetCommandLineW(), &count);
    if (!wide)
        return arguments;
    for (int i = 0; i < count; ++i) {
        const int length = WideCharToMultiByte(CP_UTF8, 0, wide[i], -1, nullptr, 0, nullptr, nullptr);
        std::string argument(static_cast<size_t>(std::max(length, 1)) - 1, '\0');
        WideCharToMultiByte(CP_UTF8, 0, wide[i], -1, argument.data(), length, nullptr, nullptr);
        arguments.push_back(std::move(argument));
    }
    LocalFree(wide);
    return arguments;
}
#endif

int runUtf8CommandLine(int argc, char** argv)
{
#if defined(_WIN32)
    std::vector<std::string> arguments = utf8Arguments();
    if (!arguments.empty()) {
        std::vector<char*> pointers;
        for (std::string& argument : arguments)
            pointers.push_back(argument.data());
        pointers.push_back(nullptr);
        return runCommandLine(static_cast<int>(arguments.size()), pointers.data());
    }
#endif
    return runCommandLine(argc, argv);
}

} // namespace

int main(int argc, char** argv)
{
    removeScratchFoldersOnAbnormalExit();
    // Whatever goes wrong ends in one line on stderr and exit status 1, never in std::terminate.
    try {
        return runUtf8CommandLine(argc, argv);
    } catch (const std::bad_alloc&) {
        return fail("out of memory");
    } catch (const std::exception& failure) {
        return fail(failure.what());
    }
}
