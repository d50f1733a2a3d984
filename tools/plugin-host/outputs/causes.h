// What the route did to each unit, watched frame by frame, so that a stuck
// unit can be told by the beacon or the spacing that put it there rather than
// by the relay that holds it: a supply taken inside a dead section, a DC gap
// too long for the speed, a changeover begun before a trailing pantograph
// left the last one, a 704 too late. Fixed memory per run, beside a few
// records per dead section.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "tools/plugin-host/outputs/stuck.h"
#include "tools/plugin-host/replay/replay.h"
#include "tools/plugin-host/scenario/scenario.h"

// A beacon as the scenario placed it, once it has been reported.
struct PassedBeacon {
    int64_t event = -1; // into Scenario::events; -1 for none
    int32_t type = 0;
    double location = 0.0; // where it stands: its `at`, or the train's location when it came
    Moment at;
};

// A pantograph that took a section's supply while it was between a dead
// section's two 701s and the closing one had not yet been reported.
struct SupplyInDeadSection {
    int32_t run = 0;
    int32_t unit = 0; // 0: the leading unit
    Moment at; // the frame it took the supply
    double pantograph = 0.0; // where it was
    double offset = 0.0; // how far behind the train
    int32_t volts = 0;
    bool ac = false;
    PassedBeacon section; // the 703 it passed
    PassedBeacon opening; // the dead section's first 701
    PassedBeacon closing; // its second, once reported
};

// A stay of a DC unit's pantograph at 0 V in a dead section.
struct DcGap {
    int32_t run = 0;
    int32_t unit = 0;
    Moment from;
    int64_t ms = 0;
    double start = 0.0; // the dead section as its 701s stand
    double end = 0.0;
    double speedKmh = 0.0; // as it began
};

// A changeover's beacon reported while a unit had not yet passed the one before.
struct TooClose {
    int32_t run = 0;
    int32_t unit = 0;
    double offset = 0.0;
    double trainLength = 0.0; // the last unit's offset
    PassedBeacon early; // the beacon that came too soon
    PassedBeacon previous; // the 703 it had not passed, or the 701 whose section it was in
    int64_t sinceDcMs = -1; // a 704 for DC: how long before it the unit lost its DC supply
};

struct CauseWatch {
    int32_t run = -1;
    bool started = false;
    bool deadOpen = false; // a first 701 reported, its second not yet
    PassedBeacon opening;
    PassedBeacon closing; // the latest dead section's second 701
    double closedFrom = 0.0; // where that dead section begins
    PassedBeacon last703;
    PassedBeacon last704;
    bool last704Dc = false;
    int32_t unitCount = 0; // at the last Initialize
    std::array<double, kMaxUnits> offsets{}; // each unit's pantograph behind the train
    // The latest frame whose units changed in what the watch reads, with the latest frame's time.
    FrameRecord last{};
    uint8_t inGap = 0; // bit i: unit i's pantograph is in a DC gap
    std::array<int64_t, kMaxUnits> lastDc{}; // the latest frame each unit had DC voltage, in this run, once it lost it
    std::array<bool, kMaxUnits> hadDc{};
    std::array<DcGap, kMaxUnits> gap{};
    std::vector<SupplyInDeadSection> supplies;
    std::vector<DcGap> gaps; // those of more than a DC breaker holds
    std::vector<TooClose> tooClose;
};

// What the watch reads of a unit is alike in two frames.
inline bool alikeForCauses(const UnitState& a, const UnitState& b)
{
    return a.lineVoltage == b.lineVoltage && a.sectionAc == b.sectionAc && a.sectionAhead == b.sectionAhead
        && a.selectorDc == b.selectorDc;
}

// A frame that calls something or changes what the watch reads of the units.
void watchChangedFrame(CauseWatch& watch, const Scenario& scenario, const HostView& view, const FrameRecord& frame,
    const ReplayResult& soFar);

// One frame, with the host's view of the route as it then stands. Most frames
// call nothing and change nothing the watch reads of the units (the offsets
// change only with a new run): then only the DC gaps going on grow, here, at
// the cost of a few comparisons in the replay's loop.
inline void watchCauses(CauseWatch& watch, const Scenario& scenario, const HostView& view, const FrameRecord& frame,
    const ReplayResult& soFar)
{
    // No frame's run is the -1 the watch starts with.
    bool alike = frame.run == watch.run && frame.eventCount == 0 && frame.unitCount == watch.last.unitCount
        && frame.deadUnits == watch.last.deadUnits;
    for (size_t i = 0; alike && i < frame.unitCount; ++i)
        alike = alikeForCauses(frame.units[i], watch.last.units[i]);
    if (!alike) {
        watchChangedFrame(watch, scenario, view, frame, soFar);
        return;
    }
    for (size_t i = 0; watch.inGap != 0 && i < frame.unitCount; ++i)
        if (watch.inGap & (1u << i))
            watch.gap[i].ms += frame.delta;
    watch.last.time = frame.time;
}

// The 703 stands farther ahead of the closing 701 than the unit's pantograph
// is behind the train: the supply is one the warnings report.
bool breaksRule(const SupplyInDeadSection& supply);
// One warning for each supply taken inside a dead section whose 703 breaks
// the rule for that unit, "file:line: what", the 703's line.
std::vector<std::string> causeWarnings(const Scenario& scenario, const CauseWatch& watch);
// The first such warning without its place in the file, for a sweep's cell,
// and a few words that name its beacons, for grouping cells by cause.
struct CellWarning {
    std::string text;
    std::string cause;
};
CellWarning firstCellWarning(const CauseWatch& watch);

// The stuck unit's `why`, `remedy` and `cause` told by what put it there,
// when the watch saw it; left as they are otherwise.
void diagnose(StuckUnit& stuck, const CauseWatch& watch);
