// POSIX side: the dynamic loader names the module, our own reader reads the INI files.
#include <dlfcn.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <new>
#include <optional>
#include <system_error>

#include "config/ini_reader.h"
#include "platform/platform.h"

namespace platform {
namespace {

// The whole file, or nothing when it is missing, unreadable or not a regular file.
std::optional<std::string> readFile(const std::filesystem::path& file)
{
    // Without O_NONBLOCK a named pipe in the vehicle folder would hold the host
    // in open() until some writer came; a regular file reads as before.
    const int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0)
        return std::nullopt;
    std::optional<std::string> text;
    struct stat info { };
    if (::fstat(fd, &info) == 0 && S_ISREG(info.st_mode)) {
        text.emplace();
        char buffer[65536];
        ssize_t got = 0;
        while ((got = ::read(fd, buffer, sizeof buffer)) > 0)
            text->append(buffer, static_cast<size_t>(got));
        if (got < 0)
            text.reset();
    }
    ::close(fd);
    return text;
}

} // namespace

std::filesystem::path moduleFileName()
{
    Dl_info info{};
    if (::dladdr(reinterpret_cast<void*>(&moduleFileName), &info) == 0 || info.dli_fname == nullptr)
        return {};
    // The loader keeps the name the library was opened by, which may be relative
    // to the directory the host had then; anchor it while that still holds.
    std::error_code error;
    std::filesystem::path absolute = std::filesystem::absolute(info.dli_fname, error);
    return error ? std::filesystem::path(info.dli_fname) : absolute;
}

uint32_t readProfileInt(const std::filesystem::path& file, const char* section, const char* key, int32_t defaultValue)
{
    // A file too large to hold in memory reads as a missing one: nothing may
    // throw out of the module into the host.
    try {
        const std::optional<std::string> text = readFile(file);
        if (text)
            return ini::readInt(*text, section, key, defaultValue);
    } catch (const std::bad_alloc&) {
    }
    return static_cast<uint32_t>(defaultValue);
}

std::string readProfileString(
    const std::filesystem::path& file, const char* section, const char* key, const char* defaultText)
{
    try {
        const std::optional<std::string> text = readFile(file);
        if (text)
            return ini::readString(*text, section, key, defaultText);
    } catch (const std::bad_alloc&) {
    }
    return std::string(std::string_view(defaultText).substr(0, ini::kMaxValueLength));
}

} // namespace platform
