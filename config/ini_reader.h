// Our reader of INI text, made to read the module's files as the Windows
// profile functions do: sections and keys matched without regard to case, the
// first matching section and the first matching key in it win, blanks around
// names and values trimmed, CR, LF or CRLF line ends, a byte order mark accepted.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace ini {

// Largest INI file read, far beyond any real one; a larger file reads as a
// missing one, so that a huge or endless file cannot stall the host.
constexpr size_t kMaxFileBytes = size_t{1} << 20;
// Longest value text a profile read returns (its 256-character buffer).
constexpr size_t kMaxValueLength = 255;
// Longest value text the integer read looks at (its 30-character buffer).
constexpr size_t kMaxIntegerLength = 29;

// The value of `key` in `section` of the INI `text`, trimmed, with one pair of
// matching quotes removed, cut at a NUL byte. No value when the section or the
// key is missing, or when the key's line has no `=`.
std::optional<std::string> findValue(std::string_view text, std::string_view section, std::string_view key);

// The unsigned integer the profile functions read from a value text: leading
// control characters and blanks, an optional sign, an optional 0x, 0o or 0b
// prefix (lower case only), then digits up to the first other character,
// wrapping modulo 2^32; 0 when no digit follows.
uint32_t parseInteger(std::string_view value);

// Both reads over a whole file's text, with the profile functions' defaults.
uint32_t readInt(std::string_view text, std::string_view section, std::string_view key, int32_t defaultValue);
std::string readString(
    std::string_view text, std::string_view section, std::string_view key, std::string_view defaultText);

} // namespace ini
