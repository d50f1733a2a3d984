// plugin-host: a stand-in for the train simulator. It replays a scenario
// through any build of the plug-in and reports what the circuit did.
#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#if defined(_WIN32)
#define WIN32_LEAN_AND_MEAN
#include <windows.h>

#include <shellapi.h>
#endif

#include "harness/files.h"
#include "tools/plugin-host/check/check.h"
#include "tools/plugin-host/cli/command_line.h"
#include "tools/plugin-host/journal/command.h"
#include "tools/plugin-host/run/command.h"
#include "tools/plugin-host/sweep/children.h"
#include "tools/plugin-host/sweep/command.h"
#include "tools/plugin-host/text/failure.h"

namespace {

#if defined(_WIN32)
// Explorer gives a program it starts a console of its own, which closes with
// the program: then, and only then, no other process shares the console, and
// both standard input and output are that console, not a pipe or a file.
bool consoleIsThisProgramsAlone()
{
    DWORD processes[2];
    DWORD mode = 0;
    return GetConsoleProcessList(processes, 2) == 1 && GetConsoleMode(GetStdHandle(STD_INPUT_HANDLE), &mode)
        && GetConsoleMode(GetStdHandle(STD_OUTPUT_HANDLE), &mode);
}

// Holds the window open until a key is pressed, so that the report can be read.
void waitForAKey()
{
    std::fputs("\nPress a key to close this window.\n", stdout);
    std::fflush(stdout);
    const HANDLE input = GetStdHandle(STD_INPUT_HANDLE);
    FlushConsoleInputBuffer(input);
    INPUT_RECORD record{};
    DWORD read = 0;
    while (ReadConsoleInputW(input, &record, 1, &read) && read == 1)
        if (record.EventType == KEY_EVENT && record.Event.KeyEvent.bKeyDown)
            return;
}
#endif

int runCommandLine(int argc, char** argv)
{
    CommandLine line;
    int status = 0;
    if (!readCommandLine(argc, argv, line, status))
        return status;
#if defined(_WIN32)
    if (line.folderAlone && consoleIsThisProgramsAlone()) {
        status = runCheck(line.check.folders, false);
        waitForAKey();
        return status;
    }
#endif
    switch (line.command) {
    case CommandLine::Command::Run:
        if (line.run.sweepParent != 0)
            endWithParent(line.run.sweepParent);
        return runScenario(line.run);
    case CommandLine::Command::Replay:
        return runScenario(line.replay);
    case CommandLine::Command::Journal:
        return runJournalCommand(line.journal);
    case CommandLine::Command::Sweep:
        return sweepScenario(line.sweep, line.program);
    case CommandLine::Command::Check:
        break;
    }
    return runCheck(line.check.folders, line.check.format == "json");
}

#if defined(_WIN32)
// The command line as the user typed it, in UTF-8: main's own arguments come
// through the ANSI code page, which turns 電車 into ??.
std::vector<std::string> utf8Arguments()
{
    std::vector<std::string> arguments;
    int count = 0;
    wchar_t** wide = CommandLineToArgvW(GetCommandLineW(), &count);
    if (!wide)
        return arguments;
    for (int i = 0; i < count; ++i) {
        const int length = WideCharToMultiByte(CP_UTF8, 0, wide[i], -1, nullptr, 0, nullptr, nullptr);
        std::string argument(static_cast<size_t>(std::max(length, 1)) - 1, '\0');
        WideCharToMultiByte(CP_UTF8, 0, wide[i], -1, argument.data(), length, nullptr, nullptr);
        arguments.push_back(std::move(argument));
    }
    LocalFree(wide);
    return arguments;
}
#endif

int runUtf8CommandLine(int argc, char** argv)
{
#if defined(_WIN32)
    std::vector<std::string> arguments = utf8Arguments();
    if (!arguments.empty()) {
        // These pointers lead into `arguments`, which is complete by now and lives until
        // runCommandLine returns; growing it later would leave them dangling.
        std::vector<char*> pointers;
        for (std::string& argument : arguments)
            pointers.push_back(argument.data());
        pointers.push_back(nullptr);
        return runCommandLine(static_cast<int>(arguments.size()), pointers.data());
    }
#endif
    return runCommandLine(argc, argv);
}

} // namespace

int main(int argc, char** argv)
{
    removeScratchFoldersOnAbnormalExit();
    removeLeftoversOfDeadRuns();
    // Whatever goes wrong ends in one line on stderr and exit status 1, never in std::terminate.
    try {
        return runUtf8CommandLine(argc, argv);
    } catch (const std::bad_alloc&) {
        return fail("out of memory");
    } catch (const std::exception& failure) {
        return fail(failure.what());
    }
}
