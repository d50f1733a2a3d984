// The platform's profile reads and the module's INI reads for callers that
// hold paths as std::filesystem::path: plugin-host and the tests. The module
// takes its paths in the platform's own characters and never links these.
#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <string>

#include "config/ini_files.h"
#include "platform/platform.h"

namespace platform {

// The native form of `path`, empty when it is longer than kMaxPathLength.
NativePath nativePath(const std::filesystem::path& path);

// One key read from `file`, the file read for it alone.
uint32_t readProfileInt(const std::filesystem::path& file, const char* section, const char* key, int32_t defaultValue);
std::string readProfileString(
    const std::filesystem::path& file, const char* section, const char* key, const char* defaultText);

} // namespace platform

// One key as the platform's profile functions read it: the unsigned integer
// for integer keys, the text for text keys.
uint32_t readIntegerKey(const std::filesystem::path& iniPath, ConfigKeyId id);
std::string readTextKey(const std::filesystem::path& iniPath, ConfigKeyId id);
CabOptions readCabOptions(const std::filesystem::path& iniPath);
void readTrainLayout(const std::filesystem::path& iniPath, int32_t& unitCount, std::array<double, 4>& pantographOffset);
