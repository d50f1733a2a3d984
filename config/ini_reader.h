// Our reader of INI text, made to read the module's files as the Windows
// profile functions do: sections and keys matched without regard to case, the
// first matching section and the first matching key in it win, blanks
// (Ctrl-Z among them) around names and values trimmed, CR, LF or CRLF line
// ends, a UTF-8 or UTF-16 byte order mark accepted. The one known difference:
// the last byte of a UTF-16 file of odd length, which the Windows functions
// read differently from one call to the next, is dropped here.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace ini {

// Longest value text a profile read returns (its 256-character buffer).
constexpr size_t kMaxValueLength = 255;
// Longest value text the integer read looks at (its 30-character buffer).
constexpr size_t kMaxIntegerLength = 29;

// What stands for a character beyond ASCII in the text the reads see: the
// module reads only ASCII names and numbers, and the Windows build narrows
// its wide results the same way.
constexpr char kNonAscii = '\x80';

// A file's bytes as the profile functions see its characters, one byte per
// character: after a UTF-16 byte order mark its code units, after a UTF-8 one
// its decoded UTF-16 code units (each bad run of bytes one character), else
// its bytes in the ANSI code page. ASCII stays, every other character becomes
// kNonAscii.
std::string profileText(std::string_view bytes);

// One line of profile text, without its line end, as the profile functions
// take it. Names and values are trimmed and end at a NUL byte; the value
// keeps its quotes.
struct Line {
    enum Kind : uint8_t {
        Blank,
        Section, // `[name]`, anything after the last `]` ignored
        Entry, // `name=value`
        NoEquals, // any other text: a key by that whole name, without a value
    };
    Kind kind = Blank;
    std::string_view name;
    std::string_view value;
};
Line classifyLine(std::string_view line);

// One line at a time, without its line end; CR, LF and CRLF each end one line.
class LineSource {
public:
    explicit LineSource(std::string_view text)
        : rest_(text)
    {
    }
    bool next(std::string_view& line);

private:
    std::string_view rest_;
};

// Whether a section or key name matches `wanted` as the profile functions
// compare them: ASCII letters without regard to case.
bool sameName(std::string_view name, std::string_view wanted);

// The raw value of `key` in `section` of profile text, as on its line. No
// value when the section or the key is missing, or when the key's line has no `=`.
std::optional<std::string_view> findRawValue(std::string_view text, std::string_view section, std::string_view key);

// What a read with a buffer of `bufferSize` characters returns of a raw value:
// one pair of matching quotes removed, at most bufferSize - 1 characters.
// A quoted value whose text is exactly bufferSize - 1 characters long loses
// its last character, as the Windows functions cut it.
std::string_view valueInBuffer(std::string_view rawValue, size_t bufferSize);

// How the profile functions' integer read takes a value text: leading control
// characters and blanks, an optional sign, an optional 0x, 0o or 0b prefix
// (lower case only), then digits up to the first other character, wrapping
// modulo 2^32; 0 when no digit follows.
struct IntegerText {
    uint32_t value = 0;
    size_t end = 0; // where the reading stopped; 0 when no digit was read
    bool wrapped = false; // the digits held more than 32 bits
};
IntegerText scanInteger(std::string_view value);
uint32_t parseInteger(std::string_view value);

// Both reads over a whole file's bytes, with the profile functions' defaults.
uint32_t readInt(std::string_view bytes, std::string_view section, std::string_view key, int32_t defaultValue);
std::string readString(
    std::string_view bytes, std::string_view section, std::string_view key, std::string_view defaultText);

} // namespace ini
