// The time of a frame as the circuit's timers see it: this frame's time minus
// the previous one's, in 32-bit arithmetic, never negative. Measured with a
// line relay whose release delay of 1000 ms starts when the train runs onto a
// dead line.
#include <climits>

#include "tests/exports/line_probe.h"
#include "tests/support/case_name.h"
#include "tests/support/plugin_fixture.h"

namespace {

class FrameDelta : public LineProbe {
protected:
    void SetUp() override
    {
        loadWithDeadLine();
    }

    // A frame on the live line: every relay is up, its delay set to 1000 ms again.
    void liveFrame(int32_t time)
    {
        frame(time, kBehindEveryPantograph);
    }
    // A frame on the dead line: whether the relays have now dropped.
    bool deadFrameDrops(int32_t time)
    {
        frame(time, kBeyondEveryPantograph);
        return someRelayDropped();
    }
};

TEST_F(FrameDelta, FirstFrameOfARunGetsItsWholeTime)
{
    host().Initialize();
    EXPECT_FALSE(deadFrameDrops(999));
    host().Initialize();
    EXPECT_TRUE(deadFrameDrops(1000));
}

TEST_F(FrameDelta, FirstFrameAtANegativeTimeGetsNothing)
{
    host().Initialize();
    EXPECT_FALSE(deadFrameDrops(-5000));
    EXPECT_FALSE(deadFrameDrops(-4001));
    EXPECT_TRUE(deadFrameDrops(-4000));
}

TEST_F(FrameDelta, TimeStandingStillGivesNothing)
{
    host().Initialize();
    liveFrame(500);
    EXPECT_FALSE(deadFrameDrops(500));
    EXPECT_FALSE(deadFrameDrops(500));
    EXPECT_FALSE(deadFrameDrops(1499));
    EXPECT_TRUE(deadFrameDrops(1500));
}

// Time going back neither lengthens nor shortens the delay, and the next
// frame counts from the earlier time.
TEST_F(FrameDelta, TimeGoingBackGivesNothing)
{
    host().Initialize();
    liveFrame(500);
    EXPECT_FALSE(deadFrameDrops(400));
    EXPECT_FALSE(deadFrameDrops(1399));
    EXPECT_TRUE(deadFrameDrops(1400));
}

TEST_F(FrameDelta, TimeWrapsAroundAtThirtyTwoBits)
{
    host().Initialize();
    liveFrame(INT_MAX - 99);
    EXPECT_FALSE(deadFrameDrops(INT_MIN + 100)); // 200 ms later
    EXPECT_FALSE(deadFrameDrops(INT_MIN + 899));
    EXPECT_TRUE(deadFrameDrops(INT_MIN + 900));
}

// A frame with no time counts no meter's refresh timer down, yet a meter
// whose refresh fell due while it was off refreshes in it all the same. The
// AC meter goes off as the only unit, set for AC, runs onto DC, and comes back
// in a frame with no time as its pantograph backs into a dead section.
struct ZeroTimeCase {
    const char* name;
    int32_t offUntil; // the time of the last frame the meter is off, and of the frame it comes back in
    bool refreshes;
};

void PrintTo(const ZeroTimeCase& c, std::ostream* out)
{
    *out << c.name;
}

constexpr ZeroTimeCase kZeroTimeCases[] = {
    {"RefreshAlreadyDue", 1000, true},
    {"RefreshNotYetDue", 300, false},
};

class ZeroTimeFrame : public PluginFixture, public testing::WithParamInterface<ZeroTimeCase> { };

TEST_P(ZeroTimeFrame, RefreshesAMeterOnlyIfItsRefreshWasDue)
{
    writeIni("MainCircuit.ini", "[unit]\nUnitCount=1\nPanDist1=0\n");
    startRun();
    beacon(703, 1);
    host().Initialize();
    frame(100, 0.0); // under AC: the AC meter refreshes and waits 350 ms for the next
    ASSERT_EQ(panel[60], 1);
    beacon(703, 0);
    frame(200, 10.0); // onto DC with AC selected: the AC meter goes off
    ASSERT_EQ(panel[60], 0);
    beacon(701);
    frame(300, 20.0);
    beacon(701); // a dead section from 10 m to 20 m, behind the train
    if (GetParam().offUntil != 300)
        frame(GetParam().offUntil, 30.0);
    ASSERT_EQ(panel[60], 0);
    ASSERT_EQ(panel[65], 0);

    frame(GetParam().offUntil, 15.0); // no time, in the dead section: the AC meter is back
    EXPECT_EQ(panel[60], 1);
    // A refresh shows the needle (0) in the digits; without one they stay as the meter left them.
    EXPECT_EQ(panel[65], GetParam().refreshes ? 1 : 0);
    EXPECT_EQ(panel[68], GetParam().refreshes ? 0 : 10);
}

INSTANTIATE_TEST_SUITE_P(Cab, ZeroTimeFrame, testing::ValuesIn(kZeroTimeCases), caseName);

} // namespace
