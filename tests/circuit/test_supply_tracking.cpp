// The supply at each unit's pantograph: where it takes the announced section,
// where a dead section cuts it off, and what the voltmeter starts from.
#include <ostream>
#include <string>
#include <vector>

#include "tests/circuit/circuit_fixture.h"
#include "tests/support/case_name.h"

namespace {

// The supply seen by the two units of the default train (pantographs 60 m and
// 160 m behind the reference point) after a frame at `location`.
struct SupplyRow {
    double location;
    double volts0;
    int32_t kind0;
    double volts1;
    int32_t kind1;
};

struct RouteCase {
    const char* name;
    double sectionChangeAt; // an AC section of 22000 V begins here
    double deadStart, deadEnd;
    std::vector<SupplyRow> rows;
};

void PrintTo(const RouteCase& c, std::ostream* os)
{
    *os << c.name;
}

const RouteCase kRoutes[] = {
    {"SectionChangeStrictlyPastPantograph", 1000.0, 0.0, 0.0,
        {{1059.5, 1500.0, 0, 1500.0, 0}, {1060.0, 1500.0, 0, 1500.0, 0}, {1060.5, 22000.0, 1, 1500.0, 0},
            {1160.0, 22000.0, 1, 1500.0, 0}, {1160.5, 22000.0, 1, 22000.0, 1}}},
    // The section changes inside the dead section: the kind follows at once, the voltage only beyond it.
    {"DeadSectionWinsOverSectionChange", 2150.0, 2000.0, 2300.0,
        {{2060.0, 1500.0, 0, 1500.0, 0}, {2060.5, 0.0, 0, 1500.0, 0}, {2210.5, 0.0, 1, 0.0, 0},
            {2359.5, 0.0, 1, 0.0, 1}, {2360.0, 22000.0, 1, 0.0, 1}, {2460.0, 22000.0, 1, 22000.0, 1}}},
    // Out of the dead section but short of the section change: no voltage until it is passed.
    {"VoltageReturnsOnlyPastSectionChange", 2400.0, 2000.0, 2300.0,
        {{2060.5, 0.0, 0, 1500.0, 0}, {2360.0, 0.0, 0, 0.0, 0}, {2460.0, 0.0, 0, 0.0, 0}, {2460.5, 22000.0, 1, 0.0, 0},
            {2560.5, 22000.0, 1, 22000.0, 1}}},
};

class SupplyTracking : public CircuitFixture, public testing::WithParamInterface<RouteCase> { };

TEST_P(SupplyTracking, EachPantographFollowsItsOwnPosition)
{
    const RouteCase& c = GetParam();
    startCircuit(false, 2);
    circuit.sectionChangeLocation = c.sectionChangeAt;
    circuit.nextSectionVoltage = 22000.0;
    circuit.nextSectionAc = 1;
    circuit.deadSectionStart = c.deadStart;
    circuit.deadSectionEnd = c.deadEnd;
    for (const SupplyRow& row : c.rows) {
        trainState.location = row.location;
        step(16);
        SCOPED_TRACE("location " + std::to_string(row.location));
        EXPECT_EQ(circuit.lineVoltage[0], row.volts0);
        EXPECT_EQ(circuit.sectionAc[0], row.kind0);
        EXPECT_EQ(circuit.lineVoltage[1], row.volts1);
        EXPECT_EQ(circuit.sectionAc[1], row.kind1);
    }
}

INSTANTIATE_TEST_SUITE_P(Circuit, SupplyTracking, testing::ValuesIn(kRoutes), caseName);

class SupplyRules : public CircuitFixture { };

TEST_F(SupplyRules, TrainMovingBackKeepsSupplyAndLaterVoltageReachesOnlyUnitsPast)
{
    startCircuit(false, 2);
    circuit.sectionChangeLocation = 1000.0;
    circuit.nextSectionVoltage = 22000.0;
    circuit.nextSectionAc = 1;
    trainState.location = 1200.0; // both pantographs past
    step(16);
    ASSERT_EQ(circuit.lineVoltage[1], 22000.0);

    trainState.location = 1100.0; // unit 1 back behind the change, unit 0 still past
    step(16);
    circuit.nextSectionVoltage = 25000.0; // a voltage announced afterwards
    step(16);
    EXPECT_EQ(circuit.lineVoltage[0], 25000.0);
    EXPECT_EQ(circuit.lineVoltage[1], 22000.0);
    EXPECT_EQ(circuit.sectionAc[1], 1);

    trainState.location = 1160.0; // exactly at the change: not past
    step(16);
    EXPECT_EQ(circuit.lineVoltage[1], 22000.0);
    trainState.location = 1160.5;
    step(16);
    EXPECT_EQ(circuit.lineVoltage[1], 25000.0);
}

TEST_F(SupplyRules, VoltmeterStartsFromLeadingUnitsPreviousVoltage)
{
    startCircuit(false, 1);
    step(16);
    ASSERT_EQ(circuit.lineVoltmeter, 1500);

    // The leading pantograph (at -60 m) enters a dead section.
    circuit.deadSectionStart = -100.0;
    circuit.deadSectionEnd = 0.0;
    step(16);
    EXPECT_EQ(circuit.lineVoltage[0], 0.0);
    EXPECT_EQ(circuit.lineVoltmeter, 1500);
    step(16);
    EXPECT_EQ(circuit.lineVoltmeter, 0);
}

} // namespace
