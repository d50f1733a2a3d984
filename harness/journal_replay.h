// A recorded session played again through a private copy of a built module:
// every call as the host made it, the INI files written beside the copy as
// they were at each Load and Initialize, and everything the module returns
// compared with what the recorded module returned.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>

#include "journal/reader.h"

struct ReplayOutcome {
    bool identical = false; // every output equal, and the journal read to its end
    uint64_t calls = 0;
    uint64_t frames = 0; // Elapse calls compared
    // The first difference: the call, its frame, and what differs
    // ("panel[62]: recorded 575, replayed 574"); empty when none.
    bool differs = false;
    uint64_t differingCall = 0;
    uint64_t differingFrame = 0;
    std::string difference;
    journal::Status ending = journal::Status::Reading;
    std::string endingText; // the reader's last word on the journal
    std::vector<std::string> notes;
};

// Replays `journalBytes` through a fresh copy of `plugin` in `folder` (a scratch
// folder when empty); false with the reason in `error` when the journal cannot
// be read or the module cannot be loaded. `eachCall`, when given, sees every
// call after it has been made and compared.
bool replayJournal(std::string journalBytes, const std::filesystem::path& plugin, ReplayOutcome& outcome,
    std::string& error, const std::filesystem::path& folder = {},
    const std::function<void(const journal::Call&)>& eachCall = {});
