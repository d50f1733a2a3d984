// A program-wide operator new that counts while armed and fails one chosen
// allocation, for the sweep that fails every allocation of the module in turn.
// On Linux the module a program loads allocates through it too.
#pragma once

#include <cstdint>

// Counts allocations while `counting` and fails the one numbered `failAt`
// (from 1), once. The module is single-threaded, and so is the sweep.
struct AllocationGate {
    bool counting = false;
    int64_t count = 0;
    int64_t failAt = 0;

    // Whether the next allocation may go ahead.
    bool admits()
    {
        return !counting || ++count != failAt;
    }
};
extern AllocationGate gate;

// Counts from now on, failing allocation `failAt` (none for 0).
inline void arm(int64_t failAt)
{
    gate = AllocationGate{true, 0, failAt};
}

// Stops counting; returns the allocations counted since arm().
inline int64_t disarm()
{
    gate.counting = false;
    return gate.count;
}
