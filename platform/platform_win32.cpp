// Windows side: the real kernel services, in their wide forms, so that a
// vehicle folder with a long path or characters outside the ANSI code page
// still finds its INI files.
#define WIN32_LEAN_AND_MEAN
#include <windows.h>

#include <vector>

#include "platform/platform.h"

namespace platform {
namespace {

std::wstring widened(const char* ascii)
{
    return std::wstring(ascii, ascii + std::char_traits<char>::length(ascii));
}

// The profile functions miss a file whose name has MAX_PATH characters or
// more, with or without the \\?\ prefix; its short name still reaches it.
std::wstring profileFileName(const std::filesystem::path& file)
{
    const std::wstring& name = file.native();
    if (name.size() < MAX_PATH)
        return name;
    const DWORD needed = GetShortPathNameW(name.c_str(), nullptr, 0);
    if (needed == 0)
        return name; // a missing file, or a volume without short names
    std::wstring shortName(needed, L'\0');
    const DWORD length = GetShortPathNameW(name.c_str(), shortName.data(), needed);
    if (length == 0 || length >= needed)
        return name;
    shortName.resize(length);
    return shortName;
}

} // namespace

std::filesystem::path moduleFileName()
{
    HMODULE module = nullptr;
    if (!GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
            reinterpret_cast<LPCWSTR>(&moduleFileName), &module))
        return {};
    // The name is cut to the buffer when it does not fit; grow until it does.
    std::vector<wchar_t> name(MAX_PATH);
    for (;;) {
        const DWORD length = GetModuleFileNameW(module, name.data(), static_cast<DWORD>(name.size()));
        if (length == 0)
            return {};
        if (length < name.size())
            return std::wstring(name.data(), length);
        if (name.size() >= 32768)
            return {};
        name.resize(name.size() * 2);
    }
}

uint32_t readProfileInt(const std::filesystem::path& file, const char* section, const char* key, int32_t defaultValue)
{
    return GetPrivateProfileIntW(
        widened(section).c_str(), widened(key).c_str(), defaultValue, profileFileName(file).c_str());
}

std::string readProfileString(
    const std::filesystem::path& file, const char* section, const char* key, const char* defaultText)
{
    wchar_t value[256] = {};
    const DWORD length = GetPrivateProfileStringW(widened(section).c_str(), widened(key).c_str(),
        widened(defaultText).c_str(), value, 256, profileFileName(file).c_str());
    // Only a number is read from the text, so characters beyond ASCII need no conversion.
    std::string narrow;
    for (DWORD i = 0; i < length; ++i)
        narrow.push_back(value[i] < 0x80 ? static_cast<char>(value[i]) : '\x80');
    return narrow;
}

} // namespace platform
