// The recorder in front of the module: the host sees what the module alone
// gives, the journal replays frame for frame, a damaged or cut journal says
// where, and no fault of the disk or the folder reaches the host.
#include <gtest/gtest.h>

#include <array>
#include <chrono>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#if !defined(_WIN32)
#include <sched.h>
#include <signal.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

#include "harness/generated_drive.h"
#include "harness/journal_replay.h"
#include "harness/private_module.h"
#include "journal/reader.h"
#include "tests/recorder/journal_damage.h"

namespace fs = std::filesystem;

namespace {

constexpr int32_t kFrames = 6000; // long enough for two flushes, a changeover and a restart

// The change is process-wide and outlives the test that makes it. An empty value removes the
// variable on Windows, while elsewhere it stays set and empty, so the cases here treat "" as the
// way to switch a setting off.
void setVariable(const char* name, const std::string& value)
{
#if defined(_WIN32)
    _putenv_s(name, value.c_str());
#else
    ::setenv(name, value.c_str(), 1);
#endif
}

// Searches subfolders too, so a test can pass the whole user folder and find a journal several
// levels down. A folder that is missing or cannot be opened gives an empty list through `failure`
// instead of an exception. The order of the result is whatever the file system yields.
std::vector<fs::path> journalsIn(const fs::path& folder)
{
    std::vector<fs::path> found;
    std::error_code failure;
    for (const auto& entry : fs::recursive_directory_iterator(folder, failure)) {
        if (entry.path().extension() == ".journal")
            found.push_back(entry.path());
    }
    return found;
}

// A failed read marks the test as failed but does not stop it; the caller then goes on with
// whatever `bytes` holds.
std::string readBytes(const fs::path& file)
{
    std::string bytes;
    EXPECT_EQ(readRegularFile(file, size_t{1} << 30, bytes), ReadStatus::Read) << utf8Text(file);
    return bytes;
}

// Each test gets a fresh fixture and so a fresh user folder. A recorded run goes through
// prepare(), which puts the files in place and loads, then driveLoaded(), which drives and closes,
// and only then recordedJournal(), because the closing record is written when the module goes.
// Tests that need something between loading and driving call the two halves themselves.
class Recorder : public testing::Test {
protected:
    void SetUp() override
    {
        // Nothing of the user's own: the fallback folder and the limit are the case's.
        setVariable("XDG_STATE_HOME", utf8Text(user_.path() / "state"));
        setVariable("HOME", utf8Text(user_.path()));
        setVariable("LOCALAPPDATA", utf8Text(user_.path() / "local"));
        // Also undoes the limit of 20000 that the size case leaves set, should both run in one
        // process.
        setVariable("MAINCIRCUIT_JOURNAL_LIMIT", "");
    }

    // The generated drive through a copy of `plugin` in `module`; the trace of what the host saw.
    std::string drive(PrivateModule& module, const fs::path& plugin, int32_t frames = kFrames)
    {
        prepare(module, plugin);
        return driveLoaded(module, frames);
    }
    // Both files have to lie in the folder before the host calls Load, whose journal record
    // carries their contents. A failed load is only noted here; driveLoaded() checks for it before
    // it touches the exports.
    void prepare(PrivateModule& module, const fs::path& plugin)
    {
        module.writeFile("OLM_CT.ini", drive::kCabOptionsIni);
        module.writeFile("MainCircuit.ini", drive::kTrainLayoutIni);
        std::string error;
        EXPECT_TRUE(module.load(plugin, error)) << error;
    }
    // Gives an empty trace when nothing is loaded, so a failed prepare() does not end in a call
    // through missing exports. The module is closed on return: another drive in the same folder
    // needs prepare() again.
    std::string driveLoaded(PrivateModule& module, int32_t frames = kFrames)
    {
        std::string trace;
        if (!module.isLoaded())
            return trace;
        drive::run(module.exports(), module.panel.data(), module.sound.data(), frames,
            [&trace](const drive::FrameOutput& out) { drive::appendTrace(trace, out); });
        module.close(); // the journal closes with the recorder
        return trace;
    }

    // The one journal a recorded drive left beside the module.
    std::string recordedJournal(PrivateModule& module)
    {
        // With no journal the result is an empty string, and with several the first one found; the
        // count check has failed the test by then in both cases.
        const std::vector<fs::path> journals = journalsIn(module.folder());
        EXPECT_EQ(journals.size(), 1u);
        return journals.empty() ? std::string() : readBytes(journals.front());
    }

    // A drive recorded in a fresh folder: the journal's bytes and the calls read from it.
    void recordDrive(std::string& bytes, journal::Session& session)
    {
        // The module is local, so its folder is done with when this returns; callers work on the
        // bytes alone. The ASSERT below leaves only this function, which is why callers wrap the
        // call in ASSERT_NO_FATAL_FAILURE.
        PrivateModule recorded("recorded");
        drive(recorded, builtRecorderPath());
        bytes = recordedJournal(recorded);
        std::string error;
        ASSERT_TRUE(journal::readSession(bytes, session, error)) << error;
    }

    ScratchFolder user_{"user"};
};

TEST_F(Recorder, HostSeesWhatTheModuleAloneGives)
{
    PrivateModule alone("alone");
    PrivateModule recorded("recorded");
    const std::string expected = drive(alone, builtPluginPath());
    EXPECT_EQ(drive(recorded, builtRecorderPath()), expected);
    // The plugin on its own writes no journal, so the one found after a recorded drive comes from
    // the recorder.
    EXPECT_TRUE(journalsIn(alone.folder()).empty());
}

TEST_F(Recorder, JournalReplaysEveryFrameIdentically)
{
    PrivateModule recorded("recorded");
    drive(recorded, builtRecorderPath());
    ReplayOutcome outcome;
    std::string error;
    ASSERT_TRUE(replayJournal(recordedJournal(recorded), builtPluginPath(), outcome, error)) << error;
    EXPECT_TRUE(outcome.identical) << outcome.difference << " / " << outcome.endingText;
    EXPECT_EQ(outcome.frames, static_cast<uint64_t>(kFrames));
    // Ended means the closing record was read. A journal whose frames all match but which lacks
    // that record would come out as Truncated.
    EXPECT_EQ(outcome.ending, journal::Status::Ended) << outcome.endingText;
}

TEST_F(Recorder, TwoHourDriveReplaysIdenticallyWithinItsSize)
{
    PrivateModule alone("alone");
    PrivateModule recorded("recorded");
    const int32_t frames = 2 * drive::kFramesPerHour;
    const std::string expected = drive(alone, builtPluginPath(), frames);
    EXPECT_EQ(drive(recorded, builtRecorderPath(), frames), expected);
    const std::string bytes = recordedJournal(recorded);
    // Allows 10,000,000 bytes for each hour driven, 20,000,000 for the two.
    EXPECT_LT(bytes.size(), size_t{2} * 10 * 1000 * 1000);
    ReplayOutcome outcome;
    std::string error;
    ASSERT_TRUE(replayJournal(bytes, builtPluginPath(), outcome, error)) << error;
    EXPECT_TRUE(outcome.identical) << outcome.difference << " / " << outcome.endingText;
    EXPECT_EQ(outcome.frames, static_cast<uint64_t>(frames));
}

TEST_F(Recorder, JournalHoldsEveryCallInOrderWithTheHeader)
{
    std::string bytes;
    journal::Session session;
    ASSERT_NO_FATAL_FAILURE(recordDrive(bytes, session));
    EXPECT_EQ(session.header.formatVersion, journal::kFormatVersion);
    EXPECT_EQ(session.header.moduleVersion, 0x20000);
    EXPECT_NE(session.header.modulePath.find("MainCircuit.real"), std::string::npos) << session.header.modulePath;
    // As it was when loaded, though the host's copy of it has gone since.
    EXPECT_EQ(session.header.moduleBytes, fs::file_size(realModuleBeside(builtRecorderPath())));
    EXPECT_EQ(session.header.startTime.size(), 20u);
    EXPECT_FALSE(session.header.recorderVersion.empty());
    // Guards the fixed indexes below: calls[0], calls[3] and back() must exist before they are
    // read.
    ASSERT_GE(session.calls.size(), 5u);
    EXPECT_EQ(session.calls[0].kind, journal::Tag::Load);
    ASSERT_EQ(session.calls[0].files.size(), 2u);
    EXPECT_EQ(session.calls[0].files[0].bytes, drive::kCabOptionsIni);
    EXPECT_EQ(session.calls[0].files[1].bytes, drive::kTrainLayoutIni);
    EXPECT_EQ(session.calls[3].kind, journal::Tag::GetPluginVersion);
    EXPECT_EQ(session.calls[3].value, 0x20000);
    EXPECT_EQ(session.calls.back().kind, journal::Tag::Dispose);
    // One flag for each value a tag byte can take, so the cast to uint8_t cannot index outside the
    // array.
    bool seen[256] = {};
    for (const journal::Call& call : session.calls)
        seen[static_cast<uint8_t>(call.kind)] = true;
    // Counts in an int because a uint8_t would wrap from 255 to 0 and never reach 256. Walking all
    // byte values and asking isCall() means that a newly added call tag fails here until the
    // generated drive makes that call.
    for (int tag = 0; tag < 256; ++tag) {
        if (journal::isCall(static_cast<uint8_t>(tag))) {
            EXPECT_TRUE(seen[tag]) << journal::callName(static_cast<journal::Tag>(tag));
        }
    }
    // The host's own panel entry comes through as the host set it.
    const journal::Call* firstFrame = nullptr;
    for (const journal::Call& call : session.calls) {
        if (call.kind == journal::Tag::Elapse) {
            firstFrame = &call;
            break;
        }
    }
    ASSERT_NE(firstFrame, nullptr);
    EXPECT_EQ(firstFrame->panel[2], 1);
}

TEST_F(Recorder, ChangedOutputIsCaughtAtItsFrame)
{
    std::string bytes;
    journal::Session session;
    ASSERT_NO_FATAL_FAILURE(recordDrive(bytes, session));
    std::string error;
    uint64_t frame = 0;
    // The helper reports in `frame` which frame it altered, and the replay must name the same one.
    // `bytes` is changed while `session` still describes the journal as it was recorded.
    ASSERT_TRUE(changeRecordedPanelValue(bytes, session, 1000, frame));
    ReplayOutcome outcome;
    ASSERT_TRUE(replayJournal(bytes, builtPluginPath(), outcome, error)) << error;
    EXPECT_FALSE(outcome.identical);
    // `differs` and `identical` are not opposites. Here an output disagrees, so one is true and
    // the other false; for a cut journal, as in CutJournal, both are false.
    EXPECT_TRUE(outcome.differs);
    EXPECT_EQ(outcome.differingFrame, frame);
    EXPECT_NE(outcome.difference.find("panel["), std::string::npos) << outcome.difference;
}

struct CutCase {
    const char* name;
    int32_t fromEnd; // bytes taken off the end of a journal cut just after a frame's Returned record
};
// The values 0 and 1 are counted back from the end of the frame's Returned record. The value 3
// works as a selector: the test then cuts two bytes into the frame's Elapse record, wherever that
// lies.
constexpr CutCase kCuts[] = {
    {"AfterCompleteFrame", 0},
    {"InsideReturned", 1},
    {"InsideElapse", 3},
};
class CutJournal : public Recorder, public testing::WithParamInterface<CutCase> { };

TEST_P(CutJournal, ReplaysToItsLastCompleteFrameAndSaysSo)
{
    std::string bytes;
    journal::Session session;
    ASSERT_NO_FATAL_FAILURE(recordDrive(bytes, session));
    std::string error;
    // Frame 3000's Elapse and the start of the call after it.
    size_t k = 0;
    // Stops one short of the last call, so that calls[k + 1] can be read for its offset. If frame
    // 3000 is not found, k + 1 equals the size and the ASSERT below ends the test.
    while (k + 1 < session.calls.size()
        && !(session.calls[k].kind == journal::Tag::Elapse && session.calls[k].frame == 3000))
        ++k;
    ASSERT_LT(k + 1, session.calls.size());
    const size_t end = session.calls[k + 1].offset;
    const size_t elapseEnd = session.calls[k].offset + 2;
    // If frame 3000's Elapse began at byte 70000 and the next call at 70040, the three cases would
    // keep 70040, 70039 and 70002 bytes.
    const size_t cut = GetParam().fromEnd == 3 ? elapseEnd : end - static_cast<size_t>(GetParam().fromEnd);
    bytes.resize(cut);
    ReplayOutcome outcome;
    ASSERT_TRUE(replayJournal(bytes, builtPluginPath(), outcome, error)) << error;
    EXPECT_FALSE(outcome.differs) << outcome.difference;
    EXPECT_FALSE(outcome.identical);
    // Holds even for the cut on a record boundary: without a closing record the journal counts as
    // truncated, however whole its last frame is.
    EXPECT_EQ(outcome.ending, journal::Status::Truncated);
    // Frames are numbered from 0, so frame 3000 is the 3001st. It counts only when its Returned
    // record is whole; one byte less and the total falls back to 3000.
    EXPECT_EQ(outcome.frames, GetParam().fromEnd == 0 ? 3001u : 3000u);
    EXPECT_NE(outcome.endingText.find(std::to_string(outcome.frames) + " complete frames"), std::string::npos)
        << outcome.endingText;
}
// The last argument turns the case name into the test's suffix, as in
// Recorder/CutJournal.ReplaysToItsLastCompleteFrameAndSaysSo/InsideElapse. Such names must be
// unique and free of spaces and punctuation.
INSTANTIATE_TEST_SUITE_P(
    Recorder, CutJournal, testing::ValuesIn(kCuts), [](const auto& info) { return std::string(info.param.name); });

TEST(JournalReader, RefusesNewerFormatVersion)
{
    const std::string bytes = newerFormatJournal();
    journal::Reader reader;
    std::string error;
    EXPECT_FALSE(reader.open(bytes, error));
    EXPECT_NE(error.find("newer"), std::string::npos) << error;
    // The message must carry the version it found, one above the newest this reader knows, and not
    // just say that it is newer.
    EXPECT_NE(error.find(std::to_string(journal::kFormatVersion + 1)), std::string::npos) << error;
}

TEST(JournalReader, RefusesWhatIsNoJournal)
{
    journal::Reader reader;
    std::string error;
    EXPECT_FALSE(reader.open("[Index]\nPPwr=2\n", error));
    EXPECT_NE(error.find("not a journal"), std::string::npos) << error;
}

// What a crash would leave: the journal as it is on the disk while the recorder is still loaded.
TEST_F(Recorder, JournalReachesTheDiskEveryTwoSecondsAndAtDispose)
{
    // Uses prepare() and calls the exports directly, since driveLoaded() would close the module
    // and with it the journal this test wants to see half written.
    PrivateModule recorded("recorded");
    prepare(recorded, builtRecorderPath());
    const PluginExports& host = recorded.exports();
    host.Load();
    host.Initialize();
    // `from` carries the numbering on from batch to batch so that time keeps rising: frame 0 gets
    // 16, frame 100 gets 1616, frame 116 gets 1872.
    const auto frames = [&](int32_t count, int32_t from) {
        for (int32_t frame = from; frame < from + count; ++frame) {
            TrainState state{};
            state.time = 16 * (frame + 1);
            host.Elapse(state, recorded.panel.data(), recorded.sound.data());
        }
    };
    // Reads the file as another process would, while the recorder still holds it. A journal that
    // cannot be read yet counts as 0 frames.
    const auto framesOnDisk = [&]() {
        journal::Session session;
        std::string error;
        const std::vector<fs::path> journals = journalsIn(recorded.folder());
        EXPECT_EQ(journals.size(), 1u);
        if (journals.empty() || !journal::readSession(readBytes(journals.front()), session, error))
            return uint64_t{0};
        // Expected after Dispose as well: Dispose brings the frames to the disk, but the closing
        // record waits until the module is closed.
        EXPECT_EQ(session.status, journal::Status::Truncated) << session.message;
        uint64_t complete = 0;
        for (const journal::Call& call : session.calls)
            complete += call.kind == journal::Tag::Elapse && call.returned ? 1 : 0;
        return complete;
    };
    frames(100, 0);
    EXPECT_EQ(framesOnDisk(), 0u); // still in the buffer
    std::this_thread::sleep_for(std::chrono::milliseconds(2100));
    // Any sixteen frames in a row hold exactly one multiple of sixteen, here 112, so one clock
    // reading is sure to fall after the wait. The flush may come before the batch is over, hence
    // at least 100 frames below and not exactly 116.
    frames(16, 100); // the clock is read every sixteenth frame
    EXPECT_GE(framesOnDisk(), 100u);
    frames(10, 116);
    host.Dispose();
    // Exact this time, 100 + 16 + 10: nothing may stay in the buffer once Dispose has returned.
    EXPECT_EQ(framesOnDisk(), 126u);
}

TEST_F(Recorder, StopsAtItsSizeLimitWithAMarker)
{
    // Set before the recorder is loaded and after SetUp, which clears it.
    setVariable("MAINCIRCUIT_JOURNAL_LIMIT", "20000");
    PrivateModule alone("alone");
    PrivateModule recorded("recorded");
    const std::string expected = drive(alone, builtPluginPath());
    EXPECT_EQ(drive(recorded, builtRecorderPath()), expected);
    const std::string bytes = recordedJournal(recorded);
    // The marker has to fit within the limit too, since the whole file is measured.
    EXPECT_LE(bytes.size(), 20000u);
    ReplayOutcome outcome;
    std::string error;
    ASSERT_TRUE(replayJournal(bytes, builtPluginPath(), outcome, error)) << error;
    EXPECT_FALSE(outcome.differs) << outcome.difference;
    EXPECT_EQ(outcome.ending, journal::Status::Limited) << outcome.endingText;
    // The limit must leave room for real frames after the header and the two files recorded with
    // Load.
    EXPECT_GT(outcome.frames, 0u);
}

TEST_F(Recorder, NeverOverwritesAnExistingJournal)
{
    // Every name the next few seconds could give, already taken.
    PrivateModule recorded("recorded");
    std::string error;
    ASSERT_TRUE(recorded.load(builtRecorderPath(), error)) << error;
    const std::time_t now = std::time(nullptr);
    // Takes seven names, from one second back to five ahead. The drive below has to open its
    // journal within that span for the clash to happen.
    for (std::time_t t = now - 1; t <= now + 5; ++t) {
        std::tm parts{};
#if defined(_WIN32)
        // The names are built in UTC, as the recorder's must be for these files to stand in its
        // way.
        gmtime_s(&parts, &t);
#else
        gmtime_r(&t, &parts);
#endif
        char name[64];
        std::strftime(name, sizeof name, "MainCircuit-%Y%m%d-%H%M%S.journal", &parts);
        recorded.writeFile(name, "someone else's");
    }
    recorded.close();
    // Taken after the close, so the later count shows only what the second load adds.
    const size_t before = journalsIn(recorded.folder()).size();
    const std::string trace = drive(recorded, builtRecorderPath(), 100);
    const std::vector<fs::path> after = journalsIn(recorded.folder());
    EXPECT_EQ(after.size(), before + 1);
    size_t mine = 0;
    for (const fs::path& file : after) {
        // Tells the recorder's journal by its content. Had it overwritten a taken name, that file
        // would show up here without the "-2" and fail the check; a six-digit time alone can never
        // match "-2.journal".
        if (readBytes(file) != "someone else's") {
            ++mine;
            EXPECT_NE(utf8Text(file.filename()).find("-2.journal"), std::string::npos) << utf8Text(file);
        }
    }
    EXPECT_EQ(mine, 1u);
}

TEST_F(Recorder, MissingRealModuleIsReportedBesideIt)
{
    // The recorder alone in a folder, without the real module.
    ScratchFolder lone("lone");
    std::string code;
    // Only the recorder's own bytes are copied, so that no real module lies beside the file that
    // load() is given.
    ASSERT_EQ(readRegularFile(builtRecorderPath(), size_t{512} << 20, code), ReadStatus::Read);
    ASSERT_TRUE(lone.write(kPluginFileName, code));
    PrivateModule module("missing");
    std::string error;
    const bool loaded = module.load(lone.path() / kPluginFileName, error);
    std::string message;
    ASSERT_EQ(readRegularFile(module.folder() / "MainCircuit.recorder-error.txt", 1 << 16, message), ReadStatus::Read);
    EXPECT_NE(message.find("MainCircuit.real"), std::string::npos) << message;
#if defined(_WIN32)
    // The DLL refuses to load, as a missing module would.
    EXPECT_FALSE(loaded);
#else
    // A shared object cannot refuse: its calls reach nothing, and the journal says why.
    ASSERT_TRUE(loaded) << error;
    module.exports().Load();
    module.exports().Initialize();
    const HandleSet handles = module.exports().Elapse(TrainState{}, module.panel.data(), module.sound.data());
    // With no module behind it, Elapse must still return a defined value to the host.
    EXPECT_EQ(handles.extraValue, 0);
    module.close();
    journal::Session session;
    ASSERT_TRUE(journal::readSession(recordedJournal(module), session, error)) << error;
    ASSERT_FALSE(session.notes.empty());
    EXPECT_NE(session.notes[0].find("could not be loaded"), std::string::npos) << session.notes[0];
#endif
}

#if !defined(_WIN32)

// Runs `body` in a child process and returns its exit status (or 100 + the signal).
template <typename Body> int inChild(Body&& body)
{
    // What the body changes, such as limits, signal handling, mounts and memory, ends with the
    // child. Failed EXPECTs in there would not reach the parent's results either, so the body must
    // report through its return value. _exit skips the destructors and exit handlers inherited
    // from the parent.
    const pid_t child = ::fork();
    if (child == 0)
        ::_exit(body());
    int status = 0;
    ::waitpid(child, &status, 0);
    // A child killed by signal 11 gives 111, which keeps a crash apart from the small codes the
    // bodies return.
    return WIFEXITED(status) ? WEXITSTATUS(status) : 100 + WTERMSIG(status);
}

TEST_F(Recorder, FullDiskLeavesTheHostDriving)
{
    PrivateModule alone("alone");
    const std::string expected = drive(alone, builtPluginPath());
    PrivateModule recorded("recorded");
    // A file may grow to 9000 bytes and no further, as on a disk that fills.
    prepare(recorded, builtRecorderPath());
    const int status = inChild([&]() {
        ::signal(SIGXFSZ, SIG_IGN);
        // With SIGXFSZ ignored, a write past the limit fails with an error instead of killing the
        // process, which is what a full disk looks like to the writer. The limit comes after
        // prepare(), so copying the module is not affected.
        rlimit limited{9000, 9000};
        ::setrlimit(RLIMIT_FSIZE, &limited);
        // Compared inside the child, because the trace exists only in its memory; `expected` was
        // there before the fork.
        const std::string trace = driveLoaded(recorded);
        return trace == expected ? 0 : 1;
    });
    EXPECT_EQ(status, 0) << "the drive through the recorder differs or stopped";
    const std::string bytes = recordedJournal(recorded);
    EXPECT_LE(bytes.size(), 9000u);
    ReplayOutcome outcome;
    std::string error;
    ASSERT_TRUE(replayJournal(bytes, builtPluginPath(), outcome, error)) << error;
    EXPECT_FALSE(outcome.differs) << outcome.difference;
    EXPECT_EQ(outcome.ending, journal::Status::Truncated) << outcome.endingText;
}

TEST_F(Recorder, UnusableJournalFolderSendsTheJournalToTheUserFolder)
{
    PrivateModule recorded("recorded");
    const fs::path missing = user_.path() / "no such folder";
    setVariable("MAINCIRCUIT_JOURNAL_FOLDER", utf8Text(missing));
    drive(recorded, builtRecorderPath(), 100);
    // SetUp does not touch this variable, so it is cleared here; a later case in the same process
    // would otherwise inherit the missing folder.
    setVariable("MAINCIRCUIT_JOURNAL_FOLDER", "");
    EXPECT_TRUE(journalsIn(recorded.folder()).empty());
    const std::vector<fs::path> journals = journalsIn(user_.path());
    ASSERT_EQ(journals.size(), 1u);
    journal::Session session;
    std::string error;
    ASSERT_TRUE(journal::readSession(readBytes(journals.front()), session, error)) << error;
    ASSERT_FALSE(session.notes.empty());
    // The note names the folder that failed as what it is, not as the module's.
    EXPECT_NE(session.notes[0].find("the folder MAINCIRCUIT_JOURNAL_FOLDER names"), std::string::npos)
        << session.notes[0];
    EXPECT_NE(session.notes[0].find("no such folder"), std::string::npos) << session.notes[0];
}

TEST_F(Recorder, ReadOnlyFolderSendsTheJournalToTheUserFolder)
{
    PrivateModule alone("alone");
    const std::string expected = drive(alone, builtPluginPath());
    PrivateModule recorded("recorded");
    std::string error;
    ASSERT_TRUE(recorded.load(builtRecorderPath(), error)) << error;
    recorded.writeFile("OLM_CT.ini", drive::kCabOptionsIni);
    recorded.writeFile("MainCircuit.ini", drive::kTrainLayoutIni);
    recorded.close();
    const fs::path folder = recorded.folder();
    // A loaded copy leaves the folder at once; the simulator finds its files in place.
    fs::copy_file(builtRecorderPath(), folder / kPluginFileName, fs::copy_options::overwrite_existing);
    fs::copy_file(realModuleBeside(builtRecorderPath()), realModuleBeside(folder / kPluginFileName),
        fs::copy_options::overwrite_existing);
    // Read before unshare: in a new user namespace without a mapping, getuid and getgid return the
    // overflow id instead of the real one.
    const uid_t uid = ::getuid();
    const gid_t gid = ::getgid();
    // In a mount namespace of its own, the module's folder becomes read-only.
    const int status = inChild([&]() {
        // The new user namespace gives an ordinary user the right to mount inside the new mount
        // namespace. Where the system forbids this, code 3 leads to a skip.
        if (::unshare(CLONE_NEWUSER | CLONE_NEWNS) != 0)
            return 3;
        const auto writeText = [](const char* file, const std::string& text) {
            FILE* out = std::fopen(file, "w");
            if (out == nullptr)
                return false;
            std::fputs(text.c_str(), out);
            return std::fclose(out) == 0;
        };
        // The kernel accepts an unprivileged gid_map only once setgroups is denied, so this comes
        // first. Its result is not checked, as a refusal shows in the gid_map write below.
        writeText("/proc/self/setgroups", "deny");
        // Each line reads inside id, outside id, count. For user 1000, "1000 1000 1" maps that one
        // id to itself, so the files keep their owner.
        if (!writeText("/proc/self/uid_map", std::to_string(uid) + " " + std::to_string(uid) + " 1\n")
            || !writeText("/proc/self/gid_map", std::to_string(gid) + " " + std::to_string(gid) + " 1\n"))
            return 4;
        // Two steps, because a bind mount ignores the read-only flag when it is made; only the
        // remount applies it.
        if (::mount(folder.c_str(), folder.c_str(), nullptr, MS_BIND, nullptr) != 0
            || ::mount(nullptr, folder.c_str(), nullptr, MS_REMOUNT | MS_BIND | MS_RDONLY, nullptr) != 0)
            return 5;
        // The recorder loaded where it lies, as a simulator loads it.
        PluginLibrary library;
        std::string why;
        if (!library.open(folder / kPluginFileName, why))
            return 6;
        std::array<int32_t, kPanelSize> panel{};
        std::array<int32_t, kPanelSize> sound{};
        std::string trace;
        drive::run(library.exports(), panel.data(), sound.data(), kFrames,
            [&trace](const drive::FrameOutput& out) { drive::appendTrace(trace, out); });
        library.close();
        return trace == expected ? 0 : 1;
    });
    // Codes 3 and 5 mean the system would not set up the namespace or the mount. The others, 1 for
    // a differing trace, 4 for the id maps and 6 for the library, fail the test below.
    if (status == 3 || status == 5)
        GTEST_SKIP() << "no private mount namespace here";
    ASSERT_EQ(status, 0);
    EXPECT_TRUE(journalsIn(folder).empty());
    // Follows from XDG_STATE_HOME, which SetUp pointed at the `state` folder and the child
    // inherited.
    const std::vector<fs::path> journals = journalsIn(user_.path() / "state" / "MainCircuit" / "journals");
    ASSERT_EQ(journals.size(), 1u);
    journal::Session session;
    ASSERT_TRUE(journal::readSession(readBytes(journals.front()), session, error)) << error;
    ASSERT_FALSE(session.notes.empty());
    EXPECT_NE(session.notes[0].find("takes no journal"), std::string::npos) << session.notes[0];
    EXPECT_EQ(session.status, journal::Status::Ended) << session.message;
}

#endif

} // namespace
