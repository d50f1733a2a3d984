// The host's calls through the exports of a freshly loaded module.
#include "tests/support/plugin_fixture.h"

namespace {

class Lifecycle : public PluginFixture {};

TEST_F(Lifecycle, VersionIsAnsweredBeforeLoad)
{
    loadPlugin();
    EXPECT_EQ(host().GetPluginVersion(), 0x20000);
    host().Load();
    EXPECT_EQ(host().GetPluginVersion(), 131072);
}

TEST_F(Lifecycle, LeversStartAtRestWithFourthValueTwo)
{
    startRun();
    const HandleSet out = frame(16);
    EXPECT_EQ(out.brake, 0);
    EXPECT_EQ(out.power, 0);
    EXPECT_EQ(out.reverser, 0);
    EXPECT_EQ(out.extraValue, 2);
}

} // namespace
