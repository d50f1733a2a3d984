// What a sweep changes in a scenario for one cell, how it judges a run's
// outcome, the replay that keeps no frame for a run without outputs, and a
// run the system would not start.
#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <string>
#include <system_error>
#include <vector>

#include "config/ini_files.h"
#include "harness/by_path.h"
#include "harness/files.h"
#include "harness/library_loader.h"
#include "harness/private_module.h"
#include "tests/support/case_name.h"
#include "tools/plugin-host/replay/replay.h"
#include "tools/plugin-host/scenario/variants.h"
#include "tools/plugin-host/sweep/sweep.h"

namespace {

// EXPECT and not ASSERT, since a fatal assertion returns without a value and does not compile in a
// function that returns one. After a failure the caller goes on with whatever was parsed.
Scenario parsed(const std::string& text, const std::filesystem::path& file = "t.scenario")
{
    Scenario scenario;
    ScenarioError error;
    EXPECT_TRUE(parseScenario(text, file, scenario, error)) << error.message;
    return scenario;
}

TEST(SweepSpeed, ReplacesEveryForwardSpeedAndKeepsStopsAndBackingUp)
{
    Scenario scenario = parsed("speed 60km/h\nat 10s stop\nat 20s speed -10km/h\nat 30s speed 80km/h\nuntil 40s\n");
    std::string error;
    ASSERT_TRUE(setRunningSpeed(scenario, 130, error)) << error;
    std::vector<double> speeds;
    for (const ScenarioEvent& event : scenario.events)
        speeds.push_back(event.real);
    // Only values above zero change: 60 and 80 become 130, while the stop, held as 0, and the
    // backing up at -10 stay as they are.
    EXPECT_EQ(speeds, (std::vector<double>{130, 0, -10, 130}));
    // The label must follow the new speed, or outputs that show it would still name 60km/h.
    EXPECT_EQ(scenario.events.front().label, "speed 130km/h");
}

TEST(SweepSpeed, RefusesAScenarioWithoutAForwardSpeed)
{
    Scenario scenario = parsed("speed -5km/h\nuntil 10s\n");
    std::string error;
    EXPECT_FALSE(setRunningSpeed(scenario, 60, error));
    EXPECT_NE(error.find("no forward speed"), std::string::npos) << error;
}

// The rewritten MainCircuit.ini as the module reads it.
void readLayout(const Scenario& scenario, int32_t& units, std::array<double, 4>& offsets)
{
    ScratchFolder folder("sweep");
    for (const ScenarioEvent& file : scenario.setup)
        if (file.fileName == "MainCircuit.ini")
            folder.write(file.fileName, file.text);
    // Preset to -1, so that an entry left unfilled cannot pass for an offset.
    offsets = {-1, -1, -1, -1};
    readTrainLayout(folder.path() / "MainCircuit.ini", units, offsets);
}

TEST(SweepUnits, KeepsTheFilesOffsetsAndGivesTheOthersTheDefaults)
{
    Scenario scenario = parsed("write MainCircuit.ini <<EOF\n[unit]\nUnitCount=2\nPanDist1=25\nPanDist2=90\n"
                               "EOF\nspeed 10km/h\nuntil 1s\n");
    std::string error;
    ASSERT_TRUE(setUnitCount(scenario, 4, error)) << error;
    int32_t units = 0;
    std::array<double, 4> offsets{};
    readLayout(scenario, units, offsets);
    EXPECT_EQ(units, 4);
    // 25 and 90 come from the file's PanDist1 and PanDist2; 260 and 360 are the defaults for the
    // two units added.
    EXPECT_EQ(offsets, (std::array<double, 4>{25, 90, 260, 360}));
}

TEST(SweepUnits, GivesAScenarioWithoutTheFileOne)
{
    Scenario scenario = parsed("speed 10km/h\nuntil 1s\n");
    std::string error;
    ASSERT_TRUE(setUnitCount(scenario, 3, error)) << error;
    int32_t units = 0;
    std::array<double, 4> offsets{};
    readLayout(scenario, units, offsets);
    EXPECT_EQ(units, 3);
    // With three units the first three defaults apply, and the fourth entry stays at -1 because
    // there is no fourth unit.
    EXPECT_EQ(offsets, (std::array<double, 4>{60, 160, 260, -1}));
}

struct ListCase {
    const char* name;
    const char* text;
    std::vector<double> values; // empty: refused
};

class SweepLists : public testing::TestWithParam<ListCase> { };

TEST_P(SweepLists, ReadsAsWritten)
{
    std::vector<double> values;
    std::string error;
    const bool read = parseNumberList(GetParam().text, 1, 200, values, error);
    // An empty expected list stands for a refusal, so this one check covers both outcomes.
    EXPECT_EQ(read, !GetParam().values.empty()) << error;
    if (read) {
        EXPECT_EQ(values, GetParam().values);
    }
}

// A range without a step counts in ones. 10..160/50 gives 10, 60, 110 and 160, with the end
// included. The tenths are compared exactly, so each step must land on the same double as the
// literal here, and rounding must not drop the 1.3 at the end. 150..250/10 is refused for its end
// although it starts within the limits.
INSTANTIATE_TEST_SUITE_P(Lists, SweepLists,
    testing::Values(ListCase{"list", "1,2,4", {1, 2, 4}}, ListCase{"range", "1..4", {1, 2, 3, 4}},
        ListCase{"stepped", "10..160/50", {10, 60, 110, 160}},
        ListCase{"tenths_reach_the_end", "1..1.3/0.1", {1, 1.1, 1.2, 1.3}},
        ListCase{"range_and_list", "1..2,5", {1, 2, 5}}, ListCase{"below_the_lowest", "0,1", {}},
        ListCase{"above_the_highest", "150..250/10", {}}, ListCase{"backwards", "4..1", {}},
        ListCase{"no_step", "1..4/0", {}}, ListCase{"empty_item", "1,,2", {}}, ListCase{"words", "fast", {}}),
    caseName);

TEST(SweepOutcomeLine, ReadsBackWhatItWrites)
{
    RunOutcome outcome;
    outcome.outcome = Outcome::Stuck;
    outcome.noTractionMs = 1234;
    outcome.lateMs = 567;
    // Four different values, so that a swap between units would show.
    outcome.deadMs = {10, 20, 30, 40};
    outcome.unit = 4;
    // 1370.125 is exact in binary and has three decimals, so a line written with three decimals
    // loses nothing.
    outcome.location = 1370.125;
    outcome.time = 123312;
    outcome.label = "breaker closed on DC under AC";
    outcome.why = "The AC command\treached unit 4.";
    RunOutcome back;
    ASSERT_TRUE(parseOutcomeLine(outcomeLine(outcome), back));
    EXPECT_EQ(back.outcome, Outcome::Stuck);
    EXPECT_EQ(back.noTractionMs, 1234);
    EXPECT_EQ(back.lateMs, 567);
    EXPECT_EQ(back.deadMs, outcome.deadMs);
    EXPECT_EQ(back.unit, 4);
    EXPECT_DOUBLE_EQ(back.location, 1370.125);
    EXPECT_EQ(back.time, 123312);
    EXPECT_EQ(back.label, outcome.label);
    EXPECT_EQ(back.why, "The AC command reached unit 4."); // a tab would split the line
    EXPECT_FALSE(parseOutcomeLine("stuck\t1\t2", back));
    // This line has twelve fields, as many as the values set above, so its first word is what gets
    // it refused: an outcome must match whole, not by its beginning.
    EXPECT_FALSE(parseOutcomeLine("stuckish\t0\t0\t0\t0\t0\t0\t0\t0\t0.000\t\t", back));
}

// A one-unit train, driving, that passes a dead section from 1 s to 2 s with
// traction cut from 0.5 s to `restoredMs`.
RunOutcome judged(int64_t restoredMs)
{
    OutcomeWatch watch;
    // Steps of 16 ms make 375 frames, the last one at exactly 6000 ms. Limits between two frames
    // take effect at the next one: the cut asked for at 500 ms starts in the frame of 512 ms.
    for (int32_t time = 16; time <= 6000; time += 16) {
        FrameRecord frame{};
        frame.time = time;
        frame.delta = 16;
        frame.unitCount = 1;
        // Filled by position, as are the handles below, so a change in the order of the members
        // changes what this train is.
        frame.units[0] = UnitState{1500, 0, -1, 2, true, true, true, true, true, false};
        frame.handlesIn = HandleSet{0, 3, 1, 0};
        // The output starts as a copy of the input, so clearing its reverser makes a cut in which
        // the driver still asks for traction.
        frame.handlesOut = frame.handlesIn;
        if (time >= 500 && time < restoredMs)
            frame.handlesOut.reverser = 0;
        if (time >= 1000 && time < 2000)
            frame.deadUnits = 1;
        watchOutcome(watch, frame);
    }
    return endOutcome(watch, true);
}

TEST(SweepOutcome, TractionBackLateBeyondTheDeadSectionIsSlow)
{
    // Restored at 2900 ms, seen in the frame of 2912 ms: 912 ms after the dead section, within the
    // 1000 ms of kTractionBackMs.
    const RunOutcome clean = judged(2000 + kTractionBackMs - 100);
    EXPECT_EQ(clean.outcome, Outcome::Clean);
    EXPECT_EQ(clean.deadMs[0], 992); // the frames from 1008 ms to 1984 ms
    const RunOutcome slow = judged(2000 + kTractionBackMs + 100);
    EXPECT_EQ(slow.outcome, Outcome::Slow);
    EXPECT_EQ(slow.lateMs, kTractionBackMs + 104); // restored in the frame of 3104 ms
    // The frames from 512 ms to 3088 ms are without traction: 162 frames of 16 ms.
    EXPECT_EQ(slow.noTractionMs, 2592);
    // A cut that never ends waits to the end of the run.
    EXPECT_EQ(judged(10000).lateMs, 6000 - 2000);
    // Without the units' state nothing can be said.
    OutcomeWatch unseen;
    EXPECT_EQ(endOutcome(unseen, false).outcome, Outcome::Unknown);
}

std::string exampleScenario(const char* name)
{
    return std::string(MC_SOURCE_DIR) + "/examples/" + name + "/" + name + ".scenario";
}

TEST(SweepOutcome, ALateCommandLeavesTheNamedUnitStuck)
{
    Scenario scenario;
    ScenarioError parseError;
    ASSERT_TRUE(loadScenario(exampleScenario("stuck-unit"), scenario, parseError)) << parseError.message;
    OutcomeWatch watch;
    ReplayOptions options{builtPluginPath()};
    options.keepFrames = false;
    // The watch is captured by reference and fed during the replay, so it must outlive the call.
    options.afterFrame = [&watch](const HostView&, const FrameRecord& frame) { watchOutcome(watch, frame); };
    ReplayResult result;
    std::string error;
    ASSERT_TRUE(replay(scenario, options, result, error)) << error;
    // Asked only after the replay, when unitsShown is settled for the run.
    const RunOutcome outcome = endOutcome(watch, result.unitsShown);
    EXPECT_EQ(outcome.outcome, Outcome::Stuck);
    // Units count from 1 here, whereas findStuckUnits gives the leading unit as 0.
    EXPECT_EQ(outcome.unit, 1);
    EXPECT_EQ(outcome.label, "breaker closed on DC under AC");
}

// Compares a selection of fields, not the whole record: of the handles only the reverser that went
// out, and of each unit in use its breaker, selector and line voltage. Exact equality of the
// doubles is meant, as both runs do the same arithmetic.
bool sameFrame(const FrameRecord& a, const FrameRecord& b)
{
    bool same = a.time == b.time && a.location == b.location && a.panel == b.panel && a.deadUnits == b.deadUnits
        && a.handlesOut.reverser == b.handlesOut.reverser && a.unitCount == b.unitCount;
    for (size_t i = 0; i < a.unitCount; ++i)
        same = same && a.units[i].breakerClosed == b.units[i].breakerClosed
            && a.units[i].selectorDc == b.units[i].selectorDc && a.units[i].lineVoltage == b.units[i].lineVoltage;
    return same;
}

// A run without outputs keeps no frame, and sees the same ones as a run that keeps them all.
TEST(ReplayFrames, NotKeptButSeenAsTheyCome)
{
    Scenario scenario;
    ScenarioError parseError;
    ASSERT_TRUE(loadScenario(exampleScenario("four-units"), scenario, parseError)) << parseError.message;
    std::string error;
    ReplayResult kept;
    ASSERT_TRUE(replay(scenario, ReplayOptions{builtPluginPath()}, kept, error)) << error;
    ReplayOptions streaming{builtPluginPath()};
    streaming.keepFrames = false;
    size_t seen = 0;
    bool same = true;
    streaming.afterFrame = [&](const HostView&, const FrameRecord& frame) {
        // The bound is tested before kept.frames[seen] is read, so a streamed run with extra
        // frames fails the test instead of reading past the end. `seen` goes up even after a
        // mismatch, which keeps the count below meaningful.
        same = same && seen < kept.frames.size() && sameFrame(frame, kept.frames[seen]);
        ++seen;
    };
    ReplayResult streamed;
    ASSERT_TRUE(replay(scenario, streaming, streamed, error)) << error;
    EXPECT_TRUE(streamed.frames.empty());
    EXPECT_EQ(streamed.frameCount, kept.frames.size());
    EXPECT_EQ(seen, kept.frames.size());
    EXPECT_TRUE(same);
    // lastFrame is what remains of the frames when none are kept.
    EXPECT_TRUE(sameFrame(streamed.lastFrame, kept.frames.back()));
}

} // namespace

namespace {

RunOutcome cellOutcome(Outcome outcome, const std::string& cause)
{
    RunOutcome o;
    o.outcome = outcome;
    o.unit = outcome == Outcome::Stuck ? 1 : 0;
    o.label = "breaker locked out";
    o.cause = cause;
    o.why = "Why: " + cause + ".";
    o.offsets = "20,45";
    return o;
}

// One train stuck at low speed for one reason and at high speed for another:
// both causes listed, each with its cells and a command for its first one.
TEST(SweepListing, ShowsEveryCauseOfARowWithItsCells)
{
    SweepReport report;
    report.rows = {"2 units"};
    report.speeds = {10, 20, 30, 40, 50};
    const Outcome outcomes[] = {Outcome::Stuck, Outcome::Stuck, Outcome::Clean, Outcome::Stuck, Outcome::Stuck};
    const char* causes[] = {"a DC gap of 50.0 m from 2000.0 m", "a DC gap of 50.0 m from 2000.0 m", "",
        "the 703 at 2025.0 m inside the dead section", "a DC gap of 50.0 m from 2000.0 m"};
    for (size_t column = 0; column < report.speeds.size(); ++column)
        report.cells.push_back(SweepCell{0, column, cellOutcome(outcomes[column], causes[column])});
    SweepOptions options;
    options.units = {2};
    options.replayCommand = "plugin-host run r.scenario";
    const std::string listing = formatSweepWorst(report, options);
    EXPECT_NE(listing.find("  X a DC gap of 50.0 m from 2000.0 m\n    2 units at 10..20, 50 km/h\n"), std::string::npos)
        << listing;
    EXPECT_NE(
        listing.find("  X the 703 at 2025.0 m inside the dead section\n    2 units at 40 km/h\n"), std::string::npos)
        << listing;
    EXPECT_NE(listing.find("plugin-host run r.scenario --units 2 --speed 10\n"), std::string::npos) << listing;
    EXPECT_NE(listing.find("plugin-host run r.scenario --units 2 --speed 40\n"), std::string::npos) << listing;
}

// Each run's cause at the end of its CSV row, where a script finds it after
// the columns it already reads; with a beacon moved, the place after it.
TEST(SweepCsv, EndsEachRowWithItsCauseAndThePlaceOfAMovedBeacon)
{
    SweepReport report;
    report.rows = {"2 units"};
    report.speeds = {10, 20};
    report.cells.push_back(SweepCell{0, 0, cellOutcome(Outcome::Clean, "")});
    report.cells.push_back(SweepCell{0, 1, cellOutcome(Outcome::Stuck, "the 704 at 1043.0 m too late for AC")});
    SweepOptions options;
    options.replayCommand = "plugin-host run r.scenario";
    options.units = {2};
    const std::string csv = formatSweepCsv(report, options);
    EXPECT_EQ(csv.substr(0, csv.find('\n')).substr(csv.find(",why,")), ",why,replay,cause") << csv;
    EXPECT_NE(csv.find("\n2 units,10,clean,"), std::string::npos) << csv;
    // Every row has a field for each column of the header, a clean one too.
    const std::string header = csv.substr(0, csv.find('\n'));
    const std::string cleanRow = csv.substr(header.size() + 1, csv.find('\n', header.size() + 1) - header.size() - 1);
    EXPECT_EQ(std::count(cleanRow.begin(), cleanRow.end(), ','), std::count(header.begin(), header.end(), ',')) << csv;
    EXPECT_NE(
        csv.find(
            ",Why: the 704 at 1043.0 m too late for AC.,plugin-host run r.scenario --units 2 --speed 20,the 704 at "
            "1043.0 m too late for AC\n"),
        std::string::npos)
        << csv;

    report.trains = {"2 units"};
    report.positions = {1040, 1043};
    report.speeds = {100};
    const std::string moved = formatSweepCsv(report, options);
    EXPECT_EQ(moved.substr(0, moved.find('\n')).substr(moved.find(",why,")), ",why,replay,cause,at_m") << moved;
    EXPECT_NE(moved.find("\n2 units,100,clean,"), std::string::npos) << moved;
    EXPECT_NE(moved.find(",the 704 at 1043.0 m too late for AC,1043\n"), std::string::npos) << moved;
}

// A run whose units are not known (a plug-in built from other sources) is
// listed under what makes it so, not under an empty heading, and its CSV row
// names it too.
TEST(SweepListing, NamesWhyARunIsUnknown)
{
    SweepReport report;
    report.rows = {"1 unit"};
    report.speeds = {60};
    RunOutcome unknown;
    unknown.outcome = Outcome::Unknown;
    report.cells.push_back(SweepCell{0, 0, unknown});
    SweepOptions options;
    options.units = {1};
    options.replayCommand = "plugin-host run r.scenario";
    const std::string because = "the plug-in differs from the module linked into plugin-host";
    const std::string listing = formatSweepWorst(report, options);
    EXPECT_NE(listing.find("  ? " + because + "\n    1 unit at 60 km/h\n"), std::string::npos) << listing;
    const std::string csv = formatSweepCsv(report, options);
    EXPECT_NE(csv.find("--units 1 --speed 60," + because + "\n"), std::string::npos) << csv;
}

// The offsets each row used, and those it took from the module's defaults.
TEST(SweepListing, NamesEachTrainsOffsetsAndTheDefaultsItFellBackOn)
{
    Scenario scenario = parsed("write MainCircuit.ini <<EOF\n[unit]\nUnitCount=2\nPanDist1=20\nPanDist2=45\nEOF\n"
                               "speed 10km/h\nuntil 1s\n");
    EXPECT_EQ(defaultedOffsets(scenario, 2), "");
    EXPECT_EQ(defaultedOffsets(scenario, 4), "PanDist3 and PanDist4 are not in MainCircuit.ini: the module's default");
    SweepReport report;
    report.rows = {"4 units"};
    report.speeds = {10};
    report.cells.push_back(SweepCell{0, 0, cellOutcome(Outcome::Clean, "")});
    report.cells.back().outcome.offsets = "20,45,260,360";
    SweepOptions options;
    options.units = {4};
    options.defaulted = {defaultedOffsets(scenario, 4)};
    EXPECT_EQ(formatSweepTrains(report, options),
        "Trains (each unit's pantograph behind the train):\n  4 units: 20, 45, 260, 360 m (PanDist3 and PanDist4 are "
        "not in MainCircuit.ini: the module's default)\n");
}

} // namespace

namespace {

// What the stand-in for startChild did and is to do: refuse the first
// `refusals` starts as a loaded Wine does, then start the run for real.
struct Starts {
    int refusals = 0;
    int made = 0;
};
Starts starts;

bool refusingStart(const std::vector<std::filesystem::path>& arguments, const std::filesystem::path& out,
    const std::filesystem::path& err, Child& child, std::string& why)
{
    if (starts.made++ < starts.refusals) {
        why = "Internal error. (error 1359)";
        return false;
    }
    // The sweep runs its own program, which here is this test: its runs are plugin-host's.
    std::vector<std::filesystem::path> run = arguments;
    run[0] = harness::executableFileName().parent_path() / MC_PLUGIN_HOST;
    return startChild(run, out, err, child, why);
}

struct RefusalCase {
    const char* name;
    const char* scenario;
    int refusals;
    int made; // starts the sweep asks for
    bool swept;
    Outcome outcome; // of its one run, when swept
    const char* warned; // on stderr, or "" for no warning
    const char* error; // in the sweep's failure, or "" when it is swept
};

constexpr const char* kShort = "speed 60km/h\nuntil 2s\n";
constexpr const char* kWarning = "plugin-host: warning: the system did not start run 1 of 1 (1 unit at 60 km/h): "
                                 "Internal error. (error 1359); trying once more\n";

const RefusalCase kRefusals[] = {
    {"RefusedOnceIsStartedAgain", kShort, 1, 2, true, Outcome::Clean, kWarning, ""},
    {"RefusedTwiceEndsTheSweep", kShort, 2, 2, false, Outcome::Unknown, kWarning,
        " for run 1 of 1 (1 unit at 60 km/h), twice: Internal error. (error 1359)"},
    // The run starts and stops at its bad line: a failed cell, never a second start.
    {"FailedAfterItStartedIsNotStartedAgain", "speed 60km/h\nat 1s beacon x703 1\nuntil 2s\n", 0, 1, true,
        Outcome::Failed, "", ""},
};

// A failing case shows its name, not its bytes.
void PrintTo(const RefusalCase& c, std::ostream* os)
{
    *os << c.name;
}

class SweepChildren : public testing::TestWithParam<RefusalCase> { };

TEST_P(SweepChildren, StartsOnceMoreOnlyARunTheSystemRefused)
{
    const RefusalCase& c = GetParam();
    ScratchFolder folder("sweep");
    folder.write("short.scenario", c.scenario);
    SweepOptions options;
    options.scenario = folder.path() / "short.scenario";
    options.plugin = builtPluginPath();
    options.units = {1};
    options.speeds = {60};
    options.start = refusingStart;
    starts = Starts{c.refusals, 0};
    SweepReport report;
    std::string error;
    testing::internal::CaptureStderr();
    const bool swept = runSweep(options, report, error);
    const std::string said = testing::internal::GetCapturedStderr();

    EXPECT_EQ(starts.made, c.made);
    EXPECT_EQ(swept, c.swept) << error;
    if (*c.warned == '\0') {
        EXPECT_EQ(said, "");
    } else {
        EXPECT_NE(said.find(c.warned), std::string::npos) << said;
    }
    if (c.swept) {
        ASSERT_EQ(report.cells.size(), 1u);
        EXPECT_EQ(report.cells[0].outcome.outcome, c.outcome) << report.cells[0].outcome.why;
    } else {
        EXPECT_EQ(error.rfind("cannot start ", 0), 0u) << error;
        EXPECT_NE(error.find(c.error), std::string::npos) << error;
    }
}

INSTANTIATE_TEST_SUITE_P(Sweep, SweepChildren, testing::ValuesIn(kRefusals), caseName);

// The system's own words for why it would not start a program, not only a "no".
TEST(SweepChildStart, AProgramThatIsNotThereComesWithTheSystemsReason)
{
    ScratchFolder folder("sweep");
    Child child;
    std::string why;
    EXPECT_FALSE(startChild(
        {folder.path() / "no-such-program.exe"}, folder.path() / "out.txt", folder.path() / "err.txt", child, why));
#if defined(_WIN32)
    // Its words, then the code of ERROR_FILE_NOT_FOUND.
    const size_t code = why.find("(error 2)");
    EXPECT_TRUE(code != std::string::npos && code > 0) << why;
#else
    EXPECT_EQ(why, std::generic_category().message(ENOENT));
#endif
}

} // namespace
