// The host's clock at the ends of its 32-bit range: a frame's time is the
// forward distance from the previous frame modulo 2^32 when that is below
// 2^31, and 0 otherwise; the circuit stays sound through frames that long.
// (Pauses, time going back and an ordinary wrap are in core/test_frame_delta.cpp.)
#include <gtest/gtest.h>

#include <array>
#include <limits>
#include <vector>

#include "harness/invariants.h"
#include "harness/static_module.h"
#include "plugin/module.h"
#include "tests/support/case_name.h"
#include "tests/support/plugin_fixture.h"

namespace {

constexpr int32_t kMax = std::numeric_limits<int32_t>::max();
constexpr int32_t kMin = std::numeric_limits<int32_t>::min();

struct ClockCase {
    const char* name;
    std::vector<int32_t> times; // of the frames after Initialize, which clears the stored time to 0
    std::vector<int32_t> frameTimes;
};
// Names the row in test output.
void PrintTo(const ClockCase& row, std::ostream* out)
{
    *out << row.name;
}

const ClockCase kClocks[] = {
    {"FirstFrameAtTheLimit", {kMax}, {kMax}},
    {"WrapsPastTheLimit", {kMax - 10, kMin + 5}, {kMax - 10, 16}},
    {"LongestFramesInARow", {kMax, -2, kMax - 3}, {kMax, kMax, kMax - 1}},
    {"HalfTheRangeCountsAsBack", {16, kMin + 16, kMin + 32}, {16, 0, 16}},
};

class ClockLimits : public testing::TestWithParam<ClockCase> {
protected:
    ScratchFolder folder{"clock"};
};

TEST_P(ClockLimits, FrameTimeNeverNegativeAndCircuitSound)
{
    startFourUnitRun(folder.path());
    std::array<int32_t, kPanelSize> panel{};
    std::array<int32_t, kPanelSize> sound{};
    const ClockCase& clock = GetParam();
    for (size_t k = 0; k < clock.times.size(); ++k) {
        SCOPED_TRACE("frame " + std::to_string(k + 1));
        TrainState state{};
        state.time = clock.times[k];
        const std::array<int32_t, kPanelSize> before = panel;
        const HandleSet returned = Elapse(state, panel.data(), sound.data());
        EXPECT_EQ(module.frameDelta, clock.frameTimes[k]);
        EXPECT_EQ(firstFrameViolation(returned, before.data(), panel.data()), "");
    }
}

INSTANTIATE_TEST_SUITE_P(Robustness, ClockLimits, testing::ValuesIn(kClocks), caseName);

} // namespace
