// What the needle easing hands its power: the domain of the exhaustive run,
// the exponent as the cab step forms it, and the cab step's arithmetic after
// the power.
#pragma once

#include <cstdint>

namespace power_check {

// The largest distance of the exhaustive run: well above the 22000 V of an AC
// section, and above any voltage a route sets for a DC section by beacon.
constexpr int64_t kLargestDistance = 65536;
constexpr int32_t kLargestEase = 2250;

// The exponent of the easing for `ease` ms, as the cab step forms it: in single precision.
inline double easeExponent(int32_t ease)
{
    return static_cast<double>(-(static_cast<float>(ease) / 780.0f));
}

// The needle after one easing step from `needle` toward `target`, with the
// power `power` of |needle - target|.
inline int32_t easedNeedle(int64_t needle, int64_t target, double power)
{
    const int64_t diff = needle - target;
    const double base = static_cast<double>(diff < 0 ? -diff : diff);
    const double step = power * base;
    const double moved = diff > 0 ? static_cast<double>(needle) - step : step + static_cast<double>(needle);
    return static_cast<int32_t>(moved);
}

// A fixed pseudo-random sequence (splitmix64), so that every run checks the same cases.
inline uint64_t nextRandom(uint64_t& state)
{
    uint64_t z = (state += 0x9e3779b97f4a7c15ULL);
    z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ULL;
    z = (z ^ (z >> 27)) * 0x94d049bb133111ebULL;
    return z ^ (z >> 31);
}

} // namespace power_check
