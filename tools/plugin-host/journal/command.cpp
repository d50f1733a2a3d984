/*
 * Carries out the journal command: prints a summary of a recorded journal, lists its calls, or
 * hands over to writeScenarioCut. The summary and the listing both open the journal, take calls
 * from the reader until it yields no more, and build their text for stdout along the way. How the
 * journal ended, with its message and notes, is asked for after that loop, when the reader has
 * gone as far as it can. A damaged journal still gets its text printed, and then the command
 * fails.
 */
#include "tools/plugin-host/journal/command.h"

#include <algorithm>
#include <cstdio>
#include <map>

#include "harness/files.h"
#include "tools/plugin-host/journal/read.h"
#include "tools/plugin-host/journal/to_scenario.h"
#include "tools/plugin-host/text/failure.h"
#include "tools/plugin-host/text/formats.h"

namespace {

// The recorder's notes are at most a few hundred characters, each a reason: shown whole.
constexpr size_t kNoteCharacters = 1024;

const char* endingName(journal::Status status)
{
    // There is no default case, so a compiler that warns about unhandled enumerators points here
    // when Status gains a value.
    switch (status) {
    case journal::Status::Ended:
        return "ended in order";
    case journal::Status::Limited:
        return "stopped at the recorder's size limit";
    case journal::Status::Truncated:
        return "cut short";
    case journal::Status::Damaged:
        return "damaged";
    case journal::Status::Reading:
        break;
    }
    return "unread";
}

std::string fileText(const journal::IniFile& file)
{
    // The size is given just for a file that was present, so an empty one reads "0 bytes" and
    // stays distinct from a missing one.
    return std::string(journal::iniFileName(file.file)) + " "
        + (file.found == journal::IniFileState::Present        ? std::to_string(file.bytes.size()) + " bytes"
                : file.found == journal::IniFileState::Missing ? "missing"
                                                               : "unreadable");
}

// Where and when the session stands: the latest frame, its time and location.
struct Place {
    // A count, one more than the index of the latest frame; 0 means that no frame has come yet.
    uint64_t frames = 0; // so far
    int32_t time = 0;
    double location = 0.0;
};

std::string placeText(const Place& place)
{
    // Without this test, `frames - 1` would wrap round to the largest 64-bit number. With frames
    // at 1, the text below names frame 0.
    if (place.frames == 0)
        return "before the first frame";
    return "after frame " + std::to_string(place.frames - 1) + ", " + formatSeconds(place.time) + ", "
        + formatMetres(place.location);
}

int info(const JournalCommand& command)
{
    journal::Reader reader;
    std::optional<TimeWindow> window;
    std::string error;
    if (!openJournal(command, reader, window, error))
        return fail(error);
    const journal::Header& header = reader.header();
    // The map is ordered by tag, so the kinds are listed in that order and not by how often they
    // occur.
    std::map<journal::Tag, uint64_t> kinds; // calls of each kind
    // Milliseconds between neighbouring frames, and how often each length occurred. The order of
    // the keys puts the shortest first and the longest last.
    std::map<int32_t, uint64_t> frameLengths;
    std::string files;
    std::string beacons;
    uint64_t beaconCount = 0;
    uint64_t runs = 0;
    bool timed = false; // a frame has come in this run
    bool anyFrame = false;
    int32_t earliest = 0, latest = 0;
    int64_t simulated = 0; // the frames' times added up, run by run
    double nearest = 0.0, farthest = 0.0;
    Place place;
    journal::Call call;
    uint64_t calls = 0;
    while (reader.next(call) == journal::Step::Call) {
        ++calls;
        ++kinds[call.kind];
        if (call.kind == journal::Tag::Elapse) {
            // Frames at 1000, 1016 and 1033 ms give the lengths 16 and 17 and add 33 to
            // `simulated`. A time that goes backwards is counted as a negative length but adds
            // nothing to the total.
            if (timed) {
                ++frameLengths[call.state.time - place.time];
                simulated += std::max(0, call.state.time - place.time);
            }
            const int32_t time = call.state.time;
            const double location = call.state.location;
            // The first frame seeds the ranges; starting from 0 would pull 0 into them. Unlike
            // `timed`, `anyFrame` stays set across runs, so the ranges span the whole journal.
            earliest = anyFrame ? std::min(earliest, time) : time;
            latest = anyFrame ? std::max(latest, time) : time;
            nearest = anyFrame ? std::min(nearest, location) : location;
            farthest = anyFrame ? std::max(farthest, location) : location;
            timed = anyFrame = true;
            // Replaced last, because the length above is measured from the previous frame's time.
            place = Place{call.frame + 1, time, location};
        }
        // A new run's first frame follows no frame of its own.
        if (call.kind == journal::Tag::Initialize)
            timed = false;
        if (call.kind == journal::Tag::Initialize)
            ++runs;
        if (call.kind == journal::Tag::Load || call.kind == journal::Tag::Initialize) {
            files += "  " + std::string(journal::callName(call.kind)) + " " + placeText(place) + ":";
            for (const journal::IniFile& file : call.files)
                files += " " + fileText(file) + (&file == &call.files.back() ? "" : ",");
            files += "\n";
        }
        if (call.kind == journal::Tag::SetBeaconData) {
            ++beaconCount;
            // Limits the list but not the count: with 201 beacons the heading says 201 and that
            // the first 200 follow.
            if (beaconCount <= 200)
                beacons += "  " + std::to_string(call.beacon.type) + " " + std::to_string(call.beacon.payload) + " "
                    + placeText(place) + "\n";
        }
    }
    std::string text = "Journal    " + printablePath(utf8Text(command.journal)) + "\n";
    text += "Format     version " + std::to_string(header.formatVersion) + ", recorder "
        + printable(header.recorderVersion) + "\n";
    text += "Module     version " + hexText(header.moduleVersion) + ", " + std::to_string(header.moduleBytes)
        + " bytes, " + printablePath(header.modulePath) + "\n";
    text += "Recorded   " + printable(header.startTime) + " (UTC)\n";
    text += "Frames     " + std::to_string(reader.frames());
    if (anyFrame)
        text += ", times " + formatSeconds(earliest) + " to " + formatSeconds(latest) + " (" + formatSeconds(simulated)
            + " simulated), locations " + formatMetres(nearest) + " to " + formatMetres(farthest);
    text += "\n";
    // The map is empty unless some run had two frames, and max_element would then return the end,
    // which must not be dereferenced.
    if (!frameLengths.empty()) {
        // On a tie the first entry wins, which is the shorter length: 50 frames each of 16 and 17
        // ms report 16.
        const auto common = std::max_element(
            frameLengths.begin(), frameLengths.end(), [](const auto& a, const auto& b) { return a.second < b.second; });
        text += "Frame time " + std::to_string(common->first) + " ms mostly, "
            + std::to_string(frameLengths.begin()->first) + " to " + std::to_string(frameLengths.rbegin()->first)
            + " ms\n";
    }
    text += "Runs       " + std::to_string(runs) + " (an Initialize each)\n";
    text += "Calls      " + std::to_string(calls) + ":";
    for (const auto& [kind, count] : kinds)
        text += std::string(" ") + journal::callName(kind) + " " + std::to_string(count);
    text += "\nINI files\n" + files;
    text += "Beacons    " + std::to_string(beaconCount) + (beaconCount > 200 ? " (the first 200 below)" : "") + "\n"
        + beacons;
    text += std::string("Ending     ") + endingName(reader.status()) + ": " + reader.message() + "\n";
    for (const std::string& note : reader.notes())
        text += "Note       " + printable(note, kNoteCharacters) + "\n";
    std::fwrite(text.data(), 1, text.size(), stdout);
    // Only damage makes the command fail. A journal that was cut short or reached the size limit
    // still returns 0.
    return reader.status() == journal::Status::Damaged ? fail(reader.message()) : 0;
}

// Every call on a line; the calls before a frame are written with it, so
// that a window shows a frame with what led to it.
int dump(const JournalCommand& command)
{
    journal::Reader reader;
    std::optional<TimeWindow> window;
    std::string error;
    if (!openJournal(command, reader, window, error))
        return fail(error);
    // Lines of the calls since the last frame. They wait here until the next frame decides whether
    // they are shown.
    std::string pending;
    std::string text;
    journal::Call call;
    // Starts at 0, so in a journal without frames the trailing calls are judged as if at time 0.
    int32_t lastTime = 0;
    bool shown = false;
    // Both ends belong to the window: 60s..62s takes in frames at 60000 and 62000 ms. Without a
    // window every time passes.
    const auto inWindow = [&window](int64_t time) { return !window || (window->from <= time && time <= window->to); };
    while (reader.next(call) == journal::Step::Call) {
        std::string line = "call " + std::to_string(call.number) + "  ";
        if (call.kind != journal::Tag::Elapse) {
            pending += line + callText(call) + "\n";
            continue;
        }
        lastTime = call.state.time;
        // A frame outside the window takes its waiting calls with it. Reading goes on past the
        // window's end, so a later run that comes back to those times is listed too, and the
        // reader's final status is known.
        if (!inWindow(call.state.time)) {
            pending.clear();
            continue;
        }
        line += "frame " + std::to_string(call.frame) + "  Elapse time " + std::to_string(call.state.time)
            + " ms, location ";
        appendFixed(line, call.state.location, 3);
        line += " m, speed ";
        appendFixed(line, call.state.speed, 3);
        line += " km/h";
        if (call.panelNull)
            line += ", no panel";
        if (call.soundNull)
            line += ", no sound";
        if (!call.panelIn.empty())
            line += "; panel in " + changesText(call.panelIn);
        if (!call.soundIn.empty())
            line += "; sound in " + changesText(call.soundIn);
        // The handles and the outputs exist only if the call came back, so a frame without a
        // return gets a line that says so instead.
        if (call.returned) {
            const HandleSet& h = call.handles;
            line += " -> brake " + std::to_string(h.brake) + ", power " + std::to_string(h.power) + ", reverser "
                + std::to_string(h.reverser) + ", extra " + std::to_string(h.extraValue);
            if (!call.panelOut.empty())
                line += "; panel out " + changesText(call.panelOut);
            if (!call.soundOut.empty())
                line += "; sound out " + changesText(call.soundOut);
        } else {
            line += " -> nothing recorded (the session stopped inside the frame)";
        }
        text += pending + line + "\n";
        pending.clear();
        // Kept apart from `text`, because the flush below can empty that after frames have been
        // listed.
        shown = true;
        // Writes the text out whenever it passes 1 MiB (1048576 bytes), so that a long journal is
        // not held in memory as one string.
        if (text.size() > (size_t{1} << 20)) {
            std::fwrite(text.data(), 1, text.size(), stdout);
            text.clear();
        }
    }
    // A window beside the drive lists nothing: say so, as to-scenario and replay do.
    if (window && !shown && reader.status() != journal::Status::Damaged)
        return fail(windowHoldsNoFrame(*window));
    // Calls after the last frame have no later frame to carry them, so they go by that frame's
    // time: shown if it was in the window, dropped if not.
    if (inWindow(lastTime))
        text += pending;
    text += "end  " + reader.message() + "\n";
    for (const std::string& note : reader.notes())
        text += "note " + printable(note, kNoteCharacters) + "\n";
    std::fwrite(text.data(), 1, text.size(), stdout);
    return reader.status() == journal::Status::Damaged ? fail(reader.message()) : 0;
}

} // namespace

// Returns the exit status of the action. ToScenario leaves the switch for the call at the end, so
// there is a return on every path.
int runJournalCommand(const JournalCommand& command)
{
    switch (command.action) {
    case JournalCommand::Action::Dump:
        return dump(command);
    case JournalCommand::Action::Info:
        return info(command);
    case JournalCommand::Action::ToScenario:
        break;
    }
    return writeScenarioCut(command);
}
