/*
 * Rebuilds a stretch of a recorded session as scenario text. scenarioCut reads the journal call by
 * call: take and frameInputs update a Session and queue statements, and an Elapse inside the
 * window moves that queue into a CutFrame. Frames before the window drop their statements but
 * leave their mark on the Session, from which the state at a late start is written. Only when the
 * frames are gathered can the frame length be chosen and the text composed, since its times and
 * locations are counted from that length. writeScenarioCut wraps this with opening the journal and
 * writing the result.
 */
#include "tools/plugin-host/journal/to_scenario.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <map>
#include <vector>

#include "harness/files.h"
#include "tools/plugin-host/journal/read.h"
#include "tools/plugin-host/outputs/paths.h"
#include "tools/plugin-host/replay/journal.h"
#include "tools/plugin-host/replay/movement.h"
#include "tools/plugin-host/text/failure.h"
#include "tools/plugin-host/text/formats.h"

namespace {

// A frame of the cut and the statements due before it.
struct CutFrame {
    int32_t time = 0;
    double location = 0.0;
    float speed = 0.0f;
    std::vector<std::string> before;
};

// The vehicle files as the module last found them.
using Files = std::array<journal::IniFile, 2>;

// A file as a `write` block; its lines end in LF (the module reads CR LF alike).
std::string writeBlock(const journal::IniFile& file)
{
    std::string body;
    for (const char c : file.bytes)
        if (c != '\r')
            body += c;
    // The closing marker needs a line of its own, so a last line without an end gets one; an empty
    // body stays empty.
    if (!body.empty() && body.back() != '\n')
        body += '\n';
    std::string marker = "EOF";
    // The marker must not equal a line of the body, or the block would end early. A file with a
    // line "EOF" gets "EOF_", and so on. The line end put in front lets the first line match too.
    while (("\n" + body).find("\n" + marker + "\n") != std::string::npos)
        marker += "_";
    return std::string("write ") + journal::iniFileName(file.file) + " <<" + marker + "\n" + body + marker;
}

// What the session holds as it goes: the files, the levers, what the host put in the panel.
struct Session {
    Files files{};
    Files written{}; // as the scenario last wrote them
    int32_t power = 0, brake = 0, reverser = 0;
    // Zeros are kept here as well, so that an entry set back to 0 replaces its older value; they
    // are left out when the state is written.
    std::map<int32_t, int32_t> hostPanel;
    SessionStart start;
    std::vector<std::string> pending; // statements since the last frame
    std::map<std::string, uint64_t> unsaid; // what no statement says, and how often it happened
};

void keepFiles(Session& session, const journal::Call& call)
{
    // The file's enum value is the index into the two-element array, so it must be 0 or 1.
    for (const journal::IniFile& file : call.files)
        session.files[static_cast<size_t>(file.file)] = file;
}

// The writes that bring the scenario's files to what the module is about to read.
void writeChangedFiles(Session& session)
{
    for (size_t k = 0; k < session.files.size(); ++k) {
        const journal::IniFile& file = session.files[k];
        journal::IniFile& written = session.written[k];
        if (file.found == written.found && file.bytes == written.bytes)
            continue;
        if (file.found == journal::IniFileState::Present)
            session.pending.push_back(writeBlock(file));
        else
            ++session.unsaid[std::string(journal::iniFileName(file.file))
                + " gone missing (a scenario cannot remove a file)"];
        // Remembered even when no block could be written: the same absence is then counted once,
        // and a file that comes back differs from this and is written again.
        written = file;
    }
}

void take(Session& session, const journal::Call& call)
{
    ScenarioEvent event;
    // Read before journalEvent is handed session.start, so the tests below are about the session
    // as it stood before this call.
    const bool started = session.start.started;
    const bool said = journalEvent(call, session.start, event);
    switch (call.kind) {
    case journal::Tag::Load:
        keepFiles(session, call);
        if (started)
            writeChangedFiles(session);
        // A load puts the levers back to zero, so a late cut states only what was set since the
        // last one. The host's panel entries are kept.
        session.power = session.brake = session.reverser = 0;
        break;
    case journal::Tag::Initialize:
        keepFiles(session, call);
        if (started)
            writeChangedFiles(session);
        break;
    case journal::Tag::SetPower:
        session.power = call.value;
        break;
    case journal::Tag::SetBrake:
        session.brake = call.value;
        break;
    case journal::Tag::SetReverser:
        session.reverser = call.value;
        break;
    case journal::Tag::SetBeaconData:
        if (call.beacon.unused1 != 0 || call.beacon.unused2 != 0)
            ++session.unsaid["a beacon's signal and distance (a scenario's beacons report 0)"];
        break;
    case journal::Tag::HornBlow:
    case journal::Tag::DoorOpen:
    case journal::Tag::DoorClose:
    case journal::Tag::SetSignal:
        ++session.unsaid[journal::callName(call.kind)];
        break;
    default:
        break;
    }
    // Queued after the switch, so that the write blocks of changed files stand ahead of the
    // statement that makes the module read them.
    if (said)
        session.pending.push_back(event.label);
}

void frameInputs(Session& session, const journal::Call& call)
{
    // Each change is needed twice: as a statement for this frame, and in hostPanel for a cut that
    // begins later.
    for (const journal::ArrayChange& change : call.panelIn) {
        session.hostPanel[change.index] = change.value;
        session.pending.push_back(panelEvent(change).label);
    }
    if (!call.soundIn.empty())
        ++session.unsaid["the host's writes into the sound array"];
    if (call.panelNull || call.soundNull)
        ++session.unsaid["a frame without a panel or sound array"];
}

std::string metres(double location)
{
    return numberText(location) + "m";
}

std::string speedText(double speedKmh)
{
    return speedKmh == 0.0 ? std::string("stop") : "speed " + numberText(speedKmh) + "km/h";
}

} // namespace

// Works in two passes: the calls are read into frames, then the text is composed from them. The
// reader must be open and at its beginning, since the state at the cut is built up from the calls
// before it. When no frame is found, `text` is left untouched.
bool scenarioCut(journal::Reader& reader, const std::string& source, const std::optional<TimeWindow>& window,
    std::string& text, std::string& error)
{
    Session session;
    std::vector<CutFrame> frames;
    std::vector<std::string> atStart; // the levers and the host's panel where the cut begins late
    uint64_t firstFrame = 0;
    Files firstFiles{}; // as the module had read them at the cut's first frame
    journal::Call call;
    while (reader.next(call) == journal::Step::Call) {
        // Calls belong to the Elapse that follows them, so those after the last frame taken stay
        // in the queue and are not written.
        if (call.kind != journal::Tag::Elapse) {
            take(session, call);
            continue;
        }
        frameInputs(session, call);
        const bool inside = !window || (window->from <= call.state.time && call.state.time <= window->to);
        // The cut is one unbroken run of frames: the first one outside the window ends it, even if
        // a later time would fall inside again.
        if (!inside && !frames.empty())
            break;
        // The statements go, but their effect stays in the session: power 3 set before the window
        // reappears as "power 3" at the start of the cut.
        if (!inside) {
            session.pending.clear();
            continue;
        }
        if (frames.empty()) {
            firstFrame = call.frame;
            // A cut from frame 0 has all earlier calls in its queue already and needs no such
            // summary.
            if (call.frame > 0) {
                // The session's state where the cut begins, as statements before its first frame.
                for (const auto& [word, value] :
                    {std::pair{"power", session.power}, {"brake", session.brake}, {"reverser", session.reverser}})
                    if (value != 0)
                        atStart.push_back(std::string(word) + " " + std::to_string(value));
                for (const auto& [index, value] : session.hostPanel)
                    if (value != 0)
                        atStart.push_back("panel " + std::to_string(index) + " = " + std::to_string(value));
            }
            // The files are written out at the head of the scenario, so only a later difference
            // from them calls for another block.
            session.written = session.files;
            firstFiles = session.files;
        }
        frames.push_back(CutFrame{call.state.time, call.state.location, call.state.speed, std::move(session.pending)});
        // A moved-from vector has no specified content; clearing makes it empty for the next
        // frame.
        session.pending.clear();
    }
    if (frames.empty()) {
        error = window ? windowHoldsNoFrame(*window) : "the journal holds no frame";
        return false;
    }

    // The frame length the recording mostly kept.
    std::map<int32_t, size_t> lengths;
    // Counts how often each distance between neighbouring frames occurs; a single frame leaves the
    // map empty and the length at 16.
    for (size_t n = 1; n < frames.size(); ++n)
        ++lengths[frames[n].time - frames[n - 1].time];
    int32_t frameMs = 16;
    size_t irregular = 0;
    if (!lengths.empty()) {
        // The map is ordered and max_element returns the first of equals, so a tie goes to the
        // shorter length: 16 ms and 17 ms with 40 each give 16.
        const auto common = std::max_element(
            lengths.begin(), lengths.end(), [](const auto& a, const auto& b) { return a.second < b.second; });
        // Recorded times that repeat or run backwards give a length of 0 or less, which becomes 1;
        // the upper end is one minute.
        frameMs = std::clamp(common->first, 1, 60000);
        irregular = frames.size() - 1 - common->second;
    }
    // One frame length early, so that the first frame falls on its recorded time: 60000 ms with 16
    // ms frames starts at 59984. Near time 0 the start is held at 0 and the frames come later than
    // recorded.
    const int64_t startTime = std::max<int64_t>(0, int64_t{frames.front().time} - frameMs);

    text = "# Cut from " + source + ": frames " + std::to_string(firstFrame) + " to "
        + std::to_string(firstFrame + frames.size() - 1) + ", " + formatSeconds(frames.front().time) + " to "
        + formatSeconds(frames.back().time) + ".\n";
    text += "# Every frame's calls, speed and location as recorded; the trace's frame 0 is the cut's first.\n";
    if (firstFrame > 0)
        text += "# The module starts afresh at the cut: what it held from the frames before (the\n"
                "# sections its beacons announced, the changeover under way, the breakers) is not\n"
                "# carried over, so the first frames may differ from the recording.\n";
    if (irregular > 0)
        text += "# " + std::to_string(irregular) + " of the recording's frames are not " + std::to_string(frameMs)
            + " ms after the one before; here every frame is, so the times of those differ.\n";
    for (const auto& [what, count] : session.unsaid)
        text += "# Not in the scenario: " + what + ", " + std::to_string(count) + " time(s).\n";
    text += "frame " + std::to_string(frameMs) + "ms\n";

    // The train's way as the scenario makes it: a `location` wherever the recording differs from it.
    double speed = static_cast<double>(frames.front().speed);
    // Backs off by the way of one frame, so that the first frame ends at its recorded location:
    // with 0.32 m a frame and 100 m recorded, the start is 99.68 m.
    const double startLocation = frames.front().location - (wayEnd(0.0, speed, frameMs));
    text += "start " + std::to_string(startTime) + "ms " + metres(startLocation) + "\n";
    for (const journal::IniFile& file : firstFiles)
        if (file.found == journal::IniFileState::Present)
            text += writeBlock(file) + "\n";
    for (const std::string& statement : atStart)
        text += statement + "\n";
    double location = startLocation;
    double scenarioSpeed = 0.0;
    for (size_t n = 0; n < frames.size(); ++n) {
        const CutFrame& frame = frames[n];
        // Statements of the first frame carry no time and hold from the start. With a start of
        // 59984 ms and 16 ms frames, the second frame's are due at 60016 ms.
        const std::string at = n == 0
            ? std::string()
            : "at " + std::to_string(startTime + (static_cast<int64_t>(n) + 1) * frameMs) + "ms ";
        speed = static_cast<double>(frame.speed);
        // Compared as float, the type recorded. The first frame states its speed in any case, so a
        // standing train gets its "stop".
        if (n == 0 || static_cast<float>(scenarioSpeed) != frame.speed) {
            scenarioSpeed = speed;
            text += at + speedText(speed) + "\n";
        }
        // `location` follows the train as the scenario moves it, not as recorded, so small
        // differences add up until they pass the tolerance and are corrected here.
        if (std::abs(wayEnd(location, scenarioSpeed, frameMs) - frame.location) > 1e-6) {
            // The statement gives where the frame begins, while the journal has where it ends,
            // hence the way of one frame is taken off.
            const double from = frame.location - wayEnd(0.0, scenarioSpeed, frameMs);
            text += at + "location " + metres(from) + "\n";
            location = from;
        }
        location = wayEnd(location, scenarioSpeed, frameMs);
        for (const std::string& statement : frame.before)
            text += at + statement + "\n";
    }
    // This is the time of the last frame: three frames of 16 ms from 59984 end at 60032.
    text += "until " + std::to_string(startTime + static_cast<int64_t>(frames.size()) * frameMs) + "ms\n";
    return true;
}

int writeScenarioCut(const JournalCommand& command)
{
    if (!command.output.empty()) {
        // Checked before anything is read or written, so that the cut cannot replace the journal
        // it is taken from.
        const std::string overlap
            = overlappingOutput({{"the journal", command.journal}}, {{"--output", command.output}});
        if (!overlap.empty())
            return fail(overlap);
    }
    journal::Reader reader;
    std::optional<TimeWindow> window;
    std::string error;
    if (!openJournal(command, reader, window, error))
        return fail(error);
    std::string text;
    if (!scenarioCut(reader, utf8Text(command.journal.filename()), window, text, error))
        return fail(error);
    if (!writeOutput(command.output, text, error))
        return fail(error);
    // What came before the damage is written, and the command fails, as dump and replay do.
    return reader.status() == journal::Status::Damaged ? fail(reader.message()) : 0;
}
