// A long drive at 60 frames a second that makes every kind of call the host
// makes: the start, levers, keys, horn, doors, signals, beacons of every
// changeover, host-side panel and sound entries, frames without a panel, a
// restart mid-way and the Dispose at the end. Driven by a fixed seed, so the
// same drive comes out every time; for the recorder's tests and benchmark.
#pragma once

#include <cstdint>
#include <string>

#include "harness/plugin_library.h"

namespace drive {

inline constexpr int32_t kFramesPerHour = 60 * 60 * 60;
inline constexpr const char* kCabOptionsIni = "[Index]\nPPwr=2\nTimsADCg=248\n[Meter]\nDelay=1\nACDC=1\n";
inline constexpr const char* kTrainLayoutIni
    = "[unit]\nUnitCount=4\nPanDist1=20.0\nPanDist2=60.0\nPanDist3=100.0\nPanDist4=140.0\n";

// What a frame gave back, for comparing one run with another.
struct FrameOutput {
    int32_t frame;
    HandleSet handles;
    const int32_t* panel; // null when the host passed none
};

// Runs `frames` frames on `plugin`, whose INI files lie beside it, calling
// Load, SetVehicleSpec and Initialize first and Dispose last; `seen` gets
// every frame's output.
template <typename Seen>
void run(const PluginExports& plugin, int32_t* panel, int32_t* sound, int32_t frames, Seen&& seen)
{
    uint32_t random = 0x2545f491u;
    auto next = [&random]() {
        random ^= random << 13;
        random ^= random >> 17;
        random ^= random << 5;
        return random;
    };
    plugin.Load();
    plugin.SetVehicleSpec();
    plugin.Initialize();
    plugin.GetPluginVersion();
    plugin.SetBrake(0);
    plugin.SetPower(1);
    plugin.SetReverser(1);
    panel[2] = 1;
    double location = 500.0;
    float speed = 0.0f;
    bool toAc = true;
    int32_t time = 0;
    for (int32_t frame = 0; frame < frames; ++frame) {
        time += frame % 3 == 0 ? 16 : 17; // 1000 ms over 60 frames
        // A changeover every 7 minutes, with the driver's key and notching around it.
        const int32_t cycle = frame % 25200;
        if (cycle == 3000)
            plugin.SetBeaconData(BeaconReport{701, 0, 0, 0});
        if (cycle == 3060)
            plugin.SetBeaconData(BeaconReport{703, 0, 0, toAc ? 1 : 0});
        if (cycle == 3125)
            plugin.SetBeaconData(BeaconReport{701, 0, 0, 0});
        if (cycle == 3190) {
            plugin.SetBeaconData(BeaconReport{704, 0, 0, toAc ? 0 : 1});
            toAc = !toAc;
        }
        if (cycle == 5000)
            plugin.KeyDown(toAc ? 7 : 8);
        if (cycle == 5010)
            plugin.KeyUp(toAc ? 7 : 8);
        if (cycle == 9000) {
            plugin.SetPower(0);
            plugin.SetBrake(static_cast<int32_t>(next() % 8));
        }
        if (cycle == 9600) {
            plugin.SetBrake(0);
            plugin.SetPower(static_cast<int32_t>(1 + next() % 5));
        }
        if (cycle == 1200) {
            plugin.DoorOpen();
            plugin.HornBlow();
        }
        if (cycle == 1500)
            plugin.DoorClose();
        if (cycle % 1800 == 0)
            plugin.SetSignal();
        if (cycle == 1800)
            plugin.SetBeaconData(BeaconReport{static_cast<int32_t>(next() % 1000), 1, 2, static_cast<int32_t>(next())});
        if (cycle == 4000)
            panel[2] = 0;
        if (cycle == 4300)
            panel[2] = 1;
        if (cycle == 4600)
            panel[248] = static_cast<int32_t>(next() % 3);
        // Other plug-ins of the train write their own entries now and then.
        if (next() % 97 == 0)
            panel[100 + next() % 50] = static_cast<int32_t>(next() % 1000);
        if (next() % 211 == 0)
            sound[next() % 256] = static_cast<int32_t>(next() % 3) - 1;
        if (frame == frames / 2) {
            plugin.Initialize(); // the player restarts the run
            time = 16;
            location = 500.0;
        }
        speed = speed < 25.0f ? speed + 0.002f : 25.0f;
        location += speed / 60.0;
        TrainState state{};
        state.location = location;
        state.speed = speed;
        state.time = time;
        state.further[0] = speed * 0.5f;
        state.further[3] = static_cast<float>(frame / 600);
        // Now and then a host that passes no panel.
        int32_t* const framePanel = frame % 5000 == 4999 ? nullptr : panel;
        const HandleSet handles = plugin.Elapse(state, framePanel, sound);
        seen(FrameOutput{frame, handles, framePanel});
    }
    plugin.Dispose();
}

// A trace line of one frame: the handles and the module's panel entries.
inline void appendTrace(std::string& trace, const FrameOutput& out)
{
    trace += std::to_string(out.frame) + ' ' + std::to_string(out.handles.brake) + ' '
        + std::to_string(out.handles.power) + ' ' + std::to_string(out.handles.reverser) + ' '
        + std::to_string(out.handles.extraValue);
    if (out.panel != nullptr) {
        for (int32_t i = 60; i <= 83; ++i)
            trace += ' ' + std::to_string(out.panel[i]);
    }
    trace += '\n';
}

} // namespace drive
