// Turning the calls of a session into journal records, for the recorder's
// frame path: no allocation, no file access, no exceptions. Each function
// appends one record at `out` and returns the byte past it; the caller makes
// sure there is room (kMaxFrameRecordBytes for a frame record).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "api/plugin_api.h"
#include "journal/format.h"

namespace journal {

// What the previous records said, so that the next ones need only say what changed.
struct EncoderState {
    TrainState state{};
    uint64_t locationStep = 0; // the bit pattern's change of the frame before
    HandleSet handles{};
    // The two arrays as the module last left them (zero before the first frame).
    alignas(64) int32_t panel[kArraySize]{};
    alignas(64) int32_t sound[kArraySize]{};
};

// The arrays are compared with AVX2 where the processor has it, SSE2 otherwise.
void useFastestScan();
// One way or the other, for the tests to hold both to the same bytes;
// Avx2 only where cpuSupportsAvx2().
enum class Scan : uint8_t { Sse2, Avx2 };
void useScan(Scan scan);

uint8_t* putVarint(uint8_t* out, uint64_t value);
inline uint64_t zigzag(int64_t value)
{
    return (static_cast<uint64_t>(value) << 1) ^ static_cast<uint64_t>(value >> 63);
}
uint8_t* putText(uint8_t* out, std::string_view text);

struct HeaderFields {
    std::string_view recorderVersion;
    int32_t moduleVersion = 0;
    uint64_t moduleBytes = 0;
    std::string_view modulePath;
    std::string_view startTime;
};
// The magic, the version and the header record; needs 32 bytes more than the texts.
uint8_t* putHeader(uint8_t* out, const HeaderFields& fields);

// A call without arguments (Load, Dispose, SetVehicleSpec, Initialize, the horn, the doors, the signal).
inline uint8_t* putCall(uint8_t* out, Tag tag)
{
    *out = static_cast<uint8_t>(tag);
    return out + 1;
}
// A lever, a key, or GetPluginVersion's result.
uint8_t* putCall(uint8_t* out, Tag tag, int32_t value);
uint8_t* putBeacon(uint8_t* out, const BeaconReport& beacon);
uint8_t* putNote(uint8_t* out, std::string_view text);
// The record's head of an INI file of `size` bytes; the bytes follow as they are.
uint8_t* putIniFileHead(uint8_t* out, IniFileId file, IniFileState found, size_t size);

// An Elapse as the host calls it: the state against the previous one, and
// the entries of the arrays that differ from what the module last left.
// Updates `memory` to the arrays as handed over.
uint8_t* putElapse(
    uint8_t* out, EncoderState& memory, const TrainState& state, const int32_t* panel, const int32_t* sound);
// What the module returned from that Elapse, and the entries it changed.
uint8_t* putReturned(
    uint8_t* out, EncoderState& memory, const HandleSet& handles, const int32_t* panel, const int32_t* sound);

} // namespace journal
