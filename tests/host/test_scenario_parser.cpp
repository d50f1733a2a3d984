/*
 * Feeds scenario texts to parseScenario and checks both sides of what it promises: refused texts
 * must give an exact message, accepted durations must become whole milliseconds, and one long
 * script must fill the settings, files and events of a Scenario. Two tables drive
 * value-parameterized tests, one test for each row, while the long script is a plain test. Texts
 * are handed over in memory; the file name passed beside them becomes the prefix of a message and
 * the base for relative vehicle paths. Each test has its own Scenario and ScenarioError, so rows
 * do not depend on their order.
 */
#include <gtest/gtest.h>

#include <ostream>

#include "tests/support/case_name.h"
#include "tools/plugin-host/scenario.h"

namespace {

struct BadLine {
    const char* name;
    const char* text;
    // Compared as a whole, so a change in wording, line or column fails the row. Line and column
    // count from 1: in `at 5s honk` the word honk starts at column 7.
    const char* message;
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// BadLine. Without it a failing case would show the struct's raw bytes.
void PrintTo(const BadLine& c, std::ostream* out)
{
    *out << c.name;
}

constexpr BadLine kBadLines[] = {
    {"UnknownEvent", "at 5s honk\nuntil 10s\n",
        "t.scenario:1:7: expected power, brake, reverser, key, beacon, panel, speed, stop, location, restart, reload, "
        "vehicle or write, found 'honk'"},
    {"KeyWithoutUnit", "at 5 power 1\nuntil 10s\n",
        "t.scenario:1:4: expected a time such as 95.2s or a location such as 1200m, found '5'"},
    {"KeyWithUnknownUnit", "at 5x beacon 701\nuntil 10s\n",
        "t.scenario:1:4: expected a time such as 95.2s or a location such as 1200m, found '5x'"},
    {"TimeFinerThanMilliseconds", "at 1.0005s power 1\nuntil 10s\n",
        "t.scenario:1:4: expected a whole number of milliseconds from 0 to 2147483647, found '1.0005s'"},
    {"TimeBeyondHostClock", "until 600h\n",
        "t.scenario:1:7: expected a whole number of milliseconds from 0 to 2147483647, found '600h'"},
    {"KeyStateMissing", "\n\nat 5s key 8\nuntil 10s\n", "t.scenario:3:12: expected 'down' or 'up', found end of line"},
    {"KeyNumberNotANumber", "at 5s key eight down\nuntil 10s\n",
        "t.scenario:1:11: expected a key number, found 'eight'"},
    {"BeaconPayloadNotANumber", "at 1200m beacon 703 AC\nuntil 10s\n",
        "t.scenario:1:21: expected a beacon payload (a whole number), found 'AC'"},
    {"PanelIndexOutsideArray", "panel 256 = 1\nuntil 10s\n",
        "t.scenario:1:7: expected a panel index from 0 to 255, found '256'"},
    {"PanelValueMissing", "panel 2 =\nuntil 10s\n",
        "t.scenario:1:10: expected a panel value (a whole number), found end of line"},
    {"TrailingWords", "power 3 4\nuntil 10s\n", "t.scenario:1:9: expected end of line, found '4'"},
    {"SpeedWithoutUnit", "speed 60\nuntil 10s\n",
        "t.scenario:1:7: expected a speed such as 60km/h, 16.7m/s or -5km/h, found '60'"},
    {"NotchOutOfRange", "power 99999999999\nuntil 10s\n",
        "t.scenario:1:7: expected a notch (a whole number), found '99999999999'"},
    {"SettingUnderAt", "at 5s frame 20ms\nuntil 10s\n", "t.scenario:1:7: 'frame' is a setting and takes no 'at'"},
    {"FrameOfZero", "frame 0ms\nuntil 10s\n", "t.scenario:1:7: expected a frame length from 1ms to 60s, found '0ms'"},
    {"WriteIntoAnotherFolder", "write ../MainCircuit.ini <<EOF\nEOF\nuntil 10s\n",
        "t.scenario:1:7: expected a file name to write beside the plug-in, such as MainCircuit.ini, found "
        "'../MainCircuit.ini'"},
    {"WriteWithoutMarker", "write MainCircuit.ini\nuntil 10s\n",
        "t.scenario:1:22: expected '<<' and an end marker, such as <<EOF, found end of line"},
    {"WriteNeverEnded", "at 5s write MainCircuit.ini <<END\n[unit]\nUnitCount=4\n",
        "t.scenario:1:29: expected a line 'END' to end the text of MainCircuit.ini, found end of file"},
    {"VehicleWithoutFile", "vehicle\nuntil 10s\n",
        "t.scenario:1:8: expected a vehicle file (MainCircuit.ini or OLM_CT.ini beside the scenario), found end of "
        "line"},
    {"UntilNotAQuantity", "until later\n",
        "t.scenario:1:7: expected a time such as 300s or a location such as 3000m, found 'later'"},
    {"NoUntil", "power 1\n# the end\n",
        "t.scenario:3:1: expected an 'until' line (such as until 300s or until 3000m), found end of file"},
    // Times past the host's clock are refused however far past, never wrapped.
    {"AtTimeOverflowing", "at 9999999999999h power 1\nuntil 10s\n",
        "t.scenario:1:4: expected a whole number of milliseconds from 0 to 2147483647, found '9999999999999h'"},
    {"UntilOverflowing", "until 9999999999999h\n",
        "t.scenario:1:7: expected a whole number of milliseconds from 0 to 2147483647, found '9999999999999h'"},
    {"FrameOverflowing", "frame 99999999999999999999ms\nuntil 10s\n",
        "t.scenario:1:7: expected a whole number of milliseconds from 0 to 2147483647, found "
        "'99999999999999999999ms'"},
    {"FractionOfAMillisecondFarOut", "at 1.0000000000000000001s power 1\nuntil 10s\n",
        "t.scenario:1:4: expected a whole number of milliseconds from 0 to 2147483647, found "
        "'1.0000000000000000001s'"},
    // The plug-in's own file, under either system's name, is never written while it runs.
    {"WritePluginItself", "write MainCircuit.so <<EOF\nEOF\nuntil 10s\n",
        "t.scenario:1:7: 'MainCircuit.so' is the plug-in's own file, which the run must not replace; expected a file "
        "name to write beside the plug-in, such as MainCircuit.ini"},
    {"WriteWindowsPluginInOtherCase", "at 1s write mainCircuit.DLL <<EOF\nEOF\nuntil 10s\n",
        "t.scenario:1:13: 'mainCircuit.DLL' is the plug-in's own file, which the run must not replace; expected a "
        "file name to write beside the plug-in, such as MainCircuit.ini"},
    {"VehiclePluginItself", "at 1s vehicle build/MainCircuit.so\nuntil 10s\n",
        "t.scenario:1:15: 'MainCircuit.so' is the plug-in's own file, which the run must not replace; expected a "
        "vehicle file such as MainCircuit.ini"},
    // Names that are another file, or none, on Windows.
    {"WritePluginWithTrailingDot", "write MainCircuit.dll. <<EOF\nEOF\nuntil 10s\n",
        "t.scenario:1:7: expected a file name to write beside the plug-in, such as MainCircuit.ini, found "
        "'MainCircuit.dll.'"},
    {"WriteDeviceName", "write nul.ini <<EOF\nEOF\nuntil 10s\n",
        "t.scenario:1:7: expected a file name to write beside the plug-in, such as MainCircuit.ini, found 'nul.ini'"},
    {"VehicleWindowsWildcard", "vehicle Main*.ini\nuntil 10s\n",
        "t.scenario:1:9: expected a vehicle file such as MainCircuit.ini, found 'Main*.ini'"},
};

class ScenarioParserErrors : public testing::TestWithParam<BadLine> { };

TEST_P(ScenarioParserErrors, NameFileLineColumnAndWhatWasExpected)
{
    Scenario scenario;
    ScenarioError error;
    // Not an ASSERT: the message is still compared when a bad text is accepted, which shows what
    // the parser left in it.
    EXPECT_FALSE(parseScenario(GetParam().text, "t.scenario", scenario, error));
    EXPECT_EQ(error.message, GetParam().message);
}

// caseName supplies the last part of each test's name. GoogleTest wants those parts unique within
// the suite and made of letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(Host, ScenarioParserErrors, testing::ValuesIn(kBadLines), caseName);

struct DurationCase {
    const char* name;
    const char* text;
    int64_t ms;
};

void PrintTo(const DurationCase& c, std::ostream* out)
{
    *out << c.name;
}

// The accepted neighbours of the times refused above. 2147483647ms is the limit itself, and 596h
// is the last whole hour below it: 596 * 3600000 = 2145600000, while 597h would make 2149200000.
// The rows with many zeros show that a long number is judged by its value and not by its digits:
// only zeros follow the 5 in 1.5000000000000000000s, so it is exactly 1500 ms.
constexpr DurationCase kDurations[] = {
    {"Milliseconds", "2147483647ms", 2147483647},
    {"Hours", "596h", 2145600000},
    {"FractionOfAnHour", "0.5h", 1800000},
    {"TrailingZerosBeyondAnyUnit", "1.5000000000000000000s", 1500},
    {"LeadingZeros", "000000000000000000001s", 1000},
};

class ScenarioDurations : public testing::TestWithParam<DurationCase> { };

TEST_P(ScenarioDurations, ReadAsWholeMilliseconds)
{
    Scenario scenario;
    ScenarioError error;
    // An ASSERT, as untilTimeMs says nothing about the duration once parsing has failed. The
    // std::string makes the + signs join text; two plain literals or pointers cannot be added.
    ASSERT_TRUE(parseScenario("until " + std::string(GetParam().text) + "\n", "t.scenario", scenario, error))
        << error.message;
    EXPECT_EQ(scenario.untilTimeMs, GetParam().ms);
}

INSTANTIATE_TEST_SUITE_P(Host, ScenarioDurations, testing::ValuesIn(kDurations), caseName);

// Settings go to fields of their own, the vehicle files to `setup` and the rest to `events`.
// Events keep the order of the text, not of time: the write at 3s comes after two lines at 4s and
// is still the last entry.
TEST(ScenarioParser, ReadsEveryKindOfLine)
{
    const char* text = "frame 20ms   # a comment\n"
                       "start 8h 500m\n"
                       "vehicle trains/MainCircuit.ini OLM_CT.ini\n"
                       "power 3\n"
                       "at 95.2s     key 8 down\n"
                       "at 120ms     panel 2 1\n"
                       "at 2min      beacon 703\n"
                       "at 1.2km     beacon 704 1\n"
                       "at -20m      speed 16.7m/s\n"
                       "at 1300m     speed -5km/h\n"
                       "at 1400m     stop\n"
                       "at 3s        location 0m\n"
                       "at 4s        restart\n"
                       "at 4s        reload\n"
                       "at 3s        write MainCircuit.ini <<EOF\n"
                       "[unit]\n"
                       "  UnitCount=4   # kept as written\n"
                       "EOF\n"
                       "until 3000m 10min\n";
    Scenario scenario;
    ScenarioError error;
    ASSERT_TRUE(parseScenario(text, "dir/t.scenario", scenario, error)) << error.message;
    EXPECT_EQ(scenario.frameMs, 20);
    EXPECT_EQ(scenario.startTimeMs, 8 * 3600 * 1000);
    // One `start` line gives both a time and a location, told apart by their units; `until` does
    // the same below.
    EXPECT_EQ(scenario.startLocationM, 500.0);
    EXPECT_EQ(scenario.untilLocationM, 3000.0);
    EXPECT_EQ(scenario.untilTimeMs, 600000);

    ASSERT_EQ(scenario.setup.size(), 2u);
    // A relative vehicle path starts from the scenario's folder, here `dir`, while fileName keeps
    // only the last part of the path.
    EXPECT_EQ(scenario.setup[0].source, std::filesystem::path("dir") / "trains/MainCircuit.ini");
    EXPECT_EQ(scenario.setup[0].fileName, "MainCircuit.ini");

    const std::vector<ScenarioEvent>& e = scenario.events;
    ASSERT_EQ(e.size(), 12u);
    EXPECT_EQ(e[0].kind, EventKind::Power);
    EXPECT_EQ(e[0].key, EventKey::AtStart);
    EXPECT_EQ(e[1].kind, EventKind::KeyDown);
    EXPECT_EQ(e[1].timeMs, 95200);
    // The label is the action without its `at 95.2s` and the padding after it.
    EXPECT_EQ(e[1].label, "key 8 down");
    EXPECT_EQ(e[2].kind, EventKind::Panel);
    EXPECT_EQ(e[2].timeMs, 120);
    EXPECT_EQ(e[2].value, 1);
    EXPECT_EQ(e[3].timeMs, 120000);
    EXPECT_EQ(e[3].value, 0); // a beacon without a payload carries 0
    EXPECT_EQ(e[4].key, EventKey::AtLocation);
    EXPECT_EQ(e[4].locationM, 1200.0);
    EXPECT_EQ(e[4].value, 1);
    EXPECT_EQ(e[5].locationM, -20.0);
    // Speeds are held in km/h: 16.7 m/s * 3.6 = 60.12, with a tolerance for the rounding of the
    // product. The -5km/h below needs no conversion and is compared exactly.
    EXPECT_NEAR(e[5].real, 60.12, 1e-9);
    EXPECT_EQ(e[6].real, -5.0);
    // `stop` has no kind of its own; it is a speed event of 0.
    EXPECT_EQ(e[7].kind, EventKind::Speed);
    EXPECT_EQ(e[7].real, 0.0);
    EXPECT_EQ(e[8].kind, EventKind::Location);
    EXPECT_EQ(e[9].kind, EventKind::Restart);
    EXPECT_EQ(e[10].kind, EventKind::Reload);
    EXPECT_EQ(e[11].kind, EventKind::WriteFile);
    // Indentation, the `#` part and the last line break survive, and the EOF marker line is left
    // out.
    EXPECT_EQ(e[11].text, "[unit]\n  UnitCount=4   # kept as written\n");
}

} // namespace
