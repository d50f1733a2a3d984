#include "tools/plugin-host/scenario/scenario.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <iterator>
#include <string_view>

#include "config/ini_files.h"
#include "harness/files.h"
#include "tools/plugin-host/text/echo.h"

namespace {

struct Token {
    std::string_view text; // without its quotes
    int32_t column = 0; // 1-based
    bool unclosed = false; // a quote that runs to the end of the line
};

// Where the parser stands and how it reports: one error stops everything.
struct Parser {
    const std::filesystem::path& file;
    Scenario& scenario;
    ScenarioError& error;
    int32_t line = 0;
    int32_t endColumn = 0; // column just past the last character of the line
    bool failed = false;

    bool fail(int32_t column, const std::string& what)
    {
        if (!failed)
            error.message = printablePath(utf8GenericText(file)) + ":" + std::to_string(line) + ":"
                + std::to_string(column) + ": " + what;
        failed = true;
        return false;
    }
    void warn(int32_t column, const std::string& what)
    {
        scenario.warnings.push_back(printablePath(utf8GenericText(file)) + ":" + std::to_string(line) + ":"
            + std::to_string(column) + ": " + what);
    }
    bool expected(const std::vector<Token>& tokens, size_t index, const std::string& what)
    {
        if (index >= tokens.size())
            return fail(endColumn, "expected " + what + ", found end of line");
        return fail(tokens[index].column, "expected " + what + ", found '" + printable(tokens[index].text) + "'");
    }
};

std::vector<Token> splitTokens(std::string_view line)
{
    std::vector<Token> tokens;
    size_t i = 0;
    while (i < line.size()) {
        if (line[i] == ' ' || line[i] == '\t' || line[i] == '\r') {
            ++i;
            continue;
        }
        if (line[i] == '#')
            break;
        const size_t begin = i;
        if (line[i] == '"') {
            // A quoted token, for a path with blanks: "my train/MainCircuit.ini".
            const size_t end = line.find('"', begin + 1);
            const size_t stop = end == std::string_view::npos ? line.size() : end;
            tokens.push_back(Token{line.substr(begin + 1, stop - begin - 1), static_cast<int32_t>(begin + 1),
                end == std::string_view::npos});
            i = stop + 1;
            continue;
        }
        while (i < line.size() && line[i] != ' ' && line[i] != '\t' && line[i] != '\r' && line[i] != '#')
            ++i;
        tokens.push_back(Token{line.substr(begin, i - begin), static_cast<int32_t>(begin + 1)});
    }
    return tokens;
}

// A number and its unit: "95.2s" gives "95.2" and "s".
struct Quantity {
    std::string_view number;
    std::string_view unit;
};

Quantity splitQuantity(std::string_view text)
{
    size_t i = 0;
    if (i < text.size() && (text[i] == '+' || text[i] == '-'))
        ++i;
    while (i < text.size() && ((text[i] >= '0' && text[i] <= '9') || text[i] == '.'))
        ++i;
    return Quantity{text.substr(0, i), text.substr(i)};
}

bool isDecimalLiteral(std::string_view number)
{
    size_t i = 0;
    if (i < number.size() && (number[i] == '+' || number[i] == '-'))
        ++i;
    size_t digits = 0;
    size_t points = 0;
    for (; i < number.size(); ++i) {
        if (number[i] == '.')
            ++points;
        else
            ++digits;
    }
    return digits > 0 && points <= 1;
}

bool isDurationUnit(std::string_view unit)
{
    return unit == "ms" || unit == "s" || unit == "min" || unit == "h";
}

bool isLocationUnit(std::string_view unit)
{
    return unit == "m" || unit == "km";
}

// The largest time the host's clock holds.
constexpr int64_t kMaxTimeMs = INT32_MAX;

// A duration in whole milliseconds, exactly: "95.2s" is 95200, "0.5ms" is
// refused; `tooLarge` tells a time beyond kMaxTimeMs from one that is no whole
// number of milliseconds.
std::optional<int64_t> durationMs(Quantity quantity, bool& tooLarge)
{
    tooLarge = false;
    const int64_t scale = quantity.unit == "ms" ? 1
        : quantity.unit == "s"                  ? 1000
        : quantity.unit == "min"                ? 60000
                                                : 3600000;
    std::string_view number = quantity.number;
    if (!number.empty() && number[0] == '+')
        number.remove_prefix(1);
    if (number.empty() || number[0] == '-')
        return std::nullopt;
    // Trailing zeros of the fraction change nothing; beyond nine digits more
    // no fraction is a whole number of milliseconds of any unit.
    const size_t point = number.find('.');
    std::string_view fractionDigits = point == std::string_view::npos ? std::string_view() : number.substr(point + 1);
    while (!fractionDigits.empty() && fractionDigits.back() == '0')
        fractionDigits.remove_suffix(1);
    if (fractionDigits.size() > 9)
        return std::nullopt;
    // Every product below stays far inside 64 bits: the whole part is cut off at
    // the largest time, the fraction has at most nine digits.
    int64_t whole = 0;
    for (const char c : number.substr(0, point)) {
        whole = whole * 10 + (c - '0');
        if (whole > kMaxTimeMs) {
            tooLarge = true;
            return std::nullopt;
        }
    }
    int64_t fraction = 0;
    int64_t fractionScale = 1;
    for (const char c : fractionDigits) {
        fraction = fraction * 10 + (c - '0');
        fractionScale *= 10;
    }
    if (fraction * scale % fractionScale != 0)
        return std::nullopt;
    const int64_t ms = whole * scale + fraction * scale / fractionScale;
    if (ms > kMaxTimeMs) {
        tooLarge = true;
        return std::nullopt;
    }
    return ms;
}

std::optional<double> decimal(std::string_view number)
{
    if (!number.empty() && number[0] == '+')
        number.remove_prefix(1);
    double value = 0.0;
    const auto [end, status] = std::from_chars(number.data(), number.data() + number.size(), value);
    if (status != std::errc() || end != number.data() + number.size())
        return std::nullopt;
    return value;
}

bool readInteger(Parser& p, const std::vector<Token>& tokens, size_t index, const std::string& what, int32_t& value)
{
    if (index >= tokens.size())
        return p.expected(tokens, index, what);
    std::string_view text = tokens[index].text;
    if (!text.empty() && text[0] == '+')
        text.remove_prefix(1);
    const auto [end, status] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (status == std::errc::result_out_of_range && end == text.data() + text.size())
        return p.fail(tokens[index].column,
            "'" + printable(tokens[index].text) + "' out of range -2147483648..2147483647 for " + what);
    if (status != std::errc() || end != text.data() + text.size() || text.empty())
        return p.expected(tokens, index, what);
    return true;
}

bool readDuration(Parser& p, const std::vector<Token>& tokens, size_t index, const std::string& what, int64_t& ms)
{
    if (index >= tokens.size())
        return p.expected(tokens, index, what);
    const Quantity q = splitQuantity(tokens[index].text);
    if (!isDecimalLiteral(q.number) || !isDurationUnit(q.unit))
        return p.expected(tokens, index, what);
    bool tooLarge = false;
    const std::optional<int64_t> value = durationMs(q, tooLarge);
    if (!value)
        return p.fail(tokens[index].column,
            "'" + printable(tokens[index].text)
                + (tooLarge ? "' out of range 0 ms..2147483647 ms" : "' is not a whole number of milliseconds"));
    ms = *value;
    return true;
}

bool isDurationToken(const std::vector<Token>& tokens, size_t index)
{
    return index < tokens.size() && isDurationUnit(splitQuantity(tokens[index].text).unit);
}

// A time of one or more parts from `index` on, added up ("7h 3min"); `index` ends past the last part.
bool readCompoundDuration(
    Parser& p, const std::vector<Token>& tokens, size_t& index, const std::string& what, int64_t& ms)
{
    const size_t first = index;
    ms = 0;
    do {
        int64_t part = 0;
        if (!readDuration(p, tokens, index, what, part))
            return false;
        ms += part;
        ++index;
    } while (isDurationToken(tokens, index));
    if (ms > kMaxTimeMs)
        return p.fail(
            tokens[first].column, "'" + printable(tokens[first].text) + " …' out of range 0 ms..2147483647 ms");
    return true;
}

bool readLocation(Parser& p, const std::vector<Token>& tokens, size_t index, const std::string& what, double& metres)
{
    if (index >= tokens.size())
        return p.expected(tokens, index, what);
    const Quantity q = splitQuantity(tokens[index].text);
    const std::optional<double> value = isDecimalLiteral(q.number) ? decimal(q.number) : std::nullopt;
    if (!value || !isLocationUnit(q.unit))
        return p.expected(tokens, index, what);
    metres = q.unit == "km" ? *value * 1000.0 : *value;
    return true;
}

bool readSpeed(Parser& p, const std::vector<Token>& tokens, size_t index, double& kmh)
{
    const std::string what = "a speed such as 60km/h, 16.7m/s or -5km/h";
    if (index >= tokens.size())
        return p.expected(tokens, index, what);
    const Quantity q = splitQuantity(tokens[index].text);
    const std::optional<double> value = isDecimalLiteral(q.number) ? decimal(q.number) : std::nullopt;
    if (!value || (q.unit != "km/h" && q.unit != "m/s" && !(q.unit.empty() && *value == 0.0)))
        return p.expected(tokens, index, what);
    kmh = q.unit == "m/s" ? *value * 3.6 : *value;
    return true;
}

bool expectEnd(Parser& p, const std::vector<Token>& tokens, size_t index)
{
    if (index < tokens.size())
        return p.expected(tokens, index, "end of line");
    return true;
}

bool equalsIgnoringCase(std::string_view a, std::string_view b)
{
    const auto lower = [](char c) { return std::tolower(static_cast<unsigned char>(c)); };
    return std::equal(a.begin(), a.end(), b.begin(), b.end(), [&](char x, char y) { return lower(x) == lower(y); });
}

// Names Windows keeps for its devices, whatever follows a dot: there
// "nul.ini" is the null device and "con" the console.
bool isDeviceName(std::string_view name)
{
    const std::string_view stem = name.substr(0, name.find('.'));
    for (const std::string_view device : {"con", "prn", "aux", "nul", "conin$", "conout$"})
        if (equalsIgnoringCase(stem, device))
            return true;
    return stem.size() == 4
        && (equalsIgnoringCase(stem.substr(0, 3), "com") || equalsIgnoringCase(stem.substr(0, 3), "lpt"))
        && stem[3] >= '0' && stem[3] <= '9';
}

// A plain file name for beside the plug-in that means the same file on either
// system: no folder, nothing that climbs out, no character a Windows name
// cannot hold, no trailing dot or blank (Windows drops them), no device.
bool isPlainFileName(std::string_view name)
{
    if (name.empty() || name.size() > 255 || name == "." || name == "..")
        return false;
    for (const char c : name)
        if (static_cast<unsigned char>(c) < 0x20 || std::string_view("/\\:*?\"<>|").find(c) != std::string_view::npos)
            return false;
    return name.back() != '.' && name.back() != ' ' && !isDeviceName(name);
}

// The run loads the plug-in under this name on either system (the host copies it
// so): writing a file of that name would change the code while it runs.
bool isPluginFileName(std::string_view name)
{
    return equalsIgnoringCase(name, "MainCircuit.so") || equalsIgnoringCase(name, "MainCircuit.dll");
}

// A file name a vehicle file may be put beside the plug-in under, or the message why not.
bool checkFileName(
    Parser& p, const std::vector<Token>& tokens, size_t index, std::string_view name, const std::string& what)
{
    if (isPluginFileName(name))
        return p.fail(tokens[index].column,
            "'" + printable(name) + "' is the plug-in's own file, which the run must not replace; expected " + what);
    if (!isPlainFileName(name))
        return p.expected(tokens, index, what);
    return true;
}

// The module reads two files beside itself, by these names exactly (a Linux
// build would not find "maincircuit.ini"); anything else put there is never read.
void warnIfNeverRead(Parser& p, int32_t column, std::string_view name)
{
    if (name == kTrainLayoutFileName || name == kCabOptionsFileName)
        return;
    p.warn(column,
        "the module never reads '" + printable(name) + "': it reads " + kTrainLayoutFileName + " and "
            + kCabOptionsFileName + ", spelled so");
}

std::string joinTokens(const std::vector<Token>& tokens, size_t first)
{
    std::string label;
    for (size_t i = first; i < tokens.size(); ++i) {
        if (!label.empty())
            label += ' ';
        label += tokens[i].text;
    }
    return label;
}

struct Lines {
    std::string_view text;
    size_t position = 0;
    bool next(std::string_view& line)
    {
        if (position >= text.size())
            return false;
        const size_t end = text.find('\n', position);
        const size_t stop = end == std::string_view::npos ? text.size() : end;
        line = text.substr(position, stop - position);
        if (!line.empty() && line.back() == '\r')
            line.remove_suffix(1);
        position = stop + 1;
        return true;
    }
};

// One action being read: its tokens, the next one to read, and the event it makes.
struct Action {
    Parser& p;
    Lines& lines;
    const std::vector<Token>& tokens;
    size_t next;
    ScenarioEvent event;
};

// The end of a one-line action: nothing more on the line, and the event kept.
bool finish(Action& a)
{
    if (!expectEnd(a.p, a.tokens, a.next))
        return false;
    a.p.scenario.events.push_back(a.event);
    return true;
}

// Vehicle files given before any `at` are put beside the plug-in before Load.
void fileVehicleEvent(Parser& p, const ScenarioEvent& event)
{
    (event.key == EventKey::AtStart ? p.scenario.setup : p.scenario.events).push_back(event);
}

bool readNotch(Action& a)
{
    return readInteger(a.p, a.tokens, a.next++, "a notch (a whole number)", a.event.number) && finish(a);
}

bool readKey(Action& a)
{
    if (!readInteger(a.p, a.tokens, a.next++, "a key number", a.event.number))
        return false;
    if (a.next >= a.tokens.size() || (a.tokens[a.next].text != "down" && a.tokens[a.next].text != "up"))
        return a.p.expected(a.tokens, a.next, "'down' or 'up'");
    a.event.kind = a.tokens[a.next++].text == "down" ? EventKind::KeyDown : EventKind::KeyUp;
    return finish(a);
}

bool readBeacon(Action& a)
{
    if (!readInteger(a.p, a.tokens, a.next++, "a beacon type", a.event.number))
        return false;
    if (a.next < a.tokens.size()
        && !readInteger(a.p, a.tokens, a.next++, "a beacon payload (a whole number)", a.event.value))
        return false;
    return finish(a);
}

bool readPanel(Action& a)
{
    if (!readInteger(a.p, a.tokens, a.next, "a panel index from 0 to 255", a.event.number))
        return false;
    if (a.event.number < 0 || a.event.number > 255)
        return a.p.fail(
            a.tokens[a.next].column, "panel index '" + printable(a.tokens[a.next].text) + "' out of range 0..255");
    ++a.next;
    if (a.next < a.tokens.size() && a.tokens[a.next].text == "=")
        ++a.next;
    return readInteger(a.p, a.tokens, a.next++, "a panel value (a whole number)", a.event.value) && finish(a);
}

bool readSpeedChange(Action& a)
{
    return readSpeed(a.p, a.tokens, a.next++, a.event.real) && finish(a);
}

bool readStop(Action& a)
{
    a.event.real = 0.0;
    return finish(a);
}

bool readLocationChange(Action& a)
{
    return readLocation(a.p, a.tokens, a.next++, "a location such as 1200m or 1.2km", a.event.real) && finish(a);
}

// One copy per file named, each a line of its own in the trace.
bool readVehicle(Action& a)
{
    if (a.next >= a.tokens.size())
        return a.p.expected(a.tokens, a.next, "a vehicle file (MainCircuit.ini or OLM_CT.ini beside the scenario)");
    for (; a.next < a.tokens.size(); ++a.next) {
        const std::string name(a.tokens[a.next].text);
        ScenarioEvent copy = a.event;
        copy.source = a.p.file.parent_path() / pathFromUtf8(name);
        copy.fileName = utf8Text(pathFromUtf8(name).filename());
        copy.label = "vehicle " + name;
        if (!checkFileName(a.p, a.tokens, a.next, copy.fileName, "a vehicle file such as MainCircuit.ini"))
            return false;
        warnIfNeverRead(a.p, a.tokens[a.next].column, copy.fileName);
        fileVehicleEvent(a.p, copy);
    }
    return true;
}

// The lines after a `write` up to its end marker, which the token at `markerIndex` names.
bool readHereText(Action& a, size_t markerIndex)
{
    const std::string_view marker = a.tokens[markerIndex].text.substr(2);
    const int32_t firstLine = a.p.line;
    std::string_view textLine;
    while (a.lines.next(textLine)) {
        ++a.p.line;
        if (textLine == marker)
            return true;
        a.event.text.append(textLine);
        a.event.text += '\n';
    }
    a.p.line = firstLine;
    return a.p.fail(a.tokens[markerIndex].column,
        "expected a line '" + printable(marker) + "' to end the text of " + printable(a.event.fileName)
            + ", found end of file");
}

bool readWrite(Action& a)
{
    const std::string what = "a file name to write beside the plug-in, such as MainCircuit.ini";
    if (a.next >= a.tokens.size())
        return a.p.expected(a.tokens, a.next, what);
    if (!checkFileName(a.p, a.tokens, a.next, a.tokens[a.next].text, what))
        return false;
    warnIfNeverRead(a.p, a.tokens[a.next].column, a.tokens[a.next].text);
    a.event.fileName = std::string(a.tokens[a.next++].text);
    if (a.next >= a.tokens.size() || a.tokens[a.next].text.substr(0, 2) != "<<" || a.tokens[a.next].text.size() < 3)
        return a.p.expected(a.tokens, a.next, "'<<' and an end marker, such as <<EOF");
    const size_t markerIndex = a.next++;
    if (!expectEnd(a.p, a.tokens, a.next))
        return false;
    a.event.label = "write " + a.event.fileName;
    if (!readHereText(a, markerIndex))
        return false;
    fileVehicleEvent(a.p, a.event);
    return true;
}

// Every action a line may hold, each read to the end of its line by `read`.
struct Verb {
    std::string_view name;
    EventKind kind;
    bool (*read)(Action& action);
};
constexpr Verb kVerbs[] = {
    {"power", EventKind::Power, readNotch},
    {"brake", EventKind::Brake, readNotch},
    {"reverser", EventKind::Reverser, readNotch},
    {"key", EventKind::KeyDown, readKey},
    {"beacon", EventKind::Beacon, readBeacon},
    {"panel", EventKind::Panel, readPanel},
    {"speed", EventKind::Speed, readSpeedChange},
    {"stop", EventKind::Speed, readStop},
    {"location", EventKind::Location, readLocationChange},
    {"restart", EventKind::Restart, finish},
    {"reload", EventKind::Reload, finish},
    {"vehicle", EventKind::CopyFile, readVehicle},
    {"write", EventKind::WriteFile, readWrite},
};

// "power, brake, ... or write", for the message on an unknown verb.
std::string verbList()
{
    std::string list;
    for (const Verb& verb : kVerbs) {
        if (!list.empty())
            list += &verb == &kVerbs[std::size(kVerbs) - 1] ? " or " : ", ";
        list += verb.name;
    }
    return list;
}

// One action after its key; appends to the setup (vehicle files before any `at`) or the events.
bool parseAction(Parser& p, Lines& lines, const std::vector<Token>& tokens, size_t first, ScenarioEvent event)
{
    for (const Verb& verb : kVerbs) {
        if (tokens[first].text != verb.name)
            continue;
        Action action{p, lines, tokens, first + 1, std::move(event)};
        action.event.kind = verb.kind;
        action.event.label = joinTokens(tokens, first);
        return verb.read(action);
    }
    return p.expected(tokens, first, verbList());
}

bool parseFrameLength(Parser& p, const std::vector<Token>& tokens)
{
    int64_t ms = 0;
    bool tooLarge = false;
    if (tokens.size() > 1 && !durationMs(splitQuantity(tokens[1].text), tooLarge) && tooLarge)
        ms = kMaxTimeMs + 1; // refused below as a frame length
    else if (!readDuration(p, tokens, 1, "a frame length such as 16ms", ms))
        return false;
    if (ms <= 0 || ms > 60000)
        return p.fail(tokens[1].column, "frame length '" + printable(tokens[1].text) + "' out of range 1 ms..60 s");
    p.scenario.frameMs = static_cast<int32_t>(ms);
    return expectEnd(p, tokens, 2);
}

// `start` or `until`, each with a time (of one or more parts, "7h 3min"), a location or both.
bool parseRunBound(Parser& p, const std::vector<Token>& tokens)
{
    const bool isStart = tokens[0].text == "start";
    if (tokens.size() < 2)
        return p.expected(tokens, 1, "a time such as 300s or a location such as 3000m");
    for (size_t i = 1; i < tokens.size();) {
        const int32_t column = tokens[i].column;
        if (isDurationToken(tokens, i)) {
            int64_t ms = 0;
            if (!readCompoundDuration(p, tokens, i, "a time such as 300s", ms))
                return false;
            if (!isStart && p.scenario.untilTimeMs)
                p.warn(column, "a second 'until' time: this one replaces the first");
            (isStart ? p.scenario.startTimeMs : p.scenario.untilTimeMs.emplace()) = ms;
        } else {
            double metres = 0.0;
            if (!readLocation(p, tokens, i, "a time such as 300s or a location such as 3000m", metres))
                return false;
            if (!isStart && p.scenario.untilLocationM)
                p.warn(column, "a second 'until' location: this one replaces the first");
            (isStart ? p.scenario.startLocationM : p.scenario.untilLocationM.emplace()) = metres;
            ++i;
        }
    }
    return true;
}

// `at` and its time (of one or more parts) or location, which must be
// followed by an action; `action` is where that begins.
bool parseEventKey(Parser& p, const std::vector<Token>& tokens, ScenarioEvent& event, size_t& action)
{
    if (tokens.size() < 2)
        return p.expected(tokens, 1, "a time such as 95.2s or a location such as 1200m");
    action = 1;
    if (isDurationToken(tokens, 1)) {
        event.key = EventKey::AtTime;
        if (!readCompoundDuration(p, tokens, action, "a time such as 95.2s", event.timeMs))
            return false;
    } else {
        event.key = EventKey::AtLocation;
        if (!readLocation(p, tokens, action++, "a time such as 95.2s or a location such as 1200m", event.locationM))
            return false;
    }
    if (tokens.size() <= action)
        return p.expected(tokens, action, "an event after the key");
    const std::string_view verb = tokens[action].text;
    if (verb == "frame" || verb == "start" || verb == "until")
        return p.fail(tokens[action].column, "'" + printable(verb) + "' is a setting and takes no 'at'");
    return true;
}

bool parseLine(Parser& p, Lines& lines, const std::vector<Token>& tokens)
{
    for (const Token& token : tokens)
        if (token.unclosed)
            return p.fail(token.column, "expected a closing '\"' for the quote here, found end of line");
    const std::string_view verb = tokens[0].text;
    if (verb == "frame")
        return parseFrameLength(p, tokens);
    if (verb == "start" || verb == "until")
        return parseRunBound(p, tokens);
    ScenarioEvent event;
    event.line = p.line;
    if (verb != "at")
        return parseAction(p, lines, tokens, 0, event);
    size_t action = 0;
    return parseEventKey(p, tokens, event, action) && parseAction(p, lines, tokens, action, event);
}

} // namespace

bool parseScenario(const std::string& text, const std::filesystem::path& file, Scenario& scenario, ScenarioError& error)
{
    scenario = Scenario{};
    scenario.file = file;
    Parser p{file, scenario, error};
    Lines lines{text};
    constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";
    if (std::string_view(text).substr(0, kByteOrderMark.size()) == kByteOrderMark) {
        lines.position = kByteOrderMark.size();
        p.line = 1;
        p.warn(1, "a UTF-8 byte order mark begins the file; read as if it were not there");
        p.line = 0;
    }
    std::string_view line;
    while (lines.next(line)) {
        ++p.line;
        const std::vector<Token> tokens = splitTokens(line);
        p.endColumn = static_cast<int32_t>(line.size() + 1);
        if (tokens.empty())
            continue;
        if (!parseLine(p, lines, tokens))
            return false;
    }
    if (!scenario.untilTimeMs && !scenario.untilLocationM) {
        p.line = p.line + 1;
        return p.fail(1, "expected an 'until' line (such as until 300s or until 3000m), found end of file");
    }
    return true;
}

bool loadScenario(const std::filesystem::path& file, Scenario& scenario, ScenarioError& error)
{
    std::string text;
    const ReadStatus read = readRegularFile(file, kMaxScenarioFileBytes, text);
    if (read != ReadStatus::Read) {
        error.message = printablePath(utf8GenericText(file)) + ": the scenario file "
            + readStatusText(read, kMaxScenarioFileBytes);
        return false;
    }
    return parseScenario(text, file, scenario, error);
}

std::optional<int64_t> parseTime(std::string_view text)
{
    const Quantity q = splitQuantity(text);
    if (!isDecimalLiteral(q.number) || !isDurationUnit(q.unit))
        return std::nullopt;
    bool tooLarge = false;
    return durationMs(q, tooLarge);
}
