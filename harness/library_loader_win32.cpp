/*
 * Implements the library loader with the Windows module functions and wide-character paths.
 */
#define WIN32_LEAN_AND_MEAN
#include <windows.h>

#include <vector>

#include "harness/library_loader.h"

namespace harness {

std::filesystem::path executableFileName()
{
    std::vector<wchar_t> name(MAX_PATH);
    for (;;) {
        const DWORD length = GetModuleFileNameW(nullptr, name.data(), static_cast<DWORD>(name.size()));
        if (length == 0)
            return {};
        // A path that fits returns its length without the terminator, so a full buffer means
        // truncation. With 260 characters of room, a result of 259 is complete, while 260 doubles
        // the buffer to 520 and tries again.
        if (length < name.size())
            return std::wstring(name.data(), length);
        name.resize(name.size() * 2);
    }
}

bool LoadedLibrary::open(const std::filesystem::path& file, std::string& error)
{
    close();
    handle_ = LoadLibraryW(file.c_str());
    if (handle_ == nullptr) {
        error = "LoadLibraryW failed with error " + std::to_string(GetLastError());
        return false;
    }
    return true;
}

void LoadedLibrary::close()
{
    if (handle_ != nullptr)
        FreeLibrary(static_cast<HMODULE>(handle_));
    handle_ = nullptr;
}

void* LoadedLibrary::symbol(const char* name) const
{
    if (handle_ == nullptr)
        return nullptr;
    return reinterpret_cast<void*>(GetProcAddress(static_cast<HMODULE>(handle_), name));
}

} // namespace harness
