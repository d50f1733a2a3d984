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
#include <cstdlib>
#include <cstring>
#include <string>
#include <system_error>
#include <vector>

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

// A new name beside `file`, hidden and telling whose it is.
std::filesystem::path temporaryBeside(const std::filesystem::path& file)
{
    const std::filesystem::path folder = file.has_parent_path() ? file.parent_path() : std::filesystem::path(".");
    return folder / ("." + file.filename().string().substr(0, 100) + ".tmp-" + randomSuffix());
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

namespace {

// The kernel's own name for what `fd` has open, when that name still leads to
// it; empty otherwise.
std::filesystem::path nameOfOpenFile(int fd)
{
    char name[4096];
    const std::string proc = "/proc/self/fd/" + std::to_string(fd);
    const ssize_t length = ::readlink(proc.c_str(), name, sizeof name - 1);
    if (length <= 0 || name[0] != '/')
        return {};
    name[length] = '\0';
    struct stat named { };
    struct stat opened { };
    if (::stat(name, &named) != 0 || ::fstat(fd, &opened) != 0 || named.st_dev != opened.st_dev
        || named.st_ino != opened.st_ino)
        return {};
    return name;
}

// A file in `folder` with no name, so that a kill leaves nothing; -1 where the
// file system cannot make one.
int unnamedFileIn(const std::filesystem::path& folder)
{
#if defined(O_TMPFILE)
    return openFile(folder, O_WRONLY | O_TMPFILE, 0666);
#else
    (void)folder;
    errno = EOPNOTSUPP;
    return -1;
#endif
}

} // namespace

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
    if (exists && S_ISDIR(link.st_mode))
        return refuse("it is a folder");

    // Looked at before it is opened: opening a block device or a socket may act on it or mislead.
    struct stat seen { };
    if (exists && ::stat(file.c_str(), &seen) == 0 && !S_ISREG(seen.st_mode) && !S_ISCHR(seen.st_mode)
        && !S_ISFIFO(seen.st_mode))
        return refuse(
            S_ISDIR(seen.st_mode) ? "it is a folder" : "it is not a regular file, a character device or a pipe");

    target_ = file;
    if (exists) {
        // Opened as the shell's `>` opens it, short of truncating: the kernel
        // alone decides whether a link may be followed (a link planted in a
        // shared sticky folder may not) and whether the file may be written.
        // A pipe nobody reads fails at once instead of holding open().
        Descriptor out(openFile(file, O_WRONLY | O_NONBLOCK));
        if (out.fd < 0 && errno == ENXIO) {
            error = utf8Text(file) + " is a pipe that nothing reads";
            return false;
        }
        if (out.fd < 0 && errno == ENOENT && S_ISLNK(link.st_mode))
            return refuse("it is a link to nothing (" + reason(errno) + ")");
        if (out.fd < 0)
            return refuse(errno == EISDIR ? std::string("it is a folder") : reason(errno));
        struct stat target { };
        if (::fstat(out.fd, &target) != 0)
            return refuse(reason(errno));
        if (S_ISCHR(target.st_mode) || S_ISFIFO(target.st_mode)) {
            // From here writes wait for the reader, as a shell's redirection does.
            const int flags = ::fcntl(out.fd, F_GETFL);
            if (flags >= 0)
                ::fcntl(out.fd, F_SETFL, flags & ~O_NONBLOCK);
            handle_ = out.fd;
            out.fd = -1;
            file_ = file;
            target_.clear();
            return true;
        }
        if (!S_ISREG(target.st_mode))
            return refuse("it is not a regular file, a character device or a pipe");
        // The file the kernel opened is replaced, with its mode: a link stays a link.
        keptMode_ = static_cast<int32_t>(target.st_mode & 0777);
        if (S_ISLNK(link.st_mode))
            target_ = nameOfOpenFile(out.fd);
        if (target_.empty())
            return refuse("cannot tell which file the link leads to");
    }

    const std::filesystem::path folder = target_.has_parent_path() ? target_.parent_path() : std::filesystem::path(".");
    const int unnamed = unnamedFileIn(folder);
    if (unnamed >= 0) {
        handle_ = unnamed;
    } else if (errno != EOPNOTSUPP && errno != EISDIR && errno != EINVAL) {
        return refuse(reason(errno));
    } else {
        // Where the file system has no unnamed files, a named one beside the file, removed on a fatal signal.
        for (int attempt = 0; attempt < 100 && handle_ < 0; ++attempt) {
            const std::filesystem::path temporary = temporaryBeside(target_);
            const int fd = openFile(temporary, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW, 0666);
            if (fd < 0 && errno == EEXIST)
                continue;
            if (fd < 0)
                return refuse(reason(errno));
            handle_ = fd;
            temporary_ = temporary;
            slot_ = claimScratchSlot(temporary_, ScratchKind::File);
        }
        if (handle_ < 0)
            return refuse("no free temporary name beside it");
    }
    if (keptMode_ >= 0 && ::fchmod(static_cast<int>(handle_), static_cast<mode_t>(keptMode_)) != 0) {
        const int failure = errno;
        discard();
        return refuse(reason(failure));
    }
    file_ = file;
    return true;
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

void OutputFile::closeAndName()
{
    const int fd = static_cast<int>(handle_);
    const auto fail = [this](int failure) { failure_ = "cannot write " + utf8Text(file_) + ": " + reason(failure); };
    if (!target_.empty() && temporary_.empty()) {
        // The unnamed file gets a name only now, for as long as the rename takes.
        const std::string proc = "/proc/self/fd/" + std::to_string(fd);
        for (int attempt = 0; attempt < 100 && temporary_.empty(); ++attempt) {
            const std::filesystem::path temporary = temporaryBeside(target_);
            slot_ = claimScratchSlot(temporary, ScratchKind::File);
            if (::linkat(AT_FDCWD, proc.c_str(), AT_FDCWD, temporary.c_str(), AT_SYMLINK_FOLLOW) == 0)
                temporary_ = temporary;
            else
                releaseScratchSlot(slot_);
            if (temporary_.empty() && errno != EEXIST)
                break;
        }
        if (temporary_.empty()) {
            fail(errno);
            return;
        }
    }
    handle_ = -1;
    if (::close(fd) != 0)
        fail(errno);
}

void OutputFile::moveIntoPlace()
{
    if (!temporary_.empty() && ::rename(temporary_.c_str(), target_.c_str()) != 0)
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

// A fault in the program itself, as opposed to a signal another process sent.
bool isCrash(int signal)
{
    return signal == SIGSEGV || signal == SIGBUS || signal == SIGILL || signal == SIGFPE || signal == SIGABRT
        || signal == SIGSYS || signal == SIGTRAP;
}

void removeScratchFoldersAndDie(int signal)
{
    if (isCrash(signal)) {
        char line[512];
        const size_t length = pluginCrashLine(static_cast<uint32_t>(signal), line, sizeof line);
        if (length > 0 && ::write(STDERR_FILENO, line, length) < 0) {
            // Nothing more can be said.
        }
    }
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

// A small file of the system's, such as /proc/self/stat; empty when it cannot be read.
std::string systemText(const char* file)
{
    std::string text;
    readRegularFile(file, 4096, text);
    return text;
}

// When the process whose /proc/<pid>/stat this is started, in clock ticks since boot; 0 when unknown.
uint64_t startTimeIn(const std::string& stat)
{
    // The name in brackets may hold anything; the fields count from after its last ')'.
    const size_t end = stat.rfind(')');
    if (end == std::string::npos)
        return 0;
    size_t at = end + 1;
    for (int field = 3; field < 22 && at != std::string::npos; ++field)
        at = stat.find(' ', at + 1);
    return at == std::string::npos ? 0 : std::strtoull(stat.c_str() + at + 1, nullptr, 10);
}

std::string linkText(const char* link)
{
    char text[256];
    const ssize_t length = ::readlink(link, text, sizeof text - 1);
    return length > 0 ? std::string(text, static_cast<size_t>(length)) : std::string();
}

// Signals whose default action ends the process; SIGKILL and SIGSTOP cannot be caught.
constexpr int kFatalSignals[] = {
    SIGHUP,
    SIGINT,
    SIGQUIT,
    SIGILL,
    SIGTRAP,
    SIGABRT,
    SIGBUS,
    SIGFPE,
    SIGUSR1,
    SIGSEGV,
    SIGUSR2,
    SIGPIPE,
    SIGALRM,
    SIGTERM,
    SIGXCPU,
    SIGXFSZ,
    SIGVTALRM,
    SIGPROF,
    SIGSYS,
#if defined(SIGSTKFLT)
    SIGSTKFLT,
#endif
#if defined(SIGPOLL)
    SIGPOLL,
#endif
#if defined(SIGPWR)
    SIGPWR,
#endif
};

void removeOnSignal(int signal)
{
    struct sigaction current { };
    // A handler someone else set (a sanitizer's, a debugger's) stays.
    if (::sigaction(signal, nullptr, &current) != 0 || current.sa_handler != SIG_DFL
        || (current.sa_flags & SA_SIGINFO) != 0)
        return;
    struct sigaction action { };
    action.sa_handler = removeScratchFoldersAndDie;
    action.sa_flags = SA_RESETHAND;
    // Another fatal signal waits until the cleanup is done.
    sigfillset(&action.sa_mask);
    ::sigaction(signal, &action, nullptr);
}

} // namespace

ScratchOwner currentScratchOwner()
{
    ScratchOwner owner;
    owner.pid = currentProcessId();
    owner.started = startTimeIn(systemText("/proc/self/stat"));
    owner.boot = systemText("/proc/sys/kernel/random/boot_id");
    owner.boot.erase(std::remove(owner.boot.begin(), owner.boot.end(), '\n'), owner.boot.end());
    owner.space = linkText("/proc/self/ns/pid");
    return owner;
}

bool ownerMayRun(const ScratchOwner& owner)
{
    const ScratchOwner self = currentScratchOwner();
    if (!owner.boot.empty() && !self.boot.empty() && owner.boot != self.boot)
        return false; // the machine has started again since
    if (owner.space != self.space || owner.pid > INT32_MAX)
        return true; // its numbers are not ours to look up
    if (::kill(static_cast<pid_t>(owner.pid), 0) != 0 && errno == ESRCH)
        return false;
    // There: the same process, unless another has taken its number since or
    // it has ended and waits only to be reaped (a zombie, state Z).
    const std::string stat = systemText(("/proc/" + std::to_string(owner.pid) + "/stat").c_str());
    const size_t state = stat.rfind(") ");
    if (state != std::string::npos && state + 2 < stat.size() && (stat[state + 2] == 'Z' || stat[state + 2] == 'X'))
        return false;
    const uint64_t started = startTimeIn(stat);
    return owner.started == 0 || started == 0 || started == owner.started;
}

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
        // Without it the folder is only ever removed the ordinary way.
        std::string ignored;
        writeNewFile(path_ / kScratchOwnerFileName, ownerFileText(currentScratchOwner()), ignored);
    }
}

void removeScratchFoldersOnAbnormalExit()
{
    for (const int signal : kFatalSignals)
        removeOnSignal(signal);
    for (int signal = SIGRTMIN; signal <= SIGRTMAX; ++signal)
        removeOnSignal(signal);
}

void removeLeftoversOfDeadRuns()
{
    std::error_code failure;
    const std::filesystem::path base = std::filesystem::temp_directory_path(failure);
    if (failure)
        return;
    Descriptor folder(openFile(base, O_RDONLY | O_DIRECTORY));
    DIR* listing = folder.fd >= 0 ? ::fdopendir(::dup(folder.fd)) : nullptr;
    if (listing == nullptr)
        return;
    std::vector<std::string> dead;
    while (const struct dirent* entry = ::readdir(listing)) {
        const char* name = entry->d_name;
        struct stat info { };
        // Only a folder of this user's, private as a scratch folder is, and never a link.
        if (std::strncmp(name, "mc-", 3) != 0 || ::fstatat(folder.fd, name, &info, AT_SYMLINK_NOFOLLOW) != 0
            || !S_ISDIR(info.st_mode) || info.st_uid != ::geteuid() || (info.st_mode & 0777) != 0700)
            continue;
        Descriptor scratch(::openat(folder.fd, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
        Descriptor owner(scratch.fd < 0 ? -1
                                        : ::openat(scratch.fd, kScratchOwnerFileName,
                                            O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC | O_NOCTTY));
        struct stat ownerInfo { };
        if (owner.fd < 0 || ::fstat(owner.fd, &ownerInfo) != 0 || !S_ISREG(ownerInfo.st_mode)
            || ownerInfo.st_uid != ::geteuid() || ownerInfo.st_size > static_cast<off_t>(kMaxOwnerFileBytes))
            continue;
        char text[kMaxOwnerFileBytes + 1];
        const ssize_t got = ::read(owner.fd, text, sizeof text);
        ScratchOwner made;
        if (got > 0 && parseOwnerFile(std::string_view(text, static_cast<size_t>(got)), made) && !ownerMayRun(made))
            dead.emplace_back(name);
    }
    ::closedir(listing);
    for (const std::string& name : dead)
        removeTreeAt(folder.fd, name.c_str(), 0);
}
