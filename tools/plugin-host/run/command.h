// plugin-host run: a scenario replayed through the plug-in, its outputs
// written as the frames go by, the summary printed at the end.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>

// Every file the command line names is a path already (see cli/command_line.h);
// an empty path is an option not given.
struct RunOptions {
    std::filesystem::path scenario;
    std::filesystem::path journal; // `replay`: a recorded drive instead of the scenario
    std::filesystem::path plugin;
    std::filesystem::path trace;
    std::filesystem::path timeline;
    std::filesystem::path html; // the timeline page
    std::filesystem::path compare;
    std::string panel;
    std::string window;
    // One cell of a sweep: the train and the speed the scenario is replayed with.
    int32_t units = 0;
    std::filesystem::path vehicle;
    double speed = 0.0;
    // The beacon that this line of the scenario places at a location, placed at `at` instead.
    int32_t move = 0;
    double at = 0.0;
    bool outcome = false; // one outcome line for the sweep, no outputs
    int64_t sweepParent = 0; // the sweep whose run this is: this run ends with it
    bool quiet = false;
    bool noProgress = false;
};

// The command, given its options as the command line set them; the exit status.
// With a journal it is `replay`: the journal's calls made again, every frame
// held to the recording, the outputs those of a scenario's run.
int runScenario(const RunOptions& options);
