#include "tools/plugin-host/sweep/children.h"

#include <algorithm>
#include <system_error>
#include <thread>

#if defined(_WIN32)
#include <windows.h>
#else
#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <spawn.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>
extern char** environ;
#endif

#if defined(_WIN32)
namespace {

// One argument as the Microsoft runtime splits a command line.
std::wstring quoted(const std::wstring& argument)
{
    if (!argument.empty() && argument.find_first_of(L" \t\"") == std::wstring::npos)
        return argument;
    std::wstring out = L"\"";
    size_t slashes = 0;
    for (const wchar_t c : argument) {
        if (c == L'\\') {
            ++slashes;
            continue;
        }
        out.append(c == L'"' ? 2 * slashes + 1 : slashes, L'\\');
        slashes = 0;
        out += c;
    }
    out.append(2 * slashes, L'\\');
    return out + L"\"";
}

HANDLE inheritableFile(const std::filesystem::path& file)
{
    SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
    return CreateFileW(file.wstring().c_str(), GENERIC_WRITE, FILE_SHARE_READ, &inherit, CREATE_ALWAYS,
        FILE_ATTRIBUTE_NORMAL, nullptr);
}

// The system's words for error `code`, and the code, which a search finds
// when the words are vague ("Internal error.").
std::string systemReason(DWORD code)
{
    wchar_t words[512];
    DWORD length = FormatMessageW(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, code, 0, words,
        sizeof words / sizeof words[0], nullptr);
    while (length > 0 && (words[length - 1] == L'\r' || words[length - 1] == L'\n' || words[length - 1] == L' '))
        --length;
    std::string text(static_cast<size_t>(WideCharToMultiByte(
                         CP_UTF8, 0, words, static_cast<int>(length), nullptr, 0, nullptr, nullptr)),
        '\0');
    WideCharToMultiByte(
        CP_UTF8, 0, words, static_cast<int>(length), text.data(), static_cast<int>(text.size()), nullptr, nullptr);
    return (text.empty() ? "" : text + " ") + "(error " + std::to_string(code) + ")";
}

// The job every child is put in, or null with the system's error in
// `failure`. Its one handle is never closed by hand: the system closes it
// when the sweep ends, however it ends, and the job then ends every child
// still in it.
HANDLE childrenJob(DWORD& failure)
{
    static DWORD madeFailure = 0;
    static const HANDLE job = [] {
        const HANDLE made = CreateJobObjectW(nullptr, nullptr);
        if (made == nullptr)
            madeFailure = GetLastError();
        JOBOBJECT_EXTENDED_LIMIT_INFORMATION limits{};
        limits.BasicLimitInformation.LimitFlags = JOB_OBJECT_LIMIT_KILL_ON_JOB_CLOSE;
        if (made != nullptr)
            SetInformationJobObject(made, JobObjectExtendedLimitInformation, &limits, sizeof limits);
        return made;
    }();
    failure = madeFailure;
    return job;
}

} // namespace

int64_t currentParentId()
{
    return static_cast<int64_t>(GetCurrentProcessId());
}

void endWithParent(int64_t) { }

bool startChild(const std::vector<std::filesystem::path>& arguments, const std::filesystem::path& out,
    const std::filesystem::path& err, Child& child, std::string& why)
{
    DWORD failure = 0;
    const HANDLE job = childrenJob(failure);
    if (job == nullptr) {
        why = "no job object to hold it: " + systemReason(failure);
        return false;
    }
    std::wstring commandLine;
    for (const std::filesystem::path& argument : arguments)
        commandLine += (commandLine.empty() ? L"" : L" ") + quoted(argument.wstring());
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = GetStdHandle(STD_INPUT_HANDLE);
    startup.hStdOutput = inheritableFile(out);
    startup.hStdError = startup.hStdOutput == INVALID_HANDLE_VALUE ? INVALID_HANDLE_VALUE : inheritableFile(err);
    PROCESS_INFORMATION started{};
    bool ok = startup.hStdError != INVALID_HANDLE_VALUE;
    if (!ok) {
        why = "cannot create its output files: " + systemReason(GetLastError());
    } else if (!CreateProcessW(arguments[0].wstring().c_str(), commandLine.data(), nullptr, nullptr, TRUE,
                   CREATE_SUSPENDED, nullptr, nullptr, &startup, &started)) {
        why = systemReason(GetLastError());
        ok = false;
    }
    for (HANDLE file : {startup.hStdOutput, startup.hStdError})
        if (file != INVALID_HANDLE_VALUE)
            CloseHandle(file);
    if (!ok)
        return false;
    // In the job before it runs a single instruction, so that nothing of it can escape the job.
    if (!AssignProcessToJobObject(job, started.hProcess)) {
        why = "cannot put it in the job that ends it with the sweep: " + systemReason(GetLastError());
        TerminateProcess(started.hProcess, 1);
        CloseHandle(started.hThread);
        CloseHandle(started.hProcess);
        return false;
    }
    ResumeThread(started.hThread);
    CloseHandle(started.hThread);
    child.id = reinterpret_cast<intptr_t>(started.hProcess);
    return true;
}

ChildEnd awaitChild(std::vector<Child>& running, Child& ended)
{
    std::vector<HANDLE> handles;
    auto deadline = running.front().deadline;
    for (const Child& child : running) {
        handles.push_back(reinterpret_cast<HANDLE>(child.id));
        deadline = std::min(deadline, child.deadline);
    }
    const auto wait = std::chrono::ceil<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    const DWORD waitMs = static_cast<DWORD>(std::clamp<int64_t>(wait.count(), 0, 0x7fffffff));
    const DWORD which
        = WaitForMultipleObjects(static_cast<DWORD>(handles.size()), handles.data(), FALSE, waitMs) - WAIT_OBJECT_0;
    ChildEnd end;
    size_t index = which < handles.size() ? which : 0;
    if (which >= handles.size()) {
        // None ended in time: the first one past its deadline is ended as hung.
        for (size_t i = 0; i < running.size(); ++i)
            if (running[i].deadline == deadline)
                index = i;
        TerminateProcess(handles[index], 1);
        end.how = ChildEnd::How::TimedOut;
    }
    ended = running[index];
    running.erase(running.begin() + static_cast<std::ptrdiff_t>(index));
    const HANDLE process = reinterpret_cast<HANDLE>(ended.id);
    WaitForSingleObject(process, INFINITE);
    DWORD status = 1;
    GetExitCodeProcess(process, &status);
    CloseHandle(process);
    end.code = status;
    return end;
}

void endChildren(std::vector<Child>& running)
{
    for (const Child& child : running) {
        const HANDLE process = reinterpret_cast<HANDLE>(child.id);
        TerminateProcess(process, 1);
        WaitForSingleObject(process, INFINITE);
        CloseHandle(process);
    }
    running.clear();
}

#else
bool startChild(const std::vector<std::filesystem::path>& arguments, const std::filesystem::path& out,
    const std::filesystem::path& err, Child& child, std::string& why)
{
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    posix_spawn_file_actions_addopen(&actions, 2, err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    std::vector<std::string> texts;
    for (const std::filesystem::path& argument : arguments)
        texts.push_back(argument.string());
    std::vector<char*> argv;
    for (std::string& text : texts)
        argv.push_back(text.data());
    argv.push_back(nullptr);
    // A group of its own, so that one ended as hung is ended with whatever it started.
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETPGROUP);
    posix_spawnattr_setpgroup(&attributes, 0);
    pid_t pid = 0;
    const int status = posix_spawn(&pid, argv[0], &actions, &attributes, argv.data(), environ);
    posix_spawnattr_destroy(&attributes);
    posix_spawn_file_actions_destroy(&actions);
    child.id = pid;
    if (status != 0)
        why = std::generic_category().message(status);
    return status == 0;
}

namespace {

ChildEnd endOf(int status)
{
    ChildEnd end;
    if (WIFSIGNALED(status)) {
        end.how = ChildEnd::How::Signalled;
        end.code = static_cast<uint32_t>(WTERMSIG(status));
    } else {
        end.code = static_cast<uint32_t>(WEXITSTATUS(status));
    }
    return end;
}

void endGroup(const Child& child, int signal)
{
    ::kill(-static_cast<pid_t>(child.id), signal);
    ::kill(static_cast<pid_t>(child.id), signal); // should it not have its group yet
}

// Ends a hung child: asked first, so that it removes its scratch folder as
// it goes, and killed outright a second later if it is still there.
void endHung(const Child& child)
{
    endGroup(child, SIGTERM);
    int status = 0;
    for (int waited = 0; waited < 1000; ++waited) {
        if (::waitpid(static_cast<pid_t>(child.id), &status, WNOHANG) != 0)
            return;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    endGroup(child, SIGKILL);
    ::waitpid(static_cast<pid_t>(child.id), &status, 0);
}

} // namespace

int64_t currentParentId()
{
    return ::getpid();
}

void endWithParent(int64_t parent)
{
    ::prctl(PR_SET_PDEATHSIG, SIGTERM);
    // The parent may have died before the call above: then this process is someone else's already.
    if (static_cast<int64_t>(::getppid()) != parent)
        ::raise(SIGTERM);
}

ChildEnd awaitChild(std::vector<Child>& running, Child& ended)
{
    // Looked at every millisecond: a run takes tens of them, and a hung one is ended at its deadline.
    for (;;) {
        int status = 0;
        const pid_t pid = ::waitpid(-1, &status, WNOHANG);
        const auto found = std::find_if(running.begin(), running.end(), [pid](const Child& c) { return c.id == pid; });
        if (pid > 0 && found != running.end()) {
            ended = *found;
            running.erase(found);
            return endOf(status);
        }
        if (pid < 0 && errno != EINTR) {
            // No child left to wait for (none should be): the first of ours counts as ended.
            ended = running.front();
            running.erase(running.begin());
            return ChildEnd{ChildEnd::How::Exited, 1};
        }
        const auto now = std::chrono::steady_clock::now();
        const auto late
            = std::find_if(running.begin(), running.end(), [now](const Child& c) { return c.deadline <= now; });
        if (late != running.end()) {
            ended = *late;
            running.erase(late);
            endHung(ended);
            return ChildEnd{ChildEnd::How::TimedOut, 0};
        }
        if (pid == 0)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
}

void endChildren(std::vector<Child>& running)
{
    for (const Child& child : running)
        endGroup(child, SIGKILL);
    for (const Child& child : running) {
        int status = 0;
        ::waitpid(static_cast<pid_t>(child.id), &status, 0);
    }
    running.clear();
}

#endif
