// plugin-host sweep: the command line's lists read, every cell's changes
// checked once, the sweep run and its matrix, CSV and heat map written.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct SweepCommand {
    std::string scenario;
    std::string plugin;
    std::string units = "1,2,3,4";
    std::string speeds = "10..160/10";
    std::vector<std::string> vehicles;
    int32_t jobs = 0;
    std::string csv;
    std::string svg;
    bool noProgress = false;
};

// The command; `program` is how the worst runs' commands begin. The exit status.
int sweepScenario(const SweepCommand& command, const std::string& program);
