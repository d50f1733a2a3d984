// The journeys of journeys.h through a module loaded on this platform, the
// trace written as the host built for the Microsoft ABI writes it, so that
// the two compare byte for byte. The module is copied into FOLDER, beside the
// INI files the journeys write.
// Usage: msvc_host_journeys MODULE FOLDER TRACE_FILE [--full]
// (--full: with every line of the needle probes)
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include "harness/plugin_library.h"
#include "harness/private_module.h"
#include "tests/msvc_host/journeys.h"

namespace {

// The opaque context of every callback below: main passes its address in McHost, and each callback
// casts the pointer back. Main has to fill all three members before the journeys start.
struct Driver {
    PluginExports module;
    std::filesystem::path folder;
    std::ofstream trace;
};

// Serves the exports that take no argument or a single integer; beacon and elapse have callbacks
// of their own. The value is dropped for exports without an argument, and the result is 0 except
// for the version query.
int32_t call(void* context, int32_t exportIndex, int32_t value)
{
    const PluginExports& module = static_cast<Driver*>(context)->module;
    switch (exportIndex) {
    case kMcLoad:
        module.Load();
        break;
    case kMcDispose:
        module.Dispose();
        break;
    case kMcGetPluginVersion:
        return module.GetPluginVersion();
    case kMcSetVehicleSpec:
        module.SetVehicleSpec();
        break;
    case kMcInitialize:
        module.Initialize();
        break;
    case kMcSetPower:
        module.SetPower(value);
        break;
    case kMcSetBrake:
        module.SetBrake(value);
        break;
    case kMcSetReverser:
        module.SetReverser(value);
        break;
    case kMcKeyDown:
        module.KeyDown(value);
        break;
    case kMcKeyUp:
        module.KeyUp(value);
        break;
    case kMcHornBlow:
        module.HornBlow();
        break;
    case kMcDoorOpen:
        module.DoorOpen();
        break;
    case kMcDoorClose:
        module.DoorClose();
        break;
    case kMcSetSignal:
        module.SetSignal();
        break;
    default:
        // An unknown index ends the whole process, since a returned 0 would pass for a normal
        // result. std::exit does not destroy main's locals, so trace text still in the stream's
        // buffer may be lost.
        std::fprintf(stderr, "journey calls export %d, which takes no single integer\n", exportIndex);
        std::exit(2);
    }
    return 0;
}

void beacon(void* context, McBeacon beacon)
{
    // Filled by position, so the order here has to follow the fields of BeaconReport.
    static_cast<Driver*>(context)->module.SetBeaconData(
        BeaconReport{beacon.type, beacon.unused1, beacon.unused2, beacon.payload});
}

McHandles elapse(void* context, McTrainState state, int32_t* panel, int32_t* sound)
{
    // Value-initialised, so a field of TrainState that is not copied below reaches the module as
    // zero rather than as stack contents.
    TrainState moduleState{};
    moduleState.location = state.location;
    moduleState.speed = state.speed;
    moduleState.time = state.time;
    const HandleSet out = static_cast<Driver*>(context)->module.Elapse(moduleState, panel, sound);
    return McHandles{out.brake, out.power, out.reverser, out.extraValue};
}

void writeIni(void* context, const char* fileName, const char* text)
{
    // The temporary stream is destroyed at the end of this statement, which flushes and closes the
    // file before the journey goes on to a call that may read it. Binary mode keeps the line ends
    // exactly as given.
    std::ofstream(static_cast<Driver*>(context)->folder / fileName, std::ios::binary | std::ios::trunc) << text;
}

void writeTrace(void* context, const char* text, int32_t length)
{
    // Writes by length, not up to a terminator. A failed write stays recorded in the stream's
    // state, which main checks once at the end.
    static_cast<Driver*>(context)->trace.write(text, length);
}

} // namespace

int main(int argc, char** argv)
{
    // A fifth argument other than --full leaves this false and leads to the usage message.
    const bool full = argc == 5 && std::string(argv[4]) == "--full";
    if (argc != 4 && !full) {
        std::fprintf(stderr, "usage: msvc_host_journeys MODULE FOLDER TRACE_FILE [--full]\n");
        return 2;
    }
    Driver driver;
    driver.folder = argv[2];
    std::filesystem::create_directories(driver.folder);
    const std::filesystem::path copy = driver.folder / std::filesystem::path(argv[1]).filename();
    std::filesystem::copy_file(argv[1], copy, std::filesystem::copy_options::overwrite_existing);
    // A recorder takes the real module along.
    if (const std::filesystem::path real = realModuleBeside(argv[1]); std::filesystem::exists(real))
        std::filesystem::copy_file(real, realModuleBeside(copy), std::filesystem::copy_options::overwrite_existing);
    PluginLibrary library;
    std::string error;
    if (!library.open(copy, error)) {
        std::fprintf(stderr, "cannot load %s: %s\n", copy.string().c_str(), error.c_str());
        return 2;
    }
    driver.module = library.exports();
    driver.trace.open(argv[3], std::ios::binary | std::ios::trunc);
    McHost host{&driver, call, beacon, elapse, writeIni, writeTrace};
    // Static storage starts both arrays at zero, so the first frame sees the same contents on
    // every run.
    static int32_t panel[kMcPanelSize];
    static int32_t sound[kMcPanelSize];
    mcRunAllJourneys(&host, panel, sound, full ? 1 : 0);
    // Closing flushes the last buffered text, so the check has to come after it: it then covers a
    // failed open, a failed write and a failed flush alike.
    driver.trace.close();
    if (!driver.trace) {
        std::fprintf(stderr, "cannot write %s\n", argv[3]);
        return 2;
    }
    return 0;
}
