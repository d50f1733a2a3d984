// plugin-host sweep: the command line's lists read, every cell's changes
// checked once, the sweep run and its matrix, CSV and heat map written.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

// Every file the command line names is a path already (see cli/command_line.h);
// an empty path is an option not given.
struct SweepCommand {
    std::filesystem::path scenario;
    std::filesystem::path plugin;
    std::string units = "1,2,3,4";
    std::string speeds = "10..160/10";
    std::vector<std::filesystem::path> vehicles;
    int32_t move = 0; // a line of the scenario that places a beacon, swept over `at`
    std::string at;
    int32_t jobs = 0;
    double runLimit = 0.0; // seconds; 0 for one from the scenario's length
    std::filesystem::path csv;
    std::filesystem::path svg;
    bool noProgress = false;
};

// The command; `program` is how the worst runs' commands begin. The exit status.
int sweepScenario(const SweepCommand& command, const std::string& program);
