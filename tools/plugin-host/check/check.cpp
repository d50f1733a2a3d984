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

namespace {

struct KnownCharacter {
    char32_t codePoint;
    const char* name;
};

// Characters that hide in a name or a number: spaces and marks a terminal
// shows as nothing or as a blank, and letters, digits and signs that look
// like ASCII ones.
constexpr KnownCharacter kKnownCharacters[] = {
    {0x00A0, "NO-BREAK SPACE"},
    {0x00AD, "SOFT HYPHEN"},
    {0x1680, "OGHAM SPACE MARK"},
    {0x2000, "EN QUAD"},
    {0x2001, "EM QUAD"},
    {0x2002, "EN SPACE"},
    {0x2003, "EM SPACE"},
    {0x2004, "THREE-PER-EM SPACE"},
    {0x2005, "FOUR-PER-EM SPACE"},
    {0x2006, "SIX-PER-EM SPACE"},
    {0x2007, "FIGURE SPACE"},
    {0x2008, "PUNCTUATION SPACE"},
    {0x2009, "THIN SPACE"},
    {0x200A, "HAIR SPACE"},
    {0x200B, "ZERO WIDTH SPACE"},
    {0x200C, "ZERO WIDTH NON-JOINER"},
    {0x200D, "ZERO WIDTH JOINER"},
    {0x200E, "LEFT-TO-RIGHT MARK"},
    {0x200F, "RIGHT-TO-LEFT MARK"},
    {0x2010, "HYPHEN"},
    {0x2011, "NON-BREAKING HYPHEN"},
    {0x2012, "FIGURE DASH"},
    {0x2013, "EN DASH"},
    {0x2014, "EM DASH"},
    {0x2018, "LEFT SINGLE QUOTATION MARK"},
    {0x2019, "RIGHT SINGLE QUOTATION MARK"},
    {0x201C, "LEFT DOUBLE QUOTATION MARK"},
    {0x201D, "RIGHT DOUBLE QUOTATION MARK"},
    {0x2028, "LINE SEPARATOR"},
    {0x2029, "PARAGRAPH SEPARATOR"},
    {0x202A, "LEFT-TO-RIGHT EMBEDDING"},
    {0x202B, "RIGHT-TO-LEFT EMBEDDING"},
    {0x202C, "POP DIRECTIONAL FORMATTING"},
    {0x202D, "LEFT-TO-RIGHT OVERRIDE"},
    {0x202E, "RIGHT-TO-LEFT OVERRIDE"},
    {0x202F, "NARROW NO-BREAK SPACE"},
    {0x205F, "MEDIUM MATHEMATICAL SPACE"},
    {0x2060, "WORD JOINER"},
    {0x2066, "LEFT-TO-RIGHT ISOLATE"},
    {0x2067, "RIGHT-TO-LEFT ISOLATE"},
    {0x2068, "FIRST STRONG ISOLATE"},
    {0x2069, "POP DIRECTIONAL ISOLATE"},
    {0x2212, "MINUS SIGN"},
    {0x3000, "IDEOGRAPHIC SPACE"},
    {0xFEFF, "ZERO WIDTH NO-BREAK SPACE"},
    {0xFE63, "SMALL HYPHEN-MINUS"},
    {0xFF0B, "FULLWIDTH PLUS SIGN"},
    {0xFF0C, "FULLWIDTH COMMA"},
    {0xFF0D, "FULLWIDTH HYPHEN-MINUS"},
    {0xFF0E, "FULLWIDTH FULL STOP"},
    {0xFF1D, "FULLWIDTH EQUALS SIGN"},
    {0x0391, "GREEK CAPITAL LETTER ALPHA"},
    {0x0392, "GREEK CAPITAL LETTER BETA"},
    {0x0395, "GREEK CAPITAL LETTER EPSILON"},
    {0x0396, "GREEK CAPITAL LETTER ZETA"},
    {0x0397, "GREEK CAPITAL LETTER ETA"},
    {0x0399, "GREEK CAPITAL LETTER IOTA"},
    {0x039A, "GREEK CAPITAL LETTER KAPPA"},
    {0x039C, "GREEK CAPITAL LETTER MU"},
    {0x039D, "GREEK CAPITAL LETTER NU"},
    {0x039F, "GREEK CAPITAL LETTER OMICRON"},
    {0x03A1, "GREEK CAPITAL LETTER RHO"},
    {0x03A4, "GREEK CAPITAL LETTER TAU"},
    {0x03A5, "GREEK CAPITAL LETTER UPSILON"},
    {0x03A7, "GREEK CAPITAL LETTER CHI"},
    {0x03BF, "GREEK SMALL LETTER OMICRON"},
    {0x0405, "CYRILLIC CAPITAL LETTER DZE"},
    {0x0406, "CYRILLIC CAPITAL LETTER BYELORUSSIAN-UKRAINIAN I"},
    {0x0408, "CYRILLIC CAPITAL LETTER JE"},
    {0x0410, "CYRILLIC CAPITAL LETTER A"},
    {0x0412, "CYRILLIC CAPITAL LETTER VE"},
    {0x0415, "CYRILLIC CAPITAL LETTER IE"},
    {0x041A, "CYRILLIC CAPITAL LETTER KA"},
    {0x041C, "CYRILLIC CAPITAL LETTER EM"},
    {0x041D, "CYRILLIC CAPITAL LETTER EN"},
    {0x041E, "CYRILLIC CAPITAL LETTER O"},
    {0x0420, "CYRILLIC CAPITAL LETTER ER"},
    {0x0421, "CYRILLIC CAPITAL LETTER ES"},
    {0x0422, "CYRILLIC CAPITAL LETTER TE"},
    {0x0425, "CYRILLIC CAPITAL LETTER HA"},
    {0x0430, "CYRILLIC SMALL LETTER A"},
    {0x0435, "CYRILLIC SMALL LETTER IE"},
    {0x043E, "CYRILLIC SMALL LETTER O"},
    {0x0440, "CYRILLIC SMALL LETTER ER"},
    {0x0441, "CYRILLIC SMALL LETTER ES"},
    {0x0443, "CYRILLIC SMALL LETTER U"},
    {0x0445, "CYRILLIC SMALL LETTER HA"},
    {0x0455, "CYRILLIC SMALL LETTER DZE"},
    {0x0456, "CYRILLIC SMALL LETTER BYELORUSSIAN-UKRAINIAN I"},
    {0x0458, "CYRILLIC SMALL LETTER JE"},
};

// Bytes that are no UTF-8 but, in a file saved in the Windows-1252 code
// page, the characters above.
constexpr std::pair<unsigned char, char32_t> kWindows1252[] = {{0xA0, 0x00A0}, {0xAD, 0x00AD}, {0x96, 0x2013},
    {0x97, 0x2014}, {0x91, 0x2018}, {0x92, 0x2019}, {0x93, 0x201C}, {0x94, 0x201D}};

constexpr const char* kDigitNames[] = {"ZERO", "ONE", "TWO", "THREE", "FOUR", "FIVE", "SIX", "SEVEN", "EIGHT", "NINE"};

std::string characterName(char32_t c)
{
    for (const KnownCharacter& known : kKnownCharacters)
        if (known.codePoint == c)
            return known.name;
    if (c >= 0xFF10 && c <= 0xFF19)
        return std::string("FULLWIDTH DIGIT ") + kDigitNames[c - 0xFF10];
    if (c >= 0xFF21 && c <= 0xFF3A)
        return std::string("FULLWIDTH LATIN CAPITAL LETTER ") + static_cast<char>('A' + (c - 0xFF21));
    if (c >= 0xFF41 && c <= 0xFF5A)
        return std::string("FULLWIDTH LATIN SMALL LETTER ") + static_cast<char>('A' + (c - 0xFF41));
    if (c >= 0x80 && c <= 0x9F)
        return "CONTROL CHARACTER";
    return {};
}

std::string codePointText(char32_t c)
{
    char text[16];
    std::snprintf(text, sizeof text, "U+%04X", static_cast<unsigned>(c));
    return text;
}

// The UTF-8 sequence at `at`, its length and character; 0 for a byte that begins none.
size_t utf8At(std::string_view text, size_t at, char32_t& c)
{
    const auto lead = static_cast<unsigned char>(text[at]);
    const size_t length = lead >= 0xF0 && lead <= 0xF4 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC2 && lead < 0xE0 ? 2 : 0;
    if (length == 0 || at + length > text.size())
        return 0;
    c = lead & (0x7F >> length);
    for (size_t i = 1; i < length; ++i) {
        const auto next = static_cast<unsigned char>(text[at + i]);
        if ((next & 0xC0) != 0x80)
            return 0;
        c = (c << 6) | (next & 0x3F);
    }
    const char32_t least = length == 2 ? 0x80 : length == 3 ? 0x800 : 0x10000;
    return c < least || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF) ? 0 : length;
}

// At most this many characters are named in one finding.
constexpr size_t kNamedCharacters = 4;

} // namespace

void nameCharacters(CheckFinding& finding, std::string_view text, const char* what)
{
    std::vector<NamedCharacter> named;
    size_t more = 0;
    for (size_t at = 0; at < text.size();) {
        const auto byte = static_cast<unsigned char>(text[at]);
        if (byte < 0x80) {
            ++at;
            continue;
        }
        NamedCharacter character;
        char32_t c = 0;
        const size_t length = utf8At(text, at, c);
        if (length != 0) {
            character.codePoint = codePointText(c);
            character.name = characterName(c);
        } else {
            char code[16];
            std::snprintf(code, sizeof code, "byte 0x%02X", byte);
            character.codePoint = code;
            for (const auto& [ansi, meant] : kWindows1252)
                if (ansi == byte)
                    character.name = characterName(meant) + " in Windows-1252";
        }
        const size_t next = at + std::max<size_t>(length, 1);
        // A character that shows as itself needs no name.
        if (character.name.empty()) {
            at = next;
            continue;
        }
        const std::string before = escaped(text.substr(0, at));
        character.where = before.empty() ? "at the start" : "after \"" + before + "\"";
        if (named.size() < kNamedCharacters)
            named.push_back(std::move(character));
        else
            ++more;
        at = next;
    }
    if (named.empty())
        return;
    std::string said;
    for (size_t i = 0; i < named.size(); ++i) {
        const NamedCharacter& character = named[i];
        said += (i == 0                                      ? ""
                        : i + 1 == named.size() && more == 0 ? " and "
                                                             : ", ")
            + character.codePoint + " " + character.name + " " + character.where;
    }
    if (more != 0)
        said += " and " + std::to_string(more) + " more";
    const bool asked = !finding.message.empty() && finding.message.back() == '?';
    finding.message += std::string(asked ? " The " : "; the ") + what + " holds " + said;
    finding.characters.insert(finding.characters.end(), named.begin(), named.end());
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
