// The cab panel as the host sees it through the exports: which panel values a
// frame writes, the needles kept in the panel, and a journey from DC to AC.
#include <algorithm>
#include <set>
#include <string>

#include "cab/panel_indices.h"
#include "tests/support/case_name.h"
#include "tests/support/plugin_fixture.h"

namespace {

using namespace cab;

constexpr int32_t kSentinel = 0x5EED;
constexpr int32_t kPowerPanelIndex = 2; // PPwr by default: read, never written
constexpr int32_t kGuidanceIndex = 248; // TimsADCg by default: read, never written

const std::set<int32_t> kWrittenIndices
    = {60, 61, 62, 63, 64, 65, 66, 67, 68, 69, 70, 71, 72, 73, 74, 75, 76, 77, 80, 82, 83};
// Written in every frame whatever the state; the meters' own values also
// depend on the mode and on the refresh.
const std::set<int32_t> kEveryFrame = {62, 63, 64, 73, 76, 77, 80, 82, 83};

// Load and Initialize as the host starts a run, after a beacon has announced
// an AC section when `acStart`: the last section announced decides the start state.
class CabPanel : public PluginFixture {
protected:
    void startRunIn(bool acStart)
    {
        loadPlugin();
        host().Load();
        if (acStart)
            beacon(703, 1);
        host().Initialize();
    }
};

struct PanelWritesCase {
    const char* name;
    bool meterDelay;
    bool acDcMeters;
    bool acStart;
};

constexpr PanelWritesCase kPanelWritesCases[] = {
    {"DcStartTwoMetersEasing", true, true, false},
    {"DcStartTwoMetersDirect", false, true, false},
    {"DcStartOneMeter", true, false, false},
    {"AcStartTwoMetersEasing", true, true, true},
    {"AcStartTwoMetersDirect", false, true, true},
    {"AcStartOneMeter", false, false, true},
};

class PanelWrites : public CabPanel, public testing::WithParamInterface<PanelWritesCase> {
protected:
    void start()
    {
        const PanelWritesCase& c = GetParam();
        writeIni("OLM_CT.ini",
            std::string("[Meter]\nDelay=") + (c.meterDelay ? "1" : "0") + "\nACDC=" + (c.acDcMeters ? "1" : "0")
                + "\n");
        startRunIn(c.acStart);
        panel.fill(kSentinel);
        sound.fill(kSentinel);
        expected = panel;
    }

    // One frame, then every value the module may not write must be as the host left it.
    void frameAndCheck(int32_t time, double location = 0.0)
    {
        frame(time, location);
        for (int32_t index = 0; index < kPanelSize; ++index) {
            if (kWrittenIndices.count(index) == 0) {
                ASSERT_EQ(panel[index], expected[index]) << "panel " << index << " at " << time << " ms";
            }
        }
        for (int32_t index : kEveryFrame)
            ASSERT_NE(panel[index], kSentinel) << "panel " << index << " at " << time << " ms";
        ASSERT_TRUE(std::all_of(sound.begin(), sound.end(), [](int32_t v) { return v == kSentinel; }))
            << "sound at " << time << " ms";
    }

    // What the host keeps in the values the module does not own; the test
    // changes some of them between frames.
    std::array<int32_t, kPanelSize> expected{};
};

TEST_P(PanelWrites, FrameWritesOnlyTheCabIndices)
{
    start();
    int32_t time = 0;
    frameAndCheck(time); // the first frame: frameDelta 0
    for (int32_t i = 0; i < 40; ++i)
        frameAndCheck(time += 50);
    frameAndCheck(time - 1000); // time running back: frameDelta 0

    // Guidance asks for each system in turn while the driver changes over and
    // the train runs into the other system's section.
    for (int32_t guidance : {1, 2}) {
        panel[kGuidanceIndex] = guidance;
        expected[kGuidanceIndex] = guidance;
        host().KeyDown(GetParam().acStart ? 7 : 8);
        frameAndCheck(time += 50);
        host().KeyUp(GetParam().acStart ? 7 : 8);
        beacon(703, GetParam().acStart ? 0 : 1);
        for (int32_t i = 0; i < 200; ++i)
            frameAndCheck(time += 50, 1000.0);
        panel[kPowerPanelIndex] = 0;
        expected[kPowerPanelIndex] = 0;
    }
    EXPECT_EQ(panel[kGuidanceIndex], 2);
    EXPECT_EQ(panel[kPowerPanelIndex], 0);
}

TEST_P(PanelWrites, WritesTheMetersOfItsMode)
{
    start();
    frameAndCheck(50);
    const bool twoMeters = GetParam().acDcMeters;
    for (int32_t index : {kAcMeterLamp, kDcMeterLamp})
        EXPECT_EQ(panel[index] != kSentinel, twoMeters) << index;
    // At the start the meter of the other system is off: its digits go blank.
    const int32_t offDigitsOn = GetParam().acStart ? kDcDigitsOn : kAcDigitsOn;
    for (int32_t index = offDigitsOn; index <= offDigitsOn + 3; ++index)
        EXPECT_EQ(panel[index] != kSentinel, twoMeters) << index;
    EXPECT_NE(panel[kAcNeedle], kSentinel);
    EXPECT_NE(panel[kDcNeedle], kSentinel);
}

INSTANTIATE_TEST_SUITE_P(Cab, PanelWrites, testing::ValuesIn(kPanelWritesCases), caseName);

struct ReadBackCase {
    const char* name;
    bool acStart;
    int32_t needle;
    int32_t line;
};

constexpr ReadBackCase kReadBackCases[] = {
    {"DcNeedle", false, kDcNeedle, 1500},
    {"AcNeedle", true, kAcNeedle, 22000},
};

class NeedleMemory : public CabPanel, public testing::WithParamInterface<ReadBackCase> { };

// The module keeps no needle positions of its own: whatever the panel holds at
// a refresh is where the needle eases from.
TEST_P(NeedleMemory, IsThePanelValue)
{
    const ReadBackCase& c = GetParam();
    startRunIn(c.acStart);
    frame(50); // refreshes at once; the ease has run out, so the needle lands
    ASSERT_EQ(panel[c.needle], c.line);

    panel[c.needle] = c.line + 500;
    int32_t time = 50;
    for (int32_t i = 0; i < 7; ++i) {
        frame(time += 50);
        ASSERT_EQ(panel[c.needle], c.line + 500) << "no refresh before the eighth frame";
    }
    frame(time += 50); // ease 1850: a falling needle drops by one
    EXPECT_EQ(panel[c.needle], c.line + 499);
}

INSTANTIATE_TEST_SUITE_P(Cab, NeedleMemory, testing::ValuesIn(kReadBackCases), caseName);

class DcToAcJourney : public PluginFixture { };

TEST_F(DcToAcJourney, ShowsEveryStageOnThePanel)
{
    startRun();
    panel[kGuidanceIndex] = 2; // the wayside asks for AC ahead
    int32_t time = 0;
    for (int32_t i = 0; i < 20; ++i)
        frame(time += 50);

    // Standing in DC: the DC lamp steady, breakers in, line relays up, the DC meter at the line.
    EXPECT_EQ(panel[kDcLamp], 1);
    EXPECT_EQ(panel[kAcLamp], 0);
    EXPECT_EQ(panel[kBreakerState], 1);
    EXPECT_EQ(panel[kBreakerNotAllClosed], 0);
    EXPECT_EQ(panel[kLineRelayDropped], 0);
    EXPECT_EQ(panel[kCodeLamp], 105);
    EXPECT_EQ(panel[kDcMeterLamp], 1);
    EXPECT_EQ(panel[kAcMeterLamp], 0);
    EXPECT_EQ(panel[kDcNeedle], 1500);
    EXPECT_EQ(panel[kAcNeedle], 0);
    EXPECT_EQ(panel[kDcDigitsOn], 0); // 1500 V is above the DC digits' range

    // Into the AC section: the AC meter takes over at once and refreshes: its
    // digits show the needle as it was (0), the needle lands on the leading
    // unit's line of the frame before, still 1500 V.
    beacon(703, 1);
    frame(time += 50, 1000.0);
    EXPECT_EQ(panel[kAcMeterLamp], 1);
    EXPECT_EQ(panel[kDcMeterLamp], 0);
    EXPECT_EQ(panel[kDcNeedle], 0);
    EXPECT_EQ(panel[kAcNeedle], 1500);
    EXPECT_EQ(panel[kAcDigitsOn], 1);
    EXPECT_EQ(panel[kAcDigitFirst], kBlank);
    EXPECT_EQ(panel[kAcDigitFirst + 1], kBlank);
    EXPECT_EQ(panel[kAcDigitFirst + 2], 0);

    // Still selected to DC, the line relays release and the breakers open.
    int32_t frames = 0;
    while (panel[kBreakerState] != 2 && frames++ < 100)
        frame(time += 50, 1000.0);
    ASSERT_EQ(panel[kBreakerState], 2);
    EXPECT_EQ(panel[kBreakerNotAllClosed], 1);
    EXPECT_EQ(panel[kLineRelayDropped], 1);
    EXPECT_EQ(panel[kCodeLamp], 83);
    EXPECT_EQ(panel[kCodeFirst], 1);
    EXPECT_EQ(panel[kCodeFirst + 1], 8);
    EXPECT_EQ(panel[kCodeFirst + 2], 3);
    EXPECT_EQ(panel[kDcLamp], 1);
    EXPECT_EQ(panel[kAcLamp], 0); // AC asked for but DC selected: no blink

    // The driver selects AC: the selectors move, the breakers close on AC.
    host().KeyDown(8);
    frame(time += 50, 1000.0);
    host().KeyUp(8);
    for (int32_t i = 0; i < 200; ++i)
        frame(time += 50, 1000.0);

    // Running in AC: the AC lamp blinks over its steady 1, the AC meter at the
    // line with its digits dark, the DC meter off.
    EXPECT_EQ(panel[kAcLamp], (time % 1000 < 500 ? 2 : 0) + 1);
    EXPECT_EQ(panel[kDcLamp], 0);
    EXPECT_EQ(panel[kBreakerState], 1);
    EXPECT_EQ(panel[kBreakerNotAllClosed], 0);
    EXPECT_EQ(panel[kLineRelayDropped], 0);
    EXPECT_EQ(panel[kCodeLamp], 105);
    EXPECT_EQ(panel[kAcMeterLamp], 1);
    EXPECT_EQ(panel[kDcMeterLamp], 0);
    EXPECT_EQ(panel[kAcNeedle], 22000);
    EXPECT_EQ(panel[kDcNeedle], 0);
    EXPECT_EQ(panel[kAcDigitsOn], 0);
    EXPECT_EQ(panel[kDcDigitsOn], 0);
    for (int32_t index = kAcDigitFirst; index < kAcDigitFirst + 3; ++index)
        EXPECT_EQ(panel[index], kBlank) << index;
}

} // namespace
