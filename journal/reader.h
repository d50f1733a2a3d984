// Reading a journal back as the sequence of calls the host made, with what
// the real module gave back, for replaying, dumping and cutting a session.
//
//   journal::Reader reader;
//   if (!reader.open(bytes, error)) ... // not a journal, or a newer format
//   journal::Call call;
//   while (reader.next(call) == journal::Step::Call) ... // one call at a time
//   // then reader.status(): Ended, Truncated or Damaged, and reader.message()
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "api/plugin_api.h"
#include "journal/format.h"

namespace journal {

struct Header {
    uint32_t formatVersion = 0;
    std::string recorderVersion;
    int32_t moduleVersion = 0; // the real module's GetPluginVersion
    uint64_t moduleBytes = 0;
    std::string modulePath;
    std::string startTime; // UTC, e.g. 2026-12-31T04:40:00Z
};

// The export's name of a call's tag: "Elapse", "SetBeaconData".
const char* callName(Tag call);

struct IniFile {
    IniFileId file = IniFileId::CabOptions;
    IniFileState found = IniFileState::Missing;
    std::string bytes;
};
// The file name the module reads it under: "OLM_CT.ini", "MainCircuit.ini".
const char* iniFileName(IniFileId file);

struct ArrayChange {
    int32_t index = 0;
    int32_t value = 0;
};
using Array = std::array<int32_t, kArraySize>;

struct Call {
    Tag kind = Tag::Load; // one of the sixteen calls, as its record begins
    uint64_t number = 0; // 0 for the first call of the session
    uint64_t offset = 0; // where its record begins in the journal

    // SetPower, SetBrake, SetReverser, KeyDown, KeyUp: the argument;
    // GetPluginVersion: what the real module returned.
    int32_t value = 0;
    BeaconReport beacon{}; // SetBeaconData

    // Load and Initialize: both INI files as they were just before the call.
    std::vector<IniFile> files;

    // Elapse: what the host handed over. `frame` counts the session's Elapse
    // calls from 0. A null array stays as it was.
    uint64_t frame = 0;
    TrainState state{};
    bool panelNull = false;
    bool soundNull = false;
    std::vector<ArrayChange> panelIn, soundIn; // entries the host changed since the module last returned
    Array panel{}, sound{}; // the arrays as the module received them

    // Elapse: what the real module gave back. False when the journal ends
    // before the record of it (the session stopped inside the frame).
    bool returned = false;
    HandleSet handles{};
    std::vector<ArrayChange> panelOut, soundOut; // entries the module changed
    Array panelAfter{}, soundAfter{}; // the arrays as the module left them
};

enum class Step : uint8_t { Call, Finished };
enum class Status : uint8_t {
    Reading,
    Ended, // the closing record: the session ended in order
    Limited, // the recorder stopped at its size limit
    Truncated, // the bytes stop mid-record or without the closing record (a crash)
    Damaged, // a record that no recorder writes
};

class Reader {
public:
    // Takes the journal's bytes and reads its header. False, with the reason
    // in `error`, for bytes that are no journal or a format newer than this reader's.
    bool open(std::string bytes, std::string& error);
    const Header& header() const
    {
        return header_;
    }

    // The next call, or Finished when there is none; status() then says why.
    Step next(Call& call);
    Status status() const
    {
        return status_;
    }
    // Once Finished: one line on how the journal ends, e.g. "the journal stops
    // in the middle of a record at byte 10233, after frame 612 (the session
    // did not end in order)".
    const std::string& message() const
    {
        return message_;
    }
    // The notes the recorder left on the way (a folder it could not write, a full disk).
    const std::vector<std::string>& notes() const
    {
        return notes_;
    }
    // Complete frames so far: Elapse calls with their Returned record.
    uint64_t frames() const
    {
        return frames_;
    }

private:
    bool readCall(uint8_t tag, Call& call);
    bool readReturned(Call& call);
    bool readElapse(Call& call);
    bool readIniFile(std::vector<IniFile>& files);
    void finish(Status status, std::string message);

    std::string bytes_;
    size_t at_ = 0;
    Header header_;
    Status status_ = Status::Reading;
    std::string message_;
    std::vector<std::string> notes_;
    uint64_t calls_ = 0;
    uint64_t frames_ = 0;
    const char* damage_ = nullptr; // what made the last record unreadable, when not its end

    // What the records before said, as the encoder keeps it.
    TrainState state_{};
    uint64_t locationStep_ = 0;
    HandleSet handles_{};
    Array panel_{}, sound_{};
    std::vector<IniFile> pendingFiles_;
};

// Reads the whole journal at `bytes` into calls; for tests and small journals.
struct Session {
    Header header;
    std::vector<Call> calls;
    Status status = Status::Reading;
    std::string message;
    std::vector<std::string> notes;
};
bool readSession(std::string bytes, Session& session, std::string& error);

} // namespace journal
