/*
 * Builds the CLI11 parser for plugin-host's commands, binds the options to fields of the caller's
 * CommandLine, and then parses argv straight into them. Options that name files go through Paths,
 * which finds the target field in the header's tables and checks at the end that no row was left
 * out. The commands are registered first, because the two checks made before the parse, for a lone
 * folder and for an unknown first word, ask the parser for their names. After a good parse, the
 * subcommand CLI11 marks as parsed decides which part of the CommandLine counts.
 */
#include "tools/plugin-host/cli/command_line.h"

#include <CLI/CLI.hpp>

#include <cmath>
#include <cstdio>
#include <functional>
#include <stdexcept>
#include <string_view>

#include "harness/files.h"
#include "harness/plugin_library.h"
#include "tools/plugin-host/text/echo.h"
#include "tools/plugin-host/text/failure.h"

namespace {

// A finite number above 0. CLI::PositiveNumber refuses one in a message that
// writes out the largest double, 300 digits long, and lets a NaN through.
const CLI::Validator kAboveZero(
    [](std::string& text) -> std::string {
        // CLI11 takes an empty string as a pass and anything else as the error text. So "0.5"
        // gives an empty string, while "0" converts but fails the last test, and "abc" fails the
        // conversion and leaves the value unused.
        double value = 0.0;
        if (CLI::detail::lexical_cast(text, value) && std::isfinite(value) && value > 0.0)
            return {};
        return "Value " + text + " is not a finite number above 0";
    },
    "POSITIVE");

// A command's options that name files, added from its table: each reads its
// text as UTF-8 into the path the table names. Every row must be added.
template <typename Options> struct Paths {
    CLI::App& command;
    Options& options;
    // A copy of the table, whose length complete() holds the count against.
    const std::vector<PathOption<Options>> rows;
    // Goes up once for each add() that finds its row. CLI11 refuses a second option of the same
    // name on a command, so a count equal to the number of rows means that none was skipped.
    size_t added = 0;

    // The array's length is deduced from the table itself, so a row added in the header is
    // expected here without a number to update.
    template <size_t count> Paths(CLI::App& command, Options& options, const PathOption<Options> (&table)[count])
        : command(command)
        , options(options)
        , rows(table, table + count)
    {
    }

    // Looks the name up in the table and registers a callback that converts the text and stores it
    // in the row's field. The CLI11 option is returned so that the caller can chain calls such as
    // required().
    CLI::Option* add(std::string_view name, const std::string& help)
    {
        for (const PathOption<Options>& row : rows) {
            if (name != row.name)
                continue;
            ++added;
            // A row sets one of its two member pointers. `--vehicle` of sweep has a null `path`
            // and a `paths` instead, so it falls through to the list below.
            if (row.path) {
                // The callback keeps this reference and writes through it during app.parse(), so
                // the options object must stay in place until the parse is over.
                std::filesystem::path& path = options.*row.path;
                return command.add_option_function<std::string>(
                    row.name, [&path](const std::string& text) { path = pathFromUtf8(text); }, help);
            }
            std::vector<std::filesystem::path>& paths = options.*row.paths;
            return command.add_option_function<std::vector<std::string>>(
                row.name,
                [&paths](const std::vector<std::string>& texts) {
                    // CLI11 hands over the values together, so the list is replaced by what the
                    // command line gave rather than added to what the field held before.
                    paths.clear();
                    for (const std::string& text : texts)
                        paths.push_back(pathFromUtf8(text));
                },
                help);
        }
        // This is a mistake in the program, not in the user's input. The commands are all built on
        // each start, so it shows whichever command was asked for, and it leaves readCommandLine
        // because it is thrown outside the try block.
        throw std::logic_error("plugin-host " + command.get_name() + " " + std::string(name)
            + " names a file but is not in the command's table of such options");
    }

    // Every row of the table is an option of the command.
    void complete() const
    {
        // Sweep's table has five rows, for example, so four calls of add() end here with an
        // exception.
        if (added != rows.size())
            throw std::logic_error("plugin-host " + command.get_name()
                + ": an option in the table of those that name files is not on the command line");
    }
};

// A command's name stays the command even where a folder of that name lies
// (`plugin-host journal` at the top of the source tree); the names come from
// the command line itself, so a new command cannot be left out.
bool isFolderAlone(int argc, const char* const* argv, const CLI::App& app)
{
    // With an error code, is_directory does not throw for a path it cannot examine. It returns
    // false, and the argument goes on to the ordinary parse.
    std::error_code error;
    // An argc of 2 is the program's name and one argument. A leading '-' marks an option such as
    // --help, which is left to the parser.
    if (argc != 2 || argv[1][0] == '-')
        return false;
    // The filter that accepts everything matters: without one, get_subcommands returns the
    // subcommands already parsed, and before the parse there are none.
    for (const CLI::App* command : app.get_subcommands([](const CLI::App*) { return true; }))
        if (command->get_name() == argv[1])
            return false;
    return std::filesystem::is_directory(pathFromUtf8(argv[1]), error);
}

} // namespace

// When this returns true, `status` is left as the caller had it. When it returns false, `status`
// is kExitCommandLine for a refusal, or what CLI11 gives for help and the version.
bool readCommandLine(int argc, const char* const* argv, CommandLine& line, int& status)
{
    CLI::App app{"plugin-host: replays a journey through a build of the MainCircuit plug-in, calling its exports "
                 "as the train simulator does, and writes a CSV trace, an SVG timeline and a summary."};
    // Exactly one command must be given. The chain that picks line.command after the parse relies
    // on this, as it ends in Check without testing for it.
    app.require_subcommand(1);
    app.set_version_flag("--version", std::string("plugin-host ") + MC_VERSION);
    // Paths under Wine begin with '/': never read them as Windows-style options.
    app.allow_windows_style_options(false);

    RunOptions& run = line.run;
    CLI::App* runCommand = app.add_subcommand("run", "replay a scenario file");
    Paths<RunOptions> runPaths{*runCommand, run, kRunPathOptions};
    runPaths.add("scenario", "scenario file")->required();
    runPaths.add("--plugin", std::string("plug-in binary (default: ") + kPluginFileName + " beside plugin-host)");
    runPaths.add("--trace", "CSV trace to write (default: SCENARIO.csv here; - for none)");
    runPaths.add("--timeline", "SVG timeline to write (default: SCENARIO.svg here; - for none)");
    runPaths.add("--html",
        "interactive timeline page to write: zoom through the run and read every value at any "
        "frame (default: none)");
    runPaths.add("--compare", "expected CSV trace: exit 1 and name the first differing frame and column on a mismatch");
    runCommand->add_option("--panel", run.panel,
        "further panel indices to add to the trace, such as 2,248,78..81 (inputs, and indices the module must leave "
        "alone)");
    runCommand->add_option("--window", run.window,
        "the part of the run the timeline draws, FROM..TO in simulation time, such as 60s..90s");
    runCommand->add_option("--units", run.units, "replay with MainCircuit.ini given this many units (1 to 4)")
        ->check(CLI::Range(1, 4));
    runPaths.add("--vehicle", "read the vehicle files from this folder instead");
    runCommand->add_option("--speed", run.speed, "replace every forward speed statement with this speed in km/h")
        ->check(kAboveZero);
    CLI::Option* runMove = runCommand->add_option(
        "--move", run.move, "the scenario line that places a beacon at a location: place it at --at instead");
    // The two options depend on each other: --move alone is refused, and so is --at alone. The
    // second dependency is given by name and looked up at once, so it has to come after --at has
    // been added.
    runMove->check(kAboveZero);
    runCommand->add_option("--at", run.at, "where --move places its beacon, in metres")->needs(runMove);
    runMove->needs("--at");
    // The sweep's own: one outcome line on stdout instead of the outputs.
    runCommand->add_flag("--outcome", run.outcome)->group("");
    // An empty group keeps an option out of the help text, while the parser still accepts it.
    runCommand->add_option("--sweep-parent", run.sweepParent)->group("");
    runCommand->add_flag("--quiet,-q", run.quiet, "no summary");
    runCommand->add_flag("--no-progress", run.noProgress, "no progress line, even on a terminal");
    // Must come after the last add() for this command, since a check made earlier would count too
    // few rows and throw.
    runPaths.complete();

    // Replay has the same type of options as run but its own object, so the values of a replay
    // land in line.replay and line.run keeps its defaults.
    RunOptions& replay = line.replay;
    CLI::App* replayCommand = app.add_subcommand("replay",
        "replay a recorded journal, every frame held to what the module returned in the simulator; the outputs of "
        "run");
    Paths<RunOptions> replayPaths{*replayCommand, replay, kReplayPathOptions};
    replayPaths.add("journal", "journal file, as the recorder wrote it")->required();
    replayPaths.add("--plugin", "plug-in binary (as for run): a fixed build replays the same drive");
    replayPaths.add("--trace", "CSV trace to write (default: JOURNAL.csv here; - for none)");
    replayPaths.add("--timeline", "SVG timeline to write (default: JOURNAL.svg here; - for none)");
    replayPaths.add("--html", "interactive timeline page to write, as for run (default: none)");
    replayPaths.add("--compare", "expected CSV trace, as for run");
    replayCommand->add_option("--panel", replay.panel, "further panel indices to add to the trace (as for run)");
    replayCommand->add_option("--window", replay.window, "the part of the drive the timeline draws, such as 60s..90s");
    replayCommand->add_flag("--quiet,-q", replay.quiet, "no summary");
    replayCommand->add_flag("--no-progress", replay.noProgress, "no progress line, even on a terminal");
    replayPaths.complete();

    JournalCommand& journal = line.journal;
    CLI::App* journalCommand = app.add_subcommand("journal", "show what a recorded journal holds");
    // Exactly one action is required here too, which lets the choice of journal.action end in
    // ToScenario untested.
    journalCommand->require_subcommand(1);
    CLI::App* dumpCommand = journalCommand->add_subcommand("dump", "every call, one a line, with what it returned");
    Paths<JournalCommand> dumpPaths{*dumpCommand, journal, kJournalPathOptions};
    dumpPaths.add("journal", "journal file")->required();
    dumpCommand->add_option(
        "--window", journal.window, "only the frames of FROM..TO, such as 60s..62s, and the calls before each");
    dumpPaths.complete();
    CLI::App* infoCommand
        = journalCommand->add_subcommand("info", "its length, frames, versions, INI files, beacons and how it ends");
    // Dump and info use the same table and write to the same JournalCommand, but each needs its
    // own Paths, because the count belongs to one subcommand. Just one of them is parsed, so they
    // do not overwrite each other's values.
    Paths<JournalCommand> infoPaths{*infoCommand, journal, kJournalPathOptions};
    infoPaths.add("journal", "journal file")->required();
    infoPaths.complete();
    CLI::App* cutCommand = journalCommand->add_subcommand(
        "to-scenario", "a part of the drive as a scenario file, to edit and keep as a test");
    Paths<JournalCommand> cutPaths{*cutCommand, journal, kToScenarioPathOptions};
    cutPaths.add("journal", "journal file")->required();
    // Shares its field with the --window of dump.
    cutCommand->add_option("--window", journal.window, "the frames of FROM..TO, such as 60s..120s (default: all)");
    cutPaths.add("--output", "scenario file to write (default: - for stdout)");
    cutPaths.complete();

    SweepCommand& sweep = line.sweep;
    CLI::App* sweepCommand = app.add_subcommand(
        "sweep", "replay a scenario for every train and speed at once and report each run's outcome");
    Paths<SweepCommand> sweepPaths{*sweepCommand, sweep, kSweepPathOptions};
    sweepPaths.add("scenario", "scenario file")->required();
    sweepPaths.add("--plugin", "plug-in binary (as for run)");
    sweepCommand->add_option("--units", sweep.units, "unit counts, such as 1,2,3,4 or 1..4 (default: 1,2,3,4)");
    sweepCommand->add_option(
        "--speeds", sweep.speeds, "speeds in km/h, such as 30,60,90 or 10..160/10 (default: 10..160/10)");
    sweepPaths.add("--vehicle", "vehicle folders, one row each, instead of --units");
    CLI::Option* sweepMove = sweepCommand->add_option("--move", sweep.move,
        "the scenario line that places a beacon at a location: the columns become the places of --at");
    sweepMove->check(kAboveZero);
    sweepCommand->add_option("--at", sweep.at, "where --move places its beacon, in metres, such as 950..1060/5")
        ->needs(sweepMove);
    sweepMove->needs("--at");
    sweepCommand->add_option("--jobs,-j", sweep.jobs, "runs at once (default: one per core)")
        ->check(CLI::Range(1, 256));
    sweepCommand
        ->add_option("--run-limit", sweep.runLimit,
            "seconds a run may take before it is ended as hung (default: 30 s and 100 us a frame it may run)")
        ->check(CLI::Range(0.1, 1e6));
    sweepPaths.add("--csv", "CSV of every run to write (default: SCENARIO.sweep.csv here; - for none)");
    sweepPaths.add("--svg", "SVG heat map to write (default: SCENARIO.sweep.svg here; - for none)");
    sweepCommand->add_flag("--no-progress", sweep.noProgress, "no progress bar, even on a terminal");
    sweepPaths.complete();

    CheckCommand& check = line.check;
    CLI::App* checkCommand = app.add_subcommand("check",
        "show how the module reads OLM_CT.ini and MainCircuit.ini in vehicle folders and flag every mistake; exit 0 "
        "when nothing is flagged, 1 when anything is, 2 when a folder cannot be read");
    Paths<CheckCommand> checkPaths{*checkCommand, check, kCheckPathOptions};
    // The row points to a list, so several folders can follow, and required() asks for at least
    // one.
    checkPaths.add("folders", "folders that hold a vehicle's INI files")->required();
    checkCommand->add_option("--format", check.format, "text (default) or json: one document for all folders")
        ->check(CLI::IsMember({"text", "json"}));
    checkPaths.complete();

    // Has to run after the commands are registered, as their names take precedence over folders,
    // and before the parse, which would refuse a bare folder. The fields are filled by hand here
    // because no callback runs.
    if (isFolderAlone(argc, argv, app)) {
        line.command = CommandLine::Command::Check;
        line.check.folders = {pathFromUtf8(argv[1])};
        line.folderAlone = true;
        line.program = printablePath(argv[0]);
        return true;
    }

    // A first word that is no option and no command is named as such, rather than as a missing command.
    if (argc > 1 && argv[1][0] != '-') {
        std::string commands;
        // The loop does not stop at a match, because the same pass collects the names for the
        // message: "run, replay, journal, sweep, check".
        bool known = false;
        for (const CLI::App* command : app.get_subcommands([](const CLI::App*) { return true; })) {
            commands += (commands.empty() ? "" : ", ") + command->get_name();
            known = known || command->get_name() == argv[1];
        }
        if (!known) {
            std::fprintf(stderr,
                "plugin-host: unknown command '%s'; the commands are %s\nRun with --help for more information.\n",
                printable(argv[1]).c_str(), commands.c_str());
            status = kExitCommandLine;
            return false;
        }
    }
    try {
        // The bound fields are written during this call. CLI11 also throws for --help and
        // --version, with an exit code of 0, which is how the handler tells them from errors.
        app.parse(argc, argv);
    } catch (const CLI::ParseError& failure) {
        // Help and the version print as CLI11 prints them; an error shows what it quotes escaped and cut.
        if (failure.get_exit_code() == 0) {
            // exit() prints the help or the version and returns the code to end with.
            status = app.exit(failure);
            return false;
        }
        std::fprintf(stderr, "%s\nRun with --help for more information.\n", printablePath(failure.what()).c_str());
        status = kExitCommandLine;
        return false;
    }

    // A program can be started with an empty argv, hence the fallback name.
    line.program = printablePath(argc > 0 ? argv[0] : "plugin-host");
    // A CLI11 App converts to true once it has been parsed. Exactly one command is, so the order
    // of the tests does not matter.
    line.command = *runCommand ? CommandLine::Command::Run
        : *replayCommand       ? CommandLine::Command::Replay
        : *journalCommand      ? CommandLine::Command::Journal
        : *sweepCommand        ? CommandLine::Command::Sweep
                               : CommandLine::Command::Check;
    // This is set for the other commands too: after `run` neither test holds and the action
    // becomes ToScenario. It has a meaning only when line.command is Journal.
    journal.action = *dumpCommand ? JournalCommand::Action::Dump
        : *infoCommand            ? JournalCommand::Action::Info
                                  : JournalCommand::Action::ToScenario;
    return true;
}
