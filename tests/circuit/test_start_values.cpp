// The circuit object on its own: its construction values and what every
// start writes into every member, whatever the previous run left.
#include <string>

#include "circuit/main_circuit.h"
#include "harness/by_path.h"
#include "tests/support/case_name.h"
#include "tests/support/plugin_fixture.h"

namespace {

// The module's variables the circuit reads through its links, local to these tests.
int32_t testFrameDelta = 0;
// The circuit holds only pointers to these three, so they must outlive every circuit the tests
// attach. Both fixture circuits and links compare against their addresses.
TrainState testTrainState{};
HandleSet testHandles{};

// One row gives the value every unit's entry of one flag vector must hold after a start. The
// pointer to member lets a single loop check vectors that have nothing in common but their type.
struct FlagStart {
    const char* name;
    UnitFlags MainCircuit::*member;
    bool ac, dc;
};

// The same scheme for the vectors of type UnitTimers. That type also carries sectionAc, which is
// no timer but the kind of section at each pantograph.
struct TimerStart {
    const char* name;
    UnitTimers MainCircuit::*member;
    int32_t ac, dc;
};

// In most rows both systems start alike. The rows that differ describe a unit already set for its
// system: a DC start has selector, changeover and DC voltage relay on, an AC start has the AC
// voltage relay on instead.
const FlagStart kFlagStarts[] = {
    {"breakerClosed", &MainCircuit::breakerClosed, true, true},
    {"acSideIntact", &MainCircuit::acSideIntact, true, true},
    {"selectorDc", &MainCircuit::selectorDc, false, true},
    {"changeoverDc", &MainCircuit::changeoverDc, false, true},
    {"breakerPermit", &MainCircuit::breakerPermit, true, true},
    {"reclosingLock", &MainCircuit::reclosingLock, true, true},
    {"closeCommand", &MainCircuit::closeCommand, false, false},
    {"openCommand", &MainCircuit::openCommand, false, false},
    {"changeoverContact", &MainCircuit::changeoverContact, false, true},
    {"dcVoltageRelay", &MainCircuit::dcVoltageRelay, false, true},
    {"driveCommand", &MainCircuit::driveCommand, false, false},
    {"acVoltageRelay", &MainCircuit::acVoltageRelay, true, false},
    {"dcPrecharge1", &MainCircuit::dcPrecharge1, false, false},
    {"dcPrecharge2", &MainCircuit::dcPrecharge2, false, false},
    {"dcLineContactor1", &MainCircuit::dcLineContactor1, false, false},
    {"dcLineContactor2", &MainCircuit::dcLineContactor2, false, false},
    {"acLineContactor1", &MainCircuit::acLineContactor1, false, false},
    {"acLineContactor2", &MainCircuit::acLineContactor2, false, false},
    {"acPrecharge1", &MainCircuit::acPrecharge1, false, false},
    {"acPrecharge2", &MainCircuit::acPrecharge2, false, false},
    {"dcCircuitReady1", &MainCircuit::dcCircuitReady1, false, false},
    {"dcCircuitReady2", &MainCircuit::dcCircuitReady2, false, false},
    {"dcPrechargeDone1", &MainCircuit::dcPrechargeDone1, false, false},
    {"dcPrechargeDone2", &MainCircuit::dcPrechargeDone2, false, false},
    {"acCircuitReady1", &MainCircuit::acCircuitReady1, false, false},
    {"acCircuitReady2", &MainCircuit::acCircuitReady2, false, false},
    {"acPrechargeDone1", &MainCircuit::acPrechargeDone1, false, false},
    {"acPrechargeDone2", &MainCircuit::acPrechargeDone2, false, false},
    {"lineRelay", &MainCircuit::lineRelay, true, true},
};

// The timers that start loaded are delays in milliseconds. The line relay gets 10000 for AC and
// 1000 for DC, and the DC hold time of 500 is loaded only where DC voltage is taken as present.
const TimerStart kTimerStarts[] = {
    {"dcHoldTimer", &MainCircuit::dcHoldTimer, 0, 500},
    {"dcLineTimer1", &MainCircuit::dcLineTimer1, 0, 0},
    {"dcLineTimer2", &MainCircuit::dcLineTimer2, 0, 0},
    {"dcPrechargeTimer1", &MainCircuit::dcPrechargeTimer1, 0, 0},
    {"dcPrechargeTimer2", &MainCircuit::dcPrechargeTimer2, 0, 0},
    {"acLineTimer1", &MainCircuit::acLineTimer1, 0, 0},
    {"acLineTimer2", &MainCircuit::acLineTimer2, 0, 0},
    {"acPrechargeTimer1", &MainCircuit::acPrechargeTimer1, 0, 0},
    {"acPrechargeTimer2", &MainCircuit::acPrechargeTimer2, 0, 0},
    {"sectionAc", &MainCircuit::sectionAc, 1, 0},
    {"lineRelayReleaseTimer", &MainCircuit::lineRelayReleaseTimer, 10000, 1000},
};

// Brings vectors of different element types to one type, so they can share an expected value.
// Comparing numbers instead of truth values also means a flag must hold exactly 0 or 1.
template <typename Vector> std::vector<int64_t> widened(const Vector& values)
{
    return std::vector<int64_t>(values.begin(), values.end());
}

// A circuit attached to the test's variables, its module file in a fresh folder.
class Circuit : public testing::Test {
protected:
    // Links and module file name are set here because start() looks for its ini file beside the
    // module. No ini file exists yet; each test writes its own before starting.
    Circuit()
    {
        circuit.moduleFileName = platform::nativePath(folder.path() / kPluginFileName);
        circuit.frameDeltaRef = &testFrameDelta;
        circuit.trainStateRef = &testTrainState;
        circuit.handlesInRef = &testHandles;
    }

    // Writes no PanDist keys, so a start from this file falls back on default offsets.
    void writeUnitCount(int32_t units) const
    {
        folder.write("MainCircuit.ini", "[unit]\nUnitCount=" + std::to_string(units) + "\n");
    }

    // Every per-unit vector seven entries long and every value one that no
    // start writes, as if a long run had left them so.
    void leaveArbitraryState()
    {
        // The lambda is generic because the vectors hold flags, integers and voltages.
        circuit.forEachPerUnitMember([](auto& perUnit) {
            using Value = std::remove_reference_t<decltype(perUnit[0])>;
            // No case starts seven units, so a vector that was skipped fails by its length as well
            // as by its values.
            perUnit.assign(7, static_cast<Value>(77));
        });
        circuit.waysideCommandTimer = 1234;
        // A bool has no third value to leave behind. The cases include both DC and AC starts, so
        // one fixed leftover can match only one kind.
        circuit.acSelected = !circuit.acSelected;
        circuit.waysideAcRequest = circuit.waysideDcRequest = true;
        circuit.keyAcHeld = circuit.keyDcHeld = true;
        circuit.deadSectionToggle = true;
        circuit.sectionChangeLocation = circuit.deadSectionStart = circuit.deadSectionEnd = 77.0;
    }

    ScratchFolder folder{"unit"};
    MainCircuit circuit;
};

TEST_F(Circuit, ConstructionValues)
{
    const MainCircuit fresh;
    EXPECT_EQ(fresh.unitCount, 4);
    // The walk over the vectors gets a non-const copy, while fresh itself stays const.
    MainCircuit copy = fresh;
    copy.forEachPerUnitMember([](const auto& perUnit) { EXPECT_EQ(widened(perUnit), std::vector<int64_t>(4, 0)); });
    EXPECT_EQ(fresh.pantographOffset, (std::array<double, 4>{42.0, 142.0, 242.0, 0.0}));
    EXPECT_EQ(fresh.nextSectionVoltage, 1650.0);
    EXPECT_EQ(fresh.nextSectionAc, 0);
    EXPECT_TRUE(fresh.modulePath.empty());
    EXPECT_TRUE(fresh.iniPath.empty());
    EXPECT_EQ(fresh.frameDeltaRef, nullptr);
    EXPECT_EQ(fresh.trainStateRef, nullptr);
    EXPECT_EQ(fresh.handlesInRef, nullptr);
}

struct StartCase {
    const char* name;
    // An integer rather than a bool, so that a kind other than 0 and 1 can be announced.
    int32_t nextSectionAc;
    int32_t units;
};

void PrintTo(const StartCase& c, std::ostream* out)
{
    *out << c.name;
}

// The last row shows that any nonzero kind starts as AC: kind 2 is announced, yet sectionAc must
// read 1 in both units, while nextSectionAc keeps its 2.
constexpr StartCase kStarts[] = {
    {"DcOneUnit", 0, 1},
    {"DcThreeUnits", 0, 3},
    {"AcFourUnits", 1, 4},
    {"AcOfKindTwo", 2, 2},
};

class StartValues : public Circuit, public testing::WithParamInterface<StartCase> { };

TEST_P(StartValues, EveryMemberOfEveryUnit)
{
    const StartCase& start = GetParam();
    writeUnitCount(start.units);
    circuit.nextSectionAc = start.nextSectionAc;
    // Neither 1500 nor 22000, so the check of lineVoltage below proves that the starting voltage
    // follows from the kind of section and not from the announced voltage.
    circuit.nextSectionVoltage = 1234.0;
    leaveArbitraryState();
    circuit.start();

    const bool ac = start.nextSectionAc != 0;
    const size_t n = static_cast<size_t>(start.units);
    ASSERT_EQ(circuit.unitCount, start.units);
    // Comparing whole vectors checks length and values together: the seven leftover entries must
    // have become exactly n.
    for (const FlagStart& flag : kFlagStarts)
        EXPECT_EQ(widened(circuit.*flag.member), std::vector<int64_t>(n, ac ? flag.ac : flag.dc)) << flag.name;
    for (const TimerStart& timer : kTimerStarts)
        EXPECT_EQ(circuit.*timer.member, UnitTimers(n, ac ? timer.ac : timer.dc)) << timer.name;
    EXPECT_EQ(circuit.lineVoltage, UnitVoltages(n, ac ? 22000.0 : 1500.0));

    EXPECT_EQ(circuit.waysideCommandTimer, 0);
    EXPECT_EQ(circuit.acSelected, ac);
    EXPECT_FALSE(circuit.waysideAcRequest);
    EXPECT_FALSE(circuit.waysideDcRequest);
    EXPECT_FALSE(circuit.keyAcHeld);
    EXPECT_FALSE(circuit.keyDcHeld);
    EXPECT_FALSE(circuit.deadSectionToggle);
    EXPECT_EQ(circuit.sectionChangeLocation, 0.0);
    EXPECT_EQ(circuit.deadSectionStart, 0.0);
    EXPECT_EQ(circuit.deadSectionEnd, 0.0);

    // What the start leaves to the next section announcement and to the attach.
    EXPECT_EQ(circuit.nextSectionAc, start.nextSectionAc);
    EXPECT_EQ(circuit.nextSectionVoltage, 1234.0);
    EXPECT_EQ(circuit.moduleFileName.view(), (folder.path() / kPluginFileName).native());
    EXPECT_EQ(circuit.frameDeltaRef, &testFrameDelta);
    EXPECT_EQ(circuit.trainStateRef, &testTrainState);
    EXPECT_EQ(circuit.handlesInRef, &testHandles);
}

INSTANTIATE_TEST_SUITE_P(Start, StartValues, testing::ValuesIn(kStarts), caseName);

TEST_F(Circuit, EveryStartSizesEveryUnitVectorAnew)
{
    // The same circuit is started each time, so the sizes both shrink and grow, and a vector that
    // only ever grew would fail at the second start.
    for (const int32_t units : {4, 1, 3, 2, 4}) {
        writeUnitCount(units);
        circuit.start();
        ASSERT_EQ(circuit.unitCount, units);
        // Counts the vectors in visiting order, since the walk passes no names; a failure message
        // then tells which one has the wrong size.
        int32_t vector = 0;
        circuit.forEachPerUnitMember([&](const auto& perUnit) {
            EXPECT_EQ(perUnit.size(), static_cast<size_t>(units)) << "vector " << vector++;
        });
    }
}

TEST_F(Circuit, StartFindsTheFileBesideTheModule)
{
    // Three differs from the construction value of 4, so a count that was never read from the file
    // would show.
    writeUnitCount(3);
    circuit.start();
    EXPECT_EQ(circuit.unitCount, 3);
    EXPECT_EQ(circuit.iniPath.view(), (folder.path() / "MainCircuit.ini").native());
}

TEST_F(Circuit, OffsetsOfMissingUnitsKeepTheirSlots)
{
    folder.write("MainCircuit.ini", "[unit]\nUnitCount=2\nPanDist1=11\nPanDist2=22\nPanDist3=33\nPanDist4=44\n");
    // Negative marks that the file does not contain, so an untouched slot can be told from a
    // written one.
    circuit.pantographOffset = {-1.0, -2.0, -3.0, -4.0};
    circuit.start();
    // With two units only the first two keys are taken; 33 and 44 are ignored although the file
    // has them.
    EXPECT_EQ(circuit.pantographOffset, (std::array<double, 4>{11.0, 22.0, -3.0, -4.0}));

    folder.write("MainCircuit.ini", "[unit]\nUnitCount=1\nPanDist2=0\n");
    circuit.start();
    // With one unit, slot one is written again and takes the default 60 because PanDist1 is
    // absent. PanDist2=0 is ignored, so slot two keeps the 22 of the previous start.
    EXPECT_EQ(circuit.pantographOffset, (std::array<double, 4>{60.0, 22.0, -3.0, -4.0}));
}

} // namespace
