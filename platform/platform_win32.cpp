// Windows side: the real kernel services, in their wide forms, so that a
// vehicle folder with a long path or characters outside the ANSI code page
// still finds its INI files. Everything here works in fixed buffers: the DLL
// carries no allocator of its own and nothing that could throw.
#define WIN32_LEAN_AND_MEAN
#include <windows.h>

#include "platform/platform.h"

namespace platform {
namespace {

// An ASCII name or text in the wide form the profile functions take, cut at
// kMaxProfileTextLength characters, as their buffer cuts a value.
struct WideText {
    explicit WideText(const char* ascii)
    {
        size_t i = 0;
        for (; i < kMaxProfileTextLength && ascii[i] != '\0'; ++i)
            text[i] = static_cast<unsigned char>(ascii[i]);
        text[i] = L'\0';
    }
    wchar_t text[kMaxProfileTextLength + 1];
};

// Whether `name` is a file on disk no larger than kMaxIniFileSize, as the file
// system reports it before anything is read. A directory, a device or a pipe is not.
bool isProfileSized(const wchar_t* name)
{
    const HANDLE file = CreateFileW(name, FILE_READ_ATTRIBUTES, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
        nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return false;
    LARGE_INTEGER size{};
    const bool sized = GetFileType(file) == FILE_TYPE_DISK && GetFileSizeEx(file, &size) && size.QuadPart >= 0
        && static_cast<uint64_t>(size.QuadPart) <= kMaxIniFileSize;
    CloseHandle(file);
    return sized;
}

void readWithProfileFunctions(const wchar_t* file, ProfileRead* reads, size_t count)
{
    if (!isProfileSized(file))
        return;
    for (size_t k = 0; k < count; ++k) {
        ProfileRead& read = reads[k];
        const WideText section(read.section);
        const WideText key(read.key);
        if (read.defaultText == nullptr) {
            read.number = GetPrivateProfileIntW(section.text, key.text, read.defaultValue, file);
            continue;
        }
        wchar_t value[kMaxProfileTextLength + 1] = {};
        const DWORD length = GetPrivateProfileStringW(
            section.text, key.text, WideText(read.defaultText).text, value, kMaxProfileTextLength + 1, file);
        // Only a number is read from the text, so characters beyond ASCII need no conversion.
        for (DWORD i = 0; i < length; ++i)
            read.text[i] = value[i] < 0x80 ? static_cast<char>(value[i]) : '\x80';
        read.textLength = length;
        read.text[length] = '\0';
    }
}

} // namespace

void moduleFileName(NativePath& name)
{
    name.clear();
    HMODULE module = nullptr;
    if (!GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
            reinterpret_cast<LPCWSTR>(&moduleFileName), &module))
        return;
    // A name cut to the buffer would name some other file: none is better.
    const DWORD length = GetModuleFileNameW(module, name.text, kMaxPathLength + 1);
    if (length == 0 || length > kMaxPathLength) {
        name.clear();
        return;
    }
    name.length = length;
    name.text[length] = L'\0';
}

void readProfile(const NativePath& file, ProfileRead* reads, size_t count)
{
    setProfileDefaults(reads, count);
    if (file.empty())
        return;
    if (file.length < MAX_PATH)
        return readWithProfileFunctions(file.text, reads, count);
    // The profile functions miss a file whose name has MAX_PATH characters or
    // more, with or without the \\?\ prefix; its short name still reaches it.
    wchar_t shortName[kMaxPathLength + 1];
    const DWORD length = GetShortPathNameW(file.text, shortName, kMaxPathLength + 1);
    // none for a missing file, or on a volume without short names
    const bool shortened = length != 0 && length <= kMaxPathLength;
    readWithProfileFunctions(shortened ? shortName : file.text, reads, count);
}

} // namespace platform
