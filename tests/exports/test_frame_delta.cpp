// The time of a frame as the circuit's timers see it: this frame's time minus
// the previous one's, in 32-bit arithmetic, never negative. Measured with a
// line relay whose release delay of 1000 ms starts when the train runs onto a
// dead line.
#include <climits>

#include "tests/exports/line_probe.h"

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

} // namespace
