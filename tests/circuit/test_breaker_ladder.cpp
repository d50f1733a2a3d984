// The breaker of one unit: how it opens, changes over, locks and closes again
// as the supply and the selection change, frame by frame.
#include <ostream>
#include <string>

#include "tests/circuit/circuit_fixture.h"
#include "tests/support/case_name.h"

namespace {

class BreakerLadder : public CircuitFixture {
protected:
    static constexpr int32_t i = 0;
    bool closed() const
    {
        return circuit.breakerClosed[i];
    }
};

TEST_F(BreakerLadder, DcVoltageAppearingClosesOpenBreakerInSecondFrame)
{
    startCircuit(false);
    supply(0.0, false);
    for (int n = 0; n < 100; ++n) // hold time and line relay delay run out, the breaker opens
        step(16);
    ASSERT_FALSE(closed());
    ASSERT_EQ(circuit.dcHoldTimer[i], 0);
    circuit.reclosingLock[i] = false;
    for (int n = 0; n < 10; ++n)
        step(16);
    ASSERT_FALSE(closed());

    supply(1500.0, false);
    step(16); // N: the relay picks up at the end of the stage
    EXPECT_TRUE(circuit.dcVoltageRelay[i]);
    EXPECT_FALSE(circuit.breakerPermit[i]);
    EXPECT_EQ(circuit.dcHoldTimer[i], 0);
    EXPECT_FALSE(closed());

    step(16); // N+1: the permit is formed before the hold timer is reloaded
    EXPECT_FALSE(circuit.breakerPermit[i]);
    EXPECT_FALSE(circuit.closeCommand[i]);
    EXPECT_EQ(circuit.dcHoldTimer[i], 500);
    EXPECT_FALSE(closed());

    step(16); // N+2
    EXPECT_TRUE(circuit.breakerPermit[i]);
    EXPECT_TRUE(circuit.closeCommand[i]);
    EXPECT_FALSE(circuit.reclosingLock[i]);
    EXPECT_TRUE(closed());

    step(16); // N+3: the breaker seen closed picks up the lock, which ends the close command
    EXPECT_TRUE(circuit.reclosingLock[i]);
    EXPECT_FALSE(circuit.closeCommand[i]);
    EXPECT_TRUE(closed());
}

struct VoltageLossCase {
    const char* name;
    bool lineRelayAlreadyReleased;
    int32_t framesUntilOpen; // after the frame in which the DC voltage relay dropped
};

void PrintTo(const VoltageLossCase& c, std::ostream* os)
{
    *os << c.name;
}

const VoltageLossCase kVoltageLoss[] = {
    {"OpensWhenHoldTimeRunsOut", true, 5},
    {"WaitsForLineRelayRelease", false, 10},
};

class DcVoltageLost : public BreakerLadder, public testing::WithParamInterface<VoltageLossCase> { };

TEST_P(DcVoltageLost, HoldTimerRunsDownThenBreakerOpensAndStaysLocked)
{
    const VoltageLossCase& c = GetParam();
    startCircuit(false);
    supply(1500.0, false);
    for (int n = 0; n < 3; ++n)
        step(100);

    supply(0.0, false);
    step(100); // M: the DC voltage relay drops at the end of this frame
    EXPECT_FALSE(circuit.dcVoltageRelay[i]);
    EXPECT_EQ(circuit.dcHoldTimer[i], 500);
    EXPECT_TRUE(circuit.breakerPermit[i]);
    if (c.lineRelayAlreadyReleased) {
        circuit.lineRelay[i] = false;
        circuit.lineRelayReleaseTimer[i] = 0;
    }
    for (int32_t k = 1; k <= 12; ++k) {
        step(100);
        SCOPED_TRACE("frame M+" + std::to_string(k));
        EXPECT_EQ(circuit.dcHoldTimer[i], k < 5 ? 500 - 100 * k : 0);
        EXPECT_EQ(bool(circuit.breakerPermit[i]), k < 5);
        // The line relay's own delay: 1000 ms of low voltage, counted from frame M.
        EXPECT_EQ(bool(circuit.lineRelay[i]), !c.lineRelayAlreadyReleased && k < 9);
        EXPECT_EQ(closed(), k < c.framesUntilOpen);
    }

    // The voltage comes back under the same selection: the lock keeps the breaker out.
    supply(1500.0, false);
    for (int n = 0; n < 50; ++n) {
        step(100);
        ASSERT_FALSE(closed()) << "frame " << n;
    }
    EXPECT_TRUE(circuit.breakerPermit[i]);
    EXPECT_TRUE(circuit.reclosingLock[i]);
}

INSTANTIATE_TEST_SUITE_P(Circuit, DcVoltageLost, testing::ValuesIn(kVoltageLoss), caseName);

TEST_F(BreakerLadder, SelectingDcWhileRunningOnAcOpensAtOnceThenChangesOver)
{
    startCircuit(true);
    for (int n = 0; n < 3; ++n)
        step(16);
    ASSERT_TRUE(closed());

    circuit.keyDcHeld = true;
    step(16);
    EXPECT_FALSE(circuit.breakerPermit[i]);
    EXPECT_FALSE(circuit.reclosingLock[i]);
    EXPECT_TRUE(circuit.openCommand[i]);
    EXPECT_FALSE(closed());
    // The selector saw the breaker closed when the frame began.
    EXPECT_FALSE(circuit.selectorDc[i]);
    EXPECT_FALSE(circuit.changeoverDc[i]);
    EXPECT_FALSE(circuit.changeoverContact[i]);

    step(16);
    EXPECT_TRUE(circuit.selectorDc[i]);
    EXPECT_TRUE(circuit.changeoverDc[i]);
    EXPECT_TRUE(circuit.changeoverContact[i]);
    // No DC voltage in an AC section: the breaker stays out.
    EXPECT_FALSE(closed());
}

TEST_F(BreakerLadder, SelectingAcWhileRunningOnDcWaitsForLineRelay)
{
    startCircuit(false);
    supply(1500.0, false);
    for (int n = 0; n < 3; ++n)
        step(100);

    circuit.keyAcHeld = true;
    for (int32_t k = 0; k <= 11; ++k) {
        step(100);
        SCOPED_TRACE("frame K+" + std::to_string(k));
        EXPECT_FALSE(circuit.breakerPermit[i]);
        // The line relay's delay runs while AC is commanded in a DC section: 1000 ms.
        EXPECT_EQ(bool(circuit.lineRelay[i]), k < 9);
        EXPECT_EQ(closed(), k < 10);
        EXPECT_EQ(bool(circuit.selectorDc[i]), k < 11);
        EXPECT_EQ(bool(circuit.changeoverContact[i]), k < 11);
    }
}

TEST_F(BreakerLadder, DcVoltageOnAcSideBurnsItOutAndOpensOnceVoltageGoes)
{
    startCircuit(true);
    for (int n = 0; n < 3; ++n)
        step(16);

    supply(1500.0, false);
    step(16); // F
    EXPECT_FALSE(circuit.acSideIntact[i]);
    EXPECT_TRUE(circuit.breakerPermit[i]);
    EXPECT_TRUE(circuit.dcVoltageRelay[i]);
    step(16); // F+1: the hold timer is reloaded only after the permit is formed
    EXPECT_TRUE(circuit.breakerPermit[i]);
    EXPECT_EQ(circuit.dcHoldTimer[i], 500);
    for (int n = 0; n < 20; ++n) {
        step(16);
        EXPECT_FALSE(circuit.breakerPermit[i]);
        // In AC position the breaker cannot open against a DC voltage.
        ASSERT_TRUE(closed()) << "frame F+" << n + 2;
    }

    supply(22000.0, true);
    step(16); // G: the DC voltage relay drops at the end of this frame
    EXPECT_FALSE(circuit.dcVoltageRelay[i]);
    EXPECT_TRUE(closed());
    step(16);
    EXPECT_FALSE(closed());

    // The AC selection stays: the breaker stays out and the AC side stays lost.
    for (int n = 0; n < 100; ++n) {
        step(16);
        ASSERT_FALSE(closed()) << "frame " << n;
    }
    EXPECT_FALSE(circuit.acSideIntact[i]);
}

TEST_F(BreakerLadder, EightHundredVoltsIsNoDcVoltage)
{
    startCircuit(true);
    supply(800.0, false);
    step(16);
    EXPECT_FALSE(circuit.dcVoltageRelay[i]);
    EXPECT_TRUE(circuit.acSideIntact[i]);

    supply(800.5, false);
    step(16);
    EXPECT_TRUE(circuit.dcVoltageRelay[i]);
    EXPECT_FALSE(circuit.acSideIntact[i]);
}

// The second stage has its own 800 V edge: at exactly 800 V in a DC section
// no DC supply is present, so the leading unit, still set for AC, indicates AC.
TEST_F(BreakerLadder, EightHundredVoltsIsNoDcSupplyForTheIndication)
{
    startCircuit(true);
    supply(800.0, false);
    step(16);
    EXPECT_TRUE(circuit.acIndication);
    EXPECT_FALSE(circuit.dcIndication);

    supply(800.5, false);
    step(16);
    EXPECT_FALSE(circuit.acIndication);
    EXPECT_TRUE(circuit.dcIndication);
}

TEST_F(BreakerLadder, LockHoldsWhateverSupplyUntilSelectionChanges)
{
    startCircuit(false);
    supply(1500.0, false);
    for (int n = 0; n < 3; ++n)
        step(16);
    circuit.breakerClosed[i] = false; // tripped under the DC selection

    const struct {
        double volts;
        bool ac;
    } supplies[] = {{1500.0, false}, {22000.0, true}, {0.0, false}, {1500.0, false}};
    for (const auto& s : supplies) {
        supply(s.volts, s.ac);
        for (int n = 0; n < 40; ++n) {
            step(16);
            ASSERT_FALSE(closed()) << s.volts << " V, frame " << n;
            ASSERT_TRUE(circuit.reclosingLock[i]);
        }
    }

    // One frame of AC command with the breaker out ends the agreement and the lock.
    circuit.keyAcHeld = true;
    step(16);
    EXPECT_FALSE(circuit.reclosingLock[i]);
    EXPECT_FALSE(circuit.changeoverContact[i]);
    circuit.keyAcHeld = false;
    circuit.keyDcHeld = true;
    step(16); // the switch goes back to DC; its contact follows at the end of the stage
    EXPECT_FALSE(closed());
    EXPECT_TRUE(circuit.changeoverContact[i]);
    step(16);
    EXPECT_TRUE(closed());
}

TEST_F(BreakerLadder, LostAcSideStopsCountingItsReadyCircuits)
{
    startCircuit(true);
    circuit.acSideIntact[i] = false;
    driveForward();
    for (int n = 0; n < 20; ++n)
        step(16);
    EXPECT_TRUE(circuit.acCircuitReady1[i]);
    EXPECT_TRUE(circuit.acCircuitReady2[i]);
    EXPECT_EQ(circuit.tractionCircuitCount, 0);
}

} // namespace
