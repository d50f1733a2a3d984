/*
 * Turns the journal path of a command into an opened reader, and decoded values into the short
 * texts a listing is made of. openJournal comes first: the reader and the window are fit for use
 * only once it has returned true. The text helpers keep no state between calls, and writeOutput
 * takes a finished text to stdout or to a file.
 */
#include "tools/plugin-host/journal/read.h"

#include <cstdio>

#include "harness/files.h"
#include "tools/plugin-host/replay/journal.h"
#include "tools/plugin-host/text/echo.h"

bool openJournal(
    const JournalCommand& command, journal::Reader& reader, std::optional<TimeWindow>& window, std::string& error)
{
    // A bad window fails before the file is read. emplace runs ahead of the parse, so the optional
    // is filled even when the parse fails. An empty option leaves it as the caller passed it, and
    // no value stands for the whole session.
    if (!command.window.empty() && !parseTimeWindow(command.window, window.emplace(), error))
        return false;
    std::string bytes;
    const ReadStatus read = readRegularFile(command.journal, kMaxJournalBytes, bytes);
    if (read != ReadStatus::Read) {
        error
            = "the journal " + printablePath(utf8Text(command.journal)) + " " + readStatusText(read, kMaxJournalBytes);
        return false;
    }
    if (reader.open(std::move(bytes), error))
        return true;
    error = printablePath(utf8Text(command.journal)) + ": " + error;
    return false;
}

std::string windowHoldsNoFrame(const TimeWindow& window)
{
    return "the window " + std::to_string(window.from) + " ms.." + std::to_string(window.to)
        + " ms holds no frame of the journal";
}

std::string hexText(int32_t value)
{
    char text[16];
    // Going through unsigned prints a negative value as its 32 bits: -1 becomes 0xffffffff, ten
    // characters, which fit the buffer with the terminator.
    std::snprintf(text, sizeof text, "0x%x", static_cast<unsigned>(value));
    return text;
}

std::string callText(const journal::Call& call)
{
    std::string text = journal::callName(call.kind);
    switch (call.kind) {
    case journal::Tag::GetPluginVersion:
        return text + " -> " + hexText(call.value);
    case journal::Tag::SetPower:
    case journal::Tag::SetBrake:
    case journal::Tag::SetReverser:
    case journal::Tag::KeyDown:
    case journal::Tag::KeyUp:
        return text + " " + std::to_string(call.value);
    case journal::Tag::SetBeaconData:
        return text + " " + std::to_string(call.beacon.type) + " " + std::to_string(call.beacon.payload) + " (signal "
            + std::to_string(call.beacon.unused1) + ", distance " + std::to_string(call.beacon.unused2) + ")";
    case journal::Tag::Load:
    case journal::Tag::Initialize:
        // A file that is present but empty reads "0 bytes", which keeps it apart from a missing
        // one.
        for (const journal::IniFile& file : call.files) {
            text += std::string(", ") + journal::iniFileName(file.file) + " ";
            text += file.found == journal::IniFileState::Present ? std::to_string(file.bytes.size()) + " bytes"
                : file.found == journal::IniFileState::Missing   ? "missing"
                                                                 : "unreadable";
        }
        return text;
    default:
        return text;
    }
}

std::string changesText(const std::vector<journal::ArrayChange>& changes, size_t most)
{
    std::string text;
    for (size_t k = 0; k < changes.size() && k < most; ++k)
        text += (k == 0 ? "" : " ") + std::to_string(changes[k].index) + "=" + std::to_string(changes[k].value);
    // Five changes with `most` at 2 end in "and 3 more"; the default of SIZE_MAX cuts nothing.
    if (changes.size() > most)
        text += " and " + std::to_string(changes.size() - most) + " more";
    return text;
}

bool writeOutput(const std::filesystem::path& output, const std::string& text, std::string& error)
{
    // No path counts as stdout, just as "-" does.
    if (output.empty() || output == "-") {
        std::fwrite(text.data(), 1, text.size(), stdout);
        return true;
    }
    OutputFile file;
    if (!file.open(output, error))
        return false;
    file.write(text);
    return file.commit(error);
}
