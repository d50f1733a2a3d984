// The files plugin-host, the tests and the benchmarks read and write through
// the harness: what a link, a pipe, a device, a folder or a huge file where a
// file belongs gets, and how private the scratch folders and their files are.
#include <gtest/gtest.h>

#include <filesystem>
#include <future>
#include <ostream>
#include <string>

#if !defined(_WIN32)
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

#include "harness/files.h"
#include "harness/private_module.h"
#include "tests/support/case_name.h"

namespace {

namespace fs = std::filesystem;

std::string contents(const fs::path& file)
{
    std::string text;
    EXPECT_EQ(readRegularFile(file, 1 << 20, text), ReadStatus::Read) << file;
    return text;
}

// Names in `folder` other than `keep`: what a write left behind.
std::vector<std::string> othersIn(const fs::path& folder, const std::string& keep)
{
    std::vector<std::string> names;
    for (const fs::directory_entry& entry : fs::directory_iterator(folder))
        if (entry.path().filename() != keep && entry.path().filename() != "victim")
            names.push_back(entry.path().filename().string());
    return names;
}

// ---- Reading ----------------------------------------------------------------

struct ReadCase {
    const char* name;
    void (*make)(const fs::path& file);
    size_t limit;
    ReadStatus status;
    size_t size; // of what is read
};

void PrintTo(const ReadCase& c, std::ostream* out)
{
    *out << c.name;
}

void sized(const fs::path& file, uintmax_t size)
{
    writeWholeFile(file, "");
    fs::resize_file(file, size); // sparse: no disk is used
}

const ReadCase kReads[] = {
    {"RegularFile", [](const fs::path& file) { writeWholeFile(file, "[unit]\n"); }, 1024, ReadStatus::Read, 7},
    {"EmptyFile", [](const fs::path& file) { writeWholeFile(file, ""); }, 1024, ReadStatus::Read, 0},
    {"AtTheLimit", [](const fs::path& file) { sized(file, kMaxIniFileBytes); }, kMaxIniFileBytes, ReadStatus::Read,
        kMaxIniFileBytes},
    {"OneByteBeyondTheLimit", [](const fs::path& file) { sized(file, kMaxIniFileBytes + 1); }, kMaxIniFileBytes,
        ReadStatus::TooLarge, 0},
    {"ThreeGigabytesSparse", [](const fs::path& file) { sized(file, uintmax_t{3} << 30); }, kMaxIniFileBytes,
        ReadStatus::TooLarge, 0},
    {"Missing", [](const fs::path&) {}, 1024, ReadStatus::Missing, 0},
    {"Folder", [](const fs::path& file) { fs::create_directory(file); }, 1024, ReadStatus::NotRegular, 0},
#if !defined(_WIN32)
    {"NamedPipeNobodyWrites", [](const fs::path& file) { ::mkfifo(file.c_str(), 0600); }, 1024, ReadStatus::NotRegular,
        0},
    {"LinkToDevZero", [](const fs::path& file) { fs::create_symlink("/dev/zero", file); }, 1024, ReadStatus::NotRegular,
        0},
    {"LinkToRegularFile",
        [](const fs::path& file) {
            writeWholeFile(file.parent_path() / "target", "abc");
            fs::create_symlink("target", file);
        },
        1024, ReadStatus::Read, 3},
    // A file that tells its size as 0 is still read only up to the limit.
    {"FileTellingNoSize", [](const fs::path& file) { fs::create_symlink("/proc/self/maps", file); }, 16,
        ReadStatus::TooLarge, 0},
#endif
};

class RegularFileRead : public testing::TestWithParam<ReadCase> { };

TEST_P(RegularFileRead, ReadsOnlyRegularFilesWithinTheLimit)
{
    const ReadCase& c = GetParam();
    ScratchFolder folder("read");
    const fs::path file = folder.path() / "MainCircuit.ini";
    c.make(file);
    std::string text = "stale";
    // A read that blocked would hold this thread for good: wait a bounded time.
    auto reading = std::async(std::launch::async, [&] { return readRegularFile(file, c.limit, text); });
    ASSERT_EQ(reading.wait_for(std::chrono::seconds(20)), std::future_status::ready) << "the read blocked";
    EXPECT_EQ(reading.get(), c.status);
    EXPECT_EQ(text.size(), c.size);
}

INSTANTIATE_TEST_SUITE_P(Files, RegularFileRead, testing::ValuesIn(kReads), caseName);

TEST(Files, StatusesReadInAMessage)
{
    EXPECT_EQ(readStatusText(ReadStatus::NotRegular, kMaxIniFileBytes), "is not a regular file");
    EXPECT_EQ(readStatusText(ReadStatus::TooLarge, kMaxIniFileBytes), "is larger than 1 MiB");
    EXPECT_EQ(readStatusText(ReadStatus::TooLarge, size_t{2} << 30), "is larger than 2 GiB");
    EXPECT_EQ(readStatusText(ReadStatus::TooLarge, 1500), "is larger than 1500 bytes");
}

// ---- Outputs ----------------------------------------------------------------

enum class Destination {
    Missing,
    RegularFile,
    EmptyFolder,
    LinkToFile,
    LinkToNothing,
    LinkToCharacterDevice,
    CharacterDevice,
    PipeBeingRead,
    PipeNobodyReads,
};

struct OutputCase {
    const char* name;
    Destination destination;
    bool written;
    const char* message; // part of the error when not written
};

void PrintTo(const OutputCase& c, std::ostream* out)
{
    *out << c.name;
}

const OutputCase kOutputs[] = {
    {"Missing", Destination::Missing, true, ""},
    {"RegularFile", Destination::RegularFile, true, ""},
    {"EmptyFolder", Destination::EmptyFolder, false, "it is a folder"},
#if defined(_WIN32)
    {"NullDevice", Destination::CharacterDevice, true, ""},
#else
    {"LinkToFile", Destination::LinkToFile, true, ""},
    {"LinkToNothing", Destination::LinkToNothing, false, "a link to nothing"},
    // Through a link of its own only: code that removed its destination must not take /dev/null with it.
    {"LinkToDevNull", Destination::LinkToCharacterDevice, true, ""},
    {"PipeBeingRead", Destination::PipeBeingRead, true, ""},
    {"PipeNobodyReads", Destination::PipeNobodyReads, false, "a pipe that nothing reads"},
#endif
};

class OutputReplace : public testing::TestWithParam<OutputCase> {
protected:
    fs::path make(Destination destination)
    {
        const fs::path file = folder.path() / "trace.csv";
        const fs::path victim = folder.path() / "victim";
        switch (destination) {
        case Destination::Missing:
            break;
        case Destination::RegularFile:
            writeWholeFile(file, "old");
            break;
        case Destination::EmptyFolder:
            fs::create_directory(file);
            break;
        case Destination::LinkToFile:
            writeWholeFile(victim, "old");
            fs::create_symlink("victim", file);
            break;
        case Destination::LinkToNothing:
            fs::create_symlink("victim", file);
            break;
        case Destination::LinkToCharacterDevice:
            fs::create_symlink("/dev/null", file);
            break;
        case Destination::CharacterDevice: // Windows: no file can take its place
            return "NUL";
        case Destination::PipeBeingRead:
        case Destination::PipeNobodyReads:
#if !defined(_WIN32)
            ::mkfifo(file.c_str(), 0600);
#endif
            break;
        }
        return file;
    }

    ScratchFolder folder{"output"};
};

TEST_P(OutputReplace, NeverRemovesTheDestination)
{
    const OutputCase& c = GetParam();
    const fs::path file = make(c.destination);
    const fs::file_status before = fs::symlink_status(file);
#if !defined(_WIN32)
    // The reading end is open before the write, as a shell opens a pipeline's.
    const int reader = c.destination == Destination::PipeBeingRead ? ::open(file.c_str(), O_RDONLY | O_NONBLOCK) : -1;
#endif
    std::string error;
    auto writing = std::async(std::launch::async, [&] { return replaceFile(file, "frame,run\n", error); });
    ASSERT_EQ(writing.wait_for(std::chrono::seconds(20)), std::future_status::ready) << "the write blocked";
    EXPECT_EQ(writing.get(), c.written) << error;
    if (!c.written) {
        EXPECT_NE(error.find(c.message), std::string::npos) << error;
    }

    // Whatever stood there stands there still, of the same kind.
    const bool replaced = c.destination == Destination::Missing || c.destination == Destination::RegularFile;
    if (!replaced) {
        EXPECT_EQ(fs::symlink_status(file).type(), before.type());
    }
    if (replaced) {
        EXPECT_EQ(contents(file), "frame,run\n");
    }
    if (c.destination == Destination::LinkToFile) {
        EXPECT_EQ(contents(folder.path() / "victim"), "frame,run\n");
    }
#if !defined(_WIN32)
    if (reader >= 0) {
        char got[64] = {};
        EXPECT_EQ(::read(reader, got, sizeof got), 10);
        EXPECT_STREQ(got, "frame,run\n");
        ::close(reader);
    }
#endif
    EXPECT_EQ(othersIn(folder.path(), "trace.csv"), std::vector<std::string>()) << "a temporary file was left";
}

INSTANTIATE_TEST_SUITE_P(Files, OutputReplace, testing::ValuesIn(kOutputs), caseName);

// ---- Private folders ----------------------------------------------------------

#if !defined(_WIN32)

TEST(ScratchFolders, OnlyTheirOwnerMayEnter)
{
    const ScratchFolder folder("private");
    ASSERT_FALSE(folder.path().empty()) << folder.error();
    struct stat info { };
    ASSERT_EQ(::lstat(folder.path().c_str(), &info), 0);
    EXPECT_TRUE(S_ISDIR(info.st_mode));
    EXPECT_EQ(info.st_mode & 0777, 0700u);
    EXPECT_NE(ScratchFolder("private").path(), folder.path());
}

// A link planted where the harness writes a file: neither the INI files nor
// the module copy go through it to the file it names.
struct PlantedLinkCase {
    const char* name;
    bool moduleCopy;
};

void PrintTo(const PlantedLinkCase& c, std::ostream* out)
{
    *out << c.name;
}

const PlantedLinkCase kPlantedLinks[] = {
    {"IniFile", false},
    {"ModuleCopy", true},
};

class PlantedLink : public testing::TestWithParam<PlantedLinkCase> { };

TEST_P(PlantedLink, IsReplacedNotFollowed)
{
    const ScratchFolder elsewhere("victim");
    const fs::path victim = elsewhere.path() / "victim.ini";
    writeWholeFile(victim, "[unit]\nUnitCount=4\n");
    PrivateModule module("planted");
    const fs::path name = GetParam().moduleCopy ? fs::path(kPluginFileName) : fs::path("MainCircuit.ini");
    fs::create_symlink(victim, module.folder() / name);

    std::string error;
    if (GetParam().moduleCopy)
        EXPECT_TRUE(module.load(builtPluginPath(), error)) << error;
    else
        module.writeFile(name.string(), "[unit]\nUnitCount=1\n");

    EXPECT_EQ(contents(victim), "[unit]\nUnitCount=4\n");
    EXPECT_EQ(fs::symlink_status(module.folder() / name).type(), fs::file_type::regular);
}

INSTANTIATE_TEST_SUITE_P(Files, PlantedLink, testing::ValuesIn(kPlantedLinks), caseName);

// A program that dies of a signal takes its scratch folders with it; a child
// it forked takes none of them.
struct AbnormalExitCase {
    const char* name;
    int signal;
    bool inForkedChild;
};

void PrintTo(const AbnormalExitCase& c, std::ostream* out)
{
    *out << c.name;
}

const AbnormalExitCase kAbnormalExits[] = {
#if !defined(__SANITIZE_ADDRESS__) // the sanitizer keeps its own handler for these
    {"Segfault", SIGSEGV, false},
    {"BusError", SIGBUS, false},
#endif
    {"Abort", SIGABRT, false},
    {"Interrupt", SIGINT, false},
    {"Terminate", SIGTERM, false},
    {"ChildAborts", SIGABRT, true},
};

class AbnormalExit : public testing::TestWithParam<AbnormalExitCase> { };

TEST_P(AbnormalExit, RemovesTheScratchFolders)
{
    const AbnormalExitCase& c = GetParam();
    const ScratchFolder root("exit");
    const std::string base = root.path().string();
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        ::setenv("TMPDIR", base.c_str(), 1);
        removeScratchFoldersOnAbnormalExit();
        PrivateModule module("dying");
        std::string error;
        if (!module.load(builtPluginPath(), error))
            ::_exit(2);
        module.writeFile("MainCircuit.ini", "[unit]\n");
        ::mkdir((module.folder() / "sub").c_str(), 0700);
        writeWholeFile(module.folder() / "sub" / "file", "x");
        if (c.inForkedChild) {
            const pid_t grandchild = ::fork();
            if (grandchild == 0)
                ::raise(c.signal);
            int status = 0;
            ::waitpid(grandchild, &status, 0);
            // The grandchild's death left this process's folder alone.
            ::_exit(fs::exists(module.folder() / "MainCircuit.ini") ? 0 : 3);
        }
        ::raise(c.signal);
        ::_exit(4);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    if (c.inForkedChild) {
        ASSERT_TRUE(WIFEXITED(status));
        EXPECT_EQ(WEXITSTATUS(status), 0);
    } else {
        ASSERT_TRUE(WIFSIGNALED(status)) << "exit status " << WEXITSTATUS(status);
        EXPECT_EQ(WTERMSIG(status), c.signal) << "it ends as the signal would have ended it";
        EXPECT_EQ(othersIn(root.path(), ""), std::vector<std::string>()) << "a scratch folder was left";
    }
}

INSTANTIATE_TEST_SUITE_P(Files, AbnormalExit, testing::ValuesIn(kAbnormalExits), caseName);

#endif

} // namespace
