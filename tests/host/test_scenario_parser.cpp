/*
 * Feeds scenario texts to parseScenario and checks what comes back: a filled scenario when the
 * text is read, or a message with the place and the reason when it is refused. Tables of cases
 * drive parameterized tests, where each row gives a text and the outcome expected of it: an error,
 * a duration, a list of warnings or the sum of a time's parts. Two longer tests look at the
 * scenario itself, one at a quoted path and one at many kinds of line together. Messages and
 * warnings are compared whole, so a change to the parser's wording has to be made in the tables
 * too.
 */
#include <gtest/gtest.h>

#include <ostream>

#include "tests/support/case_name.h"
#include "tools/plugin-host/scenario/scenario.h"

namespace {

// Plain pointers to literals let the table be constexpr.
struct BadLine {
    const char* name;
    const char* text;
    const char* message;
};

// googletest finds this through the namespace of its argument and prints the case's name when a
// test fails, so it has to stay in the same namespace as the type.
void PrintTo(const BadLine& c, std::ostream* out)
{
    *out << c.name;
}

// Messages begin with file, line and column, both counted from 1. In "at 5s honk" the wrong word
// starts at column 7. Something missing is reported one past the line's last character, so the 9
// characters of "panel 2 =" give column 10. Blank and comment lines count as lines. A write text
// that never ends is reported at its marker, column 29, not where the file stops. In "596h 600min"
// each part fits the clock, but the sum, 2145600000 + 36000000 ms, exceeds 2147483647.
constexpr BadLine kBadLines[] = {
    {"UnknownEvent", "at 5s honk\nuntil 10s\n",
        "t.scenario:1:7: expected power, brake, reverser, key, beacon, panel, speed, stop, location, restart, reload, "
        "vehicle or write, found 'honk'"},
    {"KeyWithoutUnit", "at 5 power 1\nuntil 10s\n",
        "t.scenario:1:4: expected a time such as 95.2s or a location such as 1200m, found '5'"},
    {"KeyWithUnknownUnit", "at 5x beacon 701\nuntil 10s\n",
        "t.scenario:1:4: expected a time such as 95.2s or a location such as 1200m, found '5x'"},
    {"TimeFinerThanMilliseconds", "at 1.0005s power 1\nuntil 10s\n",
        "t.scenario:1:4: '1.0005s' is not a whole number of milliseconds"},
    {"TimeBeyondHostClock", "until 600h\n", "t.scenario:1:7: '600h' out of range 0 ms..2147483647 ms"},
    {"KeyStateMissing", "\n\nat 5s key 8\nuntil 10s\n", "t.scenario:3:12: expected 'down' or 'up', found end of line"},
    {"KeyNumberNotANumber", "at 5s key eight down\nuntil 10s\n",
        "t.scenario:1:11: expected a key number, found 'eight'"},
    {"BeaconPayloadNotANumber", "at 1200m beacon 703 AC\nuntil 10s\n",
        "t.scenario:1:21: expected a beacon payload (a whole number), found 'AC'"},
    {"PanelIndexOutsideArray", "panel 256 = 1\nuntil 10s\n", "t.scenario:1:7: panel index '256' out of range 0..255"},
    {"PanelValueMissing", "panel 2 =\nuntil 10s\n",
        "t.scenario:1:10: expected a panel value (a whole number), found end of line"},
    {"TrailingWords", "power 3 4\nuntil 10s\n", "t.scenario:1:9: expected end of line, found '4'"},
    {"SpeedWithoutUnit", "speed 60\nuntil 10s\n",
        "t.scenario:1:7: expected a speed such as 60km/h, 16.7m/s or -5km/h, found '60'"},
    {"NotchOutOfRange", "power 99999999999\nuntil 10s\n",
        "t.scenario:1:7: '99999999999' out of range -2147483648..2147483647 for a notch (a whole number)"},
    {"SettingUnderAt", "at 5s frame 20ms\nuntil 10s\n", "t.scenario:1:7: 'frame' is a setting and takes no 'at'"},
    {"FrameOfZero", "frame 0ms\nuntil 10s\n", "t.scenario:1:7: frame length '0ms' out of range 1 ms..60 s"},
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
        "t.scenario:1:4: '9999999999999h' out of range 0 ms..2147483647 ms"},
    {"UntilOverflowing", "until 9999999999999h\n", "t.scenario:1:7: '9999999999999h' out of range 0 ms..2147483647 ms"},
    {"FrameOverflowing", "frame 99999999999999999999ms\nuntil 10s\n",
        "t.scenario:1:7: frame length '99999999999999999999ms' out of range 1 ms..60 s"},
    {"FractionOfAMillisecondFarOut", "at 1.0000000000000000001s power 1\nuntil 10s\n",
        "t.scenario:1:4: '1.0000000000000000001s' is not a whole number of milliseconds"},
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
    {"QuoteNotClosed", "vehicle \"my train/MainCircuit.ini\nuntil 10s\n",
        "t.scenario:1:9: expected a closing '\"' for the quote here, found end of line"},
    {"CompoundTimeBeyondHostClock", "until 596h 600min\n", "t.scenario:1:7: '596h …' out of range 0 ms..2147483647 ms"},
    {"FrameBeyondHostClock", "frame 9999h\nuntil 10s\n",
        "t.scenario:1:7: frame length '9999h' out of range 1 ms..60 s"},
};

class ScenarioParserErrors : public testing::TestWithParam<BadLine> { };

TEST_P(ScenarioParserErrors, NameFileLineColumnAndWhatWasExpected)
{
    Scenario scenario;
    ScenarioError error;
    // The name given here serves as the start of the messages; the text comes from the case.
    EXPECT_FALSE(parseScenario(GetParam().text, "t.scenario", scenario, error));
    EXPECT_EQ(error.message, GetParam().message);
}

// googletest needs the names that caseName returns to be unique within the table and made of
// letters, digits or underscores, so a new row has to follow that.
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

// 2147483647 ms is the top of the range the parser accepts, and 596 h, or 596 * 3600000 ms, is the
// last whole hour below it. Long runs of digits are judged by their value: trailing zeros after
// 1.5 s add nothing finer than a millisecond, and leading zeros do not overflow. Compare the
// refused 1.0000000000000000001s, whose last digit does count.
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
    // The std::string makes the + signs join text, since two character pointers cannot be added.
    // ASSERT_TRUE ends the test on a refusal, as the time below would then mean nothing.
    ASSERT_TRUE(parseScenario("until " + std::string(GetParam().text) + "\n", "t.scenario", scenario, error))
        << error.message;
    EXPECT_EQ(scenario.untilTimeMs, GetParam().ms);
}

INSTANTIATE_TEST_SUITE_P(Host, ScenarioDurations, testing::ValuesIn(kDurations), caseName);

// Lines that are read, and what the file's reader is told of them.
struct WarnedCase {
    std::string name;
    std::string text;
    // In the order they are raised; an empty list demands that the text be read without a warning.
    std::vector<std::string> warnings;
};

void PrintTo(const WarnedCase& c, std::ostream* out)
{
    *out << c.name;
}

class ScenarioWarnings : public testing::TestWithParam<WarnedCase> { };

TEST_P(ScenarioWarnings, ReadAndWarned)
{
    Scenario scenario;
    ScenarioError error;
    ASSERT_TRUE(parseScenario(GetParam().text, "t.scenario", scenario, error)) << error.message;
    // Comparing the whole list also catches a warning too many, which the rows with an empty list
    // rely on.
    EXPECT_EQ(scenario.warnings, GetParam().warnings);
}

// Each text here is read in spite of its warning. The escape \xBF ends at the "u" of "until"
// because that is no hexadecimal digit; a text that went on with a letter from a to f would be
// swallowed into the escape. In "until 3000m 20s" after "until 10s" just the time is a second one,
// so the warning points to column 13, where 20s stands. Spelling counts by case for the names the
// module reads, and the warning quotes the file name without its folder.
const WarnedCase kWarned[] = {
    {"ByteOrderMark", "\xEF\xBB\xBFuntil 10s\n",
        {"t.scenario:1:1: a UTF-8 byte order mark begins the file; read as if it were not there"}},
    {"SecondUntilTime", "until 10s\nuntil 3000m 20s\n",
        {"t.scenario:2:13: a second 'until' time: this one replaces the first"}},
    {"SecondUntilLocation", "until 3000m\n\nuntil 1km\n",
        {"t.scenario:3:7: a second 'until' location: this one replaces the first"}},
    {"TimeAndLocationOnOneLine", "until 3000m 20s\n", {}},
    {"WriteMisspelt", "write MainCircut.ini <<EOF\nEOF\nuntil 10s\n",
        {"t.scenario:1:7: the module never reads 'MainCircut.ini': it reads MainCircuit.ini and OLM_CT.ini, "
         "spelled so"}},
    {"VehicleInOtherCase", "at 5s vehicle train/olm_ct.ini\nuntil 10s\n",
        {"t.scenario:1:15: the module never reads 'olm_ct.ini': it reads MainCircuit.ini and OLM_CT.ini, "
         "spelled so"}},
    {"QuotedPathWithBlanks", "vehicle \"my train/MainCircuit.ini\" OLM_CT.ini\nuntil 10s\n", {}},
};
INSTANTIATE_TEST_SUITE_P(Host, ScenarioWarnings, testing::ValuesIn(kWarned), caseName);

struct CompoundTimeCase {
    std::string name;
    std::string text;
    // 0 when the scenario has no start line.
    int64_t startMs;
    int64_t eventMs; // the first event's
    int64_t untilMs;
};

void PrintTo(const CompoundTimeCase& c, std::ostream* out)
{
    *out << c.name;
}

class ScenarioCompoundTimes : public testing::TestWithParam<CompoundTimeCase> { };

// Times of several parts add up wherever a time is read.
TEST_P(ScenarioCompoundTimes, PartsAddUp)
{
    const CompoundTimeCase& c = GetParam();
    Scenario scenario;
    ScenarioError error;
    ASSERT_TRUE(parseScenario(c.text, "t.scenario", scenario, error)) << error.message;
    EXPECT_EQ(scenario.startTimeMs, c.startMs);
    // Stops the test before events[0] is read from an empty list.
    ASSERT_FALSE(scenario.events.empty());
    EXPECT_EQ(scenario.events[0].timeMs, c.eventMs);
    EXPECT_EQ(scenario.untilTimeMs, c.untilMs);
}

const CompoundTimeCase kCompoundTimes[] = {
    {"AtHoursAndMinutes", "at 7h 3min power 1\nuntil 8h\n", 0, 7 * 3600000 + 3 * 60000, 8 * 3600000},
    {"StartWithLocationBetween", "start 7h 30s 500m\nat 7h 1min 0.5s power 1\nuntil 7h 2min\n", 7 * 3600000 + 30000,
        7 * 3600000 + 60500, 7 * 3600000 + 120000},
    {"OnePart", "at 95.2s power 1\nuntil 100s\n", 0, 95200, 100000},
};
INSTANTIATE_TEST_SUITE_P(Host, ScenarioCompoundTimes, testing::ValuesIn(kCompoundTimes), caseName);

TEST(ScenarioParser, QuotedVehiclePathKeepsItsBlanks)
{
    Scenario scenario;
    ScenarioError error;
    // Inside the quotes blanks do not split the path and # does not begin a comment.
    ASSERT_TRUE(parseScenario(
        "vehicle \"my train/Main Circuit#1/MainCircuit.ini\"\nuntil 1s\n", "route/t.scenario", scenario, error))
        << error.message;
    ASSERT_EQ(scenario.setup.size(), 1u);
    // The path is taken from the folder of the scenario's name, here route, and loses its quotes.
    EXPECT_EQ(scenario.setup[0].source, std::filesystem::path("route/my train/Main Circuit#1/MainCircuit.ini"));
    EXPECT_EQ(scenario.setup[0].fileName, "MainCircuit.ini");
}

TEST(ScenarioParser, ReadsEveryKindOfLine)
{
    // The events are out of time order on purpose of the checks below, which index them by their
    // place in the text. The lines between the <<EOF marker and EOF belong to the write event and
    // are not read as scenario lines.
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
    // 8 h is 28800000 ms; the 500m on the same line goes to the start location.
    EXPECT_EQ(scenario.startTimeMs, 8 * 3600 * 1000);
    EXPECT_EQ(scenario.startLocationM, 500.0);
    EXPECT_EQ(scenario.untilLocationM, 3000.0);
    EXPECT_EQ(scenario.untilTimeMs, 600000);

    // One vehicle line with two files gives two entries, kept in setup and not among the events.
    ASSERT_EQ(scenario.setup.size(), 2u);
    EXPECT_EQ(scenario.setup[0].source, std::filesystem::path("dir") / "trains/MainCircuit.ini");
    EXPECT_EQ(scenario.setup[0].fileName, "MainCircuit.ini");

    const std::vector<ScenarioEvent>& e = scenario.events;
    // The twelve lines from "power 3" to the write, leaving out frame, start, vehicle and until.
    ASSERT_EQ(e.size(), 12u);
    EXPECT_EQ(e[0].kind, EventKind::Power);
    // A line without "at" is keyed to the start of the run.
    EXPECT_EQ(e[0].key, EventKey::AtStart);
    EXPECT_EQ(e[1].kind, EventKind::KeyDown);
    // 95.2 s stays ahead of the 120 ms event after it: the parser keeps the file's order and does
    // not sort by time.
    EXPECT_EQ(e[1].timeMs, 95200);
    EXPECT_EQ(e[1].label, "key 8 down");
    EXPECT_EQ(e[2].kind, EventKind::Panel);
    EXPECT_EQ(e[2].timeMs, 120);
    // The "=" between a panel's index and its value may be left out.
    EXPECT_EQ(e[2].value, 1);
    EXPECT_EQ(e[3].timeMs, 120000);
    EXPECT_EQ(e[3].value, 0); // a beacon without a payload carries 0
    EXPECT_EQ(e[4].key, EventKey::AtLocation);
    // 1.2km is stored in metres.
    EXPECT_EQ(e[4].locationM, 1200.0);
    EXPECT_EQ(e[4].value, 1);
    EXPECT_EQ(e[5].locationM, -20.0);
    // Speeds are stored in km/h: 16.7 m/s * 3.6 is 60.12. The tolerance covers the rounding of
    // that product, while -5km/h below needs no conversion and is compared exactly.
    EXPECT_NEAR(e[5].real, 60.12, 1e-9);
    EXPECT_EQ(e[6].real, -5.0);
    // "stop" has no kind of its own: it becomes a speed event of 0.
    EXPECT_EQ(e[7].kind, EventKind::Speed);
    EXPECT_EQ(e[7].real, 0.0);
    EXPECT_EQ(e[8].kind, EventKind::Location);
    EXPECT_EQ(e[9].kind, EventKind::Restart);
    EXPECT_EQ(e[10].kind, EventKind::Reload);
    EXPECT_EQ(e[11].kind, EventKind::WriteFile);
    // The text keeps its indentation and its # part, ends with a line break and leaves out the EOF
    // line.
    EXPECT_EQ(e[11].text, "[unit]\n  UnitCount=4   # kept as written\n");
}

} // namespace
