// A private copy of the built module in a folder of its own, with the two INI
// files beside it, as the benchmarks and the journey driver load it.
#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <string>

#include "harness/plugin_library.h"

class PrivateModule {
public:
    // Copies the module built beside this program into a fresh folder with the
    // INI files for a train of `units` and loads it; exits with a message on failure.
    explicit PrivateModule(int32_t units);
    ~PrivateModule();
    PrivateModule(const PrivateModule&) = delete;
    PrivateModule& operator=(const PrivateModule&) = delete;

    const PluginExports& host() const
    {
        return library_.exports();
    }
    // Load, SetVehicleSpec and Initialize, as the host starts a run.
    void startRun() const;
    HandleSet frame(const TrainState& state)
    {
        return host().Elapse(state, panel.data(), sound.data());
    }

    std::array<int32_t, kPanelSize> panel{};
    std::array<int32_t, kPanelSize> sound{};

private:
    std::filesystem::path folder_;
    PluginLibrary library_;
};
