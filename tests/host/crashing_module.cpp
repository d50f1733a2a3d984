// A plug-in that dies in Elapse of the signal whose number the host put at
// panel 200, calls _exit with the status at panel 201, never returns when
// panel 202 is set, or writes through a null pointer when panel 203 is set, to
// see what a run that crashes or hangs leaves behind.
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstdint>
#include <thread>

#include "api/plugin_api.h"

PLUGIN_API void Load() { }
PLUGIN_API void Dispose() { }
PLUGIN_API int32_t GetPluginVersion()
{
    return 0x20000;
}
PLUGIN_API void SetVehicleSpec() { }
PLUGIN_API void Initialize() { }
PLUGIN_API HandleSet Elapse(TrainState, int32_t* panel, int32_t*)
{
    if (panel != nullptr && panel[200] != 0)
        std::raise(panel[200]);
    if (panel != nullptr && panel[203] != 0)
        *static_cast<volatile int32_t*>(nullptr) = 1; // a fault of its own, as a corrupted plug-in makes one
    if (panel != nullptr && panel[201] != 0)
        ::_exit(panel[201]);
    while (panel != nullptr && panel[202] != 0)
        std::this_thread::sleep_for(std::chrono::hours(1));
    return HandleSet{0, 0, 0, 2};
}
PLUGIN_API void SetPower(int32_t) { }
PLUGIN_API void SetBrake(int32_t) { }
PLUGIN_API void SetReverser(int32_t) { }
PLUGIN_API void KeyDown(int32_t) { }
PLUGIN_API void KeyUp(int32_t) { }
PLUGIN_API void HornBlow() { }
PLUGIN_API void DoorOpen() { }
PLUGIN_API void DoorClose() { }
PLUGIN_API void SetSignal() { }
PLUGIN_API void SetBeaconData(BeaconReport) { }
