// The module's variables: everything that carries over from one host call to
// the next, in one object in static storage from load to unload. A program
// that links the module in resets all of it with one assignment. The compiler
// builds it, so that no code of the module runs before the platform's load notice.
#pragma once

#include <cstdint>

#include "api/plugin_api.h"
#include "cab/cab_panel.h"
#include "circuit/main_circuit.h"
#include "config/ini_files.h"

struct ModuleState {
    HandleSet handlesIn{}; // latest lever positions from the host
    HandleSet handlesOut{}; // the set returned by the current Elapse
    TrainState trainState{}; // copy of the latest frame's vehicle state
    int32_t frameDelta = 0; // milliseconds since the previous frame, never negative
    bool powerPanelOn = false;

    CabOptions cabOptions; // from OLM_CT.ini at Load
    CabMeterTimers meterTimers; // the cab panel's voltmeter timers

    NativePath moduleFileName; // from the platform at attach
    MainCircuit circuit;
};

extern constinit ModuleState module;

// The platform's notice that the module has been loaded: learn the module's
// own file name and link the circuit to the module's variables.
void moduleAttach();
