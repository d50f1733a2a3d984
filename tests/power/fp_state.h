// The floating-point control state a host may leave for the module: the x87
// control word (precision and rounding) and SSE's MXCSR.
#pragma once

#include <xmmintrin.h>

#include <cstdint>

namespace power_check {

inline uint16_t x87ControlWord()
{
    uint16_t word = 0;
    __asm__ volatile("fnstcw %0" : "=m"(word));
    return word;
}

inline void setX87ControlWord(uint16_t word)
{
    __asm__ volatile("fldcw %0" : : "m"(word));
}

struct FpState {
    const char* name;
    uint16_t x87;
    uint32_t mxcsr;
};

// 0x37f: the x87 unit as MinGW's and glibc's start-up leave it (64-bit
// precision); 0x27f: as a program built with Microsoft's tools starts
// (53-bit); 0x7f: 24-bit, as some graphics libraries set it. 0x1f80 is
// MXCSR's default; bits 13-14 pick the rounding, 15 flushes results to zero,
// 6 takes denormal inputs as zero.
constexpr FpState kFpStates[] = {
    {"Default", 0x37f, 0x1f80},
    {"MicrosoftX87", 0x27f, 0x1f80},
    {"SinglePrecisionX87", 0x7f, 0x1f80},
    {"X87RoundingDown", 0x77f, 0x1f80},
    {"SseTowardZeroFlushing", 0x27f, 0x1f80 | 0x6000 | 0x8000 | 0x40},
    {"SseUp", 0x37f, 0x1f80 | 0x4000},
    {"SseDown", 0x37f, 0x1f80 | 0x2000},
};

// Sets a state for the lifetime of the object and restores the one before.
class ScopedFpState {
public:
    explicit ScopedFpState(const FpState& state)
        : x87_(x87ControlWord())
        , mxcsr_(_mm_getcsr())
    {
        setX87ControlWord(state.x87);
        _mm_setcsr(state.mxcsr);
    }
    ~ScopedFpState()
    {
        setX87ControlWord(x87_);
        _mm_setcsr(mxcsr_);
    }
    ScopedFpState(const ScopedFpState&) = delete;
    ScopedFpState& operator=(const ScopedFpState&) = delete;

private:
    uint16_t x87_;
    uint32_t mxcsr_;
};

} // namespace power_check
