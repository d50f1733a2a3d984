// POSIX side: the dynamic loader, descriptors opened with O_EXCL, the
// coarse monotonic clock, and the XDG state folder.
#include <dlfcn.h>
#include <errno.h>
#include <fcntl.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include "recorder/system.h"

namespace recorder {

namespace {

// Set only once all the exports are resolved; null means there is nothing to unload.
void* realHandle = nullptr;

void addError(Message& why, int error)
{
    why.add(strerror(error));
}

// Creates every folder of `path` that is not there yet.
bool makeFolders(NativePath& path)
{
    // Cuts the path off at each separator in turn and restores the character afterwards: "/a/b"
    // makes "/a", then "/a/b". Starting at 1 skips the root, and the last round takes the whole
    // path. A folder that already exists counts as made.
    for (size_t i = 1; i <= path.length; ++i) {
        if (i < path.length && path.text[i] != '/')
            continue;
        const char kept = path.text[i];
        path.text[i] = '\0';
        const bool made = ::mkdir(path.text, 0755) == 0 || errno == EEXIST;
        path.text[i] = kept;
        if (!made)
            return false;
    }
    return true;
}

} // namespace

void Message::add(const NativePath& path)
{
    // Paths are already char strings here, so they are added without conversion.
    add(path.text);
}

bool loadModule(const NativePath& file, RealExports& exports, Message& why)
{
    // Local, so that the recorder's exports and the module's never stand in for each other.
    void* const handle = ::dlopen(file.text, RTLD_NOW | RTLD_LOCAL);
    if (handle == nullptr) {
        const char* error = ::dlerror();
        why.add(error != nullptr ? error : "the dynamic loader refused it");
        return false;
    }
    // In the order of the members of RealExports, because the addresses are copied over the struct
    // as one block. The static_assert below notices a changed count, not a changed order.
    static const char* const names[]
        = {"Load", "Dispose", "GetPluginVersion", "SetVehicleSpec", "Initialize", "Elapse", "SetPower", "SetBrake",
            "SetReverser", "KeyDown", "KeyUp", "HornBlow", "DoorOpen", "DoorClose", "SetSignal", "SetBeaconData"};
    void* found[16];
    for (int k = 0; k < 16; ++k) {
        found[k] = ::dlsym(handle, names[k]);
        if (found[k] == nullptr) {
            // The caller's exports are still untouched at this point; they are filled only when
            // every name was found.
            why.add("it has no export ");
            why.add(names[k]);
            ::dlclose(handle);
            return false;
        }
    }
    static_assert(sizeof(RealExports) == sizeof found);
    // Copied as bytes, since C++ does not guarantee a cast from an object pointer to a function
    // pointer.
    memcpy(&exports, found, sizeof found);
    realHandle = handle;
    return true;
}

// The pointers in RealExports dangle after this, so it must come after the last forwarded call. A
// second call does nothing.
void unloadModule()
{
    if (realHandle != nullptr)
        ::dlclose(realHandle);
    realHandle = nullptr;
}

bool fileExists(const NativePath& file)
{
    struct stat info { };
    return ::stat(file.text, &info) == 0;
}

uint64_t fileSize(const NativePath& file)
{
    struct stat info { };
    // Zero also stands for a file that cannot be examined.
    return ::stat(file.text, &info) == 0 ? static_cast<uint64_t>(info.st_size) : 0;
}

Created createNewFile(const NativePath& file, intptr_t& handle, Message& why)
{
    // O_EXCL makes the check and the creation one step, and O_CLOEXEC keeps the descriptor out of
    // programs the host starts. The handle is set only on success.
    const int fd = ::open(file.text, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0644);
    if (fd < 0) {
        if (errno == EEXIST)
            return Created::Exists;
        addError(why, errno);
        return Created::Refused;
    }
    handle = fd;
    return Created::Created;
}

bool writeAll(intptr_t handle, const void* bytes, size_t size, Message& why)
{
    const char* at = static_cast<const char*>(bytes);
    // write may take only part: of 100 bytes it might accept 60, and the next round offers the
    // other 40. An interrupted call is simply repeated.
    while (size > 0) {
        const ssize_t wrote = ::write(static_cast<int>(handle), at, size);
        if (wrote < 0 && errno == EINTR)
            continue;
        if (wrote <= 0) {
            // A write of zero bytes sets no errno, so it is reported as a full disk; repeating it
            // could loop forever.
            addError(why, wrote < 0 ? errno : ENOSPC);
            return false;
        }
        at += wrote;
        size -= static_cast<size_t>(wrote);
    }
    return true;
}

void closeFile(intptr_t handle)
{
    ::close(static_cast<int>(handle));
}

void writeTextFile(const NativePath& file, const char* text, size_t size)
{
    const int fd = ::open(file.text, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0644);
    if (fd < 0)
        return;
    // Failure is ignored, since this file is itself the error report.
    Message ignored;
    writeAll(fd, text, size, ignored);
    ::close(fd);
}

Read readSmallFile(const NativePath& file, uint8_t* into, size_t room, size_t& size)
{
    size = 0;
    // O_NONBLOCK keeps the open from waiting if the name belongs to a pipe; the check for a
    // regular file then turns it away.
    const int fd = ::open(file.text, O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0)
        return errno == ENOENT ? Read::Missing : Read::Unreadable;
    struct stat info { };
    Read result = Read::Read;
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        result = Read::Unreadable;
    } else {
        for (;;) {
            const ssize_t got = ::read(fd, into + size, room - size);
            if (got < 0 || (got == 0 && size == room && room > 0)) {
                result = Read::Unreadable;
                break;
            }
            if (got == 0)
                break;
            size += static_cast<size_t>(got);
            // The room is full, so a probe decides: end of file means an exact fit, while one more
            // byte makes the file Unreadable rather than cut short.
            if (size == room) {
                // One more byte would say it is larger than the room.
                uint8_t probe;
                if (::read(fd, &probe, 1) != 0)
                    result = Read::Unreadable;
                break;
            }
        }
    }
    ::close(fd);
    // Callers may use the size without looking at the result: a failed read counts as no bytes.
    if (result != Read::Read)
        size = 0;
    return result;
}

uint64_t monotonicMilliseconds()
{
    // The coarse clock moves in steps of some milliseconds, which is fine enough for a flush every
    // 2000. Setting the system's time does not disturb it.
    timespec now{};
    ::clock_gettime(CLOCK_MONOTONIC_COARSE, &now);
    return static_cast<uint64_t>(now.tv_sec) * 1000 + static_cast<uint64_t>(now.tv_nsec) / 1000000;
}

CivilTime utcNow()
{
    const time_t now = ::time(nullptr);
    tm parts{};
    ::gmtime_r(&now, &parts);
    // tm counts years from 1900 and months from 0, so 131 and 0 become 2031 and 1.
    return {parts.tm_year + 1900, parts.tm_mon + 1, parts.tm_mday, parts.tm_hour, parts.tm_min, parts.tm_sec};
}

bool userJournalFolder(NativePath& folder)
{
    folder.clear();
    const char* state = ::getenv("XDG_STATE_HOME");
    // Only an absolute path is accepted; otherwise HOME decides, which must be absolute too.
    if (state != nullptr && state[0] == '/') {
        folder.appendChars(state, strlen(state));
    } else {
        const char* home = ::getenv("HOME");
        if (home == nullptr || home[0] != '/')
            return false;
        folder.appendChars(home, strlen(home));
        folder.appendAscii("/.local/state");
    }
    // The separator at the end lets createJournal append the file name directly.
    folder.appendAscii("/MainCircuit/journals/");
    return !folder.empty() && makeFolders(folder);
}

bool environmentFolder(const char* name, NativePath& folder)
{
    folder.clear();
    const char* text = ::getenv(name);
    if (text == nullptr || text[0] == '\0')
        return false;
    folder.appendChars(text, strlen(text));
    // Added even if the value already ends in one, because a doubled separator does no harm in a
    // POSIX path.
    folder.appendAscii("/");
    return !folder.empty();
}

uint64_t environmentNumber(const char* name, uint64_t otherwise)
{
    const char* text = ::getenv(name);
    // Looking at the first character turns away signs and blanks, which strtoull would accept:
    // "-1" gives the default, not a huge number. Reading stops at the first character that is no
    // digit, and a number too large becomes the largest 64-bit value.
    if (text == nullptr || *text < '0' || *text > '9')
        return otherwise;
    return strtoull(text, nullptr, 10);
}

} // namespace recorder
