/*
 * Resets and drives the module linked into this program: a reload replaces its one static state,
 * attaches it and points its file names into a chosen folder, and its functions are handed out as
 * a table.
 */
#include "harness/static_module.h"

#include "harness/by_path.h"
#include "harness/files.h"
#include "plugin/module.h"

void reloadStaticModule(const std::filesystem::path& folder)
{
    module = ModuleState{};
    moduleAttach();
    // Comes after the attach, which sets the file name itself and would undo an earlier placing.
    placeStaticModule(folder);
}

void placeStaticModule(const std::filesystem::path& folder)
{
    // Linked in, the module would find itself in the program's folder.
    module.moduleFileName = platform::nativePath(folder / "MainCircuit.so");
    module.circuit.moduleFileName = module.moduleFileName;
}

PluginExports staticModuleExports()
{
    return PluginExports{Load, Dispose, GetPluginVersion, SetVehicleSpec, Initialize, Elapse, SetPower, SetBrake,
        SetReverser, KeyDown, KeyUp, HornBlow, DoorOpen, DoorClose, SetSignal, SetBeaconData};
}

void startFourUnitRun(const std::filesystem::path& folder)
{
    // Written before Load, so that the module can find it in the folder.
    writeWholeFile(folder / "MainCircuit.ini", "[unit]\nUnitCount=4\n");
    reloadStaticModule(folder);
    Load();
    SetVehicleSpec();
    SetReverser(1);
    SetPower(1);
    Initialize();
}

PluginExports linkedInExports()
{
    return PluginExports{Load, Dispose, GetPluginVersion, SetVehicleSpec, Initialize, Elapse, SetPower, SetBrake,
        SetReverser, KeyDown, KeyUp, HornBlow, DoorOpen, DoorClose, SetSignal, SetBeaconData};
}
