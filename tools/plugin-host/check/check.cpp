/*
 * Checks vehicle folders and turns the results into printed reports and an exit status. A folder
 * that can be read is listed once, and that listing serves the file name check of both INI files.
 * Each file is read once, its text is scanned, and the scan is handed to the key readers, with
 * every stage adding to one shared list of findings. Errors and warnings are counted only after
 * both files are done.
 */
#include "tools/plugin-host/check/check.h"

#include <algorithm>
#include <cstdio>

#include "config/ini_reader.h"
#include "harness/files.h"
#include "tools/plugin-host/check/internal.h"

namespace check {
namespace {

// Copies the char8_t units into a plain string, so directory entries compare as UTF-8 whatever the
// platform's native path encoding.
std::string utf8(const std::filesystem::path& path)
{
    const std::u8string text = path.u8string();
    return std::string(text.begin(), text.end());
}

// Why the folder cannot be checked at all, or nothing.
std::string folderProblem(const std::filesystem::path& folder)
{
    std::error_code error;
    const std::filesystem::file_status status = std::filesystem::status(folder, error);
    // Tested before `error`, because a missing path may set that as well and would then be
    // reported as unreadable.
    if (status.type() == std::filesystem::file_type::not_found)
        return "no such folder";
    if (error)
        return "cannot read: " + reason(error);
    if (status.type() != std::filesystem::file_type::directory)
        return "is a file, not a folder: give the folder that holds the INI files";
    // The iterator is built only to see whether the folder opens, since its status can be readable
    // when its contents are not.
    std::filesystem::directory_iterator(folder, error);
    return error ? "cannot read the folder: " + reason(error) : std::string();
}

// Sorted because directory order is unspecified and findings about names should come out the same
// each time. If listing fails midway, the names gathered so far are kept.
std::vector<std::string> folderEntries(const std::filesystem::path& folder)
{
    std::vector<std::string> names;
    std::error_code error;
    for (std::filesystem::directory_iterator it(folder, error), end; !error && it != end; it.increment(error))
        names.push_back(utf8(it->path().filename()));
    std::sort(names.begin(), names.end());
    return names;
}

FileReport checkFile(const std::filesystem::path& folder, ConfigFile file, const std::vector<std::string>& entries,
    std::vector<CheckFinding>& findings)
{
    FileReport report;
    report.name = file == ConfigFile::CabOptions ? kCabOptionsFileName : kTrainLayoutFileName;
    report.path = folder / report.name;
    // Marks where this file's findings begin, so the sort at the end leaves those of an earlier
    // file in place. The sort is stable, so findings on one line keep the order in which they were
    // made.
    const size_t firstFinding = findings.size();
    const VehicleFile read = readVehicleFile(report.path);
    // The state must be in the report before the checks below, since checkFileName looks for
    // similar names only when the file is missing.
    report.state = read.state;
    report.problem = read.problem;
    const FileFindings out{report, findings};
    checkFileName(entries, report, out);
    flagUnreadFile(report, out);
    // Stays empty when the file was not read; the key readers still run, so the keys are reported
    // for such a file too.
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

// Adds to the counters rather than setting them, so it must run once per report, and each finding
// must carry a code.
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

// Stores the address of `code`, so it must outlive the finding, as the constants in codes.h do.
void FileFindings::add(const CheckCode& code, int32_t line, std::string key, std::string text, std::string value,
    std::string message) const
{
    findings.push_back(
        {displayPath(file.path), line, std::move(key), std::move(text), std::move(value), &code, std::move(message)});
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

// Unlike escaped, keeps non-ASCII characters so that the path stays recognisable, and escapes only
// control characters.
std::string displayPath(const std::filesystem::path& path)
{
    const std::u8string text = path.generic_u8string();
    std::string out;
    for (const char8_t c : text) {
        if (c < 0x20 || c == 0x7F)
            out += escaped(std::string(1, static_cast<char>(c)));
        else
            out.push_back(static_cast<char>(c));
    }
    return out;
}

// Counts the insertions, deletions and replacements that turn one name into the other, ignoring
// case, with a single row of the usual table. For "ab" and "b" the row goes from 0 1 to 1 1 to 2
// 1, so the distance is 1.
size_t editDistance(std::string_view a, std::string_view b)
{
    std::vector<size_t> row(b.size() + 1);
    for (size_t j = 0; j <= b.size(); ++j)
        row[j] = j;
    for (size_t i = 1; i <= a.size(); ++i) {
        size_t diagonal = row[0];
        row[0] = i;
        for (size_t j = 1; j <= b.size(); ++j) {
            // Saved before it is overwritten: it is the cell above now and the diagonal one for
            // the next column.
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
    for (const ConfigFile file : {ConfigFile::CabOptions, ConfigFile::TrainLayout})
        report.files.push_back(check::checkFile(folder, file, entries, report.findings));
    check::countSeverities(report);
    return report;
}

// An unreadable folder outranks findings wherever it stands in the list, hence the immediate
// return. Warnings count as much as errors here.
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

// All folders are checked before anything is printed, as the JSON form is one document over all of
// them.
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
