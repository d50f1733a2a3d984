// A whole journey's frames, beacons, keys and levers take no heap memory and
// make no system call: the host's frame budget is all the module may use.
#include "tests/support/plugin_fixture.h"

#include "harness/journey.h"

#if defined(__linux__)

#include <linux/audit.h>
#include <linux/filter.h>
#include <linux/seccomp.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstddef>

// A sanitizer that owns malloc leaves no room for ours.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define MC_OWN_MALLOC 0
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(memory_sanitizer) || __has_feature(thread_sanitizer)
#define MC_OWN_MALLOC 0
#endif
#endif
#if !defined(MC_OWN_MALLOC)
#define MC_OWN_MALLOC 1
#endif

#if MC_OWN_MALLOC
namespace {

// Heap calls made while `countingHeap` is set, by this program or by the
// module, which takes malloc from the program's global scope (and operator new
// from the C++ runtime, which takes its memory from malloc).
std::atomic<bool> countingHeap{false};
std::atomic<int64_t> heapCalls{0};

void noteHeapCall()
{
    if (countingHeap.load(std::memory_order_relaxed))
        heapCalls.fetch_add(1, std::memory_order_relaxed);
}

} // namespace

// The C library's own allocator, under the names it keeps for replacements like this one.
extern "C" void* __libc_malloc(size_t size);
extern "C" void* __libc_calloc(size_t count, size_t size);
extern "C" void* __libc_realloc(void* block, size_t size);
extern "C" void* __libc_memalign(size_t alignment, size_t size);
extern "C" void __libc_free(void* block);

extern "C" void* malloc(size_t size)
{
    noteHeapCall();
    return __libc_malloc(size);
}

extern "C" void* calloc(size_t count, size_t size)
{
    noteHeapCall();
    return __libc_calloc(count, size);
}

extern "C" void* realloc(void* block, size_t size)
{
    noteHeapCall();
    return __libc_realloc(block, size);
}

extern "C" void* memalign(size_t alignment, size_t size)
{
    noteHeapCall();
    return __libc_memalign(alignment, size);
}

extern "C" void* aligned_alloc(size_t alignment, size_t size)
{
    noteHeapCall();
    return __libc_memalign(alignment, size);
}

extern "C" int posix_memalign(void** block, size_t alignment, size_t size)
{
    noteHeapCall();
    void* got = __libc_memalign(alignment, size);
    if (got == nullptr)
        return ENOMEM;
    *block = got;
    return 0;
}

extern "C" void free(void* block)
{
    if (block != nullptr)
        noteHeapCall();
    __libc_free(block);
}
#endif

namespace {

class FrameResources : public PluginFixture {
protected:
    void SetUp() override
    {
        writeIni("OLM_CT.ini", journey::kCabOptionsIni);
        writeIni("MainCircuit.ini", journey::trainLayoutIni(4));
        loadPlugin({}, pluginPath());
    }
    virtual std::filesystem::path pluginPath() const
    {
        return builtPluginPath();
    }

    journey::Result runJourney()
    {
        return journey::run(host(), panel.data(), sound.data());
    }

#if MC_OWN_MALLOC
    // The heap calls of a whole journey after the start.
    int64_t journeyHeapCalls(journey::Result& result)
    {
        startRun();
        heapCalls = 0;
        countingHeap = true;
        result = runJourney();
        countingHeap = false;
        EXPECT_GT(result.tractionFrames, result.frames * 98 / 100) << "the journey did not run as intended";
        return heapCalls.exchange(0);
    }
#endif
};

TEST_F(FrameResources, JourneyTakesNoHeapMemory)
{
#if !MC_OWN_MALLOC
    GTEST_SKIP() << "malloc belongs to the sanitizer here; the plain Linux build counts heap calls";
#else
    journey::Result result;
    const int64_t journeyCalls = journeyHeapCalls(result);

    // The count does see the module: a start builds paths and reads a file.
    countingHeap = true;
    host().Initialize();
    countingHeap = false;

    EXPECT_EQ(journeyCalls, 0) << "heap calls in " << result.frames << " frames and their calls between";
    EXPECT_GT(heapCalls.load(), 0) << "no heap call seen in Initialize: the count is not in the module's path";
#endif
}

// The recorder in front of the module: its frames write into a buffer of its own.
class RecorderFrameResources : public FrameResources {
protected:
    std::filesystem::path pluginPath() const override
    {
        return builtRecorderPath();
    }
};

TEST_F(RecorderFrameResources, JourneyTakesNoHeapMemory)
{
#if !MC_OWN_MALLOC
    GTEST_SKIP() << "malloc belongs to the sanitizer here; the plain Linux build counts heap calls";
#else
    journey::Result result;
    EXPECT_EQ(journeyHeapCalls(result), 0) << "heap calls in " << result.frames << " frames through the recorder";
#endif
}

// What the child that ran the journey under the system-call trap found. It
// ends from the trap handler at the first system call, so its exit status and
// this report are all it can tell.
struct TrapReport {
    int64_t systemCall = -1; // number of the first call trapped, or -1
    int32_t framesDone = 0; // frames of the whole journey, once it is over
    int32_t tractionFrames = 0;
    bool inControl = false; // the journey is over; the control call is running
};

constexpr int kTrapUnavailable = 3;
constexpr int kCallInJourney = 4;
constexpr int kControlMissed = 5;
constexpr int kControlSeen = 6;

TrapReport* trapReport = nullptr;

[[noreturn]] void endChild(int status)
{
    // Straight to the kernel: the C library's exit, and a sanitizer's, would make further calls.
    syscall(SYS_exit_group, status);
    __builtin_unreachable();
}

void onTrappedSystemCall(int, siginfo_t* info, void*)
{
    trapReport->systemCall = info->si_syscall;
    endChild(trapReport->inControl ? kControlSeen : kCallInJourney);
}

// From here on every system call but the exits traps. False when the kernel
// does not let this process filter itself, or on another processor.
bool trapEverySystemCall()
{
#if !defined(__x86_64__)
    return false; // the filter below knows the x86-64 call numbers only
#endif
    struct sigaction action { };
    action.sa_sigaction = onTrappedSystemCall;
    action.sa_flags = SA_SIGINFO;
    sigemptyset(&action.sa_mask);
    if (sigaction(SIGSYS, &action, nullptr) != 0)
        return false;

    sock_filter program[] = {
        BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, arch)),
        BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, AUDIT_ARCH_X86_64, 1, 0),
        BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_KILL_PROCESS),
        BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, nr)),
        BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, SYS_exit_group, 2, 0),
        BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, SYS_exit, 1, 0),
        BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_TRAP),
        BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
    };
    sock_fprog filter{static_cast<unsigned short>(sizeof program / sizeof program[0]), program};
    return prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) == 0 && prctl(PR_SET_SECCOMP, SECCOMP_MODE_FILTER, &filter) == 0;
}

TEST_F(FrameResources, JourneyMakesNoSystemCall)
{
    void* shared = mmap(nullptr, sizeof(TrapReport), PROT_READ | PROT_WRITE, MAP_SHARED | MAP_ANONYMOUS, -1, 0);
    ASSERT_NE(shared, MAP_FAILED);
    trapReport = new (shared) TrapReport{};

    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        startRun();
        // Nothing of the fixture once the trap is set: under the undefined-behaviour
        // sanitizer a call on a polymorphic object probes memory with a system call.
        const PluginExports exports = host();
        int32_t* const panelValues = panel.data();
        int32_t* const soundValues = sound.data();
        if (!trapEverySystemCall())
            _exit(kTrapUnavailable);
        const journey::Result result = journey::run(exports, panelValues, soundValues);
        trapReport->framesDone = result.frames;
        trapReport->tractionFrames = result.tractionFrames;
        // The control: a start reads a file, and the trap must see it.
        trapReport->inControl = true;
        exports.Initialize();
        endChild(kControlMissed);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    const TrapReport report = *trapReport;
    munmap(shared, sizeof(TrapReport));
    int outcome = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    // A sanitizer's own signal wrapper makes a system call before the handler
    // runs, and the kernel ends the child for it: the phase still tells.
    if (WIFSIGNALED(status) && WTERMSIG(status) == SIGSYS)
        outcome = report.inControl ? kControlSeen : kCallInJourney;
    ASSERT_NE(outcome, -1) << "the journey's child ended with status " << status;
    if (outcome == kTrapUnavailable)
        GTEST_SKIP() << "no system-call trap here (x86-64 Linux with seccomp filters only)";

    EXPECT_NE(outcome, kCallInJourney) << "system call number " << report.systemCall
                                       << " during the journey's frames and their calls between (-1: not known)";
    EXPECT_NE(outcome, kControlMissed) << "no system call seen in Initialize: the trap is not in the module's path";
    ASSERT_EQ(outcome, kControlSeen);
    EXPECT_GT(report.tractionFrames, report.framesDone * 98 / 100) << "the journey did not run as intended";
}

} // namespace

#else

TEST(FrameResources, CountedOnLinuxOnly)
{
    GTEST_SKIP() << "heap and system calls are counted on Linux";
}

#endif
