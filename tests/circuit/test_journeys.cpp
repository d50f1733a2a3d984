// Whole trains driven through the module's exports: out of a DC section,
// through a dead section into an AC section on a wayside command, and on
// through a second dead section back to DC. What the driver and the cab see
// is compared with when each unit's breaker opens, changes over and closes.
#include <map>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "cab/panel_indices.h"
#include "tests/support/case_name.h"
#include "tests/support/plugin_fixture.h"

namespace {

using Changes = std::vector<std::pair<int32_t, int32_t>>; // (frame, new value)

// The value of every frame, reduced to the frames in which it changes.
Changes changesOf(const std::vector<int32_t>& values)
{
    Changes changes;
    for (size_t n = 1; n < values.size(); ++n)
        if (n == 1 || values[n] != values[n - 1])
            changes.emplace_back(static_cast<int32_t>(n), values[n]);
    return changes;
}

struct JourneyCase {
    const char* name;
    int32_t units;
    Changes breakerState; // panel 80: 1 all closed, 2 all open, 0 mixed
    Changes lineRelayDropped; // panel 77
};

void PrintTo(const JourneyCase& c, std::ostream* os)
{
    *os << c.name;
}

// Frames of 50 ms at 20 m/s: the train advances 1 m per frame, so frame n is at
// location n. Pantographs trail by 60, 160, 260 and 360 m.
//   500: beacon 704, AC        1000 to 1100: dead section, 703 AC at 1050
//  3000: beacon 704, DC        3500 to 3600: dead section, 703 DC at 3550
const std::map<int32_t, std::pair<int32_t, int32_t>> kRoute = {
    {500, {704, 0}},
    {1000, {701, 0}},
    {1050, {703, 1}},
    {1100, {701, 0}},
    {3000, {704, 1}},
    {3500, {701, 0}},
    {3550, {703, 0}},
    {3600, {701, 0}},
};
constexpr int32_t kLastFrame = 4200;

// The AC command: the line relays release 1000 ms later (frame 520) and the
// breakers open in the frame after. Each unit's breaker closes one frame after
// its pantograph leaves the first dead section (1100 m + offset). The DC
// command opens every breaker at once; each closes two frames after its
// pantograph reaches DC voltage beyond the second dead section. The AC line
// relays release 10000 ms after the DC command.
const JourneyCase kJourneys[] = {
    {"TwoUnits", 2, {{1, 1}, {521, 2}, {1161, 0}, {1261, 1}, {3001, 2}, {3662, 0}, {3762, 1}},
        {{1, 0}, {520, 1}, {1260, 0}, {3200, 1}, {3762, 0}}},
    {"FourUnits", 4, {{1, 1}, {521, 2}, {1161, 0}, {1461, 1}, {3001, 2}, {3662, 0}, {3962, 1}},
        {{1, 0}, {520, 1}, {1460, 0}, {3200, 1}, {3962, 0}}},
};

// What the leading unit alone decides, whatever the train's length.
// Traction: DC circuits are ready 10 frames after they start, AC circuits 6.
const Changes kReverser = {{1, 0}, {10, 1}, {501, 0}, {1166, 1}, {3001, 0}, {3671, 1}};
const Changes kAcLamp = {{1, 0}, {522, 1}, {3002, 0}}; // every selector in AC
const Changes kDcLamp = {{1, 1}, {522, 0}, {3002, 1}}; // every selector in DC
// The leading pantograph, 60 m back, is inside a dead section before its end
// beacon has been passed; it is cut off only from that report on (1101, 3601).
const Changes kAcMeterLamp = {{1, 0}, {1101, 1}, {3601, 0}};
const Changes kDcMeterLamp = {{1, 1}, {1101, 0}, {3601, 1}};

class Journey : public PluginFixture, public testing::WithParamInterface<JourneyCase> { };

TEST_P(Journey, EveryBreakerChangesOverAndTractionReturns)
{
    const JourneyCase& c = GetParam();
    writeIni("MainCircuit.ini", "[unit]\nUnitCount=" + std::to_string(c.units) + "\n");
    startRun();
    panel[2] = 1; // the power panel that lets the wayside command through
    host().SetReverser(1);
    host().SetPower(1);

    std::vector<int32_t> reverser(kLastFrame + 1), breakerState(kLastFrame + 1), lineRelayDropped(kLastFrame + 1),
        acLamp(kLastFrame + 1), dcLamp(kLastFrame + 1), acMeterLamp(kLastFrame + 1), dcMeterLamp(kLastFrame + 1);
    for (int32_t n = 1; n <= kLastFrame; ++n) {
        const HandleSet out = frame(50 * n, n, 20.0f);
        reverser[n] = out.reverser;
        breakerState[n] = panel[cab::kBreakerState];
        lineRelayDropped[n] = panel[cab::kLineRelayDropped];
        acLamp[n] = panel[cab::kAcLamp];
        dcLamp[n] = panel[cab::kDcLamp];
        acMeterLamp[n] = panel[cab::kAcMeterLamp];
        dcMeterLamp[n] = panel[cab::kDcMeterLamp];
        ASSERT_EQ(panel[cab::kBreakerNotAllClosed], breakerState[n] == 1 ? 0 : 1) << "frame " << n;
        ASSERT_EQ(out.power, 1);
        ASSERT_EQ(out.extraValue, 2);
        // The host reports a beacon as the reference point passes it, between frames.
        if (const auto b = kRoute.find(n); b != kRoute.end())
            beacon(b->second.first, b->second.second);
    }

    EXPECT_EQ(changesOf(breakerState), c.breakerState);
    EXPECT_EQ(changesOf(lineRelayDropped), c.lineRelayDropped);
    EXPECT_EQ(changesOf(reverser), kReverser);
    EXPECT_EQ(changesOf(acLamp), kAcLamp);
    EXPECT_EQ(changesOf(dcLamp), kDcLamp);
    EXPECT_EQ(changesOf(acMeterLamp), kAcMeterLamp);
    EXPECT_EQ(changesOf(dcMeterLamp), kDcMeterLamp);
}

INSTANTIATE_TEST_SUITE_P(Circuit, Journey, testing::ValuesIn(kJourneys), caseName);

struct FirstTractionCase {
    const char* name;
    bool ac;
    int32_t frameMs;
    int32_t firstFrameWithReverser;
};

void PrintTo(const FirstTractionCase& c, std::ostream* os)
{
    *os << c.name;
}

// The first frame after a start can be long: its frame time is the host's whole clock.
const FirstTractionCase kFirstTraction[] = {
    {"Dc16ms", false, 16, 26},
    {"Ac16ms", true, 16, 14},
    {"DcLongFrames", false, 1000, 2},
    {"AcLongFrames", true, 1000, 2},
};

class FirstTraction : public PluginFixture, public testing::WithParamInterface<FirstTractionCase> { };

TEST_P(FirstTraction, ReverserReturnsInFrameFirstCircuitIsReady)
{
    const FirstTractionCase& c = GetParam();
    writeIni("MainCircuit.ini", "[unit]\nUnitCount=1\n");
    loadPlugin();
    host().Load();
    if (c.ac)
        beacon(703, 1); // the last section announced before the run decides its system
    host().Initialize();
    host().SetReverser(1);
    host().SetPower(1);
    for (int32_t n = 1; n <= 40; ++n) {
        const HandleSet out = frame(c.frameMs * n);
        ASSERT_EQ(out.reverser, n < c.firstFrameWithReverser ? 0 : 1) << "frame " << n;
    }
}

INSTANTIATE_TEST_SUITE_P(Circuit, FirstTraction, testing::ValuesIn(kFirstTraction), caseName);

} // namespace
