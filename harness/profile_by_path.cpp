// The platform's reads for callers that hold paths as std::filesystem::path:
// plugin-host and the tests. The module itself never links this file.
#include "harness/by_path.h"

namespace platform {

NativePath nativePath(const std::filesystem::path& path)
{
    NativePath native;
    native.append(path.native());
    return native;
}

uint32_t readProfileInt(const std::filesystem::path& file, const char* section, const char* key, int32_t defaultValue)
{
    ProfileRead read{section, key, nullptr, defaultValue};
    readProfile(nativePath(file), &read, 1);
    return read.number;
}

std::string readProfileString(
    const std::filesystem::path& file, const char* section, const char* key, const char* defaultText)
{
    ProfileRead read{section, key, defaultText, 0};
    readProfile(nativePath(file), &read, 1);
    return std::string(read.textRead());
}

} // namespace platform
