// plugin-host: a stand-in for the train simulator. It replays a scenario
// through any build of the plug-in and reports what the circuit did.
#include <CLI/CLI.hpp>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <iostream>
#include <optional>
#include <thread>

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
#include "tools/plugin-host/children.h"
#include "tools/plugin-host/echo.h"
#include "tools/plugin-host/output_paths.h"
#include "tools/plugin-host/outputs.h"
#include "tools/plugin-host/outputs/timeline_page.h"
#include "tools/plugin-host/replay.h"
#include "tools/plugin-host/scenario.h"
#include "tools/plugin-host/sweep.h"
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
    std::string html;
    std::string compare;
    std::string panel;
    std::string window;
    // One cell of a sweep: the train and the speed the scenario is replayed with.
    int32_t units = 0;
    std::string vehicle;
    double speed = 0.0;
    bool outcome = false; // one outcome line for the sweep, no outputs
    bool quiet = false;
    bool noProgress = false;
};

struct SweepCommand {
    std::string scenario;
    std::string plugin;
    std::string units = "1,2,3,4";
    std::string speeds = "10..160/10";
    std::vector<std::string> vehicles;
    int32_t jobs = 0;
    std::string csv;
    std::string svg;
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

// The scenario as the command line changes it for one cell of a sweep.
bool loadRunScenario(const RunOptions& options, Scenario& scenario, std::string& error)
{
    ScenarioError parseError;
    if (!loadScenario(pathFromUtf8(options.scenario), scenario, parseError)) {
        error = parseError.message;
        return false;
    }
    return (options.vehicle.empty() || setVehicleFolder(scenario, options.vehicle, error))
        && (options.units <= 0 || setUnitCount(scenario, options.units, error))
        && (options.speed <= 0.0 || setRunningSpeed(scenario, options.speed, error));
}

// A first replay that keeps nothing: how long the run is and how many units it shows.
bool surveyRun(const Scenario& scenario, ReplayOptions options, RunShape& shape, std::string& error)
{
    options.afterFrame = [&shape](const HostView&, const FrameRecord& frame) { watchShape(shape, frame); };
    options.progressLabel = "replaying (1 of 2)";
    ReplayResult result;
    if (!replay(scenario, options, result, error))
        return false;
    endShape(shape, result);
    return true;
}

// A run's outputs, each fed as the frames go by: the trace to its file and to
// the --compare check a piece at a time, the timeline, the summary, the outcome.
struct RunOutputs {
    RunShape shape; // the first replay's, when it was needed
    RunShape replayed; // the second's, to be held to it
    bool traced = false;
    bool drawn = false;
    bool summarised = false;
    bool judged = false; // the sweep's outcome
    std::string rows; // of the trace, not yet written
    bool traceToFile = false;
    OutputFile traceFile;
    InputFile expected;
    ReadStatus expectedRead = ReadStatus::Read;
    bool comparing = false;
    TraceComparison comparison;
    OutputFile timelineFile;
    std::optional<TimelineBuilder> timeline;
    OutputFile pageFile;
    std::optional<TimelinePage> page;
    SummaryWatch summary;
    OutcomeWatch outcome;
};

void flushTrace(RunOutputs& outputs)
{
    if (outputs.traceToFile)
        outputs.traceFile.write(outputs.rows);
    if (outputs.comparing) {
        const std::string_view rows = outputs.rows;
        size_t begin = 0;
        for (size_t end = rows.find('\n'); end != std::string_view::npos; end = rows.find('\n', begin)) {
            compareTraceLine(outputs.comparison, rows.substr(begin, end - begin));
            begin = end + 1;
        }
    }
    outputs.rows.clear();
}

void watchRunFrame(RunOutputs& outputs, const Scenario& scenario, const FrameRecord& frame, const ReplayResult& soFar)
{
    const uint32_t index = soFar.frameCount - 1;
    watchShape(outputs.replayed, frame);
    if (outputs.traced) {
        if (index == 0)
            appendTraceHeader(outputs.rows, outputs.shape, soFar.panelIndices);
        appendTraceRow(outputs.rows, outputs.shape, scenario, soFar, frame, index);
        if (outputs.rows.size() >= (size_t{1} << 20))
            flushTrace(outputs);
    }
    if (outputs.drawn)
        outputs.timeline->frame(frame, index, soFar);
    if (outputs.page)
        outputs.page->frame(frame, index, soFar);
    if (outputs.summarised)
        watchSummary(outputs.summary, scenario, frame, index, soFar);
    if (outputs.judged)
        watchOutcome(outputs.outcome, frame);
}

// The files the outputs go to, opened before the first frame; none is there
// to be seen until the run has ended well.
bool openRunOutputs(RunOutputs& outputs, const std::filesystem::path& tracePath,
    const std::filesystem::path& timelinePath, const std::filesystem::path& pagePath, const std::string& compare,
    std::string& error)
{
    if (!pagePath.empty() && !outputs.pageFile.open(pagePath, error))
        return false;
    outputs.traceToFile = tracePath != "-";
    if (outputs.traceToFile && !outputs.traceFile.open(tracePath, error))
        return false;
    // An expected trace that cannot be read fails the run once its outputs are written.
    if (!compare.empty()) {
        outputs.expectedRead = outputs.expected.open(pathFromUtf8(compare), kMaxTraceFileBytes);
        outputs.comparing = outputs.expectedRead == ReadStatus::Read;
        outputs.comparison.read = [&outputs](char* into, size_t room) {
            const std::ptrdiff_t read = outputs.expected.read(into, room);
            if (read < 0)
                outputs.expectedRead = ReadStatus::Failed;
            return read < 0 ? size_t{0} : static_cast<size_t>(read);
        };
    }
    return !outputs.drawn || outputs.timelineFile.open(timelinePath, error);
}

// The summary, the warnings after it and where the outputs went.
std::string summaryText(const Scenario& scenario, const ReplayResult& result, RunOutputs& outputs,
    const std::vector<std::string>& warnings, const std::filesystem::path& plugin,
    const std::filesystem::path& tracePath, const std::filesystem::path& timelinePath,
    const std::filesystem::path& pagePath, double elapsed)
{
    std::string text = formatSummary(scenario, result, outputs.summary);
    if (!warnings.empty())
        text += "\nWarnings\n";
    for (const std::string& warning : warnings)
        text += "  " + warning + "\n";
    text += "\nPlug-in   " + printablePath(utf8GenericText(plugin)) + "\n";
    if (tracePath != "-")
        text += "Trace     " + printablePath(utf8GenericText(std::filesystem::absolute(tracePath))) + "\n";
    if (timelinePath != "-")
        text += "Timeline  " + printablePath(utf8GenericText(std::filesystem::absolute(timelinePath))) + "\n";
    if (!pagePath.empty())
        text += "Page      " + printablePath(utf8GenericText(std::filesystem::absolute(pagePath))) + "\n";
    char timing[96];
    std::snprintf(timing, sizeof timing, "Replayed in %.3f s\n", elapsed);
    return text + timing;
}

int runScenario(const RunOptions& options)
{
    Scenario scenario;
    std::string error;
    if (!loadRunScenario(options, scenario, error))
        return fail(error);
    const std::filesystem::path scenarioPath = pathFromUtf8(options.scenario);
    ReplayOptions replayOptions;
    replayOptions.plugin = options.plugin.empty() ? builtPluginPath() : pathFromUtf8(options.plugin);
    replayOptions.progress = !options.noProgress && isatty(fileno(stderr));
    replayOptions.keepFrames = false;
    TimelineOptions timelineOptions;
    if (!options.panel.empty() && !parsePanelIndices(options.panel, replayOptions.panelIndices, error))
        return fail(error);
    if (!options.window.empty() && !parseTimeWindow(options.window, timelineOptions.window.emplace(), error))
        return fail(error);
    const std::filesystem::path tracePath
        = options.trace.empty() ? defaultOutput(scenarioPath, ".csv") : pathFromUtf8(options.trace);
    const std::filesystem::path timelinePath
        = options.timeline.empty() ? defaultOutput(scenarioPath, ".svg") : pathFromUtf8(options.timeline);
    const std::filesystem::path pagePath = pathFromUtf8(options.html);
    std::vector<NamedFile> runOutputs{{options.trace.empty() ? "the trace" : "--trace", tracePath},
        {options.timeline.empty() ? "the timeline" : "--timeline", timelinePath}};
    if (!pagePath.empty())
        runOutputs.push_back({"--html", pagePath});
    const std::string overlap = overlappingOutput(runInputs(scenario, replayOptions, options), runOutputs);
    if (!overlap.empty())
        return fail(overlap);

    RunOutputs outputs;
    outputs.traced = tracePath != "-" || !options.compare.empty();
    outputs.drawn = timelinePath != "-";
    outputs.summarised = !options.quiet && !options.outcome;
    outputs.judged = options.outcome;
    // The outputs are built as the frames go by, so that memory does not grow
    // with the run. The trace's unit columns and the timeline's time span are
    // the whole run's, learnt first by a replay that keeps nothing.
    // An output that cannot be written fails the run before the first replay.
    const auto began = std::chrono::steady_clock::now();
    if (!openRunOutputs(outputs, tracePath, timelinePath, pagePath, options.compare, error))
        return fail(error);
    const bool surveyed = outputs.traced || !pagePath.empty() || (outputs.drawn && !timelineOptions.window);
    if (surveyed && !surveyRun(scenario, replayOptions, outputs.shape, error))
        return fail(error);
    const TimeWindow span
        = timelineOptions.window.value_or(TimeWindow{outputs.shape.firstTime, outputs.shape.lastTime});
    outputs.timeline.emplace(scenario, span.from, span.to, timelineOptions);
    if (!pagePath.empty())
        outputs.page.emplace(scenario, outputs.shape);

    ReplayResult result;
    if (outputs.traced || outputs.drawn || outputs.page || outputs.summarised || outputs.judged)
        replayOptions.afterFrame
            = [&](const HostView&, const FrameRecord& frame) { watchRunFrame(outputs, scenario, frame, result); };
    if (surveyed)
        replayOptions.progressLabel = "replaying (2 of 2)";
    if (!replay(scenario, replayOptions, result, error))
        return fail(error);
    endShape(outputs.replayed, result);
    if (surveyed && !(outputs.replayed == outputs.shape))
        return fail("the plug-in did not run alike on two replays of the scenario (the first sizes the trace and "
                    "the timeline, the second writes them): nothing written");
    if (result.frameLimitReached)
        std::fprintf(stderr, "plugin-host: %s\n", frameLimitText(result.frameCount).c_str());
    if (!result.twinDifference.what.empty())
        std::fprintf(stderr, "plugin-host: no unit's state shown: %s\n", unitsNotShown(result).c_str());
    if (timelineOptions.window && !outputs.timeline->holdsFrames())
        return fail("the window " + options.window + " holds no frame of the run");
    // What will not happen as written: on stderr, and again at the end of the summary.
    std::vector<std::string> warnings = scenario.warnings;
    for (std::string& warning : runWarnings(scenario, result))
        warnings.push_back(std::move(warning));
    for (const std::string& warning : warnings)
        std::fprintf(stderr, "plugin-host: warning: %s\n", warning.c_str());
    if (outputs.judged) {
        const std::string line = outcomeLine(endOutcome(outputs.outcome, result.unitsShown));
        std::fwrite(line.data(), 1, line.size(), stdout);
    }

    if (outputs.traced && result.frameCount == 0)
        appendTraceHeader(outputs.rows, outputs.shape, result.panelIndices);
    flushTrace(outputs);
    if (outputs.drawn)
        outputs.timelineFile.write(outputs.timeline->finish(result));
    if (outputs.page)
        outputs.pageFile.write(outputs.page->finish(result, warnings));
    const double elapsed = std::chrono::duration<double>(std::chrono::steady_clock::now() - began).count();
    if (outputs.traceToFile && !outputs.traceFile.commit(error))
        return fail(error);
    if (outputs.drawn && !outputs.timelineFile.commit(error))
        return fail(error);
    if (outputs.page && !outputs.pageFile.commit(error))
        return fail(error);
    if (outputs.summarised) {
        const std::string text = summaryText(
            scenario, result, outputs, warnings, replayOptions.plugin, tracePath, timelinePath, pagePath, elapsed);
        std::fwrite(text.data(), 1, text.size(), stdout);
    }

    if (options.compare.empty())
        return 0;
    const std::string difference = outputs.comparing ? endTraceComparison(outputs.comparison) : std::string();
    if (outputs.expectedRead != ReadStatus::Read)
        return fail("the expected trace " + printablePath(options.compare) + " "
            + readStatusText(outputs.expectedRead, kMaxTraceFileBytes));
    if (!difference.empty())
        return fail("trace differs from " + printablePath(options.compare) + ": " + difference);
    return 0;
}

int sweepScenario(const SweepCommand& command, const std::string& program)
{
    // The scenario and every cell's changes checked once here, rather than in each run.
    Scenario scenario;
    ScenarioError parseError;
    if (!loadScenario(command.scenario, scenario, parseError))
        return fail(parseError.message);
    SweepOptions options;
    options.scenario = std::filesystem::absolute(command.scenario);
    options.plugin
        = std::filesystem::absolute(command.plugin.empty() ? builtPluginPath() : std::filesystem::path(command.plugin));
    std::error_code missing;
    if (!std::filesystem::exists(options.plugin, missing))
        return fail("no plug-in at " + printablePath(options.plugin.string()));
    std::string error;
    std::vector<double> values;
    if (command.vehicles.empty()) {
        if (!parseNumberList(command.units, 1, kMaxUnits, values, error))
            return fail("--units: " + error);
        for (const double units : values) {
            if (units != static_cast<int32_t>(units))
                return fail("--units: a unit count is a whole number");
            options.units.push_back(static_cast<int32_t>(units));
        }
    }
    for (const std::string& folder : command.vehicles) {
        Scenario copy = scenario;
        if (!setVehicleFolder(copy, folder, error))
            return fail(error);
        options.vehicles.push_back(std::filesystem::absolute(folder));
    }
    if (!parseNumberList(command.speeds, 0.1, 1000.0, options.speeds, error))
        return fail("--speeds: " + error);
    if (!setRunningSpeed(scenario, options.speeds.front(), error))
        return fail(error);
    options.jobs = command.jobs > 0 ? command.jobs : static_cast<int32_t>(std::thread::hardware_concurrency());
    options.progress = !command.noProgress && isatty(fileno(stderr));
    options.replayCommand = program + " run " + printablePath(command.scenario);
    if (!command.plugin.empty())
        options.replayCommand += " --plugin " + printablePath(command.plugin);

    const auto began = std::chrono::steady_clock::now();
    SweepReport report;
    if (!runSweep(options, report, error))
        return fail(error);
    const double elapsed = std::chrono::duration<double>(std::chrono::steady_clock::now() - began).count();

    const std::filesystem::path csvPath
        = command.csv.empty() ? defaultOutput(command.scenario, ".sweep.csv") : std::filesystem::path(command.csv);
    const std::filesystem::path svgPath
        = command.svg.empty() ? defaultOutput(command.scenario, ".sweep.svg") : std::filesystem::path(command.svg);
    const std::string title = "plugin-host sweep of " + std::filesystem::path(command.scenario).filename().string();
    if (csvPath != "-" && !replaceFile(csvPath, formatSweepCsv(report), error))
        return fail(error);
    if (svgPath != "-" && !replaceFile(svgPath, formatSweepSvg(report, title), error))
        return fail(error);

    std::string out = "Sweep of " + printablePath(command.scenario) + ": " + std::to_string(report.rows.size())
        + (report.rows.size() == 1 ? " train x " : " trains x ") + std::to_string(report.speeds.size())
        + (report.speeds.size() == 1 ? " speed\n\n" : " speeds\n\n");
    out += formatSweepMatrix(report) + "\n" + formatSweepWorst(report, options) + "\n";
    if (csvPath != "-")
        out += "CSV       " + printablePath(std::filesystem::absolute(csvPath).generic_string()) + "\n";
    if (svgPath != "-")
        out += "Heat map  " + printablePath(std::filesystem::absolute(svgPath).generic_string()) + "\n";
    char timing[96];
    const size_t runs = report.cells.size();
    std::snprintf(timing, sizeof timing, "%zu %s in %.3f s, %zu at a time\n", runs, runs == 1 ? "run" : "runs", elapsed,
        std::min(runs, static_cast<size_t>(std::clamp(options.jobs, 1, kMostChildren))));
    out += timing;
    std::fwrite(out.data(), 1, out.size(), stdout);
    return sweepPasses(report) ? 0 : 1;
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
