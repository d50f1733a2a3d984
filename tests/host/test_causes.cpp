// A stuck unit told by the beacon or the spacing that put it there, and the
// warning for a supply taken inside a dead section: routes of the placement
// rules replayed through the built module, each for the train and the speed
// at which the rule's smallest breach shows.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "harness/private_module.h"
#include "tests/host/replayed_text.h"
#include "tests/support/case_name.h"
#include "tools/plugin-host/outputs/causes.h"
#include "tools/plugin-host/outputs/outcome.h"
#include "tools/plugin-host/outputs/warnings.h"
#include "tools/plugin-host/replay/replay.h"
#include "tools/plugin-host/scenario/variants.h"

namespace {

struct Judged {
    RunOutcome outcome;
    std::vector<std::string> warnings;
};

// The route run by a train of `units` units whose pantographs stand `offsets`
// behind it, at `kmh`.
Scenario routeScenario(const std::string& route, const std::string& offsets, int32_t units, double kmh)
{
    Scenario scenario;
    ScenarioError parseError;
    EXPECT_TRUE(loadScenario(std::string(MC_SOURCE_DIR) + "/" + route, scenario, parseError)) << parseError.message;
    std::string layout = "[unit]\nUnitCount=" + std::to_string(units) + "\n";
    for (size_t at = 0, n = 1; at != std::string::npos; ++n) {
        const size_t comma = offsets.find(',', at);
        layout += "PanDist" + std::to_string(n) + "=" + offsets.substr(at, comma - at) + "\n";
        at = comma == std::string::npos ? comma : comma + 1;
    }
    for (ScenarioEvent& file : scenario.setup)
        if (file.fileName == "MainCircuit.ini") {
            file.kind = EventKind::WriteFile;
            file.text = layout;
        }
    std::string error;
    EXPECT_TRUE(setRunningSpeed(scenario, kmh, error)) << error;
    return scenario;
}

// That route replayed and judged as a sweep's cell is.
Judged judgedRoute(const std::string& route, const std::string& offsets, int32_t units, double kmh)
{
    const Scenario scenario = routeScenario(route, offsets, units, kmh);
    std::string error;
    OutcomeWatch watch;
    CauseWatch causes;
    ReplayOptions options{builtPluginPath()};
    options.keepFrames = false;
    ReplayResult result;
    options.afterFrame = [&](const HostView& view, const FrameRecord& frame) {
        watchOutcome(watch, frame);
        watchCauses(causes, scenario, view, frame, result);
    };
    EXPECT_TRUE(replay(scenario, options, result, error)) << error;
    return Judged{endOutcome(watch, result.unitsShown, &causes), causeWarnings(scenario, causes)};
}

struct CauseCase {
    const char* name;
    const char* route;
    const char* offsets;
    int32_t units;
    double kmh;
    Outcome outcome;
    int32_t unit;
    const char* cause; // the outcome's cause
    const char* why; // a piece of its explanation
};

constexpr CauseCase kCauses[] = {
    {"The703MidwayLocksOutAtACrawl", "examples/dc-ac-dc/dc-ac-dc-midway.scenario", "20,45", 2, 30, Outcome::Stuck, 1,
        "the 703 at 2025.0 m inside the dead section from 2000.0 m to 2050.0 m",
        "move the 703 at 2025.0 m to the closing 701 at 2050.0 m, or at least 5.0 m past where it is"},
    {"The703MidwayWarnsAtSpeed", "examples/dc-ac-dc/dc-ac-dc-midway.scenario", "20,45", 2, 120, Outcome::Warned, 0,
        "the 703 at 1025.0 m inside the dead section from 1000.0 m to 1050.0 m", "takes AC at 25000 V"},
    {"The703AtTheClosing701WarnsOfNothing", "examples/dc-ac-dc/dc-ac-dc.scenario", "20,45", 2, 30, Outcome::Clean, 0,
        "", ""},
    {"The703OneMetreTooFarAhead", "tests/host/rules/703-past-pandist1.scenario", "5,35", 2, 10, Outcome::Stuck, 1,
        "the 703 at 2044.0 m inside the dead section from 2000.0 m to 2050.0 m", "at least 1.0 m past"},
    {"ADcGapTooLongForTheSpeed", "tests/host/rules/dc-gap-past-1s.scenario", "5,35", 2, 10, Outcome::Stuck, 1,
        "a DC gap of 2.8 m from", "a DC breaker opens after about 1 s"},
    {"TheNextChangeoverTooClose", "tests/host/rules/spacing-past-last.scenario", "5,35,70,100", 4, 160, Outcome::Stuck,
        4, "too close after", "leave more than the last pantograph's offset (100.0 m"},
    {"TheAcCommandTooLate", "tests/host/rules/704-ac-past-1s.scenario", "5,35", 2, 160, Outcome::Stuck, 1, "the 704 at",
        "reached unit 1 while its breaker was still closed on DC"},
    {"TheDcCommandTooLate", "tests/host/rules/704-dc-past-end.scenario", "5,35", 2, 60, Outcome::Burnt, 1, "the 704 at",
        "too late"},
};

class Causes : public testing::TestWithParam<CauseCase> { };

TEST_P(Causes, NameTheBeaconOrTheSpacingBehindTheOutcome)
{
    const CauseCase& c = GetParam();
    const Judged judged = judgedRoute(c.route, c.offsets, c.units, c.kmh);
    const RunOutcome& o = judged.outcome;
    EXPECT_EQ(o.outcome, c.outcome) << outcomeName(o.outcome) << ": " << o.why;
    EXPECT_EQ(o.unit, c.unit);
    EXPECT_NE(o.cause.find(c.cause), std::string::npos) << o.cause;
    EXPECT_NE((o.why + " " + o.cause).find(c.why), std::string::npos) << o.why;
    EXPECT_EQ(judged.warnings.empty(), o.outcome != Outcome::Warned && o.cause.find("the 703") == std::string::npos)
        << (judged.warnings.empty() ? "" : judged.warnings.front());
}

// What the cause watch kept of a replay, a line a record.
std::vector<std::string> watched(const Scenario& scenario, bool framesInFull)
{
    CauseWatch causes;
    ReplayOptions options{builtPluginPath()};
    options.keepFrames = false;
    options.framesInFull = framesInFull;
    ReplayResult result;
    options.afterFrame
        = [&](const HostView& view, const FrameRecord& frame) { watchCauses(causes, scenario, view, frame, result); };
    std::string error;
    EXPECT_TRUE(replay(scenario, options, result, error)) << error;
    std::vector<std::string> lines = causeWarnings(scenario, causes);
    const auto at = [](int32_t run, int32_t unit, const Moment& moment) {
        return std::to_string(run) + " " + std::to_string(unit) + " " + std::to_string(moment.frame);
    };
    for (const SupplyInDeadSection& s : causes.supplies)
        lines.push_back("supply " + at(s.run, s.unit, s.at) + " " + std::to_string(s.volts));
    for (const DcGap& g : causes.gaps)
        lines.push_back("gap " + at(g.run, g.unit, g.from) + " " + std::to_string(g.ms));
    for (const TooClose& c : causes.tooClose)
        lines.push_back("too close " + at(c.run, c.unit, c.early.at) + " " + std::to_string(c.sinceDcMs));
    return lines;
}

// A run without outputs reads of the units only what the cause watch reads;
// the watch sees every supply, gap and spacing there as in a run that reads them all.
TEST_P(Causes, AreSeenAlikeFromTheUnitsSupplyAlone)
{
    const CauseCase& c = GetParam();
    const Scenario scenario = routeScenario(c.route, c.offsets, c.units, c.kmh);
    EXPECT_EQ(watched(scenario, false), watched(scenario, true));
}

INSTANTIATE_TEST_SUITE_P(Diagnoses, Causes, testing::ValuesIn(kCauses), caseName);

// The warning names the unit, the time, the place and the fix, on the 703's line.
TEST(SupplyInDeadSection, WarnsOnThe703sLineWithTheFix)
{
    const Judged judged = judgedRoute("examples/dc-ac-dc/dc-ac-dc-midway.scenario", "20,45", 2, 60);
    ASSERT_EQ(judged.warnings.size(), 2u);
    const std::string& second = judged.warnings[1];
    EXPECT_NE(second.find("dc-ac-dc-midway.scenario:16: unit 1's pantograph (20.0 m behind the train) takes DC at "
                          "1600 V at 2025."),
        std::string::npos)
        << second;
    EXPECT_NE(second.find("inside the dead section from 2000.0 m to 2050.0 m, before the train reaches its closing "
                          "701: move the 703 at 2025.0 m to the closing 701 at 2050.0 m, or at least 5.0 m past "
                          "where it is"),
        std::string::npos)
        << second;
}

} // namespace

namespace {

// Two units (pantographs 20 m and 45 m back) at 60 km/h on DC; each case adds
// the route and what the train does on it.
const std::string kOnDc = "frame 16ms\n"
                          "write MainCircuit.ini <<EOF\n[unit]\nUnitCount=2\nPanDist1=20\nPanDist2=45\nEOF\n"
                          "reverser 1\npower 3\nspeed 60km/h\n";
// A dead section both pantographs fit in, 3 s at 60 km/h: a DC breaker locks out in it.
const std::string kLongGap = "at 1000m beacon 701\nat 1050m beacon 701\n";

struct MoveCase {
    const char* name;
    std::string scenario;
    std::vector<std::string> warnings; // the start of each
};

const MoveCase kMoveCases[] = {
    {"SetsOffInADeadSection", kOnDc + kLongGap + "at 1060m stop\nat 80s speed 30km/h\nuntil 1300m\n",
        {"t.scenario:14: 'speed 30km/h' sets the train off at 1060."}},
    {"SpeedsUpInADeadSection", kOnDc + kLongGap + "at 1055m speed 10km/h\nat 1065m speed 40km/h\nuntil 1300m\n",
        {"t.scenario:14: 'speed 40km/h' speeds the train up at 1065."}},
    // Both breakers locked out behind the gap: the train stands under DC.
    {"SetsOffBehindALockout", kOnDc + kLongGap + "at 1200m stop\nat 90s speed 30km/h\nuntil 1300m\n",
        {"t.scenario:14: 'speed 30km/h' sets the train off at 1200."}},
    {"SetsOffUnderDc", kOnDc + "at 1200m stop\nat 90s speed 30km/h\nuntil 1300m\n", {}},
    // The circuits get ready a few frames after the power comes: not a train held.
    {"PowerAndSpeedTogether",
        kOnDc + "at 1200m stop\nat 80s power 0\nat 90s power 3\nat 90s speed 30km/h\nuntil 1300m\n", {}},
    {"CoastsThroughADeadSection", kOnDc + kLongGap + "until 1300m\n", {}},
    {"SetsOffWithoutPower", kOnDc + kLongGap + "at 1060m stop\nat 70s power 0\nat 80s speed 30km/h\nuntil 1300m\n", {}},
};

class ImpossibleMoves : public testing::TestWithParam<MoveCase> { };

// A train the scenario moves where it would stand, because traction is cut
// while the driver asks for power, is warned of at the `speed` that moves it.
TEST_P(ImpossibleMoves, AreWarnedOfAtTheSpeedThatMovesTheTrain)
{
    const MoveCase& c = GetParam();
    ReplayedText run;
    MoveWatch watch;
    ASSERT_TRUE(run.run(c.scenario, false,
        [&](const HostView&, const FrameRecord& frame) { watchMoves(watch, run.scenario, frame, run.result); }));
    const std::vector<std::string> warnings = moveWarnings(run.scenario, watch);
    ASSERT_EQ(warnings.size(), c.warnings.size()) << (warnings.empty() ? "" : warnings.front());
    for (size_t i = 0; i < warnings.size(); ++i)
        EXPECT_NE(warnings[i].find(c.warnings[i]), std::string::npos) << warnings[i];
}

INSTANTIATE_TEST_SUITE_P(Host, ImpossibleMoves, testing::ValuesIn(kMoveCases), caseName);

} // namespace
