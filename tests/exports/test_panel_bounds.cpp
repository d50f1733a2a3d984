// The two panel indices from OLM_CT.ini are read only inside the host's array
// of 256 values; any other index reads as 0. Each frame here gets an array of
// exactly 256 values of its own, so the sanitizer build sees any read outside it.
#include <algorithm>
#include <string>
#include <vector>

#include "harness/private_module.h"
#include "tests/support/case_name.h"
#include "tests/support/host_run.h"
#include "tests/support/plugin_fixture.h"

namespace {

struct IndexCase {
    const char* name;
    const char* value;
    bool inside;
};

void PrintTo(const IndexCase& c, std::ostream* out)
{
    *out << c.name;
}

constexpr IndexCase kIndices[] = {
    {"First", "0", true},
    {"Last", "255", true},
    {"MinusOne", "-1", false},
    {"JustPastTheEnd", "256", false},
    {"Largest", "2147483647", false},
    {"Smallest", "-2147483648", false},
    {"AllBitsSet", "4294967295", false},
    {"WrapsToLarge", "99999999999", false},
};

class PanelIndex : public PluginFixture, public testing::WithParamInterface<IndexCase> {
protected:
    static constexpr int32_t kGuidance = 100;

    // A panel the module's reads at the configured index would find non-zero,
    // whatever that index: 1 everywhere, the guidance value for AC at 100.
    HandleSet frameOwnPanel(int32_t time)
    {
        std::vector<int32_t> own(kPanelSize, 1);
        own[kGuidance] = 2;
        TrainState state{};
        state.time = time;
        const HandleSet out = host().Elapse(state, own.data(), sound.data());
        std::copy(own.begin(), own.end(), panel.begin());
        return out;
    }
};

// The wayside command for AC is taken only while the power panel value is set;
// once taken, the AC lamp blinks with the guidance value for AC.
TEST_P(PanelIndex, PowerPanelReadsZeroOutsideTheArray)
{
    writeIni("OLM_CT.ini", std::string("[Index]\nPPwr=") + GetParam().value + "\nTimsADCg=100\n");
    startRun();
    host().SetReverser(1);
    frameOwnPanel(100);
    beacon(704, 0);
    frameOwnPanel(200);
    EXPECT_EQ(panel[82], GetParam().inside ? 2 : 0);
}

// The DC lamp blinks while the guidance value is 1 with DC selected.
TEST_P(PanelIndex, GuidanceReadsZeroOutsideTheArray)
{
    writeIni("OLM_CT.ini", std::string("[Index]\nTimsADCg=") + GetParam().value + "\n");
    startRun();
    frameOwnPanel(100);
    EXPECT_EQ(panel[83], GetParam().inside ? 3 : 1);
}

INSTANTIATE_TEST_SUITE_P(Config, PanelIndex, testing::ValuesIn(kIndices), caseName);

// The same reads with a value planted just outside the array: the host's 256
// values sit inside a larger block whose first and last values are 1, so an
// index one step beyond either end would read a non-zero value and change the
// outcome, which the exact-size arrays above show only to the sanitizer.
constexpr IndexCase kJustOutside[] = {
    {"MinusOne", "-1", false},
    {"JustPastTheEnd", "256", false},
    {"First", "0", true},
    {"Last", "255", true},
};

class PlantedOutside : public PluginFixture, public testing::WithParamInterface<IndexCase> {
protected:
    static constexpr int32_t kGuidance = 100;

    // Inside the array only the planted ends' neighbours, the guidance value
    // for AC at 100 and the module's own outputs are non-zero.
    void frameInBlock(int32_t time)
    {
        std::vector<int32_t> block(kPanelSize + 2, 0);
        block.front() = 1;
        block.back() = 1;
        int32_t* own = block.data() + 1;
        std::copy(panel.begin(), panel.end(), own);
        own[0] = 1;
        own[kPanelSize - 1] = 1;
        own[kGuidance] = 2;
        TrainState state{};
        state.time = time;
        host().Elapse(state, own, sound.data());
        std::copy(own, own + kPanelSize, panel.begin());
    }
};

TEST_P(PlantedOutside, PowerPanelIgnoresTheValueBeyondTheArray)
{
    writeIni("OLM_CT.ini", std::string("[Index]\nPPwr=") + GetParam().value + "\nTimsADCg=100\n");
    startRun();
    host().SetReverser(1);
    frameInBlock(100);
    beacon(704, 0);
    frameInBlock(200);
    EXPECT_EQ(panel[82], GetParam().inside ? 2 : 0);
}

TEST_P(PlantedOutside, GuidanceIgnoresTheValueBeyondTheArray)
{
    writeIni("OLM_CT.ini", std::string("[Index]\nTimsADCg=") + GetParam().value + "\n");
    startRun();
    frameInBlock(100);
    EXPECT_EQ(panel[83], GetParam().inside ? 3 : 1);
}

INSTANTIATE_TEST_SUITE_P(Config, PlantedOutside, testing::ValuesIn(kJustOutside), caseName);

// A host that passes no panel still gets its handles: the module skips the
// panel's reads and writes. Frames without a panel, every other one here,
// return what a run with a panel every frame returns, through a wayside
// changeover that the power panel's last reading lets in.
std::vector<int32_t> handlesOfARun(const PluginExports& host, bool panelEveryOtherFrame)
{
    std::vector<int32_t> panel(kPanelSize);
    panel[2] = 1; // the power panel on
    host.Load();
    host.Initialize();
    host.SetReverser(1);
    host.SetPower(2);
    std::vector<int32_t> handles;
    for (int32_t k = 1; k <= 600; ++k) {
        const bool withPanel = !panelEveryOtherFrame || k % 2 == 0;
        const HandleSet out = host.Elapse(shortRunFrame(k), withPanel ? panel.data() : nullptr, nullptr);
        handles.insert(handles.end(), {out.brake, out.power, out.reverser, out.extraValue});
        shortRunCalls(host, k);
    }
    return handles;
}

TEST(NoPanel, FramesWithoutOneReturnTheHandlesOfARunWithOne)
{
    PrivateModule withPanel("panel");
    PrivateModule withoutPanel("no-panel");
    std::string error;
    ASSERT_TRUE(withPanel.load(builtPluginPath(), error)) << error;
    ASSERT_TRUE(withoutPanel.load(builtPluginPath(), error)) << error;
    const std::vector<int32_t> expected = handlesOfARun(withPanel.exports(), false);
    bool cut = false;
    bool driving = false;
    for (size_t reverser = 2; reverser < expected.size(); reverser += 4) {
        cut = cut || expected[reverser] == 0;
        driving = driving || expected[reverser] == 1;
    }
    ASSERT_TRUE(cut && driving) << "the run should both cut the traction and drive";
    EXPECT_EQ(handlesOfARun(withoutPanel.exports(), true), expected);
}

} // namespace
