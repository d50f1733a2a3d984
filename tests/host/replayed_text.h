// A scenario given as text, written to a scratch folder of its own and
// replayed through the built module, each frame handed to `watch` with the
// host's view as it goes by, for the host tests that judge what a run shows.
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "harness/files.h"
#include "harness/private_module.h"
#include "tools/plugin-host/replay/replay.h"

struct ReplayedText {
    ScratchFolder folder{"replayed"};
    Scenario scenario;
    ReplayResult result;

    // False, with a test failure, when the scenario does not parse or replay.
    bool run(
        const std::string& text, bool keepFrames, const std::function<void(const HostView&, const FrameRecord&)>& watch)
    {
        folder.write("t.scenario", text);
        ScenarioError parseError;
        if (!loadScenario(folder.path() / "t.scenario", scenario, parseError)) {
            ADD_FAILURE() << parseError.message;
            return false;
        }
        ReplayOptions options{builtPluginPath()};
        options.keepFrames = keepFrames;
        options.afterFrame = watch;
        std::string error;
        if (!replay(scenario, options, result, error)) {
            ADD_FAILURE() << error;
            return false;
        }
        return true;
    }
};
