// A recorded journal replayed through a plug-in binary, the twin beside it:
// every call as the simulator made it, the recorded INI files put beside the
// private copy at each Load and Initialize, one frame record per Elapse for
// the outputs, and each frame held to what the recorded module returned.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "journal/reader.h"
#include "tools/plugin-host/replay/replay.h"
#include "tools/plugin-host/scenario/scenario.h"

// Largest journal read: the recorder stops at 256 MB.
inline constexpr size_t kMaxJournalBytes = size_t{1} << 30;

// How the replay held up against the recording, and how the journal ends.
struct JournalComparison {
    uint64_t frames = 0; // frames compared
    bool differs = false;
    uint64_t differingFrame = 0;
    std::string difference; // "panel[62]: recorded 575, replayed 574"
    journal::Status ending = journal::Status::Reading;
    std::string endingText; // the reader's last word on the journal
    std::vector<std::string> notes; // the recorder's
};

// Where the session stands, for the calls that mean one thing at its start
// and another later: a Load after the first is a reload, and the Initialize
// that follows it part of that; any other Initialize after the first a restart.
struct SessionStart {
    bool started = false;
    bool reloading = false;
};
// The scenario statement a host call stands for ("power 3", "key 8 down",
// "beacon 703 1", "restart", "reload"), as an event; false for a call that
// none stands for (Elapse, the start of the session, the horn, the doors,
// the signal, the version).
bool journalEvent(const journal::Call& call, SessionStart& session, ScenarioEvent& event);
// A panel entry the host changed before a frame, as an event.
ScenarioEvent panelEvent(const journal::ArrayChange& change);

// The journal as the scenario the outputs read: its file, its frame length
// (the most common one) and its events, each statement a host call becomes
// (journalEvent, panelEvent) once, however often it was made. False with the reason in `error` for bytes that are no
// journal this program reads.
bool journalScenario(
    const std::filesystem::path& file, const std::string& bytes, Scenario& scenario, std::string& error);

// Replays the journal through a private copy of `options.plugin`, stopping
// after the first frame whose outputs differ from the recorded ones; the
// frames' events are those of `scenario`, journalScenario's. Without the
// frames kept, `result.fired` holds only the latest frame's. False with one line in `error` when the
// journal or the plug-in cannot be had.
bool replayJournalFrames(const std::string& bytes, const Scenario& scenario, const ReplayOptions& options,
    ReplayResult& result, JournalComparison& comparison, std::string& error);
