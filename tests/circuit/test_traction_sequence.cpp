// How a unit's traction circuits come in under a steady drive demand: the
// first contactor, its done flag, the second contactor and the ready flag,
// frame by frame, on DC and on AC, with short and with long frames; and what
// the demand and the supply must be for them to come in at all.
#include <ostream>
#include <string>
#include <vector>

#include "tests/circuit/circuit_fixture.h"
#include "tests/support/case_name.h"

namespace {

// Frames `first` to `last` (counted from the first frame with the demand); the
// timers read as given in frame `first` and grow by the frame time while their
// contactor stays closed.
struct ChainRow {
    int32_t first, last;
    bool firstClosed;
    int32_t firstTimer;
    bool done;
    bool secondClosed;
    int32_t secondTimer;
    bool ready;
    int32_t counted;
};

// What the driver does from the first frame on, with the reverser forward.
enum class Demand { Power, BrakeStanding, BrakeMovingForward, BrakeMovingBack };

struct SequenceCase {
    const char* name;
    bool ac;
    int32_t frameDelta;
    std::vector<ChainRow> rows;
    Demand demand = Demand::Power;
    double volts = 0.0; // the section's voltage; 0 for the start's own (22000 V or 1500 V)
    bool releaseDelayRuns = false; // the line relay's release delay runs down on account of the voltage
};

void PrintTo(const SequenceCase& c, std::ostream* os)
{
    *os << c.name;
}

const SequenceCase kSequences[] = {
    {"Dc16ms", false, 16,
        {{1, 6, true, 16, false, false, 0, false, 0}, {7, 7, true, 112, true, false, 0, false, 0},
            {8, 25, true, 128, true, true, 16, false, 0}, {26, 26, true, 416, true, true, 304, true, 2},
            {27, 40, false, 0, false, true, 320, true, 2}}},
    {"Ac16ms", true, 16,
        {{1, 6, true, 16, false, false, 0, false, 0}, {7, 7, true, 112, true, false, 0, false, 0},
            {8, 13, true, 128, true, true, 16, false, 0}, {14, 40, true, 224, true, true, 112, true, 2}}},
    {"DcLongFrames", false, 1000,
        {{1, 1, true, 1000, true, false, 0, false, 0}, {2, 2, true, 2000, true, true, 1000, true, 2},
            {3, 5, false, 0, false, true, 2000, true, 2}}},
    {"AcLongFrames", true, 1000,
        {{1, 1, true, 1000, true, false, 0, false, 0}, {2, 5, true, 2000, true, true, 1000, true, 2}}},
    // Brake latches the demand only while the train moves, either way.
    {"DcBrakeStanding", false, 16, {{1, 40, false, 0, false, false, 0, false, 0}}, Demand::BrakeStanding},
    {"DcBrakeMovingForward", false, 16,
        {{1, 6, true, 16, false, false, 0, false, 0}, {7, 7, true, 112, true, false, 0, false, 0},
            {8, 25, true, 128, true, true, 16, false, 0}, {26, 26, true, 416, true, true, 304, true, 2},
            {27, 40, false, 0, false, true, 320, true, 2}},
        Demand::BrakeMovingForward},
    {"DcBrakeMovingBack", false, 16,
        {{1, 6, true, 16, false, false, 0, false, 0}, {7, 7, true, 112, true, false, 0, false, 0},
            {8, 25, true, 128, true, true, 16, false, 0}, {26, 26, true, 416, true, true, 304, true, 2},
            {27, 40, false, 0, false, true, 320, true, 2}},
        Demand::BrakeMovingBack},
    // The AC supply is present only above 16000 V; the line relay's delay runs below 15000 V.
    {"AcAt16000V", true, 16, {{1, 40, false, 0, false, false, 0, false, 0}}, Demand::Power, 16000.0},
    {"AcAt16001V", true, 16,
        {{1, 6, true, 16, false, false, 0, false, 0}, {7, 7, true, 112, true, false, 0, false, 0},
            {8, 13, true, 128, true, true, 16, false, 0}, {14, 40, true, 224, true, true, 112, true, 2}},
        Demand::Power, 16001.0},
    {"AcAt15000V", true, 16, {{1, 40, false, 0, false, false, 0, false, 0}}, Demand::Power, 15000.0},
    {"AcAt14999V", true, 16, {{1, 40, false, 0, false, false, 0, false, 0}}, Demand::Power, 14999.0, true},
};

class TractionSequence : public CircuitFixture, public testing::WithParamInterface<SequenceCase> { };

TEST_P(TractionSequence, FollowsContactorTable)
{
    const SequenceCase& c = GetParam();
    startCircuit(c.ac);
    if (c.volts != 0.0)
        supply(c.volts, c.ac);
    handles.reverser = 1;
    handles.power = c.demand == Demand::Power ? 1 : 0;
    handles.brake = c.demand == Demand::Power ? 0 : 1;
    trainState.speed = c.demand == Demand::BrakeMovingBack ? -5.0f
        : c.demand == Demand::BrakeMovingForward           ? 5.0f
                                                           : 0.0f;
    const int32_t i = 0;
    // Both circuits of the kind move together; the other kind stays out.
    const auto& pre1 = c.ac ? circuit.acPrecharge1 : circuit.dcPrecharge1;
    const auto& pre2 = c.ac ? circuit.acPrecharge2 : circuit.dcPrecharge2;
    const auto& preTimer1 = c.ac ? circuit.acPrechargeTimer1 : circuit.dcPrechargeTimer1;
    const auto& preTimer2 = c.ac ? circuit.acPrechargeTimer2 : circuit.dcPrechargeTimer2;
    const auto& done1 = c.ac ? circuit.acPrechargeDone1 : circuit.dcPrechargeDone1;
    const auto& done2 = c.ac ? circuit.acPrechargeDone2 : circuit.dcPrechargeDone2;
    const auto& line1 = c.ac ? circuit.acLineContactor1 : circuit.dcLineContactor1;
    const auto& line2 = c.ac ? circuit.acLineContactor2 : circuit.dcLineContactor2;
    const auto& lineTimer1 = c.ac ? circuit.acLineTimer1 : circuit.dcLineTimer1;
    const auto& lineTimer2 = c.ac ? circuit.acLineTimer2 : circuit.dcLineTimer2;
    const auto& ready1 = c.ac ? circuit.acCircuitReady1 : circuit.dcCircuitReady1;
    const auto& ready2 = c.ac ? circuit.acCircuitReady2 : circuit.dcCircuitReady2;
    const auto& otherPre = c.ac ? circuit.dcPrecharge1 : circuit.acPrecharge1;
    const auto& otherLine = c.ac ? circuit.dcLineContactor1 : circuit.acLineContactor1;
    int32_t frame = 0;
    for (const ChainRow& row : c.rows) {
        for (int32_t n = row.first; n <= row.last; ++n) {
            ++frame;
            ASSERT_EQ(frame, n);
            step(c.frameDelta);
            SCOPED_TRACE("frame " + std::to_string(n));
            const int32_t grown = (n - row.first) * c.frameDelta;
            const int32_t firstTimer = row.firstClosed ? row.firstTimer + grown : 0;
            const int32_t secondTimer = row.secondClosed ? row.secondTimer + grown : 0;
            EXPECT_EQ(bool(pre1[i]), row.firstClosed);
            EXPECT_EQ(bool(pre2[i]), row.firstClosed);
            EXPECT_EQ(preTimer1[i], firstTimer);
            EXPECT_EQ(preTimer2[i], firstTimer);
            EXPECT_EQ(bool(done1[i]), row.done);
            EXPECT_EQ(bool(done2[i]), row.done);
            EXPECT_EQ(bool(line1[i]), row.secondClosed);
            EXPECT_EQ(bool(line2[i]), row.secondClosed);
            EXPECT_EQ(lineTimer1[i], secondTimer);
            EXPECT_EQ(lineTimer2[i], secondTimer);
            EXPECT_EQ(bool(ready1[i]), row.ready);
            EXPECT_EQ(bool(ready2[i]), row.ready);
            EXPECT_EQ(circuit.tractionCircuitCount, row.counted);

            EXPECT_FALSE(otherPre[i]);
            EXPECT_FALSE(otherLine[i]);

            // The supply and the breaker stay as they are throughout.
            EXPECT_TRUE(circuit.breakerClosed[i]);
            EXPECT_TRUE(circuit.lineRelay[i]);
            const int32_t releaseDelay = c.ac ? 10000 : 1000;
            EXPECT_EQ(
                circuit.lineRelayReleaseTimer[i], c.releaseDelayRuns ? releaseDelay - n * c.frameDelta : releaseDelay);
            EXPECT_EQ(bool(circuit.acVoltageRelay[i]), c.ac && (c.volts == 0.0 || c.volts > 15400.0));
            EXPECT_EQ(circuit.acIndication, c.ac);
            EXPECT_EQ(circuit.dcIndication, !c.ac);
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Circuit, TractionSequence, testing::ValuesIn(kSequences), caseName);

} // namespace
