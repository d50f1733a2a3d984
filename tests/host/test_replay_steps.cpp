// The pieces of a replay's frame, each alone: the schedule of due events, the
// train's movement, the frame's own step and the rules that end a run.
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "tests/support/case_name.h"
#include "tools/plugin-host/replay/frame.h"
#include "tools/plugin-host/replay/movement.h"
#include "tools/plugin-host/replay/schedule.h"
#include "tools/plugin-host/replay/stops.h"

namespace {

// A text that does not parse fails the test with the parser's message, yet the scenario is
// returned as it stands and the test runs on: ASSERT_TRUE cannot be used in a function that
// returns a value.
Scenario parsed(const std::string& text)
{
    Scenario scenario;
    ScenarioError error;
    EXPECT_TRUE(parseScenario(text, "steps.scenario", scenario, error)) << error.message;
    return scenario;
}

// The timed events due by each of `times`, in the order they are taken.
std::vector<std::vector<uint32_t>> takenBy(const Scenario& scenario, const std::vector<int64_t>& times)
{
    // One schedule serves all the times, so each inner list holds just what became due since the
    // time before it.
    Schedule schedule = scheduleEvents(scenario.events);
    std::vector<std::vector<uint32_t>> taken;
    for (const int64_t time : times) {
        taken.emplace_back();
        uint32_t event = 0;
        // Each call hands out a single event, as its index in the scenario's events, and false
        // ends the list for this time.
        while (takeTimedEvent(schedule, scenario.events, time, event))
            taken.back().push_back(event);
    }
    return taken;
}

TEST(ReplaySchedule, TimedEventsComeByTimeInFileOrderAmongEquals)
{
    // 0: at 2s, 1: at 1s, 2: before the first frame, 3: at 1s, 4: located (never timed).
    const Scenario scenario
        = parsed("at 2s power 1\nat 1s brake 2\nreverser 1\nat 1s power 2\nat 50m power 0\nuntil 10s\n");
    // At 999 ms nothing is due yet and at 1000 ms events 1 and 3 are, so an event's own time
    // counts. The step to 5000 ms jumps over 2 s and still yields event 0.
    EXPECT_EQ(takenBy(scenario, {0, 999, 1000, 5000}), (std::vector<std::vector<uint32_t>>{{2}, {}, {1, 3}, {0}}));
}

TEST(ReplaySchedule, LocatedEventsFireOnceInTheOrderTheTrainMeetsThem)
{
    // 0: at 20m, 1: at 10m, 2: at 20m, 3: at 30m.
    const Scenario scenario = parsed("at 20m power 1\nat 10m power 2\nat 20m brake 1\nat 30m power 0\nuntil 10s\n");
    Schedule schedule = scheduleEvents(scenario.events);
    // The schedule is captured by reference, so what one call fires stays fired for the calls
    // after it.
    const auto take = [&](double from, double to) { return takeLocatedEvents(schedule, scenario.events, from, to); };
    EXPECT_EQ(take(0, 9.9), (std::vector<uint32_t>{}));
    EXPECT_EQ(take(9.9, 20), (std::vector<uint32_t>{1, 0, 2})); // both ends of the way count
    EXPECT_EQ(take(0, 25), (std::vector<uint32_t>{})); // fired already
    // Backing from 35 m to 5 m crosses 30, 20 and 10 m, but the events at 20 and 10 m have fired,
    // which leaves event 3.
    EXPECT_EQ(take(35, 5), (std::vector<uint32_t>{3}));
}

// Ways as a replay makes them, one after another: small steps, standing on an
// event, jumps ahead and back (a Location) over events not yet fired.
TEST(ReplaySchedule, EachWayFiresWhatItPassesWhereverTheLastOneEnded)
{
    // 0: at 10m, 1: at 20m, 2: at 20m, 3: at 30m, 4: at 40m.
    const Scenario scenario
        = parsed("at 10m power 1\nat 20m power 2\nat 20m brake 1\nat 30m power 0\nat 40m brake 0\nuntil 10s\n");
    Schedule schedule = scheduleEvents(scenario.events);
    struct Way {
        double from, to;
        std::vector<uint32_t> fired;
    };
    // The rows share one schedule and depend on their order: the way from 28 m starts beyond 20 m,
    // so events 1 and 2 stay unfired until the way back from 25 m to 15 m. By the last row nothing
    // is left to fire.
    const Way ways[] = {
        {0, 5, {}},
        {5, 10, {0}},
        {10, 10, {}}, // standing on a fired one
        {10, 19.99, {}},
        {28, 31, {3}}, // past 20 m without meeting it
        {31, 39.99, {}},
        {25, 15, {1, 2}}, // back over what the jump left
        {15, 15, {}},
        {15, 45, {4}},
        {45, 0, {}},
    };
    for (const Way& way : ways)
        EXPECT_EQ(takeLocatedEvents(schedule, scenario.events, way.from, way.to), way.fired)
            << way.from << " m to " << way.to << " m";
}

TEST(ReplaySchedule, BackingUpMeetsTheFarthestFirst)
{
    const Scenario scenario = parsed("at 10m power 1\nat 30m power 2\nat 20m brake 1\nat 30m power 0\nuntil 10s\n");
    Schedule schedule = scheduleEvents(scenario.events);
    // Places come in reverse, 30, 20 and 10 m, but the two events at 30 m keep their file order: 1
    // before 3.
    EXPECT_EQ(takeLocatedEvents(schedule, scenario.events, 40, 0), (std::vector<uint32_t>{1, 3, 2, 0}));
}

// Locations are in metres, and a negative speed moves the train back.
struct WayCase {
    std::string name;
    double from;
    double speedKmh;
    int32_t frameMs;
    double to;
};

class ReplayWay : public testing::TestWithParam<WayCase> { };

TEST_P(ReplayWay, IsTheSpeedOverTheFrame)
{
    const WayCase& c = GetParam();
    // 36 km/h is 10 m/s, so 1000 ms lead from 100 m to 110 m; -72 km/h is -20 m/s, so 500 ms lead
    // back to 90 m. The comparison allows for the rounding of the last digits.
    EXPECT_DOUBLE_EQ(wayEnd(c.from, c.speedKmh, c.frameMs), c.to);
}

INSTANTIATE_TEST_SUITE_P(ReplayMovement, ReplayWay,
    testing::Values(WayCase{"Forward", 100, 36, 1000, 110}, WayCase{"BackingUp", 100, -72, 500, 90},
        WayCase{"Standing", 100, 0, 16, 100}, WayCase{"ShortFrame", 0, 36, 16, 0.16}),
    caseName);

// The arguments are the way's start, its end and then the place looked for; the start may lie
// beyond the end.
TEST(ReplayMovement, APlaceIsPassedFromEitherSideEndsIncluded)
{
    EXPECT_TRUE(passes(0, 10, 10));
    EXPECT_TRUE(passes(10, 0, 0));
    EXPECT_TRUE(passes(10, 0, 5));
    EXPECT_FALSE(passes(0, 10, 10.5));
    EXPECT_FALSE(passes(10, 0, -1));
}

struct UntilCase {
    std::string name;
    std::string scenario;
    bool reachable;
};

class ReplayUntil : public testing::TestWithParam<UntilCase> { };

TEST_P(ReplayUntil, IsRefusedOnlyWhenNoWayLeadsThere)
{
    const UntilCase& c = GetParam();
    // The function returns a text, empty when the until can be reached.
    EXPECT_EQ(unreachableUntil(parsed(c.scenario)).empty(), c.reachable);
}

// The answer comes from the scenario alone, without a replay. A later event with a negative speed
// is enough to reach a place behind the start, and a location event counts as a way even with no
// speed set. An until time beside the location makes the location acceptable although no speed is
// given.
INSTANTIATE_TEST_SUITE_P(ReplayMovement, ReplayUntil,
    testing::Values(UntilCase{"Ahead", "speed 10km/h\nuntil 100m\n", true},
        UntilCase{"AheadWithoutSpeed", "until 100m\n", false},
        UntilCase{"BehindWhileGoingForward", "start 200m\nspeed 10km/h\nuntil 100m\n", false},
        UntilCase{"BehindWhileBackingUp", "start 200m\nat 10s speed -10km/h\nuntil 100m\n", true},
        UntilCase{"WhereItStarts", "start 100m\nuntil 100m\n", true},
        UntilCase{"JumpedOver", "at 50m location 300m\nuntil 100m\n", true},
        UntilCase{"WithATimeToo", "until 100m\nuntil 20s\n", true}),
    caseName);

struct StopCase {
    std::string name;
    std::string scenario;
    uint32_t frame;
    int64_t time;
    Movement way;
    Stop stop;
};

class ReplayStops : public testing::TestWithParam<StopCase> { };

TEST_P(ReplayStops, EndTheRunAtItsUntilOrALimit)
{
    const StopCase& c = GetParam();
    // The last argument is the frame limit. Frames count from 0, so frame 999 is the thousandth
    // and ends the run.
    EXPECT_EQ(stopAfter(parsed(c.scenario), c.frame, c.time, c.way, 1000), c.stop);
}

constexpr int64_t kLimit = kTimeLimitMs;

// A run that starts on its until location does not stop at frame 0, though its way of 100 m to 100
// m touches the place. With the clock 10 ms short of the largest int32_t the run ends as at the
// time limit.
INSTANTIATE_TEST_SUITE_P(ReplayStops, ReplayStops,
    testing::Values(StopCase{"BeforeTheUntilTime", "until 10s\n", 5, 9999, {0, 0}, Stop::None},
        StopCase{"AtTheUntilTime", "until 10s\n", 5, 10000, {0, 0}, Stop::Until},
        StopCase{"PassingTheUntilLocation", "until 100m\n", 5, 80, {99, 101}, Stop::Until},
        StopCase{"StartingAtTheUntilLocation", "start 100m\nuntil 100m\n", 0, 16, {100, 100}, Stop::None},
        StopCase{"ShortOfTheUntilLocation", "until 100m\n", 5, 80, {98, 99}, Stop::None},
        StopCase{"AtTheTimeLimit", "until 100m\n", 5, kLimit, {0, 0}, Stop::TimeLimit},
        StopCase{"TheClockAboutToWrap", "start 24h\nuntil 100m\n", 5, INT32_MAX - 10, {0, 0}, Stop::TimeLimit},
        StopCase{"AtTheFrameLimit", "until 100m\n", 999, 16000, {0, 0}, Stop::FrameLimit}),
    caseName);

// The units are a bit mask with the leading unit in bit 0, so the values 1, 2 and 4 mean the
// first, second and third unit.
struct DeadCase {
    std::string name;
    double location;
    uint8_t units;
};

class ReplayDeadUnits : public testing::TestWithParam<DeadCase> { };

// Three units with pantographs 60, 160 and 260 m behind the front, a dead section from 1000 to 1050 m.
TEST_P(ReplayDeadUnits, AreThoseWhosePantographIsInside)
{
    HostView view;
    view.unitCount = 3;
    view.deadStart = 1000;
    view.deadEnd = 1050;
    // 60 and 260 are the first and last pantographs' distances behind the front. With the front at
    // 1200 m the pantographs are at 1140, 1040 and 940 m, and just the second is inside, which
    // gives 2. Neither end counts as inside: a front at 1060 m puts the first pantograph exactly
    // on 1000 m, and 1310 m puts the last exactly on 1050 m.
    EXPECT_EQ(deadUnitsAt(GetParam().location, view, 60, 260), GetParam().units);
}

INSTANTIATE_TEST_SUITE_P(ReplayFrame, ReplayDeadUnits,
    testing::Values(DeadCase{"TrainShortOfIt", 1060, 0}, DeadCase{"LeadingPantographInside", 1061, 1},
        DeadCase{"SecondPantographInside", 1200, 2}, DeadCase{"LastPantographInside", 1300, 4},
        DeadCase{"LastPantographAtTheEnd", 1310, 0}, DeadCase{"TrainClear", 2000, 0}),
    caseName);

TEST(ReplayFrame, TheFirstDifferenceIsNamedHandlesFirst)
{
    std::array<int32_t, kPanelSize> panel{};
    std::array<int32_t, kPanelSize> other{};
    const HandleSet handles{1, 2, 3, 0};
    EXPECT_EQ(firstDifference(handles, handles, panel, other), "");
    other[77] = 1;
    other[200] = 5;
    // Panels 77 and 200 both differ, and the lower index is the one named.
    EXPECT_EQ(firstDifference(handles, handles, panel, other), "panel 77: plug-in 0, linked-in module 1");
    // The panels still differ here, but a differing handle goes before them.
    EXPECT_EQ(firstDifference(handles, HandleSet{1, 2, 0, 0}, panel, other),
        "returned reverser: plug-in 3, linked-in module 0");
    EXPECT_EQ(
        firstDifference(handles, HandleSet{0, 0, 0, 0}, panel, other), "returned brake: plug-in 1, linked-in module 0");
}

TEST(ReplayFrame, AFrameKeptWidensTheWayAndIsCountedKeptOrNot)
{
    for (const bool kept : {false, true}) {
        ReplayResult result;
        result.framesKept = kept;
        FrameRecord frame{};
        // The middle location comes first, so both the nearest and the farthest have to be moved
        // by later frames.
        for (const double location : {50.0, 20.0, 80.0}) {
            frame.location = location;
            keepFrame(result, frame);
        }
        EXPECT_EQ(result.frameCount, 3u);
        EXPECT_EQ(result.frames.size(), kept ? 3u : 0u);
        EXPECT_EQ(result.nearestLocation, 20.0);
        EXPECT_EQ(result.farthestLocation, 80.0);
    }
}

} // namespace
