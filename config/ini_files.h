// Reading OLM_CT.ini and MainCircuit.ini, and where they are looked up.
#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <string_view>

#include "config/config_keys.h"

struct CabOptions {
    int32_t powerPanelIndex = 0;
    int32_t changeoverGuidanceIndex = 0;
    bool meterDelay = false;
    bool acDcMeters = false;
};

// The folder of the module file: its name up to and including the last
// separator (on Windows `\` or `/`, on POSIX `/`), or empty when there is none.
std::filesystem::path moduleFolder(const std::filesystem::path& moduleFileName);
// The file `name` beside the module: the module's last path component replaced by `name`.
std::filesystem::path siblingPath(const std::filesystem::path& moduleFileName, std::string_view name);

// One key as the platform's profile functions read it: the unsigned integer
// for integer keys, the text for text keys.
uint32_t readIntegerKey(const std::filesystem::path& iniPath, ConfigKeyId id);
std::string readTextKey(const std::filesystem::path& iniPath, ConfigKeyId id);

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

CabOptions readCabOptions(const std::filesystem::path& iniPath);
// Sets `unitCount` and the offsets of the units it covers; slots beyond it keep their values.
void readTrainLayout(const std::filesystem::path& iniPath, int32_t& unitCount, std::array<double, 4>& pantographOffset);
