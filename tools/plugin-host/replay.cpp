/*
 * Drives a plug-in through a scenario, frame by frame. The entry point reads the source files,
 * loads the module and hands both to Run, which places the setup files, makes the opening calls
 * and then loops over the frames. In each frame the due events become plug-in calls or changes to
 * the panel, speed and location, then Elapse is called and a record is stored. The host alone
 * moves the train: the handles the plug-in returns are recorded but do not affect speed or
 * location.
 */
#include "tools/plugin-host/replay.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <sstream>

#include "config/ini_files.h"
#include "harness/files.h"
#include "harness/private_module.h"

namespace {

// The host's own view of the route and the train: what it has passed to the
// module, and the dead sections its beacons 701 mark, placed as the module places them.
struct HostView {
    // The levers as last set by events; they go into each record as handlesIn.
    HandleSet levers{};
    double moduleLocation = 0.0; // the location the module holds: the latest Elapse's, 0 after Initialize
    int32_t moduleTime = 0;
    // True between the beacon that opens a section and the one that closes it.
    bool deadToggle = false;
    double deadStart = 0.0;
    double deadEnd = 0.0;
    int32_t unitCount = 2;
    std::array<double, 4> pantographOffset{60.0, 160.0, 260.0, 360.0};
};

// Call start once, and frames only if it succeeded. The scenario, exports, folder, texts and
// result are held by reference and must outlive the object.
class Run {
public:
    Run(const Scenario& scenario, const PluginExports& host, const std::filesystem::path& folder,
        const std::vector<std::string>& fileTexts, ReplayResult& result)
        : scenario_(scenario)
        , host_(host)
        , folder_(folder)
        , fileTexts_(fileTexts)
        , result_(result)
    {
    }

    bool start(std::string& error);
    void frames(bool progress);

private:
    void apply(uint32_t eventIndex, uint32_t frame, std::string& error);
    void initialize();
    bool placeFile(const ScenarioEvent& event, const std::string& text, std::string& error);

    const Scenario& scenario_;
    const PluginExports& host_;
    const std::filesystem::path& folder_;
    const std::vector<std::string>& fileTexts_;
    ReplayResult& result_;
    HostView view_;
    // Carried over from frame to frame, and through restarts and reloads: panel events write into
    // it and Elapse gets it in place.
    std::array<int32_t, kPanelSize> panel_{};
    std::array<int32_t, kPanelSize> sound_{};
    double speedKmh_ = 0.0;
    double location_ = 0.0;
    bool moved_ = false; // a Location event has moved the train before this frame
    // Raised by each restart and reload, so records can be told apart by run.
    int32_t run_ = 0;
};

bool Run::placeFile(const ScenarioEvent& event, const std::string& text, std::string& error)
{
    if (writeWholeFile(folder_ / event.fileName, text))
        return true;
    error = "cannot write " + (folder_ / event.fileName).string();
    return false;
}

// Shared by the start, a restart and a reload. The train's speed, location and panel are left
// alone, so a restart happens wherever the train is.
void Run::initialize()
{
    host_.Initialize();
    view_.moduleLocation = 0.0;
    view_.moduleTime = 0;
    view_.deadToggle = false;
    view_.deadStart = 0.0;
    view_.deadEnd = 0.0;
    // The layout is read at no other time, so a layout file written by an event counts from the
    // next Initialize on.
    readTrainLayout(folder_ / kTrainLayoutFileName, view_.unitCount, view_.pantographOffset);
    result_.unitCount = view_.unitCount;
}

bool Run::start(std::string& error)
{
    // The files must lie in the folder before the calls below, as initialize reads the train
    // layout from there.
    for (size_t i = 0; i < scenario_.setup.size(); ++i) {
        const ScenarioEvent& file = scenario_.setup[i];
        if (!placeFile(file, file.kind == EventKind::WriteFile ? file.text : fileTexts_[i], error))
            return false;
    }
    host_.Load();
    view_.levers = HandleSet{0, 0, 0, 2};
    host_.SetVehicleSpec();
    initialize();
    location_ = scenario_.startLocationM;
    return true;
}

void Run::apply(uint32_t eventIndex, uint32_t frame, std::string& error)
{
    const ScenarioEvent& event = scenario_.events[eventIndex];
    // Noted before the event acts; frames works out each record's event range from the growth of
    // this list.
    result_.fired.push_back(FiredEvent{frame, eventIndex});
    switch (event.kind) {
    case EventKind::Power:
        view_.levers.power = event.number;
        host_.SetPower(event.number);
        break;
    case EventKind::Brake:
        view_.levers.brake = event.number;
        host_.SetBrake(event.number);
        break;
    case EventKind::Reverser:
        view_.levers.reverser = event.number;
        host_.SetReverser(event.number);
        break;
    case EventKind::KeyDown:
        host_.KeyDown(event.number);
        break;
    case EventKind::KeyUp:
        host_.KeyUp(event.number);
        break;
    case EventKind::Beacon:
        host_.SetBeaconData(BeaconReport{event.number, 0, 0, event.value});
        // The mark goes where the module stood at its latest Elapse, not where this frame takes
        // the train: if that was 100 m and the train is on its way to 100.4 m, the mark is at 100
        // m.
        if (event.number == 701) {
            if (!view_.deadToggle) {
                // On a forward run the old end now lies behind the new start, so no pantograph
                // counts as dead until the closing beacon.
                view_.deadStart = view_.moduleLocation;
            } else {
                view_.deadEnd = view_.moduleLocation;
                result_.deadSections.push_back(DeadSection{view_.deadStart, view_.deadEnd});
            }
            view_.deadToggle = !view_.deadToggle;
        }
        break;
    case EventKind::Panel:
        panel_[static_cast<size_t>(event.number)] = event.value;
        break;
    case EventKind::Speed:
        // A timed change already counts for this frame's distance. One fired by location comes
        // after the distance is worked out, so it shows in this frame's speed but moves the train
        // from the next frame on.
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
        host_.Load();
        view_.levers = HandleSet{0, 0, 0, 2};
        host_.SetVehicleSpec();
        initialize();
        break;
    case EventKind::WriteFile:
        placeFile(event, event.text, error);
        break;
    case EventKind::CopyFile:
        // The events' texts follow the setup's in one list: with 2 setup files, event 3 has entry
        // 5.
        placeFile(event, fileTexts_[scenario_.setup.size() + eventIndex], error);
        break;
    }
}

// Whether `mark` lies on the way from `from` to `to`, both ends included.
bool passes(double from, double to, double mark)
{
    // Works in both directions. A standing train passes just the mark it stands on.
    return from <= to ? from <= mark && mark <= to : to <= mark && mark <= from;
}

// A frame is named by its end: the events due by then are applied first, then the train is moved,
// Elapse called and the record kept, and last the end of the run is tested.
void Run::frames(bool progress)
{
    // Time events in time order, file order among equals; events before the first frame come first.
    std::vector<uint32_t> timed;
    // Kept in file order and searched in full each frame, since the train may reverse or jump.
    std::vector<uint32_t> placed;
    for (uint32_t i = 0; i < scenario_.events.size(); ++i)
        (scenario_.events[i].key == EventKey::AtLocation ? placed : timed).push_back(i);
    const auto sortTime = [&](uint32_t i) {
        const ScenarioEvent& e = scenario_.events[i];
        return e.key == EventKey::AtStart ? INT64_MIN : e.timeMs;
    };
    std::stable_sort(timed.begin(), timed.end(), [&](uint32_t a, uint32_t b) { return sortTime(a) < sortTime(b); });
    size_t nextTimed = 0;

    // A guess at the number of frames to avoid regrowth. From 0 to 1000 ms in frames of 30 ms it
    // reserves 33 + 2 places, and 34 are used.
    if (scenario_.untilTimeMs)
        result_.frames.reserve(static_cast<size_t>(
            std::max<int64_t>(0, *scenario_.untilTimeMs - scenario_.startTimeMs) / scenario_.frameMs + 2));
    // Long enough for any journey; a scenario whose `until` never comes stops here.
    const int64_t timeLimit = scenario_.startTimeMs + 48LL * 3600 * 1000;
    int64_t time = scenario_.startTimeMs;
    std::string ignored;
    auto lastProgress = std::chrono::steady_clock::now();
    for (uint32_t frame = 0;; ++frame) {
        const int64_t frameTime = time + scenario_.frameMs;
        const uint32_t firstEvent = static_cast<uint32_t>(result_.fired.size());
        // An event due exactly at the frame's end belongs to this frame: with a start at 0 and
        // frames of 20 ms, one due at 1000 ms fires before the Elapse for 1000 ms.
        while (nextTimed < timed.size() && sortTime(timed[nextTimed]) <= frameTime)
            apply(timed[nextTimed++], frame, ignored);

        // Cleared after the timed events, because `from` already takes in a jump of theirs and the
        // train drives on from it. A jump fired by location sets the flag again below, and the
        // frame then ends exactly there.
        moved_ = false;
        const double from = location_;
        // From km/h to metres in this frame: 72 km/h is 20 m/s, which makes 0.4 m in 20 ms.
        const double to = from + speedKmh_ / 3.6 * (scenario_.frameMs / 1000.0);
        // The index stays put after an erase, as the next event has moved into its place. Erasing
        // also makes each event fire once, though a mark on a frame's border lies on the way of
        // two frames.
        for (size_t i = 0; i < placed.size();) {
            if (passes(from, to, scenario_.events[placed[i]].locationM)) {
                apply(placed[i], frame, ignored);
                placed.erase(placed.begin() + static_cast<std::ptrdiff_t>(i));
            } else {
                ++i;
            }
        }
        const double location = moved_ ? location_ : to;

        TrainState state{};
        state.location = location;
        state.speed = static_cast<float>(speedKmh_);
        state.time = static_cast<int32_t>(frameTime);
        // After an Initialize the module's time is 0, so the first delta is the whole clock
        // reading: 5020 for a frame ending at 5020 ms. A clock that went back gives 0.
        const int32_t delta = std::max(0, state.time - view_.moduleTime);
        const HandleSet out = host_.Elapse(state, panel_.data(), sound_.data());
        // Set after the Elapse, so that a beacon in the next frame is placed where the module then
        // stands.
        view_.moduleTime = state.time;
        view_.moduleLocation = location;

        FrameRecord record{};
        record.location = location;
        record.time = state.time;
        record.speed = state.speed;
        record.delta = delta;
        record.run = run_;
        record.handlesIn = view_.levers;
        record.handlesOut = out;
        for (int32_t slot = 0; slot < kPanelOutputCount; ++slot)
            record.panel[static_cast<size_t>(slot)] = panel_[static_cast<size_t>(kPanelOutputs[slot].index)];
        record.firstEvent = firstEvent;
        record.eventCount = static_cast<uint32_t>(result_.fired.size()) - firstEvent;
        // Each pantograph sits its offset behind the train's location. At 1000 m with offsets 60
        // and 160 they are at 940 m and 840 m, so a section from 900 m to 950 m sets bit 0 alone.
        // Standing exactly on a border does not count.
        for (int32_t unit = 0; unit < view_.unitCount; ++unit) {
            const double pantograph = location - view_.pantographOffset[static_cast<size_t>(unit)];
            if (view_.deadStart < pantograph && pantograph < view_.deadEnd)
                record.deadUnits |= static_cast<uint8_t>(1u << unit);
        }
        result_.frames.push_back(record);

        time = frameTime;
        location_ = location;
        // Tested after the record is stored, so the frame that reaches the end is part of the
        // result.
        if (scenario_.untilTimeMs && time >= *scenario_.untilTimeMs)
            break;
        // The first frame is exempt, or a run that starts at its own end location would stop at
        // once.
        if (scenario_.untilLocationM && passes(from, location, *scenario_.untilLocationM) && frame > 0)
            break;
        // The second test stops the run before the next frame's time would no longer fit the
        // 32-bit time handed to the module.
        if (time >= timeLimit || time > INT32_MAX - scenario_.frameMs) {
            result_.timeLimitReached = true;
            break;
        }
        // The clock is looked at once in 16384 frames, which keeps the loop cheap.
        if (progress && (frame & 0x3fff) == 0) {
            const auto now = std::chrono::steady_clock::now();
            if (now - lastProgress > std::chrono::milliseconds(200)) {
                lastProgress = now;
                std::fprintf(stderr, "\rreplaying: %.1f s, %.1f m, %u frames ", static_cast<double>(time) / 1000.0,
                    location, frame + 1);
            }
        }
    }
    if (progress)
        std::fprintf(stderr, "\r\033[K");
}

} // namespace

// On failure `error` says why, and the result, cleared at the start, is not to be used. Reading
// the sources first means an unreadable one is reported before the plug-in is loaded.
bool replay(const Scenario& scenario, const ReplayOptions& options, ReplayResult& result, std::string& error)
{
    result = ReplayResult{};
    // Every file the run will need is read before the first plug-in call.
    std::vector<std::string> fileTexts(scenario.setup.size() + scenario.events.size());
    // Events that copy no file count as read and leave their text empty, so the list keeps one
    // entry for each event.
    const auto readSource = [&](const ScenarioEvent& event, std::string& text) {
        if (event.kind != EventKind::CopyFile || readWholeFile(event.source, text))
            return true;
        error = "cannot read vehicle file " + event.source.string();
        return false;
    };
    for (size_t i = 0; i < scenario.setup.size(); ++i)
        if (!readSource(scenario.setup[i], fileTexts[i]))
            return false;
    for (size_t i = 0; i < scenario.events.size(); ++i)
        if (!readSource(scenario.events[i], fileTexts[scenario.setup.size() + i]))
            return false;

    std::error_code missing;
    if (!std::filesystem::is_regular_file(options.plugin, missing)) {
        error = "no plug-in at " + options.plugin.string();
        return false;
    }
    PrivateModule plugin("plugin-host");
    if (!plugin.load(options.plugin, error))
        return false;
    Run run(scenario, plugin.exports(), plugin.folder(), fileTexts, result);
    if (!run.start(error))
        return false;
    run.frames(options.progress);
    plugin.exports().Dispose();
    plugin.close();
    return true;
}
