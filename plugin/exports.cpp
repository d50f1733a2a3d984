// The host's calls but the beacon and key handlers (beacons_and_keys.cpp), and
// the order of one frame.
#include "plugin/module.h"

PLUGIN_API void Load()
{
    module.handlesIn = HandleSet{0, 0, 0, 2};
    NativePath cabOptionsPath;
    siblingPath(module.moduleFileName, kCabOptionsFileName, cabOptionsPath);
    module.cabOptions = readCabOptions(cabOptionsPath);
}

PLUGIN_API int32_t GetPluginVersion()
{
    return 0x20000;
}

PLUGIN_API void Initialize()
{
    module.trainState = TrainState{};
    module.circuit.start();
    module.meterTimers = CabMeterTimers{};
    module.powerPanelOn = false;
}

// The circuit's frame and the cab step are inlined here: the build optimises
// the module's layers together at link time.
PLUGIN_API MC_FLATTEN HandleSet Elapse(TrainState state, int32_t* panel, int32_t* /*sound*/)
{
    // Time may stand still or jump back when the host pauses or rewinds; the
    // difference is taken modulo 2^32, as 32-bit times wrap.
    const int32_t elapsed
        = static_cast<int32_t>(static_cast<uint32_t>(state.time) - static_cast<uint32_t>(module.trainState.time));
    module.frameDelta = elapsed > 0 ? elapsed : 0;
    module.trainState = state;
    // A host that passes no panel keeps the panel's last reading and gets no cab outputs.
    if (panel != nullptr)
        module.powerPanelOn = readPanel(panel, module.cabOptions.powerPanelIndex) != 0;

    module.circuit.update();

    // No traction circuit ready anywhere in the train: the reverser is held in neutral.
    module.handlesOut = module.handlesIn;
    if (module.circuit.tractionCircuitCount == 0)
        module.handlesOut.reverser = 0;

    if (panel != nullptr)
        updateCabPanel(module.circuit, module.cabOptions, module.meterTimers, panel);
    return module.handlesOut;
}

PLUGIN_API void SetPower(int32_t notch)
{
    module.handlesIn.power = notch;
}

PLUGIN_API void SetBrake(int32_t notch)
{
    module.handlesIn.brake = notch;
}

PLUGIN_API void SetReverser(int32_t position)
{
    module.handlesIn.reverser = position;
}

// Calls the host makes that this circuit has no use for.
PLUGIN_API void Dispose() { }
PLUGIN_API void SetVehicleSpec() { }
PLUGIN_API void HornBlow() { }
PLUGIN_API void DoorOpen() { }
PLUGIN_API void DoorClose() { }
PLUGIN_API void SetSignal() { }
