// Units that end a run stuck: held by the module in a state that only the
// driver, a restart or a better placed beacon gets them out of. Judged from
// each frame's units (FrameRecord::units) with a fixed amount of state, so a
// caller may feed frames as they come and forget them.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "tools/plugin-host/replay/replay.h"

enum class UnitHold : uint8_t {
    None,
    AcSideBurnt, // burnt out for the rest of the run
    ClosedOnOtherSystem, // breaker closed with the selector in the other system than the section's
    OtherSystemSelected, // breaker open, the selector set for the other system, none ahead
    LockedOut, // breaker open and locked under the same command
    BreakerOpen, // breaker open, selector right, not locked
    NoTraction, // breaker closed and set right, no circuit ready while power is demanded
};

// What holds unit `unit` in this frame. A unit whose pantograph is in a dead
// section, or still short of a section change to the system its selector is
// set for, is on its way and held by nothing.
UnitHold unitHold(const FrameRecord& frame, size_t unit);

// A hold shorter than this at the end of a run is a changeover still going on.
inline constexpr int64_t kStuckAfterMs = 3000;

// Where and when something happened.
struct Moment {
    uint32_t frame = 0;
    int64_t time = 0;
    double location = 0.0;
};

struct StuckUnit {
    int32_t run = 0;
    int32_t unit = 0; // 0: the leading unit
    UnitHold hold = UnitHold::None;
    Moment since; // the frame the hold began
    std::string label; // a few words, for the timeline
    std::string why{}; // the rule that holds it, in a route author's words
    std::string remedy{}; // what the driver or the route can do, if anything
    std::string cause{}; // a few words naming the beacon or the spacing behind it, or the label
    std::string routeFix{}; // what to change on the route, once the cause is known
};

struct StuckWatch {
    int32_t run = -1;
    bool started = false;
    FrameRecord last{};
    std::array<UnitHold, kMaxUnits> hold{};
    std::array<Moment, kMaxUnits> since{};
    // The latest change of the train's selection in this run, and the units then.
    bool selectionChanged = false;
    Moment selection;
    FrameRecord atSelection{};
    std::vector<StuckUnit> found;
};

// One frame, the `index`th of the replay. A new run ends the one before.
void watchFrame(StuckWatch& watch, const FrameRecord& frame, uint32_t index);
// The end of the frames: the last run's stuck units join `found`.
void endWatch(StuckWatch& watch);

// Every unit that ends a run stuck, in run and unit order; none when the
// replay does not show the units.
std::vector<StuckUnit> findStuckUnits(const ReplayResult& result);
