// The cab's view of the circuit: changeover lamps, breaker and line-relay
// indications, the code display and the two line voltmeters.
#pragma once

#include <cstdint>

#include "cab/panel_indices.h"
#include "circuit/main_circuit.h"
#include "config/ini_files.h"

// What the cab step keeps from one frame to the next besides the panel: the
// voltmeters' timers, in milliseconds. All 0 at the start of a run.
struct CabMeterTimers {
    int32_t acMeterRefreshTimer = 0;
    int32_t acMeterEaseTimer = 0;
    int32_t dcMeterEaseTimer = 0;
    int32_t dcMeterRefreshTimer = 0;
};

// The panel value at `index`, or 0 for an index outside the host's array.
inline int32_t readPanel(const int32_t* panel, int32_t index)
{
    return index >= 0 && index < kPanelSize ? panel[index] : 0;
}

// Writes the frame's cab outputs into the host's panel array, after the
// circuit's update, as `options` (from OLM_CT.ini) ask. The frame's time and
// delta come through the circuit's links; the needles' positions are read back
// from the panel.
void updateCabPanel(MainCircuit& circuit, const CabOptions& options, CabMeterTimers& timers, int32_t* panel);
