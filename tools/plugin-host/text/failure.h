// How a command ends when it cannot do what it was asked: its exit status
// and one line on stderr.
#pragma once

#include <cstdio>
#include <string>

#include "tools/plugin-host/text/echo.h"

// Exit statuses, the table in docs/plugin-host.md.
inline constexpr int kExitFailed = 1; // the run, the comparison or the check could not be done
inline constexpr int kExitCommandLine = 2; // the command line was refused

// One line on stderr; the parts of `message` that echo input are already cut.
inline int fail(const std::string& message)
{
    std::fprintf(stderr, "plugin-host: %s\n", printable(message, std::string::npos).c_str());
    return kExitFailed;
}
