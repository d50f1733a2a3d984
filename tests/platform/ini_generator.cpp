#include "tests/platform/ini_generator.h"

#include <string_view>
#include <utility>

namespace {

// SplitMix64: small, and the same numbers on every compiler and library.
class Random {
public:
    explicit Random(uint64_t seed)
        : state_(seed)
    {
    }
    uint64_t next()
    {
        // The state moves by a fixed odd step and wraps modulo 2^64, which unsigned arithmetic
        // defines. The shifts and multiplications below mix a copy, so neighbouring seeds still
        // give unrelated numbers.
        uint64_t z = (state_ += 0x9E3779B97F4A7C15u);
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9u;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBu;
        return z ^ (z >> 31);
    }
    size_t below(size_t n)
    {
        // Zero is answered without a draw, since the remainder would otherwise divide by zero.
        return n == 0 ? 0 : static_cast<size_t>(next() % n);
    }
    bool percent(unsigned chance)
    {
        // The draw is 0 to 99, so a chance of 0 never succeeds and 100 always does.
        return below(100) < chance;
    }
    template <typename T, size_t N> const T& pick(const T (&items)[N])
    {
        return items[below(N)];
    }

private:
    uint64_t state_;
};

// Code points; the encoding is chosen last.
using Text = std::u32string;

// The module's sections, each with its keys, and names an author might write instead.
struct SectionNames {
    const char* name;
    const char* keys[5];
    // Must equal the number of keys filled in: the remaining slots of `keys` are null pointers,
    // and a key picked from one would be read as a string.
    size_t keyCount;
};
constexpr SectionNames kSections[] = {
    {"Index", {"PPwr", "TimsADCg"}, 2},
    {"Meter", {"Delay", "ACDC"}, 2},
    {"unit", {"UnitCount", "PanDist1", "PanDist2", "PanDist3", "PanDist4"}, 5},
};
// Both miss lists must keep exactly eight entries, because nameOrMiss takes a reference to an
// array of that size.
constexpr const char* kSectionMisses[] = {"units", "Indx", "Metre", "Index1", "unit ]", "", "In dex", "\"unit\""};
constexpr const char* kKeyMisses[] = {"PanDst1", "ACDCC", "UnitCounts", "Pan Dist1", "PPwr2", "TimsADC", "", "'PPwr'"};

// Characters a reader may trim, split on, stop at or fold, and ones it must not.
constexpr char32_t kOddCharacters[] = {U' ', U'\t', U'\x1A', U'\v', U'\f', U'\x01', U'\x1C', U'\x1F', U'\x7F', U'\0',
    U'\xA0', U'\x85', U'\u3000', U'\uFEFF', U'\u2028', U'\u0130', U'\u212A', U'\xE9', U'\U0001D11E', U'\xD800', U'"',
    U'\'', U';', U'#', U'=', U'[', U']', U'\r', U'\n', U'x', U'-', U'+', U'.', U'0'};
constexpr char32_t kBlanks[] = {U' ', U'\t', U'\x1A', U'\v', U'\f', U'\x01', U'\0', U'\xA0', U'\u3000'};
constexpr char32_t kFillers[] = {U'0', U'1', U'9', U'a', U' ', U'\xE9', U'\u3042', U'\U0001D11E', U'\x1A'};

// Lengths around the integer read's buffer, the text read's and 64 K.
constexpr size_t kValueLengths[] = {1, 2, 27, 28, 29, 30, 31, 253, 254, 255, 256, 257, 300};
// Length of the whole line in characters, key and separator included but the line end not.
constexpr size_t kLongLineLengths[] = {65533, 65534, 65535, 65536, 65537};

Text ascii(std::string_view text)
{
    // Widens char by char, so the input must be plain ASCII: where char is signed, a byte from
    // 0x80 up would become a huge code point.
    return Text(text.begin(), text.end());
}

Text randomCase(Random& random, std::string_view name)
{
    Text out = ascii(name);
    for (char32_t& c : out) {
        // Either kind of letter flips with a chance of one in four: a lower-case one on the first
        // draw, an upper-case one on the second. Digits stay as they are.
        if (random.percent(25) && c >= U'a' && c <= U'z')
            c = c - U'a' + U'A';
        else if (random.percent(25) && c >= U'A' && c <= U'Z')
            c = c - U'A' + U'a';
    }
    return out;
}

Text oddCharacters(Random& random, size_t most)
{
    Text out;
    // Gives 1 to `most` characters, never an empty text.
    for (size_t n = random.below(most) + 1; n > 0; --n)
        out.push_back(random.pick(kOddCharacters));
    return out;
}

// Nothing, mostly; else a blank or two, seldom one that is not trimmed.
Text decoration(Random& random)
{
    if (random.percent(80))
        return {};
    Text out;
    for (size_t n = random.below(2) + 1; n > 0; --n) {
        // Of the characters added, half are spaces, a fifth tabs, a fifth come from kBlanks and a
        // tenth from kOddCharacters, which can also put a line break, bracket or quote here.
        const size_t roll = random.below(100);
        out.push_back(roll < 70 ? (roll < 50 ? U' ' : U'\t')
                : roll < 90     ? random.pick(kBlanks)
                                : random.pick(kOddCharacters));
    }
    return out;
}

// Inserts a few odd characters at random places.
Text sprinkled(Random& random, Text text)
{
    for (size_t n = random.below(3) + 1; n > 0; --n)
        text.insert(random.below(text.size() + 1), 1, random.pick(kOddCharacters));
    return text;
}

// Mostly a name the module reads, in any case; else a near miss or noise.
Text nameOrMiss(Random& random, Text known, const char* const (&misses)[8])
{
    // 88 in 100 keep the known name, 8 take a near miss and 4 are noise of 1 to 6 characters. Any
    // of these may still be sprinkled afterwards.
    const size_t roll = random.below(100);
    Text out = roll < 88 ? known : roll < 96 ? ascii(random.pick(misses)) : oddCharacters(random, 6);
    return random.percent(4) ? sprinkled(random, out) : out;
}

// The section's own keys mostly, sometimes another section's.
Text keyName(Random& random, size_t section)
{
    // The other draw covers all three sections, this one included, so a foreign section's key
    // turns up in about 8 of 100 lines, not 12.
    const SectionNames& names = kSections[random.percent(88) ? section : random.below(std::size(kSections))];
    return nameOrMiss(random, randomCase(random, names.keys[random.below(names.keyCount)]), kKeyMisses);
}

Text digits(Random& random, size_t count)
{
    Text out;
    for (; count > 0; --count)
        out.push_back(U'0' + static_cast<char32_t>(random.below(10)));
    return out;
}

// A number as an author might write one, or a near miss of one.
Text number(Random& random)
{
    constexpr const char* kForms[] = {"2", "248", "0", "1", "4", "60.0", "160.5", "-1", "+7", "- 7", "0x1F", "0X1F",
        "0o17", "0b101", "0x", "1e1", "3.9", "1,5", "60,5", "175.5m", "3 units", "1e100", "1e308", "1e400", "-1e400",
        ".5", "5.", "4294967295", "4294967296", "4294967298", "-2147483649", "abc", "inf", "nan", "007"};
    const size_t roll = random.below(100);
    if (roll < 60)
        return ascii(random.pick(kForms));
    // A run of 1 to 35 digits, one in five with a minus sign, goes well past what 32 or 64 bits
    // can hold.
    if (roll < 80)
        return (random.percent(20) ? Text(U"-") : Text()) + digits(random, random.below(35) + 1);
    // The fraction may have no digits, as in "7.e12", and an exponent of up to four digits can
    // exceed the range of a double.
    return digits(random, random.below(4) + 1) + U"." + digits(random, random.below(4)) + U"e"
        + digits(random, random.below(4) + 1);
}

// `text` padded or cut to `length` characters of one kind.
Text sized(Random& random, Text text, size_t length)
{
    // Lengths count code points, not bytes: 256 characters of U+3042 take 768 bytes in UTF-8.
    const char32_t filler = random.pick(kFillers);
    if (text.size() > length)
        text.resize(length);
    while (text.size() < length)
        text.push_back(filler);
    return text;
}

Text quoted(Random& random, const Text& inner)
{
    constexpr const char32_t* kQuotes[][2] = {{U"\"", U"\""}, {U"'", U"'"}, {U"\"", U"'"}, {U"\"", U""}, {U"", U"'"}};
    // 70 in 100 get a matching pair. The rest pick from all five, three of which are mixed or
    // one-sided, so about 18 in 100 end up unbalanced.
    const auto& quotes = random.percent(70) ? kQuotes[random.below(2)] : random.pick(kQuotes);
    return quotes[0] + inner + quotes[1];
}

Text value(Random& random)
{
    // The steps below build on each other, so the order matters. A value sized to 255 can gain up
    // to 3 characters from sprinkling and 2 from quotes, which moves it across the lengths in
    // kValueLengths, and the comment lands outside the quotes.
    Text out = random.percent(85) ? number(random) : oddCharacters(random, 8);
    if (random.percent(25))
        out = sized(random, out, random.pick(kValueLengths));
    if (random.percent(20))
        out = sprinkled(random, out);
    if (random.percent(20))
        out = quoted(random, out);
    if (random.percent(10))
        out += random.percent(50) ? Text(U" ; comment") : Text(U"#x");
    // An empty value replaces whatever was built, after all its draws were made.
    return random.percent(5) ? Text() : out;
}

Text sectionLine(Random& random, size_t section)
{
    const Text name = nameOrMiss(random, randomCase(random, kSections[section].name), kSectionMisses);
    Text line = decoration(random) + U"[" + decoration(random) + name + decoration(random);
    if (random.percent(92))
        line += U"]";
    if (random.percent(10))
        line += random.percent(50) ? Text(U" ; x") : oddCharacters(random, 3);
    return line + decoration(random);
}

Text entryLine(Random& random, size_t section)
{
    // About 3 lines in 100 separate with a blank and 3 with a colon instead of the equals sign.
    const char32_t separator = random.percent(94) ? U'=' : random.percent(50) ? U' ' : U':';
    return decoration(random) + keyName(random, section) + decoration(random) + separator + decoration(random)
        + value(random) + decoration(random);
}

Text longLine(Random& random, size_t section)
{
    // Either a comment or an entry whose value is one repeated filler, so a long line can be
    // ignored text or a key that is read.
    Text start = random.percent(50) ? Text(U";") : keyName(random, section) + U"=";
    return sized(random, start, random.pick(kLongLineLengths));
}

// One line of a section's body.
Text bodyLine(Random& random, size_t section)
{
    const size_t roll = random.below(100);
    if (roll < 84)
        return entryLine(random, section);
    if (roll < 90)
        return (random.percent(50) ? U";" : U"#") + entryLine(random, section);
    if (roll < 94)
        return decoration(random);
    // The noise can hold line breaks and brackets, so one call may yield several lines or
    // something like a section header.
    if (roll < 99)
        return oddCharacters(random, 12);
    return longLine(random, section);
}

Text lineEnd(Random& random)
{
    constexpr const char32_t* kEnds[] = {U"\n", U"\r\n", U"\r", U"\r\r\n", U"\n\r"};
    // The list holds the plain line feed too, so it comes up in about 68 of 100 draws.
    return random.percent(60) ? Text(U"\n") : Text(random.pick(kEnds));
}

// A few sections, each followed by its body; sometimes lines before the first.
Text fileText(Random& random)
{
    const bool oneEnding = random.percent(70);
    const Text ending = lineEnd(random);
    Text text;
    const auto add = [&](const Text& line) { text += line + (oneEnding ? ending : lineEnd(random)); };
    // Each section once in some order, then repeats.
    size_t order[] = {0, 1, 2};
    // A Fisher-Yates shuffle; below(i + 1) can return i itself, which leaves that element in
    // place.
    for (size_t i = 2; i > 0; --i)
        std::swap(order[i], order[random.below(i + 1)]);
    // These lines use the keys of the section that comes first, so a key can stand both before any
    // header and under its own.
    for (size_t n = random.percent(15) ? random.below(3) + 1 : 0; n > 0; --n)
        add(bodyLine(random, order[0]));
    // One to six blocks: with fewer than three some sections are missing from the text, and from
    // the fourth on a section appears again, with its keys possibly repeated.
    for (size_t block = 0, blocks = random.below(6) + 1; block < blocks; ++block) {
        const size_t section = block < std::size(order) ? order[block] : random.below(std::size(kSections));
        add(sectionLine(random, section));
        for (size_t n = random.below(8); n > 0; --n)
            add(bodyLine(random, section));
    }
    // At least one section line with its line end was added, so the text is not empty and the
    // subtraction cannot wrap.
    if (random.percent(15))
        text.resize(text.size() - 1); // no final line end, or half of one
    return text;
}

// Surrogates get no special treatment: the lone U+D800 of kOddCharacters becomes ED A0 80, which
// is not valid UTF-8. U+1D11E becomes F0 9D 84 9E.
void appendUtf8(std::string& out, char32_t c)
{
    if (c < 0x80) {
        out.push_back(static_cast<char>(c));
    } else if (c < 0x800) {
        out.push_back(static_cast<char>(0xC0 | (c >> 6)));
        out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    } else if (c < 0x10000) {
        out.push_back(static_cast<char>(0xE0 | (c >> 12)));
        out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    } else {
        out.push_back(static_cast<char>(0xF0 | (c >> 18)));
        out.push_back(static_cast<char>(0x80 | ((c >> 12) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    }
}

void appendUtf16Unit(std::string& out, uint32_t unit, bool bigEndian)
{
    const char high = static_cast<char>(unit >> 8);
    const char low = static_cast<char>(unit & 0xFF);
    out.push_back(bigEndian ? high : low);
    out.push_back(bigEndian ? low : high);
}

void appendUtf16(std::string& out, char32_t c, bool bigEndian)
{
    // A lone surrogate also takes this path and is written as a single unpaired unit.
    if (c < 0x10000) {
        appendUtf16Unit(out, c, bigEndian);
        return;
    }
    // Characters above U+FFFF need two units: U+1D11E less 0x10000 is 0xD11E, whose upper bits
    // give D834 and lower ten bits DD1E.
    appendUtf16Unit(out, 0xD800 + ((c - 0x10000) >> 10), bigEndian);
    appendUtf16Unit(out, 0xDC00 + ((c - 0x10000) & 0x3FF), bigEndian);
}

enum class Encoding { Ansi, Utf8Bom, Utf16Le, Utf16Be, Utf16LeWithoutBom };

Encoding encoding(Random& random)
{
    const size_t roll = random.below(100);
    return roll < 50 ? Encoding::Ansi
        : roll < 72  ? Encoding::Utf8Bom
        : roll < 86  ? Encoding::Utf16Le
        : roll < 95  ? Encoding::Utf16Be
                     : Encoding::Utf16LeWithoutBom;
}

// An ANSI file holds Latin-1 as single bytes and anything else as an editor
// saving UTF-8 without a mark would.
std::string encoded(const Text& text, Encoding how)
{
    std::string out;
    // Ansi and Utf16LeWithoutBom match none of these and start without a mark.
    if (how == Encoding::Utf8Bom)
        out = "\xEF\xBB\xBF";
    else if (how == Encoding::Utf16Le)
        out = "\xFF\xFE";
    else if (how == Encoding::Utf16Be)
        out = "\xFE\xFF";
    for (const char32_t c : text) {
        // In one ANSI file U+00E9 is the single byte E9 while U+3042 is the three bytes E3 81 82,
        // so the two forms can stand side by side.
        if (how == Encoding::Ansi && c < 0x100)
            out.push_back(static_cast<char>(c));
        else if (how == Encoding::Ansi || how == Encoding::Utf8Bom)
            appendUtf8(out, c);
        else
            appendUtf16(out, c, how == Encoding::Utf16Be);
    }
    return out;
}

// A few bytes replaced, inserted or removed; in steps of two in UTF-16.
void changeBytes(Random& random, std::string& bytes, size_t step)
{
    for (size_t n = random.below(4) + 1; n > 0 && !bytes.empty(); --n) {
        // Rounding down to a multiple of `step` keeps UTF-16 edits on unit boundaries. The length
        // must be a multiple of `step` on entry, and inserting or erasing whole steps keeps it so.
        // Position 0 counts too, so the byte order mark itself can be hit.
        const size_t at = random.below(bytes.size() / step) * step;
        const auto byte = static_cast<char>(random.below(256));
        const size_t roll = random.below(3);
        if (roll == 0)
            bytes[at] = byte;
        else if (roll == 1)
            bytes.insert(at, step, byte);
        else
            bytes.erase(at, step);
    }
}

// The file ends inside a character of two, three or four bytes, its last
// line's value cut there, with now and then a closing quote, a line end or a
// letter or two after the cut: near the end of a file the Windows conversion
// takes what follows a lead byte by the count the lead byte claims.
void cutShortAtTheEnd(Random& random, std::string& bytes)
{
    constexpr const char* kCharacters[]
        = {"\xC3\xA9", "\xE3\x81\x82", "\xED\x9F\xBF", "\xF0\x9D\x84\x9E", "\xF4\x8F\xBF\xBF"};
    constexpr const char* kTails[] = {"", "", "\"", "'", "\n", "\r\n", "\"\n", "'\r\n", "x", "xy", "\"x"};
    while (!bytes.empty() && (bytes.back() == '\n' || bytes.back() == '\r'))
        bytes.pop_back();
    const std::string character = random.pick(kCharacters);
    bytes += character.substr(0, random.below(character.size() - 1) + 1);
    bytes += random.pick(kTails);
}

// Looks at the bytes rather than the chosen encoding, because changeBytes can destroy a mark or
// create one. Strings shorter than two bytes simply compare unequal.
bool isUtf16WithMark(const std::string& bytes)
{
    return bytes.compare(0, 2, "\xFF\xFE") == 0 || bytes.compare(0, 2, "\xFE\xFF") == 0;
}

} // namespace

std::string generateIniFile(uint64_t seed)
{
    Random random(seed);
    const Encoding how = encoding(random);
    std::string bytes = encoded(fileText(random), how);
    if (random.percent(20))
        changeBytes(random, bytes, how == Encoding::Ansi || how == Encoding::Utf8Bom ? 1 : 2);
    if ((how == Encoding::Ansi || how == Encoding::Utf8Bom) && random.percent(8))
        cutShortAtTheEnd(random, bytes);
    // The Windows functions read the last byte of an odd-length UTF-16 file
    // differently from one call to the next: the one difference left.
    if (isUtf16WithMark(bytes) && bytes.size() % 2 != 0)
        bytes.pop_back();
    return bytes;
}
