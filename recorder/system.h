// What the recorder asks of the operating system: its own name, the real
// module, new files that never replace an old one, a clock, and the user's
// folder for application state. Fixed buffers only, nothing thrown; the
// Windows side is the only file that sees <windows.h>.
#pragma once

#include <cstddef>
#include <cstdint>

#include "api/plugin_api.h"
#include "platform/platform.h"

namespace recorder {

using platform::NativePath;

// The real module's sixteen exports.
struct RealExports {
    void (*Load)();
    void (*Dispose)();
    int32_t (*GetPluginVersion)();
    void (*SetVehicleSpec)();
    void (*Initialize)();
    HandleSet (*Elapse)(TrainState, int32_t*, int32_t*);
    void (*SetPower)(int32_t);
    void (*SetBrake)(int32_t);
    void (*SetReverser)(int32_t);
    void (*KeyDown)(int32_t);
    void (*KeyUp)(int32_t);
    void (*HornBlow)();
    void (*DoorOpen)();
    void (*DoorClose)();
    void (*SetSignal)();
    void (*SetBeaconData)(BeaconReport);
};

// A short message in fixed storage, ASCII or UTF-8.
struct Message {
    char text[512] = {};
    size_t length = 0;
    void add(const char* more);
    void add(const NativePath& path); // in UTF-8
    void addNumber(uint64_t value);
};

// Loads `file` and resolves the sixteen exports; false with the reason added to `why`.
bool loadModule(const NativePath& file, RealExports& exports, Message& why);
void unloadModule();
bool fileExists(const NativePath& file);
uint64_t fileSize(const NativePath& file);

// A file created afresh for writing: never through an existing name.
enum class Created : uint8_t { Created, Exists, Refused };
Created createNewFile(const NativePath& file, intptr_t& handle, Message& why);
// All of `size` bytes, or false (a full disk, a file too large).
bool writeAll(intptr_t handle, const void* bytes, size_t size, Message& why);
void closeFile(intptr_t handle);
// A text file replaced whole, for the message that the real module is missing.
void writeTextFile(const NativePath& file, const char* text, size_t size);

// A regular file of at most `room` bytes read whole.
enum class Read : uint8_t { Read, Missing, Unreadable };
Read readSmallFile(const NativePath& file, uint8_t* into, size_t room, size_t& size);

// Milliseconds from some fixed point; cheap enough for every few frames.
uint64_t monotonicMilliseconds();
struct CivilTime {
    int32_t year, month, day, hour, minute, second;
};
CivilTime utcNow();
// The user's folder for journals when the module's own cannot take one,
// created if need be: %LOCALAPPDATA%\MainCircuit\journals on Windows,
// $XDG_STATE_HOME/MainCircuit/journals (else ~/.local/state/...) elsewhere.
bool userJournalFolder(NativePath& folder);
// A folder named by the environment, with a separator at its end; false when unset.
bool environmentFolder(const char* name, NativePath& folder);
// A decimal number from the environment, or `otherwise`.
uint64_t environmentNumber(const char* name, uint64_t otherwise);

} // namespace recorder
