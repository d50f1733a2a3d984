/*
 * Replays each journey scenario through the built plugin and checks the recorded frames against
 * what a table expects of selectors, traction and breakers. The fixture runs the whole replay
 * before each test body, so the tests only read the finished result. They reduce it to the frames
 * where a state changes, then compare the order of those changes, their number, or the train's
 * location when they happen.
 */
#include <gtest/gtest.h>

#include <vector>

#include "tests/support/case_name.h"
#include "tests/support/plugin_fixture.h"
#include "tools/plugin-host/outputs/states.h"
#include "tools/plugin-host/replay/replay.h"

namespace {

struct Journey {
    const char* name;
    const char* file; // under tests/host/journeys
    int32_t units;
    std::vector<int32_t> systems; // the selectors' systems in the order they stand in them
    // Counts changes into the cut state, so a journey that begins cut has one before any dead
    // section: there and back gives 1 + 2 = 3.
    int32_t tractionCuts; // the first frames included
    int32_t finalTraction;
};

const Journey kJourneys[] = {
    {"TwoUnitsThereAndBack", "dc-ac-dc-two-units.scenario", 2, {kSelectorsDc, kSelectorsAc, kSelectorsDc}, 3,
        kTractionAvailable},
    {"FourUnitsThereAndBack", "dc-ac-dc-four-units.scenario", 4, {kSelectorsDc, kSelectorsAc, kSelectorsDc}, 3,
        kTractionAvailable},
    {"WaysideCommandDisabled", "wayside-disabled.scenario", 2, {kSelectorsDc}, 2, kTractionCut},
};

// A state's changes across the frames: the frame index at which each new value begins.
template <typename State> std::vector<std::pair<size_t, int32_t>> changes(const ReplayResult& result, State state)
{
    // The first frame is recorded as a change too, so states 5, 5, 7 give {0, 5}, {2, 7}.
    std::vector<std::pair<size_t, int32_t>> found;
    for (size_t i = 0; i < result.frames.size(); ++i)
        if (found.empty() || found.back().second != state(result.frames[i]))
            found.emplace_back(i, state(result.frames[i]));
    return found;
}

class Journeys : public testing::TestWithParam<Journey> {
protected:
    void SetUp() override
    {
        const std::filesystem::path file
            = std::filesystem::path(MC_SOURCE_DIR) / "tests/host/journeys" / GetParam().file;
        ScenarioError parseError;
        // A fatal failure in SetUp keeps the test body from running on an incomplete result.
        ASSERT_TRUE(loadScenario(file, scenario, parseError)) << parseError.message;
        std::string error;
        ASSERT_TRUE(replay(scenario, ReplayOptions{builtPluginPath(), false}, result, error)) << error;
    }
    Scenario scenario;
    ReplayResult result;
};

TEST_P(Journeys, SelectorsFollowTheWaysideCommand)
{
    EXPECT_EQ(result.unitCount, GetParam().units);
    std::vector<int32_t> systems;
    // Mixed frames are passed over and repeats merged, so DC, mixed, AC reads as DC, AC, and DC,
    // mixed, DC as a single DC.
    for (const auto& [frame, state] : changes(result, selectorState))
        if (state != kSelectorsMixed && (systems.empty() || systems.back() != state))
            systems.push_back(state);
    EXPECT_EQ(systems, GetParam().systems);
}

TEST_P(Journeys, TractionIsCutOnlyAroundChangeovers)
{
    int32_t cuts = 0;
    for (const auto& [frame, state] : changes(result, tractionState))
        cuts += state == kTractionCut ? 1 : 0;
    EXPECT_EQ(cuts, GetParam().tractionCuts);
    EXPECT_EQ(tractionState(result.frames.back()), GetParam().finalTraction);
}

// Each dead section: the breakers open, traction comes back once the first unit
// is through, and the breakers are all closed once the last unit is through.
class ChangeoverJourneys : public Journeys { };

TEST_P(ChangeoverJourneys, BreakersCloseUnitByUnitBehindTheDeadSection)
{
    const double firstOffset = 60.0;
    const double lastOffset = GetParam().units == 4 ? 360.0 : 160.0;
    ASSERT_EQ(result.deadSections.size(), 2u);
    const auto breakers = changes(result, breakerState);
    const auto traction = changes(result, tractionState);
    for (const DeadSection& dead : result.deadSections) {
        // Gives the location of the first change to the state beyond the section's start. A state
        // already held there is not found, since only the frame where it began is listed.
        const auto after = [&](const auto& list, int32_t state) {
            for (const auto& [frame, value] : list)
                if (value == state && result.frames[frame].location > dead.start)
                    return result.frames[frame].location;
            return -1.0;
        };
        const double opened = after(breakers, kBreakersOpen);
        const double restored = after(traction, kTractionAvailable);
        const double closed = after(breakers, kBreakersClosed);
        // With the first offset of 60, a section ending at 1000 must see the breakers open before
        // 1060 and traction return between 1060 and 1080.
        EXPECT_GT(opened, dead.start);
        EXPECT_LT(opened, dead.end + firstOffset);
        EXPECT_GT(restored, dead.end + firstOffset);
        EXPECT_LT(restored, dead.end + firstOffset + 20.0);
        EXPECT_GT(closed, dead.end + lastOffset);
        EXPECT_LT(closed, dead.end + lastOffset + 20.0);
        if (GetParam().units > 1) { // the units change over one after another
            // The first mixed state must come after the fully open one, so breakers that opened
            // one by one would fail here.
            const double mixed = after(breakers, kBreakersMixed);
            EXPECT_GT(mixed, opened);
            EXPECT_LT(mixed, closed);
        }
    }
}

const auto journeyName = caseName;
INSTANTIATE_TEST_SUITE_P(Host, Journeys, testing::ValuesIn(kJourneys), journeyName);
// Picks journeys by position, so reordering the table changes which ones run here.
INSTANTIATE_TEST_SUITE_P(Host, ChangeoverJourneys, testing::Values(kJourneys[0], kJourneys[1]), journeyName);

} // namespace
