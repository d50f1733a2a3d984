// What must hold after every frame, whatever the host, the route or the
// vehicle folder sent. The soak run and the fuzzer check it frame by frame.
#pragma once

#include <cstdint>
#include <string>

#include "circuit/main_circuit.h"

// The first rule of the circuit that `circuit` breaks after a frame whose
// Elapse returned `returned`, described in a line; empty when all hold.
std::string firstInvariantViolation(MainCircuit& circuit, const HandleSet& returned);

// The circuit's rules, then the module's own around the frame just run with
// the module linked in: its meter timers never wrap, and of the panel only
// the cab outputs changed, each within its range. `panelBefore` is a copy of
// the panel taken just before the Elapse that returned `returned`.
std::string firstFrameViolation(const HandleSet& returned, const int32_t* panelBefore, const int32_t* panelAfter);
