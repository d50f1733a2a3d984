// Records the generated drive with every kind of call through the recorder,
// its journal left in FOLDER, for `plugin-host replay` to replay.
// Usage: record_drive RECORDER FOLDER HOURS
#include <cstdio>
#include <cstdlib>
#include <string>

#include "harness/generated_drive.h"
#include "harness/private_module.h"

int main(int argc, char** argv)
{
    if (argc != 4) {
        std::fprintf(stderr, "usage: record_drive RECORDER FOLDER HOURS\n");
        return 2;
    }
    PrivateModule module("recorded");
    const std::filesystem::path folder = pathFromUtf8(argv[2]);
    std::string error;
    if (!module.load(pathFromUtf8(argv[1]), error, folder)) {
        std::fprintf(stderr, "record_drive: %s\n", error.c_str());
        return 1;
    }
    module.writeFile("OLM_CT.ini", drive::kCabOptionsIni);
    module.writeFile("MainCircuit.ini", drive::kTrainLayoutIni);
    const int32_t frames = static_cast<int32_t>(std::atof(argv[3]) * drive::kFramesPerHour);
    drive::run(module.exports(), module.panel.data(), module.sound.data(), frames, [](const drive::FrameOutput&) {});
    module.close(); // the journal closes with the recorder
    return 0;
}
