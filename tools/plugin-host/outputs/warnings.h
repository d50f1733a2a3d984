// What a run shows never happened as its scenario asks: events that never
// fired, keys the module never sees held, a train moved where it would stand.
#pragma once

#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "tools/plugin-host/replay/replay.h"
#include "tools/plugin-host/scenario/scenario.h"

// A warning, and the frame it is about where it is about one (-1 otherwise).
struct RunWarning {
    std::string text;
    int64_t frame = -1;
};

// One "file:line: what" for each, in file order, from the events fired and
// the train's way: no frame need be kept.
std::vector<RunWarning> runWarningsAt(const Scenario& scenario, const ReplayResult& result);
// Their texts alone.
std::vector<std::string> runWarnings(const Scenario& scenario, const ReplayResult& result);

// A `speed` that sets the train off or speeds it up after traction has been
// cut for a while with the driver asking for power: a real train would stand
// there, or slow down. A second is left for the traction circuits to get
// ready, so that power and speed given together are not taken for one.
struct ImpossibleMove {
    uint32_t event = 0; // into Scenario::events
    int64_t time = 0;
    double location = 0.0; // where the train was in the frame before
    bool fromStandstill = false;
};

inline constexpr int64_t kTractionReadyMs = 1000;

struct MoveWatch {
    bool started = false;
    float speed = 0.0f; // the latest frame's
    double location = 0.0;
    int64_t cutSince = -1; // traction cut with power asked for since this frame time, as the latest frame left it
    std::vector<ImpossibleMove> moves;
};

// The frame's speed events kept as moves no real train would make; `from` and
// `before` are the frame before's location and speed.
void keepSpeedEvents(MoveWatch& watch, const Scenario& scenario, const FrameRecord& frame, const ReplayResult& soFar,
    double from, float before);

// Each frame as the replay ran it; `soFar.fired` holds its events. Inline, as
// it costs the replay's loop a few comparisons in most frames.
inline void watchMoves(MoveWatch& watch, const Scenario& scenario, const FrameRecord& frame, const ReplayResult& soFar)
{
    const float before = watch.speed;
    const double from = watch.location;
    const bool started = watch.started;
    const int64_t cutSince = watch.cutSince;
    watch.speed = frame.speed;
    watch.location = frame.location;
    watch.started = true;
    const bool cutWithPower = frame.handlesIn.power > 0 && frame.handlesOut.reverser != frame.handlesIn.reverser
        && frame.handlesIn.reverser != 0;
    watch.cutSince = !cutWithPower ? -1 : cutSince >= 0 ? cutSince : frame.time;
    // Only a frame whose speed rose is looked at further: the others cost a few comparisons.
    if (!started || std::fabs(frame.speed) <= std::fabs(before) || cutSince < 0
        || frame.time - cutSince < kTractionReadyMs)
        return;
    keepSpeedEvents(watch, scenario, frame, soFar, from, before);
}
// One "file:line: what" for each such move, the `speed` statement's line.
std::vector<std::string> moveWarnings(const Scenario& scenario, const MoveWatch& watch);
