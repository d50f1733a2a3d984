// Every key of the two INI files beside the module, with its default. Loading,
// the defaults and the check report of the stand-in host all read this table.
#pragma once

#include <cstdint>

enum class ConfigFile : uint8_t { CabOptions, TrainLayout };

inline constexpr const char* kCabOptionsFileName = "OLM_CT.ini";
inline constexpr const char* kTrainLayoutFileName = "MainCircuit.ini";

struct ConfigKey {
    ConfigFile file;
    const char* section;
    const char* key;
    bool isText; // read as text and converted to a decimal number, else read as an integer
    int32_t defaultValue; // for integer keys
    const char* defaultText; // for text keys
    const char* meaning;
};

enum ConfigKeyId : int32_t {
    kPowerPanelKey,
    kChangeoverGuidanceKey,
    kMeterDelayKey,
    kAcDcMetersKey,
    kUnitCountKey,
    kPanDist1Key,
    kPanDist2Key,
    kPanDist3Key,
    kPanDist4Key,
    kConfigKeyCount,
};

inline constexpr ConfigKey kConfigKeys[kConfigKeyCount] = {
    {ConfigFile::CabOptions, "Index", "PPwr", false, 2, nullptr,
        "panel index that enables the wayside changeover command (beacon 704)"},
    {ConfigFile::CabOptions, "Index", "TimsADCg", false, 248, nullptr,
        "panel index of the changeover guidance value (1 = DC, 2 = AC)"},
    {ConfigFile::CabOptions, "Meter", "Delay", false, 1, nullptr,
        "non-zero: voltmeter needles ease towards a new reading"},
    {ConfigFile::CabOptions, "Meter", "ACDC", false, 1, nullptr,
        "non-zero: separate AC and DC voltmeters; 0: one common reading"},
    {ConfigFile::TrainLayout, "unit", "UnitCount", false, 2, nullptr, "number of units, clamped to 1..4"},
    {ConfigFile::TrainLayout, "unit", "PanDist1", true, 0, "60.0",
        "metres from the train's reference point back to unit 1's pantograph"},
    {ConfigFile::TrainLayout, "unit", "PanDist2", true, 0, "160.0",
        "metres back to unit 2's pantograph (2 units or more)"},
    {ConfigFile::TrainLayout, "unit", "PanDist3", true, 0, "260.0",
        "metres back to unit 3's pantograph (3 units or more)"},
    {ConfigFile::TrainLayout, "unit", "PanDist4", true, 0, "360.0", "metres back to unit 4's pantograph (4 units)"},
};
