#include "harness/static_module.h"

#include "harness/files.h"
#include "plugin/module.h"

void reloadStaticModule(const std::filesystem::path& folder)
{
    handlesIn = HandleSet{};
    handlesOut = HandleSet{};
    trainState = TrainState{};
    frameDelta = 0;
    powerPanelOn = false;
    powerPanelIndex = 0;
    changeoverGuidanceIndex = 0;
    meterDelay = false;
    acDcMeters = false;
    acMeterRefreshTimer = 0;
    acMeterEaseTimer = 0;
    dcMeterEaseTimer = 0;
    dcMeterRefreshTimer = 0;
    circuit = MainCircuit{};
    moduleAttach();
    // Linked in, the module would find itself in the program's folder.
    moduleFileName = folder / "MainCircuit.so";
    circuit.moduleFileName = moduleFileName;
}

PluginExports staticModuleExports()
{
    return PluginExports{Load, Dispose, GetPluginVersion, SetVehicleSpec, Initialize, Elapse, SetPower, SetBrake,
        SetReverser, KeyDown, KeyUp, HornBlow, DoorOpen, DoorClose, SetSignal, SetBeaconData};
}

void startFourUnitRun(const std::filesystem::path& folder)
{
    writeWholeFile(folder / "MainCircuit.ini", "[unit]\nUnitCount=4\n");
    reloadStaticModule(folder);
    Load();
    SetVehicleSpec();
    SetReverser(1);
    SetPower(1);
    Initialize();
}
