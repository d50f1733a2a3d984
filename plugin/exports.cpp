// The sixteen functions the host calls, and the order of one frame.
#include "cab/cab_panel.h"
#include "config/ini_files.h"
#include "plugin/module.h"

PLUGIN_API void Load()
{
    handlesIn = HandleSet{0, 0, 0, 2};
    const CabOptions options = readCabOptions(siblingPath(moduleFileName, kCabOptionsFileName));
    powerPanelIndex = options.powerPanelIndex;
    changeoverGuidanceIndex = options.changeoverGuidanceIndex;
    meterDelay = options.meterDelay;
    acDcMeters = options.acDcMeters;
}

PLUGIN_API int32_t GetPluginVersion()
{
    return 0x20000;
}

PLUGIN_API void Initialize()
{
    trainState = TrainState{};
    circuit.start();
    acMeterRefreshTimer = 0;
    acMeterEaseTimer = 0;
    dcMeterEaseTimer = 0;
    dcMeterRefreshTimer = 0;
    powerPanelOn = false;
}

// The circuit's frame and the cab step are inlined here where their code is
// visible (the build compiles the frame's files as one).
PLUGIN_API __attribute__((flatten)) HandleSet Elapse(TrainState state, int32_t* panel, int32_t* /*sound*/)
{
    // Time may stand still or jump back when the host pauses or rewinds; the
    // difference is taken modulo 2^32, as 32-bit times wrap.
    const int32_t elapsed
        = static_cast<int32_t>(static_cast<uint32_t>(state.time) - static_cast<uint32_t>(trainState.time));
    frameDelta = elapsed > 0 ? elapsed : 0;
    trainState = state;
    powerPanelOn = readPanel(panel, powerPanelIndex) != 0;

    circuit.update();

    // No traction circuit ready anywhere in the train: the reverser is held in neutral.
    handlesOut = handlesIn;
    if (circuit.tractionCircuitCount == 0)
        handlesOut.reverser = 0;

    updateCabPanel(panel);
    return handlesOut;
}

PLUGIN_API void SetPower(int32_t notch)
{
    handlesIn.power = notch;
}

PLUGIN_API void SetBrake(int32_t notch)
{
    handlesIn.brake = notch;
}

PLUGIN_API void SetReverser(int32_t position)
{
    handlesIn.reverser = position;
}

// Calls the host makes that this circuit has no use for.
PLUGIN_API void Dispose() { }
PLUGIN_API void SetVehicleSpec() { }
PLUGIN_API void HornBlow() { }
PLUGIN_API void DoorOpen() { }
PLUGIN_API void DoorClose() { }
PLUGIN_API void SetSignal() { }
