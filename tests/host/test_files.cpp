// The files plugin-host, the tests and the benchmarks read and write through
// the harness: what a link, a pipe, a device, a folder or a huge file where a
// file belongs gets, and how private the scratch folders and their files are.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <future>
#include <limits>
#include <ostream>
#include <string>

#if !defined(_WIN32)
#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

#include "harness/files.h"
#include "harness/files_shared.h"
#include "harness/private_module.h"
#include "tests/support/case_name.h"

namespace {

namespace fs = std::filesystem;

// A case of any table below prints as its name.
template <typename Case>
requires requires(const Case& c)
{
    c.name;
}
void PrintTo(const Case& c, std::ostream* out)
{
    *out << c.name;
}

// Reads back through readRegularFile with a cap of 1 << 20 = 1048576 bytes, well above the 260000
// bytes of allPieces(). A failed read marks the test as failed but does not stop it, so the caller
// goes on to compare whatever text was returned.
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
        if (entry.path().filename() != keep && entry.path().filename() != "victim"
            && entry.path().filename() != kScratchOwnerFileName)
            names.push_back(entry.path().filename().string());
    return names;
}

// The user's temporary folder set to `folder` for the span of a test.
struct TemporaryFolderSet {
#if defined(_WIN32)
    explicit TemporaryFolderSet(const fs::path& folder)
    {
        if (const wchar_t* value = ::_wgetenv(L"TMP"))
            previous = value;
        ::_wputenv_s(L"TMP", folder.c_str());
    }
    ~TemporaryFolderSet()
    {
        ::_wputenv_s(L"TMP", previous.c_str());
    }
    std::wstring previous;
#else
    explicit TemporaryFolderSet(const fs::path& folder)
    {
        had = std::getenv("TMPDIR") != nullptr;
        if (had)
            previous = std::getenv("TMPDIR");
        ::setenv("TMPDIR", folder.c_str(), 1);
    }
    ~TemporaryFolderSet()
    {
        if (had)
            ::setenv("TMPDIR", previous.c_str(), 1);
        else
            ::unsetenv("TMPDIR");
    }
    std::string previous;
    bool had = false;
#endif
};

// ---- Reading ----------------------------------------------------------------

struct ReadCase {
    const char* name;
    // A plain function pointer is enough because the lambdas in the table capture nothing;
    // everything they need comes in through the path.
    void (*make)(const fs::path& file);
    size_t limit;
    ReadStatus status;
    size_t size; // of what is read
};

void sized(const fs::path& file, uintmax_t size)
{
    // The file has to exist first: resize_file changes the length of an existing file and does not
    // create one.
    writeWholeFile(file, "");
    fs::resize_file(file, size); // sparse: no disk is used
}

// The limit is inclusive: a file of exactly kMaxIniFileBytes is read whole, one byte more is
// TooLarge. The 3 << 30 = 3221225472 byte case also exceeds what a signed 32-bit size can hold.
// Rows that fail expect a size of 0, so nothing partial may come back.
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
            // The link text "target" is relative and is resolved from the folder that holds the
            // link, so the target has to be written into file.parent_path().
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
    // Starts non-empty on purpose: a failing read that left the string alone would give a size of
    // 5 where the table expects 0.
    std::string text = "stale";
    // A read that blocked would hold this thread for good: wait a bounded time.
    auto reading = std::async(std::launch::async, [&] { return readRegularFile(file, c.limit, text); });
    ASSERT_EQ(reading.wait_for(std::chrono::seconds(20)), std::future_status::ready) << "the read blocked";
    // get() comes before text is looked at, because the other thread writes text by reference
    // until the read has returned.
    EXPECT_EQ(reading.get(), c.status);
    EXPECT_EQ(text.size(), c.size);
}

INSTANTIATE_TEST_SUITE_P(Files, RegularFileRead, testing::ValuesIn(kReads), caseName);

TEST(Files, StatusesReadInAMessage)
{
    EXPECT_EQ(readStatusText(ReadStatus::NotRegular, kMaxIniFileBytes), "is not a regular file");
    // Pins the limit as well as the wording: the message says 1 MiB only while kMaxIniFileBytes is
    // that size.
    EXPECT_EQ(readStatusText(ReadStatus::TooLarge, kMaxIniFileBytes), "is larger than 1 MiB");
    // The size_t{2} matters: 2 << 30 = 2147483648 does not fit in a 32-bit int. Whole binary units
    // are named as such, while 1500, not a multiple of 1024, is expected in plain bytes below.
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
    LinkToFullDevice, // writes fail as on a full disk
    CharacterDevice,
    PipeBeingRead,
    PipeNobodyReads,
    Socket,
};

struct OutputCase {
    const char* name;
    Destination destination;
    // When true the message is not checked at all; when false the error must contain it.
    bool written;
    const char* message; // part of the error when not written
};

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
    {"Socket", Destination::Socket, false, "it is not a regular file, a character device or a pipe"},
#endif
};

// Puts `destination` where an output named trace.csv in `folder` goes; a
// link leads to "victim" beside it.
fs::path makeDestination(const fs::path& folder, Destination destination)
{
    const fs::path file = folder / "trace.csv";
    const fs::path victim = folder / "victim";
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
    case Destination::LinkToFullDevice:
        fs::create_symlink("/dev/full", file);
        break;
    case Destination::CharacterDevice: // Windows: no file can take its place
        return "NUL";
    case Destination::PipeBeingRead:
    case Destination::PipeNobodyReads:
#if !defined(_WIN32)
        ::mkfifo(file.c_str(), 0600);
#endif
        break;
    case Destination::Socket: {
#if !defined(_WIN32)
        // Bound, then closed: the socket file stays, with nobody listening.
        const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
        struct sockaddr_un address { };
        address.sun_family = AF_UNIX;
        std::snprintf(address.sun_path, sizeof address.sun_path, "%s", file.c_str());
        ::bind(fd, reinterpret_cast<const struct sockaddr*>(&address), sizeof address);
        ::close(fd);
#endif
        break;
    }
    }
    return file;
}

class OutputReplace : public testing::TestWithParam<OutputCase> {
protected:
    fs::path make(Destination destination)
    {
        return makeDestination(folder.path(), destination);
    }

    // GoogleTest builds a new fixture for each test, so no case sees files another one left.
    ScratchFolder folder{"output"};
};

TEST_P(OutputReplace, NeverRemovesTheDestination)
{
    const OutputCase& c = GetParam();
    const fs::path file = make(c.destination);
    // symlink_status looks at the name itself and does not follow a link, so a link counts as a
    // link here. With status() a link replaced by a plain file would look unchanged, since both
    // would be regular.
    const fs::file_status before = fs::symlink_status(file);
#if !defined(_WIN32)
    // The reading end is open before the write, as a shell opens a pipeline's.
    const int reader = c.destination == Destination::PipeBeingRead ? ::open(file.c_str(), O_RDONLY | O_NONBLOCK) : -1;
#endif
    std::string error;
    // Opening a pipe for writing normally waits until someone reads it. Running replaceFile on
    // another thread lets the test time that wait and fail instead of hanging with it.
    auto writing = std::async(std::launch::async, [&] { return replaceFile(file, "frame,run\n", error); });
    ASSERT_EQ(writing.wait_for(std::chrono::seconds(20)), std::future_status::ready) << "the write blocked";
    EXPECT_EQ(writing.get(), c.written) << error;
    if (!c.written) {
        EXPECT_NE(error.find(c.message), std::string::npos) << error;
    }

    // Whatever stood there stands there still, of the same kind.
    const bool replaced = c.destination == Destination::Missing || c.destination == Destination::RegularFile;
    // Only an absent name or a plain file may give way to a new file. A folder, link, device or
    // pipe must keep its type, whether the write succeeded or was refused.
    if (!replaced) {
        EXPECT_EQ(fs::symlink_status(file).type(), before.type());
    }
    if (replaced) {
        EXPECT_EQ(contents(file), "frame,run\n");
    }
    // Reading through the link above is not enough: this shows that the bytes reached the target
    // itself, while the type check has shown that the link is still a link.
    if (c.destination == Destination::LinkToFile) {
        EXPECT_EQ(contents(folder.path() / "victim"), "frame,run\n");
    }
#if !defined(_WIN32)
    if (reader >= 0) {
        // Zero-filled so that the 10 bytes of "frame,run\n" end in a terminator for EXPECT_STREQ.
        // The write has finished by now, so a single read finds all of them waiting in the pipe.
        char got[64] = {};
        EXPECT_EQ(::read(reader, got, sizeof got), 10);
        EXPECT_STREQ(got, "frame,run\n");
        ::close(reader);
    }
#endif
    EXPECT_EQ(othersIn(folder.path(), "trace.csv"), std::vector<std::string>()) << "a temporary file was left";
}

INSTANTIATE_TEST_SUITE_P(Files, OutputReplace, testing::ValuesIn(kOutputs), caseName);

// An output written as a long run goes: many small pieces, more than a buffer holds.
const std::string kPiece = "1234,0.125,DC,1500,closed\n";
// A piece is 26 bytes, so the total is 260000. The tests below lean on that size: it exceeds the
// 102400 byte file limit and the 64 KiB a Linux pipe holds by default.
constexpr int kPieces = 10000;

std::string allPieces()
{
    std::string text;
    for (int i = 0; i < kPieces; ++i)
        text += kPiece;
    return text;
}

bool writePieces(OutputFile& output)
{
    bool written = true;
    for (int i = 0; i < kPieces && written; ++i)
        written = output.write(kPiece);
    return written;
}

#if defined(_WIN32)
bool isTemporaryName(const std::string& name)
{
    return name.rfind(".trace.csv.tmp-", 0) == 0 || name.rfind(".victim.tmp-", 0) == 0;
}
#endif

struct StreamCase {
    const char* name;
    Destination destination;
    // True where the bytes go straight to the destination, as with a device. There is no temporary
    // file then, and the checks on what a reader sees before and after the commit are skipped.
    bool inPlace;
};

const StreamCase kStreams[] = {
    {"Missing", Destination::Missing, false},
    {"RegularFile", Destination::RegularFile, false},
#if defined(_WIN32)
    {"NullDevice", Destination::CharacterDevice, true},
#else
    {"LinkToFile", Destination::LinkToFile, false},
    {"LinkToDevNull", Destination::LinkToCharacterDevice, true},
#endif
};

class OutputStream : public testing::TestWithParam<StreamCase> {
protected:
    // What a reader finds where the output goes: the file a link leads to.
    std::string visible() const
    {
        const fs::path shown = GetParam().destination == Destination::LinkToFile ? folder.path() / "victim" : file;
        // is_regular_file follows links, so a link to a device gives "(no file)" as a missing name
        // does. The marker also keeps a missing file apart from an empty one.
        return fs::is_regular_file(shown) ? contents(shown) : "(no file)";
    }

    ScratchFolder folder{"stream"};
    // Members are initialised in the order they are declared: file needs folder, and kind needs
    // file. Moving one above what it uses would read an unbuilt member.
    const fs::path file = makeDestination(folder.path(), GetParam().destination);
    const fs::file_type kind = fs::symlink_status(file).type();
};

TEST_P(OutputStream, ShowsNothingUntilCommitted)
{
    const StreamCase& c = GetParam();
    const std::string before = visible();
    std::string error;
    {
        OutputFile output;
        ASSERT_TRUE(output.open(file, error)) << error;
        ASSERT_TRUE(writePieces(output));
        if (!c.inPlace) {
            EXPECT_EQ(visible(), before) << "a reader saw the output before it was committed";
            const std::vector<std::string> others = othersIn(folder.path(), "trace.csv");
#if defined(_WIN32)
            // The pieces went out as they came, into a temporary file beside the one they replace.
            ASSERT_EQ(others.size(), 1u);
            EXPECT_TRUE(isTemporaryName(others[0])) << others[0];
            EXPECT_GE(fs::file_size(folder.path() / others[0]), allPieces().size() / 2);
#else
            // Into a file with no name, which a kill cannot leave behind.
            EXPECT_EQ(others, std::vector<std::string>());
#endif
        }
        ASSERT_TRUE(output.commit(error)) << error;
    }
    if (!c.inPlace) {
        EXPECT_EQ(visible(), allPieces());
    }
    EXPECT_EQ(fs::symlink_status(file).type(), c.destination == Destination::Missing ? fs::file_type::regular : kind);
    EXPECT_EQ(othersIn(folder.path(), "trace.csv"), std::vector<std::string>()) << "a temporary file was left";
}

TEST_P(OutputStream, LeavesTheOldFileWhenDroppedUncommitted)
{
    const std::string before = visible();
    {
        OutputFile output;
        std::string error;
        ASSERT_TRUE(output.open(file, error)) << error;
        ASSERT_TRUE(writePieces(output));
    }
    // Leaving the block destroyed the output without a commit, and that alone has to discard the
    // pieces and remove the temporary file.
    EXPECT_EQ(visible(), before);
    EXPECT_EQ(fs::symlink_status(file).type(), kind);
    EXPECT_EQ(othersIn(folder.path(), "trace.csv"), std::vector<std::string>()) << "a temporary file was left";
}

INSTANTIATE_TEST_SUITE_P(Files, OutputStream, testing::ValuesIn(kStreams), caseName);

#if !defined(_WIN32)

TEST(OutputFiles, PipeTakesThePiecesAsTheyCome)
{
    ScratchFolder folder("stream");
    const fs::path file = makeDestination(folder.path(), Destination::PipeBeingRead);
    // O_NONBLOCK lets this open return before any writer exists. It is taken off again after the
    // output is open, since a read of an empty pipe would otherwise return -1 and end the reading
    // loop early.
    const int reader = ::open(file.c_str(), O_RDONLY | O_NONBLOCK);
    ASSERT_GE(reader, 0);
    OutputFile output;
    std::string error;
    ASSERT_TRUE(output.open(file, error)) << error;
    ::fcntl(reader, F_SETFL, ::fcntl(reader, F_GETFL) & ~O_NONBLOCK);
    // Atomic because the reading thread stores it while the test thread loads it.
    std::atomic<size_t> taken{0};
    auto reading = std::async(std::launch::async, [&] {
        std::string got;
        char chunk[4096];
        // A read of 0 bytes means that no writing end is left open, so the loop ends normally once
        // the commit closes the pipe. The count is updated after each append.
        for (ssize_t read = 0; (read = ::read(reader, chunk, sizeof chunk)) > 0; taken = got.size())
            got.append(chunk, static_cast<size_t>(read));
        return got;
    });
    // More than the pipe and the buffer hold: most of it has been taken before the commit.
    EXPECT_TRUE(writePieces(output));
    // The pipe holds about 64 KiB of the 260000 bytes, so once the writes return the reader must
    // have taken most of the rest. Asking for a quarter, 65000, leaves room for what the output
    // still buffers.
    EXPECT_GE(taken.load(), allPieces().size() / 4);
    EXPECT_TRUE(output.commit(error)) << error;
    ASSERT_EQ(reading.wait_for(std::chrono::seconds(20)), std::future_status::ready) << "the commit left the pipe open";
    EXPECT_EQ(reading.get(), allPieces());
    ::close(reader);
    EXPECT_EQ(fs::symlink_status(file).type(), fs::file_type::fifo);
}

// For the span of a test: a signal ignored, so that a failing write reports an
// error instead of ending the program, and a limit on the size of any file
// written, to run out of room as a full disk does.
struct SignalIgnored {
    explicit SignalIgnored(int signal)
        : signal(signal)
        , previous(std::signal(signal, SIG_IGN))
    {
    }
    ~SignalIgnored()
    {
        // Puts back the handler that std::signal returned in the constructor, as the disposition
        // belongs to the whole process and later tests share it.
        std::signal(signal, previous);
    }
    int signal;
    void (*previous)(int);
};

struct FileSizeLimit {
    explicit FileSizeLimit(rlim_t bytes)
    {
        ::getrlimit(RLIMIT_FSIZE, &previous);
        // Only the soft limit is lowered. The hard limit stays as it was, because an unprivileged
        // process could not raise it again in the destructor.
        const struct rlimit limited {
            bytes, previous.rlim_max
        };
        ::setrlimit(RLIMIT_FSIZE, &limited);
    }
    ~FileSizeLimit()
    {
        ::setrlimit(RLIMIT_FSIZE, &previous);
    }
    struct rlimit previous { };
};

struct OutputFailureCase {
    const char* name;
    Destination destination;
    const char* reason; // part of the commit's error
};

// The reasons are the system's texts for ENOSPC, EFBIG, EPIPE and EISDIR. The first three strike
// during the writes, the last only at the commit.
const OutputFailureCase kOutputFailures[] = {
    {"DeviceFull", Destination::LinkToFullDevice, "No space left on device"},
    {"FileSizeLimit", Destination::RegularFile, "File too large"},
    {"ReaderGone", Destination::PipeBeingRead, "Broken pipe"},
    // Not a write: the rename at the commit fails.
    {"FolderPutInItsPlace", Destination::Missing, "Is a directory"},
};

class OutputFailure : public testing::TestWithParam<OutputFailureCase> { };

TEST_P(OutputFailure, FailsTheCommitAndKeepsTheOldFile)
{
    const OutputFailureCase& c = GetParam();
    ScratchFolder folder("failure");
    const fs::path file = makeDestination(folder.path(), c.destination);
    const int reader = c.destination == Destination::PipeBeingRead ? ::open(file.c_str(), O_RDONLY | O_NONBLOCK) : -1;
    const fs::file_type kind = fs::symlink_status(file).type();
    std::string error;
    bool written = false;
    bool committed = false;
    {
        // Declared before the output, so destroyed after it: whatever the output's destructor
        // still writes or closes runs with both signals ignored and the size limit in force.
        const SignalIgnored pipe(SIGPIPE);
        const SignalIgnored size(SIGXFSZ);
        // 100 << 10 = 102400 bytes, so the 260000 byte output fails partway through. The other
        // cases run with no such limit.
        const FileSizeLimit limit(c.destination == Destination::RegularFile ? 100 << 10 : RLIM_INFINITY);
        OutputFile output;
        ASSERT_TRUE(output.open(file, error)) << error;
        // The reader leaves only after the open has succeeded, since a pipe without a reader is
        // refused at the open. This way the writes are what fails.
        if (reader >= 0)
            ::close(reader);
        // Made after the open, which found the name free. The pieces still go into the temporary
        // file, and only putting it in place runs into the folder.
        if (c.destination == Destination::Missing)
            fs::create_directory(file);
        written = writePieces(output);
        // Called even after a failed write, because write() gives no error text: the commit has to
        // remember the earlier failure and report its reason.
        committed = output.commit(error);
    }
    EXPECT_EQ(written, c.destination == Destination::Missing) << "a write failure shows at the write";
    EXPECT_FALSE(committed);
    EXPECT_NE(error.find("cannot write " + file.string() + ": " + c.reason), std::string::npos) << error;
    if (c.destination == Destination::RegularFile) {
        EXPECT_EQ(contents(file), "old");
    }
    // In the Missing case the folder that the test put there must survive the failed commit.
    // Elsewhere the original kind must.
    EXPECT_EQ(fs::symlink_status(file).type(), c.destination == Destination::Missing ? fs::file_type::directory : kind);
    EXPECT_EQ(othersIn(folder.path(), "trace.csv"), std::vector<std::string>()) << "a temporary file was left";
}

INSTANTIATE_TEST_SUITE_P(Files, OutputFailure, testing::ValuesIn(kOutputFailures), caseName);

// A command's outputs put in place together, or none of them.
struct OutputSetCase {
    const char* name;
    bool secondTooLarge; // for the file size limit: its writing fails
    bool committed; // commit() called
    bool placed; // each output holds what was written
};

const OutputSetCase kOutputSets[] = {
    {"AllWritten", false, true, true},
    {"OneCannotBeWritten", true, true, false},
    {"DroppedUncommitted", false, false, false},
};

class OutputSets : public testing::TestWithParam<OutputSetCase> { };

TEST_P(OutputSets, PutInPlaceAllOrNone)
{
    const OutputSetCase& c = GetParam();
    ScratchFolder folder("set");
    const fs::path trace = makeDestination(folder.path(), Destination::RegularFile);
    const fs::path timeline = folder.path() / "timeline.svg";
    writeWholeFile(timeline, "old");
    std::string error;
    bool committed = false;
    {
        const SignalIgnored size(SIGXFSZ);
        const FileSizeLimit limit(c.secondTooLarge ? 100 << 10 : RLIM_INFINITY);
        OutputSet outputs;
        ASSERT_TRUE(outputs.open(trace, error)) << error;
        ASSERT_TRUE(outputs.open(timeline, error)) << error;
        ASSERT_EQ(outputs.size(), 2u);
        outputs[0].write("frame,run\n");
        writePieces(outputs.back());
        if (c.committed)
            committed = outputs.commit(error);
    }
    EXPECT_EQ(committed, c.placed) << error;
    if (c.secondTooLarge) {
        EXPECT_NE(error.find("cannot write " + timeline.string() + ": File too large"), std::string::npos) << error;
    }
    EXPECT_EQ(contents(trace), c.placed ? "frame,run\n" : "old");
    EXPECT_EQ(contents(timeline), c.placed ? allPieces() : "old");
    EXPECT_EQ(othersIn(folder.path(), "trace.csv"), std::vector<std::string>{"timeline.svg"}) << "a temporary was left";
}

INSTANTIATE_TEST_SUITE_P(Files, OutputSets, testing::ValuesIn(kOutputSets), caseName);

// A replaced output keeps the permissions it had, whatever the umask says,
// reached by its name or through a link.
struct ModeCase {
    const char* name;
    Destination destination;
    mode_t mode;
};

const ModeCase kModes[] = {
    {"OwnerOnly", Destination::RegularFile, 0600},
    {"GroupReads", Destination::RegularFile, 0640},
    {"Executable", Destination::RegularFile, 0755},
    {"ThroughALink", Destination::LinkToFile, 0600},
};

class OutputMode : public testing::TestWithParam<ModeCase> { };

TEST_P(OutputMode, IsKeptWhenReplaced)
{
    const ModeCase& c = GetParam();
    ScratchFolder folder("mode");
    const fs::path file = makeDestination(folder.path(), c.destination);
    const fs::path replaced = c.destination == Destination::LinkToFile ? folder.path() / "victim" : file;
    ASSERT_EQ(::chmod(replaced.c_str(), c.mode), 0);
    std::string error;
    ASSERT_TRUE(replaceFile(file, "frame,run\n", error)) << error;
    struct stat info { };
    ASSERT_EQ(::stat(replaced.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, c.mode);
    EXPECT_EQ(contents(replaced), "frame,run\n");
}

INSTANTIATE_TEST_SUITE_P(Files, OutputMode, testing::ValuesIn(kModes), caseName);

#endif

// ---- Private folders ----------------------------------------------------------

#if !defined(_WIN32)

TEST(ScratchFolders, OnlyTheirOwnerMayEnter)
{
    const ScratchFolder folder("private");
    ASSERT_FALSE(folder.path().empty()) << folder.error();
    struct stat info { };
    // lstat does not follow a link, so a link to a folder elsewhere would fail the S_ISDIR check.
    ASSERT_EQ(::lstat(folder.path().c_str(), &info), 0);
    EXPECT_TRUE(S_ISDIR(info.st_mode));
    EXPECT_EQ(info.st_mode & 0777, 0700u);
    // Both folders exist at this point and were asked for under the same label, so the label alone
    // cannot decide the path.
    EXPECT_NE(ScratchFolder("private").path(), folder.path());
}

// A link planted where the harness writes a file: neither the INI files nor
// the module copy go through it to the file it names.
struct PlantedLinkCase {
    const char* name;
    bool moduleCopy;
};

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
#if !defined(_WIN32)
    // A loaded copy has gone from the folder already.
    if (GetParam().moduleCopy) {
        EXPECT_FALSE(fs::exists(fs::symlink_status(module.folder() / name)));
        return;
    }
#endif
    EXPECT_EQ(fs::symlink_status(module.folder() / name).type(), fs::file_type::regular);
}

INSTANTIATE_TEST_SUITE_P(Files, PlantedLink, testing::ValuesIn(kPlantedLinks), caseName);

// A program that dies of a signal takes its scratch folders and its
// uncommitted output's temporary file with it, and the old output stays; a
// child it forked takes none of them.
enum class Death {
    Raised, // by the program itself
    KilledWhileWriting, // by another process, while the output is being written
    OfForkedChild, // a child the program forked dies of it, the program lives on
    // Beyond any handler: the scratch folder stays until the next run removes it.
    KilledOutright, // SIGKILL, while the output is being written
    ExitedAtOnce, // _exit, as a plug-in may call it
};

struct AbnormalExitCase {
    const char* name;
    int signal;
    Death death;
};

const AbnormalExitCase kAbnormalExits[] = {
#if !defined(__SANITIZE_ADDRESS__) // the sanitizer keeps its own handler for these
    {"Segfault", SIGSEGV, Death::Raised},
    {"BusError", SIGBUS, Death::Raised},
#endif
    {"Abort", SIGABRT, Death::Raised},
    {"Interrupt", SIGINT, Death::Raised},
    {"Terminate", SIGTERM, Death::Raised},
    {"InterruptedWhileWriting", SIGINT, Death::KilledWhileWriting},
    {"TerminatedWhileWriting", SIGTERM, Death::KilledWhileWriting},
    {"ChildAborts", SIGABRT, Death::OfForkedChild},
    // Every signal whose default action ends the program, whoever sends it.
    {"Hangup", SIGHUP, Death::KilledWhileWriting},
    {"Quit", SIGQUIT, Death::KilledWhileWriting},
    {"BrokenPipe", SIGPIPE, Death::Raised},
    {"UserSignal1", SIGUSR1, Death::KilledWhileWriting},
    {"UserSignal2", SIGUSR2, Death::KilledWhileWriting},
    {"Alarm", SIGALRM, Death::KilledWhileWriting},
    {"CpuTimeLimit", SIGXCPU, Death::KilledWhileWriting},
    {"FileSizeLimit", SIGXFSZ, Death::KilledWhileWriting},
    {"VirtualAlarm", SIGVTALRM, Death::KilledWhileWriting},
    {"BadSystemCall", SIGSYS, Death::Raised},
    {"Trap", SIGTRAP, Death::Raised},
    {"RealTimeSignal", SIGRTMIN, Death::KilledWhileWriting},
    {"KilledOutright", SIGKILL, Death::KilledOutright},
    {"ExitedAtOnce", 0, Death::ExitedAtOnce},
};

class AbnormalExit : public testing::TestWithParam<AbnormalExitCase> { };

TEST_P(AbnormalExit, RemovesTheScratchFolders)
{
    const AbnormalExitCase& c = GetParam();
    const ScratchFolder root("exit");
    const std::string base = root.path().string();
    const fs::path trace = root.path() / "trace.csv";
    writeWholeFile(trace, "old");
    int ready[2];
    ASSERT_EQ(::pipe(ready), 0);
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
        OutputFile output;
        if (!output.open(trace, error) || !writePieces(output))
            ::_exit(5);
        if (c.death == Death::ExitedAtOnce)
            ::_exit(7);
        if (c.death == Death::KilledWhileWriting || c.death == Death::KilledOutright) {
            ::write(ready[1], "w", 1);
            for (int round = 0; round < 20; ++round)
                writePieces(output);
            ::pause();
        }
        if (c.death == Death::OfForkedChild) {
            const pid_t grandchild = ::fork();
            if (grandchild == 0)
                ::raise(c.signal);
            int status = 0;
            ::waitpid(grandchild, &status, 0);
            // The grandchild's death left this process's folder and output alone.
            const bool folderKept = fs::exists(module.folder() / "MainCircuit.ini");
            ::_exit(folderKept && output.commit(error) && contents(trace) == allPieces() ? 0 : 3);
        }
        ::raise(c.signal);
        ::_exit(4);
    }
    ::close(ready[1]);
    char got = 0;
    const bool killed = c.death == Death::KilledWhileWriting || c.death == Death::KilledOutright;
    if (killed && ::read(ready[0], &got, 1) == 1)
        ::kill(child, c.signal);
    ::close(ready[0]);
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    if (c.death == Death::OfForkedChild) {
        ASSERT_TRUE(WIFEXITED(status));
        EXPECT_EQ(WEXITSTATUS(status), 0);
    } else if (c.death == Death::KilledOutright || c.death == Death::ExitedAtOnce) {
        if (c.death == Death::ExitedAtOnce) {
            ASSERT_TRUE(WIFEXITED(status));
            EXPECT_EQ(WEXITSTATUS(status), 7);
        } else {
            ASSERT_TRUE(WIFSIGNALED(status));
            EXPECT_EQ(WTERMSIG(status), SIGKILL);
        }
        // Only the scratch folder stays, without the module's copy; no output's temporary file.
        const std::vector<std::string> left = othersIn(root.path(), "trace.csv");
        ASSERT_EQ(left.size(), 1u);
        EXPECT_EQ(left[0].rfind("mc-dying-", 0), 0u) << left[0];
        EXPECT_FALSE(fs::exists(fs::symlink_status(root.path() / left[0] / kPluginFileName)));
        EXPECT_EQ(contents(trace), "old");
        const TemporaryFolderSet next(root.path());
        removeLeftoversOfDeadRuns();
        EXPECT_EQ(othersIn(root.path(), "trace.csv"), std::vector<std::string>()) << "the next run left it";
    } else {
        ASSERT_TRUE(WIFSIGNALED(status)) << "exit status " << WEXITSTATUS(status);
        EXPECT_EQ(WTERMSIG(status), c.signal) << "it ends as the signal would have ended it";
        EXPECT_EQ(othersIn(root.path(), "trace.csv"), std::vector<std::string>())
            << "a scratch folder or a temporary file was left";
        EXPECT_EQ(contents(trace), "old");
    }
}

INSTANTIATE_TEST_SUITE_P(Files, AbnormalExit, testing::ValuesIn(kAbnormalExits), caseName);

#endif

// ---- The line a crash prints -------------------------------------------------

struct CrashLineCase {
    const char* name;
    const char* exportName;
    uint32_t frame;
    int64_t timeMs;
    double locationM;
    const char* line; // before the code
};

const CrashLineCase kCrashLines[] = {
    {"InElapse", "Elapse", 1234, 20500, 1234.5678,
        "the plug-in crashed in Elapse at frame 1234, time 20.500 s, location 1234.568 m ("},
    {"AtTheStart", "Load", 0, 0, 0.0, "the plug-in crashed in Load at frame 0, time 0.000 s, location 0.000 m ("},
    {"BehindTheOrigin", "SetBeaconData", 7, 16, -0.25,
        "the plug-in crashed in SetBeaconData at frame 7, time 0.016 s, location -0.250 m ("},
    {"TenHoursOut", "Elapse", 2250000, 36000000, 600000.0,
        "the plug-in crashed in Elapse at frame 2250000, time 36000.000 s, location 600000.000 m ("},
    {"NoNumberLocation", "Elapse", 1, 16, std::numeric_limits<double>::quiet_NaN(),
        "the plug-in crashed in Elapse at frame 1, time 0.016 s, location 0.000 m ("},
};

class CrashLine : public testing::TestWithParam<CrashLineCase> {
protected:
    void TearDown() override
    {
        clearPluginCall();
    }
};

TEST_P(CrashLine, NamesTheCallFrameTimeAndLocation)
{
    const CrashLineCase& c = GetParam();
    notePluginCall(c.exportName, c.frame, c.timeMs, c.locationM);
    char line[512];
    const std::string made(line, pluginCrashLine(11, line, sizeof line));
#if defined(_WIN32)
    EXPECT_EQ(made, std::string(c.line) + "exception 0x0000000b)\n");
#else
    EXPECT_EQ(made, std::string(c.line) + "signal 11)\n");
#endif
    // Cut to the room there is, never past it.
    EXPECT_EQ(pluginCrashLine(11, line, 10), 10u);
    EXPECT_EQ(std::string(line, 10), made.substr(0, 10));
    clearPluginCall();
    EXPECT_EQ(pluginCrashLine(11, line, sizeof line), 0u) << "no call under way";
}

INSTANTIATE_TEST_SUITE_P(Files, CrashLine, testing::ValuesIn(kCrashLines), caseName);

#if !defined(_WIN32)

// A program that dies during a noted call says so on stderr when the plug-in
// crashed, and not when someone else ended it.
struct CrashSaidCase {
    const char* name;
    int signal;
    bool said;
};

const CrashSaidCase kCrashesSaid[] = {
#if !defined(__SANITIZE_ADDRESS__) // the sanitizer reports these itself
    {"Segfault", SIGSEGV, true},
#endif
    {"Abort", SIGABRT, true},
    {"Terminated", SIGTERM, false},
};

class CrashSaid : public testing::TestWithParam<CrashSaidCase> { };

TEST_P(CrashSaid, InOneLineOnStderr)
{
    const CrashSaidCase& c = GetParam();
    int err[2];
    ASSERT_EQ(::pipe(err), 0);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        ::dup2(err[1], STDERR_FILENO);
        removeScratchFoldersOnAbnormalExit();
        notePluginCall("Elapse", 42, 672, 11.2);
        ::raise(c.signal);
        ::_exit(4);
    }
    ::close(err[1]);
    std::string said;
    char chunk[512];
    for (ssize_t got = 0; (got = ::read(err[0], chunk, sizeof chunk)) > 0;)
        said.append(chunk, static_cast<size_t>(got));
    ::close(err[0]);
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFSIGNALED(status));
    EXPECT_EQ(WTERMSIG(status), c.signal);
    const std::string line = "the plug-in crashed in Elapse at frame 42, time 0.672 s, location 11.200 m (signal "
        + std::to_string(c.signal) + ")\n";
    EXPECT_EQ(said, c.said ? line : std::string());
}

INSTANTIATE_TEST_SUITE_P(Files, CrashSaid, testing::ValuesIn(kCrashesSaid), caseName);

#endif

// ---- What dead runs left ------------------------------------------------------

// A folder named as a scratch folder is, set up as `make` says in `root`; the
// next run removes it only when `removed`.
struct LeftoverCase {
    const char* name;
    void (*make)(const fs::path& root, const fs::path& folder);
    bool removed;
};

// A scratch folder made by this process, its owner file then rewritten by `change`.
void scratchOwnedAs(const fs::path& folder, void (*change)(ScratchOwner& owner))
{
    fs::create_directory(folder);
#if !defined(_WIN32)
    ::chmod(folder.c_str(), 0700);
#endif
    ScratchOwner owner = currentScratchOwner();
    change(owner);
    writeWholeFile(folder / kScratchOwnerFileName, ownerFileText(owner));
    fs::create_directory(folder / "sub");
    writeWholeFile(folder / "sub" / "MainCircuit.ini", "[unit]\n");
}

// A process of this program's that has ended: its number, and when it started.
ScratchOwner deadOwner()
{
#if defined(_WIN32)
    // Only a number never given to a process: Windows numbers are multiples of 4.
    ScratchOwner owner = currentScratchOwner();
    owner.pid = int64_t{0xfffffffe};
    return owner;
#else
    int started[2];
    if (::pipe(started) != 0)
        return {};
    const pid_t child = ::fork();
    if (child == 0) {
        const std::string text = ownerFileText(currentScratchOwner());
        ::write(started[1], text.data(), text.size());
        ::_exit(0);
    }
    ::close(started[1]);
    char text[kMaxOwnerFileBytes] = {};
    const ssize_t got = ::read(started[0], text, sizeof text);
    ::close(started[0]);
    ::waitpid(child, nullptr, 0);
    ScratchOwner owner;
    parseOwnerFile(std::string_view(text, got > 0 ? static_cast<size_t>(got) : 0), owner);
    return owner;
#endif
}

const LeftoverCase kLeftovers[] = {
    {"OwnerEnded",
        [](const fs::path&, const fs::path& folder) {
            scratchOwnedAs(folder, [](ScratchOwner& owner) { owner = deadOwner(); });
        },
        true},
    {"OwnerNumberTakenSince",
        [](const fs::path&, const fs::path& folder) {
            scratchOwnedAs(folder, [](ScratchOwner& owner) { owner.started += 1; });
        },
        true},
    {"OwnerRuns", [](const fs::path&, const fs::path& folder) { scratchOwnedAs(folder, [](ScratchOwner&) {}); }, false},
    {"NoOwnerFile",
        [](const fs::path&, const fs::path& folder) {
            fs::create_directory(folder);
            writeWholeFile(folder / "MainCircuit.ini", "[unit]\n");
        },
        false},
    {"OwnerFileOfAnotherMaking",
        [](const fs::path&, const fs::path& folder) {
            fs::create_directory(folder);
            writeWholeFile(folder / kScratchOwnerFileName, "pid=1\n");
        },
        false},
#if !defined(_WIN32)
    {"OwnerFileIsALink",
        [](const fs::path& root, const fs::path& folder) {
            scratchOwnedAs(root / "elsewhere", [](ScratchOwner& owner) { owner = deadOwner(); });
            fs::create_directory(folder);
            ::chmod(folder.c_str(), 0700);
            fs::create_symlink(root / "elsewhere" / kScratchOwnerFileName, folder / kScratchOwnerFileName);
        },
        false},
    {"LinkToADeadRunsFolder",
        [](const fs::path& root, const fs::path& folder) {
            scratchOwnedAs(root / "elsewhere", [](ScratchOwner& owner) { owner = deadOwner(); });
            fs::create_symlink(root / "elsewhere", folder);
        },
        false},
    {"OpenToOthers",
        [](const fs::path&, const fs::path& folder) {
            scratchOwnedAs(folder, [](ScratchOwner& owner) { owner = deadOwner(); });
            ::chmod(folder.c_str(), 0755);
        },
        false},
#endif
};

class Leftover : public testing::TestWithParam<LeftoverCase> { };

TEST_P(Leftover, IsRemovedOnlyWhenADeadRunOfOursLeftIt)
{
    const LeftoverCase& c = GetParam();
    const ScratchFolder root("leftovers");
    const fs::path folder = root.path() / "mc-plugin-host-abcdef";
    c.make(root.path(), folder);
    const TemporaryFolderSet next(root.path());
    removeLeftoversOfDeadRuns();
    EXPECT_EQ(fs::exists(fs::symlink_status(folder)), !c.removed);
    // What a link leads to is never touched.
    if (fs::exists(root.path() / "elsewhere")) {
        EXPECT_TRUE(fs::exists(root.path() / "elsewhere" / "sub" / "MainCircuit.ini"));
    }
}

INSTANTIATE_TEST_SUITE_P(Files, Leftover, testing::ValuesIn(kLeftovers), caseName);

} // namespace
