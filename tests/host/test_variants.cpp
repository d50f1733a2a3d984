// A scenario's variants: the same journey over a route whose beacon a route
// author has moved, every other event as the file has it.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/support/case_name.h"
#include "tools/plugin-host/scenario/variants.h"

namespace {

// Checks that moveBeacon, given a line of the route text and a new location, moves that line's
// beacon alone, or refuses with an error and leaves every beacon in place. Each case parses the
// route afresh, so no move carries over into the next.
constexpr const char* kRoute = "speed 36km/h\n"
                               "at 100m beacon 701\n"
                               "at 120m beacon 703 1\n"
                               "at 150m beacon 701\n"
                               "at 5s power 1\n"
                               "until 400m\n";

struct MoveCase {
    std::string name;
    // Counted from 1 in kRoute: 2 to 4 hold the beacons, 5 the timed power event, and 9 lies past
    // the last line.
    int32_t line;
    double to;
    std::vector<double> beacons; // where the three beacons stand after the move, in file order
    bool moved = true;
};

class MovedBeacon : public testing::TestWithParam<MoveCase> { };

TEST_P(MovedBeacon, StandsWhereItWasMovedAndNoOtherMoves)
{
    const MoveCase& c = GetParam();
    Scenario scenario;
    ScenarioError parseError;
    ASSERT_TRUE(parseScenario(kRoute, "route.scenario", scenario, parseError)) << parseError.message;
    const std::vector<ScenarioEvent> before = scenario.events;
    std::string error;
    EXPECT_EQ(moveBeacon(scenario, c.line, c.to, error), c.moved) << error;
    // A refusal must give a reason; a successful move must leave none.
    EXPECT_EQ(error.empty(), c.moved) << error;
    std::vector<double> beacons;
    for (const ScenarioEvent& event : scenario.events)
        if (event.kind == EventKind::Beacon)
            beacons.push_back(event.locationM);
    EXPECT_EQ(beacons, c.beacons);
    // Fatal on mismatch, because the loop indexes both vectors up to the old size.
    ASSERT_EQ(scenario.events.size(), before.size());
    for (size_t i = 0; i < before.size(); ++i) {
        EXPECT_EQ(scenario.events[i].label, before[i].label);
        EXPECT_EQ(scenario.events[i].timeMs, before[i].timeMs);
    }
}

INSTANTIATE_TEST_SUITE_P(Variants, MovedBeacon,
    testing::Values(MoveCase{"DeadSectionBeginsLater", 2, 110, {110, 120, 150}},
        MoveCase{"SupplyAnnouncedBehindTheSection", 3, 160, {100, 160, 150}},
        MoveCase{"DeadSectionEndsEarlier", 4, 130, {100, 120, 130}},
        MoveCase{"ALineWithATimedEventIsRefused", 5, 10, {100, 120, 150}, false},
        MoveCase{"ALineWithNoEventIsRefused", 9, 10, {100, 120, 150}, false}),
    caseName);

} // namespace
