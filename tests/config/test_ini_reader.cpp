// Reading one value from an INI file as the profile functions read it. Each
// case runs through our own reader over the text and through the platform's
// read of a file: on Windows (and under Wine) the latter is the real profile
// functions, so one table holds both to the same behaviour.
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "config/ini_reader.h"
#include "harness/by_path.h"
#include "platform/platform.h"
#include "tests/support/case_name.h"
#include "tests/support/plugin_fixture.h"

namespace {

// One table of INI texts drives two suites. IniText hands the text straight to the ini functions,
// while IniFile first writes it to a scratch folder and reads it back through the platform
// functions. In both, isIntegerKey chooses between the integer and the text call, and integers are
// turned into decimal text so that one expected field serves both kinds. A new row therefore has
// to hold for both readers, unless it has no file, in which case only IniFile runs it.
struct IniCase {
    const char* name;
    std::optional<std::string> file; // no file at all when empty
    const char* key; // in section "unit"; UnitCount is read as an integer, every other key as text
    std::string expected; // the text read, or the integer in decimal
};

// No row's file holds 2 or 60.0 as the value asked for, so a result equal to one of these defaults
// shows that the reader fell back.
constexpr const char* kSection = "unit";
constexpr int32_t kDefaultInt = 2;
constexpr const char* kDefaultText = "60.0";

// Integers wrap at 32 bits: -3 reads as 4294967296 - 3 = 4294967293, and 4294967299 as 3. An empty
// integer gives the default, but text without digits gives 0. In the cut-lead rows 0xF0 claims
// three more bytes and 0xE3 two. With only a quote left after 0xF0, the quote is swallowed, the
// opening quote stays in the value and the integer is 0; with quote, CR and LF left, the quotes
// come off and 3 is read. In a literal, a \x escape also takes any hex digits that follow it, so
// split the string before such a letter.
const IniCase kCases[] = {
    {"SectionAndKeyInOtherCase", "[UNIT]\nunitcount=3\n", "UnitCount", "3"},
    {"FirstSectionOfTheNameWins", "[unit]\nUnitCount=3\n[Unit]\nUnitCount=4\n", "UnitCount", "3"},
    {"FirstKeyWins", "[unit]\nUnitCount=3\nUNITCOUNT=4\n", "UnitCount", "3"},
    {"BlanksAroundNamesAndValues", "  [unit]  \n \t UnitCount \t=  3 \t\n", "UnitCount", "3"},
    {"CrLf", "[unit]\r\nPanDist1=12.5\r\nUnitCount=3\r\n", "PanDist1", "12.5"},
    {"ByteOrderMark", "\xEF\xBB\xBF[unit]\nUnitCount=3\n", "UnitCount", "3"},
    {"LastLineWithoutLineEnd", "[unit]\nUnitCount=3", "UnitCount", "3"},
    {"MissingFileInteger", std::nullopt, "UnitCount", "2"},
    {"MissingFileText", std::nullopt, "PanDist1", "60.0"},
    {"EmptyFile", "", "UnitCount", "2"},
    {"MissingSection", "[train]\nUnitCount=3\n", "UnitCount", "2"},
    {"MissingKeyInteger", "[unit]\nPanDist1=3\n", "UnitCount", "2"},
    {"MissingKeyText", "[unit]\nUnitCount=3\n", "PanDist1", "60.0"},
    {"KeyBeforeAnySection", "UnitCount=3\n[unit]\n", "UnitCount", "2"},
    {"KeyInLaterSection", "[unit]\n[other]\nUnitCount=3\n", "UnitCount", "2"},
    {"CommentedOut", "[unit]\n;UnitCount=3\n", "UnitCount", "2"},
    {"EmptyIntegerIsDefault", "[unit]\nUnitCount=\n", "UnitCount", "2"},
    {"BlankIntegerIsDefault", "[unit]\nUnitCount=  \t\n", "UnitCount", "2"},
    {"EmptyTextIsEmpty", "[unit]\nPanDist1=\n", "PanDist1", ""},
    {"TextIntegerIsZero", "[unit]\nUnitCount=abc\n", "UnitCount", "0"},
    {"DigitsBeforeText", "[unit]\nUnitCount=3 units\n", "UnitCount", "3"},
    {"NegativeWraps", "[unit]\nUnitCount=-3\n", "UnitCount", "4294967293"},
    {"PlusSign", "[unit]\nUnitCount=+3\n", "UnitCount", "3"},
    {"LargeWraps", "[unit]\nUnitCount=4294967299\n", "UnitCount", "3"},
    {"HexPrefix", "[unit]\nUnitCount=0x10\n", "UnitCount", "16"},
    {"EqualsInValue", "[unit]\nPanDist1=1=2\n", "PanDist1", "1=2"},
    {"TextTrimmed", "[unit]\nPanDist1 =  12.5 m \n", "PanDist1", "12.5 m"},
    {"QuotesRemoved", "[unit]\nPanDist1=\"12.5\"\n", "PanDist1", "12.5"},
    {"UpperCaseHexPrefixIsNotTaken", "[unit]\nUnitCount=0X10\n", "UnitCount", "0"},
    {"IntegerReadsTwentyNineCharacters", "[unit]\nUnitCount=000000000000000000000000000003\n", "UnitCount", "0"},
    {"BlanksInsideTheBrackets", "[ unit ]\nUnitCount=3\n", "UnitCount", "3"},
    {"UnclosedBracketIsNoSection", "[unit\nUnitCount=3\n", "UnitCount", "2"},
    {"CommentAfterTheSection", "[unit] ; the train\nUnitCount=3\n", "UnitCount", "3"},
    {"CommentAfterAnIntegerIsText", "[unit]\nUnitCount=3 ; three\n", "UnitCount", "3"},
    {"CommentAfterTextIsKept", "[unit]\nPanDist1=12.5 ; m\n", "PanDist1", "12.5 ; m"},
    {"CrOnly", "[unit]\rUnitCount=3\r", "UnitCount", "3"},
    {"KeyWithoutEqualsIsMissingText", "[unit]\nPanDist1\nPanDist1=5\n", "PanDist1", "60.0"},
    {"KeyWithoutEqualsIsMissingInteger", "[unit]\nUnitCount\n", "UnitCount", "2"},
    {"SingleQuotesRemoved", "[unit]\nPanDist1='12.5'\n", "PanDist1", "12.5"},
    {"LoneQuoteKept", "[unit]\nPanDist1=\"12.5\n", "PanDist1", "\"12.5"},
    {"BlanksInsideQuotesKept", "[unit]\nPanDist1=\" 12.5 \"\n", "PanDist1", " 12.5 "},
    {"TextCutAt255", "[unit]\nPanDist1=" + std::string(300, 'x') + "\n", "PanDist1", std::string(255, 'x')},
    // After a UTF-8 mark, a lead byte near the end of the file that claims
    // more bytes than are left takes them all as one character, quote and
    // line end included; with enough bytes left, or without the mark, it
    // is one character alone.
    {"CutFourByteLeadTakesTheClosingQuote", "\xEF\xBB\xBF[unit]\nUnitCount=\"3\xF0\"", "UnitCount", "0"},
    {"CutFourByteLeadTakesTheSingleQuote", "\xEF\xBB\xBF[unit]\nPanDist1='7\xF0'", "PanDist1", "'7\x80"},
    {"CutFourByteLeadTakesQuoteAndLineEnd", "\xEF\xBB\xBF[unit]\nUnitCount=\"3\xF0\"\n", "UnitCount", "0"},
    {"CutFourByteLeadWithThreeBytesLeft", "\xEF\xBB\xBF[unit]\nUnitCount=\"3\xF0\"\r\n", "UnitCount", "3"},
    {"CutFourByteSequenceAfterTwoBytes", "\xEF\xBB\xBF[unit]\nUnitCount=\"3\xF0\x9D\"", "UnitCount", "0"},
    {"CutFourByteSequenceAfterThreeBytes", "\xEF\xBB\xBF[unit]\nUnitCount=\"3\xF0\x9D\x84\"", "UnitCount", "3"},
    {"CutThreeByteLeadTakesTheClosingQuote", "\xEF\xBB\xBF[unit]\nUnitCount=\"3\xE3\"", "UnitCount", "0"},
    {"CutThreeByteLeadTakesOneLetter", "\xEF\xBB\xBF[unit]\nPanDist1=7\xE3x", "PanDist1", "7\x80"},
    {"CutThreeByteLeadBeforeTwoLetters", "\xEF\xBB\xBF[unit]\nPanDist1=7\xE3xy", "PanDist1", "7\x80xy"},
    {"CutThreeByteSequenceAfterTwoBytes", "\xEF\xBB\xBF[unit]\nUnitCount=\"3\xE3\x81\"", "UnitCount", "3"},
    {"TwoByteLeadKeepsTheClosingQuote", "\xEF\xBB\xBF[unit]\nUnitCount=\"3\xC3\"", "UnitCount", "3"},
    {"LeadAboveF4ClaimsNothing", "\xEF\xBB\xBF[unit]\nUnitCount=\"3\xF5\"", "UnitCount", "3"},
    {"CutLeadInsideTheFileIsOneCharacter", "\xEF\xBB\xBF[unit]\nPanDist1=\"7\xF0\"\nUnitCount=\"3\xF0\"\r\n",
        "PanDist1", "7\x80"},
    {"CutLeadWithoutTheMarkIsOneCharacter", "[unit]\nUnitCount=\"3\xF0\"", "UnitCount", "3"},
};

// Converted to std::string because == on two char pointers would compare addresses. The match is
// case-sensitive, unlike the readers' key lookup: a row whose key is spelled "unitcount" would be
// read as text, with the text default.
bool isIntegerKey(const IniCase& c)
{
    return std::string(c.key) == "UnitCount";
}

// Leaves out the rows without a file, since IniText dereferences the optional unchecked. The
// EmptyFile row stays: an optional holding an empty string still counts as set.
std::vector<IniCase> casesWithAFile()
{
    std::vector<IniCase> cases;
    for (const IniCase& c : kCases)
        if (c.file)
            cases.push_back(c);
    return cases;
}

class IniText : public testing::TestWithParam<IniCase> { };

TEST_P(IniText, OurReaderReadsAsTheProfileFunctions)
{
    const IniCase& c = GetParam();
    // The expected 4294967293 for -3 matches only if readInt returns an unsigned value; from a
    // signed 32-bit one, to_string would give "-3".
    if (isIntegerKey(c))
        EXPECT_EQ(std::to_string(ini::readInt(*c.file, kSection, c.key, kDefaultInt)), c.expected);
    else
        EXPECT_EQ(ini::readString(*c.file, kSection, c.key, kDefaultText), c.expected);
}

class IniFile : public testing::TestWithParam<IniCase> { };

TEST_P(IniFile, PlatformReadsAsTheProfileFunctions)
{
    const IniCase& c = GetParam();
    ScratchFolder folder("ini");
    // The path names the folder too, because the Windows profile functions look for a bare file
    // name in the Windows directory.
    const std::filesystem::path file = folder.path() / "MainCircuit.ini";
    // A row without a file writes nothing, so the read meets a missing file; an empty text still
    // creates a file of no bytes. Both must lead to the default.
    if (c.file)
        folder.write("MainCircuit.ini", *c.file);
    if (isIntegerKey(c))
        EXPECT_EQ(std::to_string(platform::readProfileInt(file, kSection, c.key, kDefaultInt)), c.expected);
    else
        EXPECT_EQ(platform::readProfileString(file, kSection, c.key, kDefaultText), c.expected);
}

// GoogleTest finds this through the argument's namespace, so it has to stay in the same one as
// IniCase. Without it, a failing row would be shown as a dump of the object's bytes.
void PrintTo(const IniCase& c, std::ostream* out)
{
    *out << c.name;
}

INSTANTIATE_TEST_SUITE_P(Config, IniText, testing::ValuesIn(casesWithAFile()), caseName);
// Takes the whole table, so the missing-file rows are run here and not in IniText.
INSTANTIATE_TEST_SUITE_P(Config, IniFile, testing::ValuesIn(kCases), caseName);

} // namespace
