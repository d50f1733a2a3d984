// Every key of the two INI files beside the module, with its default. Loading,
// the defaults and the check report of the stand-in host all read this table.
#pragma once

#include <cstdint>
#include <string_view>

enum class ConfigFile : uint8_t { CabOptions, TrainLayout };

inline constexpr const char* kCabOptionsFileName = "OLM_CT.ini";
inline constexpr const char* kTrainLayoutFileName = "MainCircuit.ini";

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

// The table's order is the enum's: each row names its own id, so that a row
// left out or moved fails the build instead of reading zeros.
struct ConfigKey {
    ConfigKeyId id; // the row's own place in the table, checked below
    ConfigFile file;
    const char* section;
    const char* key;
    bool isText; // read as text and converted to a decimal number, else read as an integer
    int32_t defaultValue; // for integer keys
    const char* defaultText; // for text keys
    const char* meaning;
};

inline constexpr ConfigKey kConfigKeys[kConfigKeyCount] = {
    {kPowerPanelKey, ConfigFile::CabOptions, "Index", "PPwr", false, 2, nullptr,
        "panel index that enables the wayside changeover command (beacon 704)"},
    {kChangeoverGuidanceKey, ConfigFile::CabOptions, "Index", "TimsADCg", false, 248, nullptr,
        "panel index of the changeover guidance value (1 = DC, 2 = AC)"},
    {kMeterDelayKey, ConfigFile::CabOptions, "Meter", "Delay", false, 1, nullptr,
        "non-zero: voltmeter needles ease towards a new reading"},
    {kAcDcMetersKey, ConfigFile::CabOptions, "Meter", "ACDC", false, 1, nullptr,
        "non-zero: separate AC and DC voltmeters; 0: one common reading"},
    {kUnitCountKey, ConfigFile::TrainLayout, "unit", "UnitCount", false, 2, nullptr,
        "number of units, clamped to 1..4"},
    {kPanDist1Key, ConfigFile::TrainLayout, "unit", "PanDist1", true, 0, "60.0",
        "metres from the train's reference point back to unit 1's pantograph"},
    {kPanDist2Key, ConfigFile::TrainLayout, "unit", "PanDist2", true, 0, "160.0",
        "metres back to unit 2's pantograph (2 units or more)"},
    {kPanDist3Key, ConfigFile::TrainLayout, "unit", "PanDist3", true, 0, "260.0",
        "metres back to unit 3's pantograph (3 units or more)"},
    {kPanDist4Key, ConfigFile::TrainLayout, "unit", "PanDist4", true, 0, "360.0",
        "metres back to unit 4's pantograph (4 units)"},
};

constexpr bool rowsFollowTheEnum()
{
    for (int32_t id = 0; id < kConfigKeyCount; ++id) {
        const ConfigKey& row = kConfigKeys[id];
        if (row.id != id || row.section == nullptr || row.key == nullptr || row.meaning == nullptr)
            return false;
        if (row.isText && row.defaultText == nullptr)
            return false;
    }
    return true;
}
static_assert(rowsFollowTheEnum(), "a row of kConfigKeys is missing, out of order or incomplete");

// The pantograph offset key of unit `unit` (0 for the leading unit).
constexpr ConfigKeyId panDistKey(int32_t unit)
{
    return static_cast<ConfigKeyId>(kPanDist1Key + unit);
}

// The four PanDist rows follow one another in unit order, so panDistKey may count.
constexpr bool isPanDistRow(int32_t unit)
{
    const ConfigKey& row = kConfigKeys[panDistKey(unit)];
    const char name[] = {'P', 'a', 'n', 'D', 'i', 's', 't', static_cast<char>('1' + unit), '\0'};
    return row.file == ConfigFile::TrainLayout && row.isText && std::string_view(row.key) == name;
}
static_assert(isPanDistRow(0) && isPanDistRow(1) && isPanDistRow(2) && isPanDistRow(3));
static_assert(panDistKey(3) == kPanDist4Key);
