// The journal a recorder writes of one session: the bytes every writer and
// reader agree on. A journal is the magic, the format version, a header
// record, then one record per event in the order it happened. Integers are
// LEB128 varints, signed ones zigzagged; no record has a length of its own,
// so a journal cut mid-record shows as a record that runs out of bytes.
#pragma once

#include <cstddef>
#include <cstdint>

namespace journal {

// "MCJ", a version-independent byte, and a line end that a text-mode copy would mangle.
inline constexpr uint8_t kMagic[8] = {'M', 'C', 'J', 'O', 'U', 'R', '\r', '\n'};
// Raised whenever a reader of the previous version would misread a journal.
inline constexpr uint32_t kFormatVersion = 1;

// The first byte of every record. The sixteen calls keep the order of the boundary's declarations.
enum class Tag : uint8_t {
    Load = 1,
    Dispose,
    GetPluginVersion, // the value the real module returned
    SetVehicleSpec,
    Initialize,
    Elapse, // the vehicle state and what the host changed in the two arrays
    SetPower,
    SetBrake,
    SetReverser,
    KeyDown,
    KeyUp,
    HornBlow,
    DoorOpen,
    DoorClose,
    SetSignal,
    SetBeaconData,
    // What the real module gave back from the Elapse just before.
    Returned = 0x20,
    // An INI file as it was just before a Load or an Initialize.
    IniFile,
    // Something the recorder met on the way, as text.
    Note,
    // The recorder reached its size limit and wrote nothing after this.
    SizeLimit,
    // The session ended in order (Dispose, or the module unloaded).
    Closed,
};
// The calls' tags run without a gap from Load to SetBeaconData.
inline constexpr bool isCall(uint8_t tag)
{
    return tag >= static_cast<uint8_t>(Tag::Load) && tag <= static_cast<uint8_t>(Tag::SetBeaconData);
}

// The header record: the recorder's version text, the real module's
// GetPluginVersion, its size in bytes, its path, the start time (UTC) as text.
inline constexpr uint8_t kHeaderTag = 0x7f;

// Which INI file an IniFile record holds, and in what state it was found.
enum class IniFileId : uint8_t { CabOptions = 0, TrainLayout = 1 };
enum class IniFileState : uint8_t { Present = 0, Missing = 1, Unreadable = 2 };
inline constexpr size_t kMaxIniBytes = size_t{1} << 20;

// Elapse flags.
inline constexpr uint8_t kPanelNull = 1;
inline constexpr uint8_t kSoundNull = 2;
inline constexpr uint8_t kPanelChanges = 4;
inline constexpr uint8_t kSoundChanges = 8;
// Returned flags: the low four bits say which of the handles changed since
// the previous Returned; then the two change lists.
inline constexpr uint8_t kReturnedPanelChanges = 0x10;
inline constexpr uint8_t kReturnedSoundChanges = 0x20;

// Both arrays are as long as the host's panel.
inline constexpr int32_t kArraySize = 256;

// The most one Elapse or Returned record can take: every entry of both arrays
// changed, and the vehicle state in full.
inline constexpr size_t kMaxFrameRecordBytes = 16 + 2 * kArraySize * (2 + 5) + 2 * 5 + 9 * 10 + 16;

} // namespace journal
