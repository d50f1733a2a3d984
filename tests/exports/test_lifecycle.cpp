// The host's calls through the exports of a freshly loaded module.
#include "tests/exports/line_probe.h"
#include "tests/exports/recorded_run.h"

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

} // namespace
