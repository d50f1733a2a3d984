#include "config/ini_reader.h"

namespace ini {
namespace {

// What the profile functions trim from lines, names and values: the blanks,
// and Ctrl-Z, which old copy commands left at the end of a file.
bool isSpace(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r' || c == '\x1A';
}

// What the integer read skips before a number: every control character and the space.
bool isBlankBeforeNumber(char c)
{
    return static_cast<unsigned char>(c) <= ' ' && c != '\0';
}

bool isLineEnd(char c)
{
    return c == '\n' || c == '\r';
}

char lowerAscii(char c)
{
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

std::string_view trim(std::string_view text)
{
    while (!text.empty() && isSpace(text.front()))
        text.remove_prefix(1);
    while (!text.empty() && isSpace(text.back()))
        text.remove_suffix(1);
    return text;
}

// Names and values end at a NUL byte, as C strings do; the line goes on past it.
std::string_view beforeNul(std::string_view text)
{
    return text.substr(0, text.find('\0'));
}

void appendCharacter(std::string& out, uint32_t unit)
{
    out.push_back(unit < 0x80 ? static_cast<char>(unit) : kNonAscii);
}

// UTF-16 code units, after their byte order mark; an odd last byte is dropped.
std::string fromUtf16(std::string_view units, bool bigEndian)
{
    std::string text;
    text.reserve(units.size() / 2);
    for (size_t i = 0; i + 1 < units.size(); i += 2) {
        const auto first = static_cast<unsigned char>(units[i]);
        const auto second = static_cast<unsigned char>(units[i + 1]);
        appendCharacter(text, bigEndian ? (first << 8 | second) : (second << 8 | first));
    }
    return text;
}

bool isContinuation(unsigned char byte)
{
    return byte >= 0x80 && byte <= 0xBF;
}

// How many bytes a UTF-8 sequence with this lead byte has, and the range its
// second byte must lie in; 0 for a byte that cannot lead one.
struct Utf8Lead {
    size_t length;
    unsigned char secondLow;
    unsigned char secondHigh;
};

Utf8Lead utf8Lead(unsigned char lead)
{
    if (lead >= 0xC2 && lead <= 0xDF)
        return {2, 0x80, 0xBF};
    if (lead == 0xE0)
        return {3, 0xA0, 0xBF};
    if (lead == 0xED)
        return {3, 0x80, 0x9F};
    if (lead >= 0xE1 && lead <= 0xEF)
        return {3, 0x80, 0xBF};
    if (lead == 0xF0)
        return {4, 0x90, 0xBF};
    if (lead >= 0xF1 && lead <= 0xF3)
        return {4, 0x80, 0xBF};
    if (lead == 0xF4)
        return {4, 0x80, 0x8F};
    return {0, 0, 0};
}

// How many bytes the Windows conversion counts on after a lead byte, before
// it looks at any of them: from 0xF5 up, none.
size_t utf8Claimed(unsigned char lead)
{
    return lead > 0xF4 ? 0 : lead >= 0xF0 ? 3 : lead >= 0xE0 ? 2 : lead >= 0xC0 ? 1 : 0;
}

// The bytes one character takes at the start of `bytes` (never empty), as the
// Windows conversion takes them: a bad byte alone is one character; so is a
// lead byte with a second byte out of its range; so is a sequence cut short.
// A lead byte that claims more bytes than the text has left takes all of
// them, whatever they are: a cut at the end of the file swallows a closing
// quote or a line end after it.
size_t utf8CharacterLength(std::string_view bytes, size_t& units)
{
    units = 1;
    const auto lead = static_cast<unsigned char>(bytes[0]);
    if (utf8Claimed(lead) >= bytes.size())
        return bytes.size();
    const Utf8Lead form = utf8Lead(lead);
    if (lead < 0x80 || form.length == 0 || bytes.size() < 2 || !isContinuation(static_cast<unsigned char>(bytes[1])))
        return 1;
    const auto second = static_cast<unsigned char>(bytes[1]);
    if (second < form.secondLow || second > form.secondHigh)
        return 2;
    size_t length = 2;
    while (length < form.length && length < bytes.size() && isContinuation(static_cast<unsigned char>(bytes[length])))
        ++length;
    if (length == form.length && form.length == 4)
        units = 2; // beyond the basic plane: a surrogate pair
    return length;
}

std::string fromUtf8(std::string_view bytes)
{
    std::string text;
    text.reserve(bytes.size());
    while (!bytes.empty()) {
        size_t units = 1;
        const size_t length = utf8CharacterLength(bytes, units);
        if (length == 1 && static_cast<unsigned char>(bytes[0]) < 0x80)
            text.push_back(bytes[0]);
        else
            text.append(units, kNonAscii);
        bytes.remove_prefix(length);
    }
    return text;
}

std::string fromAnsi(std::string_view bytes)
{
    std::string text(bytes);
    for (char& c : text)
        if (static_cast<unsigned char>(c) >= 0x80)
            c = kNonAscii;
    return text;
}

} // namespace

std::string profileText(std::string_view bytes)
{
    if (bytes.substr(0, 2) == "\xFF\xFE")
        return fromUtf16(bytes.substr(2), false);
    if (bytes.substr(0, 2) == "\xFE\xFF")
        return fromUtf16(bytes.substr(2), true);
    if (bytes.substr(0, 3) == "\xEF\xBB\xBF")
        return fromUtf8(bytes.substr(3));
    return fromAnsi(bytes);
}

bool LineSource::next(std::string_view& line)
{
    if (rest_.empty())
        return false;
    size_t end = 0;
    while (end < rest_.size() && !isLineEnd(rest_[end]))
        ++end;
    line = rest_.substr(0, end);
    const size_t lineEnd = rest_.substr(end, 2) == "\r\n" ? 2 : end < rest_.size() ? 1 : 0;
    rest_.remove_prefix(end + lineEnd);
    return true;
}

Line classifyLine(std::string_view text)
{
    const std::string_view line = trim(text);
    if (line.empty())
        return {};
    if (line.front() == '[') {
        const size_t close = line.rfind(']');
        if (close != std::string_view::npos && close > 0)
            return {Line::Section, beforeNul(trim(line.substr(1, close - 1))), {}};
    }
    const size_t equals = line.find('=');
    const std::string_view name = beforeNul(trim(line.substr(0, equals)));
    if (equals == std::string_view::npos)
        return {Line::NoEquals, name, {}};
    return {Line::Entry, name, beforeNul(trim(line.substr(equals + 1)))};
}

bool sameName(std::string_view name, std::string_view wanted)
{
    if (name.size() != wanted.size())
        return false;
    for (size_t i = 0; i < name.size(); ++i)
        if (lowerAscii(name[i]) != lowerAscii(wanted[i]))
            return false;
    return true;
}

std::optional<std::string_view> findRawValue(std::string_view text, std::string_view section, std::string_view key)
{
    LineSource lines(text);
    std::string_view rawLine;
    bool inSection = false;
    while (lines.next(rawLine)) {
        const Line line = classifyLine(rawLine);
        if (line.kind == Line::Blank)
            continue;
        if (line.kind == Line::Section) {
            if (inSection)
                return std::nullopt; // only the first matching section is searched
            inSection = sameName(line.name, section);
            continue;
        }
        if (!inSection || !sameName(line.name, key))
            continue;
        // A key without `=` has no value at all: the read gives its default.
        if (line.kind == Line::NoEquals)
            return std::nullopt;
        return line.value;
    }
    return std::nullopt;
}

std::string_view valueInBuffer(std::string_view rawValue, size_t bufferSize)
{
    std::string_view value = rawValue;
    const bool quoted
        = value.size() >= 2 && (value.front() == '"' || value.front() == '\'') && value.back() == value.front();
    if (quoted) {
        value = value.substr(1, value.size() - 2);
        if (value.size() == bufferSize - 1)
            value.remove_suffix(1);
    }
    return value.substr(0, bufferSize - 1);
}

IntegerText scanInteger(std::string_view value)
{
    size_t i = 0;
    while (i < value.size() && isBlankBeforeNumber(value[i]))
        ++i;
    bool negative = false;
    if (i < value.size() && (value[i] == '+' || value[i] == '-')) {
        negative = value[i] == '-';
        ++i;
    }
    uint32_t base = 10;
    if (i + 1 < value.size() && value[i] == '0') {
        const char prefix = value[i + 1]; // lower case only: 0X1F reads as 0
        base = prefix == 'x' ? 16 : prefix == 'o' ? 8 : prefix == 'b' ? 2 : 10;
        if (base != 10)
            i += 2;
    }
    IntegerText result;
    uint64_t magnitude = 0;
    for (; i < value.size(); ++i) {
        const char c = lowerAscii(value[i]);
        uint32_t digit = 0;
        if (c >= '0' && c <= '9')
            digit = static_cast<uint32_t>(c - '0');
        else if (c >= 'a' && c <= 'z')
            digit = static_cast<uint32_t>(c - 'a' + 10);
        else
            break;
        if (digit >= base)
            break;
        result.value = result.value * base + digit;
        magnitude = magnitude * base + digit;
        if (magnitude > UINT32_MAX) {
            result.wrapped = true;
            magnitude &= UINT32_MAX;
        }
        result.end = i + 1;
    }
    if (negative)
        result.value = 0u - result.value;
    return result;
}

uint32_t parseInteger(std::string_view value)
{
    return scanInteger(value).value;
}

uint32_t readInt(std::string_view bytes, std::string_view section, std::string_view key, int32_t defaultValue)
{
    const std::string text = profileText(bytes);
    const std::optional<std::string_view> raw = findRawValue(text, section, key);
    const std::string_view value = raw ? valueInBuffer(*raw, kMaxIntegerLength + 1) : std::string_view();
    if (value.empty())
        return static_cast<uint32_t>(defaultValue);
    return parseInteger(value);
}

std::string readString(
    std::string_view bytes, std::string_view section, std::string_view key, std::string_view defaultText)
{
    const std::string text = profileText(bytes);
    const std::optional<std::string_view> raw = findRawValue(text, section, key);
    return std::string(raw ? valueInBuffer(*raw, kMaxValueLength + 1) : defaultText.substr(0, kMaxValueLength));
}

} // namespace ini
