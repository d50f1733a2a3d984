// The journal a `journal` command reads, and the window it looks through.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "journal/reader.h"
#include "tools/plugin-host/journal/command.h"
#include "tools/plugin-host/outputs/timeline.h"

// The file read and opened; false with one line in `error`.
bool openJournal(
    const JournalCommand& command, journal::Reader& reader, std::optional<TimeWindow>& window, std::string& error);

// The one line of a `--window` that holds no frame of the journal.
std::string windowHoldsNoFrame(const TimeWindow& window);

// "0x20000"
std::string hexText(int32_t value);

// A call in a few words, as `dump` writes it: "SetPower 3", "SetBeaconData 703 1 (signal 0, distance 0)".
std::string callText(const journal::Call& call);

// A frame's changes of an array, "62=575 63=5", at most `most` of them.
std::string changesText(const std::vector<journal::ArrayChange>& changes, size_t most = SIZE_MAX);

// `text` (with the parts of the scenario and to-scenario) written to `output`, or stdout for "-".
bool writeOutput(const std::filesystem::path& output, const std::string& text, std::string& error);
