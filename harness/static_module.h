// The module linked into the program itself rather than loaded from a copy,
// so that a run can look at the circuit and the module's variables after
// every frame. Its state is static: one module per process, reset as one object.
#pragma once

#include <filesystem>
#include <string>

#include "harness/plugin_library.h"

// Every module variable and the circuit as the platform leaves them just after
// loading, with the module's file name in `folder`, where it looks for its INI files.
void reloadStaticModule(const std::filesystem::path& folder);
// The module's file name, as the attach leaves it, moved into `folder`; nothing else changes.
void placeStaticModule(const std::filesystem::path& folder);

// The linked-in module's sixteen functions, to drive it as a loaded one is driven.
PluginExports staticModuleExports();

// A four-unit MainCircuit.ini in `folder`, the module reloaded from there, and
// a run started as the host starts one, the driver's reverser forward and power on.
void startFourUnitRun(const std::filesystem::path& folder);

// The exports of the module linked into this program, as a host would resolve them.
PluginExports linkedInExports();
