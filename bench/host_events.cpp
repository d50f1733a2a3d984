// plugin-host's event schedule under load: N events keyed by time or by
// location, replayed through the built module with no outputs.
// Usage: mc_host_events timed|located N
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "harness/private_module.h"
#include "tools/plugin-host/replay/replay.h"
#include "tools/plugin-host/scenario/scenario.h"

int main(int argc, char** argv)
{
    if (argc != 3)
        return 2;
    const bool located = std::string(argv[1]) == "located";
    const long count = std::atol(argv[2]);
    // 200 km/h and 16 ms frames: 0.89 m a frame; one event every half metre or every 9 ms.
    std::string text = "speed 200km/h\n";
    for (long i = 0; i < count; ++i)
        text += located ? "at " + std::to_string(1 + i / 2) + (i % 2 ? ".5m" : "m") + " power 1\n"
                        : "at " + std::to_string(16 + i * 9) + "ms power 1\n";
    text += "until " + std::to_string(count / 2 + 10) + "m\n";
    Scenario scenario;
    ScenarioError parseError;
    if (!parseScenario(text, "events.scenario", scenario, parseError)) {
        std::fprintf(stderr, "%s\n", parseError.message.c_str());
        return 1;
    }
    ReplayOptions options;
    options.plugin = builtPluginPath();
    ReplayResult result;
    std::string error;
    const auto began = std::chrono::steady_clock::now();
    if (!replay(scenario, options, result, error)) {
        std::fprintf(stderr, "%s\n", error.c_str());
        return 1;
    }
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - began).count();
    std::printf("%s %ld events: %zu frames, %zu fired, %.2f s\n", argv[1], count, result.frames.size(),
        result.fired.size(), seconds);
    return 0;
}
