// plugin-host journal: what a recorded journal holds, without replaying it.
// `dump` writes every call, `info` what the session was, `to-scenario` a
// part of the drive as a scenario file.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>

struct JournalCommand {
    enum class Action : uint8_t { Dump, Info, ToScenario };
    Action action = Action::Info;
    std::filesystem::path journal;
    std::string window; // FROM..TO in simulation time; the whole session when empty
    std::filesystem::path output; // to-scenario: the file written ("-": stdout)
};

// The command, given its options as the command line set them; the exit status.
int runJournalCommand(const JournalCommand& command);
