// Characters of a name or a number that a terminal hides or shows like
// another one, named as Unicode names them, so that an author can find them
// in an editor that shows no more than a blank or a familiar letter.
#include <algorithm>
#include <cstdio>
#include <utility>

#include "tools/plugin-host/check/internal.h"

namespace check {
namespace {

// The lookup takes the first entry with a matching code point, so entries need no order but a code
// point should appear once.
struct KnownCharacter {
    char32_t codePoint;
    const char* name;
};

// Characters that hide in a name or a number: spaces and marks a terminal
// shows as nothing or as a blank, and letters, digits and signs that look
// like ASCII ones.
constexpr KnownCharacter kKnownCharacters[] = {
    {0x00A0, "NO-BREAK SPACE"},
    {0x00AD, "SOFT HYPHEN"},
    {0x1680, "OGHAM SPACE MARK"},
    {0x2000, "EN QUAD"},
    {0x2001, "EM QUAD"},
    {0x2002, "EN SPACE"},
    {0x2003, "EM SPACE"},
    {0x2004, "THREE-PER-EM SPACE"},
    {0x2005, "FOUR-PER-EM SPACE"},
    {0x2006, "SIX-PER-EM SPACE"},
    {0x2007, "FIGURE SPACE"},
    {0x2008, "PUNCTUATION SPACE"},
    {0x2009, "THIN SPACE"},
    {0x200A, "HAIR SPACE"},
    {0x200B, "ZERO WIDTH SPACE"},
    {0x200C, "ZERO WIDTH NON-JOINER"},
    {0x200D, "ZERO WIDTH JOINER"},
    {0x200E, "LEFT-TO-RIGHT MARK"},
    {0x200F, "RIGHT-TO-LEFT MARK"},
    {0x2010, "HYPHEN"},
    {0x2011, "NON-BREAKING HYPHEN"},
    {0x2012, "FIGURE DASH"},
    {0x2013, "EN DASH"},
    {0x2014, "EM DASH"},
    {0x2018, "LEFT SINGLE QUOTATION MARK"},
    {0x2019, "RIGHT SINGLE QUOTATION MARK"},
    {0x201C, "LEFT DOUBLE QUOTATION MARK"},
    {0x201D, "RIGHT DOUBLE QUOTATION MARK"},
    {0x2028, "LINE SEPARATOR"},
    {0x2029, "PARAGRAPH SEPARATOR"},
    {0x202A, "LEFT-TO-RIGHT EMBEDDING"},
    {0x202B, "RIGHT-TO-LEFT EMBEDDING"},
    {0x202C, "POP DIRECTIONAL FORMATTING"},
    {0x202D, "LEFT-TO-RIGHT OVERRIDE"},
    {0x202E, "RIGHT-TO-LEFT OVERRIDE"},
    {0x202F, "NARROW NO-BREAK SPACE"},
    {0x205F, "MEDIUM MATHEMATICAL SPACE"},
    {0x2060, "WORD JOINER"},
    {0x2066, "LEFT-TO-RIGHT ISOLATE"},
    {0x2067, "RIGHT-TO-LEFT ISOLATE"},
    {0x2068, "FIRST STRONG ISOLATE"},
    {0x2069, "POP DIRECTIONAL ISOLATE"},
    {0x2212, "MINUS SIGN"},
    {0x3000, "IDEOGRAPHIC SPACE"},
    {0xFEFF, "ZERO WIDTH NO-BREAK SPACE"},
    {0xFE63, "SMALL HYPHEN-MINUS"},
    {0xFF0B, "FULLWIDTH PLUS SIGN"},
    {0xFF0C, "FULLWIDTH COMMA"},
    {0xFF0D, "FULLWIDTH HYPHEN-MINUS"},
    {0xFF0E, "FULLWIDTH FULL STOP"},
    {0xFF1D, "FULLWIDTH EQUALS SIGN"},
    {0x0391, "GREEK CAPITAL LETTER ALPHA"},
    {0x0392, "GREEK CAPITAL LETTER BETA"},
    {0x0395, "GREEK CAPITAL LETTER EPSILON"},
    {0x0396, "GREEK CAPITAL LETTER ZETA"},
    {0x0397, "GREEK CAPITAL LETTER ETA"},
    {0x0399, "GREEK CAPITAL LETTER IOTA"},
    {0x039A, "GREEK CAPITAL LETTER KAPPA"},
    {0x039C, "GREEK CAPITAL LETTER MU"},
    {0x039D, "GREEK CAPITAL LETTER NU"},
    {0x039F, "GREEK CAPITAL LETTER OMICRON"},
    {0x03A1, "GREEK CAPITAL LETTER RHO"},
    {0x03A4, "GREEK CAPITAL LETTER TAU"},
    {0x03A5, "GREEK CAPITAL LETTER UPSILON"},
    {0x03A7, "GREEK CAPITAL LETTER CHI"},
    {0x03BF, "GREEK SMALL LETTER OMICRON"},
    {0x0405, "CYRILLIC CAPITAL LETTER DZE"},
    {0x0406, "CYRILLIC CAPITAL LETTER BYELORUSSIAN-UKRAINIAN I"},
    {0x0408, "CYRILLIC CAPITAL LETTER JE"},
    {0x0410, "CYRILLIC CAPITAL LETTER A"},
    {0x0412, "CYRILLIC CAPITAL LETTER VE"},
    {0x0415, "CYRILLIC CAPITAL LETTER IE"},
    {0x041A, "CYRILLIC CAPITAL LETTER KA"},
    {0x041C, "CYRILLIC CAPITAL LETTER EM"},
    {0x041D, "CYRILLIC CAPITAL LETTER EN"},
    {0x041E, "CYRILLIC CAPITAL LETTER O"},
    {0x0420, "CYRILLIC CAPITAL LETTER ER"},
    {0x0421, "CYRILLIC CAPITAL LETTER ES"},
    {0x0422, "CYRILLIC CAPITAL LETTER TE"},
    {0x0425, "CYRILLIC CAPITAL LETTER HA"},
    {0x0430, "CYRILLIC SMALL LETTER A"},
    {0x0435, "CYRILLIC SMALL LETTER IE"},
    {0x043E, "CYRILLIC SMALL LETTER O"},
    {0x0440, "CYRILLIC SMALL LETTER ER"},
    {0x0441, "CYRILLIC SMALL LETTER ES"},
    {0x0443, "CYRILLIC SMALL LETTER U"},
    {0x0445, "CYRILLIC SMALL LETTER HA"},
    {0x0455, "CYRILLIC SMALL LETTER DZE"},
    {0x0456, "CYRILLIC SMALL LETTER BYELORUSSIAN-UKRAINIAN I"},
    {0x0458, "CYRILLIC SMALL LETTER JE"},
};

// Bytes that are no UTF-8 but, in a file saved in the Windows-1252 code
// page, the characters above.
constexpr std::pair<unsigned char, char32_t> kWindows1252[] = {{0xA0, 0x00A0}, {0xAD, 0x00AD}, {0x96, 0x2013},
    {0x97, 0x2014}, {0x91, 0x2018}, {0x92, 0x2019}, {0x93, 0x201C}, {0x94, 0x201D}};

// Indexed by the distance from U+FF10, so the names must stay in digit order.
constexpr const char* kDigitNames[] = {"ZERO", "ONE", "TWO", "THREE", "FOUR", "FIVE", "SIX", "SEVEN", "EIGHT", "NINE"};

// An empty result means the character needs no name, and nameCharacters then leaves it out.
// Ordinary accented letters or kanji end up there, so a new look-alike is reported only once it is
// in the table or in one of the ranges below.
std::string characterName(char32_t c)
{
    for (const KnownCharacter& known : kKnownCharacters)
        if (known.codePoint == c)
            return known.name;
    // The fullwidth forms run in ASCII order, so the offset selects the digit or letter: U+FF13 is
    // 3 past U+FF10 and gives "THREE".
    if (c >= 0xFF10 && c <= 0xFF19)
        return std::string("FULLWIDTH DIGIT ") + kDigitNames[c - 0xFF10];
    if (c >= 0xFF21 && c <= 0xFF3A)
        return std::string("FULLWIDTH LATIN CAPITAL LETTER ") + static_cast<char>('A' + (c - 0xFF21));
    // Unicode writes the letter as a capital even in the name of a small one, hence 'A' here too:
    // U+FF42 becomes "FULLWIDTH LATIN SMALL LETTER B".
    if (c >= 0xFF41 && c <= 0xFF5A)
        return std::string("FULLWIDTH LATIN SMALL LETTER ") + static_cast<char>('A' + (c - 0xFF41));
    if (c >= 0x80 && c <= 0x9F)
        return "CONTROL CHARACTER";
    return {};
}

// Pads to at least four hex digits and lets longer values grow: 0xA0 gives "U+00A0" and 0x1F600
// gives "U+1F600". The largest code point takes eight characters, well within the buffer.
std::string codePointText(char32_t c)
{
    char text[16];
    std::snprintf(text, sizeof text, "U+%04X", static_cast<unsigned>(c));
    return text;
}

// The UTF-8 sequence at `at`, its length and character; 0 for a byte that begins none.
size_t utf8At(std::string_view text, size_t at, char32_t& c)
{
    // Plain char may be signed, and the range tests below need the byte as 0 to 255.
    const auto lead = static_cast<unsigned char>(text[at]);
    // The lead byte fixes the length: C2 to DF begin two bytes, E0 to EF three, F0 to F4 four. 80
    // to BF are continuation bytes, and C0 and C1 could only begin overlong forms, so these begin
    // nothing.
    const size_t length = lead >= 0xF0 && lead <= 0xF4 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC2 && lead < 0xE0 ? 2 : 0;
    // A sequence cut off by the end of the text counts as none, which also keeps the loop below
    // inside the text.
    if (length == 0 || at + length > text.size())
        return 0;
    // The mask keeps the lead byte's payload: 0x1F, 0x0F or 0x07 for two, three or four bytes. For
    // E2 88 92 the value goes 0x2, 0x88, 0x2212, which is MINUS SIGN.
    c = lead & (0x7F >> length);
    for (size_t i = 1; i < length; ++i) {
        const auto next = static_cast<unsigned char>(text[at + i]);
        if ((next & 0xC0) != 0x80)
            return 0;
        c = (c << 6) | (next & 0x3F);
    }
    // Refuses overlong forms, surrogates and values past U+10FFFF. E0 80 AF decodes to 0x2F, below
    // the 0x800 that three bytes must reach. The caller may use `c` only when the length is not 0.
    const char32_t least = length == 2 ? 0x80 : length == 3 ? 0x800 : 0x10000;
    return c < least || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF) ? 0 : length;
}

// At most this many characters are named in one finding.
constexpr size_t kNamedCharacters = 4;

} // namespace

// Extends an existing finding in place: a clause goes onto its message and the named characters
// onto its list. A text with nothing to name leaves the finding untouched.
void nameCharacters(CheckFinding& finding, std::string_view text, const char* what)
{
    std::vector<NamedCharacter> named;
    size_t more = 0;
    // The step is missing from the loop header because each pass moves on by the length of what it
    // decoded.
    for (size_t at = 0; at < text.size();) {
        const auto byte = static_cast<unsigned char>(text[at]);
        if (byte < 0x80) {
            ++at;
            continue;
        }
        NamedCharacter character;
        char32_t c = 0;
        const size_t length = utf8At(text, at, c);
        if (length != 0) {
            character.codePoint = codePointText(c);
            character.name = characterName(c);
        } else {
            char code[16];
            std::snprintf(code, sizeof code, "byte 0x%02X", byte);
            character.codePoint = code;
            // A byte that is not UTF-8 is tried as Windows-1252: 0x96 becomes "EN DASH in
            // Windows-1252". If the table lacks the byte, the name stays empty and the byte is
            // skipped.
            for (const auto& [ansi, meant] : kWindows1252)
                if (ansi == byte)
                    character.name = characterName(meant) + " in Windows-1252";
        }
        // An invalid byte has length 0 but must still advance by one, or the loop would never end;
        // the byte after it is then decoded afresh.
        const size_t next = at + std::max<size_t>(length, 1);
        // A character that shows as itself needs no name.
        if (character.name.empty()) {
            at = next;
            continue;
        }
        // The position is told by the text before it, escaped, so each earlier non-ASCII byte
        // shows as one `?`.
        const std::string before = escaped(text.substr(0, at));
        character.where = before.empty() ? "at the start" : "after \"" + before + "\"";
        if (named.size() < kNamedCharacters)
            named.push_back(std::move(character));
        else
            ++more;
        at = next;
    }
    if (named.empty())
        return;
    std::string said;
    for (size_t i = 0; i < named.size(); ++i) {
        const NamedCharacter& character = named[i];
        // The last of the named characters is joined with "and" only if nothing follows it. With
        // six found, four are joined by commas and "and 2 more" closes the list.
        said += (i == 0                                      ? ""
                        : i + 1 == named.size() && more == 0 ? " and "
                                                             : ", ")
            + character.codePoint + " " + character.name + " " + character.where;
    }
    if (more != 0)
        said += " and " + std::to_string(more) + " more";
    // A message that ends in a question gets a new sentence; otherwise the clause continues it
    // after a semicolon.
    const bool asked = !finding.message.empty() && finding.message.back() == '?';
    finding.message += std::string(asked ? " The " : "; the ") + what + " holds " + said;
    finding.characters.insert(finding.characters.end(), named.begin(), named.end());
}

} // namespace check
