/*
 * Drives a test's private module copy: a run loads the module first if the test has not, later
 * runs restart the copy already loaded, and teardown closes it.
 */
#include "tests/support/plugin_fixture.h"

void PluginFixture::loadPlugin(const std::filesystem::path& folder, const std::filesystem::path& plugin)
{
    std::string error;
    ASSERT_TRUE(module_.load(plugin, error, folder)) << error;
}

void PluginFixture::writeIni(const std::string& name, const std::string& text)
{
    module_.writeFile(name, text);
}

void PluginFixture::startRun()
{
    if (!module_.isLoaded())
        loadPlugin();
    module_.start();
}

HandleSet PluginFixture::frame(int32_t time, double location, float speed)
{
    // Value-initialised, so a state field not set below reaches the module as zero.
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
    module_.close();
}
