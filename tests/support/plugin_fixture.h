// A private copy of the built module in a fresh folder, with the INI files a
// case needs beside it, driven through its exports as the host drives it.
// Module state is static, so every case gets its own copy.
#pragma once

#include <gtest/gtest.h>

#include <array>
#include <filesystem>
#include <string>

#include "harness/private_module.h"

class PluginFixture : public testing::Test {
protected:
    // Copies the module into `folder` (a fresh scratch folder by default) and
    // loads it; the INI files must be written before, or between runs.
    void loadPlugin(const std::filesystem::path& folder = {}, const std::filesystem::path& plugin = builtPluginPath());
    void writeIni(const std::string& name, const std::string& text);

    // Load, SetVehicleSpec and Initialize, as the host starts a run.
    void startRun();
    // One frame at `time` ms; the panel and sound arrays persist between frames.
    HandleSet frame(int32_t time, double location = 0.0, float speed = 0.0f);
    void beacon(int32_t type, int32_t payload = 0);

    const PluginExports& host() const
    {
        return module_.exports();
    }
    const std::filesystem::path& folder() const
    {
        return module_.folder();
    }

    std::array<int32_t, kPanelSize> panel{};
    std::array<int32_t, kPanelSize> sound{};

    void TearDown() override;

private:
    PrivateModule module_{"case"};
};
