// What plugin-host's messages show of the input they echo: one readable line
// whatever a scenario token or a trace field holds.
#include <gtest/gtest.h>

#include <string>

#include "tests/support/case_name.h"
#include "tools/plugin-host/outputs/trace.h"
#include "tools/plugin-host/scenario/scenario.h"
#include "tools/plugin-host/text/echo.h"

namespace {

using namespace std::string_literals;

// Each row feeds both tests below, so its text holds no blank or line break: the second test sets
// it into a scenario line as a single token.
struct EchoCase {
    const char* name;
    // A std::string rather than a char pointer, so that the Nul row keeps the bytes after its
    // zero.
    std::string text;
    std::string shown;
};

// The cut comes after 60 characters: 30 x, two multibyte characters and 28 y fill it, though they
// take 63 bytes. Bytes that form no valid UTF-8 are escaped one by one, a valid control character
// by its code point. Some literals are split because a hex escape would swallow a following digit
// or letter such as 2 or b.
const EchoCase kEchoes[] = {
    {"PlainToken", "honk", "honk"},
    {"SixtyCharactersWhole", std::string(60, 'x'), std::string(60, 'x')},
    {"SixtyOneCut", std::string(61, 'x'), std::string(60, 'x') + "…"},
    {"MegabyteCut", std::string(1 << 20, 'x'), std::string(60, 'x') + "…"},
    {"CutCountsCharactersNotBytes", std::string(30, 'x') + "\u00e9\u20ac" + std::string(40, 'y'),
        std::string(30, 'x') + "\u00e9\u20ac" + std::string(28, 'y') + "…"},
    {"Nul", "ho\0nk"s, "ho\\x00nk"},
    {"TerminalEscape", "\x1b[2J", "\\x1b[2J"},
    {"FormFeed", "a\x0b\x0c", "a\\x0b\\x0c"},
    {"Delete", "a\x7f", "a\\x7f"},
    {"C1Control",
        "a\xc2\x9b"
        "2J",
        "a\\x9b2J"},
    {"BidiOverride",
        "a\xe2\x80\xae"
        "b",
        "a\\u202eb"},
    {"ValidUtf8Kept", "Z\xc3\xbcrich\xe2\x82\xac\xf0\x9f\x9a\x86", "Z\xc3\xbcrich\xe2\x82\xac\xf0\x9f\x9a\x86"},
    {"InvalidBytes", "\xff\xfe", "\\xff\\xfe"},
    {"Overlong", "\xc0\xaf", "\\xc0\\xaf"},
    {"Surrogate", "\xed\xa0\x80", "\\xed\\xa0\\x80"},
    {"CutSequence", "a\xe2\x82", "a\\xe2\\x82"},
    {"BeyondUnicode", "\xf4\x90\x80\x80", "\\xf4\\x90\\x80\\x80"},
};

// GoogleTest prints a failing parameter through this; without it the struct's raw bytes would be
// dumped.
void PrintTo(const EchoCase& c, std::ostream* out)
{
    *out << c.name;
}

class Echo : public testing::TestWithParam<EchoCase> { };

TEST_P(Echo, CutsAndEscapes)
{
    EXPECT_EQ(printable(GetParam().text), GetParam().shown);
}

// The parser's messages show their token the same way.
TEST_P(Echo, ScenarioMessageShowsTheTokenSo)
{
    Scenario scenario;
    ScenarioError error;
    EXPECT_FALSE(parseScenario("at 5s " + GetParam().text + " 1\nuntil 10s\n", "t.scenario", scenario, error));
    EXPECT_EQ(error.message,
        "t.scenario:1:7: expected power, brake, reverser, key, beacon, panel, speed, stop, location, restart, reload, "
        "vehicle or write, found '"
            + GetParam().shown + "'");
}

INSTANTIATE_TEST_SUITE_P(Host, Echo, testing::ValuesIn(kEchoes), caseName);

TEST(EchoedTraces, ComparisonShowsTheFieldsSo)
{
    const std::string expected = "frame,time_ms\n0,16\n";
    // The escape character lies past the 60 characters kept, so only the cut shows here; the short
    // field below shows the escaping.
    EXPECT_EQ(compareTraces("frame,time_ms\n0," + std::string(100, '7') + "\x1b\n", expected),
        "frame 0 (line 2), column time_ms: expected '16', got '" + std::string(60, '7') + "…'");
    EXPECT_EQ(compareTraces("frame,time_ms\n0,1\x1b\n", expected),
        "frame 0 (line 2), column time_ms: expected '16', got '1\\x1b'");
}

} // namespace
