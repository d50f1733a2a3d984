// Vehicle folders whose paths break plug-ins in the field: blanks, characters
// outside the ANSI code page, and more than 260 characters. The module must
// load from each and find both INI files beside it.
#include <string>

#include "tests/support/case_name.h"
#include "tests/support/plugin_fixture.h"

namespace {

struct FolderCase {
    const char* name;
    std::u8string relativePath;
};

void PrintTo(const FolderCase& folderCase, std::ostream* out)
{
    *out << folderCase.name;
}

std::u8string longPath()
{
    // Five components of 60 characters: over 300 in all, each within a file system's limit.
    std::u8string path;
    for (char8_t part = u8'a'; part < u8'a' + 5; ++part) {
        path += std::u8string(29, part) + u8" " + std::u8string(29, part) + u8"/";
    }
    return path + u8"MainCircuit Vehicle";
}

const FolderCase kFolderCases[] = {
    {"Blanks", u8"My Trains/Series 100 EMU"},
    {"Japanese", u8"車両/交直流電車 第一編成"},
    {"AccentedLatin", u8"Véhicules/Automotrice bicourant Élysée"},
    {"LongerThan260", longPath()},
};

// Non-default values in both files, each visible through the exports:
// TimsADCg moves the guidance read that makes the DC lamp blink, and only a
// third unit, whose pantograph alone passes into an AC section, can open a breaker.
constexpr const char* kCabOptions = "[Index]\nTimsADCg=5\n";
constexpr const char* kTrainLayout = "[unit]\nUnitCount=3\nPanDist1=1000\nPanDist2=1000\nPanDist3=5\n";

struct Observed {
    int32_t dcLampAtFirstFrame;
    int32_t breakerNotAllClosedAfterSixSeconds;
};

// A run that stands just past the start of an AC section for six seconds,
// with the panel value at index 5 asking for DC.
class IniEffects : public PluginFixture {
protected:
    Observed run()
    {
        startRun();
        beacon(703, 1); // an AC section begins where the train stands
        panel[5] = 1;
        Observed observed{};
        frame(100, 10.0);
        observed.dcLampAtFirstFrame = panel[83];
        for (int32_t time = 200; time <= 6000; time += 100)
            frame(time, 10.0);
        observed.breakerNotAllClosedAfterSixSeconds = panel[76];
        return observed;
    }
};

class InstallPath : public IniEffects, public testing::WithParamInterface<FolderCase> {
protected:
    // The C runtime's file functions on Windows give up at 260 characters, so
    // the folders are renamed short, level by level, before the scratch folder goes.
    void TearDown() override
    {
        PluginFixture::TearDown();
        std::filesystem::path shortened = root_.path();
        for (const std::filesystem::path& part : std::filesystem::path(GetParam().relativePath)) {
            std::error_code ignored;
            std::filesystem::rename(shortened / part, shortened / "x", ignored);
            shortened /= "x";
        }
    }

    ScratchFolder root_{"install"};
};

TEST_P(InstallPath, FindsBothIniFilesBesideTheModule)
{
    loadPlugin(root_.path() / std::filesystem::path(GetParam().relativePath));
    if (HasFatalFailure())
        return;
    writeIni("OLM_CT.ini", kCabOptions);
    writeIni("MainCircuit.ini", kTrainLayout);
    const Observed observed = run();
    EXPECT_EQ(observed.dcLampAtFirstFrame, 3) << "DC lamp steady and blinking: OLM_CT.ini read";
    EXPECT_EQ(observed.breakerNotAllClosedAfterSixSeconds, 1) << "a breaker open: MainCircuit.ini read, three units";
}

INSTANTIATE_TEST_SUITE_P(Windows, InstallPath, testing::ValuesIn(kFolderCases), caseName);

// The same run without the INI files shows neither effect, so the checks above see the files.
TEST_F(IniEffects, WithoutIniFilesNeitherShows)
{
    const Observed observed = run();
    EXPECT_EQ(observed.dcLampAtFirstFrame, 1);
    EXPECT_EQ(observed.breakerNotAllClosedAfterSixSeconds, 0);
}

} // namespace
