// Child processes of plugin-host, each with its stdout and stderr in a file
// of its own: posix_spawn on Linux, CreateProcessW on Windows. Children never
// outlive the sweep that started them, however it ends: on Linux each child
// asks the kernel to end it when its parent dies (see endWithParent), on
// Windows every child is in one job object that ends them all when the last
// handle to it, the sweep's, closes.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

struct Child {
    intptr_t id = 0; // the process id, or the process handle on Windows
    size_t cell = 0; // what the caller started it for
    std::chrono::steady_clock::time_point deadline; // when it is ended as hung
};

// How a child ended.
struct ChildEnd {
    enum class How : uint8_t {
        Exited, // with `code`, its exit status (on Windows also an exception code such as 0xC0000005)
        Signalled, // POSIX: by signal `code`
        TimedOut, // still running at its deadline, and ended then
    };
    How how = How::Exited;
    uint32_t code = 0;
};

// Children waited for at once: what one wait takes on Windows.
#if defined(_WIN32)
inline constexpr int32_t kMostChildren = 64;
#else
inline constexpr int32_t kMostChildren = 256;
#endif

// The process id a child passes to endWithParent.
int64_t currentParentId();
// Starts arguments[0] with the arguments; false when it cannot, with the
// system's reason in `why` ("No such file or directory", "Internal error.
// (error 1359)").
bool startChild(const std::vector<std::filesystem::path>& arguments, const std::filesystem::path& out,
    const std::filesystem::path& err, Child& child, std::string& why);
// Waits for one of `running` to end, or to pass its deadline (it is then
// ended), and takes it out as `ended`.
ChildEnd awaitChild(std::vector<Child>& running, Child& ended);
// Ends every one of `running` at once and waits for each.
void endChildren(std::vector<Child>& running);

// In a child: from now on the system ends this process (as SIGTERM would)
// when `parent` ends, and ends it now when `parent` is already gone. On
// Windows the job object does it, and this does nothing.
void endWithParent(int64_t parent);
