// The vehicle files as files: what is there by the INI file's name, what lies
// beside it under a near-miss name, and whether its bytes are text the
// module's reads can take at all.
#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <system_error>

#if !defined(_WIN32)
#include <fcntl.h>
#endif

#include "config/ini_reader.h"
#include "harness/files.h"
#include "tools/plugin-host/check/internal.h"

namespace check {
namespace {

#if defined(_WIN32)
std::FILE* openForReading(const std::filesystem::path& path)
{
    return _wfopen(path.c_str(), L"rb");
}
#else
// Without blocking: a named pipe put there since the look at its type must not hold the check.
std::FILE* openForReading(const std::filesystem::path& path)
{
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    return fd < 0 ? nullptr : ::fdopen(fd, "rb");
}
#endif

VehicleFile readRegularFile(const std::filesystem::path& path)
{
    errno = 0;
    std::FILE* in = openForReading(path);
    if (in == nullptr)
        return {FileState::Unreadable, {}, reason(std::error_code(errno, std::generic_category()))};
    VehicleFile file{FileState::Read, {}, {}};
    char buffer[65536];
    size_t got = 0;
    while ((got = std::fread(buffer, 1, sizeof buffer, in)) > 0)
        file.bytes.append(buffer, got);
    if (std::ferror(in) != 0)
        file = {FileState::Unreadable, {}, reason(std::error_code(errno, std::generic_category()))};
    std::fclose(in);
    return file;
}

bool endsWithTxt(std::string_view name)
{
    return name.size() > 4 && ini::sameName(name.substr(name.size() - 4), ".txt");
}

// UTF-16 text without its byte order mark: ASCII with a NUL beside every
// character, mostly. The profile functions read no line of it.
bool looksLikeUtf16WithoutBom(std::string_view bytes)
{
    const size_t pairs = std::min<size_t>(bytes.size() / 2, 256);
    size_t little = 0;
    size_t big = 0;
    for (size_t i = 0; i < pairs; ++i) {
        const char first = bytes[2 * i];
        const char second = bytes[2 * i + 1];
        little += first != '\0' && second == '\0' ? 1 : 0;
        big += first == '\0' && second != '\0' ? 1 : 0;
    }
    return pairs >= 2 && 2 * std::max(little, big) >= pairs;
}

bool hasUtf16Mark(std::string_view bytes)
{
    return bytes.substr(0, 2) == "\xFF\xFE" || bytes.substr(0, 2) == "\xFE\xFF";
}

} // namespace

// `Permission denied` as a reason in mid-sentence.
std::string reason(std::error_code error)
{
    std::string text = error.message();
    if (!text.empty() && text[0] >= 'A' && text[0] <= 'Z')
        text[0] = static_cast<char>(text[0] - 'A' + 'a');
    return text;
}

VehicleFile readVehicleFile(const std::filesystem::path& path)
{
    std::error_code error;
    const std::filesystem::file_status status = std::filesystem::status(path, error);
    if (status.type() == std::filesystem::file_type::not_found)
        return {FileState::Missing, {}, {}};
    if (error)
        return {FileState::Unreadable, {}, reason(error)};
    if (status.type() == std::filesystem::file_type::directory)
        return {FileState::Folder, {}, {}};
    if (status.type() != std::filesystem::file_type::regular)
        return {FileState::NotRegular, {}, {}};
    // The module reads a file beyond its limit as a missing one, without reading it.
    if (std::filesystem::file_size(path, error) > platform::kMaxIniFileSize)
        return {FileState::TooLarge, {}, {}};
    return readRegularFile(path);
}

// A folder or special file by the INI file's name, or one that cannot be read.
void flagUnreadFile(const FileReport& report, const FileFindings& out)
{
    const std::string name = report.name;
    if (report.state == FileState::Folder)
        out.add(kNotAFile, 0, {}, {}, {},
            name + " is a folder, so the module uses the defaults; remove it or put the file in its place");
    else if (report.state == FileState::NotRegular)
        out.add(kNotAFile, 0, {}, {}, {},
            name + " is not a regular file, so the module uses the defaults; put a plain text file in its place");
    else if (report.state == FileState::TooLarge)
        out.add(kFileTooLarge, 0, {}, {}, {},
            name + " is larger than " + byteCountText(platform::kMaxIniFileSize)
                + ", the most the module reads, so the module uses the defaults; remove what does not belong in it");
    else if (report.state == FileState::Unreadable)
        out.add(kUnreadableFile, 0, {}, {}, {},
            "cannot read " + name + ": " + report.problem
                + ", so the module uses the defaults; make the file readable");
}

void checkFileName(const std::vector<std::string>& folderEntries, const FileReport& report, const FileFindings& out)
{
    const std::string_view expected = report.name;
    for (const std::string& entry : folderEntries) {
        if (entry == expected)
            continue;
        if (ini::sameName(entry, expected))
            out.add(kNearMissFileName, 0, {}, escaped(entry), {},
                escaped(entry) + " differs from " + report.name
                    + " in case: Windows finds it, a case-sensitive file system does not; rename it " + report.name);
        else if (report.state == FileState::Missing
            && ((endsWithTxt(entry) && ini::sameName(entry.substr(0, entry.size() - 4), expected))
                || editDistance(entry, expected) <= 2))
            out.add(kNearMissFileName, 0, {}, escaped(entry), {},
                escaped(entry) + " is not " + report.name
                    + ", so the module does not read it (Windows may hide a .txt at the end of a name); rename it "
                    + report.name);
    }
}

ScannedFile checkText(std::string_view bytes, ConfigFile file, const FileFindings& out)
{
    if (hasUtf16Mark(bytes) && bytes.size() % 2 != 0)
        out.add(kOddLengthUtf16, 0, {}, {}, {},
            "a UTF-16 file of odd length: the Windows functions read its last byte differently from one read to the"
            " next; save the file again, best as UTF-8");
    std::vector<CheckFinding> lineFindings;
    ScannedFile scan = scanLines(bytes, file, FileFindings{out.file, lineFindings});
    // Its lines would only be noise: say once why none of them counts.
    if (!scan.sectionRead && !hasUtf16Mark(bytes) && looksLikeUtf16WithoutBom(bytes)) {
        out.add(kUtf16WithoutBom, 0, {}, {}, {},
            "UTF-16 text without a byte order mark: the module reads nothing from it and uses the defaults; save it"
            " as UTF-8 or ANSI");
        return scan;
    }
    out.findings.insert(out.findings.end(), lineFindings.begin(), lineFindings.end());
    return scan;
}

} // namespace check
