#include "journal/encoder.h"

#include <bit>
#include <cstddef>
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
// low half, of the sound array in the high half. Asked only once
// anyDifference has found something; even then most of the arrays is as it
// was, so a block of 64 entries is tested at once and only a differing block
// is looked at group by group.
MC_NOINLINE uint32_t differingGroupsSse2(const int32_t* memory, const int32_t* now)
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

MC_NOINLINE MC_TARGET_AVX2 uint32_t differingGroupsAvx2(const int32_t* memory, const int32_t* now)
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

// Eight entries from `at` of both arrays against `memory`, as two halves
// each: the bits that differ.
__m128i differenceSse2(const EncoderState& memory, const int32_t* panel, const int32_t* sound, int32_t at)
{
    const auto half = [at](const int32_t* now, const int32_t* before) {
        const __m128i* const a = reinterpret_cast<const __m128i*>(now + at);
        const __m128i* const b = reinterpret_cast<const __m128i*>(before + at);
        return _mm_or_si128(_mm_xor_si128(_mm_loadu_si128(a), _mm_load_si128(b)),
            _mm_xor_si128(_mm_loadu_si128(a + 1), _mm_load_si128(b + 1)));
    };
    return _mm_or_si128(half(panel, memory.panel), half(sound, memory.sound));
}

// Whether anything at all differs in either array: one reduction over both,
// four accumulators wide so that the ORs need not wait on each other. Only
// when it finds something are the groups looked for.
bool anyDifferenceSse2(const EncoderState& memory, const int32_t* panel, const int32_t* sound)
{
    __m128i any[4] = {};
#pragma GCC unroll 32
    for (int32_t at = 0; at < kArraySize; at += 8)
        any[at / 8 % 4] = _mm_or_si128(any[at / 8 % 4], differenceSse2(memory, panel, sound, at));
    const __m128i all = _mm_or_si128(_mm_or_si128(any[0], any[1]), _mm_or_si128(any[2], any[3]));
    return _mm_movemask_epi8(_mm_cmpeq_epi32(all, _mm_setzero_si128())) != 0xffff;
}

MC_TARGET_AVX2 bool anyDifferenceAvx2(const EncoderState& memory, const int32_t* panel, const int32_t* sound)
{
    const __m256i* const p = reinterpret_cast<const __m256i*>(panel);
    const __m256i* const s = reinterpret_cast<const __m256i*>(sound);
    const __m256i* const pb = reinterpret_cast<const __m256i*>(memory.panel);
    const __m256i* const sb = reinterpret_cast<const __m256i*>(memory.sound);
    __m256i any[4] = {};
#pragma GCC unroll 32
    for (int32_t k = 0; k < kArraySize / 8; ++k) {
        const __m256i bits = _mm256_or_si256(_mm256_xor_si256(_mm256_loadu_si256(p + k), _mm256_load_si256(pb + k)),
            _mm256_xor_si256(_mm256_loadu_si256(s + k), _mm256_load_si256(sb + k)));
        any[k % 4] = _mm256_or_si256(any[k % 4], bits);
    }
    const __m256i all = _mm256_or_si256(_mm256_or_si256(any[0], any[1]), _mm256_or_si256(any[2], any[3]));
    return !_mm256_testz_si256(all, all);
}

// Which groups of eight differ in both arrays, the panel's in the low half.
MC_NOINLINE uint64_t differingGroupsBothSse2(const EncoderState& memory, const int32_t* panel, const int32_t* sound)
{
    return differingGroupsSse2(memory.panel, panel) | uint64_t{differingGroupsSse2(memory.sound, sound)} << 32;
}

MC_NOINLINE MC_TARGET_AVX2 uint64_t differingGroupsBothAvx2(
    const EncoderState& memory, const int32_t* panel, const int32_t* sound)
{
    return differingGroupsAvx2(memory.panel, panel) | uint64_t{differingGroupsAvx2(memory.sound, sound)} << 32;
}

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

using AnyDifference = bool (*)(const EncoderState&, const int32_t*, const int32_t*);
using DifferingGroups = uint64_t (*)(const EncoderState&, const int32_t*, const int32_t*);

// Both change lists, each flagged in `flags` when it is there (the sound
// array's flag is the panel's shifted by one). Out of line and called last,
// so that the common path keeps nothing across a call.
static_assert(kSoundChanges == kPanelChanges << 1 && kReturnedSoundChanges == kReturnedPanelChanges << 1);
template <DifferingGroups differingGroups> MC_NOINLINE uint8_t* putDifferingChanges(uint8_t* out, EncoderState& memory,
    const int32_t* panelNow, const int32_t* soundNow, uint8_t* flags, uint8_t panelFlag)
{
    const uint64_t groups = differingGroups(memory, panelNow, soundNow);
    if (const uint32_t panelGroups = static_cast<uint32_t>(groups); panelGroups != 0) {
        *flags |= panelFlag;
        out = putChanges(out, memory.panel, panelNow, panelGroups);
    }
    if (const uint32_t soundGroups = static_cast<uint32_t>(groups >> 32); soundGroups != 0) {
        *flags |= static_cast<uint8_t>(panelFlag << 1);
        out = putChanges(out, memory.sound, soundNow, soundGroups);
    }
    return out;
}

// The change lists of both arrays when there are any; a null array is
// compared with itself, so it has none.
template <AnyDifference anyDifference, DifferingGroups differingGroups> uint8_t* putBothChanges(
    uint8_t* out, EncoderState& memory, const int32_t* panel, const int32_t* sound, uint8_t* flags, uint8_t panelFlag)
{
    const int32_t* const panelNow = panel != nullptr ? panel : memory.panel;
    const int32_t* const soundNow = sound != nullptr ? sound : memory.sound;
    if (!anyDifference(memory, panelNow, soundNow)) [[likely]]
        return out;
    return putDifferingChanges<differingGroups>(out, memory, panelNow, soundNow, flags, panelFlag);
}

// Which of speed and the six further readings differ from `before`, as the
// Elapse record's bits for them: bit 1 for speed, bits 2 to 7 for the
// further readings. The eight 32-bit words from speed on are compared at once
// (the time among them, left out of the result: it has a field of its own).
uint32_t movedReadings(const TrainState& now, const TrainState& before)
{
    const uint8_t* const a = reinterpret_cast<const uint8_t*>(&now) + offsetof(TrainState, speed);
    const uint8_t* const b = reinterpret_cast<const uint8_t*>(&before) + offsetof(TrainState, speed);
    const __m128i low = _mm_cmpeq_epi32(
        _mm_loadu_si128(reinterpret_cast<const __m128i*>(a)), _mm_loadu_si128(reinterpret_cast<const __m128i*>(b)));
    const __m128i high = _mm_cmpeq_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i*>(a + 16)),
        _mm_loadu_si128(reinterpret_cast<const __m128i*>(b + 16)));
    const uint32_t same
        = static_cast<uint32_t>(_mm_movemask_ps(_mm_castsi128_ps(low)) | _mm_movemask_ps(_mm_castsi128_ps(high)) << 4);
    // Word 0 is speed (bit 1 of the record), word 1 the time, words 2 to 7 the further readings.
    const uint32_t differ = ~same & 0xfd;
    return (differ & 0xfc) | (differ & 1) << 1;
}

// The steps of the readings in `moved`, in the order of their bits.
uint8_t* putReadings(uint8_t* out, const TrainState& now, const TrainState& before, uint32_t moved)
{
    if (moved & 2)
        out = putStep(out, std::bit_cast<uint32_t>(now.speed), std::bit_cast<uint32_t>(before.speed));
    for (int32_t k = 0; k < 6; ++k) {
        if (moved & (4u << k))
            out = putStep(out, std::bit_cast<uint32_t>(now.further[k]), std::bit_cast<uint32_t>(before.further[k]));
    }
    return out;
}

// The handles that changed, each flagged in the record's flags just before `out`; `memory` then takes them.
uint8_t* putHandles(uint8_t* out, EncoderState& memory, const HandleSet& handles)
{
    uint8_t* const flags = out - 1;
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
    return out;
}

// An Elapse record. Speed and the further readings mostly stay as they
// were, so the common path is built without their code and `moved` says
// whether they are to be looked at at all.
template <AnyDifference anyDifference, DifferingGroups differingGroups, bool moved> uint8_t* putElapseWith(
    uint8_t* out, EncoderState& memory, const TrainState& state, const int32_t* panel, const int32_t* sound)
{
    out[0] = static_cast<uint8_t>(Tag::Elapse);
    out[1] = (panel == nullptr ? kPanelNull : 0) | (sound == nullptr ? kSoundNull : 0);
    uint8_t* const flags = out + 1;
    out = putSigned(out + 2, int64_t{state.time} - memory.state.time);

    // Which of location, speed and the six further readings changed, then
    // each change: the location's against the change of the frame before, so
    // that steady running costs little, the others against their last value.
    uint8_t* const changed = out++;
    const uint64_t location = std::bit_cast<uint64_t>(state.location);
    const uint64_t step = location - std::bit_cast<uint64_t>(memory.state.location);
    *changed = step != 0 ? 1 : 0;
    if (step != 0)
        out = putSigned(out, static_cast<int64_t>(step - memory.locationStep));
    memory.locationStep = step;
    if constexpr (moved) {
        const uint32_t readings = movedReadings(state, memory.state);
        *changed |= static_cast<uint8_t>(readings);
        out = putReadings(out, state, memory.state, readings);
    }
    memory.state = state;

    return putBothChanges<anyDifference, differingGroups>(out, memory, panel, sound, flags, kPanelChanges);
}

// A Returned record; `moved` as for the Elapse record, for the handles.
template <AnyDifference anyDifference, DifferingGroups differingGroups, bool moved> uint8_t* putReturnedWith(
    uint8_t* out, EncoderState& memory, const HandleSet& handles, const int32_t* panel, const int32_t* sound)
{
    out[0] = static_cast<uint8_t>(Tag::Returned);
    out[1] = 0;
    uint8_t* const flags = out + 1;
    out += 2;
    if constexpr (moved)
        out = putHandles(out, memory, handles);
    return putBothChanges<anyDifference, differingGroups>(out, memory, panel, sound, flags, kReturnedPanelChanges);
}

template <AnyDifference anyDifference, DifferingGroups differingGroups> MC_NOINLINE uint8_t* putElapseMoved(
    uint8_t* out, EncoderState& memory, const TrainState& state, const int32_t* panel, const int32_t* sound)
{
    return putElapseWith<anyDifference, differingGroups, true>(out, memory, state, panel, sound);
}

template <AnyDifference anyDifference, DifferingGroups differingGroups> MC_NOINLINE uint8_t* putReturnedMoved(
    uint8_t* out, EncoderState& memory, const HandleSet& handles, const int32_t* panel, const int32_t* sound)
{
    return putReturnedWith<anyDifference, differingGroups, true>(out, memory, handles, panel, sound);
}

// The handles change only when a lever moves or traction is cut: one test for all four.
bool handlesMoved(const HandleSet& now, const HandleSet& before)
{
    uint64_t a[2];
    uint64_t b[2];
    std::memcpy(a, &now, sizeof a);
    std::memcpy(b, &before, sizeof b);
    return ((a[0] ^ b[0]) | (a[1] ^ b[1])) != 0;
}

// Both frame records, each with everything on its common path inlined,
// for SSE2 as they stand and for AVX2 through the two functions below. A
// record whose readings or handles moved goes out of line, so that the
// common one is a leaf that keeps nothing across a call.
template <AnyDifference anyDifference, DifferingGroups differingGroups> MC_FLATTEN uint8_t* putElapseFast(
    uint8_t* out, EncoderState& memory, const TrainState& state, const int32_t* panel, const int32_t* sound)
{
    if (movedReadings(state, memory.state) != 0) [[unlikely]]
        return putElapseMoved<anyDifference, differingGroups>(out, memory, state, panel, sound);
    return putElapseWith<anyDifference, differingGroups, false>(out, memory, state, panel, sound);
}

template <AnyDifference anyDifference, DifferingGroups differingGroups> MC_FLATTEN uint8_t* putReturnedFast(
    uint8_t* out, EncoderState& memory, const HandleSet& handles, const int32_t* panel, const int32_t* sound)
{
    if (handlesMoved(handles, memory.handles)) [[unlikely]]
        return putReturnedMoved<anyDifference, differingGroups>(out, memory, handles, panel, sound);
    return putReturnedWith<anyDifference, differingGroups, false>(out, memory, handles, panel, sound);
}

MC_FLATTEN MC_TARGET_AVX2 uint8_t* putElapseAvx2(
    uint8_t* out, EncoderState& memory, const TrainState& state, const int32_t* panel, const int32_t* sound)
{
    return putElapseFast<anyDifferenceAvx2, differingGroupsBothAvx2>(out, memory, state, panel, sound);
}

MC_FLATTEN MC_TARGET_AVX2 uint8_t* putReturnedAvx2(
    uint8_t* out, EncoderState& memory, const HandleSet& handles, const int32_t* panel, const int32_t* sound)
{
    return putReturnedFast<anyDifferenceAvx2, differingGroupsBothAvx2>(out, memory, handles, panel, sound);
}

constexpr auto putElapseSse2 = putElapseFast<anyDifferenceSse2, differingGroupsBothSse2>;
constexpr auto putReturnedSse2 = putReturnedFast<anyDifferenceSse2, differingGroupsBothSse2>;

uint8_t* (*elapseEncoder)(uint8_t*, EncoderState&, const TrainState&, const int32_t*, const int32_t*) = putElapseSse2;
uint8_t* (*returnedEncoder)(uint8_t*, EncoderState&, const HandleSet&, const int32_t*, const int32_t*)
    = putReturnedSse2;

} // namespace

void useFastestScan()
{
    useScan(cpuSupportsAvx2() ? Scan::Avx2 : Scan::Sse2);
}

void useScan(Scan scan)
{
    elapseEncoder = scan == Scan::Avx2 ? putElapseAvx2 : putElapseSse2;
    returnedEncoder = scan == Scan::Avx2 ? putReturnedAvx2 : putReturnedSse2;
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
    // An empty view may hold no pointer at all, which memcpy must not be given.
    if (!text.empty())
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
    return elapseEncoder(out, memory, state, panel, sound);
}

uint8_t* putReturned(
    uint8_t* out, EncoderState& memory, const HandleSet& handles, const int32_t* panel, const int32_t* sound)
{
    return returnedEncoder(out, memory, handles, panel, sound);
}

} // namespace journal
