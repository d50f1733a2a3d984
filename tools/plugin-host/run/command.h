// plugin-host run: a scenario replayed through the plug-in, its outputs
// written as the frames go by, the summary printed at the end.
#pragma once

#include <cstdint>
#include <string>

struct RunOptions {
    std::string scenario;
    std::string plugin;
    std::string trace;
    std::string timeline;
    std::string html; // the timeline page, none when empty
    std::string compare;
    std::string panel;
    std::string window;
    // One cell of a sweep: the train and the speed the scenario is replayed with.
    int32_t units = 0;
    std::string vehicle;
    double speed = 0.0;
    bool outcome = false; // one outcome line for the sweep, no outputs
    bool quiet = false;
    bool noProgress = false;
};

// The command, given its options as the command line set them; the exit status.
int runScenario(const RunOptions& options);
