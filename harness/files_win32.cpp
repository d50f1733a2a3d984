// Windows side of the file helpers: CREATE_NEW for every file that must be
// new, the handle's own type to tell a disk file from a device or a pipe.
#define _CRT_RAND_S // rand_s, from the system's random source
#include <stdlib.h>

#define WIN32_LEAN_AND_MEAN
#include <windows.h>

#include <algorithm>
#include <atomic>
#include <csignal>
#include <cwchar>
#include <iterator>
#include <system_error>
#include <vector>

#include "harness/files.h"
#include "harness/files_shared.h"

namespace {

// A handle closed on every way out of the scope that opened it.
struct Handle {
    explicit Handle(HANDLE opened)
        : handle(opened)
    {
    }
    // INVALID_HANDLE_VALUE marks a handle that is no longer this struct's to close: close() sets
    // it, and so does InputFile::open() when it takes the handle over.
    ~Handle()
    {
        if (isOpen())
            CloseHandle(handle);
    }
    Handle(const Handle&) = delete;
    Handle& operator=(const Handle&) = delete;
    bool isOpen() const
    {
        return handle != INVALID_HANDLE_VALUE;
    }
    // Forgets the handle before closing it, so the destructor cannot close it a second time. The
    // result matters to createFile(), which counts a failed close as a failed write.
    bool close()
    {
        const HANDLE closing = handle;
        handle = INVALID_HANDLE_VALUE;
        return CloseHandle(closing) != 0;
    }
    HANDLE handle;
};

std::string reason(DWORD error)
{
    return std::system_category().message(static_cast<int>(error));
}

// The first code means the last name in the path is absent, the second that a folder on the way to
// it is.
bool isMissing(DWORD error)
{
    return error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND;
}

// Shares reading, writing and deletion, so this handle does not hinder other users of the file. An
// access of 0 is enough to ask for the handle's type. Failure gives INVALID_HANDLE_VALUE, not
// null.
HANDLE openExisting(const std::filesystem::path& file, DWORD access)
{
    return CreateFileW(file.c_str(), access, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
        OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
}

bool writeAll(HANDLE handle, std::string_view text)
{
    size_t done = 0;
    while (done < text.size()) {
        // WriteFile takes a 32-bit count, so long text goes out in pieces of at most 1 GiB: 2.5
        // GiB takes three calls when each piece is written whole.
        const DWORD chunk = static_cast<DWORD>(std::min<size_t>(text.size() - done, 1u << 30));
        DWORD written = 0;
        // A write of zero bytes that reports success would repeat forever, so it counts as a
        // failure. GetLastError() may then be 0, which is why callers put ERROR_WRITE_FAULT in its
        // place.
        if (!WriteFile(handle, text.data() + done, chunk, &written, nullptr) || written == 0)
            return false;
        done += written;
    }
    return true;
}

std::string randomSuffix()
{
    constexpr char kAlphabet[] = "abcdefghijklmnopqrstuvwxyz234567";
    std::string suffix;
    for (int i = 0; i < 12; ++i) {
        unsigned int value = 0;
        if (rand_s(&value) != 0) // never seen to fail; CREATE_NEW still keeps the name ours
            value = static_cast<unsigned int>(GetTickCount64() * 2654435761u + static_cast<unsigned int>(i));
        // The alphabet has exactly 32 characters, so the remainder always falls inside it and
        // favours none of them. A value of 59 gives index 27, the character '3'. Twelve characters
        // make 32^12 possible names.
        suffix += kAlphabet[value % 32];
    }
    return suffix;
}

// The handle must have been opened with DELETE access. The mark can be taken back while the handle
// is open: OutputFile::open() sets it and closeAndName() lifts it.
bool setDeletedOnClose(HANDLE file, bool deleted)
{
    FILE_DISPOSITION_INFO disposition{};
    disposition.DeleteFile = deleted ? TRUE : FALSE;
    return SetFileInformationByHandle(file, FileDispositionInfo, &disposition, sizeof disposition) != 0;
}

// Creates `file`, which must not exist in any form, and writes `text` to it;
// on failure nothing of it is left. Returns 0 or the error code.
DWORD createFile(const std::filesystem::path& file, std::string_view text)
{
    // Nobody else can open the file while it is being written, as the share mode is 0. A link that
    // already has this name counts as existing and is not followed.
    Handle out(CreateFileW(file.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
        FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr));
    if (!out.isOpen())
        return GetLastError();
    if (writeAll(out.handle, text) && out.close())
        return 0;
    // Fetched before DeleteFileW, which may overwrite the last error.
    const DWORD failure = GetLastError();
    DeleteFileW(file.c_str());
    // Callers read 0 as success, so a failure without a code must still return something else.
    return failure != 0 ? failure : ERROR_WRITE_FAULT;
}

} // namespace

InputFile::~InputFile()
{
    // -1 stands for no handle, the same value as INVALID_HANDLE_VALUE once cast.
    if (handle_ != -1)
        CloseHandle(reinterpret_cast<HANDLE>(handle_));
}

ReadStatus InputFile::open(const std::filesystem::path& file, size_t limit)
{
    const DWORD attributes = GetFileAttributesW(file.c_str());
    // When the attributes cannot be read for another reason than a missing file, the open below
    // decides the outcome.
    if (attributes == INVALID_FILE_ATTRIBUTES && isMissing(GetLastError()))
        return ReadStatus::Missing;
    // Asked before opening, because CreateFileW without backup semantics refuses a folder, which
    // would come out as Failed instead of NotRegular.
    if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0)
        return ReadStatus::NotRegular;
    Handle in(openExisting(file, GENERIC_READ));
    if (!in.isOpen())
        return isMissing(GetLastError()) ? ReadStatus::Missing : ReadStatus::Failed;
    // A console, NUL or a pipe opens like a file; only a disk file is read.
    if (GetFileType(in.handle) != FILE_TYPE_DISK)
        return ReadStatus::NotRegular;
    LARGE_INTEGER size{};
    if (!GetFileSizeEx(in.handle, &size))
        return ReadStatus::Failed;
    // A file of exactly `limit` bytes is accepted: with a limit of 1024, 1024 bytes pass and 1025
    // are TooLarge. This is only the size at opening; the file may still grow.
    if (size.QuadPart < 0 || static_cast<uint64_t>(size.QuadPart) > limit)
        return ReadStatus::TooLarge;
    toldSize_ = static_cast<uint64_t>(size.QuadPart);
    handle_ = reinterpret_cast<intptr_t>(in.handle);
    // Ownership has moved to handle_. Without this line the local Handle would close it on return
    // and leave handle_ stale.
    in.handle = INVALID_HANDLE_VALUE;
    return ReadStatus::Read;
}

// Keeps the contract readWithin() expects of its reader: the bytes read, 0 at the end, negative on
// a failure. It may return less than `room`, so a caller has to read on until 0.
std::ptrdiff_t InputFile::read(char* into, size_t room)
{
    if (handle_ == -1)
        return -1;
    DWORD read = 0;
    if (!ReadFile(reinterpret_cast<HANDLE>(handle_), into, static_cast<DWORD>(std::min<size_t>(room, 1u << 30)), &read,
            nullptr))
        return -1;
    return static_cast<std::ptrdiff_t>(read);
}

// The executable flag has no effect here. `error` is touched only on failure.
bool writeNewFile(const std::filesystem::path& file, std::string_view text, std::string& error, bool /*executable*/)
{
    const DWORD failure = createFile(file, text);
    if (failure != 0)
        error = "cannot create " + utf8Text(file) + ": " + reason(failure);
    return failure == 0;
}

bool writeWholeFile(const std::filesystem::path& file, std::string_view text, std::string& error, bool executable)
{
    const DWORD attributes = GetFileAttributesW(file.c_str());
    // Removing the old file first is what lets CREATE_NEW succeed, and a link to a file is itself
    // removed instead of written through. The result needs no check: if the name is still taken,
    // as by a folder, writeNewFile() fails and reports it.
    if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) == 0)
        DeleteFileW(file.c_str());
    return writeNewFile(file, text, error, executable);
}

// ---- Outputs ----------------------------------------------------------------

bool OutputFile::open(const std::filesystem::path& file, std::string& error)
{
    discard();
    // Takes the code as an argument because building the message may change GetLastError(). It
    // returns false so that a caller can report and leave in one statement.
    const auto refuse = [&](DWORD failure) {
        error = "cannot write " + utf8Text(file) + ": " + reason(failure);
        return false;
    };
    const DWORD attributes = GetFileAttributesW(file.c_str());
    if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
        error = "cannot write " + utf8Text(file) + ": it is a folder";
        return false;
    }
    // A device (NUL, CON) or a pipe takes the text as it is; nothing is created or replaced.
    Handle existing(openExisting(file, 0));
    // The probe was opened with no access rights, so it has to be reopened for writing. A file
    // that does not exist yet gives no open handle and goes on to the temporary file below.
    if (existing.isOpen() && GetFileType(existing.handle) != FILE_TYPE_DISK) {
        existing.close();
        const HANDLE out = openExisting(file, GENERIC_WRITE);
        if (out == INVALID_HANDLE_VALUE)
            return refuse(GetLastError());
        handle_ = reinterpret_cast<intptr_t>(out);
        file_ = file;
        return true;
    }
    if (existing.isOpen())
        existing.close(); // an open handle keeps the file from being replaced

    target_ = file;
    // The temporary file has to be on the target's volume: moveIntoPlace() does not allow a copy,
    // so a move across volumes would fail. A bare name such as out.txt has no parent and uses the
    // current folder.
    const std::filesystem::path folder = file.has_parent_path() ? file.parent_path() : std::filesystem::path(".");
    // Keeps the temporary name within the usual limit of 255 characters for one name: 1 + 100 + 5
    // + 12 makes 118 at most.
    const std::wstring stem = file.filename().wstring().substr(0, 100);
    for (int attempt = 0; attempt < 100; ++attempt) {
        std::filesystem::path temporary = folder;
        temporary /= L"." + stem + L".tmp-";
        // Appended with += because /= would start a new path component. For report.txt the name is
        // .report.txt.tmp- and twelve random characters.
        temporary += randomSuffix();
        // Shared for deletion only, so that the crash cleanup can remove it while it is open.
        const HANDLE out = CreateFileW(temporary.c_str(), GENERIC_WRITE | DELETE, FILE_SHARE_DELETE, nullptr,
            CREATE_NEW, FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
        if (out == INVALID_HANDLE_VALUE) {
            const DWORD failure = GetLastError();
            // Only a taken name is worth another draw; other errors, such as a missing folder,
            // would come back on each attempt.
            if (failure == ERROR_FILE_EXISTS || failure == ERROR_ALREADY_EXISTS)
                continue;
            return refuse(failure);
        }
        // Deleted when its last handle closes, however the process ends, until commit() keeps it.
        vanishes_ = setDeletedOnClose(out, true);
        handle_ = reinterpret_cast<intptr_t>(out);
        temporary_ = temporary;
        slot_ = claimScratchSlot(temporary_, ScratchKind::File);
        file_ = file;
        return true;
    }
    error = "cannot write " + utf8Text(file) + ": no free temporary name beside it";
    return false;
}

bool OutputFile::writeOut(std::string_view text)
{
    // The first failure sticks: later text is refused, so its message is kept and no text lands
    // after a gap.
    if (!failure_.empty())
        return false;
    if (writeAll(reinterpret_cast<HANDLE>(handle_), text))
        return true;
    const DWORD failure = GetLastError();
    failure_ = "cannot write " + utf8Text(file_) + ": " + reason(failure != 0 ? failure : ERROR_WRITE_FAULT);
    return false;
}

void OutputFile::closeAndName()
{
    const HANDLE out = reinterpret_cast<HANDLE>(handle_);
    // Cleared before the handle is closed on either path below, so that closeAndRemoveTemporary()
    // does not close it again.
    handle_ = -1;
    // The deletion mark must be lifted while the handle is still open, since closing the last
    // handle would delete the finished text. If lifting fails, the close below lets the file go
    // and failure_ tells why.
    if (vanishes_ && !setDeletedOnClose(out, false)) {
        failure_ = "cannot write " + utf8Text(file_) + ": " + reason(GetLastError());
        CloseHandle(out);
    } else if (!CloseHandle(out)) {
        failure_ = "cannot write " + utf8Text(file_) + ": " + reason(GetLastError());
    }
}

void OutputFile::moveIntoPlace()
{
    // An output to a device or a pipe creates no temporary file, so there is nothing to move.
    // After a failed move temporary_ keeps its name, so closeAndRemoveTemporary() can still delete
    // the file.
    if (!temporary_.empty()
        && !MoveFileExW(temporary_.c_str(), target_.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH))
        failure_ = "cannot write " + utf8Text(file_) + ": " + reason(GetLastError());
    else
        temporary_.clear();
}

void OutputFile::closeAndRemoveTemporary()
{
    if (handle_ != -1)
        CloseHandle(reinterpret_cast<HANDLE>(handle_));
    // Closing may already have deleted a file that carries the deletion mark, so a failure here is
    // ignored. The call matters when the mark was not set or closeAndName() has lifted it.
    if (!temporary_.empty())
        DeleteFileW(temporary_.c_str());
}

// ---- Scratch folders --------------------------------------------------------

int64_t currentProcessId()
{
    return GetCurrentProcessId();
}

namespace {

// Removes what it can of the folder `path`: a module still loaded from it stays.
void removeTree(const wchar_t* path, int depth)
{
    wchar_t pattern[std::size(ScratchSlot{}.path) + 4];
    if (std::swprintf(pattern, std::size(pattern), L"%ls\\*", path) < 0)
        return;
    WIN32_FIND_DATAW entry;
    const HANDLE found = FindFirstFileW(pattern, &entry);
    if (found != INVALID_HANDLE_VALUE) {
        do {
            // Following these two would walk the same folder again or climb out of it.
            if (std::wcscmp(entry.cFileName, L".") == 0 || std::wcscmp(entry.cFileName, L"..") == 0)
                continue;
            wchar_t child[std::size(ScratchSlot{}.path) + MAX_PATH];
            if (std::swprintf(child, std::size(child), L"%ls\\%ls", path, entry.cFileName) < 0)
                continue;
            // A junction or link to a folder must not be walked, or the contents of its target
            // would be deleted.
            const bool folder = (entry.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0
                && (entry.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) == 0;
            // Depths 0 to 16 make at most 17 nested calls with about 17 KB of buffers each,
            // roughly 300 KB of stack. Below that a folder goes only if it is empty.
            if (folder && depth < 16)
                removeTree(child, depth + 1);
            else if (!DeleteFileW(child))
                RemoveDirectoryW(child); // a link to a folder
        } while (FindNextFileW(found, &entry));
        // An open search keeps the folder in use, so it has to end before RemoveDirectoryW below.
        FindClose(found);
    }
    RemoveDirectoryW(path);
}

void removeScratchFolders()
{
    for (ScratchSlot& slot : scratchSlots) {
        // Only a ready slot has a complete path; one still being filled may hold half of it. Slots
        // are left as they are, so a second pass merely tries to remove what is already gone.
        if (slot.state.load() != kSlotReady)
            continue;
        if (slot.kind == ScratchKind::File)
            DeleteFileW(slot.path); // still open: it goes when the process closes it
        else
            removeTree(slot.path, 0);
    }
}

// The filter that was installed before removeOnCrash(), or null if there was none.
LPTOP_LEVEL_EXCEPTION_FILTER previousCrashFilter = nullptr;

LONG WINAPI removeOnCrash(EXCEPTION_POINTERS* exception)
{
    char line[512];
    const size_t length
        = pluginCrashLine(static_cast<uint32_t>(exception->ExceptionRecord->ExceptionCode), line, sizeof line);
    DWORD written = 0;
    // Written straight to the handle, as the C runtime's streams may be locked or damaged in a
    // crash. The line goes out before the cleanup, so it is not lost if the cleanup itself fails.
    if (length > 0)
        WriteFile(GetStdHandle(STD_ERROR_HANDLE), line, static_cast<DWORD>(length), &written, nullptr);
    removeScratchFolders();
    return previousCrashFilter != nullptr ? previousCrashFilter(exception) : EXCEPTION_CONTINUE_SEARCH;
}

// The system runs this on a thread of its own while the other threads go on, so files may still be
// in use; what cannot be removed stays.
BOOL WINAPI removeOnInterrupt(DWORD /*event*/)
{
    removeScratchFolders();
    return FALSE; // the default handler ends the process
}

void removeOnAbort(int signal)
{
    removeScratchFolders();
    // With the default action restored, raising the signal again ends the process instead of
    // coming back here.
    std::signal(signal, SIG_DFL);
    std::raise(signal);
}

} // namespace

ScratchFolder::ScratchFolder(const std::string& hint)
{
    // The user's own temporary folder.
    std::error_code failure;
    const std::filesystem::path base = std::filesystem::temp_directory_path(failure);
    if (failure) {
        error_ = "cannot find the temporary folder: " + failure.message();
        return;
    }
    for (int attempt = 0; attempt < 100; ++attempt) {
        // The mc- prefix is what removeLeftoversOfDeadRuns() searches for, so the two must change
        // together.
        std::filesystem::path path = base / ("mc-" + hint + "-" + randomSuffix());
        // CreateDirectoryW fails when anything has that name: the folder is new and ours.
        if (CreateDirectoryW(path.c_str(), nullptr)) {
            path_ = path;
            // Claimed before the owner file is written, so an abnormal exit in between still
            // removes the folder. Until that file is complete, other runs leave the folder alone
            // because readOwnerFile() fails.
            slot_ = claimScratchSlot(path_, ScratchKind::Folder);
            // Without it the folder is only ever removed the ordinary way.
            std::string ignored;
            writeNewFile(path_ / kScratchOwnerFileName, ownerFileText(currentScratchOwner()), ignored);
            return;
        }
        const DWORD error = GetLastError();
        if (error != ERROR_ALREADY_EXISTS && error != ERROR_FILE_EXISTS) {
            error_ = "cannot create a temporary folder in " + utf8Text(base) + ": " + reason(error);
            return;
        }
    }
    error_ = "cannot create a temporary folder in " + utf8Text(base) + ": no free name";
}

void removeScratchFoldersOnAbnormalExit()
{
    // Meant to run once: a second call would store removeOnCrash() as its own predecessor, and a
    // crash would then call it without end.
    previousCrashFilter = SetUnhandledExceptionFilter(removeOnCrash);
    SetConsoleCtrlHandler(removeOnInterrupt, TRUE);
    std::signal(SIGABRT, removeOnAbort);
}

namespace {

// Returns 0 when the time cannot be read, which ownerMayRun() takes as unknown. The call demands
// all four times, though only the creation time is used.
uint64_t startTimeOf(HANDLE process)
{
    FILETIME created{};
    FILETIME exited{};
    FILETIME kernel{};
    FILETIME user{};
    if (!GetProcessTimes(process, &created, &exited, &kernel, &user))
        return 0;
    return (static_cast<uint64_t>(created.dwHighDateTime) << 32) | created.dwLowDateTime;
}

// The owner file in `folder`, when it is a file of this project's making and no link.
bool readOwnerFile(const std::filesystem::path& folder, ScratchOwner& owner)
{
    const std::filesystem::path file = folder / kScratchOwnerFileName;
    const DWORD attributes = GetFileAttributesW(file.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES || (attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0
        || (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0)
        return false;
    std::string text;
    // A file that is too large, unreadable or not parsed gives false, and the folder is then kept.
    return readRegularFile(file, kMaxOwnerFileBytes, text) == ReadStatus::Read && parseOwnerFile(text, owner);
}

} // namespace

ScratchOwner currentScratchOwner()
{
    // `boot` and `space` stay empty here; the process number and its start time identify the
    // owner.
    ScratchOwner owner;
    owner.pid = currentProcessId();
    owner.started = startTimeOf(GetCurrentProcess());
    return owner;
}

bool ownerMayRun(const ScratchOwner& owner)
{
    // A number outside the 32-bit range would be cut by the cast below and ask about another
    // process: 4294967301 would become 5. Such an owner counts as possibly running, so its folder
    // stays.
    if (owner.pid <= 0 || owner.pid > UINT32_MAX)
        return true;
    const HANDLE process = OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, static_cast<DWORD>(owner.pid));
    if (process == nullptr)
        return GetLastError() != ERROR_INVALID_PARAMETER; // no such process; any other failure: unsure
    DWORD status = 0;
    // A process that has ended can still be opened while somebody holds a handle to it, so its
    // exit code is checked too.
    const bool ended = GetExitCodeProcess(process, &status) && status != STILL_ACTIVE;
    // Compared with the recorded time to notice a reused number: if the owner started at 500 and
    // this process at 900, the owner is gone. A 0 on either side means unknown and counts as a
    // match.
    const uint64_t started = startTimeOf(process);
    CloseHandle(process);
    // Alive: the same process, unless another has taken its number since.
    return !ended && (owner.started == 0 || started == 0 || started == owner.started);
}

// Deletes only folders whose owner file can be read and whose owner has surely ended; doubt keeps
// the folder. This process's own scratch folders stay because their owner is still running.
void removeLeftoversOfDeadRuns()
{
    std::error_code failure;
    const std::filesystem::path base = std::filesystem::temp_directory_path(failure);
    if (failure)
        return;
    // Collected first and removed after the search has ended, so that the listing is not changed
    // while it is being walked.
    std::vector<std::filesystem::path> dead;
    WIN32_FIND_DATAW entry;
    const HANDLE found = FindFirstFileW((base / L"mc-*").c_str(), &entry);
    if (found == INVALID_HANDLE_VALUE)
        return;
    do {
        // A folder and no link: a junction or a link named like a scratch folder is left alone.
        if ((entry.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) == 0
            || (entry.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0)
            continue;
        const std::filesystem::path folder = base / entry.cFileName;
        ScratchOwner owner;
        if (readOwnerFile(folder, owner) && !ownerMayRun(owner))
            dead.push_back(folder);
    } while (FindNextFileW(found, &entry));
    FindClose(found);
    for (const std::filesystem::path& folder : dead)
        removeTree(folder.c_str(), 0);
}
