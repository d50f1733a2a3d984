// The generated drive with every kind of call, at 60 frames a second, through
// the module alone or through the recorder in front of it: the time of every
// Elapse as the host sees it (the recorder's writes included), the slowest
// one, and the journal's size per hour. Under callgrind with collection on in
// Elapse, the two runs' counts give the recorder's instructions per frame.
//   mc_recorder_drive [--recorder] [HOURS]     HOURS defaults to 2
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>

#include "harness/generated_drive.h"
#include "harness/private_module.h"

namespace {

HandleSet (*moduleElapse)(TrainState, int32_t*, int32_t*) = nullptr;
int64_t slowestNs = 0;
int64_t totalNs = 0;
int64_t framesOverMillisecond = 0;

HandleSet timedElapse(TrainState state, int32_t* panel, int32_t* sound)
{
    const auto start = std::chrono::steady_clock::now();
    const HandleSet handles = moduleElapse(state, panel, sound);
    const int64_t ns
        = std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now() - start).count();
    totalNs += ns;
    slowestNs = ns > slowestNs ? ns : slowestNs;
    framesOverMillisecond += ns > 1000000 ? 1 : 0;
    return handles;
}

} // namespace

int main(int argc, char** argv)
{
    const bool recorder = argc > 1 && std::strcmp(argv[1], "--recorder") == 0;
    const double hours = argc > (recorder ? 2 : 1) ? std::atof(argv[recorder ? 2 : 1]) : 2.0;
    const int32_t frames = static_cast<int32_t>(hours * drive::kFramesPerHour);
    PrivateModule module("bench");
    module.writeFile("OLM_CT.ini", drive::kCabOptionsIni);
    module.writeFile("MainCircuit.ini", drive::kTrainLayoutIni);
    std::string error;
    if (!module.load(recorder ? builtRecorderPath() : builtPluginPath(), error)) {
        std::fprintf(stderr, "%s\n", error.c_str());
        return 1;
    }
    PluginExports timed = module.exports();
    moduleElapse = timed.Elapse;
    timed.Elapse = timedElapse;
    drive::run(timed, module.panel.data(), module.sound.data(), frames, [](const drive::FrameOutput&) {});
    module.close();
    uint64_t journalBytes = 0;
    for (const auto& entry : std::filesystem::directory_iterator(module.folder())) {
        if (entry.path().extension() == ".journal")
            journalBytes += entry.file_size();
    }
    std::printf("%s\nframes %d\nns per Elapse %.0f\nslowest Elapse ns %lld\nframes over 1 ms %lld\n",
        recorder ? "through the recorder" : "the module alone", frames, static_cast<double>(totalNs) / frames,
        static_cast<long long>(slowestNs), static_cast<long long>(framesOverMillisecond));
    if (recorder)
        std::printf("journal bytes %llu\njournal bytes per hour %.0f\n", static_cast<unsigned long long>(journalBytes),
            journalBytes / hours);
    return 0;
}
