// A journey written by hand: the vehicle files, the frame length, where the
// train starts, and the host calls keyed by simulation time or by location.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

enum class EventKind : uint8_t {
    Power,
    Brake,
    Reverser,
    KeyDown,
    KeyUp,
    Beacon,
    Panel, // a panel value set by the host's other components
    Speed,
    Location, // the train is moved to a location without passing what lies between
    Restart, // Initialize again: a new run
    Reload, // Load, SetVehicleSpec and Initialize again: OLM_CT.ini is read afresh
    WriteFile, // a vehicle file replaced by text given in the scenario
    CopyFile, // a vehicle file copied from beside the scenario
};

// How an event is keyed: at a simulation time, at a location, or before the first frame.
enum class EventKey : uint8_t { AtStart, AtTime, AtLocation };

struct ScenarioEvent {
    EventKind kind;
    EventKey key = EventKey::AtStart;
    int64_t timeMs = 0; // AtTime
    double locationM = 0.0; // AtLocation
    int32_t number = 0; // notch, key, beacon type, panel index
    int32_t value = 0; // beacon payload, panel value
    double real = 0.0; // speed in km/h, location in metres
    std::filesystem::path source; // CopyFile: the file beside the scenario
    std::string fileName; // WriteFile and CopyFile: the name beside the plug-in
    std::string text; // WriteFile
    std::string label; // short text for the trace, the timeline and the summary
    int32_t line = 0;
};

struct Scenario {
    std::filesystem::path file;
    int32_t frameMs = 16;
    int64_t startTimeMs = 0;
    double startLocationM = 0.0;
    // The vehicle files put beside the plug-in before Load, in file order.
    std::vector<ScenarioEvent> setup;
    // Every other event, in file order.
    std::vector<ScenarioEvent> events;
    std::optional<int64_t> untilTimeMs;
    std::optional<double> untilLocationM;
    // What the file asks that will not happen as written, "file:line:column: what", in file order.
    std::vector<std::string> warnings;
};

// Largest scenario file read: far beyond any journey written by hand (the
// examples are a few kilobytes), and bounding the memory its events take.
inline constexpr size_t kMaxScenarioFileBytes = size_t{16} << 20;

struct ScenarioError {
    std::string message; // file:line:column: what was expected
};

// Parses scenario text; `file` names it in messages and anchors relative paths.
// Returns false with the first error in `error`.
bool parseScenario(
    const std::string& text, const std::filesystem::path& file, Scenario& scenario, ScenarioError& error);
// Reads and parses a scenario file.
bool loadScenario(const std::filesystem::path& file, Scenario& scenario, ScenarioError& error);
// A time written as the scenario writes one (95.2s, 120ms, 2min, 8h), in
// milliseconds; nothing for any other text.
std::optional<int64_t> parseTime(std::string_view text);
