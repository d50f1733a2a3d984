/*
 * Turns the text of a scenario into settings, setup steps and events, or into one message that
 * names file, line and column. Each line is cut into tokens, which are views into the text, and
 * its first token decides whether it is a setting or an action, with or without an `at` key.
 * Parser and Lines are handed down through all of it: the one holds the line number and the first
 * error, the other the reading position, which a `write` action moves on by itself while it takes
 * in its text. Every reader returns false once an error is noted, and that false travels straight
 * up and ends the parse.
 */
#include "tools/plugin-host/scenario.h"

#include <charconv>
#include <string_view>

#include "harness/files.h"

namespace {

// The text is a view into the scenario's text, so a token is good only while that text lives; what
// an event keeps is copied out of it.
struct Token {
    std::string_view text;
    int32_t column = 0; // 1-based
};

// Where the parser stands and how it reports: one error stops everything.
struct Parser {
    const std::filesystem::path& file;
    Scenario& scenario;
    ScenarioError& error;
    int32_t line = 0;
    int32_t endColumn = 0; // column just past the last character of the line
    bool failed = false;

    // Always returns false, so that a reader can report and give up in one statement. Only the
    // first message is kept.
    bool fail(int32_t column, const std::string& what)
    {
        if (!failed)
            error.message
                = file.generic_string() + ":" + std::to_string(line) + ":" + std::to_string(column) + ": " + what;
        failed = true;
        return false;
    }
    // The index may lie past the last token: the message then points just behind the line's end
    // instead of at a token.
    bool expected(const std::vector<Token>& tokens, size_t index, const std::string& what)
    {
        if (index >= tokens.size())
            return fail(endColumn, "expected " + what + ", found end of line");
        return fail(tokens[index].column, "expected " + what + ", found '" + std::string(tokens[index].text) + "'");
    }
};

// A '#' ends the line even in the middle of a word: "60km/h#fast" gives the one token "60km/h". A
// line of blanks or comment only gives no tokens.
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
        while (i < line.size() && line[i] != ' ' && line[i] != '\t' && line[i] != '\r' && line[i] != '#')
            ++i;
        // Columns count bytes, not characters: a token at offset 0 has column 1.
        tokens.push_back(Token{line.substr(begin, i - begin), static_cast<int32_t>(begin + 1)});
    }
    return tokens;
}

// A number and its unit: "95.2s" gives "95.2" and "s".
struct Quantity {
    std::string_view number;
    std::string_view unit;
};

// Never fails: text without a leading number gives an empty number and the whole text as its unit,
// and "1.2.3m" gives "1.2.3". The callers judge both halves.
Quantity splitQuantity(std::string_view text)
{
    size_t i = 0;
    if (i < text.size() && (text[i] == '+' || text[i] == '-'))
        ++i;
    while (i < text.size() && ((text[i] >= '0' && text[i] <= '9') || text[i] == '.'))
        ++i;
    return Quantity{text.substr(0, i), text.substr(i)};
}

// Expects a number cut by splitQuantity, since everything after the sign that is not a point is
// counted as a digit. "5." and ".5" pass; "+", "." and "1.2.3" do not.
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

// The unit alone tells a time from a location in parseLine, which is why minutes are "min": "m" is
// metres.
bool isDurationUnit(std::string_view unit)
{
    return unit == "ms" || unit == "s" || unit == "min" || unit == "h";
}

bool isLocationUnit(std::string_view unit)
{
    return unit == "m" || unit == "km";
}

// A duration in whole milliseconds, exactly: "95.2s" is 95200, "0.5ms" is refused.
std::optional<int64_t> durationMs(Quantity quantity)
{
    // The unit must have passed isDurationUnit before, as whatever is not ms, s or min is taken
    // for hours here.
    const int64_t scale = quantity.unit == "ms" ? 1
        : quantity.unit == "s"                  ? 1000
        : quantity.unit == "min"                ? 60000
                                                : 3600000;
    std::string_view number = quantity.number;
    if (!number.empty() && number[0] == '+')
        number.remove_prefix(1);
    // Any minus sign is refused, even that of "-0s".
    if (number.empty() || number[0] == '-')
        return std::nullopt;
    int64_t whole = 0;
    int64_t fraction = 0;
    int64_t fractionScale = 1;
    bool inFraction = false;
    for (const char c : number) {
        if (c == '.') {
            inFraction = true;
            continue;
        }
        if (whole > 1'000'000'000'000 || fractionScale > 1'000'000'000'000)
            return std::nullopt;
        if (inFraction) {
            fraction = fraction * 10 + (c - '0');
            fractionScale *= 10;
        } else {
            whole = whole * 10 + (c - '0');
        }
    }
    // The fraction is kept as an integer over a power of ten, so no rounding creeps in. "1.25min"
    // has fraction 25 over 100: 25 * 60000 divides by 100 without rest and gives 15000, with the
    // whole minute 75000.
    if (fraction * scale % fractionScale != 0)
        return std::nullopt;
    const int64_t ms = whole * scale + fraction * scale / fractionScale;
    if (ms > INT32_MAX)
        return std::nullopt;
    return ms;
}

// from_chars takes no leading '+', so it is dropped first. The number must be used up to its end
// and fit a double, or there is no value.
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

// The whole token must be a number: "12x" is refused although from_chars reads 12 from it. The
// value may have been written even then, so it counts only when this returns true.
bool readInteger(Parser& p, const std::vector<Token>& tokens, size_t index, const std::string& what, int32_t& value)
{
    if (index >= tokens.size())
        return p.expected(tokens, index, what);
    std::string_view text = tokens[index].text;
    if (!text.empty() && text[0] == '+')
        text.remove_prefix(1);
    const auto [end, status] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (status != std::errc() || end != text.data() + text.size() || text.empty())
        return p.expected(tokens, index, what);
    return true;
}

// Two kinds of refusal: a token that does not look like a time gets the caller's wording, while
// one that does but has no usable value, such as "-5s" or "0.5ms", gets the message about whole
// milliseconds.
bool readDuration(Parser& p, const std::vector<Token>& tokens, size_t index, const std::string& what, int64_t& ms)
{
    if (index >= tokens.size())
        return p.expected(tokens, index, what);
    const Quantity q = splitQuantity(tokens[index].text);
    if (!isDecimalLiteral(q.number) || !isDurationUnit(q.unit))
        return p.expected(tokens, index, what);
    const std::optional<int64_t> value = durationMs(q);
    if (!value)
        return p.fail(tokens[index].column,
            "expected a whole number of milliseconds from 0 to 2147483647, found '" + std::string(tokens[index].text)
                + "'");
    ms = *value;
    return true;
}

// The unit is required, even for 0, and negative locations are allowed. "1.2km" comes out as 1200.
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

// The result is in km/h whatever the unit: "16.7m/s" gives 16.7 * 3.6 = 60.12. Only zero may stand
// without a unit.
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

// A plain file name for beside the plug-in: no folder, nothing that climbs out.
bool isPlainFileName(std::string_view name)
{
    return !name.empty() && name != "." && name != ".." && name.find_first_of("/\\:") == std::string_view::npos;
}

// Single blanks replace the spacing of the line, and its comment is gone already: "power   3 # go"
// becomes "power 3".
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

// One cursor serves both the main loop and the text of a `write`, so lines taken by the one are
// not seen again by the other. The '\r' of a CRLF file is dropped, without which an end marker
// would not match.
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
        // Steps over the newline. On a last line without one this lands past the end, and the next
        // call returns false; a newline at the very end adds no empty line.
        position = stop + 1;
        return true;
    }
};

// One action after its key; appends to the setup (vehicle files before any `at`) or the events.
bool parseAction(Parser& p, Lines& lines, const std::vector<Token>& tokens, size_t first, ScenarioEvent event)
{
    const std::string_view verb = tokens[first].text;
    // The label is the action as typed, without its key; `vehicle` and `write` put their own in
    // its place.
    event.label = joinTokens(tokens, first);
    size_t next = first + 1;
    if (verb == "power" || verb == "brake" || verb == "reverser") {
        event.kind = verb == "power" ? EventKind::Power : verb == "brake" ? EventKind::Brake : EventKind::Reverser;
        if (!readInteger(p, tokens, next++, "a notch (a whole number)", event.number))
            return false;
    } else if (verb == "key") {
        if (!readInteger(p, tokens, next++, "a key number", event.number))
            return false;
        if (next < tokens.size() && (tokens[next].text == "down" || tokens[next].text == "up"))
            event.kind = tokens[next++].text == "down" ? EventKind::KeyDown : EventKind::KeyUp;
        else
            return p.expected(tokens, next, "'down' or 'up'");
    } else if (verb == "beacon") {
        event.kind = EventKind::Beacon;
        if (!readInteger(p, tokens, next++, "a beacon type", event.number))
            return false;
        // The payload may be left out, and the event's value then stays as it was made.
        if (next < tokens.size() && !readInteger(p, tokens, next++, "a beacon payload (a whole number)", event.value))
            return false;
    } else if (verb == "panel") {
        event.kind = EventKind::Panel;
        // `next` stays on the index until its range is checked, so that the message can point at
        // this token.
        if (!readInteger(p, tokens, next, "a panel index from 0 to 255", event.number))
            return false;
        if (event.number < 0 || event.number > 255)
            return p.expected(tokens, next, "a panel index from 0 to 255");
        ++next;
        // The '=' is optional but must stand alone: "panel 5 = 1" and "panel 5 1" mean the same,
        // while "5=1" is a single token and no number.
        if (next < tokens.size() && tokens[next].text == "=")
            ++next;
        if (!readInteger(p, tokens, next++, "a panel value (a whole number)", event.value))
            return false;
    } else if (verb == "speed") {
        event.kind = EventKind::Speed;
        if (!readSpeed(p, tokens, next++, event.real))
            return false;
    } else if (verb == "stop") {
        event.kind = EventKind::Speed;
        event.real = 0.0;
    } else if (verb == "location") {
        event.kind = EventKind::Location;
        if (!readLocation(p, tokens, next++, "a location such as 1200m or 1.2km", event.real))
            return false;
    } else if (verb == "restart" || verb == "reload") {
        event.kind = verb == "restart" ? EventKind::Restart : EventKind::Reload;
    } else if (verb == "vehicle") {
        if (next >= tokens.size())
            return p.expected(tokens, next, "a vehicle file (MainCircuit.ini or OLM_CT.ini beside the scenario)");
        // One line may name several files, and each becomes an event of its own, in the order
        // given.
        for (; next < tokens.size(); ++next) {
            ScenarioEvent copy = event;
            copy.kind = EventKind::CopyFile;
            // The name is looked up from the scenario's folder and may hold folders itself, but
            // the copy keeps only the last part: "a/MainCircuit.ini" is put down as
            // "MainCircuit.ini". A name ending in a slash has no last part and is refused.
            copy.source = p.file.parent_path() / std::string(tokens[next].text);
            copy.fileName = std::filesystem::path(std::string(tokens[next].text)).filename().string();
            copy.label = "vehicle " + std::string(tokens[next].text);
            if (!isPlainFileName(copy.fileName))
                return p.expected(tokens, next, "a vehicle file");
            (event.key == EventKey::AtStart ? p.scenario.setup : p.scenario.events).push_back(copy);
        }
        // Returns here because the copies are filed already; the common end below would add the
        // event once more.
        return true;
    } else if (verb == "write") {
        event.kind = EventKind::WriteFile;
        if (next >= tokens.size() || !isPlainFileName(tokens[next].text))
            return p.expected(tokens, next, "a file name to write beside the plug-in, such as MainCircuit.ini");
        event.fileName = std::string(tokens[next++].text);
        // The marker must be joined to the "<<", which alone is too short.
        if (next >= tokens.size() || tokens[next].text.substr(0, 2) != "<<" || tokens[next].text.size() < 3)
            return p.expected(tokens, next, "'<<' and an end marker, such as <<EOF");
        const std::string_view marker = tokens[next++].text.substr(2);
        if (!expectEnd(p, tokens, next))
            return false;
        event.label = "write " + event.fileName;
        // Kept so that a text that never ends is reported at its `write` line and not at the end
        // of the file.
        const int32_t firstLine = p.line;
        std::string_view textLine;
        bool closed = false;
        while (lines.next(textLine)) {
            // The lines taken here must be counted too, or every later message would name the
            // wrong line.
            ++p.line;
            // The marker line must match exactly: " EOF" with a leading blank is still text. Blank
            // lines and '#' lines are text as well.
            if (textLine == marker) {
                closed = true;
                break;
            }
            event.text.append(textLine);
            event.text += '\n';
        }
        if (!closed) {
            p.line = firstLine;
            return p.fail(tokens[next - 1].column,
                "expected a line '" + std::string(marker) + "' to end the text of " + event.fileName
                    + ", found end of file");
        }
        (event.key == EventKey::AtStart ? p.scenario.setup : p.scenario.events).push_back(event);
        return true;
    } else {
        return p.expected(tokens, first,
            "power, brake, reverser, key, beacon, panel, speed, stop, location, restart, reload, "
            "vehicle or write");
    }
    // Each one-line action has left `next` just past its last token, so whatever is still there is
    // too much. The event is filed only after this check.
    if (!expectEnd(p, tokens, next))
        return false;
    p.scenario.events.push_back(event);
    return true;
}

// Needs at least one token; parseScenario skips empty lines before calling.
bool parseLine(Parser& p, Lines& lines, const std::vector<Token>& tokens)
{
    const std::string_view verb = tokens[0].text;
    if (verb == "frame") {
        int64_t ms = 0;
        if (!readDuration(p, tokens, 1, "a frame length such as 16ms", ms))
            return false;
        // "0ms" is a valid duration, so the lower bound has to be checked here.
        if (ms <= 0 || ms > 60000)
            return p.fail(tokens[1].column,
                "expected a frame length from 1ms to 60s, found '" + std::string(tokens[1].text) + "'");
        p.scenario.frameMs = static_cast<int32_t>(ms);
        return expectEnd(p, tokens, 2);
    }
    if (verb == "start" || verb == "until") {
        const bool isStart = verb == "start";
        if (tokens.size() < 2)
            return p.expected(tokens, 1, "a time such as 300s or a location such as 3000m");
        // Each token is sorted by its unit, so "until 300s 3000m" sets both bounds. Of two of the
        // same kind the later one wins.
        for (size_t i = 1; i < tokens.size(); ++i) {
            const Quantity q = splitQuantity(tokens[i].text);
            if (isDurationUnit(q.unit)) {
                int64_t ms = 0;
                if (!readDuration(p, tokens, i, "a time such as 300s", ms))
                    return false;
                (isStart ? p.scenario.startTimeMs : p.scenario.untilTimeMs.emplace()) = ms;
            } else {
                // A token with neither kind of unit ends up here too, hence a message that names
                // both times and locations.
                double metres = 0.0;
                if (!readLocation(p, tokens, i, "a time such as 300s or a location such as 3000m", metres))
                    return false;
                (isStart ? p.scenario.startLocationM : p.scenario.untilLocationM.emplace()) = metres;
            }
        }
        return true;
    }
    ScenarioEvent event;
    event.line = p.line;
    size_t first = 0;
    if (verb == "at") {
        if (tokens.size() < 2)
            return p.expected(tokens, 1, "a time such as 95.2s or a location such as 1200m");
        const Quantity q = splitQuantity(tokens[1].text);
        if (isDurationUnit(q.unit)) {
            event.key = EventKey::AtTime;
            if (!readDuration(p, tokens, 1, "a time such as 95.2s", event.timeMs))
                return false;
        } else {
            event.key = EventKey::AtLocation;
            if (!readLocation(p, tokens, 1, "a time such as 95.2s or a location such as 1200m", event.locationM))
                return false;
        }
        if (tokens.size() < 3)
            return p.expected(tokens, 2, "an event after the key");
        // Caught here to say what is wrong; parseAction would only list the actions it knows.
        const std::string_view action = tokens[2].text;
        if (action == "frame" || action == "start" || action == "until")
            return p.fail(tokens[2].column, "'" + std::string(action) + "' is a setting and takes no 'at'");
        first = 2;
    }
    return parseAction(p, lines, tokens, first, event);
}

} // namespace

// The scenario is emptied first and filled as lines are read, so after a false it may hold part of
// the file and must not be used. The error is written only on failure.
bool parseScenario(const std::string& text, const std::filesystem::path& file, Scenario& scenario, ScenarioError& error)
{
    scenario = Scenario{};
    scenario.file = file;
    Parser p{file, scenario, error};
    Lines lines{text};
    std::string_view line;
    while (lines.next(line)) {
        ++p.line;
        const std::vector<Token> tokens = splitTokens(line);
        // Must be set before parseLine, whose messages point here when a token is missing.
        p.endColumn = static_cast<int32_t>(line.size() + 1);
        if (tokens.empty())
            continue;
        if (!parseLine(p, lines, tokens))
            return false;
    }
    // One bound is enough, by time or by location. It can be checked only now, since `until` may
    // stand on any line.
    if (!scenario.untilTimeMs && !scenario.untilLocationM) {
        p.line = p.line + 1;
        return p.fail(1, "expected an 'until' line (such as until 300s or until 3000m), found end of file");
    }
    return true;
}

// A file that cannot be read gives a message without line and column, as no line was reached, and
// leaves the scenario untouched.
bool loadScenario(const std::filesystem::path& file, Scenario& scenario, ScenarioError& error)
{
    std::string text;
    if (!readWholeFile(file, text)) {
        error.message = file.generic_string() + ": cannot read the scenario file";
        return false;
    }
    return parseScenario(text, file, scenario, error);
}
