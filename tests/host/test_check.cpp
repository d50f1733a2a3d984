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
#include <fcntl.h>
#include <linux/capability.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>
#endif

#include "config/ini_files.h"
#include "tests/host/module_readings.h"
#include "tests/support/case_name.h"
#include "tools/plugin-host/check/check.h"
#include "tools/plugin-host/check/codes.h"

namespace {

using namespace std::string_literals; // "...\0..."s keeps the NUL bytes

std::string utf16(std::string_view ascii, bool withMark)
{
    std::string out = withMark ? "\xFF\xFE" : "";
    for (const char c : ascii) {
        out.push_back(c);
        out.push_back('\0');
    }
    return out;
}

struct ExtraFile {
    std::string name;
    std::string bytes;
};

enum class Special : uint8_t { None, TrainLayoutIsFolder, TrainLayoutUnreadable, NoModule };

struct VehicleCase {
    const char* name;
    std::optional<std::string> cabOptions; // OLM_CT.ini, or none
    std::optional<std::string> trainLayout; // MainCircuit.ini, or none
    std::string codes; // flagged, in report order
    std::string printed = {}; // a line of the text report, or empty
    std::vector<ExtraFile> beside
        = {}; // by their paths from the vehicle folder: `ini/MainCircuit.ini`, `../OLM_CT.ini`
    Special special = Special::None;
};

void PrintTo(const VehicleCase& c, std::ostream* out)
{
    *out << c.name;
}

const std::string kNines(255, '9');

const VehicleCase kCases[] = {
    // What the module reads right is not flagged.
    {"NoFiles", std::nullopt, std::nullopt, "", "    [unit] UnitCount (not set): reads 2 (default), so 2 units"},
    {"PlainValues", "[Index]\nPPwr=10\nTimsADCg=20\n[Meter]\nDelay=0\nACDC=1\n",
        "[unit]\nUnitCount=3\nPanDist1=20\nPanDist2=120.5\nPanDist3=220\n", "",
        "    [unit] PanDist2 = \"120.5\" (line 4): reads 120.5 m"},
    {"OffsetsBeyondTheUnitCount", std::nullopt, "[unit]\nUnitCount=1\nPanDist1=30\nPanDist2=100\n", "offset-not-read",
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
    {"OffsetBeyondAnyTrain", std::nullopt, "[unit]\nPanDist1=1e100\n", "offset-too-long offset-out-of-order",
        "    [unit] PanDist1 = \"1e100\" (line 2): reads 1e+100 m --"},
    {"OffsetNearTheLargestNumber", std::nullopt, "[unit]\nUnitCount=1\nPanDist1=1e308\n", "offset-too-long",
        "    [unit] PanDist1 = \"1e308\" (line 3): reads 1e+308 m --"},
    {"OffsetOf255Nines", std::nullopt, "[unit]\nUnitCount=1\nPanDist1=" + kNines + "\n", "offset-too-long",
        ": reads 1e+255 m --"},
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
    {"NameInOtherCase", std::nullopt, std::nullopt, "file-name-case",
        "maincircuit.ini differs from MainCircuit.ini only in case: the Windows module reads it, a Linux build of the"
        " module does not; rename it MainCircuit.ini",
        {{"maincircuit.ini", "[unit]\nUnitCount=3\n"}}},
    {"CabOptionsNameInOtherCase", std::nullopt, std::nullopt, "file-name-case", "rename it OLM_CT.ini",
        {{"olm_ct.ini", "[Meter]\nACDC=0\n"}}},
#if !defined(_WIN32)
    {"NameInOtherCaseBesideTheExactName", std::nullopt, "[unit]\n", "near-miss-file-name", "",
        {{"maincircuit.ini", "[unit]\n"}}},
#endif
    {"NamesAsAWindowsEditorSavesThem", std::nullopt, std::nullopt, "near-miss-file-name near-miss-file-name", "",
        {{"OLM_CT.INI.txt", "[Index]\n"}, {"MainCircuit.ini.txt", "[unit]\n"}}},
    // The folder as the simulator sees it: the module reads only the folder that holds it.
    {"NoModule", "[Index]\nPPwr=7\n", std::nullopt, "no-module",
        "/My EMU/MainCircuit.dll: warning [no-module]: no MainCircuit.dll in this folder", {}, Special::NoModule},
    {"ModuleOfAnotherName", std::nullopt, std::nullopt, "no-module",
        "found MainCircuit64.dll: if that is the module under another name, it reads the files here",
        {{"MainCircuit64.dll", ""}}, Special::NoModule},
    {"ModuleInASubfolder", std::nullopt, std::nullopt, "no-module",
        "found plugin/MainCircuit.dll, which reads the INI files beside it", {{"plugin/MainCircuit.dll", ""}},
        Special::NoModule},
    {"TrainLayoutInASubfolder", std::nullopt, std::nullopt, "file-in-other-folder",
        "found ini/MainCircuit.ini: the module reads only the folder that holds MainCircuit.dll",
        {{"ini/MainCircuit.ini", "[unit]\nUnitCount=4\n"}}},
    {"CabOptionsBesideTheSimulator", std::nullopt, std::nullopt, "file-in-other-folder", "found ../OLM_CT.ini",
        {{"../OLM_CT.ini", "[Index]\nPPwr=7\n"}}},
    {"FilesHereAndAway", "[Index]\n", "[unit]\n", "", "", {{"../OLM_CT.ini", "[Index]\nPPwr=7\n"}}},
    // Offsets that do not fit the unit count.
    {"OffsetsForFewerUnits", std::nullopt, "[unit]\nUnitCount=4\nPanDist1=20\nPanDist2=120\n", "offset-missing",
        "PanDist3 and PanDist4 are not set: the module places the pantographs at 20 m, 120 m, 260 m (default) and"
        " 360 m (default)"},
    {"OffsetsForMoreUnits", std::nullopt,
        "[unit]\nUnitCount=2\nPanDist1=20\nPanDist2=120\nPanDist3=220\nPanDist4=320\n", "offset-not-read",
        "PanDist3 and PanDist4 are set, but the train has 2 units, so the module reads only PanDist1 and PanDist2 and"
        " places the pantographs at 20 m and 120 m; set UnitCount=4"},
    {"OffsetsForMoreUnitsThanTheDefault", std::nullopt, "[unit]\nPanDist1=20\nPanDist2=120\nPanDist3=220\n",
        "offset-not-read", "the train has 2 units (UnitCount's default)"},
    {"AllOffsetsByDefault", std::nullopt, "[unit]\nUnitCount=4\n", ""},
    // Offsets no train of the unit count is long enough for.
    {"OffsetsInMillimetres", std::nullopt, "[unit]\nPanDist1=60000\nPanDist2=160000\n",
        "offset-too-long offset-too-long", "millimetres written as metres? 60000 mm is 60 m"},
    {"OffsetAsFarBackAsTheLongestUnit", std::nullopt, "[unit]\nUnitCount=1\nPanDist1=400\n", ""},
    {"OffsetBeyondTheLongestUnits", std::nullopt, "[unit]\nUnitCount=1\nPanDist1=400.5\n", "offset-too-long",
        "farther back than any train of 1 unit is long (400 m at most); check the number"},
    {"OffsetInCentimetres", std::nullopt, "[unit]\nUnitCount=1\nPanDist1=4500\n", "offset-too-long",
        "centimetres written as metres? 4500 cm is 45 m"},
    // The meter options as the cab shows them.
    {"SeparateMetersByDefault", std::nullopt, std::nullopt, "",
        "    [Meter] ACDC (not set): reads 1 (default), so on: separate AC and DC voltmeters"},
    {"OneCommonMeter", "[Meter]\nACDC=0\n", std::nullopt, "",
        "reads 0, so off: both needles show one reading, a DC line's voltage or an AC line's as 1650 for each whole"
        " 22 kV, so an AC line below 22 kV reads 0"},
    {"MeterOptionAsAWord", "[Meter]\nACDC=true\n", std::nullopt, "not-a-number",
        "ACDC=true is not a number, so it reads 0, so off: both needles show one reading"},
    // Characters a terminal hides or shows like others, named.
    {"NoBreakSpaceInAName", std::nullopt, "[unit]\nUnitCount\xC2\xA0=4\n", "unknown-key",
        "did you mean UnitCount? The name holds U+00A0 NO-BREAK SPACE after \"UnitCount\""},
    {"NoBreakSpaceSavedAsAnsi", std::nullopt, "[unit]\nUnitCount\xA0=4\n", "unknown-key",
        "The name holds byte 0xA0 NO-BREAK SPACE in Windows-1252 after \"UnitCount\""},
    {"ZeroWidthSpaceBeforeANumber", std::nullopt, "[unit]\nUnitCount=\u200B4\n", "not-a-number",
        "; the value holds U+200B ZERO WIDTH SPACE at the start"},
    {"FullwidthDigit", std::nullopt, "[unit]\nUnitCount=\xEF\xBC\x94\n", "not-a-number",
        "U+FF14 FULLWIDTH DIGIT FOUR at the start"},
    {"MinusSignInAnOffset", std::nullopt, "[unit]\nPanDist1=\u22125\n", "not-a-number",
        "U+2212 MINUS SIGN at the start"},
    {"NoBreakSpaceAfterANumber", std::nullopt, "\xEF\xBB\xBF[unit]\nUnitCount=3\xC2\xA0\n", "text-after-number",
        "U+00A0 NO-BREAK SPACE after \"3\""},
    {"CyrillicLetterInASection", std::nullopt, "[un\xD1\x96t]\nUnitCount=3\n", "unknown-section",
        "U+0456 CYRILLIC SMALL LETTER BYELORUSSIAN-UKRAINIAN I after \"un\""},
    {"LettersBeyondAsciiAreNotNamed", std::nullopt, "[unit]\nUnitCount=3 Z\xC3\xBCge\n", "text-after-number",
        "the text after the number is ignored\n"},
};

// A case's vehicle folder lies in its scratch folder, so that files can lie above it too.
std::filesystem::path vehicleFolder(const ScratchFolder& folder)
{
    return folder.path() / "My EMU";
}

// Keeps a file unreadable to this process while it lives, if the case asks for
// it: on POSIX its mode cleared, and this thread gives up meanwhile the rights
// by which root reads any file (staying the owner of every folder on the way,
// wherever the temporary folder lies); on Windows it is held open without sharing.
class UnreadableFile {
public:
    UnreadableFile(const ScratchFolder& folder, const VehicleCase& c)
        : active_(c.special == Special::TrainLayoutUnreadable)
        , file_(vehicleFolder(folder) / kTrainLayoutFileName)
    {
        if (!active_)
            return;
#if defined(_WIN32)
        _wsopen_s(&handle_, file_.c_str(), _O_RDONLY, _SH_DENYRW, _S_IREAD);
#else
        ::chmod(file_.c_str(), 0);
        if (::syscall(SYS_capget, &header_, rights_) == 0) {
            __user_cap_data_struct without[2] = {rights_[0], rights_[1]};
            without[0].effective &= ~((1u << CAP_DAC_OVERRIDE) | (1u << CAP_DAC_READ_SEARCH));
            dropped_ = ::syscall(SYS_capset, &header_, without) == 0;
        }
#endif
    }
    ~UnreadableFile()
    {
        if (!active_)
            return;
#if defined(_WIN32)
        if (handle_ >= 0)
            _close(handle_);
#else
        if (dropped_)
            ::syscall(SYS_capset, &header_, rights_);
#endif
    }
    UnreadableFile(const UnreadableFile&) = delete;
    UnreadableFile& operator=(const UnreadableFile&) = delete;

    // Why the file can still be read, or empty when it cannot (or the case does not ask).
    std::string stillReadable() const
    {
#if defined(_WIN32)
        return {};
#else
        const int opened = active_ ? ::open(file_.c_str(), O_RDONLY | O_CLOEXEC) : -1;
        if (opened < 0)
            return {};
        ::close(opened);
        return "this process reads a file of mode 0 and cannot give up the right to (capset refused)";
#endif
    }

private:
    bool active_;
    std::filesystem::path file_;
#if defined(_WIN32)
    int handle_ = -1;
#else
    __user_cap_header_struct header_{_LINUX_CAPABILITY_VERSION_3, 0};
    __user_cap_data_struct rights_[2] = {};
    bool dropped_ = false;
#endif
};

// A stand-in for the module, for a check that does not load it.
void placeModule(const ScratchFolder& folder, const std::filesystem::path& vehicle = {})
{
    folder.write(vehicle / kPluginFileName, "");
}

// The case's files in its vehicle folder, and a stand-in for the module
// there unless the case has none or the real one is to go there.
void writeCase(const ScratchFolder& folder, const VehicleCase& c, bool withModule)
{
    const std::filesystem::path vehicle = vehicleFolder(folder).filename();
    std::filesystem::create_directory(folder.path() / vehicle);
    if (c.cabOptions)
        folder.write(vehicle / kCabOptionsFileName, *c.cabOptions);
    if (c.trainLayout)
        folder.write(vehicle / kTrainLayoutFileName, *c.trainLayout);
    for (const ExtraFile& file : c.beside) {
        std::filesystem::create_directories((folder.path() / vehicle / file.name).parent_path());
        folder.write(vehicle / file.name, file.bytes);
    }
    if (c.special == Special::TrainLayoutIsFolder)
        std::filesystem::create_directory(folder.path() / vehicle / kTrainLayoutFileName);
    if (withModule && c.special != Special::NoModule)
        placeModule(folder, vehicle);
}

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

const KeyReading& keyOf(const FolderReport& report, ConfigKeyId id)
{
    for (const FileReport& file : report.files)
        for (const KeyReading& key : file.keys)
            if (key.id == id)
                return key;
    throw std::logic_error("no such key in the report");
}

int32_t printedInteger(const FolderReport& report, ConfigKeyId id)
{
    return std::stoi(keyOf(report, id).value);
}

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
    return index >= 0 && index < kPanelSize ? std::vector<int32_t>{index} : std::vector<int32_t>{};
}

class VehicleCheck : public ModuleReadings, public testing::WithParamInterface<VehicleCase> {
protected:
    void expectCabOptionsAsPrinted(const FolderReport& report)
    {
        EXPECT_EQ(powerIndicesSeen(), inPanel(printedInteger(report, kPowerPanelKey)));
        EXPECT_EQ(guidanceIndicesSeen(), inPanel(printedInteger(report, kChangeoverGuidanceKey)));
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
        const int32_t units = printedInteger(report, kUnitCountKey);
        std::vector<double> printed;
        for (int32_t slot = 0; slot < units; ++slot) {
            printed.push_back(printedOffset(keyOf(report, static_cast<ConfigKeyId>(kPanDist1Key + slot))));
            EXPECT_TRUE(unitAt(printed.back())) << "unit " << slot + 1 << " at " << printed.back();
        }
        for (int32_t slot = units; slot < 4; ++slot) {
            const auto id = static_cast<ConfigKeyId>(kPanDist1Key + slot);
            const KeyReading& key = keyOf(report, id);
            for (const double unread : {parseDecimal(kConfigKeys[id].defaultText), parseDecimal(key.text)}) {
                if (std::find(printed.begin(), printed.end(), unread) == printed.end()) {
                    EXPECT_FALSE(unitAt(unread)) << "no unit " << slot + 1 << " at " << unread;
                }
            }
        }
    }
};

TEST_P(VehicleCheck, FlagsEachMistakeWithItsCode)
{
    const VehicleCase& c = GetParam();
    ScratchFolder folder("check");
    writeCase(folder, c, true);
    const UnreadableFile unreadable(folder, c);
    if (const std::string why = unreadable.stillReadable(); !why.empty())
        GTEST_SKIP() << why;
    const FolderReport report = checkVehicleFolder(vehicleFolder(folder));
    const std::string text = formatCheckText(report);
    EXPECT_EQ(codesOf(report), c.codes) << text;
    EXPECT_NE(text.find(c.printed), std::string::npos) << text;
    EXPECT_EQ(checkExitStatus({report}), c.codes.empty() ? 0 : 1);
    EXPECT_EQ(text.find('\t'), std::string::npos) << "a tab reaches the terminal";
}

TEST_P(VehicleCheck, PrintsTheValuesTheModuleUses)
{
    const VehicleCase& c = GetParam();
    ScratchFolder folder("check");
    writeCase(folder, c, false);
    loadPlugin(vehicleFolder(folder));
    const UnreadableFile unreadable(folder, c);
    if (const std::string why = unreadable.stillReadable(); !why.empty())
        GTEST_SKIP() << why;
    const FolderReport report = checkVehicleFolder(vehicleFolder(folder));
    host().Load();
    expectCabOptionsAsPrinted(report);
    expectTrainLayoutAsPrinted(report);
}

INSTANTIATE_TEST_SUITE_P(Host, VehicleCheck, testing::ValuesIn(kCases), caseName);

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
    placeModule(folder);
    ASSERT_EQ(::mkfifo((folder.path() / kTrainLayoutFileName).c_str(), 0644), 0);
    std::filesystem::create_symlink("/dev/zero", folder.path() / kCabOptionsFileName);
    const FolderReport report = checkVehicleFolder(folder.path());
    EXPECT_EQ(codesOf(report), "not-a-file not-a-file") << formatCheckText(report);
}
#endif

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

TEST(CheckCommand, ExitStatusCoversEveryFolder)
{
    ScratchFolder clean("check");
    ScratchFolder flagged("check");
    placeModule(clean);
    flagged.write(kTrainLayoutFileName, "[units]\n");
    const FolderReport a = checkVehicleFolder(clean.path());
    const FolderReport b = checkVehicleFolder(flagged.path());
    const FolderReport missing = checkVehicleFolder(clean.path() / "none");
    EXPECT_EQ(checkExitStatus({a}), 0);
    EXPECT_EQ(checkExitStatus({a, b}), 1);
    EXPECT_EQ(checkExitStatus({b, missing, a}), 2);
}

TEST(CheckCommand, ShippedDefaultsFlagNothing)
{
    ScratchFolder folder("check");
    placeModule(folder);
    for (const char* name : {kCabOptionsFileName, kTrainLayoutFileName})
        std::filesystem::copy_file(std::filesystem::path(MC_SOURCE_DIR) / "package" / name, folder.path() / name);
    const FolderReport report = checkVehicleFolder(folder.path());
    EXPECT_TRUE(report.findings.empty()) << formatCheckText(report);
    EXPECT_EQ(checkExitStatus({report}), 0);
}

TEST(CheckCommand, JsonHoldsEveryFindingOfEveryFolder)
{
    ScratchFolder first("check");
    ScratchFolder second("check");
    placeModule(first);
    placeModule(second);
    first.write(kCabOptionsFileName, "[Index]\nPPwr=300\n");
    second.write(kTrainLayoutFileName, "[unit]\nPanDst1=40\n");
    const nlohmann::json document
        = nlohmann::json::parse(formatCheckJson({checkVehicleFolder(first.path()), checkVehicleFolder(second.path())}));
    ASSERT_EQ(document["folders"].size(), 2u);
    const nlohmann::json& power = document["folders"][0]["findings"][0];
    EXPECT_EQ(power["file"], (first.path() / kCabOptionsFileName).generic_string());
    EXPECT_EQ(power["line"], 2);
    EXPECT_EQ(power["section"], "Index");
    EXPECT_EQ(power["key"], "PPwr");
    EXPECT_EQ(power["text"], "PPwr=300");
    EXPECT_EQ(power["value"], 300);
    EXPECT_EQ(power["code"], "panel-out-of-range");
    EXPECT_EQ(power["severity"], "error");
    EXPECT_NE(power["message"].get<std::string>().find("beacon 704"), std::string::npos);
    EXPECT_EQ(document["folders"][1]["findings"][0]["code"], "unknown-key");
    EXPECT_EQ(document["folders"][1]["findings"][0]["section"], "unit");
    EXPECT_EQ(document["folders"][1]["findings"][0]["key"], "PanDst1");
    EXPECT_EQ(document["folders"][1]["files"][1]["keys"][1]["value"], 60.0);
    EXPECT_EQ(document["errors"], 2);
    EXPECT_EQ(document["schema_version"], kCheckSchemaVersion);
}

// Scripts read each value as its type: numbers as numbers, on and off as
// booleans, a key the train does not read as null, an infinite offset by name.
TEST(CheckCommand, JsonValuesAreTyped)
{
    ScratchFolder folder("check");
    placeModule(folder);
    folder.write(kCabOptionsFileName, "[Index]\nPPwr=7\n[Meter]\nACDC=0\n");
    folder.write(kTrainLayoutFileName, "[unit]\nUnitCount=1\nPanDist1=1e400\nPanDist2=99.5\n");
    const nlohmann::json document = nlohmann::json::parse(formatCheckJson({checkVehicleFolder(folder.path())}));
    const nlohmann::json& files = document["folders"][0]["files"];
    EXPECT_EQ(files[0]["keys"][0]["value"], 7);
    EXPECT_TRUE(files[0]["keys"][0]["value"].is_number_integer());
    EXPECT_EQ(files[0]["keys"][2]["value"], true);
    EXPECT_EQ(files[0]["keys"][3]["value"], false);
    EXPECT_EQ(files[1]["keys"][0]["value"], 1);
    EXPECT_EQ(files[1]["keys"][1]["value"], "inf");
    EXPECT_TRUE(files[1]["keys"][2]["value"].is_null());
    EXPECT_FALSE(files[1]["keys"][2]["read"].get<bool>());
    const nlohmann::json& findings = document["folders"][0]["findings"];
    ASSERT_EQ(findings.size(), 2u) << findings;
    EXPECT_EQ(findings[0]["code"], "offset-not-finite");
    EXPECT_EQ(findings[0]["value"], "inf");
    EXPECT_EQ(findings[1]["code"], "offset-not-read");
    EXPECT_TRUE(findings[1]["value"].is_null());
}

// A character the terminal hides is named in the JSON document as well.
TEST(CheckCommand, JsonNamesHiddenCharacters)
{
    ScratchFolder folder("check");
    placeModule(folder);
    folder.write(kTrainLayoutFileName, "[unit]\nUnitCount\xC2\xA0=4\n");
    const nlohmann::json document = nlohmann::json::parse(formatCheckJson({checkVehicleFolder(folder.path())}));
    const nlohmann::json& finding = document["folders"][0]["findings"][0];
    EXPECT_EQ(finding["code"], "unknown-key");
    ASSERT_EQ(finding["characters"].size(), 1u) << finding;
    EXPECT_EQ(finding["characters"][0]["code_point"], "U+00A0");
    EXPECT_EQ(finding["characters"][0]["name"], "NO-BREAK SPACE");
    EXPECT_EQ(finding["characters"][0]["where"], "after \"UnitCount\"");
}

// A path typed in cmd as "C:\Trains\My EMU\" arrives with the closing quote kept.
TEST(CheckCommand, SaysWhenAPathKeepsItsClosingQuote)
{
    ScratchFolder folder("check");
    const FolderReport report = checkVehicleFolder(pathFromUtf8(utf8Text(folder.path()) + "\""));
    EXPECT_NE(report.problem.find("no such folder: the path holds a quote"), std::string::npos) << report.problem;
    EXPECT_NE(report.problem.find("drop that backslash: \"" + utf8Text(folder.path()) + "\""), std::string::npos)
        << report.problem;
    EXPECT_EQ(checkExitStatus({report}), 2);
}

// Every code an author may meet is explained in the manuals.
TEST(CheckCommand, EveryCodeIsDocumented)
{
    std::string manuals;
    for (const auto& entry : std::filesystem::directory_iterator(std::filesystem::path(MC_SOURCE_DIR) / "docs")) {
        if (entry.path().extension() != ".md")
            continue; // the pictures beside them
        std::ifstream in(entry.path(), std::ios::binary);
        manuals += std::string(std::istreambuf_iterator<char>(in), {});
    }
    for (const CheckCode* code : check::kAllCodes) {
        const std::string quoted = std::string(1, '`').append(code->name).append(1, '`');
        EXPECT_NE(manuals.find(quoted), std::string::npos) << code->name;
    }
}

} // namespace
