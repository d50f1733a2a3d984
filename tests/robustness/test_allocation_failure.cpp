// Every allocation the module makes at load, in Load, in Initialize, at a
// restart and in Dispose, failed in turn, with the module linked into this
// program and as the shipped binary. Whatever fails, the call returns, no
// descriptor or handle stays open, a file that could not be read for lack of
// memory reads as missing, and a clean run afterwards equals a fresh module's.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#if defined(_WIN32)
#define WIN32_LEAN_AND_MEAN
#include <windows.h>
#else
#include <dirent.h>
#endif

#include "harness/files.h"
#include "harness/private_module.h"
#include "harness/static_module.h"
#include "plugin/module.h"
#include "tests/robustness/counting_allocator.h"
#include "tests/support/case_name.h"
#include "tests/support/host_run.h"

namespace {

namespace fs = std::filesystem;

// Descriptors or handles the process holds open.
int64_t openHandles()
{
#if defined(_WIN32)
    DWORD count = 0;
    GetProcessHandleCount(GetCurrentProcess(), &count);
    return count;
#else
    // The count also takes in ".", ".." and the descriptor that opendir itself holds. Callers only
    // subtract one count from another, so these constant extras cancel out.
    int64_t count = 0;
    if (DIR* folder = ::opendir("/proc/self/fd")) {
        while (::readdir(folder) != nullptr)
            ++count;
        ::closedir(folder);
    }
    return count;
#endif
}

#if defined(_WIN32)
// The shipped DLL carries its own C++ library, if any: its allocations reach
// this test only through its imports of the C runtime's allocator.
void* __cdecl countedMalloc(size_t size)
{
    return gate.admits() ? std::malloc(size) : nullptr;
}
void* __cdecl countedCalloc(size_t count, size_t size)
{
    return gate.admits() ? std::calloc(count, size) : nullptr;
}
void* __cdecl countedRealloc(void* block, size_t size)
{
    // A refused realloc returns null without touching `block`, which stays valid and owned by the
    // caller, just as when the real function fails.
    return gate.admits() ? std::realloc(block, size) : nullptr;
}

// Points the module's import entries of malloc, calloc and realloc at the
// counting ones; returns how many it pointed.
int countTheModulesAllocations(HMODULE library)
{
    // A module handle is the address at which the image is mapped, so the offsets in its headers
    // become pointers by adding `base`.
    auto* base = reinterpret_cast<unsigned char*>(library);
    const auto* headers
        = reinterpret_cast<const IMAGE_NT_HEADERS*>(base + reinterpret_cast<const IMAGE_DOS_HEADER*>(base)->e_lfanew);
    const IMAGE_DATA_DIRECTORY& imports = headers->OptionalHeader.DataDirectory[IMAGE_DIRECTORY_ENTRY_IMPORT];
    int pointed = 0;
    // The descriptor array carries no length here: an entry whose Name is 0 ends it. The Size test
    // covers an image that has no import directory at all.
    for (auto* dll = reinterpret_cast<const IMAGE_IMPORT_DESCRIPTOR*>(base + imports.VirtualAddress);
         imports.Size != 0 && dll->Name != 0; ++dll) {
        // Two parallel arrays are walked in step. The loader has overwritten FirstThunk with
        // function addresses, so the names can only be read from OriginalFirstThunk.
        const auto* names = reinterpret_cast<const IMAGE_THUNK_DATA*>(base + dll->OriginalFirstThunk);
        auto* entries = reinterpret_cast<IMAGE_THUNK_DATA*>(base + dll->FirstThunk);
        for (; names->u1.AddressOfData != 0; ++names, ++entries) {
            // An import by ordinal holds a number where the others hold the offset of a name, so
            // following it as an offset would read a wrong address.
            if (IMAGE_SNAP_BY_ORDINAL(names->u1.Ordinal))
                continue;
            const char* name = reinterpret_cast<const IMAGE_IMPORT_BY_NAME*>(base + names->u1.AddressOfData)->Name;
            ULONG_PTR counted = 0;
            if (std::strcmp(name, "malloc") == 0)
                counted = reinterpret_cast<ULONG_PTR>(&countedMalloc);
            else if (std::strcmp(name, "calloc") == 0)
                counted = reinterpret_cast<ULONG_PTR>(&countedCalloc);
            else if (std::strcmp(name, "realloc") == 0)
                counted = reinterpret_cast<ULONG_PTR>(&countedRealloc);
            if (counted == 0)
                continue;
            // The import entries may be read-only once the image is loaded, so the page is made
            // writable for the one store and then gets its former protection back. The last
            // argument must be a valid pointer even when the old value no longer matters, hence
            // `protection` twice.
            DWORD protection = 0;
            VirtualProtect(&entries->u1.Function, sizeof entries->u1.Function, PAGE_READWRITE, &protection);
            entries->u1.Function = counted;
            VirtualProtect(&entries->u1.Function, sizeof entries->u1.Function, protection, &protection);
            ++pointed;
        }
    }
    return pointed;
}

HMODULE moduleHandle(const PluginExports& exports)
{
    // Any address inside the module identifies it, here that of its exported Load. The reference
    // count stays unchanged, so the handle must not be freed; the PluginLibrary object keeps the
    // module loaded.
    HMODULE library = nullptr;
    GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
        reinterpret_cast<LPCWSTR>(exports.Load), &library);
    return library;
}

// The DLL's load notice once more, now that its allocations are counted.
void callEntryPoint(HMODULE library)
{
    auto* base = reinterpret_cast<unsigned char*>(library);
    const auto* headers
        = reinterpret_cast<const IMAGE_NT_HEADERS*>(base + reinterpret_cast<const IMAGE_DOS_HEADER*>(base)->e_lfanew);
    using EntryPoint = BOOL(WINAPI*)(HINSTANCE, DWORD, LPVOID);
    // The bytes are copied because a data pointer is being turned into a function pointer. The
    // entry point comes from the image's header, not from an export.
    EntryPoint entry = nullptr;
    void* address = base + headers->OptionalHeader.AddressOfEntryPoint;
    std::memcpy(&entry, &address, sizeof entry);
    entry(library, DLL_PROCESS_ATTACH, nullptr);
}
#endif

// Names the call during which the gate is armed. Restart is a second Initialize after some frames
// have run; the others are the first call of their kind.
enum class Phase { AtLoad, Load, Initialize, Restart, Dispose };

#if defined(_WIN32)
// With import patching the module must already be loaded before anything can be counted, so its
// real load goes uncounted and attemptShipped repeats the load notice instead.
constexpr bool kCountsByImports = true;
#else
constexpr bool kCountsByImports = false;
#endif

struct SweepCase {
    const char* name;
    Phase phase;
    const char* cabOptions; // OLM_CT.ini, or null for none
    const char* trainLayout; // MainCircuit.ini, or null for none
};

// Values that fit the C++ library's short strings, and values that do not.
constexpr const char* kShortCab = "[Index]\nPPwr=3\nTimsADCg=100\n[Meter]\nDelay=0\n";
// The values differ on purpose from those holdsTheDefaults expects, such as 3 units against 2 and
// a first offset of 50 against 60, so a file that was read in part shows up.
constexpr const char* kShortLayout = "[unit]\nUnitCount=3\nPanDist1=50\nPanDist2=150\nPanDist3=250\n";
// Leading zeros leave the numbers the same as in the short text but make the strings too long for
// the library's internal buffer, which adds allocations and so more points of failure.
constexpr const char* kLongCab = "[Index]\nPPwr=00000000000000000000003\nTimsADCg=00000000000000000000100\n"
                                 "[Meter]\nDelay=0000000000000000000000000\nACDC=1                 ; both meters\n";
constexpr const char* kLongLayout = "[unit]\nUnitCount=00000000000000000003\nPanDist1=50.000000000000000000000\n"
                                    "PanDist2=150.00000000000000000000\nPanDist3=250.00000000000000000000\n";

constexpr SweepCase kSweeps[] = {
    {"AtLoad", Phase::AtLoad, kShortCab, kShortLayout},
    {"LoadWithoutFiles", Phase::Load, nullptr, nullptr},
    {"LoadWithShortValues", Phase::Load, kShortCab, kShortLayout},
    {"LoadWithLongValues", Phase::Load, kLongCab, kLongLayout},
    {"InitializeWithoutFiles", Phase::Initialize, nullptr, nullptr},
    {"InitializeWithShortValues", Phase::Initialize, kShortCab, kShortLayout},
    {"InitializeWithLongValues", Phase::Initialize, kLongCab, kLongLayout},
    {"RestartWithShortValues", Phase::Restart, kShortCab, kShortLayout},
    {"RestartWithLongValues", Phase::Restart, kLongCab, kLongLayout},
    {"Dispose", Phase::Dispose, kLongCab, kLongLayout},
};

void writeIniFiles(const SweepCase& sweep, const fs::path& folder)
{
    if (sweep.cabOptions != nullptr)
        writeWholeFile(folder / "OLM_CT.ini", sweep.cabOptions);
    if (sweep.trainLayout != nullptr)
        writeWholeFile(folder / "MainCircuit.ini", sweep.trainLayout);
}

// What the host has called before the call under test.
void callsBefore(Phase phase, const PluginExports& host)
{
    // Each phase needs the calls that come before it in a host's life: none for AtLoad and Load,
    // Load alone for Initialize, and for Restart and Dispose also Initialize and ten frames, at
    // times 16 to 160.
    if (phase == Phase::AtLoad || phase == Phase::Load)
        return;
    host.Load();
    if (phase == Phase::Initialize)
        return;
    host.Initialize();
    std::vector<int32_t> panel(kPanelSize);
    for (int32_t time = 16; time <= 160; time += 16) {
        TrainState state{};
        state.time = time;
        host.Elapse(state, panel.data(), nullptr);
    }
}

// AtLoad matches no branch and does nothing here, since its call is made by the attempt functions
// themselves.
void callUnderTest(Phase phase, const PluginExports& host)
{
    if (phase == Phase::Load)
        host.Load();
    else if (phase == Phase::Initialize || phase == Phase::Restart)
        host.Initialize();
    else if (phase == Phase::Dispose)
        host.Dispose();
}

// One pass through a case, with allocation `failAt` failing (none for 0).
struct Attempt {
    int64_t allocations = 0;
    bool threw = false;
    int64_t handlesLeftOpen = 0;
    bool readAsMissing = true; // the file the call reads gave the defaults
    std::vector<int32_t> cleanRun; // a host's run after the call
};

// The configuration a missing file gives.
bool holdsTheDefaults(Phase phase)
{
    // This looks at the linked-in module's variables, so it says nothing about the shipped binary.
    // AtLoad and Dispose have no configuration to compare and give true.
    if (phase == Phase::Load)
        return module.cabOptions.powerPanelIndex == 2 && module.cabOptions.changeoverGuidanceIndex == 248
            && module.cabOptions.meterDelay && module.cabOptions.acDcMeters;
    if (phase == Phase::Initialize || phase == Phase::Restart)
        return module.circuit.unitCount == 2 && module.circuit.pantographOffset[0] == 60.0
            && module.circuit.pantographOffset[1] == 160.0;
    return true;
}

Attempt attemptLinkedIn(const SweepCase& sweep, const fs::path& folder, int64_t failAt)
{
    // At load the state is merely reset, because moduleAttach is itself the call to be counted;
    // reloading here would run the load before the gate is armed.
    if (sweep.phase == Phase::AtLoad)
        module = ModuleState{};
    else
        reloadStaticModule(folder);
    const PluginExports host = linkedInExports();
    callsBefore(sweep.phase, host);
    Attempt attempt;
    const int64_t handles = openHandles();
    arm(failAt);
    try {
        if (sweep.phase == Phase::AtLoad)
            moduleAttach();
        else
            callUnderTest(sweep.phase, host);
    } catch (...) {
        attempt.threw = true;
    }
    // Disarming comes first after the call, so that counting handles, checking the defaults and
    // the clean run can neither add to the count nor meet the chosen failure.
    attempt.allocations = disarm();
    attempt.handlesLeftOpen = openHandles() - handles;
    // This has to be read before hostRun, which drives the same module and would replace the
    // configuration left by the failed call.
    attempt.readAsMissing = holdsTheDefaults(sweep.phase);
    if (sweep.phase == Phase::AtLoad)
        placeStaticModule(folder);
    attempt.cleanRun = hostRun(host);
    return attempt;
}

Attempt attemptShipped(const SweepCase& sweep, int64_t failAt)
{
    // Declared before `library`, the folder is destroyed after it. Windows can't delete a DLL that
    // is still loaded, so the order matters.
    ScratchFolder folder("sweep");
    writeIniFiles(sweep, folder.path());
    const fs::path copy = folder.path() / kPluginFileName;
    fs::copy_file(builtPluginPath(), copy);
    PluginLibrary library;
    std::string error;
    Attempt attempt;
    int64_t handles = openHandles();
    bool opened = false;
    // Linux counts the module's own load; Windows calls the DLL's load notice
    // again once its imports are counted.
    const bool armedAtOpen = sweep.phase == Phase::AtLoad && !kCountsByImports;
    // While armed across the opening, the gate counts whatever goes through operator new in that
    // time, on the test's side as well as the module's.
    if (armedAtOpen)
        arm(failAt);
    try {
        opened = library.open(copy, error);
        if (opened && !armedAtOpen) {
#if defined(_WIN32)
            const HMODULE loaded = moduleHandle(library.exports());
            countTheModulesAllocations(loaded);
#endif
            callsBefore(sweep.phase, library.exports());
            // The count is taken again because loading and the earlier calls may have opened
            // handles of their own. Only the armed call is to be judged; the first count serves
            // when the opening itself is under test.
            handles = openHandles();
            arm(failAt);
#if defined(_WIN32)
            if (sweep.phase == Phase::AtLoad)
                callEntryPoint(loaded);
#endif
            callUnderTest(sweep.phase, library.exports());
        }
    } catch (...) {
        attempt.threw = true;
    }
    attempt.allocations = disarm();
    attempt.handlesLeftOpen = openHandles() - handles;
    // The module must open even when an allocation fails during its load. If it doesn't, the clean
    // run stays empty and there is nothing to drive.
    EXPECT_TRUE(opened) << error;
    if (opened)
        attempt.cleanRun = hostRun(library.exports());
    return attempt;
}

void expectSound(const Attempt& attempt, const std::vector<int32_t>& fresh, int64_t failAt, int64_t points)
{
    EXPECT_FALSE(attempt.threw) << "an exception left the module at allocation " << failAt << " of " << points;
    EXPECT_EQ(attempt.handlesLeftOpen, 0) << "left open at allocation " << failAt << " of " << points;
    EXPECT_TRUE(attempt.readAsMissing) << "only part of the file read at allocation " << failAt << " of " << points;
    EXPECT_EQ(firstDifferentFrame(attempt.cleanRun, fresh), 0)
        << "the first frame that differs from a fresh module's, after allocation " << failAt << " of " << points;
}

class LinkedInModule : public testing::TestWithParam<SweepCase> { };

TEST_P(LinkedInModule, SurvivesEveryAllocationFailingInTurn)
{
    const SweepCase& sweep = GetParam();
    ScratchFolder folder("sweep");
    writeIniFiles(sweep, folder.path());
    reloadStaticModule(folder.path());
    const std::vector<int32_t> fresh = hostRun(linkedInExports());

    // Number 0 never matches, as the gate counts from 1, so this pass fails nothing and yields the
    // number of points. With 5 allocations the loop runs failures 1 to 5, each from a newly
    // prepared module. readAsMissing isn't checked here, since a successful read rightly departs
    // from the defaults.
    const Attempt counted = attemptLinkedIn(sweep, folder.path(), 0);
    EXPECT_FALSE(counted.threw);
    EXPECT_EQ(firstDifferentFrame(counted.cleanRun, fresh), 0);
    for (int64_t failAt = 1; failAt <= counted.allocations; ++failAt)
        expectSound(attemptLinkedIn(sweep, folder.path(), failAt), fresh, failAt, counted.allocations);
    std::printf("%s linked in: %lld allocation points\n", sweep.name, static_cast<long long>(counted.allocations));
}

INSTANTIATE_TEST_SUITE_P(Robustness, LinkedInModule, testing::ValuesIn(kSweeps), caseName);

class ShippedModule : public testing::TestWithParam<SweepCase> { };

TEST_P(ShippedModule, SurvivesEveryAllocationFailingInTurn)
{
    const SweepCase& sweep = GetParam();
    const Attempt counted = attemptShipped(sweep, 0);
    // These two stop the test at once: without a completed, non-empty clean run the sweep would
    // have no baseline. Unlike the linked-in test, the baseline is the counting pass's own run.
    ASSERT_FALSE(counted.threw);
    const std::vector<int32_t>& fresh = counted.cleanRun;
    ASSERT_FALSE(fresh.empty());
    for (int64_t failAt = 1; failAt <= counted.allocations; ++failAt) {
        Attempt attempt = attemptShipped(sweep, failAt);
        attempt.readAsMissing = true; // the shipped module's variables are out of sight
        expectSound(attempt, fresh, failAt, counted.allocations);
    }
    std::printf("%s shipped: %lld allocation points\n", sweep.name, static_cast<long long>(counted.allocations));
}

INSTANTIATE_TEST_SUITE_P(Robustness, ShippedModule, testing::ValuesIn(kSweeps), caseName);

} // namespace
