#include "journal/encoder.h"

#include <bit>
#include <cstring>

namespace journal {

namespace {

uint8_t* putSigned(uint8_t* out, int64_t value)
{
    return putVarint(out, zigzag(value));
}

// A 32-bit pattern against the one before, as a wrapping difference.
uint8_t* putStep(uint8_t* out, uint32_t now, uint32_t before)
{
    return putSigned(out, static_cast<int32_t>(now - before));
}

// The entries of `now` that differ from `memory`, which then takes them: one
// byte for the count less one, then for each entry the gap since the one
// before and its change. Writes nothing when no entry changed. A block of
// sixteen is tested at once, since almost every block is the same as before.
uint8_t* putChanges(uint8_t* out, int32_t* memory, const int32_t* now)
{
    uint8_t* const countAt = out++;
    int32_t count = 0;
    int32_t next = 0;
    for (int32_t block = 0; block < kArraySize; block += 16) {
        uint32_t differs = 0;
        for (int32_t k = 0; k < 16; ++k)
            differs |= static_cast<uint32_t>(now[block + k] ^ memory[block + k]);
        if (differs == 0)
            continue;
        for (int32_t i = block; i < block + 16; ++i) {
            const int32_t value = now[i];
            if (value == memory[i])
                continue;
            out = putVarint(out, static_cast<uint64_t>(i - next));
            out = putStep(out, static_cast<uint32_t>(value), static_cast<uint32_t>(memory[i]));
            memory[i] = value;
            next = i + 1;
            ++count;
        }
    }
    if (count == 0)
        return countAt;
    *countAt = static_cast<uint8_t>(count - 1);
    return out;
}

} // namespace

uint8_t* putVarint(uint8_t* out, uint64_t value)
{
    while (value >= 0x80) {
        *out++ = static_cast<uint8_t>(value | 0x80);
        value >>= 7;
    }
    *out++ = static_cast<uint8_t>(value);
    return out;
}

uint8_t* putText(uint8_t* out, std::string_view text)
{
    out = putVarint(out, text.size());
    std::memcpy(out, text.data(), text.size());
    return out + text.size();
}

uint8_t* putHeader(uint8_t* out, const HeaderFields& fields)
{
    std::memcpy(out, kMagic, sizeof kMagic);
    out += sizeof kMagic;
    out = putVarint(out, kFormatVersion);
    *out++ = kHeaderTag;
    out = putText(out, fields.recorderVersion);
    out = putSigned(out, fields.moduleVersion);
    out = putVarint(out, fields.moduleBytes);
    out = putText(out, fields.modulePath);
    return putText(out, fields.startTime);
}

uint8_t* putCall(uint8_t* out, Tag tag, int32_t value)
{
    *out++ = static_cast<uint8_t>(tag);
    return putSigned(out, value);
}

uint8_t* putBeacon(uint8_t* out, const BeaconReport& beacon)
{
    *out++ = static_cast<uint8_t>(Tag::SetBeaconData);
    out = putSigned(out, beacon.type);
    out = putSigned(out, beacon.unused1);
    out = putSigned(out, beacon.unused2);
    return putSigned(out, beacon.payload);
}

uint8_t* putNote(uint8_t* out, std::string_view text)
{
    *out++ = static_cast<uint8_t>(Tag::Note);
    return putText(out, text);
}

uint8_t* putIniFileHead(uint8_t* out, IniFileId file, IniFileState found, size_t size)
{
    *out++ = static_cast<uint8_t>(Tag::IniFile);
    *out++ = static_cast<uint8_t>(file);
    *out++ = static_cast<uint8_t>(found);
    return putVarint(out, size);
}

uint8_t* putElapse(
    uint8_t* out, EncoderState& memory, const TrainState& state, const int32_t* panel, const int32_t* sound)
{
    *out++ = static_cast<uint8_t>(Tag::Elapse);
    uint8_t* const flags = out++;
    *flags = (panel == nullptr ? kPanelNull : 0) | (sound == nullptr ? kSoundNull : 0);
    out = putSigned(out, int64_t{state.time} - memory.state.time);

    // Which of location, speed and the six further readings changed, then
    // each change: the location's against the change of the frame before, so
    // that steady running costs little, the others against their last value.
    uint8_t* const changed = out++;
    *changed = 0;
    const uint64_t location = std::bit_cast<uint64_t>(state.location);
    const uint64_t step = location - std::bit_cast<uint64_t>(memory.state.location);
    if (step != 0) {
        *changed |= 1;
        out = putSigned(out, static_cast<int64_t>(step - memory.locationStep));
    }
    memory.locationStep = step;
    const uint32_t speed = std::bit_cast<uint32_t>(state.speed);
    if (const uint32_t before = std::bit_cast<uint32_t>(memory.state.speed); speed != before) {
        *changed |= 2;
        out = putStep(out, speed, before);
    }
    for (int32_t k = 0; k < 6; ++k) {
        const uint32_t now = std::bit_cast<uint32_t>(state.further[k]);
        if (const uint32_t before = std::bit_cast<uint32_t>(memory.state.further[k]); now != before) {
            *changed |= static_cast<uint8_t>(4 << k);
            out = putStep(out, now, before);
        }
    }
    memory.state = state;

    if (panel != nullptr) {
        uint8_t* const listed = putChanges(out, memory.panel, panel);
        *flags |= listed != out ? kPanelChanges : 0;
        out = listed;
    }
    if (sound != nullptr) {
        uint8_t* const listed = putChanges(out, memory.sound, sound);
        *flags |= listed != out ? kSoundChanges : 0;
        out = listed;
    }
    return out;
}

uint8_t* putReturned(
    uint8_t* out, EncoderState& memory, const HandleSet& handles, const int32_t* panel, const int32_t* sound)
{
    *out++ = static_cast<uint8_t>(Tag::Returned);
    uint8_t* const flags = out++;
    *flags = 0;
    const int32_t now[4] = {handles.brake, handles.power, handles.reverser, handles.extraValue};
    const int32_t before[4]
        = {memory.handles.brake, memory.handles.power, memory.handles.reverser, memory.handles.extraValue};
    for (int32_t k = 0; k < 4; ++k) {
        if (now[k] != before[k]) {
            *flags |= static_cast<uint8_t>(1 << k);
            out = putStep(out, static_cast<uint32_t>(now[k]), static_cast<uint32_t>(before[k]));
        }
    }
    memory.handles = handles;
    if (panel != nullptr) {
        uint8_t* const listed = putChanges(out, memory.panel, panel);
        *flags |= listed != out ? kReturnedPanelChanges : 0;
        out = listed;
    }
    if (sound != nullptr) {
        uint8_t* const listed = putChanges(out, memory.sound, sound);
        *flags |= listed != out ? kReturnedSoundChanges : 0;
        out = listed;
    }
    return out;
}

} // namespace journal
