#include "config/ini_reader.h"

namespace ini {
namespace {

// What the profile functions trim from names and values.
bool isSpace(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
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

bool equalsIgnoringCase(std::string_view a, std::string_view b)
{
    if (a.size() != b.size())
        return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (lowerAscii(a[i]) != lowerAscii(b[i]))
            return false;
    return true;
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

// One line at a time from the text, without its line end.
class LineSource {
public:
    explicit LineSource(std::string_view text)
        : rest_(text)
    {
    }

    bool next(std::string_view& line)
    {
        if (rest_.empty())
            return false;
        size_t end = 0;
        while (end < rest_.size() && !isLineEnd(rest_[end]))
            ++end;
        line = rest_.substr(0, end);
        rest_.remove_prefix(end);
        while (!rest_.empty() && isLineEnd(rest_.front()))
            rest_.remove_prefix(1);
        return true;
    }

private:
    std::string_view rest_;
};

std::string_view withoutByteOrderMark(std::string_view text)
{
    if (text.substr(0, 3) == "\xEF\xBB\xBF")
        text.remove_prefix(3);
    return text;
}

// A UTF-16 file (with its byte order mark) as narrow text: ASCII stays, every
// other character becomes a byte that matches no name and no digit.
std::optional<std::string> narrowedUtf16(std::string_view text)
{
    const bool little = text.substr(0, 2) == "\xFF\xFE";
    const bool big = text.substr(0, 2) == "\xFE\xFF";
    if (!little && !big)
        return std::nullopt;
    std::string narrow;
    narrow.reserve(text.size() / 2);
    for (size_t i = 2; i + 1 < text.size(); i += 2) {
        const auto lo = static_cast<unsigned char>(text[little ? i : i + 1]);
        const auto hi = static_cast<unsigned char>(text[little ? i + 1 : i]);
        const unsigned unit = lo | (hi << 8);
        narrow.push_back(unit < 0x80 ? static_cast<char>(unit) : '\x80');
    }
    return narrow;
}

std::string_view withoutQuotes(std::string_view value)
{
    if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') && value.back() == value.front())
        return value.substr(1, value.size() - 2);
    return value;
}

std::optional<std::string> findInText(std::string_view text, std::string_view section, std::string_view key)
{
    LineSource lines(text);
    std::string_view line;
    bool inSection = false;
    while (lines.next(line)) {
        line = trim(line);
        if (line.empty())
            continue;
        if (line.front() == '[') {
            const size_t close = line.rfind(']');
            if (close != std::string_view::npos && close > 0) {
                if (inSection)
                    return std::nullopt; // only the first matching section is searched
                const std::string_view name = beforeNul(trim(line.substr(1, close - 1)));
                inSection = equalsIgnoringCase(name, section);
                continue;
            }
        }
        if (!inSection)
            continue;
        const size_t equals = line.find('=');
        const std::string_view name = beforeNul(trim(line.substr(0, equals)));
        if (!equalsIgnoringCase(name, key))
            continue;
        // A key without `=` has no value at all: the read gives its default.
        if (equals == std::string_view::npos)
            return std::nullopt;
        return std::string(withoutQuotes(beforeNul(trim(line.substr(equals + 1)))));
    }
    return std::nullopt;
}

} // namespace

std::optional<std::string> findValue(std::string_view text, std::string_view section, std::string_view key)
{
    if (const std::optional<std::string> narrow = narrowedUtf16(text))
        return findInText(*narrow, section, key);
    return findInText(withoutByteOrderMark(text), section, key);
}

uint32_t parseInteger(std::string_view value)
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
    uint32_t result = 0;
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
        result = result * base + digit;
    }
    return negative ? 0u - result : result;
}

uint32_t readInt(std::string_view text, std::string_view section, std::string_view key, int32_t defaultValue)
{
    const std::optional<std::string> value = findValue(text, section, key);
    if (!value || value->empty())
        return static_cast<uint32_t>(defaultValue);
    return parseInteger(std::string_view(*value).substr(0, kMaxIntegerLength));
}

std::string readString(
    std::string_view text, std::string_view section, std::string_view key, std::string_view defaultText)
{
    const std::optional<std::string> value = findValue(text, section, key);
    const std::string_view chosen = value ? std::string_view(*value) : defaultText;
    return std::string(chosen.substr(0, kMaxValueLength));
}

} // namespace ini
