// Replays a scenario through a plug-in binary, calling its exports in the
// host's order, and keeps one record per frame for the outputs.
#pragma once

#include <array>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "api/plugin_api.h"
#include "cab/panel_indices.h"
#include "circuit/main_circuit.h"
#include "harness/plugin_library.h"
#include "tools/plugin-host/scenario/scenario.h"

// The panel indices the module writes, in trace order, with their trace names.
struct PanelOutput {
    int32_t index;
    const char* name;
};
inline constexpr int32_t kPanelOutputCount = 21;
inline constexpr PanelOutput kPanelOutputs[kPanelOutputCount] = {
    {cab::kAcMeterLamp, "ac_meter_lamp"},
    {cab::kDcMeterLamp, "dc_meter_lamp"},
    {cab::kCodeFirst, "code_1"},
    {cab::kCodeFirst + 1, "code_2"},
    {cab::kCodeFirst + 2, "code_3"},
    {cab::kAcDigitsOn, "ac_digits_on"},
    {cab::kAcDigitFirst, "ac_digit_1"},
    {cab::kAcDigitFirst + 1, "ac_digit_2"},
    {cab::kAcDigitFirst + 2, "ac_digit_3"},
    {cab::kDcDigitsOn, "dc_digits_on"},
    {cab::kDcDigitFirst, "dc_digit_1"},
    {cab::kDcDigitFirst + 1, "dc_digit_2"},
    {cab::kDcDigitFirst + 2, "dc_digit_3"},
    {cab::kCodeLamp, "code_lamp"},
    {cab::kAcNeedle, "ac_needle"},
    {cab::kDcNeedle, "dc_needle"},
    {cab::kBreakerNotAllClosed, "breakers_not_all_closed"},
    {cab::kLineRelayDropped, "line_relay_dropped"},
    {cab::kBreakerState, "breaker_state"},
    {cab::kAcLamp, "ac_lamp"},
    {cab::kDcLamp, "dc_lamp"},
};
// Position of a panel index in kPanelOutputs (a frame's `panel`), or -1.
constexpr int32_t panelSlot(int32_t index)
{
    for (int32_t slot = 0; slot < kPanelOutputCount; ++slot)
        if (kPanelOutputs[slot].index == index)
            return slot;
    return -1;
}

// One unit after a frame, as the module linked into plugin-host holds it
// (see twin.h): what no export shows, read rather than worked out again.
struct UnitState {
    int32_t lineVoltage; // at its pantograph: the module's voltages are whole volts
    int8_t sectionAc; // 0: a DC section, 1 or 2: AC
    int8_t sectionAhead; // the announced section's kind while its pantograph is short of the change, else -1
    uint8_t readyCircuits; // ready traction circuits that count for the train
    bool breakerClosed;
    bool selectorDc;
    bool changeoverDc; // the changeover switch
    bool lineRelay;
    bool acSideIntact;
    bool reclosingLock; // the breaker, once open, may not close again under the same command
};

struct FrameRecord {
    double location;
    int32_t time;
    float speed;
    int32_t delta; // the frame time the module sees: this time minus the previous, never negative
    int32_t run; // 0 for the first run, one more at every restart or reload
    HandleSet handlesIn;
    HandleSet handlesOut;
    std::array<int32_t, kPanelOutputCount> panel;
    uint32_t firstEvent; // into ReplayResult::fired
    uint32_t eventCount;
    uint8_t deadUnits; // bit i: unit i's pantograph lies in a dead section, as the route's beacons place it
    // The train's units in this frame, from the linked-in module; none once it
    // disagrees with the plug-in. A run whose frames are not filled in full
    // leaves the rest of each, and `panel`, as they were.
    uint8_t unitCount;
    bool acSelected; // the system the train's changeover command stands for
    std::array<UnitState, kMaxUnits> units;
};

// An event called before a frame.
struct FiredEvent {
    uint32_t frame;
    uint32_t event; // into Scenario::events
    int64_t time = 0; // the frame's
};

// A dead section as the host's beacons 701 mark it (train locations at the two beacons).
struct DeadSection {
    double start;
    double end;
};

// Long enough for any journey; a scenario whose `until` never comes stops here.
inline constexpr int32_t kTimeLimitHours = 48;
inline constexpr int64_t kTimeLimitMs = int64_t{kTimeLimitHours} * 3600 * 1000;
// A run stops here, so that its trace stays bounded (about 250 bytes a frame:
// 1 GB at the limit), and a test that keeps the frames its memory; one without
// outputs stops here too, so that both end alike.
inline constexpr uint32_t kFrameLimit = 4'000'000;
// "stopped after 4000000 frames, ...", for the summary and the warning.
std::string frameLimitText(size_t frames);

// Where the linked-in module first parted from the plug-in, if it ever did.
struct TwinDifference {
    uint32_t frame = 0;
    std::string what; // empty while they agree
};

struct ReplayResult {
    std::vector<FrameRecord> frames; // every frame, when kept
    uint32_t frameCount = 0; // frames replayed, kept or not
    FrameRecord lastFrame{}; // the latest frame, kept or not
    double nearestLocation = HUGE_VAL; // the train's way over the frames
    double farthestLocation = -HUGE_VAL;
    std::vector<FiredEvent> fired;
    std::vector<DeadSection> deadSections;
    int32_t unitCount = 0; // at the last Initialize
    bool timeLimitReached = false; // ended by the safety limit rather than an `until`
    bool frameLimitReached = false; // ended by kFrameLimit rather than an `until`
    // Ended where its location `until` could no longer be reached: the train
    // standing with no event left that moves it, or moving away with none that turns it.
    bool untilOutOfReach = false;
    // Each unit's state is shown only while the linked-in module ran beside
    // the plug-in and agreed with it in every frame.
    bool unitsShown = false;
    TwinDifference twinDifference;
    // Further panel indices kept after every frame (--panel), and their values, frame after frame;
    // only the latest frame's when the frames are not kept.
    std::vector<int32_t> panelIndices;
    std::vector<int32_t> panelValues;
    bool framesKept = false;
};

// "stopped at 1300.0 m (62.5 s): ...", for the summary and the failure line.
std::string untilOutOfReachText(const Scenario& scenario, const ReplayResult& result);

// Frame `index`'s values of the further panel indices, in the order of `panelIndices`.
inline const int32_t* panelValuesOf(const ReplayResult& result, size_t index)
{
    return result.panelValues.data() + (result.framesKept ? index * result.panelIndices.size() : 0);
}

// The host's own view of the route and the train: what it has passed to the
// module, and the dead sections its beacons 701 mark, placed as the module
// places them. tests/host/test_host_view.cpp holds it to the module every frame.
struct HostView {
    HandleSet levers{};
    double moduleLocation = 0.0; // the location the module holds: the latest Elapse's, 0 after Initialize
    int32_t moduleTime = 0;
    bool deadToggle = false;
    double deadStart = 0.0;
    double deadEnd = 0.0;
    int32_t unitCount = 2;
    std::array<double, 4> pantographOffset{60.0, 160.0, 260.0, 360.0};
};

// Sees each frame just after its Elapse, with the host's view as it then stands.
using FrameObserver = std::function<void(const HostView& view, const FrameRecord& frame)>;

struct ReplayOptions {
    std::filesystem::path plugin;
    bool progress = false; // a progress line on stderr
    const char* progressLabel = "replaying";
    // Without the frames kept, a run's memory does not grow with its length;
    // `afterFrame` then is the only one to see them.
    bool keepFrames = true;
    FrameObserver afterFrame{};
    // False, for a run without outputs: of each frame only what the cause and
    // move watches read is filled in, the units' line voltage, sections and
    // selector but not the rest of them, nor the panel.
    bool framesInFull = true;
    uint32_t frameLimit = kFrameLimit; // tests stop sooner
    std::vector<int32_t> panelIndices{}; // further panel indices to keep after every frame
};

// Copies the plug-in and the vehicle files to a private temporary folder and
// runs the scenario there. Returns false with one line in `error` when the
// plug-in, an export or a vehicle file cannot be had.
bool replay(const Scenario& scenario, const ReplayOptions& options, ReplayResult& result, std::string& error);

// The text of every file the scenario copies from beside it, one entry per
// setup file and then one per event (empty for the others), read before the
// first plug-in call. Returns false with one line in `error` for a file it cannot read.
bool readVehicleFiles(const Scenario& scenario, std::vector<std::string>& texts, std::string& error);

// A module already loaded, that finds its files in `folder`, and how to drive it.
struct ModuleReplay {
    const PluginExports& module;
    std::filesystem::path folder;
    // The module linked into this program run beside it on the same calls, for
    // the units' state; never when `module` is that linked-in module itself.
    bool withTwin = false;
    bool progress = false;
    const char* progressLabel = "replaying";
    std::vector<int32_t> panelIndices{};
    FrameObserver afterFrame{}; // sees each frame, if given
    bool framesInFull = true; // as in ReplayOptions
    bool keepFrames = true;
    uint32_t frameLimit = kFrameLimit; // tests stop sooner
};

// Runs the scenario through the module from the first Load to Dispose.
// Returns false with one line in `error` when a vehicle file cannot be put there.
bool replayModule(const Scenario& scenario, const std::vector<std::string>& vehicleFiles, const ModuleReplay& how,
    ReplayResult& result, std::string& error);
