// plugin-host check on vehicle folders with the mistakes authors make: each
// flagged with its code, nothing the module reads right flagged, and every
// value printed exactly as the module, loaded beside the same files, uses it.
#include <gtest/gtest.h>

#include <charconv>
#include <fstream>
#include <optional>
#include <sstream>

#include <nlohmann/json.hpp>

#if defined(_WIN32)
#include <fcntl.h>
#include <io.h>
#include <share.h>
#include <sys/stat.h>
#else
#include <sys/fsuid.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

#include "config/ini_files.h"
#include "tests/host/module_readings.h"
#include "tests/support/case_name.h"
#include "tools/plugin-host/check/check.h"
#include "tools/plugin-host/check/codes.h"

namespace {

using namespace std::string_literals; // "...\0..."s keeps the NUL bytes

// Builds little-endian UTF-16 by putting a zero byte after each character, so A becomes 41 00.
// That holds for ASCII input only. The result has an even length with or without the mark; the
// odd-length case adds its stray byte itself.
std::string utf16(std::string_view ascii, bool withMark)
{
    std::string out = withMark ? "\xFF\xFE" : "";
    for (const char c : ascii) {
        out.push_back(c);
        out.push_back('\0');
    }
    return out;
}

// Written under exactly this name, for cases about names that come close to an expected one. Such
// a file must be reported but not read in the expected one's place.
struct ExtraFile {
    std::string name;
    std::string bytes;
};

// States of the train layout that no file content can produce, so writeCase or UnreadableFile has
// to set them up on disk.
enum class Special : uint8_t { None, TrainLayoutIsFolder, TrainLayoutUnreadable };

// One vehicle folder and what the check must say about it. An absent optional means the file is
// not written at all, while an empty string writes an empty file. The codes are compared as one
// whole string, so their order and their repeats count. The printed text is only searched for, so
// a fragment is enough and an empty one matches any report.
struct VehicleCase {
    const char* name;
    std::optional<std::string> cabOptions; // OLM_CT.ini, or none
    std::optional<std::string> trainLayout; // MainCircuit.ini, or none
    std::string codes; // flagged, in report order
    std::string printed = {}; // a line of the text report, or empty
    std::vector<ExtraFile> beside = {};
    Special special = Special::None;
};

// GoogleTest finds this through the argument's namespace, so it must stay beside VehicleCase.
// Without it a failing case would be shown as a dump of the object's bytes.
void PrintTo(const VehicleCase& c, std::ostream* out)
{
    *out << c.name;
}

// A long value that is still finite: 255 nines round to the same double as 1e255, which is why its
// case expects 1e+255. It must be defined above kCases, which copies it during static
// initialisation.
const std::string kNines(255, '9');

// Each row is used twice, for the report's codes and for the loaded module's behaviour. Integers
// are expected to wrap at 32 bits before any limit applies: 4294967297 is 2^32 + 1 and reads 1,
// while -1 reads 4294967295 and so gives 4 units. A remark after the two dashes is not in itself a
// finding, as 1e308 shows. The Ctrl-Z literal is split before its 7 because a hex escape would
// otherwise swallow that digit.
const VehicleCase kCases[] = {
    // What the module reads right is not flagged.
    {"NoFiles", std::nullopt, std::nullopt, "", "    [unit] UnitCount (not set): reads 2 (default), so 2 units"},
    {"PlainValues", "[Index]\nPPwr=10\nTimsADCg=20\n[Meter]\nDelay=0\nACDC=1\n",
        "[unit]\nUnitCount=3\nPanDist1=20\nPanDist2=120.5\nPanDist3=220\n", "",
        "    [unit] PanDist2 = \"120.5\" (line 4): reads 120.5 m"},
    {"OffsetsBeyondUnitCountAreInformation", std::nullopt, "[unit]\nUnitCount=1\nPanDist1=30\nPanDist2=100\n", "",
        "    [unit] PanDist2 = \"100\" (line 4): not read, the train has 1 unit"},
    {"PanelEdges", "[Index]\nPPwr=0\nTimsADCg=255\n", std::nullopt, ""},
    {"PanelBesideModuleOutputs", "[Index]\nPPwr=59\nTimsADCg=81\n", std::nullopt, ""},
    {"CommentLines", "; panel\n[Index]\n# power\nPPwr=7\n", "[unit]\n;UnitCount=9\nUnitCount=3\n", ""},
    {"HexIsANumber", "[Index]\nPPwr=0x10\n", std::nullopt, "", "    [Index] PPwr = \"0x10\" (line 2): reads 16"},
    // Reads other than a glance suggests.
    {"PowerIndexBeyondPanel", "[Index]\nPPwr=300\n", std::nullopt, "panel-out-of-range",
        "    [Index] PPwr = \"300\" (line 2): reads 300 --"},
    {"PowerIndexOneBeyondPanel", "[Index]\nPPwr=256\n", std::nullopt, "panel-out-of-range"},
    {"GuidanceIndexNegative", "[Index]\nTimsADCg=-1\n", std::nullopt, "panel-out-of-range",
        "    [Index] TimsADCg = \"-1\" (line 2): reads -1 --"},
    {"OffsetBeyondAnyTrain", std::nullopt, "[unit]\nPanDist1=1e100\n", "offset-out-of-order",
        "    [unit] PanDist1 = \"1e100\" (line 2): reads 1e+100 m --"},
    {"OffsetNearTheLargestNumber", std::nullopt, "[unit]\nUnitCount=1\nPanDist1=1e308\n", "",
        "    [unit] PanDist1 = \"1e308\" (line 3): reads 1e+308 m --"},
    {"OffsetOf255Nines", std::nullopt, "[unit]\nUnitCount=1\nPanDist1=" + kNines + "\n", "", ": reads 1e+255 m --"},
    {"OffsetBeyondTheLargestNumber", std::nullopt, "[unit]\nUnitCount=1\nPanDist1=1e400\n", "offset-not-finite",
        ": reads inf m --"},
    {"OffsetBeyondTheLargestNegative", std::nullopt, "[unit]\nUnitCount=1\nPanDist1=-1e400\n", "offset-not-finite",
        ": reads -inf m --"},
    // Typos.
    {"UnknownKey", std::nullopt, "[unit]\nPanDst1=40\n", "unknown-key"},
    {"UnknownMeterKey", "[Meter]\nACDCC=0\n", std::nullopt, "unknown-key"},
    {"UnknownSectionUnits", std::nullopt, "[units]\nUnitCount=3\n", "unknown-section"},
    {"UnknownSectionIndx", "[Indx]\nPPwr=7\n", std::nullopt, "unknown-section"},
    {"UnknownSectionMetre", "[Metre]\nDelay=0\n", std::nullopt, "unknown-section"},
    {"KeyOfTheOtherFile", "[Index]\nUnitCount=3\n", std::nullopt, "unknown-key"},
    {"SectionOfTheOtherFile", "[unit]\nUnitCount=3\n", std::nullopt, "unknown-section"},
    {"SectionNamedLikeAComment", "[;Meter]\nDelay=0\n", std::nullopt, "unknown-section"},
    {"SectionWithoutItsBracket", "[Index\nPPwr=7\n[Meter]\nDelay=0\n", std::nullopt,
        "unknown-section line-outside-section"},
    {"KeyBeforeAnySection", std::nullopt, "UnitCount=3\n[unit]\nPanDist1=50\n", "line-outside-section"},
    // Lines the first of their kind shadows.
    {"SecondSection", std::nullopt, "[unit]\nUnitCount=3\n[unit]\nPanDist1=40\nUnitCount=4\n",
        "shadowed-section shadowed-section shadowed-section"},
    {"KeyTwice", std::nullopt, "[unit]\nUnitCount=3\nunitcount=4\n", "shadowed-key",
        "    [unit] UnitCount = \"3\" (line 2): reads 3, so 3 units"},
    {"KeyWithoutEqualsFirst", std::nullopt, "[unit]\nPanDist1\nPanDist1=5\n", "no-equals shadowed-key",
        "    [unit] PanDist1 (line 2, no `=`): reads 60 m (default)"},
    {"CtrlZMakesASectionLine", std::nullopt, "[unit]\nUnitCount=3\n\x1A[unit]\nPanDist1=7\n",
        "shadowed-section shadowed-section"},
    // Lines that are no key lines.
    {"NoEquals", std::nullopt, "[unit]\nPanDist1 10\nPanDist2:20\n", "no-equals no-equals"},
    // Text after a number.
    {"UnitCountWithAWord", std::nullopt, "[unit]\nUnitCount=3 units\n", "text-after-number",
        ": reads 3, so 3 units --"},
    {"GuidanceWithALetter", "[Index]\nTimsADCg=248x\n", std::nullopt, "text-after-number", ": reads 248 --"},
    {"UnitCountWithAnExponent", std::nullopt, "[unit]\nUnitCount=1e1\n", "not-a-whole-number",
        ": reads 1, so 1 unit --"},
    {"UnitCountWithAFraction", std::nullopt, "[unit]\nUnitCount=3.9\n", "not-a-whole-number",
        ": reads 3, so 3 units --"},
    {"CommentOnTheValueLine", "[Meter]\nDelay=0 ; no easing\n", std::nullopt, "comment-in-value", ": reads 0, so off"},
    {"DecimalComma", std::nullopt, "[unit]\nPanDist1=60,5\n", "decimal-comma", ": reads 60 m --"},
    {"OffsetWithAUnit", std::nullopt, "[unit]\nPanDist2=175.5m\n", "text-after-number", ": reads 175.5 m --"},
    {"TabsAreShownNotEchoed", std::nullopt, "[unit]\nUnitCount=3\tunits\n", "text-after-number",
        "    [unit] UnitCount = \"3\\tunits\" (line 2)"},
    {"NotANumber", std::nullopt, "[unit]\nUnitCount=two\n", "not-a-number", ": reads 0, so 1 unit --"},
    {"EmptyOffset", std::nullopt, "[unit]\nPanDist1=\n", "empty-value", ": reads 0 m --"},
    {"EmptyIndex", "[Index]\nPPwr=\n", std::nullopt, "empty-value", ": reads 2 (default) --"},
    {"CtrlZIsABlank", std::nullopt,
        "[unit]\nUnitCount=\x1A\nPanDist1=\x1A"
        "7\n",
        "empty-value", ": reads 2 (default), so 2 units --"},
    {"UnitCountAboveFour", std::nullopt, "[unit]\nUnitCount=9\n", "unit-count-out-of-range", ": reads 9, so 4 units"},
    {"UnitCountZero", std::nullopt, "[unit]\nUnitCount=0\n", "unit-count-out-of-range", ": reads 0, so 1 unit"},
    {"UnitCountNegative", std::nullopt, "[unit]\nUnitCount=-1\n", "unit-count-out-of-range",
        ": reads 4294967295, so 4 units"},
    // Numbers the read wraps or cuts.
    {"PowerIndexWraps", "[Index]\nPPwr=4294967298\n", std::nullopt, "number-wraps", ": reads 2 --"},
    {"UnitCountWraps", std::nullopt, "[unit]\nUnitCount=4294967297\n", "number-wraps", ": reads 1, so 1 unit --"},
    {"IntegerBeyondTheRead", std::nullopt, "[unit]\nUnitCount=000000000000000000000000000003\n", "value-too-long",
        ": reads 0, so 1 unit --"},
    {"QuotedIntegerOneShortOfTheRead", std::nullopt, "[unit]\nUnitCount=\"" + std::string(28, '0') + "3\"\n",
        "value-too-long", ": reads 0, so 1 unit --"},
    // Panel indices.
    {"PowerOnAModuleOutput", "[Index]\nPPwr=73\n", std::nullopt, "panel-module-output"},
    {"GuidanceOnAModuleOutput", "[Index]\nTimsADCg=80\n", std::nullopt, "panel-module-output"},
    {"ModuleOutputEdges", "[Index]\nPPwr=60\nTimsADCg=83\n", std::nullopt, "panel-module-output panel-module-output"},
    {"SameIndexForBoth", "[Index]\nPPwr=10\nTimsADCg=10\n", std::nullopt, "panel-same-index"},
    // Pantograph offsets that may be meant.
    {"PantographAheadOfTheUnitInFront", std::nullopt, "[unit]\nPanDist1=100\nPanDist2=50\n", "offset-out-of-order"},
    {"TwoUnitsAtOnePlace", std::nullopt, "[unit]\nUnitCount=3\nPanDist1=60\nPanDist2=60\nPanDist3=200\n",
        "offset-repeated"},
    {"NegativeOffset", std::nullopt, "[unit]\nPanDist1=-5\n", "offset-negative", ": reads -5 m --"},
    // Files that are not what they seem.
    {"TrainLayoutIsAFolder", std::nullopt, std::nullopt, "not-a-file",
        "  MainCircuit.ini: a folder, so every key reads as its default", {}, Special::TrainLayoutIsFolder},
    {"TrainLayoutTooLarge", std::nullopt, "[unit]\nUnitCount=3\n;" + std::string(1 << 20, '-') + "\n", "file-too-large",
        "  MainCircuit.ini: larger than the module reads, so every key reads as its default"},
    {"TrainLayoutUnreadable", std::nullopt, "[unit]\nUnitCount=3\n", "unreadable-file",
        "  MainCircuit.ini: cannot read (permission denied), so every key reads as its default", {},
        Special::TrainLayoutUnreadable},
    {"Utf16WithoutByteOrderMark", std::nullopt, utf16("[unit]\r\nUnitCount=3\r\n", false), "utf16-without-bom",
        ": reads 2 (default), so 2 units"},
    {"Utf16WithByteOrderMark", std::nullopt, utf16("[unit]\r\nUnitCount=3\r\n", true), "", ": reads 3, so 3 units"},
    {"Utf16OfOddLength", std::nullopt, utf16("[unit]\r\nUnitCount=3\r\n\r\n", true) + "\n", "odd-length-utf16"},
    {"NoSectionAtAll", std::nullopt, "UnitCount=3\nPanDist1=50\n", "no-section"},
    {"BinaryJunk", std::nullopt, "\x89PNG\r\n\x1A\n\0\0\0\rIHDR\0\0\x01\0\xFF\xD8"s, "no-section"},
    {"EmptyFile", "", "", ""},
    {"NameInOtherCase", std::nullopt, std::nullopt, "near-miss-file-name", "", {{"maincircuit.ini", "[unit]\n"}}},
    {"NamesAsAWindowsEditorSavesThem", std::nullopt, std::nullopt, "near-miss-file-name near-miss-file-name", "",
        {{"OLM_CT.INI.txt", "[Index]\n"}, {"MainCircuit.ini.txt", "[unit]\n"}}},
};

// Keeps a file unreadable to this process while it lives, if the case asks for
// it: on POSIX its mode cleared, and a root process checks files as nobody
// meanwhile; on Windows it is held open without sharing.
class UnreadableFile {
public:
    // Needs the layout file to exist, so it is built after writeCase, and it must be alive while
    // the file is read. The tests declare it after the scratch folder, so it is destroyed first
    // and the folder is cleaned up with the process's own rights.
    UnreadableFile(const ScratchFolder& folder, const VehicleCase& c)
        : active_(c.special == Special::TrainLayoutUnreadable)
    {
        // The other cases leave file modes and the process's identity alone, and the destructor
        // tests the same flag.
        if (!active_)
            return;
        const std::filesystem::path file = folder.path() / kTrainLayoutFileName;
#if defined(_WIN32)
        // Denying both read and write sharing makes other opens of the file fail for as long as
        // this handle stays open, even within this process.
        _wsopen_s(&handle_, file.c_str(), _O_RDONLY, _SH_DENYRW, _S_IREAD);
#else
        ::chmod(file.c_str(), 0);
        // The scratch folder is its owner's alone; the stand-in user must reach the file to be refused it.
        ::chmod(folder.path().c_str(), 0755);
        // Root ignores file modes, so clearing the mode alone would not stop it from reading. Only
        // the identity used for file access changes, and it changes last because the new one could
        // not alter the modes above.
        if (::geteuid() == 0)
            ::setfsuid(65534);
#endif
    }
    // Undoes what would outlast the object: the open handle or the borrowed identity. The file's
    // cleared mode can stay, since deleting a file depends on the rights to its folder.
    ~UnreadableFile()
    {
        if (!active_)
            return;
#if defined(_WIN32)
        if (handle_ >= 0)
            _close(handle_);
#else
        if (::geteuid() == 0)
            ::setfsuid(0);
#endif
    }
    // A copy's destructor would close the handle or restore the identity while the first object
    // still needs them.
    UnreadableFile(const UnreadableFile&) = delete;
    UnreadableFile& operator=(const UnreadableFile&) = delete;

private:
    bool active_;
    // Stays -1 when no file is open, which the Windows destructor checks. The POSIX branches do
    // not use it, hence the attribute.
    [[maybe_unused]] int handle_ = -1;
};

// Fills an empty scratch folder from the row. The special states need care in their order: the
// folder case must leave trainLayout unset, because a file and a folder cannot share one name, and
// the unreadable case needs the file written here first.
void writeCase(const ScratchFolder& folder, const VehicleCase& c)
{
    if (c.cabOptions)
        folder.write(kCabOptionsFileName, *c.cabOptions);
    if (c.trainLayout)
        folder.write(kTrainLayoutFileName, *c.trainLayout);
    for (const ExtraFile& file : c.beside)
        folder.write(file.name, file.bytes);
    if (c.special == Special::TrainLayoutIsFolder)
        std::filesystem::create_directory(folder.path() / kTrainLayoutFileName);
}

// Joins the codes with single spaces, keeping report order and repeats, so two lines without an
// equals sign give no-equals no-equals. A report without findings gives an empty string, just as a
// row that expects none has it.
std::string codesOf(const FolderReport& report)
{
    std::string codes;
    for (const CheckFinding& finding : report.findings) {
        if (!codes.empty())
            codes += ' ';
        codes += finding.code->name;
    }
    return codes;
}

// Looks through the files in turn and returns a reference into the report, so the report must
// outlive the result. A missing key throws, which fails the test at once instead of letting it
// compare a made-up value.
const KeyReading& keyOf(const FolderReport& report, ConfigKeyId id)
{
    for (const FileReport& file : report.files)
        for (const KeyReading& key : file.keys)
            if (key.id == id)
                return key;
    throw std::logic_error("no such key in the report");
}

// Takes the value in effect, not the text in the file. For UnitCount that has to be the limited
// count, 4 for a setting of 9 or -1: it bounds a loop over the units, and 4294967295 would make
// stoi throw.
int32_t printedInteger(const FolderReport& report, ConfigKeyId id)
{
    return std::stoi(keyOf(report, id).value);
}

// Reads the number back without regard to locale, inf and -inf included. The whole text must be
// used up and must give back the same double, because unitAt tells neighbouring doubles apart. On
// a parse error the failure is recorded and 0 is returned, so the test carries on.
double printedOffset(const KeyReading& key)
{
    double value = 0.0;
    const std::string& text = key.value;
    const auto result = std::from_chars(text.data(), text.data() + text.size(), value);
    EXPECT_TRUE(result.ec == std::errc() && result.ptr == text.data() + text.size()) << text;
    return value;
}

// The index as the module can read it: nothing outside the panel.
std::vector<int32_t> inPanel(int32_t index)
{
    // An index such as 300 or -1 becomes an empty list, which is what a scan of the panel yields
    // when no index has an effect.
    return index >= 0 && index < kPanelSize ? std::vector<int32_t>{index} : std::vector<int32_t>{};
}

// Takes the parameter through WithParamInterface because ModuleReadings already brings in the
// GoogleTest fixture base; TestWithParam would add a second one.
class VehicleCheck : public ModuleReadings, public testing::WithParamInterface<VehicleCase> {
protected:
    // Compares the report with behaviour, since the module's exports do not reveal its settings.
    // The power scan is the slow part: two runs of 20 frames, 40 in all, for every panel index.
    void expectCabOptionsAsPrinted(const FolderReport& report)
    {
        // Comparing whole lists catches an index that works without being printed as well as a
        // printed one that does not work.
        EXPECT_EQ(powerIndicesSeen(), inPanel(printedInteger(report, kPowerPanelKey)));
        EXPECT_EQ(guidanceIndicesSeen(), inPanel(printedInteger(report, kChangeoverGuidanceKey)));
        // The report gives switches as on or off, so the word is turned into a truth value to set
        // beside what the module does.
        const bool separate = keyOf(report, kAcDcMetersKey).value == "on";
        EXPECT_EQ(separateMeters(), separate);
        if (separate) { // the easing shows only on separate meters
            EXPECT_EQ(needlesEase(), keyOf(report, kMeterDelayKey).value == "on");
        }
    }

    // Every unit stands where its offset is printed; no unit stands where an
    // offset the module does not read would put it.
    void expectTrainLayoutAsPrinted(const FolderReport& report)
    {
        // With UnitCount=1, PanDist1=30 and PanDist2=100, a unit must be found at 30, and none at
        // 100 or at the defaults of slots 2 to 4. The casts below rely on the four PanDist ids
        // being consecutive, starting at kPanDist1Key.
        const int32_t units = printedInteger(report, kUnitCountKey);
        std::vector<double> printed;
        for (int32_t slot = 0; slot < units; ++slot) {
            printed.push_back(printedOffset(keyOf(report, static_cast<ConfigKeyId>(kPanDist1Key + slot))));
            EXPECT_TRUE(unitAt(printed.back())) << "unit " << slot + 1 << " at " << printed.back();
        }
        // Slots past the unit count are set aside by the module, so neither the default nor the
        // text in the file may place a unit. This would expose a module that runs more units than
        // the report says.
        for (int32_t slot = units; slot < 4; ++slot) {
            const auto id = static_cast<ConfigKeyId>(kPanDist1Key + slot);
            const KeyReading& key = keyOf(report, id);
            for (const double unread : {parseDecimal(kConfigKeys[id].defaultText), parseDecimal(key.text)}) {
                // An unread offset can equal one that is read, and then a unit rightly stands
                // there, so that point proves nothing and is skipped.
                if (std::find(printed.begin(), printed.end(), unread) == printed.end()) {
                    EXPECT_FALSE(unitAt(unread)) << "no unit " << slot + 1 << " at " << unread;
                }
            }
        }
    }
};

// Judges the report alone, with no module loaded. The full text goes into the failure messages, so
// a wrong code can be understood without running the check by hand.
TEST_P(VehicleCheck, FlagsEachMistakeWithItsCode)
{
    const VehicleCase& c = GetParam();
    ScratchFolder folder("check");
    writeCase(folder, c);
    // Has to come before the check, and stays alive to the end of the test.
    const UnreadableFile unreadable(folder, c);
    const FolderReport report = checkVehicleFolder(folder.path());
    const std::string text = formatCheckText(report);
    EXPECT_EQ(codesOf(report), c.codes) << text;
    EXPECT_NE(text.find(c.printed), std::string::npos) << text;
    // For a folder that could be checked, one finding of whatever severity is enough for status 1.
    EXPECT_EQ(checkExitStatus({report}), c.codes.empty() ? 0 : 1);
    EXPECT_EQ(text.find('\t'), std::string::npos) << "a tab reaches the terminal";
}

// Holds the report against the module itself. Load is called while the unreadable state is in
// force, so module and check face the same file; loadPlugin comes earlier and still has normal
// access.
TEST_P(VehicleCheck, PrintsTheValuesTheModuleUses)
{
    const VehicleCase& c = GetParam();
    ScratchFolder folder("check");
    writeCase(folder, c);
    loadPlugin(folder.path());
    const UnreadableFile unreadable(folder, c);
    const FolderReport report = checkVehicleFolder(folder.path());
    host().Load();
    expectCabOptionsAsPrinted(report);
    expectTrainLayoutAsPrinted(report);
}

// Every row becomes one test of each kind above, so a new row must state codes and text that also
// agree with how the module behaves.
INSTANTIATE_TEST_SUITE_P(Host, VehicleCheck, testing::ValuesIn(kCases), caseName);

// Counts the folder's entries after a check that has something to flag, so a report or a repaired
// copy left behind would show.
TEST(CheckCommand, NeverWrites)
{
    ScratchFolder folder("check");
    folder.write(kTrainLayoutFileName, "[unit]\nUnitCount=9\n");
    checkVehicleFolder(folder.path());
    // The layout and the scratch folder's own owner file.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder.path()), {}), 2);
}

#if !defined(_WIN32)
// A named pipe would hold an open() until a writer came, a link to
// /dev/zero would read until memory ran out: neither is opened.
TEST(CheckCommand, SpecialFilesAreNotOpened)
{
    ScratchFolder folder("check");
    // Asserted, because without the pipe the rest of the test would say nothing about special
    // files.
    ASSERT_EQ(::mkfifo((folder.path() / kTrainLayoutFileName).c_str(), 0644), 0);
    // The link has to be judged by the device it leads to. Both paths then get the same code as a
    // folder in the file's place.
    std::filesystem::create_symlink("/dev/zero", folder.path() / kCabOptionsFileName);
    const FolderReport report = checkVehicleFolder(folder.path());
    EXPECT_EQ(codesOf(report), "not-a-file not-a-file") << formatCheckText(report);
}
#endif

// A path that cannot be checked sets problem instead of adding a finding, and leads to exit status
// 2 rather than 1. Giving the INI file itself is told apart from a missing path, so that the
// message can say what to pass.
TEST(CheckCommand, SaysWhyAFolderCannotBeChecked)
{
    ScratchFolder folder("check");
    folder.write(kTrainLayoutFileName, "[unit]\n");
    const FolderReport missing = checkVehicleFolder(folder.path() / "no-such-folder");
    EXPECT_EQ(missing.problem, "no such folder");
    const FolderReport file = checkVehicleFolder(folder.path() / kTrainLayoutFileName);
    EXPECT_NE(file.problem.find("give the folder that holds the INI files"), std::string::npos) << file.problem;
    EXPECT_EQ(checkExitStatus({file}), 2);
}

// The gravest result decides: 0 for no findings, 1 for findings, 2 for a folder that could not be
// checked.
TEST(CheckCommand, ExitStatusCoversEveryFolder)
{
    ScratchFolder clean("check");
    ScratchFolder flagged("check");
    flagged.write(kTrainLayoutFileName, "[units]\n");
    const FolderReport a = checkVehicleFolder(clean.path());
    const FolderReport b = checkVehicleFolder(flagged.path());
    const FolderReport missing = checkVehicleFolder(clean.path() / "none");
    EXPECT_EQ(checkExitStatus({a}), 0);
    EXPECT_EQ(checkExitStatus({a, b}), 1);
    // The missing folder stands in the middle, so a status taken from just the first or the last
    // report would fail here.
    EXPECT_EQ(checkExitStatus({b, missing, a}), 2);
}

// Ties the shipped INI files to the rules of the check: a change to either that makes a default
// look like a mistake fails here.
TEST(CheckCommand, ShippedDefaultsFlagNothing)
{
    const FolderReport report = checkVehicleFolder(std::filesystem::path(MC_SOURCE_DIR) / "package");
    EXPECT_TRUE(report.findings.empty()) << formatCheckText(report);
    EXPECT_EQ(checkExitStatus({report}), 0);
}

// Each folder has one mistake in a different file, which shows that folders keep the order they
// were given in and that findings stay with their own folder.
TEST(CheckCommand, JsonHoldsEveryFindingOfEveryFolder)
{
    ScratchFolder first("check");
    ScratchFolder second("check");
    first.write(kCabOptionsFileName, "[Index]\nPPwr=300\n");
    second.write(kTrainLayoutFileName, "[unit]\nPanDst1=40\n");
    const nlohmann::json document
        = nlohmann::json::parse(formatCheckJson({checkVehicleFolder(first.path()), checkVehicleFolder(second.path())}));
    // Asserted before any element is read, since indexing a const JSON value past its end or by a
    // missing key is undefined.
    ASSERT_EQ(document["folders"].size(), 2u);
    const nlohmann::json& power = document["folders"][0]["findings"][0];
    EXPECT_EQ(power["file"], (first.path() / kCabOptionsFileName).generic_string());
    EXPECT_EQ(power["line"], 2);
    EXPECT_EQ(power["key"], "[Index] PPwr");
    EXPECT_EQ(power["text"], "PPwr=300");
    EXPECT_EQ(power["value"], "300");
    EXPECT_EQ(power["code"], "panel-out-of-range");
    EXPECT_EQ(power["severity"], "error");
    EXPECT_NE(power["message"].get<std::string>().find("beacon 704"), std::string::npos);
    EXPECT_EQ(document["folders"][1]["findings"][0]["code"], "unknown-key");
    // The layout is the second file even though this folder has no cab options, so an absent file
    // keeps its place in the list. The misspelt PanDst1 sets nothing, and PanDist1 therefore shows
    // its default of 60.
    EXPECT_EQ(document["folders"][1]["files"][1]["keys"][1]["value"], "60");
    // The total runs over all folders, one error from each.
    EXPECT_EQ(document["errors"], 2);
}

// Every code an author may meet is explained in the manuals.
TEST(CheckCommand, EveryCodeIsDocumented)
{
    // All the manuals are joined into one text, so a code may be explained in whichever of them
    // suits it.
    std::string manuals;
    for (const auto& entry : std::filesystem::directory_iterator(std::filesystem::path(MC_SOURCE_DIR) / "docs")) {
        std::ifstream in(entry.path(), std::ios::binary);
        manuals += std::string(std::istreambuf_iterator<char>(in), {});
    }
    // Only codes listed in kAllCodes are looked up, so a new code has to be added there to be
    // covered.
    for (const CheckCode* code : check::kAllCodes) {
        // The backticks on both sides make the search match the exact code, not a longer word that
        // happens to contain it.
        const std::string quoted = std::string(1, '`').append(code->name).append(1, '`');
        EXPECT_NE(manuals.find(quoted), std::string::npos) << code->name;
    }
}

} // namespace
