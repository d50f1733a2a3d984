#include "tools/plugin-host/replay/replay.h"

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <utility>

#include "config/ini_files.h"
#include "harness/by_path.h"
#include "harness/files.h"
#include "harness/private_module.h"
#include "tools/plugin-host/replay/frame.h"
#include "tools/plugin-host/replay/movement.h"
#include "tools/plugin-host/replay/schedule.h"
#include "tools/plugin-host/replay/stops.h"
#include "tools/plugin-host/replay/twin.h"
#include "tools/plugin-host/text/echo.h"
#include "tools/plugin-host/text/formats.h"

namespace {

class Run {
public:
    Run(const Scenario& scenario, const ModuleReplay& how, const std::vector<std::string>& fileTexts,
        ReplayResult& result)
        : scenario_(scenario)
        , host_(how.module)
        , folder_(how.folder)
        , fileTexts_(fileTexts)
        , result_(result)
    {
        if (how.withTwin)
            twin_ = &startTwin(folder_);
        result_.unitsShown = how.withTwin;
        result_.panelIndices = how.panelIndices;
    }

    bool start(std::string& error);
    void frames(const ModuleReplay& how);
    // Only for a run whose frames someone sees; of the units only their supply
    // when the frames are not filled in full.
    void (*readUnits)(FrameRecord& frame) = readTwinUnits;
    bool framesInFull = true; // see ReplayOptions
    void dispose()
    {
        call("Dispose", &PluginExports::Dispose);
    }

private:
    void reserveFrames();
    void fireDueEvents(uint32_t frame, int64_t frameTime);
    Movement move(uint32_t frame);
    void elapse(int64_t frameTime, double location, FrameRecord& record);
    void record(FrameRecord& record, uint32_t firstEvent);
    bool stops(uint32_t frame, const Movement& movement);
    bool untilOutOfReach();

    void apply(uint32_t eventIndex, uint32_t frame, std::string& error);
    void passBeacon(const ScenarioEvent& event);
    template <typename Export, typename... Args>
    void call(const char* name, Export PluginExports::*entry, Args... args);
    void compareWithTwin(const HandleSet& handles, const HandleSet& twin);
    void load();
    void initialize();
    bool placeFile(const ScenarioEvent& event, const std::string& text, std::string& error);

    const Scenario& scenario_;
    const PluginExports& host_;
    const std::filesystem::path& folder_;
    const std::vector<std::string>& fileTexts_;
    ReplayResult& result_;
    HostView view_;
    Schedule schedule_;
    // Aligned, as the per-frame comparison of the two panels runs fastest on whole lines.
    alignas(64) std::array<int32_t, kPanelSize> panel_{};
    std::array<int32_t, kPanelSize> sound_{};
    const PluginExports* twin_ = nullptr; // while it agrees with the plug-in
    alignas(64) std::array<int32_t, kPanelSize> twinPanel_{};
    std::array<int32_t, kPanelSize> twinSound_{};
    double speedKmh_ = 0.0;
    double location_ = 0.0;
    int64_t time_ = 0; // the latest frame's, or the start time
    bool moved_ = false; // a Location event has moved the train before this frame
    int32_t run_ = 0;
    uint32_t frameLimit_ = kFrameLimit;
    double nearestPantograph_ = 0.0; // the smallest and largest offset of the train's units
    double farthestPantograph_ = 0.0;
    // What may still move the train: the events not yet fired, and how many
    // timed ones set a speed or a location.
    std::vector<uint8_t> fired_;
    size_t timedMoversLeft_ = 0;
    size_t reachCheckedAt_ = SIZE_MAX; // the events fired when a located one was last looked for
    int32_t reachDirection_ = 0;
    bool locatedMoverAhead_ = false;
    std::string ignoredError_; // a file an event writes during the frames is not checked
};

bool movesTrain(const ScenarioEvent& event)
{
    return event.kind == EventKind::Speed || event.kind == EventKind::Location;
}

// A host call, made on the plug-in and then on the twin. The call under way is
// noted, so that a plug-in that crashes in it is named with the train's frame,
// time and place; the twin is our own code and is not noted.
template <typename Export, typename... Args>
void Run::call(const char* name, Export PluginExports::*entry, Args... args)
{
    notePluginCall(name, result_.frameCount, time_, location_);
    (host_.*entry)(args...);
    clearPluginCall();
    if (twin_)
        (twin_->*entry)(args...);
}

bool Run::placeFile(const ScenarioEvent& event, const std::string& text, std::string& error)
{
    if (writeWholeFile(folder_ / event.fileName, text))
        return true;
    error = "cannot write " + printablePath(utf8Text(folder_ / event.fileName));
    return false;
}

// Load and SetVehicleSpec: the module reads OLM_CT.ini and puts the levers at rest.
void Run::load()
{
    call("Load", &PluginExports::Load);
    view_.levers = HandleSet{0, 0, 0, 2};
    call("SetVehicleSpec", &PluginExports::SetVehicleSpec);
}

void Run::initialize()
{
    call("Initialize", &PluginExports::Initialize);
    initializeHostView(
        view_, folder_ / kTrainLayoutFileName, result_.unitCount, nearestPantograph_, farthestPantograph_);
}

bool Run::start(std::string& error)
{
    for (size_t i = 0; i < scenario_.setup.size(); ++i) {
        const ScenarioEvent& file = scenario_.setup[i];
        if (!placeFile(file, file.kind == EventKind::WriteFile ? file.text : fileTexts_[i], error))
            return false;
    }
    location_ = scenario_.startLocationM;
    time_ = scenario_.startTimeMs;
    load();
    initialize();
    return true;
}

void Run::passBeacon(const ScenarioEvent& event)
{
    call("SetBeaconData", &PluginExports::SetBeaconData, BeaconReport{event.number, 0, 0, event.value});
    if (event.number == 701)
        passDeadSectionBeacon(view_, result_.deadSections);
}

void Run::apply(uint32_t eventIndex, uint32_t frame, std::string& error)
{
    const ScenarioEvent& event = scenario_.events[eventIndex];
    result_.fired.push_back(FiredEvent{frame, eventIndex, time_ + scenario_.frameMs});
    fired_[eventIndex] = 1;
    if (movesTrain(event) && event.key != EventKey::AtLocation)
        --timedMoversLeft_;
    switch (event.kind) {
    case EventKind::Power:
        view_.levers.power = event.number;
        call("SetPower", &PluginExports::SetPower, event.number);
        break;
    case EventKind::Brake:
        view_.levers.brake = event.number;
        call("SetBrake", &PluginExports::SetBrake, event.number);
        break;
    case EventKind::Reverser:
        view_.levers.reverser = event.number;
        call("SetReverser", &PluginExports::SetReverser, event.number);
        break;
    case EventKind::KeyDown:
        call("KeyDown", &PluginExports::KeyDown, event.number);
        break;
    case EventKind::KeyUp:
        call("KeyUp", &PluginExports::KeyUp, event.number);
        break;
    case EventKind::Beacon:
        passBeacon(event);
        break;
    case EventKind::Panel:
        panel_[static_cast<size_t>(event.number)] = event.value;
        twinPanel_[static_cast<size_t>(event.number)] = event.value;
        break;
    case EventKind::Speed:
        speedKmh_ = event.real;
        break;
    case EventKind::Location:
        location_ = event.real;
        moved_ = true;
        break;
    case EventKind::Restart:
        ++run_;
        initialize();
        break;
    case EventKind::Reload:
        ++run_;
        load();
        initialize();
        break;
    case EventKind::WriteFile:
        placeFile(event, event.text, error);
        break;
    case EventKind::CopyFile:
        placeFile(event, fileTexts_[scenario_.setup.size() + eventIndex], error);
        break;
    }
}

void Run::frames(const ModuleReplay& how)
{
    frameLimit_ = how.frameLimit;
    schedule_ = scheduleEvents(scenario_.events);
    fired_.assign(scenario_.events.size(), 0);
    timedMoversLeft_ = static_cast<size_t>(std::count_if(scenario_.events.begin(), scenario_.events.end(),
        [](const ScenarioEvent& event) { return movesTrain(event) && event.key != EventKey::AtLocation; }));
    reserveFrames();
    ProgressLine progressLine{how.progress, how.progressLabel};
    for (uint32_t frame = 0;; ++frame) {
        const int64_t frameTime = time_ + scenario_.frameMs;
        const uint32_t firstEvent = static_cast<uint32_t>(result_.fired.size());
        fireDueEvents(frame, frameTime);
        const Movement movement = move(frame);
        // Built in place, every field set: the loop costs little beside the module's own frame.
        elapse(frameTime, movement.to, result_.lastFrame);
        record(result_.lastFrame, firstEvent);
        if (how.afterFrame)
            how.afterFrame(view_, result_.lastFrame);
        time_ = frameTime;
        location_ = movement.to;
        if (stops(frame, movement))
            break;
        progressLine.update(frame, time_, location_);
    }
    progressLine.clear();
}

void Run::reserveFrames()
{
    if (result_.framesKept && scenario_.untilTimeMs)
        result_.frames.reserve(static_cast<size_t>(std::min<int64_t>(
            std::max<int64_t>(0, *scenario_.untilTimeMs - scenario_.startTimeMs) / scenario_.frameMs + 2,
            frameLimit_)));
}

// The timed events due by the end of the frame.
void Run::fireDueEvents(uint32_t frame, int64_t frameTime)
{
    uint32_t event = 0;
    while (takeTimedEvent(schedule_, scenario_.events, frameTime, event))
        apply(event, frame, ignoredError_);
}

// The frame's way at its speed, firing the located events on it; a Location
// among them puts the train there instead.
Movement Run::move(uint32_t frame)
{
    moved_ = false;
    const double from = location_;
    const double to = wayEnd(from, speedKmh_, scenario_.frameMs);
    for (const uint32_t event : takeLocatedEvents(schedule_, scenario_.events, from, to))
        apply(event, frame, ignoredError_);
    return Movement{from, moved_ ? location_ : to};
}

// The frame's Elapse: what went in and what came out.
void Run::elapse(int64_t frameTime, double location, FrameRecord& record)
{
    const TrainState state = trainState(frameTime, location, speedKmh_);
    record.delta = std::max(0, state.time - view_.moduleTime);
    notePluginCall("Elapse", result_.frameCount, frameTime, location);
    record.handlesOut = host_.Elapse(state, panel_.data(), sound_.data());
    clearPluginCall();
    record.unitCount = 0;
    record.acSelected = false;
    if (twin_) {
        compareWithTwin(record.handlesOut, twin_->Elapse(state, twinPanel_.data(), twinSound_.data()));
        if (twin_ && readUnits)
            readUnits(record);
    }
    view_.moduleTime = state.time;
    view_.moduleLocation = location;

    record.location = location;
    record.time = state.time;
    record.speed = state.speed;
    record.run = run_;
    record.handlesIn = view_.levers;
    if (framesInFull)
        readFramePanel(panel_, record, result_);
}

void Run::compareWithTwin(const HandleSet& handles, const HandleSet& twin)
{
    const bool panelsDiffer = std::memcmp(panel_.data(), twinPanel_.data(), sizeof panel_) != 0;
    if (!panelsDiffer && std::memcmp(&handles, &twin, sizeof handles) == 0)
        return;
    result_.twinDifference = TwinDifference{result_.frameCount, firstDifference(handles, twin, panel_, twinPanel_)};
    result_.unitsShown = false;
    twin_ = nullptr;
}

// The frame kept with the events called before it and the units whose pantograph is dead.
void Run::record(FrameRecord& record, uint32_t firstEvent)
{
    record.firstEvent = firstEvent;
    record.eventCount = static_cast<uint32_t>(result_.fired.size()) - firstEvent;
    record.deadUnits = deadUnitsAt(record.location, view_, nearestPantograph_, farthestPantograph_);
    keepFrame(result_, record);
}

// Whether the run ends with this frame, and why.
bool Run::stops(uint32_t frame, const Movement& movement)
{
    const Stop stop = stopAfter(scenario_, frame, time_, movement, frameLimit_);
    if (stop == Stop::TimeLimit)
        result_.timeLimitReached = true;
    if (stop == Stop::FrameLimit)
        result_.frameLimitReached = true;
    if (stop == Stop::None && frame > 0 && untilOutOfReach()) {
        result_.untilOutOfReach = true;
        return true;
    }
    return stop != Stop::None;
}

// A location `until` alone that the train no longer makes for: it stands, or
// moves away, and no event left can set it going or turn it. Looking for a
// located event ahead is done again only once another event has fired or the
// train has turned.
bool Run::untilOutOfReach()
{
    if (!scenario_.untilLocationM || scenario_.untilTimeMs || timedMoversLeft_ > 0)
        return false;
    const double target = *scenario_.untilLocationM;
    const int32_t direction = speedKmh_ > 0.0 ? 1 : speedKmh_ < 0.0 ? -1 : 0;
    if ((direction > 0 && target > location_) || (direction < 0 && target < location_))
        return false;
    if (reachCheckedAt_ != result_.fired.size() || reachDirection_ != direction) {
        reachCheckedAt_ = result_.fired.size();
        reachDirection_ = direction;
        locatedMoverAhead_ = false;
        for (size_t i = 0; direction != 0 && i < scenario_.events.size() && !locatedMoverAhead_; ++i) {
            const ScenarioEvent& event = scenario_.events[i];
            locatedMoverAhead_ = !fired_[i] && event.key == EventKey::AtLocation && movesTrain(event)
                && (direction > 0 ? event.locationM >= location_ : event.locationM <= location_);
        }
    }
    return !locatedMoverAhead_;
}

// The plug-in copied into a private folder and loaded from there, so that it
// reads the vehicle files the run puts beside it.
bool loadPrivateCopy(const std::filesystem::path& original, PrivateModule& plugin, std::string& error)
{
    std::error_code missing;
    if (!std::filesystem::exists(original, missing)) {
        error = "no plug-in at " + printablePath(utf8Text(original));
        return false;
    }
    return plugin.load(original, error);
}

// The host's clock is 32-bit milliseconds: a first frame past its end would
// reach the module as a time long before the start.
std::string firstFrameBeyondClock(const Scenario& scenario)
{
    const int64_t first = scenario.startTimeMs + scenario.frameMs;
    if (first <= INT32_MAX)
        return {};
    return "the first frame would be at " + std::to_string(first) + " ms (start " + std::to_string(scenario.startTimeMs)
        + " ms + frame " + std::to_string(scenario.frameMs) + " ms), beyond the host's clock, which ends at "
        + std::to_string(INT32_MAX) + " ms";
}

} // namespace

std::string frameLimitText(size_t frames)
{
    return "stopped after " + std::to_string(frames)
        + " frames, the most one run replays: the 'until' was never reached";
}

std::string untilOutOfReachText(const Scenario& scenario, const ReplayResult& result)
{
    const FrameRecord& last = result.lastFrame;
    const std::string until = "the 'until' at " + formatMetres(scenario.untilLocationM.value_or(0.0));
    return "stopped at " + formatMetres(last.location) + " (" + formatSeconds(last.time) + "): "
        + (last.speed == 0.0f ? "the train stands with no event left that moves it, so " + until + " is never reached"
                              : "the train moves away from " + until + " with no event left that turns it");
}

bool readVehicleFiles(const Scenario& scenario, std::vector<std::string>& texts, std::string& error)
{
    texts.assign(scenario.setup.size() + scenario.events.size(), std::string());
    // The module's own rules: a vehicle file it would not read is refused here.
    const auto readSource = [&](const ScenarioEvent& event, std::string& text) {
        if (event.kind != EventKind::CopyFile)
            return true;
        const ReadStatus read = readRegularFile(event.source, kMaxIniFileBytes, text);
        if (read == ReadStatus::Read)
            return true;
        std::error_code failure;
        if (std::filesystem::is_directory(event.source, failure)) {
            error = "vehicle file " + printablePath(utf8Text(event.source))
                + " is a folder; name a file in it, such as " + kTrainLayoutFileName;
            return false;
        }
        error = "vehicle file " + printablePath(utf8Text(event.source)) + " " + readStatusText(read, kMaxIniFileBytes);
        return false;
    };
    for (size_t i = 0; i < scenario.setup.size(); ++i)
        if (!readSource(scenario.setup[i], texts[i]))
            return false;
    for (size_t i = 0; i < scenario.events.size(); ++i)
        if (!readSource(scenario.events[i], texts[scenario.setup.size() + i]))
            return false;
    return true;
}

bool replayModule(const Scenario& scenario, const std::vector<std::string>& vehicleFiles, const ModuleReplay& how,
    ReplayResult& result, std::string& error)
{
    result = ReplayResult{};
    Run run(scenario, how, vehicleFiles, result);
    result.framesKept = how.keepFrames;
    run.framesInFull = how.framesInFull;
    if (!how.keepFrames && !how.afterFrame)
        run.readUnits = nullptr;
    else if (!how.framesInFull)
        run.readUnits = readTwinSupply;
    if (!run.start(error))
        return false;
    run.frames(how);
    run.dispose();
    return true;
}

bool replay(const Scenario& scenario, const ReplayOptions& options, ReplayResult& result, std::string& error)
{
    result = ReplayResult{};
    error = unreachableUntil(scenario);
    if (error.empty())
        error = firstFrameBeyondClock(scenario);
    if (!error.empty()) {
        error = printablePath(utf8GenericText(scenario.file)) + ": " + error;
        return false;
    }
    std::vector<std::string> vehicleFiles;
    if (!readVehicleFiles(scenario, vehicleFiles, error))
        return false;
    PrivateModule plugin("plugin-host");
    if (!loadPrivateCopy(options.plugin, plugin, error))
        return false;
    ModuleReplay how{plugin.exports(), plugin.folder()};
    how.withTwin = true;
    how.progress = options.progress;
    how.progressLabel = options.progressLabel;
    how.panelIndices = options.panelIndices;
    how.frameLimit = options.frameLimit;
    how.keepFrames = options.keepFrames;
    how.afterFrame = options.afterFrame;
    how.framesInFull = options.framesInFull;
    if (!replayModule(scenario, vehicleFiles, how, result, error))
        return false;
    plugin.close();
    return true;
}
