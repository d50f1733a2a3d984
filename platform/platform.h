// What the module needs of the operating system: its own file name and the
// two profile reads of an INI file. Windows uses the real kernel services; on
// POSIX the dynamic loader names the module and our own reader reads the files.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>

namespace platform {

// Full path of the module file this code was loaded from.
std::filesystem::path moduleFileName();

// The integer at the start of the value of `key` in `section`, as an unsigned
// 32-bit number; `defaultValue` when the file, section or key is missing or
// the value is empty.
uint32_t readProfileInt(const std::filesystem::path& file, const char* section, const char* key, int32_t defaultValue);

// The value text of `key` in `section`, at most 255 characters; `defaultText`
// when the file, section or key is missing. A present, empty value is empty.
std::string readProfileString(
    const std::filesystem::path& file, const char* section, const char* key, const char* defaultText);

} // namespace platform
