// plugin-host check: the vehicle files as the module reads them. For every key
// of OLM_CT.ini and MainCircuit.ini the text found and the value the module
// uses, computed by the module's own reading code; and every mistake an author
// is likely to make, each with a stable code, a one-line reason and the fix.
#pragma once

#include <cstdint>
#include <filesystem>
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

struct CheckFinding {
    std::string file; // path of the INI file
    int32_t line = 0; // from 1; 0 for the file as a whole
    std::string key; // `[unit] PanDist1`, `[units]`, or empty
    std::string text; // the line as written, escaped for a terminal
    std::string value; // what the module reads, as printed, or empty
    const CheckCode* code = nullptr;
    std::string message;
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
