// The cab's view of the circuit: changeover lamps, breaker and line-relay
// indications, the code display and the two line voltmeters.
#pragma once

#include <cstdint>

// Panel indices the cab step writes.
namespace cab {
constexpr int32_t kAcMeterLamp = 60;
constexpr int32_t kDcMeterLamp = 61;
constexpr int32_t kCodeFirst = 62; // 62, 63, 64: the code display's three positions
constexpr int32_t kAcDigitsOn = 65;
constexpr int32_t kAcDigitFirst = 66; // 66, 67, 68
constexpr int32_t kDcDigitsOn = 69;
constexpr int32_t kDcDigitFirst = 70; // 70, 71, 72
constexpr int32_t kCodeLamp = 73;
constexpr int32_t kAcNeedle = 74;
constexpr int32_t kDcNeedle = 75;
constexpr int32_t kBreakerNotAllClosed = 76;
constexpr int32_t kLineRelayDropped = 77;
constexpr int32_t kBreakerState = 80;
constexpr int32_t kAcLamp = 82;
constexpr int32_t kDcLamp = 83;

// The digit value that leaves a position dark.
constexpr int32_t kBlank = 10;
} // namespace cab

// Writes the frame's cab outputs into the host's panel array, after the
// circuit's update. The needles' positions are read back from the panel.
void updateCabPanel(int32_t* panel);
