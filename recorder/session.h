// One recorded session: the real module's exports, the journal being
// written and the encoder's memory of the records before. All of it lives in
// static storage; the frame path only appends to a fixed buffer, which goes
// to the file every two seconds, when it fills, and at the end.
#pragma once

#include <cstddef>
#include <cstdint>

#include "journal/encoder.h"
#include "recorder/system.h"

namespace recorder {

inline constexpr size_t kBufferBytes = 64 * 1024;
// The buffer goes to the file when it holds this much, so that a frame
// record of any size still fits.
inline constexpr size_t kFlushAt = kBufferBytes - 2 * journal::kMaxFrameRecordBytes;
inline constexpr uint64_t kFlushEveryMilliseconds = 2000;
// A journal stops growing here unless MAINCIRCUIT_JOURNAL_LIMIT says otherwise.
inline constexpr uint64_t kDefaultLimitBytes = uint64_t{256} << 20;

struct Session {
    RealExports real{};
    bool realLoaded = false;
    bool started = false; // the first call came and the journal was opened (or not)
    NativePath own; // the recorder's file
    NativePath realFile; // the real module beside it
    uint64_t realBytes = 0; // its size when the recorder was loaded: a host may remove its copy once loaded
    Message realFailure; // why the real module did not load

    intptr_t file = -1;
    bool writing = false; // false once the limit is reached, a write failed or the session closed
    Message writeFailure;
    uint64_t written = 0;
    uint64_t limit = kDefaultLimitBytes;
    uint64_t lastFlush = 0;
    uint32_t framesSinceClock = 0;

    size_t used = 0;
    // How far the buffer may fill before the next flush: its size, or less
    // near the limit (a byte kept back for the marker); 0 when not writing.
    size_t room = 0;
    alignas(64) uint8_t buffer[kBufferBytes];
    journal::EncoderState memory;
};

extern Session session;

// At load: finds the real module's name, and on POSIX loads it at once.
// False when the real module is not there (a message file then says so).
bool attach();
// Opens the journal at the first call.
void start();
// At unload: the closing record, and the file closed.
void finish();
// The buffer to the file, at Dispose.
void flushNow();

// Room for a record of `size` bytes at `session.buffer + session.used`, the
// buffer flushed first if need be; null when nothing is being written.
uint8_t* reserveAfterFlush(size_t size);
inline uint8_t* reserve(size_t size)
{
    if (session.used + size <= session.room) [[likely]]
        return session.buffer + session.used;
    return reserveAfterFlush(size);
}
inline void commit(uint8_t* end)
{
    session.used = static_cast<size_t>(end - session.buffer);
}
// Every frame: the buffer goes to the file when full or two seconds old.
// Most frames only count towards the next look at the clock (every sixteenth
// frame), inline here.
void afterFrameSlow();
inline void afterFrame()
{
    if (session.used < kFlushAt && session.framesSinceClock + 1 < 16) [[likely]] {
        ++session.framesSinceClock;
        return;
    }
    afterFrameSlow();
}
// The INI files beside the module, each as a record, before Load and Initialize.
void recordIniFiles();

} // namespace recorder
