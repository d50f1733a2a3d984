// The three states in which the frame cost is measured, each a loop of frames
// that stays in its state for as long as it runs.
#pragma once

#include <cstdint>
#include <string_view>

#include "harness/journey.h"
#include "harness/private_module.h"

namespace scenes {

enum class Scene {
    // DC running with every traction circuit ready, no beacons.
    Steady,
    // The journey's changeover, DC to AC and back, one every 1400 frames: every
    // breaker opens and closes again, every chain drops and comes back in.
    Changeover,
    // AC running with a 40 m dead section every 128 m: the leading pantograph is
    // cut off for a third of the frames and the voltmeter needle never rests.
    DeadSection,
};

constexpr int32_t kChangeoverCycle = 1400;
constexpr int32_t kDeadSectionCycle = 400;
constexpr int32_t kDeadSectionLength = 125; // frames between the two beacons 701
constexpr int32_t kSettleFrames = 2 * kChangeoverCycle;

// The scene named `name` (steady, changeover, dead), or false.
inline bool parse(std::string_view name, Scene& scene)
{
    if (name == "steady")
        scene = Scene::Steady;
    else if (name == "changeover")
        scene = Scene::Changeover;
    else if (name == "dead")
        scene = Scene::DeadSection;
    else
        return false;
    return true;
}

class Run {
public:
    // Starts a run on `module` and settles into `scene`: traction in and one
    // whole cycle behind.
    Run(PrivateModule& module, Scene scene)
        : module_(module)
        , scene_(scene)
    {
        const PluginExports& host = module.exports();
        host.Load();
        if (scene == Scene::DeadSection)
            host.SetBeaconData(BeaconReport{703, 0, 0, 1}); // an AC start
        host.Initialize();
        journey::driverReady(host, module.panel.data());
        while (frame_ < kSettleFrames)
            next();
    }

    // The calls between two frames, then the frame.
    HandleSet next()
    {
        if (scene_ == Scene::Changeover) {
            journey::changeoverCalls(module_.exports(), frame_ % kChangeoverCycle, toAc_);
        } else if (scene_ == Scene::DeadSection) {
            const int32_t sinceMark = frame_ % kDeadSectionCycle;
            if (sinceMark == 0 || sinceMark == kDeadSectionLength)
                module_.exports().SetBeaconData(BeaconReport{701, 0, 0, 0});
        }
        return module_.frame(journey::frameState(frame_++));
    }

private:
    PrivateModule& module_;
    Scene scene_;
    int32_t frame_ = 0;
    bool toAc_ = true;
};

} // namespace scenes
