// Every unit visible: the per-unit state that plugin-host reads from the
// module linked into it, run beside the loaded plug-in, and the units it finds
// stuck at the end of a run. The journeys go through the built module, so a
// hold is judged on states the real ladder reaches.
#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <string>
#include <tuple>
#include <vector>

#include "harness/library_loader.h"
#include "tests/support/case_name.h"
#include "tests/support/plugin_fixture.h"
#include "tools/plugin-host/outputs/stuck.h"
#include "tools/plugin-host/outputs/summary.h"
#include "tools/plugin-host/outputs/timeline_svg.h"
#include "tools/plugin-host/outputs/trace.h"
#include "tools/plugin-host/replay/replay.h"

namespace {

// A scenario written to a scratch folder and replayed through a plug-in.
struct Replayed {
    ScratchFolder folder{"units"};
    Scenario scenario;
    ReplayResult result;
    std::string error;

    bool run(const std::string& text, ReplayOptions options = ReplayOptions{builtPluginPath()})
    {
        folder.write("t.scenario", text);
        ScenarioError parseError;
        if (!loadScenario(folder.path() / "t.scenario", scenario, parseError)) {
            error = parseError.message;
            return false;
        }
        return replay(scenario, options, result, error);
    }
};

// Two units at 60 km/h from DC into AC through a 10 m dead section, the AC
// beyond it from 1005 m; each case adds its own command and end.
const std::string kDcIntoAc = R"(frame 16ms
write MainCircuit.ini <<EOF
[unit]
UnitCount=2
PanDist1=60
PanDist2=160
EOF
panel 2 = 1
reverser 1
power 3
speed 60km/h
at 1000m beacon 701
at 1005m beacon 703 1
at 1010m beacon 701
)";

// Unit 1's pantograph (60 m back) is inside the dead section when the 704 at 1062 m reaches the train.
const std::string kLateCommand = kDcIntoAc + "at 1062m beacon 704 0\n";

const std::string kFourUnits = R"(write MainCircuit.ini <<EOF
[unit]
UnitCount=4
EOF
)";

// A two-unit train that starts under AC, and a dead section into DC at 1000 m.
const std::string kAcIntoDc = R"(write MainCircuit.ini <<EOF
[unit]
UnitCount=2
EOF
beacon 703 1
restart
panel 2 = 1
reverser 1
power 3
speed 60km/h
at 1000m beacon 701
at 1005m beacon 703 0
at 1010m beacon 701
)";

struct Held {
    int32_t run;
    int32_t unit; // 0: the leading unit
    UnitHold hold;
    friend bool operator==(const Held&, const Held&) = default;
};

void PrintTo(const Held& held, std::ostream* out)
{
    *out << "{run " << held.run << ", unit " << held.unit << ", hold " << static_cast<int>(held.hold) << "}";
}

struct StuckCase {
    const char* name;
    std::string scenario;
    std::vector<Held> expected;
};

const StuckCase kStuckCases[] = {
    {"CommandWhileAPantographIsInTheDeadSection", kLateCommand + "until 1600m\n",
        {{0, 0, UnitHold::ClosedOnOtherSystem}}},
    {"CommandAheadOfTheDeadSection", kDcIntoAc + "at 970m beacon 704 0\nuntil 1600m\n", {}},
    // The way out the route authors' manual gives: DC, wait for the breaker, AC.
    {"DriverSelectsDcThenAc",
        kLateCommand + "at 1300m key 7 down\nat 1301m key 7 up\nat 1400m key 8 down\nat 1401m key 8 up\nuntil 1700m\n",
        {}},
    // Both units stay on DC selection under AC: the 704 is not taken with the power panel off.
    {"PowerPanelOffIgnoresTheCommand", kDcIntoAc + "panel 2 = 0\nat 970m beacon 704 0\nuntil 1600m\n",
        {{0, 0, UnitHold::OtherSystemSelected}, {0, 1, UnitHold::OtherSystemSelected}}},
    // A run that ends just after unit 1 came under AC: a changeover still going on.
    {"RunEndsRightAfterTheHoldBegins", kLateCommand + "until 1075m\n", {}},
    // Four units whose last two pantographs are still short of the section change at the end.
    {"RearUnitsStillOnTheirWay", kFourUnits + kDcIntoAc + "at 970m beacon 704 0\nuntil 1200m\n", {}},
    // 4.8 s without voltage between two DC sections.
    {"LongDcGapLocksTheBreakersOut",
        kDcIntoAc.substr(0, kDcIntoAc.find("at 1000m")) + "at 1000m beacon 701\nat 1080m beacon 701\nuntil 1600m\n",
        {{0, 0, UnitHold::LockedOut}, {0, 1, UnitHold::LockedOut}}},
    {"DriverSelectsAcThenDcAfterTheGap",
        kDcIntoAc.substr(0, kDcIntoAc.find("at 1000m"))
            + "at 1000m beacon 701\nat 1080m beacon 701\nat 1400m key 8 down\nat 1401m key 8 up\n"
              "at 1450m key 7 down\nat 1451m key 7 up\nuntil 1700m\n",
        {}},
    // Into DC with AC still selected: the breakers are closed on AC when DC voltage comes.
    // (The restart before the first frame makes the journey the second run.)
    {"AcIntoDcWithoutACommand", kAcIntoDc + "until 1500m\n",
        {{1, 0, UnitHold::AcSideBurnt}, {1, 1, UnitHold::AcSideBurnt}}},
    {"AcIntoDcOnTheWaysideCommand", kAcIntoDc + "at 1008m beacon 704 1\nuntil 1500m\n", {}},
    // 1000 V DC closes the breakers but is too low for DC traction.
    {"LowDcVoltage", kDcIntoAc.substr(0, kDcIntoAc.find("at 1000m")) + "at 100m beacon 702 1000\nuntil 500m\n",
        {{0, 0, UnitHold::NoTraction}, {0, 1, UnitHold::NoTraction}}},
    // Each run is judged at its own end: the restart clears the stuck unit.
    {"StuckUntilARestart", kLateCommand + "at 90s restart\nuntil 100s\n", {{0, 0, UnitHold::ClosedOnOtherSystem}}},
};

class StuckUnits : public testing::TestWithParam<StuckCase> { };

TEST_P(StuckUnits, FoundAtTheEndOfEachRun)
{
    Replayed replayed;
    ASSERT_TRUE(replayed.run(GetParam().scenario)) << replayed.error;
    ASSERT_TRUE(replayed.result.unitsShown) << unitsNotShown(replayed.result);
    std::vector<Held> found;
    for (const StuckUnit& stuck : findStuckUnits(replayed.result)) {
        found.push_back(Held{stuck.run, stuck.unit, stuck.hold});
        EXPECT_FALSE(stuck.why.empty());
        EXPECT_GE(replayed.result.frames.back().time - stuck.since.time,
            stuck.hold == UnitHold::AcSideBurnt ? 0 : kStuckAfterMs);
    }
    EXPECT_EQ(found, GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(Host, StuckUnits, testing::ValuesIn(kStuckCases), caseName);

// The bundled example built to show a stuck unit shows it in all three outputs;
// the others place their beacons so that every unit gets through.
// Reversing backs both pantographs out of the dead section into DC, where
// they keep 0 V while the AC units show traction available: the summary lists
// each such stretch, and no other example has one.
struct Example {
    const char* name;
    const char* folder; // under examples/, with its scenario of the same name
    std::vector<std::string> unpowered{}; // the summary's lines of a unit at 0 V outside a dead section
};

const Example kExamples[] = {
    {"DcToAc", "dc-to-ac"},
    {"AcToDc", "ac-to-dc"},
    {"FourUnits", "four-units"},
    {"RestartInAc", "restart-in-ac"},
    {"StuckUnit", "stuck-unit"},
    {"DcAcDc", "dc-ac-dc"},
    {"Reversing", "reversing",
        {"     130.944 s    1045.0 m  unit 2: 0 V outside any dead section, traction available, to 157.024 s (26.080 "
         "s)",
            "     135.440 s    1020.0 m  unit 1: 0 V outside any dead section, traction available, to 154.768 s "
            "(19.328 s)"}},
};

class BundledExamples : public testing::TestWithParam<Example> { };

TEST_P(BundledExamples, StuckOnlyWhereBuiltToBe)
{
    const std::string name = GetParam().folder;
    Scenario scenario;
    ScenarioError parseError;
    ASSERT_TRUE(loadScenario(
        std::filesystem::path(MC_SOURCE_DIR) / "examples" / name / (name + ".scenario"), scenario, parseError))
        << parseError.message;
    ReplayResult result;
    std::string error;
    ASSERT_TRUE(replay(scenario, ReplayOptions{builtPluginPath()}, result, error)) << error;
    const std::vector<StuckUnit> stuck = findStuckUnits(result);
    const std::string summary = formatSummary(scenario, result);
    std::vector<std::string> unpowered;
    for (size_t at = summary.find(": 0 V outside any dead section"); at != std::string::npos;
         at = summary.find(": 0 V outside any dead section", at + 1)) {
        const size_t begin = summary.rfind('\n', at) + 1;
        unpowered.push_back(summary.substr(begin, summary.find('\n', at) - begin));
    }
    EXPECT_EQ(unpowered, GetParam().unpowered) << summary;
    if (name != "stuck-unit") {
        EXPECT_TRUE(stuck.empty()) << summary;
        return;
    }
    ASSERT_EQ(stuck.size(), 1u) << summary;
    EXPECT_EQ(stuck[0].unit, 0);
    // The cab shows nothing wrong: every breaker closed, every line relay picked up, traction available.
    const FrameRecord& last = result.frames.back();
    EXPECT_EQ(last.panel[static_cast<size_t>(panelSlot(cab::kBreakerState))], 1);
    EXPECT_EQ(last.panel[static_cast<size_t>(panelSlot(cab::kLineRelayDropped))], 0);
    EXPECT_EQ(last.handlesOut.reverser, 1);

    // The trace: unit 1 closed on DC with no circuit ready under 22 kV AC, unit 2 through on AC.
    const std::string trace = formatTrace(scenario, result);
    const std::string header = trace.substr(0, trace.find('\n'));
    EXPECT_NE(header.find(",events,selected,u1_breaker,u1_selector,u1_changeover,u1_line_relay,u1_ready,u1_ac_intact,"
                          "u1_supply,u1_volts,u2_breaker"),
        std::string::npos)
        << header;
    const std::string lastRow = trace.substr(trace.rfind('\n', trace.size() - 2) + 1);
    EXPECT_NE(lastRow.find(",AC,1,DC,DC,1,0,1,AC,22000,1,AC,AC,1,2,1,AC,22000\n"), std::string::npos) << lastRow;

    EXPECT_NE(summary.find("unit 1: breaker closed on DC under AC"), std::string::npos) << summary;
    EXPECT_NE(summary.find("reached unit 1 while its breaker was"), std::string::npos) << summary;

    const std::string timeline = formatTimeline(scenario, result);
    for (const char* shown : {">Unit 1<", ">Unit 2<", ">stuck: breaker closed on DC under AC<", ">unit 1<", ">Supply<",
             ">AC digits<", ">DC digits<", ">Code display<"})
        EXPECT_NE(timeline.find(shown), std::string::npos) << shown;
}

INSTANTIATE_TEST_SUITE_P(Host, BundledExamples, testing::ValuesIn(kExamples), caseName);

// A plug-in built from other sources: the twin parts from it in the first
// frame, and every output says so instead of showing the twin's units.
TEST(Twin, PartsFromAPluginBuiltFromOtherSources)
{
    Replayed replayed;
    const std::filesystem::path other = harness::executableFileName().parent_path() / MC_OTHER_SOURCES;
    ASSERT_TRUE(replayed.run(kLateCommand + "until 1100m\n", ReplayOptions{other})) << replayed.error;
    const ReplayResult& result = replayed.result;
    EXPECT_FALSE(result.unitsShown);
    EXPECT_EQ(result.twinDifference.frame, 0u);
    EXPECT_EQ(result.twinDifference.what, "returned reverser: plug-in 1, linked-in module 0");
    EXPECT_TRUE(findStuckUnits(result).empty());
    const std::string trace = formatTrace(replayed.scenario, result);
    EXPECT_EQ(trace.find("u1_"), std::string::npos);
    EXPECT_EQ(trace.find(",selected"), std::string::npos);
    const std::string notShown = "from frame 0 the plug-in differs from the module linked into plugin-host";
    EXPECT_NE(formatSummary(replayed.scenario, result).find(notShown), std::string::npos);
    EXPECT_NE(formatTimeline(replayed.scenario, result).find(notShown), std::string::npos);
}

// --panel: inputs and indices the module must leave alone, frame by frame.
TEST(PanelColumns, AddTheIndicesAsked)
{
    std::vector<int32_t> indices;
    std::string error;
    ASSERT_TRUE(parsePanelIndices("2,248,78..81", indices, error)) << error;
    EXPECT_EQ(indices, (std::vector<int32_t>{2, 248, 78, 79, 81})); // 80 is in the trace anyway
    Replayed replayed;
    ReplayOptions options{builtPluginPath()};
    options.panelIndices = indices;
    ASSERT_TRUE(replayed.run("panel 2 = 1\nat 32ms panel 248 = 2\nuntil 48ms\n", options)) << replayed.error;
    const std::string trace = formatTrace(replayed.scenario, replayed.result);
    EXPECT_NE(trace.find(",panel_2,panel_248,panel_78,panel_79,panel_81\n"), std::string::npos) << trace;
    EXPECT_NE(trace.find("u2_volts,panel_2"), std::string::npos);
    EXPECT_EQ(replayed.result.panelValues, (std::vector<int32_t>{1, 0, 0, 0, 0, 1, 2, 0, 0, 0, 1, 2, 0, 0, 0}));
}

struct BadList {
    const char* name;
    const char* text;
};

const BadList kBadPanelLists[] = {
    {"PastTheArray", "2,256"},
    {"Negative", "-1"},
    {"BackwardsRange", "81..78"},
    {"EmptyItem", "2,,3"},
    {"Empty", ""},
    {"NotANumber", "2,ppwr"},
    {"OpenRange", "78.."},
};

class BadPanelList : public testing::TestWithParam<BadList> { };

TEST_P(BadPanelList, IsRefusedNamingTheItem)
{
    std::vector<int32_t> indices;
    std::string error;
    EXPECT_FALSE(parsePanelIndices(GetParam().text, indices, error));
    EXPECT_NE(error.find("expected panel indices from 0 to 255"), std::string::npos) << error;
}

INSTANTIATE_TEST_SUITE_P(Host, BadPanelList, testing::ValuesIn(kBadPanelLists), caseName);

TEST(TimeWindow, ReadsTwoTimes)
{
    TimeWindow window;
    std::string error;
    ASSERT_TRUE(parseTimeWindow("1min..90.5s", window, error)) << error;
    EXPECT_EQ(window.from, 60000);
    EXPECT_EQ(window.to, 90500);
    for (const char* bad : {"60s", "90s..60s", "60s..60s", "60..90s", "60s..", "a..b"}) {
        EXPECT_FALSE(parseTimeWindow(bad, window, error)) << bad;
        EXPECT_NE(error.find(bad), std::string::npos) << error;
    }
}

// A window draws its part of the run on the whole width; a run that starts at
// a time of day has a clock on its axis.
TEST(Timeline, WindowAndClock)
{
    Replayed replayed;
    ASSERT_TRUE(replayed.run("start 8h\nframe 100ms\nat 8h power 1\nat 28810s power 2\nuntil 28830s\n"))
        << replayed.error;
    const ReplayResult& result = replayed.result;
    const std::string whole = formatTimeline(replayed.scenario, result);
    EXPECT_NE(whole.find(">time of day<"), std::string::npos);
    EXPECT_NE(whole.find(">08:00:10<"), std::string::npos);
    EXPECT_NE(whole.find(", from 08:00:00"), std::string::npos);

    const TimeWindow window{28805000, 28815000};
    EXPECT_TRUE(windowHoldsFrames(result, window));
    EXPECT_FALSE(windowHoldsFrames(result, TimeWindow{0, 1000}));
    const std::string part = formatTimeline(replayed.scenario, result, TimelineOptions{window});
    EXPECT_NE(part.find("101 frames"), std::string::npos); // 28805.0 s to 28815.0 s
    EXPECT_NE(part.find(">08:00:06<"), std::string::npos); // ticks of a second within the window
    EXPECT_EQ(part.find(">08:00:20<"), std::string::npos);
    EXPECT_NE(part.find("power 2"), std::string::npos); // the event inside the window
    EXPECT_EQ(part.find("power 1"), std::string::npos); // and not the one before it
}

// The timeline built as the frames stream by, none of them kept, is the one
// drawn from the kept frames: whole runs, windows, restarts, a clock, and a
// plug-in whose units are not shown.
struct StreamedCase {
    const char* name;
    std::string scenario;
    std::optional<TimeWindow> window;
    bool otherSources = false; // the plug-in built from other sources
};

const StreamedCase kStreamedCases[] = {
    {"StuckUnit", kLateCommand + "until 1600m\n", std::nullopt},
    // From before the late command into the hold, the events before it left out.
    {"WindowIntoTheHold", kLateCommand + "until 1600m\n", TimeWindow{60000, 80000}},
    {"StuckUntilARestart", kLateCommand + "at 90s restart\nuntil 100s\n", std::nullopt},
    // The restart and the last second of the hold before it, judged over the whole run.
    {"WindowOverTheRestart", kLateCommand + "at 90s restart\nuntil 100s\n", TimeWindow{89000, 120000}},
    {"ClockInAWindow", "start 8h\nframe 100ms\nat 8h power 1\nat 28810s power 2\nuntil 28830s\n",
        TimeWindow{28805000, 28815000}},
    {"UnitsNotShown", kLateCommand + "until 1100m\n", std::nullopt, true},
};

class StreamedTimeline : public testing::TestWithParam<StreamedCase> { };

TEST_P(StreamedTimeline, IsTheOneFromKeptFrames)
{
    const StreamedCase& streamed = GetParam();
    const ReplayOptions keeping{
        streamed.otherSources ? harness::executableFileName().parent_path() / MC_OTHER_SOURCES : builtPluginPath()};
    const TimelineOptions timelineOptions{streamed.window};
    Replayed kept;
    ASSERT_TRUE(kept.run(streamed.scenario, keeping)) << kept.error;
    const std::string expected = formatTimeline(kept.scenario, kept.result, timelineOptions);
    const int64_t firstTime = streamed.window ? streamed.window->from : kept.result.frames.front().time;
    const int64_t lastTime = streamed.window ? streamed.window->to : kept.result.frames.back().time;

    Replayed streaming;
    std::optional<TimelineBuilder> builder;
    ReplayOptions options = keeping;
    options.keepFrames = false;
    options.afterFrame = [&](const HostView&, const FrameRecord& frame) {
        if (!builder)
            builder.emplace(streaming.scenario, firstTime, lastTime, timelineOptions);
        builder->frame(frame, streaming.result.frameCount - 1, streaming.result);
    };
    ASSERT_TRUE(streaming.run(streamed.scenario, options)) << streaming.error;
    ASSERT_TRUE(builder);
    EXPECT_TRUE(streaming.result.frames.empty());
    EXPECT_TRUE(builder->holdsFrames());
    const std::string svg = timelineSvg(builder->finish(streaming.result));
    const size_t differs = static_cast<size_t>(
        std::mismatch(svg.begin(), svg.end(), expected.begin(), expected.end()).first - svg.begin());
    EXPECT_TRUE(svg == expected) << "first difference at byte " << differs << ": "
                                 << svg.substr(differs > 80 ? differs - 80 : 0, 160);
}

INSTANTIATE_TEST_SUITE_P(Host, StreamedTimeline, testing::ValuesIn(kStreamedCases), caseName);

// The events column is quoted when it holds a comma, and fields follow it now.
TEST(TraceComparison, ReadsPastAQuotedField)
{
    const std::string expected = "frame,events,u1_breaker\n0,\"key 7 down, \"\"x\"\"\",1\n";
    EXPECT_EQ(compareTraces(expected, expected), "");
    EXPECT_EQ(compareTraces("frame,events,u1_breaker\n0,\"key 7 down, \"\"x\"\"\",0\n", expected),
        "frame 0 (line 2), column u1_breaker: expected '1', got '0'");
}

} // namespace
