// plugin-host's command line: every command and its options, read into that
// command's own options. The command line comes in UTF-8 on every system; an
// option that names a file or a folder is turned into a path here, once, so
// that no command ever holds one as text. The tables below are the one list of
// those options: the command line is built from them, and a test can walk them.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "tools/plugin-host/check/check.h"
#include "tools/plugin-host/journal/command.h"
#include "tools/plugin-host/run/command.h"
#include "tools/plugin-host/sweep/command.h"

enum class PathKind : uint8_t { File, Folder };
enum class PathUse : uint8_t { Read, Written };

// An option of a command that names a file or a folder, and where its path goes.
template <typename Options> struct PathOption {
    const char* name; // the long option, or the name of a positional argument
    PathKind kind;
    PathUse use;
    bool dashForNone; // "-" stands for no file: the output is not written
    std::filesystem::path Options::*path = nullptr; // an option given once
    std::vector<std::filesystem::path> Options::*paths = nullptr; // one given any number of times
};

inline constexpr PathOption<RunOptions> kRunPathOptions[] = {
    {"scenario", PathKind::File, PathUse::Read, false, &RunOptions::scenario},
    {"--plugin", PathKind::File, PathUse::Read, false, &RunOptions::plugin},
    {"--trace", PathKind::File, PathUse::Written, true, &RunOptions::trace},
    {"--timeline", PathKind::File, PathUse::Written, true, &RunOptions::timeline},
    {"--html", PathKind::File, PathUse::Written, true, &RunOptions::html},
    {"--compare", PathKind::File, PathUse::Read, false, &RunOptions::compare},
    {"--vehicle", PathKind::Folder, PathUse::Read, false, &RunOptions::vehicle},
};

// `replay` fills the options of `run`, with the journal in place of the scenario.
inline constexpr PathOption<RunOptions> kReplayPathOptions[] = {
    {"journal", PathKind::File, PathUse::Read, false, &RunOptions::journal},
    {"--plugin", PathKind::File, PathUse::Read, false, &RunOptions::plugin},
    {"--trace", PathKind::File, PathUse::Written, true, &RunOptions::trace},
    {"--timeline", PathKind::File, PathUse::Written, true, &RunOptions::timeline},
    {"--html", PathKind::File, PathUse::Written, true, &RunOptions::html},
    {"--compare", PathKind::File, PathUse::Read, false, &RunOptions::compare},
};

inline constexpr PathOption<JournalCommand> kJournalPathOptions[] = {
    {"journal", PathKind::File, PathUse::Read, false, &JournalCommand::journal},
};

inline constexpr PathOption<JournalCommand> kToScenarioPathOptions[] = {
    {"journal", PathKind::File, PathUse::Read, false, &JournalCommand::journal},
    {"--output", PathKind::File, PathUse::Written, true, &JournalCommand::output},
};

inline constexpr PathOption<SweepCommand> kSweepPathOptions[] = {
    {"scenario", PathKind::File, PathUse::Read, false, &SweepCommand::scenario},
    {"--plugin", PathKind::File, PathUse::Read, false, &SweepCommand::plugin},
    {"--vehicle", PathKind::Folder, PathUse::Read, false, nullptr, &SweepCommand::vehicles},
    {"--csv", PathKind::File, PathUse::Written, true, &SweepCommand::csv},
    {"--svg", PathKind::File, PathUse::Written, true, &SweepCommand::svg},
};

inline constexpr PathOption<CheckCommand> kCheckPathOptions[] = {
    {"folders", PathKind::Folder, PathUse::Read, false, nullptr, &CheckCommand::folders},
};

// What the command line asks for.
struct CommandLine {
    enum class Command : uint8_t { Run, Replay, Journal, Sweep, Check };
    Command command = Command::Run;
    RunOptions run;
    RunOptions replay;
    JournalCommand journal;
    SweepCommand sweep;
    CheckCommand check;
    std::string program; // how the program was called, printable: the sweep's replay commands begin with it
    // Given a folder and nothing else, as Explorer runs a program that a
    // folder is dropped on: the folder is checked.
    bool folderAlone = false;
};

// Reads `argv` (UTF-8). True with `line` set when a command is to run; false
// with `status` the exit status when the command line was refused or asked for
// help or the version, what it had to say printed already.
bool readCommandLine(int argc, const char* const* argv, CommandLine& line, int& status);
