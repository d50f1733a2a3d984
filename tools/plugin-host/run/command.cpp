#include "tools/plugin-host/run/command.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <optional>

#if defined(_WIN32)
#include <io.h>
#define isatty _isatty
#define fileno _fileno
#else
#include <unistd.h>
#endif

#include "harness/files.h"
#include "harness/private_module.h"
#include "tools/plugin-host/outputs/outcome.h"
#include "tools/plugin-host/outputs/paths.h"
#include "tools/plugin-host/outputs/summary.h"
#include "tools/plugin-host/outputs/timeline_page.h"
#include "tools/plugin-host/outputs/timeline_svg.h"
#include "tools/plugin-host/outputs/trace.h"
#include "tools/plugin-host/outputs/warnings.h"
#include "tools/plugin-host/replay/journal.h"
#include "tools/plugin-host/replay/replay.h"
#include "tools/plugin-host/scenario/scenario.h"
#include "tools/plugin-host/scenario/variants.h"
#include "tools/plugin-host/text/echo.h"
#include "tools/plugin-host/text/failure.h"
#include "tools/plugin-host/text/formats.h"

namespace {

// Every file the run reads, for the outputs to be held apart from.
std::vector<NamedFile> runInputs(
    const Scenario& scenario, const ReplayOptions& replayOptions, const RunOptions& options)
{
    std::vector<NamedFile> inputs = scenarioInputs(scenario);
    if (!options.journal.empty())
        inputs.front() = {"the journal", scenario.file};
    inputs.push_back({"the plug-in", replayOptions.plugin});
    if (!options.compare.empty())
        inputs.push_back({"the --compare file", options.compare});
    return inputs;
}

// The scenario as the command line changes it for one cell of a sweep.
bool loadRunScenario(const RunOptions& options, Scenario& scenario, std::string& error)
{
    ScenarioError parseError;
    if (!loadScenario(options.scenario, scenario, parseError)) {
        error = parseError.message;
        return false;
    }
    return (options.vehicle.empty() || setVehicleFolder(scenario, options.vehicle, error))
        && (options.units <= 0 || setUnitCount(scenario, options.units, error))
        && (options.speed <= 0.0 || setRunningSpeed(scenario, options.speed, error))
        && (options.move <= 0 || moveBeacon(scenario, options.move, options.at, error));
}

// What a run replays: a scenario, or a recorded journal with how it held up
// against the recording.
struct RunSource {
    const Scenario& scenario;
    std::string journal; // the journal's bytes, for `replay`
    JournalComparison comparison{};

    bool replayOnce(const ReplayOptions& options, ReplayResult& result, std::string& error)
    {
        return journal.empty() ? replay(scenario, options, result, error)
                               : replayJournalFrames(journal, scenario, options, result, comparison, error);
    }
};

// The journal read and made into the scenario the outputs read.
bool loadRunJournal(const RunOptions& options, Scenario& scenario, std::string& journal, std::string& error)
{
    const ReadStatus read = readRegularFile(options.journal, kMaxJournalBytes, journal);
    if (read != ReadStatus::Read) {
        error
            = "the journal " + printablePath(utf8Text(options.journal)) + " " + readStatusText(read, kMaxJournalBytes);
        return false;
    }
    if (journalScenario(options.journal, journal, scenario, error))
        return true;
    error = printablePath(utf8Text(options.journal)) + ": " + error;
    return false;
}

// The line on how the replay held up against the recording.
std::string comparisonText(const JournalComparison& comparison, const ReplayResult& result)
{
    if (comparison.differs) {
        const FrameRecord& frame = result.lastFrame;
        return "frame " + std::to_string(comparison.differingFrame) + " (" + formatSeconds(frame.time) + ", "
            + formatMetres(frame.location) + ") differs from the recording: " + comparison.difference;
    }
    std::string text = "replayed " + std::to_string(comparison.frames) + " frames, identical";
    if (comparison.ending != journal::Status::Ended)
        text += " up to the last complete one: " + comparison.endingText;
    return text;
}

// A first replay that keeps nothing: how long the run is and how many units it shows.
bool surveyRun(RunSource& source, ReplayOptions options, RunShape& shape, std::string& error)
{
    options.afterFrame = [&shape](const HostView&, const FrameRecord& frame) { watchShape(shape, frame); };
    options.progressLabel = "replaying (1 of 2)";
    ReplayResult result;
    if (!source.replayOnce(options, result, error))
        return false;
    endShape(shape, result);
    return true;
}

// A run's outputs, each fed as the frames go by: the trace to its file and to
// the --compare check a piece at a time, the timeline, the summary, the outcome.
struct RunOutputs {
    RunShape shape; // the first replay's, when it was needed
    RunShape replayed; // the second's, to be held to it
    bool surveyed = false; // the first replay was made
    bool traced = false;
    bool drawn = false;
    bool summarised = false;
    bool judged = false; // the sweep's outcome
    bool seen = false; // any of the above, or a window, takes the frames
    std::string rows; // of the trace, not yet written
    CommandOutputs files; // the trace, the timeline, then the page
    OutputFile* traceFile = nullptr; // when the trace is written
    InputFile expected;
    ReadStatus expectedRead = ReadStatus::Read;
    bool comparing = false;
    TraceComparison comparison;
    std::optional<TimelineBuilder> timeline;
    std::optional<TimelinePage> page;
    // Seen by every run, whichever outputs draw it: a window that holds no frame is refused.
    std::optional<TimeWindow> window;
    bool windowHeld = false;
    SummaryWatch summary;
    OutcomeWatch outcome;
    CauseWatch causes;
    MoveWatch moves;
};

void flushTrace(RunOutputs& outputs)
{
    if (outputs.traceFile)
        outputs.traceFile->write(outputs.rows);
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

// What the outputs someone sees take of a frame.
void watchSeenFrame(RunOutputs& outputs, const Scenario& scenario, const FrameRecord& frame, const ReplayResult& soFar)
{
    const uint32_t index = soFar.frameCount - 1;
    if (outputs.surveyed)
        watchShape(outputs.replayed, frame);
    if (outputs.window && frame.time >= outputs.window->from && frame.time <= outputs.window->to)
        outputs.windowHeld = true;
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

void watchRunFrame(RunOutputs& outputs, const Scenario& scenario, const HostView& view, const FrameRecord& frame,
    const ReplayResult& soFar)
{
    watchCauses(outputs.causes, scenario, view, frame, soFar);
    watchMoves(outputs.moves, scenario, frame, soFar);
    // A run with no output to see (`run -q` with every file `-`) passes them all by at once.
    if (outputs.seen)
        watchSeenFrame(outputs, scenario, frame, soFar);
}

// The files the outputs go to, held against the inputs and opened before the
// first frame; none is there to be seen until the run has ended well.
bool openRunOutputs(RunOutputs& outputs, const std::vector<NamedFile>& inputs, const std::vector<NamedFile>& files,
    const std::filesystem::path& compare, std::string& error)
{
    if (!outputs.files.open(inputs, files, error))
        return false;
    outputs.traceFile = outputs.files.file(0);
    // An expected trace that cannot be read fails the run once its outputs are written.
    if (!compare.empty()) {
        outputs.expectedRead = outputs.expected.open(compare, kMaxTraceFileBytes);
        outputs.comparing = outputs.expectedRead == ReadStatus::Read;
        outputs.comparison.read = [&outputs](char* into, size_t room) {
            const std::ptrdiff_t read = outputs.expected.read(into, room);
            if (read < 0)
                outputs.expectedRead = ReadStatus::Failed;
            return read < 0 ? size_t{0} : static_cast<size_t>(read);
        };
    }
    return true;
}

// A recorder writes its journals beside the copy it runs from, which goes
// with the run: without a folder named for them they are lost unseen.
bool recorderJournalsLost(const std::filesystem::path& plugin)
{
    const char* folder = std::getenv("MAINCIRCUIT_JOURNAL_FOLDER");
    std::error_code failure;
    return (folder == nullptr || folder[0] == '\0')
        && std::filesystem::is_regular_file(realModuleBeside(plugin), failure);
}

// The summary, the warnings after it and where the outputs went.
std::string summaryText(const RunSource& source, const ReplayResult& result, RunOutputs& outputs,
    const std::vector<std::string>& warnings, const std::filesystem::path& plugin,
    const std::filesystem::path& tracePath, const std::filesystem::path& timelinePath,
    const std::filesystem::path& pagePath, double elapsed)
{
    std::string text = formatSummary(source.scenario, result, outputs.summary, &outputs.causes);
    // The summary's first line names what was replayed.
    if (!source.journal.empty() && text.rfind("Scenario ", 0) == 0)
        text.replace(0, 9, "Journal  ");
    if (!warnings.empty())
        text += "\nWarnings\n";
    for (const std::string& warning : warnings)
        text += "  " + warning + "\n";
    if (!source.journal.empty())
        text += "\nJournal   " + comparisonText(source.comparison, result) + "\n";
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

} // namespace

int runScenario(const RunOptions& options)
{
    Scenario scenario;
    std::string error;
    RunSource source{scenario, {}};
    if (options.journal.empty() ? !loadRunScenario(options, scenario, error)
                                : !loadRunJournal(options, scenario, source.journal, error))
        return fail(error);
    const std::filesystem::path& named = options.journal.empty() ? options.scenario : options.journal;
    ReplayOptions replayOptions;
    replayOptions.plugin = options.plugin.empty() ? builtPluginPath() : options.plugin;
    replayOptions.progress = !options.noProgress && isatty(fileno(stderr));
    replayOptions.keepFrames = false;
    TimelineOptions timelineOptions;
    if (!options.panel.empty() && !parsePanelIndices(options.panel, replayOptions.panelIndices, error))
        return fail(error);
    if (!options.window.empty() && !parseTimeWindow(options.window, timelineOptions.window.emplace(), error))
        return fail(error);
    const std::filesystem::path tracePath = options.trace.empty() ? defaultOutput(named, ".csv") : options.trace;
    const std::filesystem::path timelinePath
        = options.timeline.empty() ? defaultOutput(named, ".svg") : options.timeline;
    const std::filesystem::path pagePath = options.html == "-" ? std::filesystem::path() : options.html;
    // The trace, the timeline, then the page: the order of `RunOutputs::files`.
    const std::vector<NamedFile> outputFiles{{options.trace.empty() ? "the trace" : "--trace", tracePath},
        {options.timeline.empty() ? "the timeline" : "--timeline", timelinePath},
        {"--html", pagePath.empty() ? std::filesystem::path("-") : pagePath}};

    RunOutputs outputs;
    outputs.traced = tracePath != "-" || !options.compare.empty();
    outputs.drawn = timelinePath != "-";
    outputs.summarised = !options.quiet && !options.outcome;
    outputs.judged = options.outcome;
    outputs.window = timelineOptions.window;
    replayOptions.framesInFull
        = outputs.traced || outputs.drawn || !pagePath.empty() || outputs.summarised || outputs.judged;
    // The outputs are built as the frames go by, so that memory does not grow
    // with the run. The trace's unit columns and the timeline's time span are
    // the whole run's, learnt first by a replay that keeps nothing.
    // An output that cannot be written fails the run before the first replay.
    const auto began = std::chrono::steady_clock::now();
    if (!openRunOutputs(outputs, runInputs(scenario, replayOptions, options), outputFiles, options.compare, error))
        return fail(error);
    const bool surveyed = outputs.traced || !pagePath.empty() || (outputs.drawn && !timelineOptions.window);
    outputs.surveyed = surveyed;
    if (surveyed && !surveyRun(source, replayOptions, outputs.shape, error))
        return fail(error);
    const TimeWindow span
        = timelineOptions.window.value_or(TimeWindow{outputs.shape.firstTime, outputs.shape.lastTime});
    outputs.timeline.emplace(scenario, span.from, span.to, timelineOptions);
    if (!pagePath.empty())
        outputs.page.emplace(scenario, outputs.shape, timelineOptions.window);
    outputs.seen = outputs.surveyed || outputs.window || outputs.traced || outputs.drawn || outputs.page
        || outputs.summarised || outputs.judged;

    ReplayResult result;
    replayOptions.afterFrame = [&](const HostView& view, const FrameRecord& frame) {
        watchRunFrame(outputs, scenario, view, frame, result);
    };
    if (surveyed)
        replayOptions.progressLabel = "replaying (2 of 2)";
    if (!source.replayOnce(replayOptions, result, error))
        return fail(error);
    endShape(outputs.replayed, result);
    if (surveyed && !(outputs.replayed == outputs.shape))
        return fail("the plug-in did not run alike on two replays of the scenario (the first sizes the trace and "
                    "the timeline, the second writes them): nothing written");
    if (!result.twinDifference.what.empty())
        std::fprintf(stderr, "plugin-host: no unit's state shown: %s\n", unitsNotShown(result).c_str());
    if (outputs.window && !outputs.windowHeld)
        return fail("the window " + options.window + " holds no frame of the run");
    // What will not happen as written: on stderr, and again at the end of the summary.
    std::vector<std::string> warnings = scenario.warnings;
    if (!options.outcome && recorderJournalsLost(replayOptions.plugin))
        warnings.push_back("the plug-in is a recorder ("
            + printablePath(utf8Text(realModuleBeside(replayOptions.plugin)))
            + " is beside it) and MAINCIRCUIT_JOURNAL_FOLDER is not set: its journal went to plugin-host's private "
              "copy and was removed with it");
    for (std::string& warning : source.journal.empty() ? runWarnings(scenario, result) : source.comparison.notes)
        warnings.push_back(std::move(warning));
    for (std::string& warning : causeWarnings(scenario, outputs.causes))
        warnings.push_back(std::move(warning));
    for (std::string& warning : moveWarnings(scenario, outputs.moves))
        warnings.push_back(std::move(warning));
    for (const std::string& warning : warnings)
        std::fprintf(stderr, "plugin-host: warning: %s\n", warning.c_str());
    if (outputs.judged) {
        const std::string line = outcomeLine(endOutcome(outputs.outcome, result.unitsShown, &outputs.causes));
        std::fwrite(line.data(), 1, line.size(), stdout);
    }

    if (outputs.traced && result.frameCount == 0)
        appendTraceHeader(outputs.rows, outputs.shape, result.panelIndices);
    flushTrace(outputs);
    if (outputs.drawn)
        outputs.files.file(1)->write(timelineSvg(outputs.timeline->finish(result, &outputs.causes)));
    if (outputs.page)
        outputs.files.file(2)->write(outputs.page->finish(result, &outputs.causes));
    const double elapsed = std::chrono::duration<double>(std::chrono::steady_clock::now() - began).count();
    if (!outputs.files.commit(error))
        return fail(error);
    if (outputs.summarised) {
        const std::string text = summaryText(
            source, result, outputs, warnings, replayOptions.plugin, tracePath, timelinePath, pagePath, elapsed);
        std::fwrite(text.data(), 1, text.size(), stdout);
    }

    if (!source.journal.empty()) {
        const std::string held = comparisonText(source.comparison, result);
        if (source.comparison.differs || source.comparison.ending == journal::Status::Damaged)
            return fail(held);
        if (!outputs.summarised && !outputs.judged)
            std::fprintf(stdout, "%s\n", held.c_str());
    }
    // A run that could not reach its end fails, its outputs written for a look at where it stopped.
    if (result.frameLimitReached)
        return fail(frameLimitText(result.frameCount));
    if (result.timeLimitReached)
        return fail("stopped after " + std::to_string(kTimeLimitHours)
            + " hours of simulated time: the 'until' was never reached");
    if (result.untilOutOfReach)
        return fail(untilOutOfReachText(scenario, result));
    if (options.compare.empty())
        return 0;
    const std::string difference = outputs.comparing ? endTraceComparison(outputs.comparison) : std::string();
    if (outputs.expectedRead != ReadStatus::Read)
        return fail("the expected trace " + printablePath(utf8Text(options.compare)) + " "
            + readStatusText(outputs.expectedRead, kMaxTraceFileBytes));
    if (!difference.empty())
        return fail("trace differs from " + printablePath(utf8Text(options.compare)) + ": " + difference);
    return 0;
}
