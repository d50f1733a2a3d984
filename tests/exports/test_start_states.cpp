// The state a run begins in, as the cab shows it in the run's first frame:
// every breaker closed, every line relay up, selectors and voltage relays set
// for the system of the last section announced before the run.
#include <string>

#include "tests/exports/line_probe.h"
#include "tests/support/case_name.h"

namespace {

struct StartCase {
    const char* name;
    int32_t units;
    bool ac;
};

void PrintTo(const StartCase& c, std::ostream* out)
{
    *out << c.name;
}

constexpr StartCase kStarts[] = {
    {"DcOneUnit", 1, false},
    {"DcFourUnits", 4, false},
    {"AcOneUnit", 1, true},
    {"AcFourUnits", 4, true},
};

class StartState : public LineProbe, public testing::WithParamInterface<StartCase> {
protected:
    // Loads a train of the case's units; an AC section announced before the run makes it an AC start.
    void loadForCase()
    {
        writeIni("MainCircuit.ini", "[unit]\nUnitCount=" + std::to_string(GetParam().units) + "\n");
        loadPlugin();
        host().Load();
        if (GetParam().ac)
            beacon(703, 1);
    }
};

TEST_P(StartState, CabShowsEveryUnitReady)
{
    loadForCase();
    host().Initialize();
    host().SetReverser(1);
    const HandleSet out = frame(100);
    const bool ac = GetParam().ac;

    EXPECT_EQ(out.reverser, 0) << "no traction circuit is in at the start";
    EXPECT_EQ(panel[80], 1) << "every breaker closed";
    EXPECT_EQ(panel[76], 0);
    EXPECT_EQ(panel[77], 0) << "every line relay up";
    EXPECT_EQ(panel[73], 105);
    EXPECT_EQ(panel[82], ac ? 1 : 0) << "every selector in AC";
    EXPECT_EQ(panel[83], ac ? 0 : 1) << "every selector in DC";
    EXPECT_EQ(panel[60], ac ? 1 : 0) << "AC meter";
    EXPECT_EQ(panel[61], ac ? 0 : 1) << "DC meter";
    EXPECT_EQ(panel[74], ac ? 22000 : 0) << "AC needle on the start voltage";
    EXPECT_EQ(panel[75], ac ? 0 : 1500) << "DC needle on the start voltage";
}

// A dead line from the first frame on: the line relays hold for the start's
// release delay, 10 s on AC and 1 s on DC.
TEST_P(StartState, LineRelaysHoldForTheStartDelay)
{
    loadForCase();
    beacon(702, 0);
    const int32_t delay = GetParam().ac ? 10000 : 1000;
    host().Initialize();
    frame(delay - 1, kBeyondEveryPantograph);
    EXPECT_FALSE(someRelayDropped());
    host().Initialize();
    frame(delay, kBeyondEveryPantograph);
    EXPECT_TRUE(everyRelayDropped());
}

INSTANTIATE_TEST_SUITE_P(Start, StartState, testing::ValuesIn(kStarts), caseName);

class StartMode : public PluginFixture { };

// The first run after loading is a DC start; later runs follow the last section announced.
TEST_F(StartMode, FollowsTheLastAnnouncedSection)
{
    const auto acLamp = [this](int32_t beaconKind) {
        if (beaconKind >= 0)
            beacon(703, beaconKind);
        host().Initialize();
        frame(100);
        return panel[82];
    };
    loadPlugin();
    host().Load();
    EXPECT_EQ(acLamp(-1), 0);
    EXPECT_EQ(acLamp(2), 1);
    EXPECT_EQ(acLamp(-1), 1) << "the announcement carries over to the next run";
    EXPECT_EQ(acLamp(0), 0);
}

} // namespace
