// The steps of plugin-host check, shared by its source files: the file as
// the module would read it, its lines, its values, and the report.
#pragma once

#include <array>
#include <string>
#include <string_view>
#include <system_error>

#include "tools/plugin-host/check/check.h"
#include "tools/plugin-host/check/codes.h"

namespace check {

// A vehicle file's bytes, or why the module would read none. Never opens a
// special file, so a named pipe cannot hold the check.
struct VehicleFile {
    FileState state = FileState::Missing;
    std::string bytes;
    std::string problem;
};
VehicleFile readVehicleFile(const std::filesystem::path& path);
// `permission denied`: a system error as a reason in mid-sentence.
std::string reason(std::error_code error);

// Where the findings of one file go.
struct FileFindings {
    const FileReport& file;
    std::vector<CheckFinding>& findings;

    void add(const CheckCode& code, int32_t line, std::string key, std::string text, std::string value,
        std::string message) const;
};

// Text for a terminal and for JSON: printable ASCII as it is, a tab as \t,
// other control characters as \xNN, a character beyond ASCII as `?`.
std::string escaped(std::string_view text);
// A path as UTF-8, its control characters escaped.
std::string displayPath(const std::filesystem::path& path);
// Case-insensitive edit distance of two names.
size_t editDistance(std::string_view a, std::string_view b);

// The line that gives a key its value.
struct SetLine {
    int32_t number = 0; // 0: the key is not set
    bool hasEquals = true; // a line by the key's name without `=` unsets it
    std::string rawValue; // as on the line, in the file's profile text
    std::string lineText; // escaped
};

struct ScannedFile {
    std::string text; // the file's profile text
    std::array<SetLine, kConfigKeyCount> setBy{};
    bool sectionRead = false; // a section the module reads was found
};

// The sections and keys of a file: the line that sets each key, and findings
// for every line the module ignores or misreads.
ScannedFile scanLines(std::string_view bytes, ConfigFile file, const FileFindings& out);

// Each key as the module takes it, computed by the module's own reading code,
// with findings for values it reads otherwise than written.
void readCabOptionKeys(FileReport& report, const ScannedFile& scan, const FileFindings& out);
void readTrainLayoutKeys(FileReport& report, const ScannedFile& scan, const FileFindings& out);

// Findings about the file as a whole: what is there by its name, near misses
// of its name beside it, its encoding.
void flagUnreadFile(const FileReport& report, const FileFindings& out);
void checkFileName(const std::vector<std::string>& folderEntries, const FileReport& report, const FileFindings& out);
// The lines of a file that was read, and findings on its encoding.
ScannedFile checkText(std::string_view bytes, ConfigFile file, const FileFindings& out);

} // namespace check
