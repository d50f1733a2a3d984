/*
 * Turns a journal of recorded plug-in calls into a scenario, and plays the same calls again on a
 * plug-in. The scenario must be made first: journalScenario lists each distinct statement, and
 * JournalRun finds events in that list by their label. Both passes walk the calls through
 * journalEvent, each with its own SessionStart, and so agree on which calls are events. During the
 * replay each call also goes to a twin module for as long as the two agree, and the outcome is
 * compared with the recording. The replay ends at the first difference from the recording, at the
 * frame limit or when the reader yields no more calls.
 */
#include "tools/plugin-host/replay/journal.h"

#include <algorithm>
#include <cstring>
#include <map>
#include <unordered_map>

#include "config/config_keys.h"
#include "harness/journal_replay.h"
#include "harness/private_module.h"
#include "tools/plugin-host/replay/frame.h"
#include "tools/plugin-host/replay/twin.h"
#include "tools/plugin-host/text/echo.h"

namespace {

// The label is also the key by which the replay finds the event again, so equal statements must
// give exactly equal text. No time is set, as one entry stands for every use of the statement.
ScenarioEvent labelled(EventKind kind, int32_t number, int32_t value, std::string label)
{
    ScenarioEvent event{};
    event.kind = kind;
    event.key = EventKey::AtTime;
    event.number = number;
    event.value = value;
    event.label = std::move(label);
    return event;
}

// Each statement once, by its text: a drive repeats the same few statements
// over and over, and the outputs name an event by its place in the list.
using Statements = std::unordered_map<std::string, uint32_t>;

// Returns the place of the statement in `events`, adding it if new: a first "power 3" in an empty
// list gets 0, and each later one gets 0 again.
uint32_t statementIndex(Statements& known, std::vector<ScenarioEvent>& events, ScenarioEvent&& event)
{
    // The size before the push is the new event's index. The map takes its own copy of the label,
    // so the event can be moved away afterwards.
    const auto [at, added] = known.try_emplace(event.label, static_cast<uint32_t>(events.size()));
    if (added)
        events.push_back(std::move(event));
    return at->second;
}

std::string numbers(const char* word, int32_t a)
{
    return std::string(word) + " " + std::to_string(a);
}

// The journal's replay: the calls made on the plug-in and on the twin, the
// host's view kept as the scenario replay keeps it, one record per frame.
class JournalRun {
public:
    JournalRun(const Scenario& scenario, PrivateModule& plugin, const ReplayOptions& options, ReplayResult& result,
        JournalComparison& comparison)
        : plugin_(plugin)
        , options_(options)
        , result_(result)
        , comparison_(comparison)
    {
        twin_ = &startTwin(plugin_.folder());
        result_.unitsShown = true;
        result_.panelIndices = options.panelIndices;
        result_.framesKept = options.keepFrames;
        // Should a label occur twice, the first index is kept.
        for (uint32_t k = 0; k < scenario.events.size(); ++k)
            statements_.emplace(scenario.events[k].label, k);
    }

    // The call made; false once the replay stops with it.
    bool take(const journal::Call& call);

private:
    void hostView(const journal::Call& call);
    void frame(const journal::Call& call, const ReplayedCall& replayed);
    void initialize();

    PrivateModule& plugin_;
    const ReplayOptions& options_;
    ReplayResult& result_;
    JournalComparison& comparison_;
    HostView view_;
    SessionStart session_;
    Statements statements_; // the scenario's events by their text
    std::vector<uint32_t> pending_; // events called since the last frame
    journal::Array panel_{}, sound_{};
    const PluginExports* twin_ = nullptr; // while it agrees with the plug-in
    // The twin writes into arrays of its own, so that its output can be compared with the
    // plug-in's.
    journal::Array twinPanel_{}, twinSound_{};
    // Starts below 0 so that the first Initialize makes it run 0.
    int32_t run_ = -1;
    double nearestPantograph_ = 0.0;
    double farthestPantograph_ = 0.0;
};

// The order matters: recorded files are placed before the call that may read them, events are
// noted before their frame, and the host's view is brought up to date before the frame is
// recorded.
bool JournalRun::take(const journal::Call& call)
{
    if (call.kind == journal::Tag::Load || call.kind == journal::Tag::Initialize)
        placeRecordedIniFiles(plugin_.folder(), call.files);
    // The events the scenario made of the calls before the frame.
    const auto called = [this](const ScenarioEvent& event) {
        // A statement the scenario does not list is passed over, so the call is still made but
        // leaves no event in the frame.
        if (const auto known = statements_.find(event.label); known != statements_.end())
            pending_.push_back(known->second);
    };
    if (call.kind == journal::Tag::Elapse) {
        // An Elapse is no event itself, but the panel changes that came with it are, and they
        // belong to this very frame.
        for (const journal::ArrayChange& change : call.panelIn)
            called(panelEvent(change));
    } else if (ScenarioEvent event; journalEvent(call, session_, event)) {
        called(event);
    }
    const ReplayedCall replayed = makeRecordedCall(plugin_.exports(), call, panel_, sound_);
    // The twin gets every call, not just the frames, or its state would drift from the plug-in's.
    if (twin_) {
        const ReplayedCall twin = makeRecordedCall(*twin_, call, twinPanel_, twinSound_);
        if (call.kind == journal::Tag::Elapse && !call.panelNull) {
            // Comparing the raw memory is the quick test for each frame; the wording is worked out
            // by firstDifference when something differs.
            const bool panelsDiffer = std::memcmp(panel_.data(), twinPanel_.data(), sizeof panel_) != 0;
            if (panelsDiffer || std::memcmp(&replayed.handles, &twin.handles, sizeof twin.handles) != 0) {
                // frameCount has not yet been raised for this frame, so it is this frame's index
                // counted from 0.
                result_.twinDifference = TwinDifference{
                    result_.frameCount, firstDifference(replayed.handles, twin.handles, panel_, twinPanel_)};
                result_.unitsShown = false;
                // From here on the two states may go different ways, so further comparison would
                // tell nothing. Just the first difference is kept, and later records carry no
                // units.
                twin_ = nullptr;
            }
        }
    }
    hostView(call);
    std::string difference = recordedDifference(call, replayed, panel_, sound_);
    // The frame is kept before the difference is acted upon, so the result includes the frame that
    // differs.
    if (call.kind == journal::Tag::Elapse) {
        frame(call, replayed);
        if (call.returned)
            ++comparison_.frames;
    }
    if (!difference.empty()) {
        comparison_.differs = true;
        comparison_.differingFrame = call.frame;
        comparison_.difference = std::move(difference);
        return false;
    }
    // Reached after a difference has been ruled out, so a frame that both differs and fills the
    // limit is reported as differing. With a limit of 100, the hundredth frame is still kept.
    if (result_.frameCount >= options_.frameLimit) {
        result_.frameLimitReached = true;
        return false;
    }
    return true;
}

// The levers, the dead sections the beacons 701 mark and the train's layout, as the host sees them.
void JournalRun::hostView(const journal::Call& call)
{
    switch (call.kind) {
    case journal::Tag::Load:
        view_.levers = HandleSet{0, 0, 0, 2};
        break;
    case journal::Tag::Initialize:
        initialize();
        break;
    case journal::Tag::SetPower:
        view_.levers.power = call.value;
        break;
    case journal::Tag::SetBrake:
        view_.levers.brake = call.value;
        break;
    case journal::Tag::SetReverser:
        view_.levers.reverser = call.value;
        break;
    case journal::Tag::SetBeaconData:
        // The mark goes to the location of the latest frame, as the view's location changes in
        // frame and at an Initialize.
        if (call.beacon.type == 701)
            passDeadSectionBeacon(view_, result_.deadSections);
        break;
    default:
        break;
    }
}

void JournalRun::initialize()
{
    ++run_;
    initializeHostView(
        view_, plugin_.folder() / kTrainLayoutFileName, result_.unitCount, nearestPantograph_, farthestPantograph_);
}

// Builds the record in result_.lastFrame itself, which still holds the previous frame's values.
// Every field therefore has to be set here, whatever the frame; one left out would show old data.
void JournalRun::frame(const journal::Call& call, const ReplayedCall& replayed)
{
    FrameRecord& record = result_.lastFrame;
    // Without the frames kept, only this frame's events are: a drive's calls do not pile up.
    if (!result_.framesKept)
        result_.fired.clear();
    // This is 0 for each frame when the frames are not kept, so the range then holds good until
    // the next frame.
    record.firstEvent = static_cast<uint32_t>(result_.fired.size());
    for (const uint32_t event : pending_)
        result_.fired.push_back(FiredEvent{result_.frameCount, event, call.state.time});
    pending_.clear();
    record.eventCount = static_cast<uint32_t>(result_.fired.size()) - record.firstEvent;
    // Must come before the module's time is moved on below: from 1000 to 1020 it gives 20, and a
    // clock that went back gives 0.
    record.delta = std::max(0, call.state.time - view_.moduleTime);
    record.handlesOut = replayed.handles;
    // Cleared first, because they are read from the twin and must not linger once it has been
    // dropped.
    record.unitCount = 0;
    record.acSelected = false;
    if (twin_)
        readTwinUnits(record);
    view_.moduleTime = call.state.time;
    view_.moduleLocation = call.state.location;
    record.location = call.state.location;
    record.time = call.state.time;
    record.speed = call.state.speed;
    // A frame recorded before any Initialize counts as run 0.
    record.run = std::max(run_, 0);
    record.handlesIn = view_.levers;
    readFramePanel(panel_, record, result_);
    record.deadUnits = deadUnitsAt(record.location, view_, nearestPantograph_, farthestPantograph_);
    // Raises frameCount, so it comes after the fired events have taken that count as their frame
    // number.
    keepFrame(result_, record);
    // Called last, when both the view and the record are complete for this frame.
    if (options_.afterFrame)
        options_.afterFrame(view_, record);
}

} // namespace

ScenarioEvent panelEvent(const journal::ArrayChange& change)
{
    return labelled(EventKind::Panel, change.index, change.value,
        "panel " + std::to_string(change.index) + " = " + std::to_string(change.value));
}

// Tells whether a call is a statement of the scenario, and fills in `event` if so. The opening
// Load and Initialize are not, nor is the Initialize that belongs to a reload. The calls Load,
// Initialize, Initialize, Load, Initialize thus give one restart and one reload.
bool journalEvent(const journal::Call& call, SessionStart& session, ScenarioEvent& event)
{
    switch (call.kind) {
    case journal::Tag::Load:
        // An Initialize is what marks the session as started, so repeated Loads before the first
        // one are not reloads.
        session.reloading = session.started;
        if (!session.reloading)
            return false;
        event = labelled(EventKind::Reload, 0, 0, "reload");
        return true;
    case journal::Tag::Initialize:
        // Either the opening Initialize or the one that completes a reload; clearing the flag
        // makes the next one count as a restart.
        if (!session.started || session.reloading) {
            session.started = true;
            session.reloading = false;
            return false;
        }
        event = labelled(EventKind::Restart, 0, 0, "restart");
        return true;
    case journal::Tag::SetPower:
        event = labelled(EventKind::Power, call.value, 0, numbers("power", call.value));
        return true;
    case journal::Tag::SetBrake:
        event = labelled(EventKind::Brake, call.value, 0, numbers("brake", call.value));
        return true;
    case journal::Tag::SetReverser:
        event = labelled(EventKind::Reverser, call.value, 0, numbers("reverser", call.value));
        return true;
    case journal::Tag::KeyDown:
        event = labelled(EventKind::KeyDown, call.value, 0, numbers("key", call.value) + " down");
        return true;
    case journal::Tag::KeyUp:
        event = labelled(EventKind::KeyUp, call.value, 0, numbers("key", call.value) + " up");
        return true;
    case journal::Tag::SetBeaconData:
        // Written as the scenario writes it: no payload when it is 0.
        event = labelled(EventKind::Beacon, call.beacon.type, call.beacon.payload,
            numbers("beacon", call.beacon.type)
                + (call.beacon.payload != 0 ? " " + std::to_string(call.beacon.payload) : std::string()));
        return true;
    default:
        return false;
    }
}

// Fills the list of statements, the frame length and the start time. Events get no firing times,
// as the replay takes its timing from the journal itself.
bool journalScenario(
    const std::filesystem::path& file, const std::string& bytes, Scenario& scenario, std::string& error)
{
    scenario = Scenario{};
    scenario.file = file;
    journal::Reader reader;
    if (!reader.open(bytes, error))
        return false;
    SessionStart session;
    Statements known;
    // How often each time step between two frames occurs.
    std::map<int32_t, uint64_t> frameLengths;
    int32_t previousTime = 0;
    bool timed = false;
    journal::Call call;
    // Any other step ends the reading, and what was read up to then still makes a scenario.
    while (reader.next(call) == journal::Step::Call) {
        ScenarioEvent event;
        if (call.kind == journal::Tag::Elapse) {
            for (const journal::ArrayChange& change : call.panelIn)
                statementIndex(known, scenario.events, panelEvent(change));
            // The first frame has no step before it; its time serves for the start.
            if (timed)
                ++frameLengths[call.state.time - previousTime];
            else
                scenario.startTimeMs = call.state.time;
            previousTime = call.state.time;
            timed = true;
        } else if (journalEvent(call, session, event)) {
            statementIndex(known, scenario.events, std::move(event));
        }
    }
    // The most frequent step is taken as the frame length, so a few long gaps do not distort it.
    // The map is ordered and the first maximum wins, so if 16 and 17 occur equally often, 16 is
    // chosen.
    const auto common = std::max_element(
        frameLengths.begin(), frameLengths.end(), [](const auto& a, const auto& b) { return a.second < b.second; });
    // With fewer than two frames, or a clock that mostly stands still or goes back, the scenario's
    // own default stays.
    if (common != frameLengths.end() && common->first > 0)
        scenario.frameMs = common->first;
    // The first frame comes one frame length after the start.
    scenario.startTimeMs = std::max<int64_t>(0, scenario.startTimeMs - scenario.frameMs);
    return true;
}

// Returns false when the journal cannot be opened or the plug-in is missing or does not load. A
// difference from the recording is not a failure: it returns true and is told in `comparison`.
bool replayJournalFrames(const std::string& bytes, const Scenario& scenario, const ReplayOptions& options,
    ReplayResult& result, JournalComparison& comparison, std::string& error)
{
    result = ReplayResult{};
    comparison = JournalComparison{};
    journal::Reader reader;
    if (!reader.open(bytes, error))
        return false;
    std::error_code missing;
    if (!std::filesystem::exists(options.plugin, missing)) {
        error = "no plug-in at " + printablePath(utf8Text(options.plugin));
        return false;
    }
    PrivateModule plugin("plugin-host");
    if (!plugin.load(options.plugin, error))
        return false;
    // Made after the load, since its constructor starts the twin with the plug-in's folder.
    JournalRun run(scenario, plugin, options, result, comparison);
    ProgressLine progressLine{options.progress, options.progressLabel};
    journal::Call call;
    while (reader.next(call) == journal::Step::Call) {
        if (!run.take(call))
            break;
        if (call.kind == journal::Tag::Elapse)
            progressLine.update(static_cast<uint32_t>(call.frame), call.state.time, call.state.location);
    }
    progressLine.clear();
    // After an early stop these describe the reader as it stood at the last call taken, not the
    // rest of the journal.
    comparison.ending = reader.status();
    comparison.endingText = reader.message();
    comparison.notes = reader.notes();
    plugin.close();
    return true;
}
