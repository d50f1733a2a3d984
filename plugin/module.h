// The module's variables: everything that carries over from one host call to
// the next lives here, in static storage, from load to unload.
#pragma once

#include <cstdint>
#include <filesystem>

#include "api/plugin_api.h"
#include "circuit/main_circuit.h"

extern HandleSet handlesIn; // latest lever positions from the host
extern HandleSet handlesOut; // the set returned by the current Elapse
extern TrainState trainState; // copy of the latest frame's vehicle state
extern int32_t frameDelta; // milliseconds since the previous frame, never negative
extern bool powerPanelOn;

// From OLM_CT.ini at Load.
extern int32_t powerPanelIndex;
extern int32_t changeoverGuidanceIndex;
extern bool meterDelay;
extern bool acDcMeters;

// Voltmeter timers of the cab panel.
extern int32_t acMeterRefreshTimer;
extern int32_t acMeterEaseTimer;
extern int32_t dcMeterEaseTimer;
extern int32_t dcMeterRefreshTimer;

extern std::filesystem::path moduleFileName;
extern MainCircuit circuit;

// The platform's notice that the module has been loaded: learn the module's
// own file name and link the circuit to the module's variables.
void moduleAttach();

// The panel value at `index`, or 0 for an index outside the host's array.
inline int32_t readPanel(const int32_t* panel, int32_t index)
{
    return index >= 0 && index < kPanelSize ? panel[index] : 0;
}
