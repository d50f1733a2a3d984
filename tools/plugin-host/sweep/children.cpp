#include "tools/plugin-host/sweep/children.h"

#include <algorithm>

#if defined(_WIN32)
#include <windows.h>
#else
#include <cerrno>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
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

} // namespace

bool startChild(const std::vector<std::filesystem::path>& arguments, const std::filesystem::path& out,
    const std::filesystem::path& err, Child& child)
{
    std::wstring commandLine;
    for (const std::filesystem::path& argument : arguments)
        commandLine += (commandLine.empty() ? L"" : L" ") + quoted(argument.wstring());
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = GetStdHandle(STD_INPUT_HANDLE);
    startup.hStdOutput = inheritableFile(out);
    startup.hStdError = inheritableFile(err);
    PROCESS_INFORMATION started{};
    const bool ok = startup.hStdOutput != INVALID_HANDLE_VALUE && startup.hStdError != INVALID_HANDLE_VALUE
        && CreateProcessW(arguments[0].wstring().c_str(), commandLine.data(), nullptr, nullptr, TRUE, 0, nullptr,
            nullptr, &startup, &started);
    for (HANDLE file : {startup.hStdOutput, startup.hStdError})
        if (file != INVALID_HANDLE_VALUE)
            CloseHandle(file);
    if (!ok)
        return false;
    CloseHandle(started.hThread);
    child.id = reinterpret_cast<intptr_t>(started.hProcess);
    return true;
}

// Waits for one of `running` to end; false when it failed.
bool awaitChild(std::vector<Child>& running, Child& ended)
{
    std::vector<HANDLE> handles;
    for (const Child& child : running)
        handles.push_back(reinterpret_cast<HANDLE>(child.id));
    const DWORD which
        = WaitForMultipleObjects(static_cast<DWORD>(handles.size()), handles.data(), FALSE, INFINITE) - WAIT_OBJECT_0;
    const size_t index = which < handles.size() ? which : 0;
    ended = running[index];
    running.erase(running.begin() + static_cast<std::ptrdiff_t>(index));
    const HANDLE process = reinterpret_cast<HANDLE>(ended.id);
    WaitForSingleObject(process, INFINITE);
    DWORD status = 1;
    GetExitCodeProcess(process, &status);
    CloseHandle(process);
    return status == 0;
}

#else
bool startChild(const std::vector<std::filesystem::path>& arguments, const std::filesystem::path& out,
    const std::filesystem::path& err, Child& child)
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
    pid_t pid = 0;
    const int status = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    child.id = pid;
    return status == 0;
}

bool awaitChild(std::vector<Child>& running, Child& ended)
{
    int status = 0;
    pid_t pid = -1;
    do
        pid = waitpid(-1, &status, 0);
    while (pid < 0 && errno == EINTR);
    const auto found = std::find_if(running.begin(), running.end(), [pid](const Child& c) { return c.id == pid; });
    if (found == running.end()) {
        // Not one of ours (none should be): wait for the first of ours.
        ended = running.front();
        running.erase(running.begin());
        waitpid(static_cast<pid_t>(ended.id), &status, 0);
    } else {
        ended = *found;
        running.erase(found);
    }
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

#endif
