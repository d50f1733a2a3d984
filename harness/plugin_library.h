// A plug-in binary loaded by path with its sixteen exports resolved by name,
// called the way the host calls them.
#pragma once

#include <filesystem>
#include <string>

#include "api/plugin_api.h"
#include "harness/library_loader.h"

struct PluginExports {
    void (*Load)() = nullptr;
    void (*Dispose)() = nullptr;
    int32_t (*GetPluginVersion)() = nullptr;
    void (*SetVehicleSpec)() = nullptr;
    void (*Initialize)() = nullptr;
    HandleSet (*Elapse)(TrainState, int32_t*, int32_t*) = nullptr;
    void (*SetPower)(int32_t) = nullptr;
    void (*SetBrake)(int32_t) = nullptr;
    void (*SetReverser)(int32_t) = nullptr;
    void (*KeyDown)(int32_t) = nullptr;
    void (*KeyUp)(int32_t) = nullptr;
    void (*HornBlow)() = nullptr;
    void (*DoorOpen)() = nullptr;
    void (*DoorClose)() = nullptr;
    void (*SetSignal)() = nullptr;
    void (*SetBeaconData)(BeaconReport) = nullptr;
};

// The sixteen export names, in the order of PluginExports.
extern const char* const kPluginExportNames[16];

class PluginLibrary {
public:
    // Loads `file` and resolves every export. On failure returns false with a
    // one-line reason in `error` (a missing export is named).
    bool open(const std::filesystem::path& file, std::string& error);
    void close();
    const PluginExports& exports() const
    {
        return exports_;
    }
    const PluginExports* operator->() const
    {
        return &exports_;
    }

private:
    harness::LoadedLibrary library_;
    PluginExports exports_{};
};

// File name of the plug-in binary on this platform.
#if defined(_WIN32)
inline constexpr const char* kPluginFileName = "MainCircuit.dll";
#else
inline constexpr const char* kPluginFileName = "MainCircuit.so";
#endif
