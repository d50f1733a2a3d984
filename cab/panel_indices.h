// Panel indices the cab step writes, and the digit value that leaves a
// position dark: all a program that only reads the panel needs of the cab.
#pragma once

#include <cstdint>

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
