// plugin-host keeps its own view of the train: the levers it has passed, where
// the module stands, the dead sections its beacons 701 mark and which
// pantographs lie inside them. Replayed through the module linked into this
// program, every frame of every bundled example and journey must find that view
// equal to what the module holds, so the two cannot drift apart unseen.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "harness/static_module.h"
#include "plugin/module.h"
#include "tests/support/case_name.h"
#include "tests/support/plugin_fixture.h"
#include "tools/plugin-host/replay/replay.h"

namespace {

struct ScenarioCase {
    const char* name;
    const char* file; // under the source tree
};

const ScenarioCase kScenarios[] = {
    {"DcToAc", "examples/dc-to-ac/dc-to-ac.scenario"},
    {"AcToDc", "examples/ac-to-dc/ac-to-dc.scenario"},
    {"FourUnits", "examples/four-units/four-units.scenario"},
    {"RestartInAc", "examples/restart-in-ac/restart-in-ac.scenario"},
    {"StuckUnit", "examples/stuck-unit/stuck-unit.scenario"},
    {"DcAcDc", "examples/dc-ac-dc/dc-ac-dc.scenario"},
    {"Reversing", "examples/reversing/reversing.scenario"},
    {"TwoUnitsThereAndBack", "tests/host/journeys/dc-ac-dc-two-units.scenario"},
    {"FourUnitsThereAndBack", "tests/host/journeys/dc-ac-dc-four-units.scenario"},
    {"WaysideCommandDisabled", "tests/host/journeys/wayside-disabled.scenario"},
    {"PantographsOnTheEnds", "tests/host/journeys/dead-section-edges.scenario"},
};

// The units whose pantograph the module's own rule holds dead in this frame.
// It keeps no flag for that: it cuts a dead pantograph's line to 0. A copy of
// its circuit, told that every pantograph is past a change to a live section
// and run over the same frame again, shows which.
uint8_t moduleDeadUnits()
{
    MainCircuit probe = module.circuit;
    probe.sectionChangeLocation = -HUGE_VAL;
    probe.nextSectionVoltage = 1.0;
    probe.update();
    uint8_t dead = 0;
    for (int32_t unit = 0; unit < probe.unitCount; ++unit)
        if (probe.lineVoltage[unit] == 0.0)
            dead |= static_cast<uint8_t>(1u << unit);
    return dead;
}

bool sameLevers(const HandleSet& a, const HandleSet& b)
{
    return a.brake == b.brake && a.power == b.power && a.reverser == b.reverser && a.extraValue == b.extraValue;
}

// What the host's view gets wrong about the module after a frame, or nothing.
std::string disagreement(const HostView& view, const FrameRecord& frame)
{
    if (view.unitCount != module.circuit.unitCount)
        return "unit count";
    for (size_t unit = 0; unit < static_cast<size_t>(view.unitCount); ++unit)
        if (view.pantographOffset[unit] != module.circuit.pantographOffset[unit])
            return "pantograph offset of unit " + std::to_string(unit + 1);
    if (view.deadToggle != module.circuit.deadSectionToggle || view.deadStart != module.circuit.deadSectionStart
        || view.deadEnd != module.circuit.deadSectionEnd)
        return "dead section marks";
    if (view.moduleLocation != module.trainState.location || view.moduleTime != module.trainState.time)
        return "where and when the module stands";
    if (!sameLevers(view.levers, module.handlesIn))
        return "levers";
    const uint8_t dead = moduleDeadUnits();
    if (frame.deadUnits != dead)
        return "dead units: host " + std::to_string(frame.deadUnits) + ", module " + std::to_string(dead);
    return {};
}

class HostViewAgainstModule : public testing::TestWithParam<ScenarioCase> { };

TEST_P(HostViewAgainstModule, EveryFrame)
{
    Scenario scenario;
    ScenarioError parseError;
    ASSERT_TRUE(loadScenario(std::filesystem::path(MC_SOURCE_DIR) / GetParam().file, scenario, parseError))
        << parseError.message;
    std::vector<std::string> vehicleFiles;
    std::string error;
    ASSERT_TRUE(readVehicleFiles(scenario, vehicleFiles, error)) << error;

    ScratchFolder folder("host-view");
    reloadStaticModule(folder.path());
    size_t frames = 0;
    size_t deadFrames = 0;
    std::string firstDisagreement;
    const auto check = [&](const HostView& view, const FrameRecord& frame) {
        deadFrames += frame.deadUnits != 0 ? 1 : 0;
        if (firstDisagreement.empty() && !(firstDisagreement = disagreement(view, frame)).empty())
            firstDisagreement = "frame " + std::to_string(frames) + ": " + firstDisagreement;
        ++frames;
    };
    ReplayResult result;
    const PluginExports linkedIn = staticModuleExports();
    ModuleReplay how{linkedIn, folder.path()};
    how.afterFrame = check;
    ASSERT_TRUE(replayModule(scenario, vehicleFiles, how, result, error)) << error;
    EXPECT_EQ(frames, result.frames.size());
    EXPECT_GT(deadFrames, 0u) << "no pantograph ever entered a dead section";
    EXPECT_EQ(firstDisagreement, "");
}

INSTANTIATE_TEST_SUITE_P(Host, HostViewAgainstModule, testing::ValuesIn(kScenarios), caseName);

} // namespace
