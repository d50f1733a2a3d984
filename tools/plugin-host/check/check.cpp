#include "tools/plugin-host/check/check.h"

#include <algorithm>
#include <cstdio>
#include <utility>

#include "config/ini_reader.h"
#include "harness/files.h"
#include "tools/plugin-host/check/internal.h"

namespace check {
namespace {

// cmd takes the backslash of `"C:\Trains\My EMU\"` as keeping the closing
// quote, so the program is given `C:\Trains\My EMU"`: a quote no Windows path holds.
std::string quoteLeftByCmd(const std::string& folder)
{
    const size_t quote = folder.find('"');
    if (quote == std::string::npos)
        return {};
    return R"(: the path holds a quote, as a path typed in cmd with a backslash before its closing quote arrives )"
           R"(("C:\My EMU\" as C:\My EMU"); drop that backslash: ")"
        + shownAsTyped(folder.substr(0, quote)) + "\"";
}

// Why the folder cannot be checked at all, or nothing.
std::string folderProblem(const std::filesystem::path& folder)
{
    std::error_code error;
    const std::filesystem::file_status status = std::filesystem::status(folder, error);
    // Windows refuses a name with a quote in it rather than find no such folder.
    const std::string quoted = quoteLeftByCmd(utf8Text(folder));
    if (!quoted.empty() && status.type() != std::filesystem::file_type::directory)
        return "no such folder" + quoted;
    if (status.type() == std::filesystem::file_type::not_found)
        return "no such folder";
    if (error)
        return "cannot read: " + reason(error);
    if (status.type() != std::filesystem::file_type::directory)
        return "is a file, not a folder: give the folder that holds the INI files";
    std::filesystem::directory_iterator(folder, error);
    return error ? "cannot read the folder: " + reason(error) : std::string();
}

std::vector<std::string> folderEntries(const std::filesystem::path& folder)
{
    std::vector<std::string> names;
    std::error_code error;
    for (std::filesystem::directory_iterator it(folder, error), end; !error && it != end; it.increment(error))
        names.push_back(utf8Text(it->path().filename()));
    std::sort(names.begin(), names.end());
    return names;
}

// The names the module goes by: the DLL the simulator loads, and the Linux
// build that our tools load; on Windows a name in other case is the same file.
constexpr const char* kModuleNames[] = {"MainCircuit.dll", "MainCircuit.so"};

bool isModuleName(std::string_view name)
{
    return std::any_of(std::begin(kModuleNames), std::end(kModuleNames),
        [&](const char* module) { return ini::sameName(name, module); });
}

bool isLibraryName(std::string_view name)
{
    for (const std::string_view ending : {".dll", ".so"})
        if (name.size() > ending.size() && ini::sameName(name.substr(name.size() - ending.size()), ending))
            return true;
    return false;
}

// What lies one level away from the folder: in the folder above it (`../X`)
// and in each folder in it (`ini/X`).
std::vector<NearbyEntry> entriesNearby(const std::filesystem::path& folder)
{
    std::vector<NearbyEntry> nearby;
    std::filesystem::path self = std::filesystem::absolute(folder).lexically_normal();
    if (!self.has_filename())
        self = self.parent_path();
    if (self.has_relative_path())
        for (const std::string& name : folderEntries(self.parent_path()))
            nearby.push_back({"../" + name, name});
    for (const std::string& sub : folderEntries(folder)) {
        std::error_code error;
        if (std::filesystem::is_directory(folder / pathFromUtf8(sub), error))
            for (const std::string& name : folderEntries(folder / pathFromUtf8(sub)))
                nearby.push_back({sub + "/" + name, name});
    }
    return nearby;
}

// No module in the folder: none of its INI files count, unless a module of
// another name lies beside them.
void checkModule(const FolderReport& report, const std::vector<std::string>& entries,
    const std::vector<NearbyEntry>& nearby, std::vector<CheckFinding>& findings)
{
    if (std::any_of(entries.begin(), entries.end(), isModuleName))
        return;
    std::vector<std::string> others;
    for (const std::string& entry : entries)
        if (isLibraryName(entry))
            others.push_back(escaped(entry));
    std::vector<std::string> away;
    for (const NearbyEntry& entry : nearby)
        if (isModuleName(entry.name))
            away.push_back(escaped(entry.shown));
    std::string message = std::string("no ") + kModuleNames[0]
        + " in this folder: the module reads OLM_CT.ini and MainCircuit.ini only from the folder that holds it";
    if (!others.empty())
        message += "; found " + joined(others) + ": if that is the module under another name, it reads the files here"
            + " and you may ignore this";
    else if (!away.empty())
        message += "; found " + joined(away) + ", which reads the INI files beside it, not these";
    else
        message += "; put " + std::string(kModuleNames[0]) + " here";
    findings.push_back(CheckFinding{
        displayPath(report.folder / kModuleNames[0]), 0, {}, {}, {}, -1, {}, &kNoModule, std::move(message), {}});
}

FileReport checkFile(const std::filesystem::path& folder, ConfigFile file, const std::vector<std::string>& entries,
    const std::vector<NearbyEntry>& nearby, std::vector<CheckFinding>& findings)
{
    FileReport report;
    report.name = file == ConfigFile::CabOptions ? kCabOptionsFileName : kTrainLayoutFileName;
    report.path = folder / report.name;
    const size_t firstFinding = findings.size();
    const VehicleFile read = readVehicleFile(report.path);
    report.state = read.state;
    report.problem = read.problem;
    const FileFindings out{report, findings};
    checkFileName(entries, report, out);
    checkOtherFolders(nearby, report, out);
    flagUnreadFile(report, out);
    ScannedFile scan;
    if (read.state == FileState::Read)
        scan = checkText(read.bytes, file, out);
    if (file == ConfigFile::CabOptions)
        readCabOptionKeys(report, scan, out);
    else
        readTrainLayoutKeys(report, scan, out);
    // By line; those about the file as a whole first.
    std::stable_sort(findings.begin() + static_cast<std::ptrdiff_t>(firstFinding), findings.end(),
        [](const CheckFinding& a, const CheckFinding& b) { return a.line < b.line; });
    return report;
}

void countSeverities(FolderReport& report)
{
    for (const CheckFinding& finding : report.findings) {
        if (finding.code->severity == Severity::Error)
            ++report.errors;
        else
            ++report.warnings;
    }
}

} // namespace

CheckFinding& FileFindings::add(
    const CheckCode& code, int32_t line, Place place, std::string text, std::string value, std::string message) const
{
    return findings.emplace_back(CheckFinding{displayPath(file.path), line, std::move(place.section),
        std::move(place.key), std::move(text), place.keyId, std::move(value), &code, std::move(message), {}});
}

std::string escaped(std::string_view text)
{
    std::string out;
    for (const char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        if (c == '\t') {
            out += "\\t";
        } else if (byte >= 0x80) {
            out.push_back('?');
        } else if (byte < 0x20 || byte == 0x7F) {
            char code[8];
            std::snprintf(code, sizeof code, "\\x%02X", byte);
            out += code;
        } else {
            out.push_back(c);
        }
    }
    return out;
}

std::string shownAsTyped(std::string_view text)
{
    std::string out;
    for (const char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte < 0x20 || byte == 0x7F)
            out += escaped(std::string_view(&c, 1));
        else
            out.push_back(c);
    }
    return out;
}

std::string displayPath(const std::filesystem::path& path)
{
    const std::u8string text = path.generic_u8string();
    return shownAsTyped(std::string_view(reinterpret_cast<const char*>(text.data()), text.size()));
}

std::string joined(const std::vector<std::string>& names)
{
    std::string text;
    for (size_t i = 0; i < names.size(); ++i)
        text += (i == 0 ? "" : i + 1 == names.size() ? " and " : ", ") + names[i];
    return text;
}

size_t editDistance(std::string_view a, std::string_view b)
{
    std::vector<size_t> row(b.size() + 1);
    for (size_t j = 0; j <= b.size(); ++j)
        row[j] = j;
    for (size_t i = 1; i <= a.size(); ++i) {
        size_t diagonal = row[0];
        row[0] = i;
        for (size_t j = 1; j <= b.size(); ++j) {
            const size_t above = row[j];
            const bool same = ini::sameName(a.substr(i - 1, 1), b.substr(j - 1, 1));
            row[j] = std::min({above + 1, row[j - 1] + 1, diagonal + (same ? 0 : 1)});
            diagonal = above;
        }
    }
    return row[b.size()];
}

} // namespace check

FolderReport checkVehicleFolder(const std::filesystem::path& folder)
{
    FolderReport report;
    report.folder = folder;
    report.problem = check::folderProblem(folder);
    if (!report.problem.empty())
        return report;
    const std::vector<std::string> entries = check::folderEntries(folder);
    const std::vector<check::NearbyEntry> nearby = check::entriesNearby(folder);
    check::checkModule(report, entries, nearby, report.findings);
    for (const ConfigFile file : {ConfigFile::CabOptions, ConfigFile::TrainLayout})
        report.files.push_back(check::checkFile(folder, file, entries, nearby, report.findings));
    check::countSeverities(report);
    return report;
}

int checkExitStatus(const std::vector<FolderReport>& reports)
{
    int status = 0;
    for (const FolderReport& report : reports) {
        if (!report.problem.empty())
            return 2;
        if (!report.findings.empty())
            status = 1;
    }
    return status;
}

int runCheck(const std::vector<std::filesystem::path>& folders, bool json)
{
    std::vector<FolderReport> reports;
    for (const std::filesystem::path& folder : folders)
        reports.push_back(checkVehicleFolder(folder));
    std::string out;
    if (json) {
        out = formatCheckJson(reports);
    } else {
        for (const FolderReport& report : reports)
            out += formatCheckText(report);
    }
    std::fwrite(out.data(), 1, out.size(), stdout);
    return checkExitStatus(reports);
}
