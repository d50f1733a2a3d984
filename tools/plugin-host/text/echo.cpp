/*
 * Makes arbitrary bytes showable on one line. printable walks the input from the front:
 * utf8Sequence measures and decodes the next character, isControl decides whether it may appear as
 * it is, and appendHex writes the escape when it may not. Nothing is kept between calls.
 */
#include "tools/plugin-host/text/echo.h"

#include <cstdint>

namespace {

// The length of the valid UTF-8 sequence at the start of `text` (no overlong
// form, no surrogate, nothing past U+10FFFF), or 0; its code point in `point`.
size_t utf8Sequence(std::string_view text, uint32_t& point)
{
    const auto byte = [&](size_t i) { return static_cast<uint8_t>(text[i]); };
    // Unchecked read: `text` must hold at least one byte, which the loop in printable ensures.
    const uint8_t lead = byte(0);
    size_t length = 0;
    uint32_t lowest = 0;
    if (lead < 0x80) {
        point = lead;
        return 1;
    }
    // 0xc0 and 0xc1 are left out because they could only begin overlong forms of ASCII.
    if (lead >= 0xc2 && lead <= 0xdf) {
        length = 2;
        point = lead & 0x1fu;
        lowest = 0x80;
    } else if (lead >= 0xe0 && lead <= 0xef) {
        length = 3;
        point = lead & 0x0fu;
        lowest = 0x800;
    } else if (lead >= 0xf0 && lead <= 0xf4) {
        length = 4;
        point = lead & 0x07u;
        lowest = 0x10000;
    } else {
        return 0;
    }
    if (text.size() < length)
        return 0;
    for (size_t i = 1; i < length; ++i) {
        if ((byte(i) & 0xc0u) != 0x80u)
            return 0;
        point = (point << 6) | (byte(i) & 0x3fu);
    }
    // The bytes e0 80 80 give 0, below 0x800, so they are refused as overlong.
    if (point < lowest || point > 0x10ffff || (point >= 0xd800 && point <= 0xdfff))
        return 0;
    return length;
}

// Characters that move the cursor, recolour the terminal or reorder the line.
bool isControl(uint32_t point)
{
    return point < 0x20 || (point >= 0x7f && point <= 0x9f) || (point >= 0x202a && point <= 0x202e)
        || (point >= 0x2066 && point <= 0x2069) || point == 0x2028 || point == 0x2029;
}

void appendHex(std::string& out, uint32_t value, int digits)
{
    constexpr char kDigits[] = "0123456789abcdef";
    for (int shift = (digits - 1) * 4; shift >= 0; shift -= 4)
        out += kDigits[(value >> shift) & 0xfu];
}

} // namespace

std::string printable(std::string_view text, size_t maxCharacters)
{
    std::string out;
    size_t characters = 0;
    size_t i = 0;
    while (i < text.size()) {
        // Tested before another character is read, so text of exactly maxCharacters gets no
        // ellipsis.
        if (characters == maxCharacters)
            return out + "…";
        ++characters;
        uint32_t point = 0;
        const size_t length = utf8Sequence(text.substr(i), point);
        if (length == 0) {
            out += "\\x";
            appendHex(out, static_cast<uint8_t>(text[i]), 2);
            // Skips one byte only, so a valid character right after a bad byte still shows.
            ++i;
        } else if (isControl(point)) {
            out += point < 0x100 ? "\\x" : "\\u";
            appendHex(out, point, point < 0x100 ? 2 : 4);
            i += length;
        } else {
            out.append(text.substr(i, length));
            i += length;
        }
    }
    return out;
}
