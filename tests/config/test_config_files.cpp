// The conversions of the configuration code: the pantograph offset text, the
// unit count clamp and where the INI files are looked up.
#include <cmath>
#include <string>

#include "config/ini_files.h"
#include "harness/by_path.h"
#include "tests/support/case_name.h"
#include "tests/support/plugin_fixture.h"

namespace {

// Checks conversions against fixed expected values. Tables of named rows feed the parameterised
// tests for decimal text and module paths, where a test body takes its row through GetParam and
// compares the result with the row's last field. The remaining tests stand alone: they walk unit
// counts, press on the path length limit, or read INI settings by path from a scratch folder.
struct DecimalCase {
    const char* name;
    const char* text;
    double value;
};

void PrintTo(const DecimalCase& c, std::ostream* out)
{
    *out << c.name;
}

// Reading stops at the first character that cannot continue the number, so "175,5" gives 175, and
// an exponent without digits is dropped: "3e+" gives 3. Text with no number at its start gives 0.
// The long fraction must round to the same double as the literal 0.1.
const DecimalCase kDecimals[] = {
    {"Plain", "60.0", 60.0},
    {"Empty", "", 0.0},
    {"Blank", "   ", 0.0},
    {"Text", "abc", 0.0},
    {"UnitAfterNumber", "175.5m", 175.5},
    {"CommaEndsTheNumber", "175,5", 175.0},
    {"LeadingBlanks", " \t 42", 42.0},
    {"Plus", "+7.25", 7.25},
    {"Minus", "-20.5", -20.5},
    {"SignAlone", "-", 0.0},
    {"BlankAfterSign", "- 5", 0.0},
    {"NoIntegerPart", ".5", 0.5},
    {"NoFraction", "5.", 5.0},
    {"PointAlone", ".", 0.0},
    {"Exponent", "1.5e2", 150.0},
    {"NegativeExponent", "25E-1", 2.5},
    {"ExponentWithoutDigits", "3e", 3.0},
    {"ExponentSignWithoutDigits", "3e+", 3.0},
    {"HexIsNotRead", "0x1A", 0.0},
    {"InfinityIsNotRead", "inf", 0.0},
    {"NanIsNotRead", "nan", 0.0},
    {"LongFraction", "0.1000000000000000055511151231257827", 0.1},
    {"ZeroWithHugeExponent", "0e99999", 0.0},
    {"Underflow", "1e-400", 0.0},
    {"Overflow", "1e400", HUGE_VAL},
    {"NegativeOverflow", "-1e400", -HUGE_VAL},
    {"SmallestSubnormal", "4.9406564584124654e-324", 4.9406564584124654e-324},
};

class ParseDecimal : public testing::TestWithParam<DecimalCase> { };

TEST_P(ParseDecimal, ReadsTheNumberAtTheStart)
{
    // The comparison is exact, with no tolerance, so a result one rounding step away fails;
    // infinities compare equal to HUGE_VAL.
    EXPECT_EQ(parseDecimal(GetParam().text), GetParam().value);
}

INSTANTIATE_TEST_SUITE_P(Config, ParseDecimal, testing::ValuesIn(kDecimals), caseName);

TEST(ClampUnitCount, UnsignedToOneToFour)
{
    // The upper limit has to apply while the value is still unsigned: taken as signed, 0xFFFFFFFF
    // would be -1 and end up as 1 instead of 4.
    const std::pair<uint32_t, int32_t> cases[] = {
        {0, 1},
        {1, 1},
        {2, 2},
        {3, 3},
        {4, 4},
        {5, 4},
        {9, 4},
        {0x7FFFFFFF, 4},
        {0x80000000, 4},
        {0xFFFFFFFF, 4},
    };
    for (const auto& [value, units] : cases)
        EXPECT_EQ(clampUnitCount(value), units) << value;
}

struct PathCase {
    const char* name;
    const char* module;
    const char* folder;
};

void PrintTo(const PathCase& c, std::ostream* out)
{
    *out << c.name;
}

// The folder keeps its closing separator, so a file name can be appended directly. A drive colon
// is no separator, and outside Windows neither is a backslash, which then belongs to the name
// around it.
const PathCase kPaths[] = {
    {"Absolute", "/vehicles/emu/MainCircuit.so", "/vehicles/emu/"},
    {"AtTheRoot", "/MainCircuit.so", "/"},
    {"Relative", "emu/MainCircuit.so", "emu/"},
    {"NoFolder", "MainCircuit.so", ""},
    {"DotsKept", "/vehicles/emu.v2/../emu/MainCircuit.so", "/vehicles/emu.v2/../emu/"},
#if defined(_WIN32)
    {"Backslashes", "C:\\Vehicles\\EMU\\MainCircuit.dll", "C:\\Vehicles\\EMU\\"},
    {"LastOfEitherSeparator", "C:\\Vehicles/EMU\\MainCircuit.dll", "C:\\Vehicles/EMU\\"},
    {"SlashAfterBackslash", "C:\\Vehicles\\EMU/MainCircuit.dll", "C:\\Vehicles\\EMU/"},
    {"DriveOnly", "C:MainCircuit.dll", ""},
#else
    {"BackslashIsAName", "/vehicles/emu\\x/MainCircuit.so", "/vehicles/emu\\x/"},
    {"BackslashInFileName", "/vehicles/emu\\MainCircuit.so", "/vehicles/"},
#endif
};

class ModuleFolder : public testing::TestWithParam<PathCase> { };

TEST_P(ModuleFolder, IsTheNameUpToTheLastSeparator)
{
    const NativePath module = platform::nativePath(GetParam().module);
    const std::filesystem::path folder(GetParam().folder);
    NativePath found;
    moduleFolder(module, found);
    EXPECT_EQ(found.view(), folder.native());
    // The result goes into the buffer that still holds the folder, so the old content must be
    // replaced, not extended.
    siblingPath(module, "OLM_CT.ini", found);
    EXPECT_EQ(found.view(), folder.native() + std::filesystem::path("OLM_CT.ini").native());
}

INSTANTIATE_TEST_SUITE_P(Config, ModuleFolder, testing::ValuesIn(kPaths), caseName);

// A path that cannot be formed is empty, and an empty path reads as a missing
// file: never an INI file of the same name in the current directory.
TEST(SiblingPath, EmptyWhenTheModuleIsUnknownOrTheNameWouldNotFit)
{
    // Starts filled, so that an empty result proves the call cleared it.
    NativePath sibling = platform::nativePath("stale");
    siblingPath(NativePath{}, "OLM_CT.ini", sibling);
    EXPECT_TRUE(sibling.empty());

    // The folder with its two slashes is 18 characters short of the limit. A name of 18 therefore
    // fits exactly, 19 is one too many, and the 14 of "MainCircuit.so" leave 4 to spare.
    const std::string longFolder = "/" + std::string(platform::kMaxPathLength - 20, 'v') + "/";
    const NativePath module = platform::nativePath(longFolder + "MainCircuit.so");
    ASSERT_FALSE(module.empty());
    siblingPath(module, std::string(18, 'n'), sibling);
    EXPECT_EQ(sibling.length, platform::kMaxPathLength);
    siblingPath(module, std::string(19, 'n'), sibling);
    EXPECT_TRUE(sibling.empty());
    EXPECT_TRUE(platform::nativePath(longFolder + std::string(20, 'x')).empty());
}

TEST(ReadTrainLayout, ReadsOnlyTheUnitsTheTrainHas)
{
    ScratchFolder folder("layout");
    folder.write("MainCircuit.ini", "[unit]\nUnitCount=3\nPanDist1=1\nPanDist2=2\nPanDist3=\nPanDist4=4\n");
    int32_t units = 0;
    // The negative start values show which slots were written. With three units the fourth keeps
    // -4 although the file has PanDist4, and the empty PanDist3 becomes 0, not a default.
    std::array<double, 4> offsets{-1.0, -2.0, -3.0, -4.0};
    readTrainLayout(folder.path() / "MainCircuit.ini", units, offsets);
    EXPECT_EQ(units, 3);
    EXPECT_EQ(offsets, (std::array<double, 4>{1.0, 2.0, 0.0, -4.0}));
}

TEST(ReadCabOptions, MissingFileGivesTheDefaults)
{
    ScratchFolder folder("cab");
    const CabOptions options = readCabOptions(folder.path() / "OLM_CT.ini");
    EXPECT_EQ(options.powerPanelIndex, 2);
    EXPECT_EQ(options.changeoverGuidanceIndex, 248);
    EXPECT_TRUE(options.meterDelay);
    EXPECT_TRUE(options.acDcMeters);
}

} // namespace
