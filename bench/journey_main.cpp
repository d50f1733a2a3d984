// Replays a fixed run of frames once, for the instruction count: run it under
// callgrind with collection switched on only inside Elapse.
//   mc_journey                        the four-unit journey of 100,000 frames
//   mc_journey SCENE UNITS FRAMES     a scene (steady, changeover, dead) of the
//                                     benchmarks, settled, then FRAMES frames
#include <cstdio>
#include <cstdlib>

#include "harness/journey.h"
#include "harness/private_module.h"
#include "harness/scenes.h"

int main(int argc, char** argv)
{
    if (argc == 1) {
        PrivateModule module("bench");
        journey::loadBuiltModule(module, 4);
        module.start();
        const journey::Result result = journey::run(module.exports(), module.panel.data(), module.sound.data());
        std::printf("frames %d\ntraction ready %d (%.2f%%)\n", result.frames, result.tractionFrames,
            100.0 * result.tractionFrames / result.frames);
        return 0;
    }
    scenes::Scene scene{};
    if (argc != 4 || !scenes::parse(argv[1], scene)) {
        std::fprintf(stderr, "usage: mc_journey [steady|changeover|dead UNITS FRAMES]\n");
        return 2;
    }
    PrivateModule module("bench");
    journey::loadBuiltModule(module, std::atoi(argv[2]));
    scenes::Run run(module, scene);
    const int32_t frames = std::atoi(argv[3]);
    for (int32_t frame = 0; frame < frames; ++frame)
        run.next();
    std::printf("frames %d\n", scenes::kSettleFrames + frames);
    return 0;
}
