// The fixed journey that the instruction count and the frame tests replay: a
// four-unit train at 20 m/s with 16 ms frames, power on, and every 320 s a
// dead section in which the wayside changes the train over to the other system.
#pragma once

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "harness/private_module.h"

namespace journey {

constexpr int32_t kFrameMs = 16;
constexpr double kMetresPerFrame = 0.32; // 20 m/s
constexpr double kStartLocation = 1000.0; // every pantograph past the start's section mark
constexpr int32_t kFrames = 100000; // 1600 s
constexpr int32_t kFramesPerChangeover = 20000; // 320 s
constexpr int32_t kFirstChangeoverFrame = 10000;
constexpr int32_t kPowerPanelIndex = 2;

// Beacons of one changeover, in frames from its first beacon. The section
// change lies inside the 40 m dead section; the command comes as the leading
// pantograph enters it, so every line relay has released before any
// pantograph reaches the new system.
constexpr int32_t kDeadSectionStartFrame = 0;
constexpr int32_t kSectionChangeFrame = 62; // about 20 m on
constexpr int32_t kDeadSectionEndFrame = 125; // 40 m
constexpr int32_t kCommandFrame = 190; // leading pantograph (60 m back) just inside
// The driver confirms the new system with its key and notches off and on again;
// neither changes what the wayside has set.
constexpr int32_t kKeyDownFrame = 2000;
constexpr int32_t kKeyUpFrame = 2010;
constexpr int32_t kNotchOffFrame = 5000;
constexpr int32_t kNotchOnFrame = 5010;

inline const char* const kCabOptionsIni = "[Index]\nPPwr=2\nTimsADCg=248\n[Meter]\nDelay=1\nACDC=1\n";

// MainCircuit.ini for a train of `units` with pantographs 60, 160, 260 and 360 m back.
inline std::string trainLayoutIni(int32_t units)
{
    return "[unit]\nUnitCount=" + std::to_string(units)
        + "\nPanDist1=60.0\nPanDist2=160.0\nPanDist3=260.0\nPanDist4=360.0\n";
}

// Loads into `module` a copy of the module built beside this program, with the
// journey's INI files for a train of `units`; exits with a message when it cannot.
inline void loadBuiltModule(PrivateModule& module, int32_t units)
{
    module.writeFile("OLM_CT.ini", kCabOptionsIni);
    module.writeFile("MainCircuit.ini", trainLayoutIni(units));
    std::string error;
    if (!module.load(builtPluginPath(), error)) {
        std::fprintf(stderr, "%s\n", error.c_str());
        std::exit(1);
    }
}

struct Result {
    int32_t frames = 0;
    int32_t tractionFrames = 0; // frames in which the reverser came back from the module
};

// The calls of one changeover between two frames, `sinceChangeover` frames
// after its first beacon; `toAc` says where the next changeover goes and flips
// at the command.
inline void changeoverCalls(const PluginExports& plugin, int32_t sinceChangeover, bool& toAc)
{
    switch (sinceChangeover) {
    case kDeadSectionStartFrame:
    case kDeadSectionEndFrame:
        plugin.SetBeaconData(BeaconReport{701, 0, 0, 0});
        break;
    case kSectionChangeFrame:
        plugin.SetBeaconData(BeaconReport{703, 0, 0, toAc ? 1 : 0});
        break;
    case kCommandFrame:
        plugin.SetBeaconData(BeaconReport{704, 0, 0, toAc ? 0 : 1});
        toAc = !toAc;
        break;
    case kKeyDownFrame:
        plugin.KeyDown(toAc ? 7 : 8); // the system just set
        break;
    case kKeyUpFrame:
        plugin.KeyUp(toAc ? 7 : 8);
        break;
    case kNotchOffFrame:
        plugin.SetPower(0);
        break;
    case kNotchOnFrame:
        plugin.SetPower(1);
        break;
    default:
        break;
    }
}

// The vehicle state of frame `frame` (0-based) of a run at 20 m/s.
inline TrainState frameState(int32_t frame)
{
    TrainState state{};
    state.time = (frame + 1) * kFrameMs;
    state.location = kStartLocation + frame * kMetresPerFrame;
    state.speed = 20.0f;
    return state;
}

// Power on, reverser forward, and the panel value that lets the wayside command through.
inline void driverReady(const PluginExports& plugin, int32_t* panel)
{
    plugin.SetBrake(0);
    plugin.SetPower(1);
    plugin.SetReverser(1);
    panel[kPowerPanelIndex] = 1;
}

// Runs the journey on a module whose Load and Initialize have been called.
// Everything it does between frames goes through the exports; it allocates
// nothing and makes no system call of its own.
inline Result run(const PluginExports& plugin, int32_t* panel, int32_t* sound, int32_t frames = kFrames)
{
    driverReady(plugin, panel);
    Result result;
    bool toAc = true; // the first start is a DC start
    for (int32_t frame = 0; frame < frames; ++frame) {
        if (frame >= kFirstChangeoverFrame)
            changeoverCalls(plugin, (frame - kFirstChangeoverFrame) % kFramesPerChangeover, toAc);
        const HandleSet out = plugin.Elapse(frameState(frame), panel, sound);
        ++result.frames;
        if (out.reverser != 0)
            ++result.tractionFrames;
    }
    return result;
}

} // namespace journey
