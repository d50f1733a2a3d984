#include <gtest/gtest.h>

#include "harness/library_loader.h"
#include "tests/support/plugin_fixture.h"
#include "tools/plugin-host/outputs.h"
#include "tools/plugin-host/replay.h"

namespace {

// A scenario written to a scratch folder and replayed through the built module.
class Replay : public testing::Test {
protected:
    bool run(const std::string& text, const std::filesystem::path& plugin = builtPluginPath())
    {
        folder.write("t.scenario", text);
        ScenarioError parseError;
        if (!loadScenario(folder.path() / "t.scenario", scenario, parseError)) {
            error = parseError.message;
            return false;
        }
        return replay(scenario, ReplayOptions{plugin, false}, result, error);
    }
    // The frame before which the event on scenario line `line` was called.
    const FrameRecord& frameOfLine(int32_t line) const
    {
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
    ASSERT_EQ(result.frames.size(), 30u);
    // A change at 1 s applies from the frame at 1 s on.
    EXPECT_NEAR(result.frames[8].location, 9.0, 1e-9); // 9 frames of 1 m
    EXPECT_NEAR(result.frames[18].location, 4.0, 1e-9); // then 10 of -0.5 m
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
    EXPECT_NEAR(frameOfLine(4).location, 14.0, 1e-9);
    EXPECT_NEAR(frameOfLine(6).location, 23.0, 1e-9);
    EXPECT_EQ(result.fired.size(), 4u); // each event once
}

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
    EXPECT_EQ(result.frames[50].run, 0);
    EXPECT_EQ(result.unitCount, 4); // the edit took effect at the restart
}

TEST_F(Replay, PanelInputsPersistAndOutputsAreRead)
{
    ASSERT_TRUE(run("panel 80 = 7\nuntil 40ms\n")) << error;
    // The module writes panel 80 every frame, over the host's value.
    EXPECT_EQ(result.frames[0].panel[static_cast<size_t>(panelSlot(80))], 1);
}

TEST_F(Replay, MissingPluginIsOneClearMessage)
{
    EXPECT_FALSE(run("until 1s\n", folder.path() / "nowhere.so"));
    EXPECT_EQ(error, "no plug-in at " + (folder.path() / "nowhere.so").string());
}

TEST_F(Replay, MissingExportIsNamed)
{
    const std::filesystem::path lacking = harness::executableFileName().parent_path() / MC_LACKING_EXPORTS;
    EXPECT_FALSE(run("until 1s\n", lacking));
    EXPECT_NE(error.find("export 'Dispose' not found"), std::string::npos) << error;
}

TEST_F(Replay, UnreadableVehicleFileStopsBeforeThePlugin)
{
    EXPECT_FALSE(run("at 5s vehicle missing/MainCircuit.ini\nuntil 10s\n", folder.path() / "nowhere.so"));
    EXPECT_EQ(error, "cannot read vehicle file " + (folder.path() / "missing/MainCircuit.ini").string());
}

TEST(TraceComparison, NamesFirstDifferingFrameAndColumn)
{
    const std::string expected = "frame,time_ms,ac_needle_74\n0,16,0\n1,32,100\n2,48,200\n";
    EXPECT_EQ(compareTraces(expected, expected), "");
    EXPECT_EQ(compareTraces("frame,time_ms,ac_needle_74\n0,16,0\n1,32,101\n2,48,201\n", expected),
        "frame 1 (line 3), column ac_needle_74: expected '100', got '101'");
    EXPECT_EQ(compareTraces("frame,time_ms,ac_needle_74\n0,16,0\n", expected),
        "the traces differ in length: expected 3 frames, got 1");
}

TEST(TraceNumbers, FormatAlikeEverywhere)
{
    std::string out;
    appendFixed(out, -0.0004, 3);
    out += ' ';
    appendFixed(out, 1234.5678, 3);
    out += ' ';
    appendInt(out, -2147483648LL);
    EXPECT_EQ(out, "0.000 1234.568 -2147483648");
}

} // namespace
