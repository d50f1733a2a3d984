#include <gtest/gtest.h>

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <future>
#include <ostream>

#if !defined(_WIN32)
#include <sys/stat.h>
#endif

#include "harness/library_loader.h"
#include "tests/support/case_name.h"
#include "tests/support/plugin_fixture.h"
#include "tools/plugin-host/outputs/summary.h"
#include "tools/plugin-host/outputs/timeline.h"
#include "tools/plugin-host/outputs/trace.h"
#include "tools/plugin-host/outputs/warnings.h"
#include "tools/plugin-host/replay/replay.h"
#include "tools/plugin-host/text/formats.h"

namespace {

// A scenario written to a scratch folder and replayed through the built module.
class Replay : public testing::Test {
protected:
    bool run(const std::string& text, const std::filesystem::path& plugin = builtPluginPath())
    {
        // The text has to be on disk first, since runWritten loads the scenario from the folder.
        folder.write("t.scenario", text);
        return runWritten(ReplayOptions{plugin, false});
    }
    // The scenario file as it stands in the folder.
    bool runWritten(const ReplayOptions& options)
    {
        ScenarioError parseError;
        // A parse failure ends up in the same error string as a replay failure, so a test checks
        // one place whichever step refused.
        if (!loadScenario(folder.path() / "t.scenario", scenario, parseError)) {
            error = parseError.message;
            return false;
        }
        return replay(scenario, options, result, error);
    }
    // The frame before which the event on scenario line `line` was called.
    const FrameRecord& frameOfLine(int32_t line) const
    {
        // A fired event holds an index into the scenario's events and one into the frames, which
        // joins a line of text to a frame. Lines count from 1. If no event matches, the test fails
        // and the first frame is returned only because a reference is needed, so the result must
        // hold at least one frame.
        for (const FiredEvent& fired : result.fired)
            if (scenario.events[fired.event].line == line)
                return result.frames[fired.frame];
        ADD_FAILURE() << "no event of line " << line << " was called";
        return result.frames.front();
    }

    ScratchFolder folder{"host"};
    Scenario scenario;
    ReplayResult result;
    std::string error;
};

TEST_F(Replay, LeversBeforeAFrameReachItsElapse)
{
    // Events without a time or place are due before the first frame, so a run of one 16 ms frame
    // is enough to see all three levers.
    ASSERT_TRUE(run("reverser 1\npower 3\nbrake 2\nuntil 16ms\n")) << error;
    ASSERT_EQ(result.frames.size(), 1u);
    const FrameRecord& first = result.frames[0];
    EXPECT_EQ(first.time, 16);
    EXPECT_EQ(first.delta, 16);
    EXPECT_EQ(first.handlesIn.reverser, 1);
    EXPECT_EQ(first.handlesOut.power, 3);
    EXPECT_EQ(first.handlesOut.brake, 2);
    EXPECT_EQ(first.handlesOut.extraValue, 2);
    EXPECT_EQ(first.handlesOut.reverser, 0); // no traction circuit is ready in the first frame
    EXPECT_EQ(first.eventCount, 3u);
}

TEST_F(Replay, LocationFollowsSpeedBackAndForth)
{
    ASSERT_TRUE(run("frame 100ms\n"
                    "speed 36km/h\n"
                    "at 1s speed -18km/h\n"
                    "at 2s stop\n"
                    "until 3s\n"))
        << error;
    // Frame i stands at (i + 1) * 100 ms, so 3 s make 30 frames. 36 km/h is 10 m/s, or 1 m a
    // frame, and -18 km/h is -0.5 m a frame.
    ASSERT_EQ(result.frames.size(), 30u);
    // A change at 1 s applies from the frame at 1 s on.
    EXPECT_NEAR(result.frames[8].location, 9.0, 1e-9); // 9 frames of 1 m
    EXPECT_NEAR(result.frames[18].location, 4.0, 1e-9); // then 10 of -0.5 m
    // The stop at 2 s applies from frame 19 on, so the train still stands where frame 18 left it.
    EXPECT_NEAR(result.frames[29].location, 4.0, 1e-9);
    EXPECT_FLOAT_EQ(result.frames[15].speed, -18.0f);
    EXPECT_FLOAT_EQ(result.frames[25].speed, 0.0f);
}

TEST_F(Replay, LocationEventComesBeforeTheFrameThatPassesIt)
{
    ASSERT_TRUE(run("frame 100ms\n"
                    "start 20m\n"
                    "speed -36km/h\n"
                    "at 14.5m beacon 701\n" // passed backing up
                    "at 1s speed 36km/h\n"
                    "at 22.5m beacon 702 1500\n" // passed going forward
                    "until 25m\n"))
        << error;
    // At 1 m a frame the train backs from 15 m to 14 m over the mark at 14.5 m. The event is
    // called before that frame, whose record already has the new location.
    EXPECT_NEAR(frameOfLine(4).location, 14.0, 1e-9);
    EXPECT_NEAR(frameOfLine(6).location, 23.0, 1e-9);
    // The train turns round at 11 m and passes 14.5 m again going forward, which must not call the
    // beacon a second time. Two speeds and two beacons make 4.
    EXPECT_EQ(result.fired.size(), 4u); // each event once
}

// The lines of the located events fired before each frame, in the order they were called.
std::vector<std::vector<int32_t>> locatedLinesByFrame(const Scenario& scenario, const ReplayResult& result)
{
    // Each frame has an entry, empty if no located event fired before it. Timed events such as a
    // change of speed are left out.
    std::vector<std::vector<int32_t>> lines(result.frames.size());
    for (const FiredEvent& fired : result.fired)
        if (scenario.events[fired.event].key == EventKey::AtLocation)
            lines[fired.frame].push_back(scenario.events[fired.event].line);
    return lines;
}

TEST_F(Replay, LocatedEventsFireInTheOrderTheTrainMeetsThem)
{
    // Frames of 10 m: back from 20 m to 10 m, forward to 20 m, on to 30 m. The marks on
    // a frame's way are met in the order of the movement, those at one place in file
    // order, and none a second time.
    ASSERT_TRUE(run("frame 1s\n"
                    "start 20m\n"
                    "speed -36km/h\n"
                    "at 12m beacon 0 12\n"
                    "at 18m beacon 0 18\n"
                    "at 15m beacon 0 15\n"
                    "at 15m beacon 0 150\n"
                    "at 2s speed 36km/h\n"
                    "at 28m beacon 0 28\n"
                    "at 22m beacon 0 22\n"
                    "at 4m beacon 0 4\n" // never reached
                    "until 3s\n"))
        << error;
    const std::vector<std::vector<int32_t>> lines = locatedLinesByFrame(scenario, result);
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_EQ(lines[0], (std::vector<int32_t>{5, 6, 7, 4}));
    // The way forward from 10 m to 20 m passes the same marks again, but they have already fired.
    EXPECT_EQ(lines[1], (std::vector<int32_t>{}));
    EXPECT_EQ(lines[2], (std::vector<int32_t>{10, 9}));
}

struct UntilCase {
    std::string name;
    std::string scenario;
    std::string refusal; // part of the message; empty for a run that reaches its end
};

void PrintTo(const UntilCase& c, std::ostream* out)
{
    *out << c.name;
}

// WithParamInterface adds only the parameter. TestWithParam would bring in a second testing::Test
// next to the one Replay already has.
class UntilLocation : public Replay, public testing::WithParamInterface<UntilCase> { };

// A location the speeds can never reach stops before the first frame, not after 48 simulated hours.
TEST_P(UntilLocation, NeverReachedIsRefusedBeforeTheFirstFrame)
{
    const UntilCase& c = GetParam();
    folder.write("t.scenario", c.scenario);
    ReplayOptions options{builtPluginPath(), false};
    // Bounds the run if a scenario that should be refused is accepted. The accepted cases need a
    // few simulated seconds, a few hundred frames at 16 ms each.
    options.frameLimit = 2000;
    const bool ran = runWritten(options);
    if (c.refusal.empty()) {
        ASSERT_TRUE(ran) << error;
        EXPECT_FALSE(result.frameLimitReached);
    } else {
        EXPECT_FALSE(ran);
        EXPECT_NE(error.find(c.refusal), std::string::npos) << error;
        // An empty list shows that the refusal came before any frame ran, not after the limit had
        // been used up.
        EXPECT_TRUE(result.frames.empty());
    }
}

const UntilCase kUntilCases[] = {
    {"NoSpeed", "until 100m\n", "until 100.0 m is never reached: no speed in the scenario moves the train forward"},
    {"OnlyAway", "speed -10km/h\nuntil 100m\n", "moves the train forward from 0.0 m"},
    {"BehindButOnlyForward", "start 500m\nat 2s speed 60km/h\nuntil 100m\n", "moves the train back from 500.0 m"},
    {"StoppedOnly", "speed 0\nstop\nuntil 1km\n", "never reached"},
    {"SpeedLater", "at 1s speed 100km/h\nuntil 100m\n", ""},
    {"BackingUpToIt", "start 100m\nspeed -100km/h\nuntil 50m\n", ""},
    {"StandingOnIt", "start 100m\nuntil 100m\n", ""},
    {"MovedPastBetweenFrames", "at 1s location 200m\nuntil 100m\n", "from 0.0 m"},
    {"JumpsPastIt", "at 1s location 50m\nat 50m location 200m\nuntil 100m\n", ""},
    {"MovedToWhereSpeedReachesIt", "speed -50km/h\nat 1s location 50m\nuntil 10m\n", ""},
    {"WithAnUntilTime", "until 100m 1s\n", ""},
    // The host's clock ends at 2147483647 ms: a first frame beyond it would reach the module wrapped round.
    {"FirstFrameBeyondTheClock", "start 2147483000ms\nframe 60s\nuntil 1s\n",
        "the first frame would be at 2147543000 ms (start 2147483000 ms + frame 60000 ms), beyond the host's clock"},
    {"FirstFrameAtTheClocksEnd", "start 2147483000ms\nframe 647ms\nuntil 1s\n", ""},
};
INSTANTIATE_TEST_SUITE_P(Host, UntilLocation, testing::ValuesIn(kUntilCases), caseName);

struct OutOfReachCase {
    std::string name;
    std::string scenario;
    std::string stop; // part of the stop's text; empty for a run that reaches its `until`
};

void PrintTo(const OutOfReachCase& c, std::ostream* out)
{
    *out << c.name;
}

class UntilOutOfReach : public Replay, public testing::WithParamInterface<OutOfReachCase> { };

// A location `until` that the run can no longer reach stops it there, not at the frame limit.
TEST_P(UntilOutOfReach, StopsWhereTheTrainCanNoLongerGetThere)
{
    const OutOfReachCase& c = GetParam();
    folder.write("t.scenario", c.scenario);
    ReplayOptions options{builtPluginPath(), false};
    options.frameLimit = 200000;
    ASSERT_TRUE(runWritten(options)) << error;
    EXPECT_FALSE(result.frameLimitReached);
    EXPECT_EQ(result.untilOutOfReach, !c.stop.empty());
    if (!c.stop.empty()) {
        EXPECT_NE(untilOutOfReachText(scenario, result).find(c.stop), std::string::npos)
            << untilOutOfReachText(scenario, result);
    }
}

const OutOfReachCase kOutOfReachCases[] = {
    {"StopsShort", "speed 40km/h\nat 300m stop\nuntil 400m\n",
        "stopped at 300.1 m (27.008 s): the train stands with no event left that moves it"},
    {"BacksAwayWithTheTurnMisplaced",
        "speed 40km/h\nat 300m stop\nat 30s speed -20km/h\nat 9670m speed 40km/h\n"
        "until 400m\n",
        "stopped at 300.0 m (30.000 s): the train moves away from the 'until' at 400.0 m"},
    {"StopsAndSetsOffAgain", "speed 40km/h\nat 300m stop\nat 40s speed 40km/h\nuntil 400m\n", ""},
    {"BacksToATurn", "start 260m\nspeed 40km/h\nat 300m speed -20km/h\nat 250m speed 40km/h\nuntil 400m\n", ""},
    {"StandsWithAnUntilTime", "speed 40km/h\nat 300m stop\nuntil 400m 60s\n", ""},
};
INSTANTIATE_TEST_SUITE_P(Host, UntilOutOfReach, testing::ValuesIn(kOutOfReachCases), caseName);

struct RunWarningCase {
    std::string name;
    std::string scenario;
    std::vector<std::string> warnings; // each without the folder
};

void PrintTo(const RunWarningCase& c, std::ostream* out)
{
    *out << c.name;
}

class RunWarnings : public Replay, public testing::WithParamInterface<RunWarningCase> { };

TEST_P(RunWarnings, NameWhatNeverHappens)
{
    // An event that does not happen is no error: the run succeeds, and the warnings are drawn from
    // its result afterwards.
    ASSERT_TRUE(run(GetParam().scenario)) << error;
    std::vector<std::string> warnings = runWarnings(scenario, result);
    // Joining an empty name leaves a separator at the end, so erasing the prefix makes each
    // warning start at "t.scenario".
    const std::string prefix = utf8GenericText(folder.path() / "");
    for (std::string& warning : warnings)
        if (warning.compare(0, prefix.size(), prefix) == 0)
            warning.erase(0, prefix.size());
    EXPECT_EQ(warnings, GetParam().warnings);
}

// Frames are 16 ms apart, so the first at or after 1 s is the 63rd, at 1.008 s. At 10 m/s the
// train is at 0.16 m after one frame and 10.08 m after 63, shown as 0.2 m and 10.1 m. The key
// changes at 1000 ms and 1005 ms both fall between the frames at 992 ms and 1008 ms, so no frame
// sees the key down.
const RunWarningCase kRunWarnings[] = {
    {"PastTheEnd", "at 2s beacon 704\nat 1s power 1\nuntil 1s\n",
        {"t.scenario:1: 'beacon 704' never happens: it is due at 2.000 s, after the run's end at 1.008 s"}},
    {"NeverReached", "speed 36km/h\nat 50m power 1\nat -5m power 2\nat 5m power 3\nuntil 1s\n",
        {"t.scenario:2: 'power 1' never happens: the train never reaches 50.0 m (it runs from 0.2 m to 10.1 m)",
            "t.scenario:3: 'power 2' never happens: the train never reaches -5.0 m (it runs from 0.2 m to 10.1 m)"}},
    {"KeyTappedInOneFrame", "at 1s key 8 down\nat 1005ms key 8 up\nat 2s key 7 down\nat 3s key 7 up\nuntil 4s\n",
        {"t.scenario:1: key 8 is pressed and released before the same frame (at 1.008 s, line 2): the module never "
         "sees it held"}},
    {"AllHappen", "at 1s key 8 down\nat 1s key 7 up\nspeed 36km/h\nat 5m power 1\nuntil 2s\n", {}},
};
INSTANTIATE_TEST_SUITE_P(Host, RunWarnings, testing::ValuesIn(kRunWarnings), caseName);

TEST_F(Replay, RestartBeginsANewRunAndTheModuleSeesTheWholeTime)
{
    ASSERT_TRUE(run("frame 20ms\n"
                    "at 1s write MainCircuit.ini <<EOF\n"
                    "[unit]\n"
                    "UnitCount=4\n"
                    "EOF\n"
                    "at 2s restart\n"
                    "until 3s\n"))
        << error;
    const FrameRecord& restarted = frameOfLine(6);
    EXPECT_EQ(restarted.run, 1);
    EXPECT_EQ(restarted.time, 2000);
    EXPECT_EQ(restarted.delta, 2000); // Initialize clears the module's stored time
    // Frame 50 stands at 1020 ms, after the file was written: the edit alone does not begin a new
    // run.
    EXPECT_EQ(result.frames[50].run, 0);
    EXPECT_EQ(result.unitCount, 4); // the edit took effect at the restart
}

TEST_F(Replay, PanelInputsPersistAndOutputsAreRead)
{
    ASSERT_TRUE(run("panel 80 = 7\nuntil 40ms\n")) << error;
    // The module writes panel 80 every frame, over the host's value.
    EXPECT_EQ(result.frames[0].panel[static_cast<size_t>(panelSlot(80))], 1);
}

// A drive that calls something before every frame: the timeline marks the
// first events and says how many more there were, rather than growing with them.
TEST_F(Replay, TimelineMarksItsFirstEventsAndCountsTheRest)
{
    const size_t events = timeline::kMostMarks + 1000;
    std::string text;
    for (size_t k = 0; k < events; ++k)
        text += "at " + std::to_string(16 * (k + 1)) + "ms panel 5 = " + std::to_string(k % 2) + "\n";
    ASSERT_TRUE(run(text + "until " + std::to_string(16 * events) + "ms\n")) << error;
    const timeline::Timeline model = buildTimeline(scenario, result);
    EXPECT_EQ(model.events.marks.size(), timeline::kMostMarks);
    EXPECT_NE(model.events.lane.detail.find("1000 more"), std::string::npos) << model.events.lane.detail;
}

TEST_F(Replay, MissingPluginIsOneClearMessage)
{
    EXPECT_FALSE(run("until 1s\n", folder.path() / "nowhere.so"));
    EXPECT_EQ(error, "no plug-in at " + (folder.path() / "nowhere.so").string());
}

TEST_F(Replay, MissingExportIsNamed)
{
    // This library lies beside the test program, and the build supplies its name.
    const std::filesystem::path lacking = harness::executableFileName().parent_path() / MC_LACKING_EXPORTS;
    EXPECT_FALSE(run("until 1s\n", lacking));
    EXPECT_NE(error.find("export 'Dispose' not found"), std::string::npos) << error;
}

TEST_F(Replay, UnreadableVehicleFileStopsBeforeThePlugin)
{
    // The vehicle file and the plug-in are both missing. The error names the vehicle file, so it
    // is checked first, even though its event is not due until 5 s.
    EXPECT_FALSE(run("at 5s vehicle missing/MainCircuit.ini\nuntil 10s\n", folder.path() / "nowhere.so"));
    EXPECT_EQ(error, "vehicle file " + (folder.path() / "missing/MainCircuit.ini").string() + " is missing");
}

// A file the module would not read, named where the run reads a file: refused
// at once, before the plug-in is looked for.
struct HostileFileCase {
    const char* name;
    const char* scenario; // the scenario text, unless the scenario file itself is the hostile one
    // A plain function pointer, so the lambdas in the table capture nothing and are handed the
    // scratch folder.
    void (*make)(const std::filesystem::path& folder);
    // Only the end is compared because the error also holds the path of the scratch folder.
    const char* message; // the end of the error
};

void PrintTo(const HostileFileCase& c, std::ostream* out)
{
    *out << c.name;
}

const HostileFileCase kHostileFiles[] = {
    {"VehicleFileTooLarge", "vehicle MainCircuit.ini\nuntil 1s\n",
        [](const std::filesystem::path& folder) {
            // The file is created empty and then grown to one byte over the limit, so no large
            // text has to be built.
            writeWholeFile(folder / "MainCircuit.ini", "");
            std::filesystem::resize_file(folder / "MainCircuit.ini", kMaxIniFileBytes + 1);
        },
        "MainCircuit.ini is larger than 1 MiB"},
    {"VehicleFileAFolder", "at 1s vehicle OLM_CT.ini\nuntil 2s\n",
        [](const std::filesystem::path& folder) { std::filesystem::create_directory(folder / "OLM_CT.ini"); },
        "OLM_CT.ini is a folder; name a file in it, such as MainCircuit.ini"},
#if !defined(_WIN32)
    {"VehicleFileANamedPipe", "vehicle MainCircuit.ini\nuntil 1s\n",
        [](const std::filesystem::path& folder) { ::mkfifo((folder / "MainCircuit.ini").c_str(), 0600); },
        "MainCircuit.ini is not a regular file"},
    {"VehicleFileDevZero", "vehicle ../../../../../../../../dev/zero\nuntil 1s\n", [](const std::filesystem::path&) {},
        "dev/zero is not a regular file"},
    {"ScenarioANamedPipe", nullptr,
        [](const std::filesystem::path& folder) { ::mkfifo((folder / "t.scenario").c_str(), 0600); },
        "t.scenario: the scenario file is not a regular file"},
#endif
    {"ScenarioTooLarge", nullptr,
        [](const std::filesystem::path& folder) {
            // The file begins as a valid scenario, which leaves its size as the reason to refuse
            // it.
            writeWholeFile(folder / "t.scenario", "until 1s\n");
            std::filesystem::resize_file(folder / "t.scenario", kMaxScenarioFileBytes + 1);
        },
        "t.scenario: the scenario file is larger than 16 MiB"},
};

class HostileFiles : public Replay, public testing::WithParamInterface<HostileFileCase> { };

TEST_P(HostileFiles, RefusedWithoutWaitingOrReading)
{
    const HostileFileCase& c = GetParam();
    // Without scenario text the case makes t.scenario itself. A file already written there would
    // be in the way of the named pipe.
    if (c.scenario != nullptr)
        folder.write("t.scenario", c.scenario);
    c.make(folder.path());
    // Opening a named pipe to read can wait for a writer without end, so the run gets its own
    // thread and 20 s. The plug-in path names no file, so a run that got past the file check would
    // end with a different error.
    auto running
        = std::async(std::launch::async, [&] { return runWritten(ReplayOptions{folder.path() / "nowhere.so"}); });
    ASSERT_EQ(running.wait_for(std::chrono::seconds(20)), std::future_status::ready) << "the run blocked";
    // Taking the result also makes the other thread's writes to the error visible here, so this
    // has to come before the error is read.
    EXPECT_FALSE(running.get());
    const std::string end = c.message;
    // The length is tested first because the unsigned subtraction would wrap around for an error
    // shorter than the expected end.
    EXPECT_TRUE(error.size() >= end.size() && error.compare(error.size() - end.size(), end.size(), end) == 0) << error;
}

INSTANTIATE_TEST_SUITE_P(Host, HostileFiles, testing::ValuesIn(kHostileFiles), caseName);

// Frames far beyond any journey: the run stops at its frame limit and reserves
// no more than that, however far off its `until` lies.
TEST_F(Replay, LongestRunStopsAtTheFrameLimit)
{
    // The largest 32-bit signed value in 1 ms frames asks for more than two billion frames.
    folder.write("t.scenario", "frame 1ms\nuntil 2147483647ms\n");
    ReplayOptions options{builtPluginPath(), false};
    options.frameLimit = 1000;
    // Reaching the frame limit is not a failure: the replay succeeds and reports the stop in its
    // result and summary.
    ASSERT_TRUE(runWritten(options)) << error;
    EXPECT_EQ(result.frames.size(), 1000u);
    // Checks the memory reserved as well as the frames kept, since reserving for the whole `until`
    // would ask for billions of records.
    EXPECT_LE(result.frames.capacity(), 1000u);
    EXPECT_TRUE(result.frameLimitReached);
    EXPECT_FALSE(result.timeLimitReached);
    EXPECT_NE(formatSummary(scenario, result).find("stopped after 1000 frames"), std::string::npos);
}

TEST(TraceComparison, NamesFirstDifferingFrameAndColumn)
{
    const std::string expected = "frame,time_ms,ac_needle_74\n0,16,0\n1,32,100\n2,48,200\n";
    EXPECT_EQ(compareTraces(expected, expected), "");
    EXPECT_EQ(compareTraces("frame,time_ms,ac_needle_74\n0,16,0\n1,32,101\n2,48,201\n", expected),
        "frame 1 (line 3), column ac_needle_74: expected '100', got '101'");
    // The one frame present matches, so the difference is in length; the counts leave out the
    // header.
    EXPECT_EQ(compareTraces("frame,time_ms,ac_needle_74\n0,16,0\n", expected),
        "the traces differ in length: expected 3 frames, got 1");
}

// The expected trace is read a piece at a time: lines that straddle two
// pieces, Windows line ends and a last line without one compare as lines.
TEST(TraceComparison, LongTracesCompareLineByLine)
{
    // 50,000 lines make several hundred kilobytes, enough for the expected text to be read in many
    // pieces.
    std::string actual = "frame,time_ms,ac_needle_74\n";
    for (int frame = 0; frame < 50000; ++frame)
        actual += std::to_string(frame) + "," + std::to_string(16 * (frame + 1)) + ",25000\n";
    std::string crlf;
    for (const char c : actual)
        crlf += c == '\n' ? std::string("\r\n") : std::string(1, c);
    // Only the expected side has Windows line ends here, and the next check takes away only its
    // last line end.
    EXPECT_EQ(compareTraces(actual, crlf), "");
    EXPECT_EQ(compareTraces(actual, actual.substr(0, actual.size() - 1)), "");
    std::string late = actual;
    // Searches from the end and swaps in text of the same 18 characters, so just the last frame
    // differs. The changed text is passed as the expected trace, which is why the message expects
    // 24999.
    late.replace(late.rfind("49999,800000,25000"), 18, "49999,800000,24999");
    EXPECT_EQ(
        compareTraces(actual, late), "frame 49999 (line 50001), column ac_needle_74: expected '24999', got '25000'");
    // One more expected frame after 50,000 equal ones must show up as a difference in length.
    EXPECT_EQ(compareTraces(actual, actual + "50000,800016,25000\n"),
        "the traces differ in length: expected 50001 frames, got 50000");
    EXPECT_EQ(compareTraces(actual, ""), "one of the traces is empty");
}

// An expected line longer than the actual one differs whatever it holds: it
// is not read to its end, and no more of it is kept than a piece, so a line
// of gigabytes costs what one of kilobytes does.
TEST(TraceComparison, ALongerExpectedLineDiffersWithoutBeingReadWhole)
{
    const std::string actual = "frame,time_ms\n0,16\n";
    for (const size_t lineBytes : {size_t{1} << 20, size_t{64} << 20}) {
        size_t given = 0;
        TraceComparison comparison;
        comparison.read = [&given, lineBytes](char* into, size_t room) {
            const size_t taken = std::min(room, lineBytes - std::min(lineBytes, given));
            std::fill_n(into, taken, 'x');
            given += taken;
            return taken;
        };
        for (const std::string_view line : {std::string_view("frame,time_ms"), std::string_view("0,16")})
            compareTraceLine(comparison, line);
        const std::string difference = endTraceComparison(comparison);
        EXPECT_NE(difference.find("header (line 1), column xxxx"), std::string::npos) << difference;
        EXPECT_NE(difference.find("got 'frame'"), std::string::npos) << difference;
        EXPECT_LE(given, size_t{64} << 10) << "bytes of the expected trace read";
        EXPECT_LE(comparison.line.capacity() + comparison.piece.capacity(), size_t{256} << 10) << "bytes kept";
    }
}

TEST(TraceNumbers, IntegersFormatAlikeEverywhere)
{
    std::string out;
    // The smallest 32-bit value has no positive counterpart in 32 bits, so dropping its sign in
    // that width would overflow.
    appendInt(out, -2147483648LL);
    EXPECT_EQ(out, "-2147483648");
}

struct FixedCase {
    const char* name;
    double value;
    int precision;
    const char* text;
};

void PrintTo(const FixedCase& c, std::ostream* out)
{
    *out << c.name;
}

// -0.0004 rounds to zero at three places and must lose its sign. 1e80 has no exact double, so the
// long digits are those of the nearest one, and infinity takes no decimals whatever the precision.
const FixedCase kFixed[] = {
    {"NegativeZeroReadsAsZero", -0.0004, 3, "0.000"},
    {"Rounded", 1234.5678, 3, "1234.568"},
    {"TenToTheEighty", 1e80, 3,
        "100000000000000000026609864708367276537402401181200809098131977453489758916313088.000"},
    {"MinusTenToTheEighty", -1e80, 1,
        "-100000000000000000026609864708367276537402401181200809098131977453489758916313088.0"},
    {"Infinite", HUGE_VAL, 3, "inf"},
};

class TraceNumbers : public testing::TestWithParam<FixedCase> { };

TEST_P(TraceNumbers, FixedFormatAlikeEverywhereAtAnyMagnitude)
{
    std::string out;
    appendFixed(out, GetParam().value, GetParam().precision);
    EXPECT_EQ(out, GetParam().text);
}

INSTANTIATE_TEST_SUITE_P(Host, TraceNumbers, testing::ValuesIn(kFixed), caseName);

TEST(TraceNumbers, LargestDoubleHasAllItsDigits)
{
    std::string out;
    appendFixed(out, -DBL_MAX, 3);
    // One sign, 309 digits before the point, then the point and three decimals: 314 characters.
    EXPECT_EQ(out.size(), 1 + 309 + 4u);
    EXPECT_EQ(out.substr(0, 6), "-17976");
}

} // namespace
