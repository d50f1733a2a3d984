// The check report for people (text) and for scripts (one JSON document).
#include <nlohmann/json.hpp>

#include "tools/plugin-host/check/internal.h"

namespace check {
namespace {

// These words are the `state` values in the JSON report, so scripts may match on them. The switch
// has no default label, which lets a compiler warn when FileState gains a value; the empty string
// after it is reached only by a value outside the enum.
const char* stateText(FileState state)
{
    switch (state) {
    case FileState::Read:
        return "read";
    case FileState::Missing:
        return "missing";
    case FileState::Folder:
        return "folder";
    case FileState::NotRegular:
        return "not-regular";
    case FileState::TooLarge:
        return "too-large";
    case FileState::Unreadable:
        return "unreadable";
    }
    return "";
}

// Every state but Read says that the defaults apply, because the key lines printed below the
// heading still show a value for each key. Only Unreadable uses file.problem.
std::string fileHeading(const FileReport& file)
{
    const std::string name = std::string("  ") + file.name;
    switch (file.state) {
    case FileState::Read:
        return name + "\n";
    case FileState::Missing:
        return name + ": missing, so every key reads as its default\n";
    case FileState::Folder:
        return name + ": a folder, so every key reads as its default\n";
    case FileState::NotRegular:
        return name + ": not a regular file, so every key reads as its default\n";
    case FileState::TooLarge:
        return name + ": larger than the module reads, so every key reads as its default\n";
    case FileState::Unreadable:
        return name + ": cannot read (" + file.problem + "), so every key reads as its default\n";
    }
    return name + "\n";
}

std::string keyLine(const KeyReading& key)
{
    const ConfigKey& entry = kConfigKeys[key.id];
    std::string line = std::string("    [") + entry.section + "] " + entry.key;
    if (key.line == 0)
        line += " (not set)";
    else if (key.withEquals)
        line += " = \"" + key.text + "\" (line " + std::to_string(key.line) + ")";
    else
        line += " (line " + std::to_string(key.line) + ", no `=`)";
    return line + ": " + key.reads + " -- " + entry.meaning + "\n";
}

std::string findingLine(const CheckFinding& finding)
{
    std::string line = finding.file;
    if (finding.line != 0)
        line += ":" + std::to_string(finding.line);
    line += finding.code->severity == Severity::Error ? ": error [" : ": warning [";
    return line + finding.code->name + "]: " + finding.message + "\n";
}

// Gives `1 error`, but `0 errors` and `2 errors`. It only suits words whose plural adds an s.
std::string count(int32_t n, const char* what)
{
    return std::to_string(n) + " " + what + (n == 1 ? "" : "s");
}

// Every field is written for every key, with null where there is nothing to tell, so a script can
// rely on the same members throughout.
nlohmann::ordered_json keyJson(const KeyReading& key)
{
    const ConfigKey& entry = kConfigKeys[key.id];
    nlohmann::ordered_json out;
    out["section"] = entry.section;
    out["key"] = entry.key;
    out["line"] = key.line == 0 ? nlohmann::ordered_json() : nlohmann::ordered_json(key.line);
    // Null means that no value was written; a line with `=` and nothing after it gives an empty
    // string instead.
    out["text"] = key.line == 0 || !key.withEquals ? nlohmann::ordered_json() : nlohmann::ordered_json(key.text);
    out["read"] = key.read;
    // A key the module does not read has no value, though `reads` still says why.
    out["value"] = key.read ? nlohmann::ordered_json(key.value) : nlohmann::ordered_json();
    out["reads"] = key.reads;
    return out;
}

nlohmann::ordered_json fileJson(const FileReport& file)
{
    nlohmann::ordered_json out;
    out["file"] = file.name;
    out["path"] = displayPath(file.path);
    out["state"] = stateText(file.state);
    // Unlike the fields of a key, `problem` is left out when there is none.
    if (!file.problem.empty())
        out["problem"] = file.problem;
    // Set before the loop so that a file without keys still has an empty array, not an absent
    // member.
    out["keys"] = nlohmann::ordered_json::array();
    for (const KeyReading& key : file.keys)
        out["keys"].push_back(keyJson(key));
    return out;
}

// Only the line turns into null when there is none; key, text and value stay empty strings.
nlohmann::ordered_json findingJson(const CheckFinding& finding)
{
    nlohmann::ordered_json out;
    out["file"] = finding.file;
    out["line"] = finding.line == 0 ? nlohmann::ordered_json() : nlohmann::ordered_json(finding.line);
    out["key"] = finding.key;
    out["text"] = finding.text;
    out["value"] = finding.value;
    out["code"] = finding.code->name;
    out["severity"] = finding.code->severity == Severity::Error ? "error" : "warning";
    out["message"] = finding.message;
    return out;
}

// The ordered JSON type keeps members in the order they are assigned, so moving these statements
// changes the layout of the document. A folder with a problem still gets its counts and both
// arrays, where the text report stops at the problem.
nlohmann::ordered_json folderJson(const FolderReport& report)
{
    nlohmann::ordered_json out;
    out["folder"] = displayPath(report.folder);
    if (!report.problem.empty())
        out["problem"] = report.problem;
    out["errors"] = report.errors;
    out["warnings"] = report.warnings;
    out["files"] = nlohmann::ordered_json::array();
    for (const FileReport& file : report.files)
        out["files"].push_back(fileJson(file));
    out["findings"] = nlohmann::ordered_json::array();
    for (const CheckFinding& finding : report.findings)
        out["findings"].push_back(findingJson(finding));
    return out;
}

} // namespace
} // namespace check

// A folder with a problem gives one line and nothing else: its files and findings are not printed.
std::string formatCheckText(const FolderReport& report)
{
    const std::string folder = check::displayPath(report.folder);
    if (!report.problem.empty())
        return folder + ": " + report.problem + "\n";
    std::string out = folder + "\n";
    for (const FileReport& file : report.files) {
        out += check::fileHeading(file);
        for (const KeyReading& key : file.keys)
            out += check::keyLine(key);
    }
    for (const CheckFinding& finding : report.findings)
        out += check::findingLine(finding);
    // The test looks at the findings themselves, while the closing line prints the totals stored
    // in the report; whoever fills the report has to keep the two in step.
    if (report.findings.empty())
        return out + "Nothing to flag.\n";
    return out + check::count(report.errors, "error") + " and " + check::count(report.warnings, "warning")
        + "; each [code] is explained in VEHICLE-AUTHORS.txt.\n";
}

// Adds up the totals of the folders: two folders with 1 and 2 errors give 3. With no reports it
// still gives a full document, with an empty `folders` array and zero totals.
std::string formatCheckJson(const std::vector<FolderReport>& reports)
{
    nlohmann::ordered_json out;
    out["folders"] = nlohmann::ordered_json::array();
    int32_t errors = 0;
    int32_t warnings = 0;
    for (const FolderReport& report : reports) {
        out["folders"].push_back(check::folderJson(report));
        errors += report.errors;
        warnings += report.warnings;
    }
    out["errors"] = errors;
    out["warnings"] = warnings;
    // A path that is no UTF-8 still gives a document; its odd bytes become U+FFFD.
    return out.dump(2, ' ', false, nlohmann::ordered_json::error_handler_t::replace) + "\n";
}
