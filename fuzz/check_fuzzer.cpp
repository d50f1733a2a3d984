// Arbitrary bytes as a vehicle's OLM_CT.ini or MainCircuit.ini: plugin-host
// check must neither crash nor hang, its report must be one line per entry
// with no raw control character, and every value it prints must be the one
// the module's reader and conversions give for the same bytes.
#include <charconv>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>

#include "config/ini_files.h"
#include "config/ini_reader.h"
#include "tools/plugin-host/check/check.h"

namespace {

void check(bool holds)
{
    // An abort ends the run as a crash, so libFuzzer keeps the input; unlike assert it also works
    // in builds with NDEBUG.
    if (!holds)
        std::abort();
}

const std::filesystem::path& vehicleFolder()
{
    // Initialised on the first call only, so every input in this process reuses the same folder.
    static const std::filesystem::path folder = [] {
        std::filesystem::path path = std::filesystem::temp_directory_path() / "mc-fuzz-check";
        std::filesystem::create_directories(path);
        return path;
    }();
    return folder;
}

// The reference points into the report, which must outlive it. A key missing from the report
// aborts, so each lookup also checks that the key is listed.
const KeyReading& keyOf(const FolderReport& report, ConfigKeyId id)
{
    for (const FileReport& file : report.files)
        for (const KeyReading& key : file.keys)
            if (key.id == id)
                return key;
    std::abort();
}

uint32_t readInteger(const std::string& bytes, ConfigKeyId id, bool present)
{
    // With the file absent the reader isn't called and the key's default stands in, cast to the
    // same unsigned type that readInt returns.
    const ConfigKey& key = kConfigKeys[id];
    return present ? ini::readInt(bytes, key.section, key.key, key.defaultValue)
                   : static_cast<uint32_t>(key.defaultValue);
}

double readOffset(const std::string& bytes, ConfigKeyId id, bool present)
{
    const ConfigKey& key = kConfigKeys[id];
    return parseDecimal(present ? ini::readString(bytes, key.section, key.key, key.defaultText) : key.defaultText);
}

void checkCabOptions(const FolderReport& report, const std::string& bytes, bool present)
{
    // Compared as signed text: 4294967295 in the file reads as 0xFFFFFFFF and must be shown as
    // "-1".
    for (const ConfigKeyId id : {kPowerPanelKey, kChangeoverGuidanceKey})
        check(keyOf(report, id).value == std::to_string(static_cast<int32_t>(readInteger(bytes, id, present))));
    // Any nonzero number counts as on, 2 and -1 included.
    for (const ConfigKeyId id : {kMeterDelayKey, kAcDcMetersKey})
        check(keyOf(report, id).value == (readInteger(bytes, id, present) != 0 ? "on" : "off"));
}

void checkTrainLayout(const FolderReport& report, const std::string& bytes, bool present)
{
    const int32_t units = clampUnitCount(readInteger(bytes, kUnitCountKey, present));
    check(keyOf(report, kUnitCountKey).value == std::to_string(units));
    for (int32_t slot = 0; slot < 4; ++slot) {
        // Relies on the four PanDist ids following one another from kPanDist1Key.
        const auto id = static_cast<ConfigKeyId>(kPanDist1Key + slot);
        const std::string& printed = keyOf(report, id).value;
        // With a unit count of 2, slots 0 and 1 must be marked as read and slots 2 and 3 as not
        // read; the values of the latter aren't compared.
        check(keyOf(report, id).read == (slot < units));
        if (slot >= units)
            continue;
        double value = 0.0;
        const auto parsed = std::from_chars(printed.data(), printed.data() + printed.size(), value);
        // The whole printed text must be one number, with nothing left over behind it.
        check(parsed.ec == std::errc() && parsed.ptr == printed.data() + printed.size());
        const double expected = readOffset(bytes, id, present);
        // Compares bits, so the printed text must give back the exact double; == would let -0.0
        // pass for 0.0.
        check(std::memcmp(&value, &expected, sizeof value) == 0);
    }
}

// The line check shows for a key is the one the reader takes its value from.
void checkLinesFound(const FolderReport& report, const std::string& bytes, ConfigFile file)
{
    const std::string text = ini::profileText(bytes);
    for (int32_t id = 0; id < kConfigKeyCount; ++id) {
        const ConfigKey& key = kConfigKeys[id];
        if (key.file != file)
            continue;
        const KeyReading& shown = keyOf(report, static_cast<ConfigKeyId>(id));
        const std::optional<std::string_view> raw = ini::findRawValue(text, key.section, key.key);
        check(raw.has_value() == (shown.line != 0 && shown.withEquals));
    }
}

// One line per key, finding and heading: a newline or control character
// from the file must never reach the terminal.
void checkText(const std::string& text)
{
    for (const char c : text)
        check(c == '\n' || static_cast<unsigned char>(c) >= 0x20);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size == 0)
        return 0;
    // The lowest bit of the first byte picks the file and the rest is its content; a single byte
    // gives an empty file.
    const bool cabOptions = (data[0] & 1) != 0;
    const std::string bytes(reinterpret_cast<const char*>(data + 1), size - 1);
    const std::filesystem::path& folder = vehicleFolder();
    // Both go, since a file left by the previous input would be read where this one expects
    // defaults.
    std::filesystem::remove(folder / kCabOptionsFileName);
    std::filesystem::remove(folder / kTrainLayoutFileName);
    // The temporary stream closes at the end of this statement, so the bytes are on file before
    // the check reads them. Binary mode keeps line ends as they came.
    std::ofstream(folder / (cabOptions ? kCabOptionsFileName : kTrainLayoutFileName), std::ios::binary)
        .write(bytes.data(), static_cast<std::streamsize>(bytes.size()));

    const FolderReport report = checkVehicleFolder(folder);
    check(report.problem.empty());
    checkCabOptions(report, bytes, cabOptions);
    checkTrainLayout(report, bytes, !cabOptions);
    checkLinesFound(report, bytes, cabOptions ? ConfigFile::CabOptions : ConfigFile::TrainLayout);
    checkText(formatCheckText(report));
    check(!formatCheckJson({report}).empty());
    return 0;
}
