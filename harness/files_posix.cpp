// POSIX side of the file helpers: descriptors opened with the flags that keep
// a planted link, pipe or device from being followed, waited on or truncated.
#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <system_error>

#include "harness/files.h"
#include "harness/files_shared.h"

namespace {

// A descriptor closed on every way out of the scope that opened it.
struct Descriptor {
    explicit Descriptor(int descriptor)
        : fd(descriptor)
    {
    }
    ~Descriptor()
    {
        if (fd >= 0)
            ::close(fd);
    }
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;
    // Closes it now, for the error a late write may report only here.
    bool close()
    {
        const int closing = fd;
        fd = -1;
        return ::close(closing) == 0;
    }
    int fd;
};

std::string reason(int error)
{
    return std::generic_category().message(error);
}

int openFile(const std::filesystem::path& file, int flags, mode_t mode = 0)
{
    int fd = -1;
    do
        fd = ::open(file.c_str(), flags | O_CLOEXEC | O_NOCTTY, mode);
    while (fd < 0 && errno == EINTR);
    return fd;
}

bool writeAll(int fd, std::string_view text)
{
    size_t done = 0;
    while (done < text.size()) {
        const ssize_t written = ::write(fd, text.data() + done, text.size() - done);
        if (written < 0 && errno == EINTR)
            continue;
        if (written == 0)
            errno = EIO;
        if (written <= 0)
            return false;
        done += static_cast<size_t>(written);
    }
    return true;
}

// Twelve characters nobody can guess, for a name that must not be taken in advance.
std::string randomSuffix()
{
    unsigned char bytes[12];
    if (::getentropy(bytes, sizeof bytes) != 0) {
        // Only a kernel without getrandom comes here; O_EXCL still keeps the name ours.
        static std::atomic<uint64_t> counter{0};
        uint64_t mix = static_cast<uint64_t>(std::chrono::steady_clock::now().time_since_epoch().count())
            ^ (static_cast<uint64_t>(::getpid()) << 40) ^ (counter++ * 0x9e3779b97f4a7c15ULL);
        for (unsigned char& byte : bytes) {
            byte = static_cast<unsigned char>(mix);
            mix = mix * 6364136223846793005ULL + 1442695040888963407ULL;
        }
    }
    constexpr char kAlphabet[] = "abcdefghijklmnopqrstuvwxyz234567";
    std::string suffix;
    for (const unsigned char byte : bytes)
        suffix += kAlphabet[byte % 32];
    return suffix;
}

// Creates `file` with `mode`, never through a link, and writes `text` to it;
// on failure nothing of it is left. Returns 0 or the error number.
int createFile(const std::filesystem::path& file, std::string_view text, mode_t mode)
{
    Descriptor out(openFile(file, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW, mode));
    if (out.fd < 0)
        return errno;
    if (writeAll(out.fd, text) && out.close())
        return 0;
    const int failure = errno;
    ::unlink(file.c_str());
    return failure;
}

} // namespace

InputFile::~InputFile()
{
    if (handle_ >= 0)
        ::close(static_cast<int>(handle_));
}

ReadStatus InputFile::open(const std::filesystem::path& file, size_t limit)
{
    const auto tooLarge
        = [limit](const struct stat& info) { return info.st_size < 0 || static_cast<uint64_t>(info.st_size) > limit; };
    // Looked at before it is opened: opening a device may act on it.
    struct stat info { };
    if (::stat(file.c_str(), &info) != 0)
        return errno == ENOENT || errno == ENOTDIR ? ReadStatus::Missing : ReadStatus::Failed;
    if (!S_ISREG(info.st_mode))
        return ReadStatus::NotRegular;
    if (tooLarge(info))
        return ReadStatus::TooLarge;
    // Without O_NONBLOCK a pipe put in the file's place since would hold open() until a writer came.
    Descriptor in(openFile(file, O_RDONLY | O_NONBLOCK));
    if (in.fd < 0)
        return errno == ENOENT ? ReadStatus::Missing : ReadStatus::Failed;
    if (::fstat(in.fd, &info) != 0)
        return ReadStatus::Failed;
    if (!S_ISREG(info.st_mode))
        return ReadStatus::NotRegular;
    if (tooLarge(info))
        return ReadStatus::TooLarge;
    toldSize_ = static_cast<uint64_t>(info.st_size);
    handle_ = in.fd;
    in.fd = -1;
    return ReadStatus::Read;
}

std::ptrdiff_t InputFile::read(char* into, size_t room)
{
    if (handle_ < 0)
        return -1;
    ssize_t read = 0;
    do
        read = ::read(static_cast<int>(handle_), into, room);
    while (read < 0 && errno == EINTR);
    return static_cast<std::ptrdiff_t>(read);
}

bool writeNewFile(const std::filesystem::path& file, std::string_view text, std::string& error, bool executable)
{
    const int failure = createFile(file, text, executable ? 0700 : 0600);
    if (failure != 0)
        error = "cannot create " + utf8Text(file) + ": " + reason(failure);
    return failure == 0;
}

bool writeWholeFile(const std::filesystem::path& file, std::string_view text, std::string& error, bool executable)
{
    struct stat info { };
    if (::lstat(file.c_str(), &info) == 0 && !S_ISDIR(info.st_mode))
        ::unlink(file.c_str());
    return writeNewFile(file, text, error, executable);
}

// ---- Outputs ----------------------------------------------------------------

bool OutputFile::open(const std::filesystem::path& file, std::string& error)
{
    discard();
    const auto refuse = [&](const std::string& why) {
        error = "cannot write " + utf8Text(file) + ": " + why;
        return false;
    };
    struct stat link { };
    const bool exists = ::lstat(file.c_str(), &link) == 0;
    if (!exists && errno != ENOENT)
        return refuse(reason(errno));
    struct stat target = link;
    if (exists && S_ISLNK(link.st_mode) && ::stat(file.c_str(), &target) != 0)
        return refuse("it is a link to nothing (" + reason(errno) + ")");
    if (exists && S_ISDIR(target.st_mode))
        return refuse("it is a folder");

    if (exists && (S_ISCHR(target.st_mode) || S_ISFIFO(target.st_mode))) {
        // A pipe nobody reads fails at once instead of holding open().
        const int fd = openFile(file, O_WRONLY | O_NONBLOCK);
        if (fd < 0) {
            if (errno != ENXIO)
                return refuse(reason(errno));
            error = utf8Text(file) + " is a pipe that nothing reads";
            return false;
        }
        // From here writes wait for the reader, as a shell's redirection does.
        const int flags = ::fcntl(fd, F_GETFL);
        if (flags >= 0)
            ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
        handle_ = fd;
        file_ = file;
        return true;
    }
    if (exists && !S_ISREG(target.st_mode))
        return refuse("it is not a regular file, a character device or a pipe");

    // A link is kept: what it leads to is replaced.
    target_ = file;
    if (exists && S_ISLNK(link.st_mode)) {
        std::error_code failure;
        target_ = std::filesystem::canonical(file, failure);
        if (failure)
            return refuse(failure.message());
    }
    const std::filesystem::path folder = target_.has_parent_path() ? target_.parent_path() : std::filesystem::path(".");
    const std::string stem = target_.filename().string().substr(0, 100);
    for (int attempt = 0; attempt < 100; ++attempt) {
        const std::filesystem::path temporary = folder / ("." + stem + ".tmp-" + randomSuffix());
        const int fd = openFile(temporary, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW, 0666);
        if (fd < 0 && errno == EEXIST)
            continue;
        if (fd < 0)
            return refuse(reason(errno));
        handle_ = fd;
        temporary_ = temporary;
        slot_ = claimScratchSlot(temporary_, ScratchKind::File);
        file_ = file;
        return true;
    }
    return refuse("no free temporary name beside it");
}

bool OutputFile::writeOut(std::string_view text)
{
    if (!failure_.empty())
        return false;
    if (writeAll(static_cast<int>(handle_), text))
        return true;
    failure_ = "cannot write " + utf8Text(file_) + ": " + reason(errno);
    return false;
}

void OutputFile::closeAndRename()
{
    const int fd = static_cast<int>(handle_);
    handle_ = -1;
    if (::close(fd) != 0)
        failure_ = "cannot write " + utf8Text(file_) + ": " + reason(errno);
    else if (!temporary_.empty() && ::rename(temporary_.c_str(), target_.c_str()) != 0)
        failure_ = "cannot write " + utf8Text(file_) + ": " + reason(errno);
    else
        temporary_.clear();
}

void OutputFile::closeAndRemoveTemporary()
{
    if (handle_ >= 0)
        ::close(static_cast<int>(handle_));
    if (!temporary_.empty())
        ::unlink(temporary_.c_str());
}

// ---- Scratch folders --------------------------------------------------------

int64_t currentProcessId()
{
    return ::getpid();
}

namespace {

// Removes the folder `name` under `parent` with all it holds, using only
// calls a signal handler may make.
bool removeTreeAt(int parent, const char* name, int depth)
{
    const int fd = ::openat(parent, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd >= 0) {
        alignas(struct dirent64) char entries[4096];
        // Removing entries while listing them may hide others: list again until a pass removes nothing.
        for (bool removed = true; removed;) {
            removed = false;
            ::lseek(fd, 0, SEEK_SET);
            ssize_t got = 0;
            while ((got = ::getdents64(fd, entries, sizeof entries)) > 0) {
                for (ssize_t at = 0; at < got;) {
                    const auto* entry = reinterpret_cast<const struct dirent64*>(entries + at);
                    at += entry->d_reclen;
                    const char* entryName = entry->d_name;
                    if (std::strcmp(entryName, ".") == 0 || std::strcmp(entryName, "..") == 0)
                        continue;
                    if (::unlinkat(fd, entryName, 0) == 0
                        || (errno == EISDIR && depth < 16 && removeTreeAt(fd, entryName, depth + 1)))
                        removed = true;
                }
            }
        }
        ::close(fd);
    }
    return ::unlinkat(parent, name, AT_REMOVEDIR) == 0;
}

void removeScratchFoldersAndDie(int signal)
{
    const int64_t self = currentProcessId();
    for (ScratchSlot& slot : scratchSlots) {
        if (slot.state.load() != kSlotReady || slot.owner != self)
            continue;
        if (slot.kind == ScratchKind::File)
            ::unlink(slot.path);
        else
            removeTreeAt(AT_FDCWD, slot.path, 0);
    }
    // The handler was reset on entry: the signal, delivered again on return, ends the program as before.
    ::raise(signal);
}

} // namespace

ScratchFolder::ScratchFolder(const std::string& hint)
{
    std::error_code failure;
    const std::filesystem::path base = std::filesystem::temp_directory_path(failure);
    std::string pattern = (base / ("mc-" + hint + "-XXXXXX")).string();
    if (failure) {
        error_ = "cannot find the temporary folder: " + failure.message();
    } else if (::mkdtemp(pattern.data()) == nullptr) {
        error_ = "cannot create a temporary folder in " + utf8Text(base) + ": " + reason(errno);
    } else {
        path_ = pattern;
        slot_ = claimScratchSlot(path_, ScratchKind::Folder);
    }
}

void removeScratchFoldersOnAbnormalExit()
{
    for (const int signal : {SIGSEGV, SIGBUS, SIGILL, SIGFPE, SIGABRT, SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGPIPE}) {
        struct sigaction current { };
        // A handler someone else set (a sanitizer's, a debugger's) stays.
        if (::sigaction(signal, nullptr, &current) != 0 || current.sa_handler != SIG_DFL
            || (current.sa_flags & SA_SIGINFO) != 0)
            continue;
        struct sigaction action { };
        action.sa_handler = removeScratchFoldersAndDie;
        action.sa_flags = SA_RESETHAND;
        sigemptyset(&action.sa_mask);
        ::sigaction(signal, &action, nullptr);
    }
}
