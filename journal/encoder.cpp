#include "journal/encoder.h"

#include <bit>
#include <cstring>

#include <immintrin.h>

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

// Which groups of eight entries of the panel and the sound array differ from
// what `memory` holds: a bit for each of the 32 groups of the panel in the
// low half, of the sound array in the high half. Almost every frame leaves
// almost everything as it was, so a block of 64 entries is tested at once
// and only a differing block is looked at group by group.
uint32_t differingGroupsSse2(const int32_t* memory, const int32_t* now)
{
    const __m128i* const a = reinterpret_cast<const __m128i*>(now);
    const __m128i* const b = reinterpret_cast<const __m128i*>(memory);
    const __m128i zero = _mm_setzero_si128();
    uint32_t groups = 0;
#pragma GCC unroll 4
    for (int32_t block = 0; block < 4; ++block) {
        __m128i group[8];
        __m128i any = zero;
        for (int32_t k = 0; k < 8; ++k) {
            const int32_t at = 16 * block + 2 * k;
            // Eight entries as two halves ORed together.
            group[k] = _mm_or_si128(_mm_xor_si128(_mm_loadu_si128(a + at), _mm_load_si128(b + at)),
                _mm_xor_si128(_mm_loadu_si128(a + at + 1), _mm_load_si128(b + at + 1)));
            any = _mm_or_si128(any, group[k]);
        }
        if (_mm_movemask_epi8(_mm_cmpeq_epi32(any, zero)) == 0xffff)
            continue;
        for (int32_t k = 0; k < 8; ++k) {
            if (_mm_movemask_epi8(_mm_cmpeq_epi32(group[k], zero)) != 0xffff)
                groups |= 1u << (8 * block + k);
        }
    }
    return groups;
}

MC_TARGET_AVX2 uint32_t differingGroupsAvx2(const int32_t* memory, const int32_t* now)
{
    const __m256i* const a = reinterpret_cast<const __m256i*>(now);
    const __m256i* const b = reinterpret_cast<const __m256i*>(memory);
    uint32_t groups = 0;
#pragma GCC unroll 4
    for (int32_t block = 0; block < 4; ++block) {
        __m256i group[8];
        __m256i any = _mm256_setzero_si256();
        for (int32_t k = 0; k < 8; ++k) {
            group[k] = _mm256_xor_si256(_mm256_loadu_si256(a + 8 * block + k), _mm256_load_si256(b + 8 * block + k));
            any = _mm256_or_si256(any, group[k]);
        }
        if (_mm256_testz_si256(any, any))
            continue;
        for (int32_t k = 0; k < 8; ++k) {
            if (!_mm256_testz_si256(group[k], group[k]))
                groups |= 1u << (8 * block + k);
        }
    }
    return groups;
}

uint64_t differingGroupsBothSse2(const EncoderState& memory, const int32_t* panel, const int32_t* sound)
{
    return differingGroupsSse2(memory.panel, panel) | uint64_t{differingGroupsSse2(memory.sound, sound)} << 32;
}

MC_TARGET_AVX2 uint64_t differingGroupsBothAvx2(const EncoderState& memory, const int32_t* panel, const int32_t* sound)
{
    return differingGroupsAvx2(memory.panel, panel) | uint64_t{differingGroupsAvx2(memory.sound, sound)} << 32;
}

uint64_t (*differingGroups)(const EncoderState&, const int32_t*, const int32_t*) = differingGroupsBothSse2;

// The entries of `now` in the differing `groups`, which `memory` then takes:
// one byte for the count less one, then for each entry the gap since the one
// before and its change.
uint8_t* putChanges(uint8_t* out, int32_t* memory, const int32_t* now, uint32_t groups)
{
    uint8_t* const countAt = out++;
    int32_t count = 0;
    int32_t next = 0;
    while (groups != 0) {
        const int32_t first = 8 * std::countr_zero(groups);
        groups &= groups - 1;
        for (int32_t i = first; i < first + 8; ++i) {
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
    *countAt = static_cast<uint8_t>(count - 1);
    return out;
}

// Both change lists, each flagged in `flags` when it is there; a null array
// is compared with itself, so it has none.
uint8_t* putBothChanges(uint8_t* out, EncoderState& memory, const int32_t* panel, const int32_t* sound, uint8_t* flags,
    uint8_t panelFlag, uint8_t soundFlag)
{
    const int32_t* const panelNow = panel != nullptr ? panel : memory.panel;
    const int32_t* const soundNow = sound != nullptr ? sound : memory.sound;
    const uint64_t groups = differingGroups(memory, panelNow, soundNow);
    if (groups == 0) [[likely]]
        return out;
    if (const uint32_t panelGroups = static_cast<uint32_t>(groups); panelGroups != 0) {
        *flags |= panelFlag;
        out = putChanges(out, memory.panel, panelNow, panelGroups);
    }
    if (const uint32_t soundGroups = static_cast<uint32_t>(groups >> 32); soundGroups != 0) {
        *flags |= soundFlag;
        out = putChanges(out, memory.sound, soundNow, soundGroups);
    }
    return out;
}

} // namespace

void useFastestScan()
{
    differingGroups = cpuSupportsAvx2() ? differingGroupsBothAvx2 : differingGroupsBothSse2;
}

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
    uint64_t further[3];
    uint64_t furtherBefore[3];
    std::memcpy(further, state.further, sizeof further);
    std::memcpy(furtherBefore, memory.state.further, sizeof furtherBefore);
    if (((further[0] ^ furtherBefore[0]) | (further[1] ^ furtherBefore[1]) | (further[2] ^ furtherBefore[2])) != 0) {
        for (int32_t k = 0; k < 6; ++k) {
            const uint32_t now = std::bit_cast<uint32_t>(state.further[k]);
            if (const uint32_t before = std::bit_cast<uint32_t>(memory.state.further[k]); now != before) {
                *changed |= static_cast<uint8_t>(4 << k);
                out = putStep(out, now, before);
            }
        }
    }
    memory.state = state;

    return putBothChanges(out, memory, panel, sound, flags, kPanelChanges, kSoundChanges);
}

uint8_t* putReturned(
    uint8_t* out, EncoderState& memory, const HandleSet& handles, const int32_t* panel, const int32_t* sound)
{
    *out++ = static_cast<uint8_t>(Tag::Returned);
    uint8_t* const flags = out++;
    *flags = 0;
    // The handles change only when a lever moves or traction is cut: one test for all four.
    uint64_t now[2];
    uint64_t before[2];
    std::memcpy(now, &handles, sizeof now);
    std::memcpy(before, &memory.handles, sizeof before);
    if (((now[0] ^ before[0]) | (now[1] ^ before[1])) != 0) [[unlikely]] {
        const int32_t fields[4] = {handles.brake, handles.power, handles.reverser, handles.extraValue};
        const int32_t previous[4]
            = {memory.handles.brake, memory.handles.power, memory.handles.reverser, memory.handles.extraValue};
        for (int32_t k = 0; k < 4; ++k) {
            if (fields[k] != previous[k]) {
                *flags |= static_cast<uint8_t>(1 << k);
                out = putStep(out, static_cast<uint32_t>(fields[k]), static_cast<uint32_t>(previous[k]));
            }
        }
        memory.handles = handles;
    }
    return putBothChanges(out, memory, panel, sound, flags, kReturnedPanelChanges, kReturnedSoundChanges);
}

} // namespace journal
