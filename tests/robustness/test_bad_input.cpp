// What the module does with bad input from the host, the route and the
// vehicle folder, through its exports: every row names its input and the
// behaviour it gets, and none may crash, hang or touch memory it does not own.
#include <algorithm>
#include <array>
#include <chrono>
#include <fstream>
#include <future>
#include <limits>
#include <ostream>
#include <string>
#include <tuple>

#if !defined(_WIN32)
#include <fcntl.h>
#include <sys/inotify.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

#include "tests/support/case_name.h"
#include "tests/support/host_run.h"
#include "tests/support/plugin_fixture.h"

namespace {

namespace fs = std::filesystem;

// A train of one unit, and panel index 100 for the guidance value: neither is a default.
constexpr const char* kTrainLayoutText = "[unit]\nUnitCount=1\n";
constexpr const char* kCabOptionsText = "[Index]\nTimsADCg=100\n";

class BadInput : public PluginFixture {
protected:
    // The code lamp (panel 73) once the leading unit, 60 m behind the train's
    // front, has stood in a dead section for 2 s: 83 when it is the only unit
    // (MainCircuit.ini read), 105 when a second unit 160 m back still has its
    // line relay picked up (the default layout).
    int32_t codeLampWithLeadingUnitCut()
    {
        frame(time += 100, 5000.0);
        beacon(701);
        frame(time += 100, 5050.0);
        beacon(701);
        for (int k = 0; k < 20; ++k)
            frame(time += 100, 5100.0);
        return panel[73];
    }
    bool trainLayoutRead()
    {
        const int32_t lamp = codeLampWithLeadingUnitCut();
        EXPECT_TRUE(lamp == 83 || lamp == 105) << lamp;
        return lamp == 83;
    }

    // The DC lamp (panel 83) in the first half of a second, with 1 at panel
    // 100 and 0 at the default guidance index 248: it blinks (3) only when
    // OLM_CT.ini pointed the guidance at index 100.
    bool cabOptionsRead()
    {
        panel[100] = 1;
        frame(time += 100);
        EXPECT_TRUE(panel[83] == 3 || panel[83] == 1) << panel[83];
        return panel[83] == 3;
    }

    int32_t time = 0;
};

// ---- INI files beside the module -------------------------------------------

enum class Outcome { FileRead, Defaults };

struct BadFileCase {
    const char* name;
    // Puts the bad file at `file`; `validText` is what a good one would hold.
    void (*make)(const fs::path& file, const std::string& validText);
    Outcome outcome;
};
// Names the row in test output.
void PrintTo(const BadFileCase& row, std::ostream* out)
{
    *out << row.name;
}

// The largest INI file the module reads, as the vehicle authors' manual states it.
constexpr size_t kIniSizeLimit = size_t{1} << 20;

// `size` bytes of comment and blank lines, then the `valid` text at the end.
std::string paddedTo(size_t size, const std::string& valid)
{
    const std::string line = "; " + std::string(1000, 'x') + "\r\n";
    std::string text;
    while (text.size() + line.size() + valid.size() <= size)
        text += line;
    text.append(size - valid.size() - text.size(), '\n');
    return text + valid;
}

const BadFileCase kBadFiles[] = {
    {"Valid", [](const fs::path& file, const std::string& valid) { writeWholeFile(file, valid); }, Outcome::FileRead},
    {"Missing", [](const fs::path&, const std::string&) {}, Outcome::Defaults},
    {"Directory", [](const fs::path& file, const std::string&) { fs::create_directory(file); }, Outcome::Defaults},
    {"Empty", [](const fs::path& file, const std::string&) { writeWholeFile(file, ""); }, Outcome::Defaults},
    {"Binary",
        [](const fs::path& file, const std::string&) {
            std::string bytes;
            for (int i = 0; i < 64 * 256; ++i)
                bytes.push_back(static_cast<char>(i * 7 % 256));
            writeWholeFile(file, bytes);
        },
        Outcome::Defaults},
    {"AtTheSizeLimit",
        [](const fs::path& file, const std::string& valid) { writeWholeFile(file, paddedTo(kIniSizeLimit, valid)); },
        Outcome::FileRead},
    {"OneByteOverTheSizeLimit",
        [](const fs::path& file, const std::string& valid) {
            writeWholeFile(file, paddedTo(kIniSizeLimit + 1, valid));
        },
        Outcome::Defaults},
    {"SparseThreeGigabytes",
        [](const fs::path& file, const std::string& valid) {
            writeWholeFile(file, valid);
            fs::resize_file(file, uint64_t{3} << 30);
        },
        Outcome::Defaults},
    {"LineOf100000Characters",
        [](const fs::path& file, const std::string& valid) {
            writeWholeFile(
                file, "; " + std::string(100000, 'x') + "\n" + valid + "PanDist2=" + std::string(100000, '9') + "\n");
        },
        Outcome::FileRead},
};

enum class IniFile { TrainLayout, CabOptions };

class BadIniFile : public BadInput, public testing::WithParamInterface<std::tuple<BadFileCase, IniFile>> {
protected:
    bool readAtStart(const BadFileCase& row, IniFile which)
    {
        loadPlugin();
        const bool train = which == IniFile::TrainLayout;
        row.make(folder() / (train ? "MainCircuit.ini" : "OLM_CT.ini"), train ? kTrainLayoutText : kCabOptionsText);
        startRun();
        return train ? trainLayoutRead() : cabOptionsRead();
    }
};

TEST_P(BadIniFile, GivesDefaultsOrTheValues)
{
    const auto& [row, which] = GetParam();
    EXPECT_EQ(readAtStart(row, which), row.outcome == Outcome::FileRead);
}

INSTANTIATE_TEST_SUITE_P(Robustness, BadIniFile,
    testing::Combine(testing::ValuesIn(kBadFiles), testing::Values(IniFile::TrainLayout, IniFile::CabOptions)),
    [](const auto& info) {
        return std::string(std::get<0>(info.param).name)
            + (std::get<1>(info.param) == IniFile::TrainLayout ? "MainCircuitIni" : "OlmCtIni");
    });

TEST_F(BadInput, TrainLayoutDeletedBetweenRunsGivesDefaultsAtTheNextStart)
{
    writeIni("MainCircuit.ini", kTrainLayoutText);
    startRun();
    EXPECT_TRUE(trainLayoutRead());
    fs::remove(folder() / "MainCircuit.ini");
    host().Initialize();
    time = 0;
    EXPECT_FALSE(trainLayoutRead());
}

TEST_F(BadInput, CabOptionsDeletedBetweenRunsHoldUntilTheNextLoad)
{
    writeIni("OLM_CT.ini", kCabOptionsText);
    startRun();
    fs::remove(folder() / "OLM_CT.ini");
    host().Initialize();
    time = 0;
    EXPECT_TRUE(cabOptionsRead());
    startRun();
    time = 0;
    EXPECT_FALSE(cabOptionsRead());
}

#if !defined(_WIN32)

// Files the platform's reader must not be stuck on or fooled by.
TEST_F(BadInput, NamedPipeGivesDefaultsWithoutWaitingForAWriter)
{
    loadPlugin();
    const fs::path pipe = folder() / "MainCircuit.ini";
    ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
    auto started = std::async(std::launch::async, [this] { startRun(); });
    bool waited = false;
    while (started.wait_for(std::chrono::seconds(5)) != std::future_status::ready) {
        waited = true;
        ::close(::open(pipe.c_str(), O_WRONLY | O_NONBLOCK)); // lets a stuck reader go, so that the test ends
    }
    EXPECT_FALSE(waited) << "Initialize waited for a writer on the pipe";
    EXPECT_FALSE(trainLayoutRead());
}

// Descriptors the process holds open, counted without allocating.
[[maybe_unused]] int openDescriptors()
{
    int count = 0;
    for (int fd = 0; fd < 1024; ++fd)
        count += ::fcntl(fd, F_GETFD) != -1;
    return count;
}

// A file larger than the memory the host can spare reads as a missing one
// instead of throwing out of Initialize, and its descriptor is closed. Shown in
// a child whose address space is held to a little more than it already uses.
TEST_F(BadInput, FileTooLargeForMemoryGivesDefaultsAndIsClosed)
{
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "AddressSanitizer reserves more address space than the limit allows";
#else
    loadPlugin();
    {
        std::ofstream out(folder() / "MainCircuit.ini", std::ios::binary);
        out << kTrainLayoutText;
        const std::string padding(1 << 20, ';');
        for (int megabyte = 0; megabyte < 128; ++megabyte)
            out << padding;
    }
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        const int descriptors = openDescriptors();
        long pages = 0;
        std::ifstream("/proc/self/statm") >> pages;
        const rlim_t limit = static_cast<rlim_t>(pages) * static_cast<rlim_t>(::sysconf(_SC_PAGESIZE)) + (64 << 20);
        const rlimit held{limit, limit};
        ::setrlimit(RLIMIT_AS, &held);
        startRun(); // ends the child through std::terminate if anything throws
        const bool read = trainLayoutRead();
        _exit(read ? 1 : openDescriptors() != descriptors ? 2 : 0);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status)) << "the child died of signal " << WTERMSIG(status);
    EXPECT_NE(WEXITSTATUS(status), 1) << "the oversized file was read";
    EXPECT_NE(WEXITSTATUS(status), 2) << "a descriptor was left open";
    EXPECT_EQ(WEXITSTATUS(status), 0);
#endif
}

// A file that reports no size and never ends (the page map of the reading
// process) is read no further than the size limit.
TEST_F(BadInput, FileOfUnknownSizeThatGoesOnGivesDefaults)
{
    const fs::path endless = "/proc/self/pagemap";
    std::error_code error;
    if (fs::file_size(endless, error) != 0 || error)
        GTEST_SKIP() << endless << " is not a file of unknown size here";
    loadPlugin();
    fs::create_symlink(endless, folder() / "OLM_CT.ini");
    startRun();
    EXPECT_FALSE(cabOptionsRead());
}

// Each call reads its file once, not once per key: inotify counts the opens.
struct ReadCountCase {
    const char* name;
    bool initialize; // the call: Initialize after Load, else Load
    const char* file;
    int opens;
};

void PrintTo(const ReadCountCase& row, std::ostream* out)
{
    *out << row.name;
}

constexpr ReadCountCase kReadCounts[] = {
    {"LoadOpensOlmCtOnce", false, "OLM_CT.ini", 1},
    {"LoadLeavesMainCircuitIni", false, "MainCircuit.ini", 0},
    {"InitializeOpensMainCircuitIniOnce", true, "MainCircuit.ini", 1},
    {"InitializeLeavesOlmCt", true, "OLM_CT.ini", 0},
};

class ReadCount : public BadInput, public testing::WithParamInterface<ReadCountCase> { };

TEST_P(ReadCount, OneOpenOfTheFilePerCall)
{
    const ReadCountCase& row = GetParam();
    loadPlugin();
    writeIni("OLM_CT.ini", "[Index]\nPPwr=2\nTimsADCg=100\n[Meter]\nDelay=1\nACDC=0\n");
    writeIni("MainCircuit.ini", "[unit]\nUnitCount=4\nPanDist1=60\nPanDist2=160\nPanDist3=260\nPanDist4=360\n");
    if (row.initialize)
        host().Load();
    const int watch = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    ASSERT_GE(watch, 0);
    // Closes are watched too: inotify merges an event into the one before it
    // when the two are alike and that one is still unread.
    ASSERT_GE(::inotify_add_watch(watch, (folder() / row.file).c_str(), IN_OPEN | IN_CLOSE_NOWRITE), 0);
    if (row.initialize)
        host().Initialize();
    else
        host().Load();
    int opens = 0;
    alignas(inotify_event) char events[4096];
    ssize_t got = 0;
    while ((got = ::read(watch, events, sizeof events)) > 0)
        for (ssize_t at = 0; at < got; at += static_cast<ssize_t>(sizeof(inotify_event)))
            opens += (reinterpret_cast<const inotify_event*>(events + at)->mask & IN_OPEN) != 0;
    ::close(watch);
    EXPECT_EQ(opens, row.opens);
}

INSTANTIATE_TEST_SUITE_P(Robustness, ReadCount, testing::ValuesIn(kReadCounts), caseName);

TEST_F(BadInput, LinkToAnEndlessDeviceGivesDefaults)
{
    loadPlugin();
    fs::create_symlink("/dev/zero", folder() / "OLM_CT.ini");
    startRun();
    EXPECT_FALSE(cabOptionsRead());
}

// Without read permission the defaults apply. A process with the right to
// read anything (root, as in our CI containers) still reads the file.
TEST_F(BadInput, UnreadableFileGivesDefaultsUnlessThePermissionIsOverridden)
{
    loadPlugin();
    const fs::path file = folder() / "MainCircuit.ini";
    writeWholeFile(file, kTrainLayoutText);
    fs::permissions(file, fs::perms::none);
    const bool readable = ::access(file.c_str(), R_OK) == 0;
    startRun();
    EXPECT_EQ(trainLayoutRead(), readable);
    fs::permissions(file, fs::perms::owner_all);
}

#endif

// ---- Calls out of the host's order ------------------------------------------

bool isCabOutput(size_t index)
{
    return (index >= 60 && index <= 77) || index == 80 || index == 82 || index == 83;
}

// A frame the host should not have sent yet; only the cab outputs of the panel may change.
HandleSet strayFrame(const PluginExports& host, std::array<int32_t, kPanelSize>& panel, int32_t time, double location)
{
    std::array<int32_t, kPanelSize> sound{};
    const std::array<int32_t, kPanelSize> before = panel;
    TrainState state{};
    state.time = time;
    state.location = location;
    const HandleSet returned = host.Elapse(state, panel.data(), sound.data());
    for (size_t i = 0; i < panel.size(); ++i) {
        if (!isCabOutput(i)) {
            EXPECT_EQ(panel[i], before[i]) << "panel " << i;
        }
    }
    return returned;
}

struct OutOfOrderCase {
    const char* name;
    void (*calls)(const PluginExports& host, std::array<int32_t, kPanelSize>& panel);
};
// Names the row in test output.
void PrintTo(const OutOfOrderCase& row, std::ostream* out)
{
    *out << row.name;
}

const OutOfOrderCase kOutOfOrder[] = {
    // The circuit as constructed: four units at rest, every option 0, the levers all 0.
    {"ElapseBeforeLoad",
        [](const PluginExports& host, std::array<int32_t, kPanelSize>& panel) {
            const double nan = std::numeric_limits<double>::quiet_NaN();
            for (const int32_t time : {0, 16, std::numeric_limits<int32_t>::max(), -5, 100})
                EXPECT_EQ(strayFrame(host, panel, time, time == -5 ? nan : 3000.0).extraValue, 0);
        }},
    {"BeaconsKeysAndLeversBeforeLoad",
        [](const PluginExports& host, std::array<int32_t, kPanelSize>& panel) {
            host.SetReverser(1);
            host.SetPower(5);
            host.KeyDown(8);
            host.SetBeaconData(BeaconReport{701, 0, 0, 0});
            host.SetBeaconData(BeaconReport{704, 0, 0, 0});
            const HandleSet out = strayFrame(host, panel, 16, 100.0);
            EXPECT_EQ(out.power, 5);
            EXPECT_EQ(out.reverser, 0) << "no traction circuit is ready";
        }},
    {"ElapseBetweenLoadAndInitialize",
        [](const PluginExports& host, std::array<int32_t, kPanelSize>& panel) {
            host.Load();
            host.SetReverser(1);
            for (const int32_t time : {16, 32, 2000})
                EXPECT_EQ(strayFrame(host, panel, time, 0.0).extraValue, 2);
        }},
    {"InitializeWithoutLoad",
        [](const PluginExports& host, std::array<int32_t, kPanelSize>& panel) {
            host.Initialize();
            host.SetReverser(1);
            host.SetPower(1);
            for (int32_t time = 16; time < 2000; time += 16)
                strayFrame(host, panel, time, 0.0);
        }},
    {"FramesAfterDispose",
        [](const PluginExports& host, std::array<int32_t, kPanelSize>& panel) {
            host.Load();
            host.Initialize();
            strayFrame(host, panel, 16, 0.0);
            host.Dispose();
            strayFrame(host, panel, 32, 0.0);
        }},
};

class CallsOutOfOrder : public BadInput, public testing::WithParamInterface<OutOfOrderCase> { };

// Calls before Load or Initialize are harmless and leave nothing behind that a
// run started properly afterwards could see: it matches a fresh module's run.
TEST_P(CallsOutOfOrder, LeaveNoTraceInTheRunThatFollows)
{
    loadPlugin();
    GetParam().calls(host(), panel);

    ScratchFolder otherFolder("fresh");
    std::filesystem::copy_file(builtPluginPath(), otherFolder.path() / kPluginFileName);
    PluginLibrary fresh;
    std::string error;
    ASSERT_TRUE(fresh.open(otherFolder.path() / kPluginFileName, error)) << error;
    const std::vector<int32_t> afterStrayCalls = hostRun(host());
    const std::vector<int32_t> fromFresh = hostRun(fresh.exports());
    EXPECT_EQ(firstDifferentFrame(afterStrayCalls, fromFresh), 0) << "the first frame that differs";
}

INSTANTIATE_TEST_SUITE_P(Robustness, CallsOutOfOrder, testing::ValuesIn(kOutOfOrder), caseName);

// A section announced before the first start decides it, as at any start.
TEST_F(BadInput, SectionAnnouncedBeforeLoadStartsTheRunInAc)
{
    loadPlugin();
    beacon(703, 1);
    startRun();
    frame(16);
    EXPECT_EQ(panel[82], 1) << "every selector in AC";
    EXPECT_EQ(panel[83], 0);
}

} // namespace
