// The boundary between the train simulator (the host) and this module: the
// three records the host passes and the sixteen functions it calls. The host
// fixes the layouts: little-endian, natural alignment, no gaps.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include "api/compiler.h"

#define PLUGIN_API extern "C" MC_EXPORT

// The vehicle state of one frame, passed to Elapse by value.
struct TrainState {
    double location; // metres along the route
    float speed;
    int32_t time; // simulation time, milliseconds
    float further[6]; // further host readings, copied but never read
};

// Handle positions: stored from the lever calls, returned by Elapse.
struct HandleSet {
    int32_t brake;
    int32_t power;
    int32_t reverser;
    int32_t extraValue;
};

// One wayside beacon as the train passes it.
struct BeaconReport {
    int32_t type;
    int32_t unused1;
    int32_t unused2;
    int32_t payload;
};

static_assert(sizeof(TrainState) == 40);
static_assert(offsetof(TrainState, location) == 0);
static_assert(offsetof(TrainState, speed) == 8);
static_assert(offsetof(TrainState, time) == 12);
static_assert(offsetof(TrainState, further) == 16);
static_assert(sizeof(HandleSet) == 16);
static_assert(offsetof(HandleSet, brake) == 0);
static_assert(offsetof(HandleSet, power) == 4);
static_assert(offsetof(HandleSet, reverser) == 8);
static_assert(offsetof(HandleSet, extraValue) == 12);
static_assert(sizeof(BeaconReport) == 16);
static_assert(offsetof(BeaconReport, type) == 0);
static_assert(offsetof(BeaconReport, payload) == 12);

// The host's panel array holds this many values.
constexpr int32_t kPanelSize = 256;

// Once after the module is loaded, before the first Initialize. Resets the
// levers and reads OLM_CT.ini; the only export besides Initialize that touches a file.
PLUGIN_API void Load();
// Once before unload. Does nothing.
PLUGIN_API void Dispose();
// Any time, also before Load. Returns 0x20000.
PLUGIN_API int32_t GetPluginVersion();
// Does nothing; the host's vehicle data is not used.
PLUGIN_API void SetVehicleSpec();
// At the start of every run, before its first Elapse. Reads MainCircuit.ini
// and writes the circuit's start state.
PLUGIN_API void Initialize();
// Once per frame, on the host thread. No allocation, no file access. `panel`
// holds kPanelSize values and is valid only during the call; the host keeps its
// values until the next frame. A null `panel` is neither read nor written (the
// power panel keeps its last reading), and the handles come back all the same.
// `sound` is neither read nor written.
PLUGIN_API HandleSet Elapse(TrainState state, int32_t* panel, int32_t* sound);
// Between frames: store a lever position unchanged. No allocation, no file access.
PLUGIN_API void SetPower(int32_t notch);
PLUGIN_API void SetBrake(int32_t notch);
PLUGIN_API void SetReverser(int32_t position);
// Between frames: keys 7 (DC) and 8 (AC) are held or released. No allocation, no file access.
PLUGIN_API void KeyDown(int32_t key);
PLUGIN_API void KeyUp(int32_t key);
// Do nothing, whatever the host passes.
PLUGIN_API void HornBlow();
PLUGIN_API void DoorOpen();
PLUGIN_API void DoorClose();
PLUGIN_API void SetSignal();
// Between frames: a wayside beacon, stored for the next frame. No allocation, no file access.
PLUGIN_API void SetBeaconData(BeaconReport beacon);
