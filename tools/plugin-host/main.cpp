// plugin-host: a stand-in for the train simulator. It replays a scenario
// through any build of the plug-in and reports what the circuit did.
#include <CLI/CLI.hpp>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#if defined(_WIN32)
#define WIN32_LEAN_AND_MEAN
#include <windows.h>

#include <shellapi.h>
#endif

#include "harness/files.h"
#include "harness/private_module.h"
#include "tools/plugin-host/check/check.h"
#include "tools/plugin-host/run/command.h"
#include "tools/plugin-host/sweep/command.h"
#include "tools/plugin-host/text/echo.h"
#include "tools/plugin-host/text/failure.h"

namespace {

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
    runCommand->add_option("--html", run.html,
        "interactive timeline page to write: zoom through the run and read every value at any frame");
    runCommand->add_option("--compare", run.compare,
        "expected CSV trace: exit 1 and name the first differing frame and column on a mismatch");
    runCommand->add_option("--panel", run.panel,
        "further panel indices to add to the trace, such as 2,248,78..81 (inputs, and indices the module must leave "
        "alone)");
    runCommand->add_option("--window", run.window,
        "the part of the run the timeline draws, FROM..TO in simulation time, such as 60s..90s");
    runCommand->add_option("--units", run.units, "replay with MainCircuit.ini given this many units (1 to 4)")
        ->check(CLI::Range(1, 4));
    runCommand->add_option("--vehicle", run.vehicle, "read the vehicle files from this folder instead");
    runCommand->add_option("--speed", run.speed, "replace every forward speed statement with this speed in km/h")
        ->check(CLI::PositiveNumber);
    // The sweep's own: one outcome line on stdout instead of the outputs.
    runCommand->add_flag("--outcome", run.outcome)->group("");
    runCommand->add_flag("--quiet,-q", run.quiet, "no summary");
    runCommand->add_flag("--no-progress", run.noProgress, "no progress line, even on a terminal");

    SweepCommand sweep;
    CLI::App* sweepCommand = app.add_subcommand(
        "sweep", "replay a scenario for every train and speed at once and report each run's outcome");
    sweepCommand->add_option("scenario", sweep.scenario, "scenario file")->required();
    sweepCommand->add_option("--plugin", sweep.plugin, "plug-in binary (as for run)");
    sweepCommand->add_option("--units", sweep.units, "unit counts, such as 1,2,3,4 or 1..4 (default: 1,2,3,4)");
    sweepCommand->add_option("--speeds", sweep.speeds, "speeds in km/h, such as 10..160/10 or 30,60,90 (default)");
    sweepCommand->add_option("--vehicle", sweep.vehicles, "vehicle folders, one row each, instead of --units");
    sweepCommand->add_option("--jobs,-j", sweep.jobs, "runs at once (default: one per core)")
        ->check(CLI::Range(1, 256));
    sweepCommand->add_option(
        "--csv", sweep.csv, "CSV of every run to write (default: SCENARIO.sweep.csv here; - for none)");
    sweepCommand->add_option(
        "--svg", sweep.svg, "SVG heat map to write (default: SCENARIO.sweep.svg here; - for none)");
    sweepCommand->add_flag("--no-progress", sweep.noProgress, "no progress bar, even on a terminal");

    std::vector<std::string> vehicleFolders;
    std::string checkFormat = "text";
    CLI::App* checkCommand = app.add_subcommand("check",
        "show how the module reads OLM_CT.ini and MainCircuit.ini in vehicle folders and flag every mistake; exit 0 "
        "when nothing is flagged, 1 when anything is, 2 when a folder cannot be read");
    checkCommand->add_option("folders", vehicleFolders, "folders that hold a vehicle's INI files")->required();
    checkCommand->add_option("--format", checkFormat, "text (default) or json: one document for all folders")
        ->check(CLI::IsMember({"text", "json"}));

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
    if (*sweepCommand)
        return sweepScenario(sweep, printablePath(argc > 0 ? argv[0] : "plugin-host"));
    return runCheck(vehicleFolders, checkFormat == "json");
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
