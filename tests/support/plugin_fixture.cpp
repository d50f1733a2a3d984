#include "tests/support/plugin_fixture.h"

#include <atomic>
#include <chrono>
#include <fstream>

#include "harness/library_loader.h"

ScratchFolder::ScratchFolder(const std::string& hint)
{
    static std::atomic<unsigned> counter{0};
    const auto stamp = std::chrono::steady_clock::now().time_since_epoch().count();
    path_ = std::filesystem::temp_directory_path()
        / ("mc-" + hint + "-" + std::to_string(stamp) + "-" + std::to_string(counter++));
    std::filesystem::create_directories(path_);
}

ScratchFolder::~ScratchFolder()
{
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
}

void ScratchFolder::write(const std::filesystem::path& name, const std::string& text) const
{
    std::ofstream out(path_ / name, std::ios::binary | std::ios::trunc);
    out << text;
}

std::filesystem::path builtPluginPath()
{
    return platform::executableFileName().parent_path() / kPluginFileName;
}

void PluginFixture::loadPlugin(const std::filesystem::path& folder)
{
    folder_ = folder.empty() ? scratch_.path() : folder;
    std::filesystem::create_directories(folder_);
    const std::filesystem::path copy = folder_ / kPluginFileName;
    std::filesystem::copy_file(builtPluginPath(), copy, std::filesystem::copy_options::overwrite_existing);
    std::string error;
    ASSERT_TRUE(plugin_.open(copy, error)) << error;
}

void PluginFixture::writeIni(const std::string& name, const std::string& text)
{
    const std::filesystem::path where = folder_.empty() ? scratch_.path() : folder_;
    std::ofstream out(where / name, std::ios::binary | std::ios::trunc);
    out << text;
}

void PluginFixture::startRun()
{
    if (!plugin_.exports().Load)
        loadPlugin();
    host().Load();
    host().SetVehicleSpec();
    host().Initialize();
}

HandleSet PluginFixture::frame(int32_t time, double location, float speed)
{
    TrainState state{};
    state.location = location;
    state.speed = speed;
    state.time = time;
    return host().Elapse(state, panel.data(), sound.data());
}

void PluginFixture::beacon(int32_t type, int32_t payload)
{
    host().SetBeaconData(BeaconReport{type, 0, 0, payload});
}

void PluginFixture::TearDown()
{
    plugin_.close();
}
