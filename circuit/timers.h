// The two ways a millisecond timer moves, kept in one place so that clamping
// and saturation are the same for every timer of the ladder.
#pragma once

#include <cstdint>
#include <limits>

// A delay running out: falls by the frame time and rests at 0.
inline void runDown(int32_t& timer, int32_t frameDelta)
{
    timer = timer > frameDelta ? timer - frameDelta : 0;
}

// A contactor's closed time: grows by the frame time and holds at the 32-bit
// limit (about 24.8 days) instead of wrapping.
inline void accumulate(int32_t& timer, int32_t frameDelta)
{
    // frameDelta is never negative, so the sum can only overflow upwards.
    constexpr int32_t limit = std::numeric_limits<int32_t>::max();
    timer = timer > limit - frameDelta ? limit : timer + frameDelta;
}

// A countdown that is only read through its sign: falls by the frame time
// while it is 0 or more and stays negative once it has gone below 0, so that
// it never wraps however long it is left alone.
inline void countDown(int32_t& timer, int32_t frameDelta)
{
    if (timer >= 0)
        timer -= frameDelta;
}
