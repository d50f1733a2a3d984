// A short run as the host sends it, recorded frame by frame, for tests that
// compare a module after some mishap with a fresh one.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "harness/plugin_library.h"

// Frame `k` (from 1) of a short run: 16 ms frames, 2 m a frame from 1000 m.
inline TrainState shortRunFrame(int32_t k)
{
    TrainState state{};
    state.time = 16 * k;
    state.location = 1000.0 + 2.0 * k;
    return state;
}

// The wayside calls after frame `k` of a short run: a changeover into AC
// through a dead section, the command given as the dead section begins.
inline void shortRunCalls(const PluginExports& host, int32_t k)
{
    if (k == 100) {
        host.SetBeaconData(BeaconReport{704, 0, 0, 0});
        host.SetBeaconData(BeaconReport{701, 0, 0, 0});
    }
    if (k == 110)
        host.SetBeaconData(BeaconReport{703, 0, 0, 1});
    if (k == 120)
        host.SetBeaconData(BeaconReport{701, 0, 0, 0});
}

// A short run as the host sends it: Load, Initialize, then 400 frames with a
// wayside changeover into AC through a dead section. Every frame's returned
// handles and cab outputs, one after the other.
constexpr int32_t kTraceWidth = 4 + 24; // the handles, then panel 60 to 83

inline std::vector<int32_t> hostRun(const PluginExports& host)
{
    std::array<int32_t, kPanelSize> panel{};
    std::array<int32_t, kPanelSize> sound{};
    panel[2] = 1;
    panel[248] = 2;
    host.Load();
    host.SetVehicleSpec();
    host.Initialize();
    host.SetReverser(1);
    host.SetPower(1);
    std::vector<int32_t> trace;
    for (int32_t k = 1; k <= 400; ++k) {
        const HandleSet out = host.Elapse(shortRunFrame(k), panel.data(), sound.data());
        trace.insert(trace.end(), {out.brake, out.power, out.reverser, out.extraValue});
        trace.insert(trace.end(), panel.begin() + 60, panel.begin() + 84);
        shortRunCalls(host, k);
    }
    return trace;
}

// The first frame (from 1) in which two recorded runs differ, or 0 when they are equal.
inline int32_t firstDifferentFrame(const std::vector<int32_t>& a, const std::vector<int32_t>& b)
{
    if (a == b)
        return 0;
    size_t k = 0;
    while (k < a.size() && k < b.size() && a[k] == b[k])
        ++k;
    return static_cast<int32_t>(k / kTraceWidth) + 1;
}
