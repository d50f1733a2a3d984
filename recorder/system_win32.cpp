// Windows side: the kernel's wide functions, so that a vehicle folder outside
// the ANSI code page works as it does for the module.
#define WIN32_LEAN_AND_MEAN
#include <windows.h>

#include <string.h>

#include "recorder/system.h"

namespace recorder {

namespace {

// Serves the recorder's needs from the operating system with Win32 calls: loading another DLL,
// writing and reading files, the clock and the environment. Paths go to the wide functions, and
// the reason for a refusal is added to the caller's Message where one is taken. A file handle
// travels as an intptr_t from createNewFile through writeAll to closeFile, which the caller must
// reach to release it. The one state kept between calls is the loaded module's handle, set once
// all its exports are found.
HMODULE realModule = nullptr;

void addError(Message& why, DWORD error)
{
    switch (error) {
    case ERROR_DISK_FULL:
    case ERROR_HANDLE_DISK_FULL:
        why.add("the disk is full");
        break;
    case ERROR_ACCESS_DENIED:
        why.add("access is denied");
        break;
    case ERROR_WRITE_PROTECT:
        why.add("the medium is write-protected");
        break;
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND:
    case ERROR_MOD_NOT_FOUND:
        why.add("the file is not there");
        break;
    default:
        why.add("Windows error ");
        why.addNumber(error);
    }
}

bool makeFolders(NativePath& path)
{
    // Index 3 is the first character after a drive root such as C:\, which cannot be created.
    for (size_t i = 3; i <= path.length; ++i) {
        if (i < path.length && path.text[i] != L'\\' && path.text[i] != L'/')
            continue;
        const wchar_t kept = path.text[i];
        path.text[i] = L'\0';
        const bool made = CreateDirectoryW(path.text, nullptr) || GetLastError() == ERROR_ALREADY_EXISTS;
        // Put back before the result is looked at, so the caller's path is whole on failure too.
        path.text[i] = kept;
        if (!made)
            return false;
    }
    return true;
}

} // namespace

void Message::add(const NativePath& path)
{
    // A UTF-16 unit needs at most three bytes in UTF-8 (a surrogate pair takes four for its two
    // units), and one more byte holds the terminator.
    char utf8[3 * platform::kMaxPathLength + 1];
    const int size = WideCharToMultiByte(
        CP_UTF8, 0, path.text, static_cast<int>(path.length), utf8, sizeof utf8 - 1, nullptr, nullptr);
    utf8[size > 0 ? size : 0] = '\0';
    add(utf8);
}

bool loadModule(const NativePath& file, RealExports& exports, Message& why)
{
    // The altered search path lets the module find its own dependent DLLs beside it.
    const HMODULE module = LoadLibraryExW(file.text, nullptr, LOAD_WITH_ALTERED_SEARCH_PATH);
    if (module == nullptr) {
        addError(why, GetLastError());
        return false;
    }
    // The order must match the fields of RealExports, because the pointers are copied over it as
    // one block; the assertion below compares sizes and would not notice two names swapped.
    static const char* const names[]
        = {"Load", "Dispose", "GetPluginVersion", "SetVehicleSpec", "Initialize", "Elapse", "SetPower", "SetBrake",
            "SetReverser", "KeyDown", "KeyUp", "HornBlow", "DoorOpen", "DoorClose", "SetSignal", "SetBeaconData"};
    FARPROC found[16];
    for (int k = 0; k < 16; ++k) {
        found[k] = GetProcAddress(module, names[k]);
        if (found[k] == nullptr) {
            why.add("it has no export ");
            why.add(names[k]);
            FreeLibrary(module);
            return false;
        }
    }
    static_assert(sizeof(RealExports) == sizeof found);
    // Copied after the last lookup has succeeded, so a module lacking an export leaves the
    // caller's table untouched.
    memcpy(&exports, found, sizeof found);
    realModule = module;
    return true;
}

void unloadModule()
{
    // Left to the process's end: FreeLibrary from within an unloading DLL may deadlock on the loader's lock.
    realModule = nullptr;
}

bool fileExists(const NativePath& file)
{
    return GetFileAttributesW(file.text) != INVALID_FILE_ATTRIBUTES;
}

// Gives 0 for a file that cannot be queried, just as for an empty one.
uint64_t fileSize(const NativePath& file)
{
    WIN32_FILE_ATTRIBUTE_DATA data{};
    if (!GetFileAttributesExW(file.text, GetFileExInfoStandard, &data))
        return 0;
    return (static_cast<uint64_t>(data.nFileSizeHigh) << 32) | data.nFileSizeLow;
}

Created createNewFile(const NativePath& file, intptr_t& handle, Message& why)
{
    // CREATE_NEW tests and creates in one step, so an existing file is not overwritten even if
    // another process makes it at the same moment. Others may read the file while it is being
    // written.
    const HANDLE created
        = CreateFileW(file.text, GENERIC_WRITE, FILE_SHARE_READ, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (created == INVALID_HANDLE_VALUE) {
        const DWORD error = GetLastError();
        // A taken name is reported without a message, so the caller can tell it from a real
        // refusal.
        if (error == ERROR_FILE_EXISTS || error == ERROR_ALREADY_EXISTS)
            return Created::Exists;
        addError(why, error);
        return Created::Refused;
    }
    handle = reinterpret_cast<intptr_t>(created);
    return Created::Created;
}

bool writeAll(intptr_t handle, const void* bytes, size_t size, Message& why)
{
    const char* at = static_cast<const char*>(bytes);
    while (size > 0) {
        // WriteFile takes a 32-bit count, so large blocks go out in pieces of at most 1 GiB: 2.5
        // GiB takes at least three writes.
        const DWORD piece = size > (1u << 30) ? (1u << 30) : static_cast<DWORD>(size);
        DWORD wrote = 0;
        // A write that succeeds but takes no bytes would keep the loop running for ever, so it
        // counts as a failure.
        if (!WriteFile(reinterpret_cast<HANDLE>(handle), at, piece, &wrote, nullptr) || wrote == 0) {
            addError(why, wrote == 0 && GetLastError() == 0 ? ERROR_DISK_FULL : GetLastError());
            return false;
        }
        at += wrote;
        size -= wrote;
    }
    return true;
}

void closeFile(intptr_t handle)
{
    CloseHandle(reinterpret_cast<HANDLE>(handle));
}

// Replaces whatever the file held. Failure is silent: the caller gets neither a result nor a
// message.
void writeTextFile(const NativePath& file, const char* text, size_t size)
{
    const HANDLE created = CreateFileW(
        file.text, GENERIC_WRITE, FILE_SHARE_READ, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (created == INVALID_HANDLE_VALUE)
        return;
    Message ignored;
    writeAll(reinterpret_cast<intptr_t>(created), text, size, ignored);
    CloseHandle(created);
}

Read readSmallFile(const NativePath& file, uint8_t* into, size_t room, size_t& size)
{
    size = 0;
    const HANDLE opened = CreateFileW(file.text, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
        nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (opened == INVALID_HANDLE_VALUE) {
        const DWORD error = GetLastError();
        return error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND ? Read::Missing : Read::Unreadable;
    }
    Read result = Read::Read;
    LARGE_INTEGER length{};
    // The length is checked against the buffer before reading, and reads stop at that length, so a
    // file that grows meanwhile cannot overrun it.
    if (GetFileType(opened) != FILE_TYPE_DISK || !GetFileSizeEx(opened, &length) || length.QuadPart < 0
        || static_cast<uint64_t>(length.QuadPart) > room) {
        result = Read::Unreadable;
    } else {
        while (size < static_cast<size_t>(length.QuadPart)) {
            DWORD got = 0;
            if (!ReadFile(opened, into + size, static_cast<DWORD>(length.QuadPart - size), &got, nullptr) || got == 0)
                break;
            size += got;
        }
    }
    CloseHandle(opened);
    if (result != Read::Read)
        size = 0;
    return result;
}

uint64_t monotonicMilliseconds()
{
    // Counts from system start, so setting the clock does not disturb it.
    return GetTickCount64();
}

CivilTime utcNow()
{
    SYSTEMTIME now{};
    GetSystemTime(&now);
    return {now.wYear, now.wMonth, now.wDay, now.wHour, now.wMinute, now.wSecond};
}

bool userJournalFolder(NativePath& folder)
{
    folder.clear();
    const DWORD length = GetEnvironmentVariableW(L"LOCALAPPDATA", folder.text, platform::kMaxPathLength + 1);
    // On success the call returns the length without the terminator; when the buffer is too small,
    // it returns the size needed, which is above the limit.
    if (length == 0 || length > platform::kMaxPathLength)
        return false;
    folder.length = length;
    folder.appendAscii("\\MainCircuit\\journals\\");
    return !folder.empty() && makeFolders(folder);
}

bool environmentFolder(const char* name, NativePath& folder)
{
    folder.clear();
    // One unit stays zero as the terminator, so names are cut at 63 characters.
    wchar_t wideName[64] = {};
    for (size_t i = 0; name[i] != '\0' && i + 1 < 64; ++i)
        wideName[i] = static_cast<unsigned char>(name[i]);
    const DWORD length = GetEnvironmentVariableW(wideName, folder.text, platform::kMaxPathLength + 1);
    if (length == 0 || length > platform::kMaxPathLength)
        return false;
    folder.length = length;
    folder.appendAscii("\\");
    return !folder.empty();
}

uint64_t environmentNumber(const char* name, uint64_t otherwise)
{
    char text[32];
    const DWORD length = GetEnvironmentVariableA(name, text, sizeof text);
    // Unset, overlong or not starting with a digit, such as "-5", gives the fallback; "250ms"
    // gives 250, as the loop stops at the first other character.
    if (length == 0 || length >= sizeof text || text[0] < '0' || text[0] > '9')
        return otherwise;
    uint64_t value = 0;
    for (DWORD i = 0; i < length && text[i] >= '0' && text[i] <= '9'; ++i)
        value = value * 10 + static_cast<uint64_t>(text[i] - '0');
    return value;
}

} // namespace recorder
