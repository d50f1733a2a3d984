// One frame of a replay: the train state the Elapse is given, what is read
// back from the panel, the units whose pantograph is dead, where the plug-in
// and the twin first part, and the frame kept in the result.
#pragma once

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "api/plugin_api.h"
#include "tools/plugin-host/replay/replay.h"

// A progress line on stderr, redrawn at most five times a second.
struct ProgressLine {
    bool shown;
    const char* label;
    std::chrono::steady_clock::time_point last = std::chrono::steady_clock::now();

    void update(uint32_t frame, int64_t time, double location)
    {
        if (!shown || (frame & 0x3fff) != 0)
            return;
        const auto now = std::chrono::steady_clock::now();
        if (now - last <= std::chrono::milliseconds(200))
            return;
        last = now;
        std::fprintf(
            stderr, "\r%s: %.1f s, %.1f m, %u frames ", label, static_cast<double>(time) / 1000.0, location, frame + 1);
    }
    void clear() const
    {
        if (shown)
            std::fprintf(stderr, "\r\033[K");
    }
};

// The train as the host passes it to Elapse.
inline TrainState trainState(int64_t frameTime, double location, double speedKmh)
{
    TrainState state{};
    state.location = location;
    state.speed = static_cast<float>(speedKmh);
    state.time = static_cast<int32_t>(frameTime);
    return state;
}

// The panel slots the trace shows, copied without a loop.
template <size_t... slot> void copyPanelOutputs(const std::array<int32_t, kPanelSize>& panel,
    std::array<int32_t, kPanelOutputCount>& out, std::index_sequence<slot...>)
{
    ((out[slot] = panel[static_cast<size_t>(kPanelOutputs[slot].index)]), ...);
}

inline void readPanelOutputs(const std::array<int32_t, kPanelSize>& panel, std::array<int32_t, kPanelOutputCount>& out)
{
    copyPanelOutputs(panel, out, std::make_index_sequence<kPanelOutputCount>{});
}

// What a frame leaves in the panel: the slots the trace shows into the
// record, the further indices (--panel) into the result.
inline void readFramePanel(const std::array<int32_t, kPanelSize>& panel, FrameRecord& record, ReplayResult& result)
{
    readPanelOutputs(panel, record.panel);
    if (!result.framesKept)
        result.panelValues.clear();
    for (const int32_t index : result.panelIndices)
        result.panelValues.push_back(panel[static_cast<size_t>(index)]);
}

// The units whose pantograph lies inside the dead section that `view` places,
// a bit each. `nearest` and `farthest` are the smallest and largest offsets of
// the train's units: mostly the whole train is clear of the section, and two
// comparisons at its ends tell.
inline uint8_t deadUnitsAt(double location, const HostView& view, double nearest, double farthest)
{
    if (location - nearest <= view.deadStart || location - farthest >= view.deadEnd)
        return 0;
    uint8_t units = 0;
    for (int32_t unit = 0; unit < view.unitCount; ++unit) {
        const double pantograph = location - view.pantographOffset[static_cast<size_t>(unit)];
        if (view.deadStart < pantograph && pantograph < view.deadEnd)
            units |= static_cast<uint8_t>(1u << unit);
    }
    return units;
}

// The host's view after an Initialize: the module holds location 0 and no
// dead section, and reads the train's layout from `trainLayout`. `nearest`
// and `farthest` become the smallest and largest offsets of the train's units.
void initializeHostView(
    HostView& view, const std::filesystem::path& trainLayout, int32_t& unitCount, double& nearest, double& farthest);

// Beacons 701 come in pairs, each placed where the module last stood: the
// first opens a dead section, the second closes it, added to `sections`.
inline void passDeadSectionBeacon(HostView& view, std::vector<DeadSection>& sections)
{
    if (!view.deadToggle) {
        view.deadStart = view.moduleLocation;
    } else {
        view.deadEnd = view.moduleLocation;
        sections.push_back(DeadSection{view.deadStart, view.deadEnd});
    }
    view.deadToggle = !view.deadToggle;
}

// Where the twin's frame first differs from the plug-in's: the returned
// handles in the order brake, power, reverser, extra value, then the lowest
// panel index; empty when they agree.
std::string firstDifference(const HandleSet& plugin, const HandleSet& twin,
    const std::array<int32_t, kPanelSize>& pluginPanel, const std::array<int32_t, kPanelSize>& twinPanel);

// The frame counted, the train's way widened to it, and the frame kept when the frames are.
inline void keepFrame(ReplayResult& result, const FrameRecord& record)
{
    result.nearestLocation = std::min(result.nearestLocation, record.location);
    result.farthestLocation = std::max(result.farthestLocation, record.location);
    ++result.frameCount;
    if (result.framesKept)
        result.frames.push_back(record);
}
