/*
 * Changes a parsed Scenario in memory and writes nothing to disk. Vehicle files are changed
 * through the entries of `setup`, speeds and beacons through `events`, which keep their order. The
 * functions that change the scenario return false and fill `error` when they can't do what was
 * asked; the ones that return text leave the scenario as it is. setUnitCount takes its offsets
 * from the layout entry `setup` holds at that moment, so a folder meant to supply them has to be
 * set first.
 */
#include "tools/plugin-host/scenario/variants.h"

#include <algorithm>
#include <optional>
#include <string_view>
#include <system_error>

#include "config/config_keys.h"
#include "config/ini_reader.h"
#include "harness/files.h"
#include "tools/plugin-host/text/echo.h"
#include "tools/plugin-host/text/formats.h"

namespace {

// Folds only A to Z, whatever the locale. The sizes are compared first because this form of
// std::equal reads as many characters from `b` as `a` has.
bool equalsIgnoringCase(std::string_view a, std::string_view b)
{
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
        return (x >= 'A' && x <= 'Z' ? x - 'A' + 'a' : x) == (y >= 'A' && y <= 'Z' ? y - 'A' + 'a' : y);
    });
}

// A [unit] section ahead of the file's own: the first section of a name wins,
// so the file's other sections still read as before.
std::string withUnitCount(const std::string& text, int32_t units)
{
    static constexpr const char* kOffsets[] = {"PanDist1", "PanDist2", "PanDist3", "PanDist4"};
    std::string out = "[unit]\nUnitCount=" + std::to_string(units) + "\n";
    // The new section hides the file's own [unit], so offsets given there must be carried into it
    // or they would no longer be found. A key the file lacks is left out, not written empty.
    for (const char* key : kOffsets)
        if (const std::optional<std::string_view> raw = ini::findRawValue(text, "unit", key))
            out += std::string(key) + "=" + std::string(ini::valueInBuffer(*raw, 256)) + "\n";
    return out + text;
}

// The result points into `scenario.setup`, so it is good only until that vector grows or is
// replaced; null when no entry has the layout's name.
ScenarioEvent* layoutFile(Scenario& scenario)
{
    for (ScenarioEvent& file : scenario.setup)
        if (equalsIgnoringCase(file.fileName, kTrainLayoutFileName))
            return &file;
    return nullptr;
}

} // namespace

bool setUnitCount(Scenario& scenario, int32_t units, std::string& error)
{
    ScenarioEvent* file = layoutFile(scenario);
    if (!file) {
        ScenarioEvent written{};
        written.kind = EventKind::WriteFile;
        written.fileName = kTrainLayoutFileName;
        written.label = std::string("write ") + kTrainLayoutFileName;
        scenario.setup.push_back(written);
        // The pointer is taken after push_back, which may move the entries.
        file = &scenario.setup.back();
    } else if (file->kind == EventKind::CopyFile) {
        // A copied file has no text in the scenario yet. It is read here, and the entry becomes a
        // WriteFile so that the changed text is used, not the file at `source`.
        const ReadStatus read = readRegularFile(file->source, kMaxIniFileBytes, file->text);
        if (read != ReadStatus::Read) {
            error = "vehicle file " + printablePath(utf8Text(file->source)) + " "
                + readStatusText(read, kMaxIniFileBytes);
            return false;
        }
        file->kind = EventKind::WriteFile;
    }
    file->text = withUnitCount(file->text, units);
    return true;
}

std::string defaultedOffsets(const Scenario& scenario, int32_t units)
{
    static constexpr const char* kOffsets[] = {"PanDist1", "PanDist2", "PanDist3", "PanDist4"};
    Scenario copy = scenario;
    ScenarioEvent* file = layoutFile(copy);
    std::string text;
    if (file && file->kind == EventKind::CopyFile)
        readRegularFile(file->source, kMaxIniFileBytes, text);
    else if (file)
        text = file->text;
    std::vector<std::string> missing;
    // Only four offsets have a key, so more than four units still check just these four.
    for (int32_t i = 0; i < units && i < 4; ++i)
        if (!ini::findRawValue(text, "unit", kOffsets[i]))
            missing.push_back(kOffsets[i]);
    if (missing.empty())
        return {};
    std::string out;
    // Two names join as "PanDist3 and PanDist4", three as "PanDist2, PanDist3 and PanDist4".
    for (size_t i = 0; i < missing.size(); ++i)
        out += (i == 0 ? "" : i + 1 == missing.size() ? " and " : ", ") + missing[i];
    return out + (missing.size() == 1 ? " is" : " are") + " not in " + kTrainLayoutFileName + ": the module's default";
}

bool setVehicleFolder(Scenario& scenario, const std::filesystem::path& folder, std::string& error)
{
    std::error_code missing;
    if (!std::filesystem::is_directory(folder, missing)) {
        error = "no vehicle folder " + printablePath(utf8Text(folder));
        return false;
    }
    std::vector<ScenarioEvent> setup;
    for (const char* name : {kTrainLayoutFileName, kCabOptionsFileName}) {
        ScenarioEvent copy{};
        copy.kind = EventKind::CopyFile;
        copy.source = folder / name;
        copy.fileName = name;
        copy.label = std::string("vehicle ") + name;
        // A file the folder lacks is skipped without an error. The scenario's own CopyFile entries
        // are not carried over either, so none of them stands in for it.
        if (std::filesystem::is_regular_file(copy.source, missing))
            setup.push_back(copy);
    }
    // Text the scenario writes itself stays, after the folder's files.
    for (const ScenarioEvent& file : scenario.setup)
        if (file.kind == EventKind::WriteFile)
            setup.push_back(file);
    scenario.setup = setup;
    return true;
}

bool setRunningSpeed(Scenario& scenario, double kmh, std::string& error)
{
    size_t replaced = 0;
    for (ScenarioEvent& event : scenario.events) {
        // Zero is a stop and a negative speed is backing up; both keep their value.
        if (event.kind != EventKind::Speed || event.real <= 0.0)
            continue;
        event.real = kmh;
        event.label = "speed " + numberText(kmh) + "km/h";
        ++replaced;
    }
    if (replaced == 0)
        error = "the scenario sets no forward speed for a sweep to replace";
    return replaced > 0;
}

bool moveBeacon(Scenario& scenario, int32_t line, double locationM, std::string& error)
{
    for (ScenarioEvent& event : scenario.events) {
        // The line number identifies the statement; a beacon keyed by time is passed over even on
        // that line.
        if (event.kind == EventKind::Beacon && event.key == EventKey::AtLocation && event.line == line) {
            event.locationM = locationM;
            return true;
        }
    }
    error = "line " + std::to_string(line) + " of the scenario places no beacon at a location";
    return false;
}

std::string movedBeaconName(const Scenario& scenario, int32_t line)
{
    // Moving the beacon changes neither its number nor its line, so the name is the same before
    // and after moveBeacon.
    for (const ScenarioEvent& event : scenario.events)
        if (event.kind == EventKind::Beacon && event.key == EventKey::AtLocation && event.line == line)
            return "the " + std::to_string(event.number) + " of line " + std::to_string(line);
    return "the beacon of line " + std::to_string(line);
}
