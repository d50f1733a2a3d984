// POSIX side: the dynamic loader names the module, our own reader reads the INI files.
#include <dlfcn.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <optional>
#include <string>

#include "config/ini_reader.h"
#include "platform/platform.h"

namespace platform {
namespace {

static_assert(kMaxProfileTextLength == ini::kMaxValueLength);

// A descriptor closed on every way out of the scope that holds it, thrown or not.
struct OpenFile {
    explicit OpenFile(const char* name)
        // Without O_NONBLOCK a named pipe in the vehicle folder would hold the
        // host in open() until some writer came; a regular file reads as before.
        : fd(::open(name, O_RDONLY | O_CLOEXEC | O_NONBLOCK))
    {
    }
    ~OpenFile()
    {
        if (fd >= 0)
            ::close(fd);
    }
    OpenFile(const OpenFile&) = delete;
    OpenFile& operator=(const OpenFile&) = delete;

    const int fd;
};

// The whole file, or nothing when it is missing, unreadable, not a regular
// file or larger than kMaxIniFileSize.
std::optional<std::string> readFile(const NativePath& file)
{
    const OpenFile open(file.text);
    struct stat info { };
    if (open.fd < 0 || ::fstat(open.fd, &info) != 0 || !S_ISREG(info.st_mode)
        || static_cast<uint64_t>(info.st_size) > kMaxIniFileSize)
        return std::nullopt;
    // Some regular files (those of /proc) report no size and may go on for
    // ever: the read stops at the limit whatever the size said.
    std::string text;
    text.reserve(static_cast<size_t>(info.st_size));
    char buffer[65536];
    for (;;) {
        const ssize_t got = ::read(open.fd, buffer, sizeof buffer);
        if (got < 0 || static_cast<uint64_t>(got) > kMaxIniFileSize - text.size())
            return std::nullopt;
        if (got == 0)
            return text;
        text.append(buffer, static_cast<size_t>(got));
    }
}

} // namespace

void moduleFileName(NativePath& name)
{
    name.clear();
    Dl_info info{};
    if (::dladdr(reinterpret_cast<void*>(&moduleFileName), &info) == 0 || info.dli_fname == nullptr
        || info.dli_fname[0] == '\0')
        return;
    // The loader keeps the name the library was opened by, which may be relative
    // to the directory the host had then; anchor it while that still holds.
    if (info.dli_fname[0] != '/' && ::getcwd(name.text, sizeof name.text) != nullptr) {
        name.length = std::strlen(name.text);
        if (name.text[name.length - 1] != '/')
            name.appendAscii("/");
    }
    name.append(info.dli_fname);
}

void readProfile(const NativePath& file, ProfileRead* reads, size_t count)
{
    setProfileDefaults(reads, count);
    if (file.empty())
        return;
    // The reader's strings may fail to allocate: the file then reads as a
    // missing one, for every key, and nothing throws out into the host.
    try {
        const std::optional<std::string> text = readFile(file);
        if (!text)
            return;
        for (size_t k = 0; k < count; ++k) {
            ProfileRead& read = reads[k];
            if (read.defaultText == nullptr) {
                read.number = ini::readInt(*text, read.section, read.key, read.defaultValue);
            } else {
                const std::string value = ini::readString(*text, read.section, read.key, read.defaultText);
                read.textLength = value.copy(read.text, kMaxProfileTextLength);
                read.text[read.textLength] = '\0';
            }
        }
    } catch (...) {
        setProfileDefaults(reads, count);
    }
}

} // namespace platform
