#include "fuzz/scratch_folder.h"

#include <signal.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace fuzz {
namespace {

constexpr size_t kFileCount = std::size(kScratchFiles);
// The run is stopped from outside by the first four, ends on a finding by the others.
constexpr int kStops[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT};
constexpr int kSignals[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGABRT, SIGSEGV, SIGBUS, SIGILL, SIGFPE};

// Spelled out beforehand: a signal handler may not build strings.
char folderPath[4096];
char filePaths[kFileCount][4096];
struct sigaction previous[std::size(kSignals)];

void removeFolder()
{
    for (const char* file : filePaths)
        ::unlink(file);
    ::rmdir(folderPath);
}

// Removes the folder. A stop then ends the program as the signal would have:
// libFuzzer's handler for it allocates, which can deadlock in the allocator it
// interrupted. A finding goes on to whoever handled it before (libFuzzer, a
// sanitizer), to be reported and its input kept.
void onSignal(int signal, siginfo_t* info, void* context)
{
    removeFolder();
    for (const int stop : kStops) {
        if (stop == signal) {
            ::signal(signal, SIG_DFL);
            ::raise(signal);
            return;
        }
    }
    for (size_t i = 0; i < std::size(kSignals); ++i) {
        if (kSignals[i] != signal)
            continue;
        const struct sigaction& before = previous[i];
        if ((before.sa_flags & SA_SIGINFO) != 0 && before.sa_sigaction != nullptr) {
            before.sa_sigaction(signal, info, context);
        } else if (before.sa_handler != SIG_DFL && before.sa_handler != SIG_IGN) {
            before.sa_handler(signal);
        } else {
            ::signal(signal, SIG_DFL);
            ::raise(signal);
        }
        return;
    }
}

std::filesystem::path makeFolder()
{
    std::error_code failure;
    std::string pattern = (std::filesystem::temp_directory_path(failure) / "mc-fuzz-XXXXXX").string();
    if (failure || pattern.size() + 32 >= sizeof folderPath || ::mkdtemp(pattern.data()) == nullptr) {
        std::fprintf(stderr, "fuzz target: no scratch folder under the temporary folder\n");
        std::abort();
    }
    std::strcpy(folderPath, pattern.c_str());
    for (size_t i = 0; i < kFileCount; ++i)
        std::snprintf(filePaths[i], sizeof filePaths[i], "%s/%s", folderPath, kScratchFiles[i]);
    for (size_t i = 0; i < std::size(kSignals); ++i) {
        struct sigaction action { };
        ::sigaction(kSignals[i], nullptr, &previous[i]);
        action.sa_sigaction = onSignal;
        action.sa_mask = previous[i].sa_mask;
        // An alternate stack the earlier handler runs on (for a stack overflow) stays in use.
        action.sa_flags = SA_SIGINFO | (previous[i].sa_flags & SA_ONSTACK);
        ::sigaction(kSignals[i], &action, nullptr);
    }
    std::atexit(removeFolder);
    return pattern;
}

} // namespace

const std::filesystem::path& scratchFolder()
{
    static const std::filesystem::path folder = makeFolder();
    return folder;
}

} // namespace fuzz
