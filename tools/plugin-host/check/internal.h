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

// What a finding's line names: its section and key, and the table's key
// whose reading the finding's value is (-1 for none).
struct Place {
    std::optional<std::string> section;
    std::optional<std::string> key;
    int32_t keyId = -1;
};

// Where the findings of one file go.
struct FileFindings {
    const FileReport& file;
    std::vector<CheckFinding>& findings;

    // Returns the finding added, for more to be said on it.
    CheckFinding& add(const CheckCode& code, int32_t line, Place place, std::string text, std::string value,
        std::string message) const;
};

// Names every character of `text` (a name or a number) that a terminal
// hides or shows like another: added to the finding's characters, and said at
// the end of its message as "the name holds U+00A0 NO-BREAK SPACE after ...".
void nameCharacters(CheckFinding& finding, std::string_view text, const char* what);

// Text for a terminal and for JSON: printable ASCII as it is, a tab as \t,
// other control characters as \xNN, a character beyond ASCII as `?`.
std::string escaped(std::string_view text);
// Text as typed, UTF-8 kept, its control characters escaped.
std::string shownAsTyped(std::string_view text);
// A path as UTF-8, its control characters escaped.
std::string displayPath(const std::filesystem::path& path);
// Case-insensitive edit distance of two names.
size_t editDistance(std::string_view a, std::string_view b);

// The line that gives a key its value.
struct SetLine {
    int32_t number = 0; // 0: the key is not set
    bool hasEquals = true; // a line by the key's name without `=` unsets it
    std::string rawValue; // as on the line, in the file's profile text
    std::string bytesValue; // as on the line, in the file's own bytes: for naming the characters in it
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

// A file or folder one level away from the vehicle folder.
struct NearbyEntry {
    std::string shown; // `ini/MainCircuit.ini`, `../MainCircuit.ini`
    std::string name; // `MainCircuit.ini`
};
// `a`, `a and b`, `a, b and c`.
std::string joined(const std::vector<std::string>& names);

// Findings about the file as a whole: what is there by its name, near misses
// of its name beside it, a file of its name one level away, its encoding.
void flagUnreadFile(const FileReport& report, const FileFindings& out);
void checkFileName(const std::vector<std::string>& folderEntries, const FileReport& report, const FileFindings& out);
void checkOtherFolders(const std::vector<NearbyEntry>& nearby, const FileReport& report, const FileFindings& out);
// The lines of a file that was read, and findings on its encoding.
ScannedFile checkText(std::string_view bytes, ConfigFile file, const FileFindings& out);

} // namespace check
