// The outputs a run writes as its frames go by, from a replay that keeps none
// of them, against the same outputs of a replay that keeps every frame.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "harness/files.h"
#include "harness/library_loader.h"
#include "harness/private_module.h"
#include "tests/support/case_name.h"
#include "tools/plugin-host/outputs/summary.h"
#include "tools/plugin-host/outputs/trace.h"
#include "tools/plugin-host/outputs/warnings.h"
#include "tools/plugin-host/replay/replay.h"

namespace {

struct StreamedCase {
    const char* name;
    std::string scenario; // an example's name, or a scenario's text
    // The panel values the replay records and the trace shows.
    std::vector<int32_t> panelIndices;
    const char* plugin = nullptr; // beside the tests; the built module when not given
};

void PrintTo(const StreamedCase& c, std::ostream* out)
{
    *out << c.name;
}

// The outputs of one replay.
struct Outputs {
    std::string trace;
    std::string summary;
    std::vector<std::string> warnings;
    // The two sizes are no outputs; they show how much the replay held in memory.
    size_t framesKept = 0;
    size_t panelValuesKept = 0;
};

class StreamedOutputs : public testing::TestWithParam<StreamedCase> {
protected:
    // A failed ASSERT in here keeps the test's body from running, so the body can count on a
    // loaded scenario.
    void SetUp() override
    {
        const StreamedCase& c = GetParam();
        std::filesystem::path file;
        // A line break tells a scenario's text from an example's name. The text is written to a
        // scratch folder first, because loadScenario reads from a path.
        if (c.scenario.find('\n') == std::string::npos) {
            file = std::string(MC_SOURCE_DIR) + "/examples/" + c.scenario + "/" + c.scenario + ".scenario";
        } else {
            ASSERT_TRUE(folder.write("t.scenario", c.scenario));
            file = folder.path() / "t.scenario";
        }
        ScenarioError parseError;
        ASSERT_TRUE(loadScenario(file, scenario, parseError)) << parseError.message;
        options.plugin = c.plugin ? harness::executableFileName().parent_path() / c.plugin : builtPluginPath();
        options.panelIndices = c.panelIndices;
    }

    Outputs kept()
    {
        ReplayResult result;
        std::string error;
        EXPECT_TRUE(replay(scenario, options, result, error)) << error;
        // The values are matched to the fields by position, so their order has to follow the
        // struct.
        return Outputs{formatTrace(scenario, result), formatSummary(scenario, result), runWarnings(scenario, result),
            result.frames.size(), result.panelValues.size()};
    }

    // The trace header is written before the first frame, so the shape must already be known from
    // an earlier run of the same scenario.
    Outputs streamed(const RunShape& shape)
    {
        ReplayOptions streaming = options;
        // Changed on a copy, so the fixture's options still keep frames.
        streaming.keepFrames = false;
        ReplayResult result;
        Outputs out;
        appendTraceHeader(out.trace, shape, options.panelIndices);
        SummaryWatch summary;
        // The callback reads result while replay is still filling it, and runs once for each
        // frame.
        streaming.afterFrame = [&](const HostView&, const FrameRecord& frame) {
            // The count already includes this frame, so its index is one less.
            const uint32_t index = result.frameCount - 1;
            appendTraceRow(out.trace, shape, scenario, result, frame, index);
            watchSummary(summary, scenario, frame, index, result);
        };
        std::string error;
        EXPECT_TRUE(replay(scenario, streaming, result, error)) << error;
        // The watch gathered frame by frame stands in for the frames that were not kept.
        out.summary = formatSummary(scenario, result, summary);
        out.warnings = runWarnings(scenario, result);
        out.framesKept = result.frames.size();
        out.panelValuesKept = result.panelValues.size();
        return out;
    }

    ScratchFolder folder{"streamed"};
    Scenario scenario;
    ReplayOptions options;
};

TEST_P(StreamedOutputs, AreThoseOfEveryFrameKept)
{
    const Outputs whole = kept();
    // Without this, two empty runs would compare as equal.
    ASSERT_GT(whole.framesKept, 0u);
    // A first run without kept frames, made just to learn the shape that the streamed trace needs.
    ReplayOptions survey = options;
    survey.keepFrames = false;
    RunShape shape;
    survey.afterFrame = [&shape](const HostView&, const FrameRecord& frame) { watchShape(shape, frame); };
    ReplayResult surveyed;
    std::string error;
    ASSERT_TRUE(replay(scenario, survey, surveyed, error)) << error;
    // Completes the shape from the finished result, so it has to come after the replay and before
    // streaming.
    endShape(shape, surveyed);

    const Outputs part = streamed(shape);
    EXPECT_EQ(part.framesKept, 0u);
    // One value for each index remains, the size of a single frame's row however long the run.
    EXPECT_EQ(part.panelValuesKept, options.panelIndices.size());
    EXPECT_EQ(part.trace, whole.trace);
    EXPECT_EQ(part.summary, whole.summary);
    EXPECT_EQ(part.warnings, whole.warnings);
}

// In the last case the run ends at 3 s, before the event at 9 s, and 36 km/h covers 30 m by then,
// short of the event at 50 m. Its key goes down and up 5 ms apart.
INSTANTIATE_TEST_SUITE_P(Runs, StreamedOutputs,
    testing::Values(StreamedCase{"Restarts", "restart-in-ac", {2, 248}}, StreamedCase{"StuckUnit", "stuck-unit", {}},
        StreamedCase{"OtherSources", "stuck-unit", {7}, MC_OTHER_SOURCES},
        StreamedCase{"EventsThatNeverHappen",
            "speed 36km/h\nat 1s key 8 down\nat 1005ms key 8 up\nat 50m power 1\nat 9s power 2\nat 2s restart\n"
            "until 3s\n",
            {}}),
    caseName);

} // namespace
