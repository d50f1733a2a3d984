// The two line voltmeters: digit displays, needle easing, refresh cadence and
// the single-meter mode, driven through the cab step with hand-set inputs.
#include <vector>

#include "tests/cab/cab_step_fixture.h"
#include "tests/support/case_name.h"

namespace {

using namespace cab;

enum class Meter { Dc, Ac };

struct MeterIndices {
    int32_t lamp, digitsOn, firstDigit, needle;
};

MeterIndices indicesOf(Meter meter)
{
    return meter == Meter::Dc ? MeterIndices{kDcMeterLamp, kDcDigitsOn, kDcDigitFirst, kDcNeedle}
                              : MeterIndices{kAcMeterLamp, kAcDigitsOn, kAcDigitFirst, kAcNeedle};
}

std::vector<int32_t> digitsOf(const std::array<int32_t, kPanelSize>& panel, Meter meter)
{
    const int32_t first = indicesOf(meter).firstDigit;
    return {panel[first], panel[first + 1], panel[first + 2]};
}

// Only the meter under test is on, so the other one's refreshes stay out of the way.
void showOnly(MainCircuit& circuit, Meter meter)
{
    circuit.dcIndication = meter == Meter::Dc;
    circuit.acIndication = meter == Meter::Ac;
}

// --- Digits -----------------------------------------------------------------

struct DigitCase {
    const char* name;
    Meter meter;
    int32_t needle;
    int32_t first, second, third;
};

constexpr DigitCase kDigitCases[] = {
    {"DcThreeDigits", Meter::Dc, 575, 5, 7, 5},
    {"DcTwoDigits", Meter::Dc, 57, kBlank, 5, 7},
    {"DcOneDigit", Meter::Dc, 5, kBlank, kBlank, 5},
    {"DcZero", Meter::Dc, 0, kBlank, kBlank, 0},
    {"DcLeadingNotClipped", Meter::Dc, 1650, 16, 5, 0},
    {"DcLowestHundred", Meter::Dc, 100, 1, 0, 0},
    {"DcThousandShowsBlankCode", Meter::Dc, 1000, kBlank, 0, 0},
    {"DcTopOfBlankCodeRange", Meter::Dc, 1099, kBlank, 9, 9},
    {"DcAboveBlankCodeRange", Meter::Dc, 1100, 11, 0, 0},
    {"DcBelowBlankCodeRange", Meter::Dc, 999, 9, 9, 9},
    {"AcThreeDigits", Meter::Ac, 950, kBlank, 9, 50},
    {"AcTwoDigitsAsOne", Meter::Ac, 42, kBlank, kBlank, 42},
    {"AcOneDigit", Meter::Ac, 7, kBlank, kBlank, 7},
    {"AcLowestHundred", Meter::Ac, 100, kBlank, 1, 0},
    {"AcLowestThousand", Meter::Ac, 1000, 1, 0, 0},
    {"AcLeadingNotClipped", Meter::Ac, 15000, 15, 0, 0},
    {"AcTenThousandShowsBlankCode", Meter::Ac, 10000, kBlank, 0, 0},
    {"AcTopOfBlankCodeRange", Meter::Ac, 10999, kBlank, 9, 99},
    {"AcAboveBlankCodeRange", Meter::Ac, 11000, 11, 0, 0},
    {"AcFullLine", Meter::Ac, 22000, 22, 0, 0},
};

class MeterDigits : public CabStep, public testing::WithParamInterface<DigitCase> { };

TEST_P(MeterDigits, ShowTheNeedleReadAtTheRefresh)
{
    const DigitCase& c = GetParam();
    const MeterIndices at = indicesOf(c.meter);
    showOnly(circuit, c.meter);
    circuit.lineVoltmeter = 0; // low enough for the digits of either meter
    panel[at.needle] = c.needle;
    step();
    EXPECT_EQ(panel[at.digitsOn], 1);
    EXPECT_EQ(digitsOf(panel, c.meter), (std::vector<int32_t>{c.first, c.second, c.third}));
}

INSTANTIATE_TEST_SUITE_P(Cab, MeterDigits, testing::ValuesIn(kDigitCases), caseName);

struct DigitConditionCase {
    const char* name;
    Meter meter;
    int32_t lineVoltmeter;
    bool digitsOn;
};

constexpr DigitConditionCase kDigitConditionCases[] = {
    {"DcBelow800", Meter::Dc, 799, true},
    {"DcAt800", Meter::Dc, 800, false},
    {"DcFullLine", Meter::Dc, 1500, false},
    {"AcBelow16000", Meter::Ac, 15999, true},
    {"AcAt16000", Meter::Ac, 16000, false},
    {"AcFullLine", Meter::Ac, 22000, false},
};

class MeterDigitCondition : public CabStep, public testing::WithParamInterface<DigitConditionCase> { };

// At high line voltage the digits go dark while the needle goes on following the line.
TEST_P(MeterDigitCondition, BlanksDigitsFromThresholdButNeedleFollows)
{
    const DigitConditionCase& c = GetParam();
    const MeterIndices at = indicesOf(c.meter);
    showOnly(circuit, c.meter);
    options.meterDelay = false;
    circuit.lineVoltmeter = c.lineVoltmeter;
    panel[at.needle] = 123;
    step();
    EXPECT_EQ(panel[at.digitsOn], c.digitsOn ? 1 : 0);
    const std::vector<int32_t> shown
        = c.meter == Meter::Dc ? std::vector<int32_t>{1, 2, 3} : std::vector<int32_t>{kBlank, 1, 23};
    EXPECT_EQ(digitsOf(panel, c.meter), c.digitsOn ? shown : std::vector<int32_t>(3, kBlank));
    EXPECT_EQ(panel[at.needle], c.lineVoltmeter);
    EXPECT_EQ(panel[at.lamp], 1);
}

INSTANTIATE_TEST_SUITE_P(Cab, MeterDigitCondition, testing::ValuesIn(kDigitConditionCases), caseName);

class MeterDigitLag : public CabStep { };

TEST_F(MeterDigitLag, DigitsShowTheNeedleOneRefreshBehind)
{
    circuit.lineVoltmeter = 500;
    panel[kDcNeedle] = 600;
    step(); // first refresh after the start: the ease has run out, the needle lands
    EXPECT_EQ(panel[kDcNeedle], 500);
    EXPECT_EQ(digitsOf(panel, Meter::Dc), (std::vector<int32_t>{6, 0, 0}));

    ASSERT_EQ(stepUntilRefresh(kDcDigitsOn), 8);
    EXPECT_EQ(digitsOf(panel, Meter::Dc), (std::vector<int32_t>{5, 0, 0}));
}

// --- Needle easing ----------------------------------------------------------

// Expected needles worked out at high precision from step = |D - T|^(1 + e)
// with e the single-precision -(ease / 780), then truncated toward zero. The
// notes say what a needle computed another way would show.
struct EaseCase {
    const char* name;
    int32_t needle, target, ease;
    int32_t expected;
};

constexpr EaseCase kEaseCases[] = {
    {"EaseZeroLands", 600, 500, 0, 500}, {"EaseZeroLandsRising", 0, 22000, 0, 22000},
    {"OnTargetStays", 700, 700, 1450, 700},
    // Step 0.99055 below 1: a falling needle still drops by 1, a rising one stays.
    {"FallingAbove780DropsByOne", 1650, 0, 781, 1649}, {"RisingAbove780Stays", 0, 1650, 781, 0},
    {"FallingFullEaseDropsByOne", 1650, 0, 2250, 1649}, {"RisingFullEaseStays", 0, 1650, 2250, 0},
    // Step 1.00954: both directions move by 1.
    {"FallingBelow780", 1650, 0, 779, 1648}, {"RisingBelow780", 0, 1650, 779, 1},
    // ease 390 gives the exponent -0.5 exactly: the step is sqrt(1000) = 31.6228.
    {"RisingTruncates", 0, 1000, 390, 31}, // rounding would give 32
    {"FallingTruncates", 1000, 0, 390, 968}, // 968.377
    {"TowardNegativeTruncatesTowardZero", 0, -1000, 390, -31}, // floor would give -32
    // 1216.9999926 and 433.0000074; with the divide in double precision 1217.0000048 and 432.9999952.
    {"SingleDivideRising", 0, 1633, 31, 1216}, {"SingleDivideFalling", 1650, 17, 31, 433},
    // 817.99999892 and 582.00000108; in double precision 818.0000172 and 581.9999828.
    {"SingleDivideRisingSmallEase", 0, 1388, 57, 817}, {"SingleDivideFallingSmallEase", 1400, 12, 57, 582},
    // 57.99995974: the power in single precision gives 58.
    {"DoublePower", 1100, 20, 4, 57}, {"TypicalCreep", 600, 500, 1450, 599}, // 599.98086
    {"TypicalCloseIn", 1497, 0, 650, 1493}, // 1493.6178
};

class NeedleEasing : public CabStep, public testing::WithParamInterface<EaseCase> { };

TEST_P(NeedleEasing, MovesBothNeedlesAsWorkedOut)
{
    const EaseCase& c = GetParam();
    circuit.dcIndication = true;
    circuit.acIndication = true;
    circuit.lineVoltmeter = c.target;
    panel[kDcNeedle] = c.needle;
    panel[kAcNeedle] = c.needle;
    // One millisecond takes both refresh timers below 0 and the ease timers to `ease`.
    frameDelta = 1;
    timers.dcMeterEaseTimer = c.ease + 1;
    timers.acMeterEaseTimer = c.ease + 1;
    step();
    EXPECT_EQ(panel[kDcNeedle], c.expected);
    EXPECT_EQ(panel[kAcNeedle], c.expected);
}

INSTANTIATE_TEST_SUITE_P(Cab, NeedleEasing, testing::ValuesIn(kEaseCases), caseName);

struct RefreshTimersCase {
    const char* name;
    bool meterDelay;
    int32_t easeTimerAfterCountdown;
    int32_t easeTimerAfter, dcRefreshAfter, acRefreshAfter;
};

constexpr RefreshTimersCase kRefreshTimersCases[] = {
    {"EaseRunOutRestarts", true, -50, 2250, 350, 350},
    {"EaseAtZeroRestarts", true, 0, 2250, 350, 350},
    {"EaseLeftKeepsRunning", true, 1450, 1450, 350, 350},
    {"WithoutDelayAcEveryFrame", false, 1450, 0, 350, 0},
};

class MeterRefreshTimers : public CabStep, public testing::WithParamInterface<RefreshTimersCase> { };

TEST_P(MeterRefreshTimers, AreRearmedAtARefresh)
{
    const RefreshTimersCase& c = GetParam();
    options.meterDelay = c.meterDelay;
    circuit.dcIndication = true;
    circuit.acIndication = true;
    timers.dcMeterEaseTimer = c.easeTimerAfterCountdown + frameDelta;
    timers.acMeterEaseTimer = c.easeTimerAfterCountdown + frameDelta;
    step();
    EXPECT_EQ(timers.dcMeterEaseTimer, c.easeTimerAfter);
    EXPECT_EQ(timers.acMeterEaseTimer, c.easeTimerAfter);
    EXPECT_EQ(timers.dcMeterRefreshTimer, c.dcRefreshAfter);
    EXPECT_EQ(timers.acMeterRefreshTimer, c.acRefreshAfter);
}

INSTANTIATE_TEST_SUITE_P(Cab, MeterRefreshTimers, testing::ValuesIn(kRefreshTimersCases), caseName);

struct TrajectoryCase {
    const char* name;
    int32_t from, to;
    std::array<int32_t, 6> needles; // at the refreshes after the one that lands on `from`
};

// Frames of 50 ms: a refresh every 400 ms, so the ease reads 1850, 1450, 1050,
// 650, 250 and then has run out: the needle creeps, closes in and lands.
constexpr TrajectoryCase kTrajectoryCases[] = {
    {"Falling", 1500, 0, {1499, 1498, 1497, 1493, 1349, 0}},
    {"Rising", 0, 1500, {0, 0, 0, 3, 146, 1500}},
};

class NeedleTrajectory : public CabStep, public testing::WithParamInterface<TrajectoryCase> { };

TEST_P(NeedleTrajectory, CreepsThenClosesInWithinOneEasePeriod)
{
    const TrajectoryCase& c = GetParam();
    circuit.lineVoltmeter = c.from;
    panel[kDcNeedle] = c.from == 0 ? 0 : 1;
    step();
    ASSERT_EQ(panel[kDcNeedle], c.from);
    circuit.lineVoltmeter = c.to;
    for (int32_t needle : c.needles) {
        ASSERT_EQ(stepUntilRefresh(kDcDigitsOn), 8);
        EXPECT_EQ(panel[kDcNeedle], needle);
    }
    EXPECT_EQ(timers.dcMeterEaseTimer, 2250);
}

INSTANTIATE_TEST_SUITE_P(Cab, NeedleTrajectory, testing::ValuesIn(kTrajectoryCases), caseName);

// --- Refresh cadence --------------------------------------------------------

class MeterCadence : public CabStep, public testing::WithParamInterface<bool> {
protected:
    // Runs `frames` more frames and lists the ones, counted from the first, in
    // which each meter refreshed.
    void run(int32_t frames)
    {
        for (int32_t i = 0; i < frames; ++i) {
            ++frameNumber;
            panel[kDcDigitsOn] = kUntouched;
            panel[kAcDigitsOn] = kUntouched;
            step();
            if (panel[kDcDigitsOn] != kUntouched)
                dcRefreshes.push_back(frameNumber);
            if (panel[kAcDigitsOn] != kUntouched)
                acRefreshes.push_back(frameNumber);
        }
    }
    int32_t frameNumber = 0;
    std::vector<int32_t> dcRefreshes, acRefreshes;
};

TEST_P(MeterCadence, RefreshesEveryEighthFrameOf50Ms)
{
    options.meterDelay = GetParam();
    circuit.dcIndication = true;
    circuit.acIndication = true;
    run(20);
    EXPECT_EQ(dcRefreshes, (std::vector<int32_t>{1, 9, 17}));
    if (options.meterDelay) {
        EXPECT_EQ(acRefreshes, (std::vector<int32_t>{1, 9, 17}));
    } else {
        std::vector<int32_t> everyFrame;
        for (int32_t frame = 1; frame <= 20; ++frame)
            everyFrame.push_back(frame);
        EXPECT_EQ(acRefreshes, everyFrame);
    }
}

TEST_P(MeterCadence, FrameDeltaZeroRefreshesNothing)
{
    options.meterDelay = GetParam();
    circuit.dcIndication = true;
    circuit.acIndication = true;
    frameDelta = 0;
    run(3); // timers still at 0 from the start
    frameDelta = 50;
    run(1);
    frameDelta = 0;
    circuit.lineVoltmeter = 700;
    panel[kDcMeterLamp] = kUntouched;
    panel[kAcMeterLamp] = kUntouched;
    panel[kAcLamp] = kUntouched;
    panel[kDcLamp] = kUntouched;
    panel[kCodeLamp] = kUntouched;
    panel[kBreakerState] = kUntouched;
    run(20);
    EXPECT_EQ(dcRefreshes, (std::vector<int32_t>{4}));
    EXPECT_EQ(acRefreshes, (std::vector<int32_t>{4}));
    EXPECT_EQ(panel[kDcNeedle], 1500);
    EXPECT_EQ(panel[kAcNeedle], 1500);
    // The lamps, lamp values and the code display are still written.
    EXPECT_EQ(panel[kDcMeterLamp], 1);
    EXPECT_EQ(panel[kAcMeterLamp], 1);
    EXPECT_EQ(panel[kDcLamp], 1);
    EXPECT_EQ(panel[kAcLamp], 0);
    EXPECT_EQ(panel[kCodeLamp], 105);
    EXPECT_EQ(panel[kBreakerState], 1);
}

INSTANTIATE_TEST_SUITE_P(Cab, MeterCadence, testing::Bool(),
    [](const testing::TestParamInfo<bool>& info) { return info.param ? "Delay" : "NoDelay"; });

// --- A meter going off and coming back --------------------------------------

class MeterOffAndBack : public CabStep { };

TEST_F(MeterOffAndBack, DarkAtOnceAndRefreshesTheFrameItReturns)
{
    circuit.lineVoltmeter = 500;
    step(); // refresh: needle on 500, ease restarts at 2250
    ASSERT_EQ(panel[kDcNeedle], 500);
    step(); // no refresh due

    circuit.dcIndication = false;
    step();
    EXPECT_EQ(panel[kDcNeedle], 0);
    EXPECT_EQ(panel[kDcMeterLamp], 0);
    EXPECT_EQ(panel[kDcDigitsOn], 0);
    EXPECT_EQ(digitsOf(panel, Meter::Dc), (std::vector<int32_t>(3, kBlank)));

    // Off for 2400 ms in all: refresh and ease timers both run out meanwhile.
    for (int32_t frame = 0; frame < 47; ++frame)
        step();
    EXPECT_LT(timers.dcMeterRefreshTimer, 0);
    EXPECT_LT(timers.dcMeterEaseTimer, 0);

    circuit.dcIndication = true;
    step();
    EXPECT_EQ(panel[kDcMeterLamp], 1);
    EXPECT_EQ(panel[kDcDigitsOn], 1);
    EXPECT_EQ(digitsOf(panel, Meter::Dc), (std::vector<int32_t>{kBlank, kBlank, 0})); // the needle as it was: 0
    EXPECT_EQ(panel[kDcNeedle], 500);
    EXPECT_EQ(timers.dcMeterEaseTimer, 2250);
}

TEST_F(MeterOffAndBack, ShortAbsenceWaitsForTheRefresh)
{
    circuit.lineVoltmeter = 500;
    step();
    circuit.dcIndication = false;
    step();
    circuit.dcIndication = true;
    panel[kDcDigitsOn] = kUntouched;
    step(); // 100 ms after the refresh
    EXPECT_EQ(panel[kDcDigitsOn], kUntouched);
    EXPECT_EQ(panel[kDcNeedle], 0);
    EXPECT_EQ(panel[kDcMeterLamp], 1);
    EXPECT_EQ(stepUntilRefresh(kDcDigitsOn), 6);
    EXPECT_EQ(panel[kDcNeedle], 0); // ease 1850 from 0: a rising needle creeps
}

// --- Single-meter mode ------------------------------------------------------

struct SingleMeterCase {
    const char* name;
    bool acIndication, dcIndication;
    int32_t lineVoltmeter;
    int32_t needle;
};

constexpr SingleMeterCase kSingleMeterCases[] = {
    {"AcJustBelowFullLine", true, false, 21999, 0},
    {"AcFullLine", true, false, 22000, 1650},
    {"AcJustBelowTwiceFullLine", true, false, 43999, 1650},
    {"AcTwiceFullLine", true, false, 44000, 3300},
    {"DcShowsVolts", false, true, 1500, 1500},
    {"DcWinsOverAc", true, true, 1500, 1500},
    {"NeitherShowsZero", false, false, 1500, 0},
};

class SingleMeter : public CabStep, public testing::WithParamInterface<SingleMeterCase> { };

TEST_P(SingleMeter, BothNeedlesShowOneReadingWithoutEasing)
{
    const SingleMeterCase& c = GetParam();
    options.acDcMeters = false;
    circuit.acIndication = c.acIndication;
    circuit.dcIndication = c.dcIndication;
    circuit.lineVoltmeter = c.lineVoltmeter;
    timers.dcMeterEaseTimer = 2250;
    timers.acMeterEaseTimer = 2250;
    panel.fill(kUntouched);
    step();
    EXPECT_EQ(panel[kAcNeedle], c.needle);
    EXPECT_EQ(panel[kDcNeedle], c.needle);
    // The two-meter lamps and digit displays stay as they were; the timers only run down.
    for (int32_t index : {kAcMeterLamp, kDcMeterLamp})
        EXPECT_EQ(panel[index], kUntouched) << index;
    for (int32_t index = kAcDigitsOn; index <= kDcDigitFirst + 2; ++index)
        EXPECT_EQ(panel[index], kUntouched) << index;
    EXPECT_EQ(timers.dcMeterRefreshTimer, -50);
    EXPECT_EQ(timers.acMeterRefreshTimer, -50);
    EXPECT_EQ(timers.dcMeterEaseTimer, 2200);
    EXPECT_EQ(timers.acMeterEaseTimer, 2200);
}

INSTANTIATE_TEST_SUITE_P(Cab, SingleMeter, testing::ValuesIn(kSingleMeterCases), caseName);

} // namespace
