// Reading OLM_CT.ini and MainCircuit.ini, and where they are looked up.
#pragma once

#include <array>
#include <cstdint>
#include <string_view>

#include "config/config_keys.h"
#include "platform/platform.h"

using platform::NativePath;

struct CabOptions {
    int32_t powerPanelIndex = 0;
    int32_t changeoverGuidanceIndex = 0;
    bool meterDelay = false;
    bool acDcMeters = false;
};

// The folder of the module file: its name up to and including the last
// separator (on Windows `\` or `/`, on POSIX `/`), or empty when there is none.
void moduleFolder(const NativePath& moduleFileName, NativePath& folder);
// The file `name` beside the module: the module's last path component replaced
// by `name`. Empty, so that the reads give the defaults, when the module's own
// name is unknown or the result would be too long.
void siblingPath(const NativePath& moduleFileName, std::string_view name, NativePath& path);

// The unit count as the train uses it: unsigned, so a value with its top bit set gives 4.
int32_t clampUnitCount(uint32_t value);
// A decimal number at the start of `text`: leading blanks, an optional sign,
// digits with an optional fraction and exponent. The decimal point is always a
// full stop; text that does not begin with a number gives 0.0.
double parseDecimal(std::string_view text);
// The same, with where the number ends: 0 when there is none.
struct DecimalText {
    double value = 0.0;
    size_t end = 0;
};
DecimalText scanDecimal(std::string_view text);

// Each reads its file once, all keys together, through the platform's profile reads.
CabOptions readCabOptions(const NativePath& iniPath);
// Sets `unitCount` and the offsets of the units it covers; slots beyond it keep their values.
void readTrainLayout(const NativePath& iniPath, int32_t& unitCount, std::array<double, 4>& pantographOffset);
