// plugin-host check: the vehicle files as the module reads them. For every key
// of OLM_CT.ini and MainCircuit.ini the text found and the value the module
// uses, computed by the module's own reading code; and every mistake an author
// is likely to make, each with a stable code, a one-line reason and the fix.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "config/config_keys.h"

enum class Severity : uint8_t { Error, Warning };

// Every finding has one of these codes; each is explained for authors in the
// vehicle authors' manual.
struct CheckCode {
    const char* name;
    Severity severity;
};

// A character of a name or a number that a terminal hides or shows like
// another one: a no-break space, a zero-width space, a Cyrillic `о`.
struct NamedCharacter {
    std::string codePoint; // `U+00A0`, or `byte 0xA0` for one that is not UTF-8
    std::string name; // `NO-BREAK SPACE`, or empty when we know none
    std::string where; // `after "UnitCount"`, `at the start`
};

struct CheckFinding {
    std::string file; // path of the INI file, or of the module for the folder as a whole
    int32_t line = 0; // from 1; 0 for the file as a whole
    std::optional<std::string> section; // `unit`, `units`: the section the line is in or names
    std::optional<std::string> key; // `PanDist1`, `PanDst1`: the key the line sets or names
    std::string text; // the line as written, escaped for a terminal
    int32_t keyId = -1; // the table's key whose reading `value` is, or -1
    std::string value; // what the module reads, as printed, or empty
    const CheckCode* code = nullptr;
    std::string message;
    std::vector<NamedCharacter> characters; // in the name or number the finding is about
};

// How the module takes one key of the table.
struct KeyReading {
    ConfigKeyId id = kPowerPanelKey;
    int32_t line = 0; // of the line that sets it; 0 when not set
    bool withEquals = true; // false when that line has no `=`
    std::string text; // the value as written there, escaped
    bool read = true; // false for a PanDist key beyond the unit count
    std::string value; // the value the module uses: `300`, `on`, `4`, `60`, `inf`; empty when not read
    std::string reads; // for people: `reads 9, so 4 units`, `reads 60 m (default)`
};

enum class FileState : uint8_t { Read, Missing, Folder, NotRegular, TooLarge, Unreadable };

struct FileReport {
    const char* name = nullptr; // OLM_CT.ini or MainCircuit.ini
    std::filesystem::path path;
    FileState state = FileState::Missing;
    std::string problem; // why it could not be read
    std::vector<KeyReading> keys;
};

struct FolderReport {
    std::filesystem::path folder;
    std::string problem; // set when the folder itself cannot be checked
    std::vector<FileReport> files;
    std::vector<CheckFinding> findings; // in file, then line order
    int32_t errors = 0;
    int32_t warnings = 0;
};

// Reads only; never writes, never blocks on a special file.
FolderReport checkVehicleFolder(const std::filesystem::path& folder);

std::string formatCheckText(const FolderReport& report);
// The version of the JSON document's layout, raised on every change that a
// script reading it could trip over; docs/check-report.schema.json holds it.
inline constexpr int32_t kCheckSchemaVersion = 1;
// All folders as one JSON document.
std::string formatCheckJson(const std::vector<FolderReport>& reports);
// 0 when nothing is flagged, 1 when anything is, 2 when a folder cannot be read.
int checkExitStatus(const std::vector<FolderReport>& reports);

// The command's options, as the command line gives them.
struct CheckCommand {
    std::vector<std::filesystem::path> folders;
    std::string format = "text"; // or json
};

// The command: checks each folder and prints the reports to stdout.
int runCheck(const std::vector<std::filesystem::path>& folders, bool json);
