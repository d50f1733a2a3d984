// What the wayside beacons and the driver's keys leave in the circuit, and how
// the frame update turns requests into the changeover selection. The module's
// own functions run in this process so that the stored inputs can be inspected.
#include <array>
#include <climits>
#include <ostream>
#include <string>
#include <vector>

#include "harness/static_module.h"
#include "plugin/module.h"
#include "tests/support/case_name.h"
#include "tests/support/plugin_fixture.h"

namespace {

// Drives the module through its own functions, freshly loaded for each test, and checks the
// circuit's fields directly. Beacons and keys just store values; the next frame runs the wayside
// timer down and turns held keys and pending requests into the AC or DC selection. Location and
// power panel value reach the beacon function through the latest frame, so frame() has to run
// before a beacon that depends on them. Initialize drops held keys and the remembered panel value,
// but takes its starting system from the section announced before.
constexpr int32_t kPowerPanel = 2; // the default PPwr

// Everything the beacon and key functions write.
struct StoredInputs {
    bool deadSectionToggle;
    double deadSectionStart, deadSectionEnd;
    double nextSectionVoltage;
    int32_t nextSectionAc;
    double sectionChangeLocation;
    bool waysideAcRequest, waysideDcRequest;
    int32_t waysideCommandTimer;
    bool keyDcHeld, keyAcHeld;
    bool operator==(const StoredInputs&) const = default;
};

StoredInputs storedInputs()
{
    // Filled by position, so the order must match the declaration of StoredInputs: two swapped
    // bools or doubles would still compile.
    return {module.circuit.deadSectionToggle, module.circuit.deadSectionStart, module.circuit.deadSectionEnd,
        module.circuit.nextSectionVoltage, module.circuit.nextSectionAc, module.circuit.sectionChangeLocation,
        module.circuit.waysideAcRequest, module.circuit.waysideDcRequest, module.circuit.waysideCommandTimer,
        module.circuit.keyDcHeld, module.circuit.keyAcHeld};
}

// GoogleTest finds this by argument-dependent lookup when a comparison fails, so it must stay in
// the namespace of StoredInputs; without it the message would show raw bytes.
void PrintTo(const StoredInputs& s, std::ostream* os)
{
    *os << "{toggle " << s.deadSectionToggle << ", dead " << s.deadSectionStart << ".." << s.deadSectionEnd << ", next "
        << s.nextSectionVoltage << " V kind " << s.nextSectionAc << " at " << s.sectionChangeLocation
        << ", requests AC " << s.waysideAcRequest << " DC " << s.waysideDcRequest << " timer " << s.waysideCommandTimer
        << ", keys DC " << s.keyDcHeld << " AC " << s.keyAcHeld << "}";
}

class BeaconsAndKeys : public testing::Test {
protected:
    void SetUp() override
    {
        // The module's variables are this process's own: give every case a freshly loaded module.
        reloadStaticModule(scratch.path());
        Load();
        Initialize();
    }

    // A new run that begins in AC.
    void restartInAc()
    {
        beacon(703, 1);
        Initialize();
    }

    // The time that passes is the difference from the previous frame's time, so repeating a time
    // gives a frame of 0 ms.
    void frame(int32_t time, double location = 0.0)
    {
        TrainState state{};
        state.time = time;
        state.location = location;
        Elapse(state, panel.data(), sound.data());
    }

    static void beacon(int32_t type, int32_t payload = 0)
    {
        SetBeaconData(BeaconReport{type, 0, 0, payload});
    }

    // Powered and set for forward running, as beacon 704 needs.
    void armForWaysideCommand(int32_t time)
    {
        panel[kPowerPanel] = 1;
        SetReverser(1);
        // Beacon 704 is judged by the panel value the module saw at its latest frame; setting the
        // array alone would not arm it.
        frame(time);
    }

    std::array<int32_t, kPanelSize> panel{};
    std::array<int32_t, kPanelSize> sound{};
    ScratchFolder scratch{"beacons"};
};

struct CommandConditionCase {
    const char* name;
    int32_t panelAtFrame;
    int32_t panelAfterFrame;
    int32_t reverser;
    bool accepted;
    bool restartBeforeBeacon = false; // a new run begins between the frame and the beacon
};

void PrintTo(const CommandConditionCase& c, std::ostream* os)
{
    *os << c.name;
}

// Any nonzero panel value counts as on, -3 included, but just a reverser of exactly 1 counts as
// forward, so 2 is refused like 0 and -1.
const CommandConditionCase kCommandConditions[] = {
    {"PoweredForward", 1, 1, 1, true},
    {"AnyNonZeroPanelValue", -3, -3, 1, true},
    {"PanelReadAtLatestFrame", 1, 0, 1, true},
    {"PanelOff", 0, 0, 1, false},
    {"PanelOnOnlyAfterFrame", 0, 1, 1, false},
    {"ReverserNeutral", 1, 1, 0, false},
    {"ReverserBackward", 1, 1, -1, false},
    {"ReverserTwo", 1, 1, 2, false},
    // Until the new run's first frame the panel reads off, whatever the last run left.
    {"AfterInitializeBeforeFirstFrame", 1, 1, 1, false, true},
};

class WaysideCommandConditions : public BeaconsAndKeys, public testing::WithParamInterface<CommandConditionCase> { };

TEST_P(WaysideCommandConditions, NeedPowerPanelAndHostReverserForward)
{
    const CommandConditionCase& c = GetParam();
    // The host's reverser counts, not the one returned: no traction circuit is ready here.
    SetReverser(c.reverser);
    panel[kPowerPanel] = c.panelAtFrame;
    frame(16);
    panel[kPowerPanel] = c.panelAfterFrame;
    if (c.restartBeforeBeacon)
        Initialize();
    // Taken after the possible restart, so that what Initialize resets is not put down to the
    // beacon.
    const StoredInputs before = storedInputs();

    beacon(704, 0);
    if (c.accepted) {
        EXPECT_TRUE(module.circuit.waysideAcRequest);
        EXPECT_FALSE(module.circuit.waysideDcRequest);
        EXPECT_EQ(module.circuit.waysideCommandTimer, 2000);
    } else {
        EXPECT_EQ(storedInputs(), before); // not even the timer
    }
}

INSTANTIATE_TEST_SUITE_P(Beacons, WaysideCommandConditions, testing::ValuesIn(kCommandConditions), caseName);

TEST_F(BeaconsAndKeys, WaysideCommandPayloadZeroAsksForAcAnyOtherForDc)
{
    armForWaysideCommand(16);
    for (const int32_t payload : {1, 5, -1, INT_MIN}) {
        // Beacon 704 sets one request and clears neither, so without this reset the later payloads
        // would pass on what payload 1 left behind.
        module.circuit.waysideDcRequest = false;
        beacon(704, payload);
        EXPECT_TRUE(module.circuit.waysideDcRequest) << payload;
        EXPECT_FALSE(module.circuit.waysideAcRequest) << payload;
    }
    beacon(704, 0);
    EXPECT_TRUE(module.circuit.waysideAcRequest);
    EXPECT_TRUE(module.circuit.waysideDcRequest); // the other request is left as it was
}

// The timer goes from 2000 to 1000, then 0, then below 0. A request still acts at 0 and ends below
// it, hence two frames. The third frame holds the DC key to bring the selection back to DC; the
// fourth releases it, and a request still alive would then select AC again.
TEST_F(BeaconsAndKeys, WaysideRequestActsInTwoFramesOfOneSecond)
{
    armForWaysideCommand(1000);
    beacon(704, 0);
    frame(1000); // no time passes: nothing expires
    EXPECT_EQ(module.circuit.waysideCommandTimer, 2000);

    // The DC key wins while it is held, so each frame shows whether the AC request still acts.
    const struct {
        bool dcKeyHeld;
        int32_t timer;
        bool requestPending;
        bool acSelected;
    } frames[] = {
        {true, 1000, true, false}, {false, 0, true, true}, {true, -1000, false, false}, {false, -1000, false, false}};
    int32_t time = 1000;
    for (const auto& f : frames) {
        if (f.dcKeyHeld)
            KeyDown(7);
        else
            KeyUp(7);
        time += 1000;
        frame(time);
        SCOPED_TRACE("frame at " + std::to_string(time));
        // Once the time has run out just the sign has to match, so a timer that stops below 0 and
        // one that counts on both pass.
        EXPECT_EQ(module.circuit.waysideCommandTimer < 0, f.timer < 0);
        if (f.timer >= 0) {
            EXPECT_EQ(module.circuit.waysideCommandTimer, f.timer);
        }
        EXPECT_EQ(module.circuit.waysideAcRequest, f.requestPending);
        EXPECT_EQ(module.circuit.acSelected, f.acSelected);
        EXPECT_EQ(module.circuit.acCommand, f.acSelected);
        EXPECT_EQ(module.circuit.dcCommand, !f.acSelected);
    }
}

// One timer serves both requests, so the second command prolongs the first as well. In frames of
// 500 ms the timer is down to 500 at time 2000, goes back to 2000 with the second beacon, reads 0
// at 4000 with both requests still pending, and drops below 0 at 4500.
TEST_F(BeaconsAndKeys, SecondCommandRestartsTimeAndDcWinsUntilBothExpire)
{
    armForWaysideCommand(500);
    beacon(704, 0);
    frame(1000);
    EXPECT_TRUE(module.circuit.acSelected);
    frame(1500);
    frame(2000);
    beacon(704, 1); // 1500 ms after the first
    EXPECT_TRUE(module.circuit.waysideAcRequest);
    EXPECT_TRUE(module.circuit.waysideDcRequest);
    EXPECT_EQ(module.circuit.waysideCommandTimer, 2000);

    // The first request alone would have run out in the frame at 3000.
    for (int32_t time = 2500; time <= 4000; time += 500) {
        frame(time);
        EXPECT_TRUE(module.circuit.waysideAcRequest) << time;
        EXPECT_TRUE(module.circuit.waysideDcRequest) << time;
        EXPECT_FALSE(module.circuit.acSelected) << time;
    }
    frame(4500);
    EXPECT_FALSE(module.circuit.waysideAcRequest);
    EXPECT_FALSE(module.circuit.waysideDcRequest);
    EXPECT_FALSE(module.circuit.acSelected); // the selection stays after the requests have gone
}

struct RequestCase {
    const char* name;
    bool startInAc;
    bool acKey, dcKey, waysideAc, waysideDc;
    bool acSelected;
};

void PrintTo(const RequestCase& c, std::ostream* os)
{
    *os << c.name;
}

// Rows where a request should give DC start in AC, and those where it should give AC start in DC,
// so the frame has to change the selection to pass. The last two rows check that it stays put
// without a request.
const RequestCase kRequests[] = {
    {"AcKeySelectsAc", false, true, false, false, false, true},
    {"WaysideAcSelectsAc", false, false, false, true, false, true},
    {"DcKeySelectsDc", true, false, true, false, false, false},
    {"BothKeysGiveDc", true, true, true, false, false, false},
    {"WaysideAcWithDcKeyGivesDc", true, false, true, true, false, false},
    {"AcKeyWithWaysideDcGivesDc", true, true, false, false, true, false},
    {"BothWaysideRequestsGiveDc", true, false, false, true, true, false},
    {"NoRequestKeepsAc", true, false, false, false, false, true},
    {"NoRequestKeepsDc", false, false, false, false, false, false},
};

class ChangeoverRequests : public BeaconsAndKeys, public testing::WithParamInterface<RequestCase> { };

TEST_P(ChangeoverRequests, DcWinsOverAc)
{
    const RequestCase& c = GetParam();
    // The restart comes before arming and keys, since Initialize would undo both.
    if (c.startInAc)
        restartInAc();
    armForWaysideCommand(100);
    if (c.acKey)
        KeyDown(8);
    if (c.dcKey)
        KeyDown(7);
    if (c.waysideAc)
        beacon(704, 0);
    if (c.waysideDc)
        beacon(704, 1);
    // Only 100 ms of the 2000 have passed, so wayside requests are still pending and compete with
    // the keys in this frame.
    frame(200);
    EXPECT_EQ(module.circuit.acSelected, c.acSelected);
    EXPECT_EQ(module.circuit.acCommand, c.acSelected);
    EXPECT_EQ(module.circuit.dcCommand, !c.acSelected);
}

INSTANTIATE_TEST_SUITE_P(Keys, ChangeoverRequests, testing::ValuesIn(kRequests), caseName);

TEST_F(BeaconsAndKeys, KeysAreSeenOnlyAsHeldAtFrame)
{
    frame(100);
    KeyDown(8);
    KeyUp(8);
    // Key 8 went down and up between two frames, so this frame finds it released and the selection
    // stays DC.
    frame(200);
    EXPECT_FALSE(module.circuit.acSelected);

    KeyDown(7);
    KeyUp(8); // a key that is not held
    EXPECT_TRUE(module.circuit.keyDcHeld);
    EXPECT_FALSE(module.circuit.keyAcHeld);

    // A key held across a new run counts as released.
    KeyDown(8);
    Initialize();
    EXPECT_FALSE(module.circuit.keyAcHeld);
    EXPECT_FALSE(module.circuit.keyDcHeld);
    frame(100);
    EXPECT_FALSE(module.circuit.acSelected);
}

TEST_F(BeaconsAndKeys, UnlistedBeaconsAndKeysChangeNothing)
{
    // The snapshot starts from a toggle that is on, a DC request, a running timer and a held key,
    // so a stray reset would show as well as a stray set.
    armForWaysideCommand(100);
    beacon(701);
    beacon(704, 1);
    KeyDown(7);
    const StoredInputs before = storedInputs();
    for (const int32_t type : {0, 700, 705, 707, -701, 1703})
        beacon(type, 1);
    for (const int32_t key : {0, 6, 9, -7, 78}) {
        KeyDown(key);
        KeyUp(key);
    }
    EXPECT_EQ(storedInputs(), before);
}

struct SectionChangeCase {
    const char* name;
    int32_t payload;
    int32_t kind;
    double volts;
};

void PrintTo(const SectionChangeCase& c, std::ostream* os)
{
    *os << c.name;
}

// The payload is clamped to 0..2 and stored as the kind, which then picks the voltage: 5 becomes
// kind 2 with 22000 V, -1 becomes kind 0 with 1600 V.
const SectionChangeCase kSectionChanges[] = {
    {"Dc", 0, 0, 1600.0},
    {"AcOne", 1, 1, 22000.0},
    {"AcTwo", 2, 2, 22000.0},
    {"AboveTwoClampsToTwo", 5, 2, 22000.0},
    {"LargestClampsToTwo", INT_MAX, 2, 22000.0},
    {"NegativeClampsToDc", -1, 0, 1600.0},
    {"SmallestClampsToDc", INT_MIN, 0, 1600.0},
};

class SectionChange : public BeaconsAndKeys, public testing::WithParamInterface<SectionChangeCase> { };

TEST_P(SectionChange, ClampsKindAndSetsItsVoltageAtLatestLocation)
{
    const SectionChangeCase& c = GetParam();
    frame(16, 1234.5);
    beacon(702, 1500); // overwritten by the section change
    beacon(703, c.payload);
    EXPECT_EQ(module.circuit.nextSectionAc, c.kind);
    EXPECT_EQ(module.circuit.nextSectionVoltage, c.volts);
    EXPECT_EQ(module.circuit.sectionChangeLocation, 1234.5);
}

INSTANTIATE_TEST_SUITE_P(Beacons, SectionChange, testing::ValuesIn(kSectionChanges), caseName);

TEST_F(BeaconsAndKeys, SectionVoltageIsTakenUnchecked)
{
    for (const int32_t volts : {1500, 0, -600, INT_MAX}) {
        beacon(702, volts);
        EXPECT_EQ(module.circuit.nextSectionVoltage, static_cast<double>(volts));
    }
    // Beacon 702 changes the voltage alone; kind and change location keep their starting values.
    EXPECT_EQ(module.circuit.nextSectionAc, 0);
    EXPECT_EQ(module.circuit.sectionChangeLocation, 0.0);
}

TEST_F(BeaconsAndKeys, DeadSectionBeaconsPairUp)
{
    beacon(701); // before the first frame: location 0.0
    EXPECT_TRUE(module.circuit.deadSectionToggle);
    EXPECT_EQ(module.circuit.deadSectionStart, 0.0);

    // The toggle tells which end is written: switching on stores the start, switching off the end,
    // and the other keeps its old value. At 500 the start becomes 500 while the end is still 100
    // from the pair before, so the end lies behind the start until the beacon at 600.
    const struct {
        double location;
        bool toggle;
        double start, end;
    } beacons[] = {{100.0, false, 0.0, 100.0}, {500.0, true, 500.0, 100.0}, {600.0, false, 500.0, 600.0}};
    int32_t time = 0;
    for (const auto& b : beacons) {
        frame(time += 16, b.location);
        beacon(701, 99);
        EXPECT_EQ(module.circuit.deadSectionToggle, b.toggle) << b.location;
        EXPECT_EQ(module.circuit.deadSectionStart, b.start) << b.location;
        EXPECT_EQ(module.circuit.deadSectionEnd, b.end) << b.location;
    }
}

} // namespace
