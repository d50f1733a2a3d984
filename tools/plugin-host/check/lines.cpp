// The lines of a vehicle file as the module's reader walks them: which line
// sets each key, and every line that the reader skips although an author
// meant it to count.
#include <map>

#include "config/ini_reader.h"
#include "tools/plugin-host/check/internal.h"

namespace check {
namespace {

// Names this close to a known one (case aside) are taken for typos of it.
constexpr size_t kTypoDistance = 2;

const char* fileName(ConfigFile file)
{
    return file == ConfigFile::CabOptions ? kCabOptionsFileName : kTrainLayoutFileName;
}

// The key table's entry of that section and name, or -1.
int32_t keyIn(const char* section, std::string_view name)
{
    for (int32_t id = 0; id < kConfigKeyCount; ++id)
        if (kConfigKeys[id].section == std::string_view(section) && ini::sameName(name, kConfigKeys[id].key))
            return id;
    return -1;
}

// The key of that name in any section, or -1.
int32_t anyKey(std::string_view name)
{
    for (int32_t id = 0; id < kConfigKeyCount; ++id)
        if (ini::sameName(name, kConfigKeys[id].key))
            return id;
    return -1;
}

// The table's spelling of a section of `file` by that name, or null.
const char* sectionOf(ConfigFile file, std::string_view name)
{
    for (const ConfigKey& key : kConfigKeys)
        if (key.file == file && ini::sameName(name, key.section))
            return key.section;
    return nullptr;
}

// The nearest of the names `file` reads in `section` (or of its sections,
// when `section` is null), if it is near enough to be a typo.
const char* nearestName(ConfigFile file, const char* section, std::string_view name)
{
    const char* nearest = nullptr;
    size_t best = kTypoDistance + 1;
    for (const ConfigKey& key : kConfigKeys) {
        if (key.file != file || (section != nullptr && key.section != std::string_view(section)))
            continue;
        const char* candidate = section != nullptr ? key.key : key.section;
        const size_t distance = editDistance(name, candidate);
        if (distance < best) {
            best = distance;
            nearest = candidate;
        }
    }
    return nearest;
}

// `UnitCount, PanDist1, ...` or `[Index], [Meter]`: what the module reads in a section or a file.
std::string namesRead(ConfigFile file, const char* section)
{
    std::string list;
    for (const ConfigKey& key : kConfigKeys) {
        if (key.file != file || (section != nullptr && key.section != std::string_view(section)))
            continue;
        const std::string name = section != nullptr ? key.key : "[" + std::string(key.section) + "]";
        if (list.find(name) == std::string::npos)
            list += (list.empty() ? "" : ", ") + name;
    }
    return list;
}

// A `;` or `#` line: to the reader a key whose name no key has, so harmless.
bool isComment(const ini::Line& line)
{
    return line.kind != ini::Line::Section && !line.name.empty()
        && (line.name.front() == ';' || line.name.front() == '#');
}

// Where the reader stands while it walks the lines.
enum class In : uint8_t { NoSection, ReadSection, UnknownSection, LaterSection };

struct Scan {
    ConfigFile file;
    const FileFindings& out;
    ScannedFile result;
    In in = In::NoSection;
    const char* section = nullptr; // the table's spelling, in a section the module reads or in a later copy of it
    std::map<std::string_view, int32_t> sectionLine; // where each section the module reads begins
    std::vector<CheckFinding> beforeAnySection;
    bool anySection = false;
    bool anyContent = false;
};

std::string sectionKey(std::string_view name)
{
    return "[" + escaped(name) + "]";
}

std::string unknownSectionMessage(ConfigFile file, const ini::Line& line)
{
    const ConfigFile other = file == ConfigFile::CabOptions ? ConfigFile::TrainLayout : ConfigFile::CabOptions;
    const std::string name = sectionKey(line.name);
    if (line.name.empty())
        return "a section without a name: the module reads none of its lines";
    if (sectionOf(other, line.name) != nullptr)
        return name + " is read from " + fileName(other) + ", not from " + fileName(file)
            + ", so the module reads none of its lines here";
    const std::string message
        = "the module reads no section " + name + " in " + fileName(file) + ", so none of its lines count";
    if (const char* nearest = nearestName(file, nullptr, line.name))
        return message + "; did you mean [" + nearest + "]?";
    return message + "; the sections read here are " + namesRead(file, nullptr);
}

void onSection(Scan& scan, const ini::Line& line, int32_t number, const std::string& text)
{
    scan.anySection = true;
    scan.section = sectionOf(scan.file, line.name);
    if (scan.section == nullptr) {
        scan.in = In::UnknownSection;
        scan.out.add(kUnknownSection, number, sectionKey(line.name), text, {}, unknownSectionMessage(scan.file, line));
        return;
    }
    const auto [first, isFirst] = scan.sectionLine.emplace(scan.section, number);
    scan.in = isFirst ? In::ReadSection : In::LaterSection;
    scan.result.sectionRead = true;
    if (!isFirst)
        scan.out.add(kShadowedSection, number, sectionKey(scan.section), text, {},
            "a second [" + std::string(scan.section) + "] section: only the first, at line "
                + std::to_string(first->second) + ", is read, so every line of this one is ignored; merge the two");
}

// A `[` line without its `]`: the lines below stay in the section before.
void onBrokenSection(Scan& scan, int32_t number, const std::string& text)
{
    scan.out.add(kUnknownSection, number, {}, text, {},
        "no closing `]`, so this is no section line and the lines below stay in the section before it; add the `]`");
}

std::string winnerText(const Scan& scan, int32_t id)
{
    const SetLine& set = scan.result.setBy[static_cast<size_t>(id)];
    const std::string key = kConfigKeys[id].key;
    if (set.number == 0)
        return key + " is not set there, so the module uses the default";
    return key + " comes from line " + std::to_string(set.number) + (set.hasEquals ? "" : ", which has no `=`");
}

void onLaterSectionLine(Scan& scan, const ini::Line& line, int32_t number, const std::string& text)
{
    const int32_t id = keyIn(scan.section, line.name);
    std::string message = "ignored: only the first [" + std::string(scan.section) + "] section, at line "
        + std::to_string(scan.sectionLine[scan.section]) + ", is read";
    if (id >= 0)
        message += "; " + winnerText(scan, id);
    scan.out.add(kShadowedSection, number, sectionKey(scan.section) + " " + escaped(line.name), text, {}, message);
}

bool isNameCharacter(char c)
{
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_';
}

// `PanDist1 10` or `PanDist1:10`: the line is a key by its whole text, so PanDist1 stays missing.
void onLineWithoutEquals(Scan& scan, const ini::Line& line, int32_t number, const std::string& text)
{
    std::string message = "no `=`, so this line sets no key";
    for (const ConfigKey& key : kConfigKeys) {
        const std::string_view name = key.key;
        if (key.section != std::string_view(scan.section) || line.name.size() <= name.size()
            || !ini::sameName(line.name.substr(0, name.size()), name) || isNameCharacter(line.name[name.size()]))
            continue;
        const size_t value = line.name.find_first_not_of(" \t:", name.size());
        message = "no `=`, so " + std::string(name) + " is missing here; write " + std::string(name) + "="
            + escaped(value == std::string_view::npos ? std::string_view() : line.name.substr(value));
    }
    scan.out.add(kNoEquals, number, sectionKey(scan.section), text, {}, message);
}

std::string unknownKeyMessage(const Scan& scan, std::string_view name)
{
    const std::string section = "[" + std::string(scan.section) + "]";
    if (name.empty())
        return "no key name before the `=`, so the module ignores this line";
    const int32_t elsewhere = anyKey(name);
    if (elsewhere >= 0) {
        const ConfigKey& key = kConfigKeys[elsewhere];
        return std::string(key.key) + " is read from [" + key.section + "] in " + fileName(key.file) + ", not from "
            + section + " in " + fileName(scan.file) + ", so this line is ignored";
    }
    const std::string message
        = "the module reads no key " + escaped(name) + " in " + section + ", so this line is ignored";
    if (const char* nearest = nearestName(scan.file, scan.section, name))
        return message + "; did you mean " + nearest + "?";
    return message + "; the keys read there are " + namesRead(scan.file, scan.section);
}

void onKeyLine(Scan& scan, const ini::Line& line, int32_t number, const std::string& text)
{
    const int32_t id = keyIn(scan.section, line.name);
    if (id < 0) {
        if (line.kind == ini::Line::NoEquals)
            onLineWithoutEquals(scan, line, number, text);
        else
            scan.out.add(kUnknownKey, number, sectionKey(scan.section) + " " + escaped(line.name), text, {},
                unknownKeyMessage(scan, line.name));
        return;
    }
    const std::string key = sectionKey(scan.section) + " " + kConfigKeys[id].key;
    SetLine& set = scan.result.setBy[static_cast<size_t>(id)];
    if (set.number != 0) {
        scan.out.add(kShadowedKey, number, key, text, {},
            "ignored: " + winnerText(scan, id) + ", and only the first line of a key counts; remove one of them");
        return;
    }
    set = {number, line.kind == ini::Line::Entry, std::string(line.value), text};
    if (line.kind == ini::Line::NoEquals)
        scan.out.add(kNoEquals, number, key, text, {},
            std::string("no `=`, so ") + kConfigKeys[id].key + " is missing and the module uses the default; write "
                + kConfigKeys[id].key + "=VALUE");
}

void onEntry(Scan& scan, const ini::Line& line, int32_t number, const std::string& text)
{
    scan.anyContent = true;
    if (scan.in == In::ReadSection) {
        onKeyLine(scan, line, number, text);
    } else if (scan.in == In::LaterSection) {
        onLaterSectionLine(scan, line, number, text);
    } else if (scan.in == In::NoSection) {
        const int32_t id = anyKey(line.name);
        std::string message = "comes before any section, so the module never reads it";
        if (id >= 0 && kConfigKeys[id].file == scan.file)
            message += std::string("; put it under [") + kConfigKeys[id].section + "]";
        scan.beforeAnySection.push_back(
            {displayPath(scan.out.file.path), number, escaped(line.name), text, {}, &kLineOutsideSection, message});
    }
}

// Lines before any section are flagged one by one, unless the file has no
// section at all: then the one finding says why nothing in it counts.
void finish(Scan& scan)
{
    if (scan.anySection) {
        scan.out.findings.insert(scan.out.findings.end(), scan.beforeAnySection.begin(), scan.beforeAnySection.end());
        return;
    }
    if (scan.anyContent)
        scan.out.add(kNoSection, 0, {}, {}, {},
            "no section recognised, so the module uses the defaults; the file needs its section lines, such as ["
                + std::string(kConfigKeys[scan.file == ConfigFile::CabOptions ? kPowerPanelKey : kUnitCountKey].section)
                + "]");
}

} // namespace

ScannedFile scanLines(std::string_view bytes, ConfigFile file, const FileFindings& out)
{
    Scan scan{file, out, {}, In::NoSection, nullptr, {}, {}, false, false};
    scan.result.text = ini::profileText(bytes);
    ini::LineSource lines(scan.result.text);
    std::string_view raw;
    for (int32_t number = 1; lines.next(raw); ++number) {
        const ini::Line line = ini::classifyLine(raw);
        if (line.kind == ini::Line::Blank || isComment(line))
            continue;
        const std::string text = escaped(raw.substr(raw.find_first_not_of(" \t")));
        if (line.kind == ini::Line::Section)
            onSection(scan, line, number, text);
        else if (!line.name.empty() && line.name.front() == '[' && line.name.find(']') == std::string_view::npos)
            onBrokenSection(scan, number, text);
        else
            onEntry(scan, line, number, text);
    }
    finish(scan);
    return std::move(scan.result);
}

} // namespace check
