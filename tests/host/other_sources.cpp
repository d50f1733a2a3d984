// A plug-in with all sixteen exports that is not built from this tree's
// sources: it hands the levers back untouched and writes nothing to the panel.
#include <stdint.h>

#if defined(_WIN32)
#define EXPORTED extern "C" __declspec(dllexport)
#else
#define EXPORTED extern "C" __attribute__((visibility("default")))
#endif

namespace {

// The host's records, laid out as the host lays them out.
struct TrainState {
    double location;
    float speed;
    int32_t time;
    float further[6];
};
struct Levers {
    int32_t brake, power, reverser, extraValue;
};
struct Beacon {
    int32_t type, unused1, unused2, payload;
};

Levers levers{0, 0, 0, 2};

} // namespace

EXPORTED void Load() { }
EXPORTED void Dispose() { }
EXPORTED int32_t GetPluginVersion()
{
    return 0x20000;
}
EXPORTED void SetVehicleSpec() { }
EXPORTED void Initialize() { }
EXPORTED Levers Elapse(TrainState /*state*/, int32_t* /*panel*/, int32_t* /*sound*/)
{
    return levers;
}
EXPORTED void SetPower(int32_t notch)
{
    levers.power = notch;
}
EXPORTED void SetBrake(int32_t notch)
{
    levers.brake = notch;
}
EXPORTED void SetReverser(int32_t position)
{
    levers.reverser = position;
}
EXPORTED void KeyDown(int32_t) { }
EXPORTED void KeyUp(int32_t) { }
EXPORTED void HornBlow() { }
EXPORTED void DoorOpen() { }
EXPORTED void DoorClose() { }
EXPORTED void SetSignal() { }
EXPORTED void SetBeaconData(Beacon /*beacon*/) { }
