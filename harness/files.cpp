// The parts of the file helpers that are the same on every system.
#include "harness/files.h"

#include <atomic>
#include <cmath>
#include <cstring>
#include <iterator>
#include <memory>
#include <vector>

#include "harness/files_shared.h"

// Tracks temporary paths, moves outputs from buffer to destination and builds the line for a crash
// inside the plug-in. Folders and temporaries are entered in the shared `scratchSlots`, which an
// abnormal exit walks; their owners release the slot once the path is gone. An `OutputFile` goes
// through open, write, finish and putInPlace, where the first failure sticks in `failure_` until
// it is reported. The crash line is built from atomics set by `notePluginCall`, without
// allocating.
ScratchSlot scratchSlots[kScratchSlots];

// Returns the slot's index, or -1 when the path does not fit with its terminator or the table is
// full; the path is then simply not on the list.
int32_t claimScratchSlot(const std::filesystem::path& path, ScratchKind kind)
{
    const auto& name = path.native();
    if (name.size() >= std::size(ScratchSlot{}.path))
        return -1;
    for (int32_t i = 0; i < kScratchSlots; ++i) {
        ScratchSlot& slot = scratchSlots[i];
        // Reset on each pass, because a failed exchange overwrites it with the state it found.
        int expected = kSlotFree;
        if (!slot.state.compare_exchange_strong(expected, kSlotFilling))
            continue;
        // The POSIX signal handler skips slots whose owner is another process, so a forked child
        // leaves its parent's paths alone.
        slot.owner = currentProcessId();
        slot.kind = kind;
        std::memcpy(slot.path, name.c_str(), (name.size() + 1) * sizeof name[0]);
        // Stored last: a handler that interrupts the filling sees kSlotFilling and passes over a
        // half-copied path.
        slot.state.store(kSlotReady);
        return i;
    }
    return -1;
}

void releaseScratchSlot(int32_t& slot)
{
    if (slot >= 0)
        scratchSlots[slot].state.store(kSlotFree);
    // A second release then does nothing, instead of freeing a slot that someone else has claimed
    // since.
    slot = -1;
}

namespace {

constexpr std::string_view kOwnerFileHeading = "MainCircuit scratch folder\n";

// The text after "`key`=" on a line of its own in `text`.
bool ownerField(std::string_view text, std::string_view key, std::string& value)
{
    std::string start(1, '\n');
    start.append(key);
    start += '=';
    const size_t at = text.find(start);
    if (at == std::string_view::npos)
        return false;
    const size_t begin = at + start.size();
    const size_t end = text.find('\n', begin);
    // A value without its closing line break counts as absent, so a file cut short is refused
    // rather than read as a shorter number.
    if (end == std::string_view::npos)
        return false;
    value = std::string(text.substr(begin, end - begin));
    return true;
}

bool ownerNumber(std::string_view text, std::string_view key, uint64_t& number)
{
    std::string value;
    // Twenty digits are as many as the largest uint64_t has.
    if (!ownerField(text, key, value) || value.empty() || value.size() > 20)
        return false;
    number = 0;
    for (const char digit : value) {
        if (digit < '0' || digit > '9')
            return false;
        number = number * 10 + static_cast<uint64_t>(digit - '0');
    }
    return true;
}

} // namespace

std::string ownerFileText(const ScratchOwner& owner)
{
    return std::string(kOwnerFileHeading) + "pid=" + std::to_string(owner.pid)
        + "\nstarted=" + std::to_string(owner.started) + "\nboot=" + owner.boot + "\nspace=" + owner.space + "\n";
}

// Fields are found by name, not by position. `owner.pid` is set only on success, but the other
// members may already have changed when this returns false.
bool parseOwnerFile(std::string_view text, ScratchOwner& owner)
{
    if (text.substr(0, kOwnerFileHeading.size()) != kOwnerFileHeading)
        return false;
    text.remove_prefix(kOwnerFileHeading.size() - 1); // each field after a line break
    uint64_t pid = 0;
    if (!ownerNumber(text, "pid", pid) || pid == 0 || pid > uint64_t{1} << 40
        || !ownerNumber(text, "started", owner.started) || !ownerField(text, "boot", owner.boot)
        || !ownerField(text, "space", owner.space))
        return false;
    owner.pid = static_cast<int64_t>(pid);
    return true;
}

ScratchFolder::~ScratchFolder()
{
    if (path_.empty())
        return;
    // The owner file goes last: a folder that cannot be emptied (a DLL still
    // loaded from it) keeps it, and the next run removes the folder once this
    // process has ended.
    std::vector<std::filesystem::path> entries;
    // Entries are listed in full before any is removed, since removing during the iteration could
    // upset the listing.
    std::error_code failure;
    for (std::filesystem::directory_iterator it(path_, failure), end; !failure && it != end; it.increment(failure))
        if (it->path().filename() != kScratchOwnerFileName)
            entries.push_back(it->path());
    bool emptied = !failure;
    for (const std::filesystem::path& entry : entries) {
        std::filesystem::remove_all(entry, failure);
        // One entry that will not go does not stop the rest from being removed, but it does keep
        // the folder and its owner file.
        emptied = emptied && !failure;
    }
    if (emptied)
        std::filesystem::remove_all(path_, failure);
    releaseScratchSlot(slot_);
}

// ---- Outputs ----------------------------------------------------------------

ReadStatus readRegularFile(const std::filesystem::path& file, size_t limit, std::string& text)
{
    text.clear();
    InputFile in;
    const ReadStatus opened = in.open(file, limit);
    if (opened != ReadStatus::Read)
        return opened;
    return readWithin(limit, in.toldSize(), text, [&in](char* into, size_t room) { return in.read(into, room); });
}

OutputFile::~OutputFile()
{
    discard();
}

void OutputFile::discard()
{
    // Comes first, as it needs the handle and the temporary's name, and the slot must still list
    // the file if a signal arrives before it is removed.
    closeAndRemoveTemporary();
    releaseScratchSlot(slot_);
    handle_ = -1;
    file_.clear();
    target_.clear();
    temporary_.clear();
    keptMode_ = -1;
    vanishes_ = false;
    finished_ = false;
    buffer_.clear();
    failure_.clear();
}

bool OutputFile::write(std::string_view text)
{
    if (!failure_.empty() || file_.empty())
        return false;
    // With 60000 bytes held, a piece of 10000 would pass the 65536 limit: the held bytes go out
    // first, which keeps the order, and the piece starts a new buffer. A piece of 65536 or more
    // then goes straight out.
    if (buffer_.size() + text.size() <= kBufferBytes) {
        buffer_.append(text);
        return true;
    }
    if (!writeOut(buffer_))
        return false;
    buffer_.clear();
    if (text.size() >= kBufferBytes)
        return writeOut(text);
    buffer_.append(text);
    return true;
}

bool OutputFile::finish(std::string& error)
{
    if (finished_)
        return true;
    if (file_.empty())
        failure_ = "nothing was opened to write";
    if (failure_.empty() && writeOut(buffer_))
        closeAndName();
    if (!failure_.empty()) {
        // Copied before discard(), which clears `failure_`.
        error = failure_;
        discard();
        return false;
    }
    buffer_.clear();
    finished_ = true;
    return true;
}

bool OutputFile::putInPlace(std::string& error)
{
    if (!finish(error))
        return false;
    moveIntoPlace();
    const bool placed = failure_.empty();
    if (!placed)
        error = failure_;
    // After a successful move `temporary_` is empty, so this only resets the object and frees its
    // slot.
    discard();
    return placed;
}

bool OutputFile::commit(std::string& error)
{
    // The finish() inside putInPlace() returns at once here, because `finished_` is already set.
    return finish(error) && putInPlace(error);
}

bool OutputSet::open(const std::filesystem::path& file, std::string& error)
{
    auto output = std::make_unique<OutputFile>();
    if (!output->open(file, error))
        return false;
    outputs_.push_back(std::move(output));
    return true;
}

bool OutputSet::commit(std::string& error)
{
    bool whole = true;
    for (size_t i = 0; i < outputs_.size() && whole; ++i)
        whole = outputs_[i]->finish(error);
    bool placed = whole;
    // A failed placement does not stop the loop: the remaining outputs are still put in place, and
    // `error` keeps the first reason.
    for (size_t i = 0; i < outputs_.size() && whole; ++i) {
        std::string why;
        if (!outputs_[i]->putInPlace(why) && placed) {
            error = why;
            placed = false;
        }
    }
    outputs_.clear(); // what was not put in place is removed
    return placed;
}

bool replaceFile(const std::filesystem::path& file, std::string_view text, std::string& error)
{
    OutputFile output;
    if (!output.open(file, error))
        return false;
    // The result can be ignored: a failure stays in `failure_`, and commit() reports it.
    output.write(text);
    return output.commit(error);
}

std::string byteCountText(uint64_t bytes)
{
    constexpr uint64_t kMiB = uint64_t{1} << 20;
    constexpr uint64_t kGiB = uint64_t{1} << 30;
    // Only exact multiples use the larger unit, so 1.5 GiB reads as "1536 MiB". The lower bound
    // keeps 0, which divides evenly, from reading as "0 GiB".
    if (bytes >= kGiB && bytes % kGiB == 0)
        return std::to_string(bytes / kGiB) + " GiB";
    if (bytes >= kMiB && bytes % kMiB == 0)
        return std::to_string(bytes / kMiB) + " MiB";
    return std::to_string(bytes) + (bytes == 1 ? " byte" : " bytes");
}

std::string readStatusText(ReadStatus status, size_t limit)
{
    switch (status) {
    case ReadStatus::Read:
        return "was read";
    case ReadStatus::Missing:
        return "is missing";
    case ReadStatus::NotRegular:
        return "is not a regular file";
    case ReadStatus::TooLarge:
        return "is larger than " + byteCountText(limit);
    case ReadStatus::Failed:
        break;
    }
    return "cannot be read";
}

bool ScratchFolder::write(const std::filesystem::path& name, std::string_view text) const
{
    // With an empty `path_` the joined path would be `name` alone, and the file would land in the
    // current folder.
    return !path_.empty() && writeWholeFile(path_ / name, text);
}

// ---- The call under way when the plug-in crashes ---------------------------

namespace {

// Lock-free, so that a signal handler may read them. Noted as given, before
// every call of every frame; the line is made only when it is needed.
std::atomic<const char*> callExport{nullptr};
std::atomic<uint32_t> callFrame{0};
std::atomic<int64_t> callTimeMs{0};
std::atomic<double> callLocationM{0.0};
// A handler that interrupted a thread holding a lock on this value could wait for it forever.
static_assert(std::atomic<double>::is_always_lock_free);

// Appends to a line being made, never past its room.
struct LineMaker {
    char* out;
    size_t room;
    // Counts the bytes written; no terminator is added, so this alone marks the end.
    size_t length = 0;

    void text(const char* piece)
    {
        for (; *piece != '\0' && length < room; ++piece)
            out[length++] = *piece;
    }
    void number(uint64_t value)
    {
        char digits[24];
        size_t count = 0;
        // Digits come out lowest first and are copied backwards below; the do-while makes 0 give
        // "0".
        do {
            digits[count++] = static_cast<char>('0' + value % 10);
            value /= 10;
        } while (value != 0);
        while (count > 0 && length < room)
            out[length++] = digits[--count];
    }
    // Thousandths as a decimal number with three places: -1234567 as -1234.567.
    void thousandths(int64_t value)
    {
        // Negated as unsigned, because the lowest int64_t has no positive counterpart.
        const uint64_t magnitude = value < 0 ? 0 - static_cast<uint64_t>(value) : static_cast<uint64_t>(value);
        // The sign is written apart from the number, since -500 has a whole part of 0 and would
        // lose it: it becomes "-0.500".
        if (value < 0)
            text("-");
        number(magnitude / 1000);
        text(".");
        const uint64_t fraction = magnitude % 1000;
        // Pads to three places: 20050 gives 20 and 50, hence "20.050".
        text(fraction < 100 ? (fraction < 10 ? "00" : "0") : "");
        number(fraction);
    }
};

} // namespace

// Keeps the pointer, not a copy, so the name must stay valid until the call is cleared or another
// is noted.
void notePluginCall(const char* exportName, uint32_t frame, int64_t timeMs, double locationM)
{
    callFrame.store(frame);
    callTimeMs.store(timeMs);
    callLocationM.store(locationM);
    // Stored last, so that once a name appears after a clear, the figures beside it belong to the
    // same call.
    callExport.store(exportName);
}

void clearPluginCall()
{
    // The name alone tells whether a call is noted; the old figures may stay.
    callExport.store(nullptr);
}

size_t pluginCrashLine(uint32_t code, char* out, size_t room)
{
    const char* exportName = callExport.load();
    if (exportName == nullptr || room == 0)
        return 0;
    const double millimetres = callLocationM.load() * 1000.0;
    // A location beyond what millimetres hold (or not a number) reads as 0.
    const int64_t locationMm = millimetres > -9.0e15 && millimetres < 9.0e15 ? std::llround(millimetres) : 0;
    LineMaker line{out, room};
    line.text("the plug-in crashed in ");
    line.text(exportName);
    line.text(" at frame ");
    line.number(callFrame.load());
    line.text(", time ");
    line.thousandths(callTimeMs.load());
    line.text(" s, location ");
    line.thousandths(locationMm);
    line.text(" m (");
#if defined(_WIN32)
    const char* hex = "0123456789abcdef";
    line.text("exception 0x");
    // Eight digits from the highest four bits down, leading zeros included: 0xc0000005 starts with
    // "c" at shift 28.
    for (int shift = 28; shift >= 0; shift -= 4) {
        const char digit[2] = {hex[(code >> shift) & 0xf], '\0'};
        line.text(digit);
    }
#else
    line.text("signal ");
    line.number(code);
#endif
    line.text(")\n");
    return line.length;
}
