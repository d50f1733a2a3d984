// The two INI files beside the module, as the module reads them through its
// exports: defaults, the unit count clamp, the pantograph offsets, and when
// an edit takes effect.
#include <clocale>
#include <string>

#include "tests/exports/line_probe.h"
#include "tests/exports/recorded_run.h"
#include "tests/support/case_name.h"

namespace {

constexpr std::array<double, 4> kDefaultOffsets{60.0, 160.0, 260.0, 360.0};

std::string trainLayout(const std::string& lines)
{
    return "[unit]\n" + lines;
}

// --- MainCircuit.ini --------------------------------------------------------

class TrainLayout : public LineProbe { };

TEST_F(TrainLayout, NoFileGivesTwoUnitsAtSixtyAndOneHundredSixty)
{
    loadWithDeadLine();
    EXPECT_TRUE(upJustBehind(60.0));
    EXPECT_TRUE(droppedJustPast(60.0));
    oneSecondAt(160.0 - 0.25);
    EXPECT_FALSE(everyRelayDropped()) << "the second unit stands before the change";
    oneSecondAt(160.0 + 0.25);
    EXPECT_TRUE(everyRelayDropped()) << "no third unit";
}

TEST_F(TrainLayout, EmptySectionGivesTheDefaults)
{
    writeIni("MainCircuit.ini", "[unit]\n[other]\nUnitCount=4\n");
    loadWithDeadLine();
    EXPECT_EQ(unitsSeen(kDefaultOffsets), 2);
}

struct UnitCountCase {
    const char* name;
    const char* line; // the UnitCount line of the file
    int32_t units;
};

void PrintTo(const UnitCountCase& c, std::ostream* out)
{
    *out << c.name;
}

constexpr UnitCountCase kUnitCounts[] = {
    {"Zero", "UnitCount=0", 1},
    {"One", "UnitCount=1", 1},
    {"Two", "UnitCount=2", 2},
    {"Three", "UnitCount=3", 3},
    {"Four", "UnitCount=4", 4},
    {"Nine", "UnitCount=9", 4},
    {"TopBitSet", "UnitCount=2147483648", 4},
    {"AllBitsSet", "UnitCount=4294967295", 4},
    {"MinusOne", "UnitCount=-1", 4},
    {"EmptyReadsAsDefault", "UnitCount=", 2},
    {"BlankReadsAsDefault", "UnitCount=   ", 2},
    {"TextReadsZero", "UnitCount=abc", 1},
    {"DigitsBeforeText", "UnitCount=3 units", 3},
    {"BlanksAroundValue", "  UnitCount  =  3  ", 3},
    {"KeyInOtherCase", "UNITCOUNT=3", 3},
    {"KeyMissing", "UnitCounts=3", 2},
};

class UnitCount : public LineProbe, public testing::WithParamInterface<UnitCountCase> { };

TEST_P(UnitCount, IsClampedToOneToFour)
{
    writeIni("MainCircuit.ini", trainLayout(std::string(GetParam().line) + "\n"));
    loadWithDeadLine();
    EXPECT_EQ(unitsSeen(kDefaultOffsets), GetParam().units);
}

INSTANTIATE_TEST_SUITE_P(Config, UnitCount, testing::ValuesIn(kUnitCounts), caseName);

struct OffsetCase {
    const char* name;
    const char* line; // the PanDist2 line of the file
    double offset; // of the second unit
};

void PrintTo(const OffsetCase& c, std::ostream* out)
{
    *out << c.name;
}

constexpr OffsetCase kOffsets[] = {
    {"Missing", "", 160.0},
    {"Plain", "PanDist2=175.5", 175.5},
    {"Empty", "PanDist2=", 0.0},
    {"Blank", "PanDist2=   ", 0.0},
    {"Text", "PanDist2=abc", 0.0},
    {"UnitAfterNumber", "PanDist2=175.5m", 175.5},
    {"CommaEndsTheNumber", "PanDist2=175,5", 175.0},
    {"Negative", "PanDist2=-20.5", -20.5},
    {"Exponent", "PanDist2=1.25e2", 125.0},
    {"Quoted", "PanDist2=\"90\"", 90.0},
    {"KeyInOtherCase", "pandist2=90", 90.0},
};

class PantographOffset : public LineProbe, public testing::WithParamInterface<OffsetCase> { };

// The first unit stands far ahead so that only the second one's pantograph is probed.
TEST_P(PantographOffset, PlacesTheSecondPantograph)
{
    writeIni("MainCircuit.ini", trainLayout("PanDist1=1000\n" + std::string(GetParam().line) + "\n"));
    loadWithDeadLine();
    EXPECT_TRUE(upJustBehind(GetParam().offset));
    EXPECT_TRUE(droppedJustPast(GetParam().offset));
}

INSTANTIATE_TEST_SUITE_P(Config, PantographOffset, testing::ValuesIn(kOffsets), caseName);

// A process locale whose decimal point is a comma, or none when none is installed.
bool useCommaLocale()
{
    for (const char* name : {"de_DE.UTF-8", "de_DE.utf8", "de_DE", "German_Germany.1252", "German"}) {
        if (std::setlocale(LC_ALL, name) != nullptr && *std::localeconv()->decimal_point == ',')
            return true;
    }
    std::setlocale(LC_ALL, "C");
    return false;
}

TEST_F(PantographOffset, DecimalPointIsAFullStopInAnyLocale)
{
    if (!useCommaLocale())
        GTEST_SKIP() << "no locale with a decimal comma is installed";
    writeIni("MainCircuit.ini", trainLayout("PanDist1=1000\nPanDist2=175.5\n"));
    loadWithDeadLine();
    const bool up = upJustBehind(175.5);
    const bool dropped = droppedJustPast(175.5);
    std::setlocale(LC_ALL, "C");
    EXPECT_TRUE(up);
    EXPECT_TRUE(dropped);
}

TEST_F(TrainLayout, OffsetsOfUnitsTheTrainLacksAreIgnored)
{
    writeIni("MainCircuit.ini", trainLayout("UnitCount=3\nPanDist1=1000\nPanDist2=2000\nPanDist3=5\nPanDist4=0\n"));
    loadWithDeadLine();
    EXPECT_TRUE(upJustBehind(5.0)) << "a fourth pantograph at 0 would be past the change";
    EXPECT_TRUE(droppedJustPast(5.0));

    writeIni("MainCircuit.ini", trainLayout("UnitCount=1\nPanDist1=1000\nPanDist2=0\nPanDist3=0\nPanDist4=0\n"));
    EXPECT_TRUE(upJustBehind(1000.0));
    EXPECT_TRUE(droppedJustPast(1000.0));
}

TEST_F(TrainLayout, EditTakesEffectAtTheNextInitialize)
{
    loadWithDeadLine();
    EXPECT_EQ(unitsSeen(kDefaultOffsets), 2);
    writeIni("MainCircuit.ini", trainLayout("UnitCount=4\n"));
    EXPECT_EQ(unitsSeen(kDefaultOffsets), 4);
    writeIni("MainCircuit.ini", trainLayout("UnitCount=1\nPanDist1=30\n"));
    EXPECT_EQ(unitsSeen({30.0, 160.0, 260.0, 360.0}), 1);
}

// --- OLM_CT.ini -------------------------------------------------------------

class CabOptions : public PluginFixture {
protected:
    static constexpr int32_t kDcLamp = 83;
    static constexpr int32_t kAcLamp = 82;
    static constexpr int32_t kDcMeterLamp = 61;
    static constexpr int32_t kDcNeedle = 75;

    // The DC lamp blinks while the guidance value asks for DC, with DC selected.
    bool dcLampBlinksWithGuidanceAt(int32_t index)
    {
        panel.fill(0);
        panel[static_cast<size_t>(index)] = 1;
        host().Initialize();
        frame(100);
        return panel[kDcLamp] == 3;
    }
    // Whether a wayside command for AC, given while the panel value at
    // `powerIndex` is set, gets through: the AC lamp then blinks, with the
    // guidance value for AC at `guidanceIndex`. Frames fall in the lit half of the blink.
    bool waysideCommandTakenWithPowerAt(int32_t powerIndex, int32_t guidanceIndex = 248)
    {
        panel.fill(0);
        panel[static_cast<size_t>(powerIndex)] = 1;
        panel[static_cast<size_t>(guidanceIndex)] = 2;
        host().Initialize();
        host().SetReverser(1);
        frame(100);
        beacon(704, 0);
        frame(200);
        return panel[kAcLamp] == 2;
    }
    // Whether the DC needle eases rather than jumps: a needle the test puts at
    // 1000 V is, 400 ms into the run, still there or on the 1500 V of the line.
    int32_t dcNeedleAfterANudge()
    {
        frame(1);
        panel[kDcNeedle] = 1000;
        frame(401);
        return panel[kDcNeedle];
    }
};

TEST_F(CabOptions, NoFileGivesTheDefaults)
{
    loadPlugin();
    host().Load();
    EXPECT_TRUE(waysideCommandTakenWithPowerAt(2));
    EXPECT_FALSE(waysideCommandTakenWithPowerAt(3));
    EXPECT_TRUE(dcLampBlinksWithGuidanceAt(248));
    EXPECT_FALSE(dcLampBlinksWithGuidanceAt(247));

    // Two meters, the needles easing.
    panel.fill(0);
    panel[kDcMeterLamp] = -7;
    host().Initialize();
    EXPECT_EQ(dcNeedleAfterANudge(), 1000);
    EXPECT_EQ(panel[kDcMeterLamp], 1);
}

TEST_F(CabOptions, IndicesComeFromTheIndexSection)
{
    writeIni("OLM_CT.ini", "[Index]\nPPwr=10\nTimsADCg=20\n");
    loadPlugin();
    host().Load();
    EXPECT_TRUE(waysideCommandTakenWithPowerAt(10, 20));
    EXPECT_FALSE(waysideCommandTakenWithPowerAt(2, 20));
    EXPECT_TRUE(dcLampBlinksWithGuidanceAt(20));
    EXPECT_FALSE(dcLampBlinksWithGuidanceAt(248));
}

struct MeterCase {
    const char* name;
    const char* file;
    int32_t needle; // after the nudge
};

void PrintTo(const MeterCase& c, std::ostream* out)
{
    *out << c.name;
}

constexpr MeterCase kMeterCases[] = {
    {"DelayOff", "[Meter]\nDelay=0\n", 1500},
    {"DelayFiveIsOn", "[Meter]\nDelay=5\n", 1000},
    {"DelayEmptyReadsAsDefault", "[Meter]\nDelay=\n", 1000},
    {"DelayTextReadsZero", "[Meter]\nDelay=on\n", 1500},
};

class MeterDelay : public CabOptions, public testing::WithParamInterface<MeterCase> { };

TEST_P(MeterDelay, DecidesWhetherTheNeedleEases)
{
    writeIni("OLM_CT.ini", GetParam().file);
    startRun();
    EXPECT_EQ(dcNeedleAfterANudge(), GetParam().needle);
}

INSTANTIATE_TEST_SUITE_P(Config, MeterDelay, testing::ValuesIn(kMeterCases), caseName);

TEST_F(CabOptions, OneCommonMeterLeavesTheMeterLampsAlone)
{
    writeIni("OLM_CT.ini", "[Meter]\nACDC=0\n");
    loadPlugin();
    host().Load();
    panel[kDcMeterLamp] = -7;
    host().Initialize();
    frame(100);
    EXPECT_EQ(panel[kDcMeterLamp], -7);
    EXPECT_EQ(panel[kDcNeedle], 1500);
    EXPECT_EQ(panel[74], 1500);
}

TEST_F(CabOptions, EditTakesEffectOnlyAtTheNextLoad)
{
    writeIni("OLM_CT.ini", "[Index]\nTimsADCg=20\n");
    loadPlugin();
    host().Load();
    EXPECT_TRUE(dcLampBlinksWithGuidanceAt(20));

    writeIni("OLM_CT.ini", "[Index]\nTimsADCg=30\n");
    EXPECT_TRUE(dcLampBlinksWithGuidanceAt(20)) << "Initialize does not read OLM_CT.ini";
    host().Load();
    EXPECT_TRUE(dcLampBlinksWithGuidanceAt(30));
    EXPECT_FALSE(dcLampBlinksWithGuidanceAt(20));
}

// The example files of the vehicle authors' manual behave as no files at all.
class ExampleFiles : public RecordedRun { };

TEST_F(ExampleFiles, EqualTheDefaults)
{
    loadPlugin();
    const RunTrace withoutFiles = record();
    writeIni("OLM_CT.ini", "[Index]\nPPwr=2\nTimsADCg=248\n\n[Meter]\nDelay=1\nACDC=1\n");
    writeIni("MainCircuit.ini", "[unit]\nUnitCount=2\nPanDist1=60.0\nPanDist2=160.0\n");
    expectSame(withoutFiles, record());

    writeIni("MainCircuit.ini", "[unit]\nUnitCount=2\nPanDist1=60.0\nPanDist2=150.0\n");
    const RunTrace moved = record();
    EXPECT_FALSE(moved.panels == withoutFiles.panels) << "the run should show where the pantographs are";
}

} // namespace
