// A recorded session played again through a private copy of a built module:
// every call as the host made it, the INI files written beside the copy as
// they were at each Load and Initialize, and everything the module returns
// compared with what the recorded module returned.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>

#include "harness/plugin_library.h"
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

// The pieces of a replay, for a host that makes each call on more than one
// module (plugin-host runs its twin beside the loaded copy).

// What a call returned: GetPluginVersion's version, Elapse's handles.
struct ReplayedCall {
    int32_t version = 0;
    HandleSet handles{};
};
// Makes `call` on `module`. For an Elapse the arrays are first set as the
// host handed them over, whatever the module left in them, and hold what it
// leaves after.
ReplayedCall makeRecordedCall(
    const PluginExports& module, const journal::Call& call, journal::Array& panel, journal::Array& sound);
// Where the call's outputs part from what the recorded module returned, such
// as "panel[62]: recorded 575, replayed 574"; empty when they agree.
std::string recordedDifference(
    const journal::Call& call, const ReplayedCall& replayed, const journal::Array& panel, const journal::Array& sound);
// The INI files as a Load or an Initialize found them, written into `folder`
// (a file that was missing is removed).
void placeRecordedIniFiles(const std::filesystem::path& folder, const std::vector<journal::IniFile>& files);
