#include <gtest/gtest.h>

#include "tests/support/case_name.h"
#include "tests/support/plugin_fixture.h"
#include "tools/plugin-host/check.h"

namespace {

struct CheckCase {
    const char* name;
    const char* trainLayout; // MainCircuit.ini, or null for none
    const char* line; // expected in the report
    int flagged;
};

constexpr CheckCase kCheckCases[] = {
    {"NoFileReadsDefaults", nullptr, "    [unit] UnitCount (not set): reads 2 (default), so 2 units", 0},
    {"UnitCountClamped", "[unit]\nUnitCount=9\n", "  ! [unit] UnitCount = \"9\": reads 9, so 4 units (clamped to 1..4)",
        1},
    {"UnitCountNotANumber", "[unit]\nUnitCount=two\n",
        "  ! [unit] UnitCount = \"two\": reads 0: not a number, so 1 unit (clamped to 1..4)", 1},
    {"OffsetNotANumber", "[unit]\nPanDist2=abc\n", "  ! [unit] PanDist2 = \"abc\": reads 0.000 m: not a number", 1},
    {"OffsetEmpty", "[unit]\nPanDist1=\n", "  ! [unit] PanDist1 = \"\": reads 0.000 m: the value is empty", 1},
    {"OffsetWithUnit", "[unit]\nPanDist2=175.5m\n",
        "  ! [unit] PanDist2 = \"175.5m\": reads 175.500 m: the text after the number is ignored", 1},
    {"OffsetBeyondUnitCount", "[unit]\nUnitCount=1\nPanDist2=100\n",
        "  ! [unit] PanDist2 = \"100\": not read, the train has 1 unit", 1},
};

class CheckReport : public testing::TestWithParam<CheckCase> { };

TEST_P(CheckReport, SaysHowEachKeyReads)
{
    ScratchFolder folder("check");
    if (GetParam().trainLayout != nullptr)
        folder.write("MainCircuit.ini", GetParam().trainLayout);
    int flagged = -1;
    const std::string report = checkVehicleFolder(folder.path(), flagged);
    EXPECT_NE(report.find(GetParam().line), std::string::npos) << report;
    EXPECT_EQ(flagged, GetParam().flagged) << report;
}

INSTANTIATE_TEST_SUITE_P(Host, CheckReport, testing::ValuesIn(kCheckCases), caseName);

TEST(CheckCommand, NeverWrites)
{
    ScratchFolder folder("check");
    int flagged = 0;
    checkVehicleFolder(folder.path(), flagged);
    EXPECT_TRUE(std::filesystem::is_empty(folder.path()));
}

} // namespace
