// The reverser is held in neutral while no traction circuit of any unit is
// ready; the other handles always pass through as the host set them.
#include <climits>
#include <optional>

#include "tests/support/plugin_fixture.h"

namespace {

class ReverserCut : public PluginFixture {
protected:
    static constexpr int32_t kFrame = 50;

    // Frames of 50 ms, standing, until the reverser comes back or 3 s have
    // passed; every frame before that must return neutral with the other handles.
    // Returns the frame that returned the reverser, or nothing.
    std::optional<HandleSet> runUntilReverserReturns(const HandleSet& expected)
    {
        for (int32_t frames = 0; frames < 3000 / kFrame; ++frames) {
            time_ += kFrame;
            const HandleSet out = frame(time_);
            EXPECT_EQ(out.brake, expected.brake);
            EXPECT_EQ(out.power, expected.power);
            EXPECT_EQ(out.extraValue, 2);
            if (out.reverser != 0)
                return out;
        }
        return std::nullopt;
    }

    int32_t time_ = 0;
};

TEST_F(ReverserCut, HostReverserReturnsOnceACircuitIsReadyWithoutANewCall)
{
    startRun();
    host().SetBrake(3);
    host().SetPower(1);
    host().SetReverser(1);
    const std::optional<HandleSet> ready = runUntilReverserReturns({3, 1, 1, 2});
    ASSERT_TRUE(ready.has_value()) << "no traction circuit came in";
    EXPECT_EQ(ready->reverser, 1);
    EXPECT_GT(time_, kFrame) << "a circuit cannot be ready in the first frame";

    // From now on the host's reverser passes through as it is set.
    host().SetReverser(-1);
    EXPECT_EQ(frame(time_ += kFrame).reverser, -1);
}

TEST_F(ReverserCut, CutAgainWhileTheCircuitsComeBackIn)
{
    startRun();
    host().SetPower(1);
    host().SetReverser(1);
    ASSERT_TRUE(runUntilReverserReturns({0, 1, 1, 2}).has_value());

    // Neutral drops the drive demand and with it every traction circuit.
    host().SetReverser(0);
    EXPECT_EQ(frame(time_ += kFrame).reverser, 0);
    host().SetReverser(1);
    EXPECT_EQ(frame(time_ += kFrame).reverser, 0) << "the circuits are not ready yet";
    EXPECT_EQ(runUntilReverserReturns({0, 1, 1, 2}).value_or(HandleSet{}).reverser, 1);
}

TEST_F(ReverserCut, BrakeAndPowerPassThroughUnchecked)
{
    startRun();
    int32_t time = 0;
    for (const int32_t reverser : {1, -1, 7, INT_MIN})
        for (const int32_t lever : {INT_MIN, -1, 0, 5, INT_MAX}) {
            host().SetReverser(reverser);
            host().SetBrake(lever);
            host().SetPower(-lever / 2);
            const HandleSet out = frame(time += 1);
            EXPECT_EQ(out.reverser, 0) << "no circuit is ready this early";
            EXPECT_EQ(out.brake, lever);
            EXPECT_EQ(out.power, -lever / 2);
            EXPECT_EQ(out.extraValue, 2);
        }
}

} // namespace
