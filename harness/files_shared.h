// What the two systems' file code shares: the read loop that never reads past
// a limit, and the list of scratch folders the abnormal-exit cleanup walks.
#pragma once

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

#include "harness/files.h"

// Reads with `readSome(into, room)` (bytes read, 0 at the end, negative on a
// failure) into `text`, starting from the size the system told.
template <typename ReadSome>
ReadStatus readWithin(size_t limit, uint64_t toldSize, std::string& text, ReadSome readSome)
{
    // The size told may be short (files under /proc tell 0, a file may grow):
    // read on to one byte past the limit.
    size_t got = 0;
    text.resize(static_cast<size_t>(std::min<uint64_t>(toldSize, limit)) + 1);
    for (;;) {
        if (got == text.size()) {
            if (got > limit)
                break;
            text.resize(std::min(limit + 1, std::max<size_t>(got * 2, 65536)));
        }
        const std::ptrdiff_t read = readSome(text.data() + got, text.size() - got);
        if (read < 0) {
            text.clear();
            return ReadStatus::Failed;
        }
        if (read == 0)
            break;
        got += static_cast<size_t>(read);
    }
    if (got > limit) {
        text.clear();
        return ReadStatus::TooLarge;
    }
    text.resize(got);
    return ReadStatus::Read;
}

// The scratch folders and the outputs' temporary files alive in this
// process, in storage a signal or crash handler may read: a slot is filled
// before it is marked ready and emptied after its folder or file is gone.
enum ScratchSlotState : int { kSlotFree, kSlotFilling, kSlotReady };
enum class ScratchKind : uint8_t { Folder, File };
struct ScratchSlot {
    std::atomic<int> state{kSlotFree};
    int64_t owner = 0; // a forked child inherits the list but owns none of it
    ScratchKind kind = ScratchKind::Folder;
    std::filesystem::path::value_type path[4096] = {};
};
inline constexpr int32_t kScratchSlots = 64;
extern ScratchSlot scratchSlots[kScratchSlots];

// This process, as the system numbers it.
int64_t currentProcessId();
// A slot for `path`, or -1 when all are taken (it is then only removed the
// ordinary way).
int32_t claimScratchSlot(const std::filesystem::path& path, ScratchKind kind);
void releaseScratchSlot(int32_t& slot);

// The process that made a scratch folder, told apart from a later one that
// got the same number: when it started, and (POSIX) on which boot and in
// which process namespace.
struct ScratchOwner {
    int64_t pid = 0;
    uint64_t started = 0;
    std::string boot;
    std::string space;
};
ScratchOwner currentScratchOwner();
// Whether `owner` may still run: true when the system cannot tell.
bool ownerMayRun(const ScratchOwner& owner);
// The owner file's text, and back; parsing fails on anything this project did not write.
std::string ownerFileText(const ScratchOwner& owner);
bool parseOwnerFile(std::string_view text, ScratchOwner& owner);
inline constexpr size_t kMaxOwnerFileBytes = 1024;
