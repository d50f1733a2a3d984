// A private copy of a built module in a folder of its own, loaded and driven
// through its exports as the host drives it. The module keeps its state in
// static storage, so every run that must start clean gets its own copy.
#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

#include "harness/files.h"
#include "harness/plugin_library.h"

// The module binary built beside the running program.
std::filesystem::path builtPluginPath();
// The recorder built in the folder `recorder` beside it, with the real module next to it.
std::filesystem::path builtRecorderPath();
// Where a recorder at `plugin` finds the real module: MainCircuit.real.dll beside MainCircuit.dll.
std::filesystem::path realModuleBeside(const std::filesystem::path& plugin);

class PrivateModule {
public:
    // `hint` names the scratch folder, to tell whose it is.
    explicit PrivateModule(const std::string& hint = "module");
    PrivateModule(const PrivateModule&) = delete;
    PrivateModule& operator=(const PrivateModule&) = delete;

    // Copies `plugin` into `folder` (the module's own scratch folder when
    // empty) as a new file named kPluginFileName and loads the copy; on
    // failure returns false and says why. A real module beside `plugin` (see
    // realModuleBeside) is copied along, so that a recorder works from the copy.
    bool load(const std::filesystem::path& plugin, std::string& error, const std::filesystem::path& folder = {});
    void close();
    bool isLoaded() const
    {
        return exports().Load != nullptr;
    }

    // Where the copy lies, and where it looks for its INI files.
    const std::filesystem::path& folder() const
    {
        return folder_.empty() ? scratch_.path() : folder_;
    }
    // Writes the file `name` beside the module, replacing what was there.
    void writeFile(const std::string& name, std::string_view text) const;

    const PluginExports& exports() const
    {
        return library_.exports();
    }
    // Load, SetVehicleSpec and Initialize, as the host starts a run.
    void start() const;
    // One frame; the panel and sound arrays persist between frames.
    HandleSet frame(const TrainState& state)
    {
        return exports().Elapse(state, panel.data(), sound.data());
    }

    std::array<int32_t, kPanelSize> panel{};
    std::array<int32_t, kPanelSize> sound{};

private:
    ScratchFolder scratch_;
    std::filesystem::path folder_;
    PluginLibrary library_;
};
