/*
 * Opens a plug-in binary and fills a table of function pointers by export name. The table is built
 * locally and stored once every name has been found, so after a failed open the pointers are null
 * and the library is closed again.
 */
#include "harness/plugin_library.h"

#include <cstring>

const char* const kPluginExportNames[16] = {
    "Load",
    "Dispose",
    "GetPluginVersion",
    "SetVehicleSpec",
    "Initialize",
    "Elapse",
    "SetPower",
    "SetBrake",
    "SetReverser",
    "KeyDown",
    "KeyUp",
    "HornBlow",
    "DoorOpen",
    "DoorClose",
    "SetSignal",
    "SetBeaconData",
};

namespace {

template <typename Function>
bool resolve(const harness::LoadedLibrary& library, const char* name, Function& slot, std::string& error)
{
    // The address is copied bytewise because data and function pointers have no portable direct
    // cast; the assertion makes sure that the sizes match.
    void* address = library.symbol(name);
    if (address == nullptr) {
        error = std::string("export '") + name + "' not found";
        return false;
    }
    static_assert(sizeof(Function) == sizeof(void*));
    std::memcpy(&slot, &address, sizeof slot);
    return true;
}

} // namespace

bool PluginLibrary::open(const std::filesystem::path& file, std::string& error)
{
    close();
    if (!library_.open(file, error))
        return false;
    PluginExports e;
    const char* const* name = kPluginExportNames;
    // The && chain runs left to right and stops at the first failure, so each name meets its own
    // field and the error names the first missing export. The order here must match
    // kPluginExportNames.
    const bool ok = resolve(library_, *name++, e.Load, error) && resolve(library_, *name++, e.Dispose, error)
        && resolve(library_, *name++, e.GetPluginVersion, error) && resolve(library_, *name++, e.SetVehicleSpec, error)
        && resolve(library_, *name++, e.Initialize, error) && resolve(library_, *name++, e.Elapse, error)
        && resolve(library_, *name++, e.SetPower, error) && resolve(library_, *name++, e.SetBrake, error)
        && resolve(library_, *name++, e.SetReverser, error) && resolve(library_, *name++, e.KeyDown, error)
        && resolve(library_, *name++, e.KeyUp, error) && resolve(library_, *name++, e.HornBlow, error)
        && resolve(library_, *name++, e.DoorOpen, error) && resolve(library_, *name++, e.DoorClose, error)
        && resolve(library_, *name++, e.SetSignal, error) && resolve(library_, *name++, e.SetBeaconData, error);
    if (!ok) {
        library_.close();
        return false;
    }
    exports_ = e;
    return true;
}

void PluginLibrary::close()
{
    library_.close();
    exports_ = PluginExports{};
}
