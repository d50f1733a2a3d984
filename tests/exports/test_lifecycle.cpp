// The host's calls through the exports of a freshly loaded module.
#include "tests/exports/line_probe.h"
#include "tests/exports/recorded_run.h"
#include "tests/support/case_name.h"

namespace {

class Lifecycle : public PluginFixture { };

TEST_F(Lifecycle, VersionIsAnsweredBeforeLoad)
{
    loadPlugin();
    EXPECT_EQ(host().GetPluginVersion(), 0x20000);
    host().Load();
    EXPECT_EQ(host().GetPluginVersion(), 131072);
}

TEST_F(Lifecycle, LeversStartAtRestWithFourthValueTwo)
{
    startRun();
    const HandleSet out = frame(16);
    EXPECT_EQ(out.brake, 0);
    EXPECT_EQ(out.power, 0);
    EXPECT_EQ(out.reverser, 0);
    EXPECT_EQ(out.extraValue, 2);
}

TEST_F(Lifecycle, LoadResetsTheLeversAndInitializeKeepsThem)
{
    startRun();
    host().SetBrake(4);
    host().SetPower(3);
    host().Initialize();
    HandleSet out = frame(16);
    EXPECT_EQ(out.brake, 4);
    EXPECT_EQ(out.power, 3);

    host().Load();
    host().Initialize();
    out = frame(16);
    EXPECT_EQ(out.brake, 0);
    EXPECT_EQ(out.power, 0);
    EXPECT_EQ(out.reverser, 0);
    EXPECT_EQ(out.extraValue, 2);
}

class NewRun : public LineProbe { };

// The stored time goes back to 0: after a run that reached 5000 ms, a first
// frame at 1000 ms is a whole second long.
TEST_F(NewRun, InitializeClearsTheStoredTime)
{
    loadWithDeadLine();
    host().Initialize();
    frame(5000, kBehindEveryPantograph);
    EXPECT_FALSE(someRelayDropped());

    oneSecondAt(kBeyondEveryPantograph);
    EXPECT_TRUE(someRelayDropped());
}

// A beacon before the first frame of a run sees the train at 0.0, not where
// the previous run left it.
TEST_F(NewRun, InitializeClearsTheStoredLocation)
{
    loadPlugin();
    host().Load();
    host().Initialize();
    frame(100, 5000.0);

    host().Initialize();
    beacon(703, 0); // a DC section begins here...
    beacon(702, 0); // ...and it is dead
    frame(1000, 100.0);
    EXPECT_TRUE(someRelayDropped()) << "the first pantograph, at 40 m, is past the change";
}

// Calls with empty bodies: a run with every one of them before every frame
// goes exactly as a run without them.
class EmptyCalls : public RecordedRun { };

TEST_F(EmptyCalls, ChangeNothing)
{
    loadPlugin();
    const RunTrace plain = record();
    const RunTrace withCalls = record([this] {
        host().Dispose();
        host().SetVehicleSpec();
        host().HornBlow();
        host().DoorOpen();
        host().DoorClose();
        host().SetSignal();
    });
    expectSame(plain, withCalls);
    EXPECT_NE(plain.handles.back().reverser, 0) << "the run should reach a ready traction circuit";
}

// A frame before the first Initialize meets the circuit as it was built: four
// units with every breaker open and every line relay dropped, and DC selected.
// With the breakers open every selector goes over to DC in that very frame, so
// the DC lamp is steady and the guidance value for DC makes it blink.
struct UnstartedCase {
    const char* name;
    int32_t guidance;
    int32_t acLamp, dcLamp;
};

void PrintTo(const UnstartedCase& c, std::ostream* out)
{
    *out << c.name;
}

constexpr UnstartedCase kUnstartedCases[] = {
    {"NoGuidance", 0, 0, 1},
    {"GuidanceForDc", 1, 0, 3},
    {"GuidanceForAc", 2, 0, 1},
};

class BeforeFirstInitialize : public PluginFixture, public testing::WithParamInterface<UnstartedCase> { };

TEST_P(BeforeFirstInitialize, CabShowsTheCircuitAsBuilt)
{
    loadPlugin();
    host().Load();
    host().SetVehicleSpec();
    panel[248] = GetParam().guidance;
    const HandleSet out = frame(100); // in the first half second: a blinking lamp is lit
    EXPECT_EQ(panel[82], GetParam().acLamp);
    EXPECT_EQ(panel[83], GetParam().dcLamp);
    EXPECT_EQ(panel[80], 2); // every breaker open
    EXPECT_EQ(panel[76], 1);
    EXPECT_EQ(panel[77], 1); // line relays dropped
    EXPECT_EQ(panel[73], 83); // and the code display says so
    EXPECT_EQ(out.reverser, 0);
}

INSTANTIATE_TEST_SUITE_P(Lifecycle, BeforeFirstInitialize, testing::ValuesIn(kUnstartedCases), caseName);

} // namespace
