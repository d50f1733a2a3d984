// Child processes of plugin-host, each with its stdout and stderr in a file
// of its own: posix_spawn on Linux, CreateProcessW on Windows.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <vector>

struct Child {
    intptr_t id = 0; // the process id, or the process handle on Windows
    size_t cell = 0; // what the caller started it for
};

// Children waited for at once: what one wait takes on Windows.
#if defined(_WIN32)
inline constexpr int32_t kMostChildren = 64;
#else
inline constexpr int32_t kMostChildren = 256;
#endif

// Starts arguments[0] with the arguments; false when it cannot.
bool startChild(const std::vector<std::filesystem::path>& arguments, const std::filesystem::path& out,
    const std::filesystem::path& err, Child& child);
// Waits for one of `running` to end and takes it out as `ended`; false when it did not exit with status 0.
bool awaitChild(std::vector<Child>& running, Child& ended);
