// Changeover lamps with their blink, the breaker and line-relay indications
// and the code display, driven through the cab step with hand-set inputs.
#include <limits>

#include "tests/cab/cab_step_fixture.h"
#include "tests/support/case_name.h"

namespace {

using namespace cab;

// Each test sets circuit values, panel entries and time by hand, runs one or two cab steps and
// compares the panel and lamp outputs. A changeover lamp is a sum: 1 while all selectors stand on
// its side, plus 2 in the lit half second while guidance and selection both name that side. The
// breaker, line-relay and code entries follow from the circuit's summary values. What a test
// leaves unset comes from the CabStep fixture, so the expected numbers rest on its starting state
// too.
constexpr int32_t kGuidanceDc = 1;
constexpr int32_t kGuidanceAc = 2;

struct BlinkCase {
    const char* name;
    int32_t time;
    int32_t dcLamp; // the blink phase alone: no selector in DC yet
};

// The lamp is lit while the remainder is below 500: 1500 % 1000 is 500, so dark, while -999 % 1000
// stays -999, so lit. A floored modulo would turn -1 into 999 and leave it dark.
constexpr BlinkCase kBlinkCases[] = {
    {"StartOfSecond", 0, 2},
    {"LastOfFirstHalf", 499, 2},
    {"StartOfSecondHalf", 500, 0},
    {"LastOfSecondHalf", 999, 0},
    {"NextSecond", 1000, 2},
    {"NextSecondSecondHalf", 1500, 0},
    {"NegativeJustBelowZero", -1, 2},
    {"NegativeHalfSecond", -500, 2},
    {"NegativeSecondHalf", -999, 2},
    {"NegativeWholeSecond", -1000, 2},
    {"MostNegative", std::numeric_limits<int32_t>::min(), 2},
};

class LampBlink : public CabStep, public testing::WithParamInterface<BlinkCase> { };

// The remainder takes the time's sign, so any negative time falls in the lit half.
TEST_P(LampBlink, FollowsSignedRemainderOfTime)
{
    const BlinkCase& c = GetParam();
    trainState.time = c.time;
    panel[248] = kGuidanceDc;
    circuit.allSelectorsDc = false;
    step();
    EXPECT_EQ(panel[kDcLamp], c.dcLamp);
    EXPECT_EQ(circuit.dcLampOut, c.dcLamp);
}

INSTANTIATE_TEST_SUITE_P(Cab, LampBlink, testing::ValuesIn(kBlinkCases), caseName);

struct LampCase {
    const char* name;
    int32_t guidance;
    bool acSelected, allSelectorsAc, allSelectorsDc;
    int32_t time;
    int32_t acLamp, dcLamp;
};

// The selection gates the blink and the all-selectors flags give the steady 1, so the rows set
// them apart. AC asked and selected with the selectors still moving gives 0 + 2 = 2 at time 0; DC
// asked with AC selected but the selectors still in DC gives 1 + 0 = 1.
constexpr LampCase kLampCases[] = {
    {"DcAskedAllInDcLit", kGuidanceDc, false, false, true, 0, 0, 3},
    {"DcAskedAllInDcDark", kGuidanceDc, false, false, true, 500, 0, 1},
    {"DcAskedSelectorsMovingLit", kGuidanceDc, false, false, false, 0, 0, 2},
    {"DcAskedSelectorsMovingDark", kGuidanceDc, false, false, false, 500, 0, 0},
    {"DcAskedAcSelectedNoBlink", kGuidanceDc, true, true, false, 0, 1, 0},
    {"DcAskedAcSelectedStillInDc", kGuidanceDc, true, false, true, 0, 0, 1},
    {"AcAskedAllInAcLit", kGuidanceAc, true, true, false, 0, 3, 0},
    {"AcAskedAllInAcDark", kGuidanceAc, true, true, false, 500, 1, 0},
    {"AcAskedSelectorsMoving", kGuidanceAc, true, false, false, 0, 2, 0},
    {"AcAskedDcSelectedNoBlink", kGuidanceAc, false, false, true, 0, 0, 1},
    {"NoGuidance", 0, false, false, true, 0, 0, 1},
    {"UnknownGuidance", 3, true, true, false, 0, 1, 0},
    {"NegativeGuidance", -1, false, false, true, 0, 0, 1},
};

class ChangeoverLamps : public CabStep, public testing::WithParamInterface<LampCase> { };

TEST_P(ChangeoverLamps, SteadyForSelectorsBlinkForGuidance)
{
    const LampCase& c = GetParam();
    panel[248] = c.guidance;
    circuit.acSelected = c.acSelected;
    circuit.allSelectorsAc = c.allSelectorsAc;
    circuit.allSelectorsDc = c.allSelectorsDc;
    trainState.time = c.time;
    step();
    EXPECT_EQ(panel[kAcLamp], c.acLamp);
    EXPECT_EQ(panel[kDcLamp], c.dcLamp);
    EXPECT_EQ(circuit.acLampOut, c.acLamp);
    EXPECT_EQ(circuit.dcLampOut, c.dcLamp);
    // The guidance sits in the same array the step writes to, so it must come through unchanged.
    EXPECT_EQ(panel[248], c.guidance);
}

INSTANTIATE_TEST_SUITE_P(Cab, ChangeoverLamps, testing::ValuesIn(kLampCases), caseName);

class GuidanceIndex : public CabStep { };

TEST_F(GuidanceIndex, IsTheConfiguredOne)
{
    options.changeoverGuidanceIndex = 17;
    panel[248] = kGuidanceDc;
    step();
    // Entry 17 is still 0 here, so the request in entry 248 goes unseen and just the steady 1
    // shows.
    EXPECT_EQ(panel[kDcLamp], 1);
    panel[17] = kGuidanceDc;
    step();
    EXPECT_EQ(panel[kDcLamp], 3);
}

// Pointed at one of the step's own outputs, the guidance is the value that
// output had from the previous frame.
TEST_F(GuidanceIndex, IsReadBeforeTheFramesWrites)
{
    options.changeoverGuidanceIndex = kDcLamp;
    panel[kDcLamp] = kGuidanceDc;
    step();
    EXPECT_EQ(panel[kDcLamp], 3);
    step();
    // The 3 from the step before is now read as guidance; it is neither 1 nor 2, so the blink part
    // falls away.
    EXPECT_EQ(panel[kDcLamp], 1);
}

struct IndicationCase {
    const char* name;
    int32_t allBreakersClosedOut, allBreakersOpenOut;
    bool anyLineRelayOn, anyLineRelayOff;
    int32_t breakerNotAllClosed, breakerState, lineRelayDropped;
    int32_t codeLamp, code0, code1, code2;
};

// Breaker state is 1 for all closed, 2 for all open and 0 for neither. The dropped indication
// follows anyLineRelayOff but the code display follows anyLineRelayOn: with mixed relays the
// indication is 1 while the code stays 105. The last two rows cross breakers and relays, so that
// neither can stand in for the other.
constexpr IndicationCase kIndicationCases[] = {
    {"AllClosedAllRelaysUp", 1, 0, true, false, 0, 1, 0, 105, 0, kBlank, kBlank},
    {"AllOpenAllRelaysDown", 0, 1, false, true, 1, 2, 1, 83, 1, 8, 3},
    {"MixedBreakersMixedRelays", 0, 0, true, true, 1, 0, 1, 105, 0, kBlank, kBlank},
    {"AllClosedAllRelaysDown", 1, 0, false, true, 0, 1, 1, 83, 1, 8, 3},
    {"AllOpenAllRelaysUp", 0, 1, true, false, 1, 2, 0, 105, 0, kBlank, kBlank},
};

class BreakerAndLineRelay : public CabStep, public testing::WithParamInterface<IndicationCase> { };

TEST_P(BreakerAndLineRelay, ShowOnIndicationsAndCodeDisplay)
{
    const IndicationCase& c = GetParam();
    circuit.allBreakersClosedOut = c.allBreakersClosedOut;
    circuit.allBreakersOpenOut = c.allBreakersOpenOut;
    circuit.anyLineRelayOn = c.anyLineRelayOn;
    circuit.anyLineRelayOff = c.anyLineRelayOff;
    step();
    EXPECT_EQ(panel[kBreakerNotAllClosed], c.breakerNotAllClosed);
    EXPECT_EQ(panel[kBreakerState], c.breakerState);
    EXPECT_EQ(panel[kLineRelayDropped], c.lineRelayDropped);
    EXPECT_EQ(panel[kCodeLamp], c.codeLamp);
    EXPECT_EQ(panel[kCodeFirst], c.code0);
    EXPECT_EQ(panel[kCodeFirst + 1], c.code1);
    EXPECT_EQ(panel[kCodeFirst + 2], c.code2);
}

INSTANTIATE_TEST_SUITE_P(Cab, BreakerAndLineRelay, testing::ValuesIn(kIndicationCases), caseName);

} // namespace
