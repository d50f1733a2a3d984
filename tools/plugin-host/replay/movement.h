// The train's movement from frame to frame: the way it makes at its speed,
// and whether a location `until` can be reached at all.
#pragma once

#include <cstdint>
#include <string>

#include "tools/plugin-host/scenario/scenario.h"

// A frame's way: where the train stood, and where it stands for the Elapse.
struct Movement {
    double from;
    double to;
};

// Where a train at `from` stands after a frame of `frameMs` at `speedKmh`
// (backwards below 0), before any located `location` moves it.
inline double wayEnd(double from, double speedKmh, int32_t frameMs)
{
    return from + speedKmh / 3.6 * (frameMs / 1000.0);
}

// Whether `mark` lies on the way from `from` to `to`, both ends included.
inline bool passes(double from, double to, double mark)
{
    return from <= to ? from <= mark && mark <= to : to <= mark && mark <= from;
}

// Why a location `until` can never be reached, or nothing: every place the
// train starts from (the start, each `location`) with every speed the file
// gives, and every jump a located `location` makes (a timed one moves the
// train between frames, passing nothing).
std::string unreachableUntil(const Scenario& scenario);
