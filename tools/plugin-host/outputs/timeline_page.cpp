#include "tools/plugin-host/outputs/timeline_page.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <map>

#include "harness/files.h"
#include "tools/plugin-host/outputs/page_sources.h"
#include "tools/plugin-host/outputs/states.h"
#include "tools/plugin-host/outputs/stuck.h"
#include "tools/plugin-host/outputs/summary.h"
#include "tools/plugin-host/text/formats.h"

namespace {

// Values frame after frame as runs of one difference: (frames, first value,
// difference) triples, a blank field as NaN. A value that holds or climbs
// evenly costs one run however long it lasts.
struct Series {
    std::vector<double> runs;
    double last = 0.0;
    void push(double value)
    {
        if (!runs.empty()) {
            double& length = runs[runs.size() - 3];
            double& step = runs.back();
            const bool blank = std::isnan(value);
            if (blank && std::isnan(last)) {
                ++length;
                return;
            }
            if (!blank && !std::isnan(last) && (length == 1 || value - last == step)) {
                step = value - last;
                ++length;
                last = value;
                return;
            }
        }
        runs.insert(runs.end(), {1.0, value, 0.0});
        last = value;
    }
};

// A trace column: numbers (in units of its last decimal place) or words, such as DC and AC.
struct Column {
    std::string name;
    int32_t decimals = 0;
    std::vector<std::string> words;
    std::map<std::string, double, std::less<>> wordIndex;
    Series values;
};

double wordOf(std::vector<std::string>& words, std::map<std::string, double, std::less<>>& index, std::string_view word)
{
    const auto found = index.find(word);
    if (found != index.end())
        return found->second;
    const double value = static_cast<double>(words.size());
    words.emplace_back(word);
    index.emplace(std::string(word), value);
    return value;
}

// A field as the trace writes it: a number such as -12 or 0.267, a word, or blank.
void pushField(Column& column, std::string_view field)
{
    if (field.empty()) {
        column.values.push(NAN);
        return;
    }
    const size_t point = field.find('.');
    const std::string_view digits = field.substr(field[0] == '-' ? 1 : 0);
    const bool number = !digits.empty() && digits.find_first_not_of("0123456789.") == std::string_view::npos
        && (point == std::string_view::npos || field.find('.', point + 1) == std::string_view::npos);
    if (!number || !column.words.empty()) {
        column.values.push(wordOf(column.words, column.wordIndex, field));
        return;
    }
    double value = 0.0;
    for (const char c : digits)
        if (c != '.')
            value = value * 10 + (c - '0');
    column.decimals = point == std::string_view::npos ? 0 : static_cast<int32_t>(field.size() - point - 1);
    column.values.push(field[0] == '-' ? -value : value);
}

// The fields of one trace row, the quoted one (the events) without its quotes.
void splitRow(std::string_view row, std::vector<std::string>& fields)
{
    fields.clear();
    std::string field;
    bool quoted = false;
    for (size_t i = 0; i < row.size(); ++i) {
        const char c = row[i];
        if (quoted && c == '"' && i + 1 < row.size() && row[i + 1] == '"') {
            field += '"';
            ++i;
        } else if (c == '"') {
            quoted = !quoted;
        } else if (c == ',' && !quoted) {
            fields.push_back(std::move(field));
            field.clear();
        } else if (c != '\n') {
            field += c;
        }
    }
    fields.push_back(std::move(field));
}

// A run of one supply at a pantograph (or the cab meters), named with its highest voltage.
struct SupplyStretches {
    bool started = false;
    int32_t supply = 0;
    uint32_t from = 0;
    uint32_t to = 0;
    int32_t highest = 0;
    std::vector<std::tuple<uint32_t, uint32_t, std::string>> named;
    void end()
    {
        if (!started || supply < 0)
            return;
        std::string label = supply == kSupplyAc ? "AC " : supply == kSupplyDc ? "DC " : "no voltage";
        if (supply != kSupplyNone) {
            appendInt(label, highest);
            label += " V";
        }
        named.emplace_back(from, to, std::move(label));
    }
    void see(int32_t now, int32_t volts, uint32_t index)
    {
        if (started && now == supply) {
            highest = std::max(highest, volts);
            to = index;
            return;
        }
        end();
        highest = started ? volts : std::max(0, volts); // the first stretch counts up from 0 V
        started = true;
        supply = now;
        from = index;
        to = index;
    }
};

struct UnitSeries {
    Series breaker, selector, ready, supply, dead;
    SupplyStretches stretches;
};

// A display's text and whether it is lit, as the SVG's bands name them.
struct Band {
    std::vector<std::string> texts;
    std::map<std::string, double, std::less<>> index;
    std::vector<bool> lit;
    Series values;
    void see(const std::string& text, bool on)
    {
        const double value = wordOf(texts, index, text);
        if (lit.size() < texts.size())
            lit.push_back(on);
        values.push(value);
    }
};

std::string positions(const FrameRecord& frame, int32_t first)
{
    std::string text;
    for (int32_t position = 0; position < 3; ++position) {
        const int32_t value = frame.panel[static_cast<size_t>(panelSlot(first + position))];
        text += position == 0 ? "" : " ";
        if (value == cab::kBlank)
            text += '-';
        else
            appendInt(text, value);
    }
    return text;
}

const char* eventKind(EventKind kind)
{
    switch (kind) {
    case EventKind::Beacon:
        return "beacon";
    case EventKind::KeyDown:
    case EventKind::KeyUp:
        return "key";
    case EventKind::Restart:
    case EventKind::Reload:
        return "restart";
    case EventKind::WriteFile:
    case EventKind::CopyFile:
        return "file";
    default:
        return "lever";
    }
}

// JSON for a script element: text escaped so that no "</script>" can end it early.
std::string jsonText(std::string_view text)
{
    std::string out = "\"";
    for (const char c : text) {
        const unsigned char u = static_cast<unsigned char>(c);
        if (c == '"' || c == '\\') {
            out += '\\';
            out += c;
        } else if (u < 0x20 || c == '<' || c == '>' || c == '&') {
            static const char hex[] = "0123456789abcdef";
            out += "\\u00";
            out += hex[u >> 4];
            out += hex[u & 15];
        } else {
            out += c;
        }
    }
    return out + '"';
}

std::string number(double value)
{
    std::string out;
    appendFixed(out, value, 0);
    return out;
}

std::string list(const std::vector<std::string>& items)
{
    std::string out = "[";
    for (const std::string& item : items)
        out += (out.size() > 1 ? "," : "") + item;
    return out + "]";
}

std::string jsonTexts(const std::vector<std::string>& texts)
{
    std::vector<std::string> items;
    for (const std::string& text : texts)
        items.push_back(jsonText(text));
    return list(items);
}

using Members = std::vector<std::pair<const char*, std::string>>;

std::string object(const Members& members)
{
    std::string out = "{";
    for (const auto& [name, value] : members)
        out += (out.size() > 1 ? ",\"" : "\"") + std::string(name) + "\":" + value;
    return out + "}";
}

// The runs as one flat list, blanks as null; the largest part of the page, so written directly.
std::string runsList(const Series& series)
{
    std::string out = "[";
    for (size_t i = 0; i < series.runs.size(); ++i) {
        out += i == 0 ? "" : ",";
        if (std::isnan(series.runs[i]))
            out += "null";
        else
            appendInt(out, std::llround(series.runs[i]));
    }
    return out + "]";
}

// The lanes as the page draws them: a lane's name and height, and its rows,
// each `height` high from `top` in the lane, drawing one series.
struct PageLanes {
    std::vector<std::string> lanes;
    Members lane;
    std::vector<std::string> rows;
    std::vector<const Series*> series; // the derived ones, after the trace columns
    size_t columns = 0;
    void endLane()
    {
        if (lane.empty())
            return;
        lane.emplace_back("rows", list(rows));
        lanes.push_back(object(lane));
        lane.clear();
        rows.clear();
    }
    void begin(std::string_view name, std::string_view detail, int32_t height)
    {
        endLane();
        lane = {{"name", jsonText(name)}, {"detail", jsonText(detail)}, {"height", number(height)}};
    }
    void row(int32_t top, int32_t height, Members members)
    {
        members.insert(members.begin(), {{"top", number(top)}, {"height", number(height)}});
        rows.push_back(object(members));
    }
    std::string derived(const Series& values)
    {
        series.push_back(&values);
        return number(static_cast<double>(columns + series.size() - 1));
    }
    Members states(const Series& values, std::vector<std::string> fills, std::vector<std::string> names)
    {
        return {{"kind", jsonText("states")}, {"series", derived(values)}, {"fills", jsonTexts(fills)},
            {"names", jsonTexts(names)}};
    }
    static Members line(size_t column, double low, double high, const char* stroke)
    {
        std::string lowText, highText;
        appendFixed(lowText, low, 3);
        appendFixed(highText, high, 3);
        return {{"kind", jsonText("line")}, {"series", number(static_cast<double>(column))}, {"low", lowText},
            {"high", highText}, {"stroke", jsonText(stroke)}};
    }
    Members band(const Band& band, const char* litFill, const char* darkFill)
    {
        std::vector<std::string> fills;
        for (const bool lit : band.lit)
            fills.emplace_back(lit ? litFill : darkFill);
        return {{"kind", jsonText("band")}, {"series", derived(band.values)}, {"texts", jsonTexts(band.texts)},
            {"fills", jsonTexts(fills)}};
    }
};

// The supply's states, with each stretch of one supply named: [first frame, last frame, name].
Members supplyRow(PageLanes& lanes, const Series& supply, const SupplyStretches& stretches)
{
    Members members = lanes.states(supply, {"#f4f4f4", "#d6e4ff", "#ffe2b8"}, {"none", "DC", "AC"});
    SupplyStretches ended = stretches;
    ended.end();
    std::vector<std::string> labels;
    for (const auto& [from, to, label] : ended.named)
        labels.push_back(list({number(from), number(to), jsonText(label)}));
    members.emplace_back("labels", list(labels));
    return members;
}

// The template with its three places filled: the style, the data and the script.
std::string assemble(const std::string& data)
{
    std::string page = kPageHtml;
    for (const auto& [marker, text] : {std::pair<std::string_view, std::string_view>{"/*page.css*/", kPageCss},
             {"/*page.data*/", data}, {"/*page.js*/", kPageJs}}) {
        const size_t at = page.find(marker);
        if (at != std::string::npos)
            page.replace(at, marker.size(), text);
    }
    return page;
}

} // namespace

struct TimelinePage::State {
    State(const Scenario& scenario, const RunShape& shape)
        : scenario(scenario)
        , shape(shape)
    {
    }
    const Scenario& scenario;
    RunShape shape;
    std::vector<Column> columns;
    std::string row;
    std::vector<std::string> fields;

    uint32_t frames = 0;
    StuckWatch stuck;
    std::vector<uint32_t> runEnds; // each run's last frame
    double lowestLocation = 0.0;
    double highestLocation = 0.0;
    int32_t acTop = 25000;
    int32_t dcTop = 2000;
    Series dead, cabSupply, acLampLit, dcLampLit, breakers, lineRelay, acLamp, dcLamp, traction;
    SupplyStretches cabStretches;
    std::array<UnitSeries, kMaxUnits> units;
    Band acDigits, dcDigits, code;
    std::vector<std::string> deadNames{""};
    std::map<std::string, double, std::less<>> deadIndex{{"", 0.0}};
    int64_t acBlinkSeen = INT64_MIN / 2;
    int64_t dcBlinkSeen = INT64_MIN / 2;
    std::vector<std::string> marks; // [frame, kind, label] for each event fired
};

TimelinePage::TimelinePage(const Scenario& scenario, const RunShape& shape)
    : state_(std::make_unique<State>(scenario, shape))
{
}

TimelinePage::~TimelinePage() = default;

void TimelinePage::frame(const FrameRecord& frame, uint32_t index, const ReplayResult& soFar)
{
    State& s = *state_;
    // Every trace field, as the trace writes it.
    if (s.columns.empty()) {
        appendTraceHeader(s.row, s.shape, soFar.panelIndices);
        splitRow(s.row, s.fields);
        s.columns.resize(s.fields.size());
        for (size_t i = 0; i < s.fields.size(); ++i)
            s.columns[i].name = std::move(s.fields[i]);
    }
    s.row.clear();
    appendTraceRow(s.row, s.shape, s.scenario, soFar, frame, index);
    splitRow(s.row, s.fields);
    for (size_t i = 0; i < s.columns.size() && i < s.fields.size(); ++i)
        pushField(s.columns[i], s.fields[i]);

    // The lanes' states, as the SVG reduces the frame to them.
    watchFrame(s.stuck, frame, index);
    const size_t run = static_cast<size_t>(frame.run);
    if (s.runEnds.size() <= run)
        s.runEnds.resize(run + 1);
    s.runEnds[run] = index;
    s.lowestLocation = s.frames == 0 ? frame.location : std::min(s.lowestLocation, frame.location);
    s.highestLocation = s.frames == 0 ? frame.location : std::max(s.highestLocation, frame.location);
    s.acTop = std::max(s.acTop, panelValue<cab::kAcNeedle>(frame));
    s.dcTop = std::max(s.dcTop, panelValue<cab::kDcNeedle>(frame));
    const std::string dead = frame.deadUnits == 0 ? std::string() : unitsNamed(frame.deadUnits);
    s.dead.push(wordOf(s.deadNames, s.deadIndex, dead));
    s.cabSupply.push(supplyShown(frame));
    s.cabStretches.see(supplyShown(frame), lineVoltageShown(frame), index);
    for (size_t unit = 0; unit < kMaxUnits; ++unit) {
        UnitSeries& u = s.units[unit];
        u.breaker.push(unitBreakerState(frame, unit));
        u.selector.push(unitSelectorState(frame, unit));
        u.ready.push(unitReadyState(frame, unit));
        u.supply.push(unitSupply(frame, unit));
        u.dead.push((frame.deadUnits >> unit) & 1);
        u.stretches.see(unitSupply(frame, unit), unitVoltage(frame, unit), index);
    }
    s.acLampLit.push(panelValue<cab::kAcMeterLamp>(frame) != 0 ? 1 : 0);
    s.dcLampLit.push(panelValue<cab::kDcMeterLamp>(frame) != 0 ? 1 : 0);
    const bool acOn = panelValue<cab::kAcDigitsOn>(frame) != 0;
    const bool dcOn = panelValue<cab::kDcDigitsOn>(frame) != 0;
    s.acDigits.see(acOn ? positions(frame, cab::kAcDigitFirst) : "off", acOn);
    s.dcDigits.see(dcOn ? positions(frame, cab::kDcDigitFirst) : "off", dcOn);
    const int32_t codeLamp = panelValue<cab::kCodeLamp>(frame);
    s.code.see(positions(frame, cab::kCodeFirst) + " (" + std::to_string(codeLamp) + ")", codeLamp == 83);
    s.breakers.push(breakerState(frame));
    s.lineRelay.push(lineRelayState(frame));
    s.acLamp.push(lampState<cab::kAcLamp>(frame, s.acBlinkSeen));
    s.dcLamp.push(lampState<cab::kDcLamp>(frame, s.dcBlinkSeen));
    s.traction.push(tractionState(frame));

    for (uint32_t k = frame.firstEvent; k < frame.firstEvent + frame.eventCount; ++k) {
        const ScenarioEvent& event = s.scenario.events[soFar.fired[k].event];
        s.marks.push_back(list({number(index), jsonText(eventKind(event.kind)), jsonText(event.label)}));
    }
    ++s.frames;
}

std::string TimelinePage::finish(const ReplayResult& result, const std::vector<std::string>& warnings) const
{
    const State& s = *state_;
    StuckWatch watch = s.stuck;
    endWatch(watch);
    const size_t units = result.unitsShown ? s.shape.mostUnits : 0;
    const auto columnOf = [&s](std::string_view name) {
        for (size_t i = 0; i < s.columns.size(); ++i)
            if (s.columns[i].name == name)
                return i;
        return size_t{0};
    };

    // The lanes of the SVG, top to bottom.
    PageLanes lanes;
    lanes.columns = s.columns.size();
    lanes.begin("Location", "dead sections: the units inside", 100);
    Members location = PageLanes::line(
        columnOf("location_m"), s.lowestLocation, std::max(s.highestLocation, s.lowestLocation + 1), "#111");
    location.emplace_back("fit", "true");
    lanes.row(0, 70, location);
    lanes.row(
        86, 14, {{"kind", jsonText("hatch")}, {"series", lanes.derived(s.dead)}, {"names", jsonTexts(s.deadNames)}});
    if (units == 0) {
        lanes.begin("Supply", "as the cab meters show it", 30);
        lanes.row(0, 30, supplyRow(lanes, s.cabSupply, s.cabStretches));
    } else {
        lanes.begin("Supply", "a row per pantograph", std::max(30, 14 * static_cast<int32_t>(units)));
        for (size_t unit = 0; unit < units; ++unit) {
            const int32_t top = 14 * static_cast<int32_t>(unit);
            Members supply = supplyRow(lanes, s.units[unit].supply, s.units[unit].stretches);
            supply.emplace_back("number", number(static_cast<double>(unit + 1)));
            lanes.row(top, 14, supply);
            lanes.row(top, 14, lanes.states(s.units[unit].dead, {"none", "url(#dead)"}, {"", ""}));
        }
    }
    for (size_t unit = 0; unit < units; ++unit) {
        const UnitSeries& u = s.units[unit];
        lanes.begin("Unit " + std::to_string(unit + 1), "breaker, selector, ready; stuck", 56);
        lanes.row(0, 14, lanes.states(u.breaker, {"#7cc47c", "#e57373"}, {"closed", "open"}));
        lanes.row(14, 14, lanes.states(u.selector, {"#5b8fe6", "#f08c00"}, {"DC", "AC"}));
        lanes.row(
            28, 14, lanes.states(u.ready, {"#7cc47c", "#c5e3a5", "#eeeeee"}, {"2 ready", "1 ready", "none ready"}));
    }
    lanes.begin("AC meter (V)", "needle 74, lamp 60", 70);
    lanes.row(0, 64, PageLanes::line(columnOf("ac_needle_74"), 0, s.acTop, "#c05800"));
    lanes.row(64, 6, lanes.states(s.acLampLit, {"#eeeeee", "#f08c00"}, {"lamp off", "lamp lit"}));
    lanes.begin("AC digits", "65 on; 66 to 68", 24);
    lanes.row(0, 24, lanes.band(s.acDigits, "#ffe2b8", "#f4f4f4"));
    lanes.begin("DC meter (V)", "needle 75, lamp 61", 70);
    lanes.row(0, 64, PageLanes::line(columnOf("dc_needle_75"), 0, s.dcTop, "#1d4fa0"));
    lanes.row(64, 6, lanes.states(s.dcLampLit, {"#eeeeee", "#2a6fdb"}, {"lamp off", "lamp lit"}));
    lanes.begin("DC digits", "69 on; 70 to 72", 24);
    lanes.row(0, 24, lanes.band(s.dcDigits, "#d6e4ff", "#f4f4f4"));
    lanes.begin("Code display", "62 to 64 (lamp 73)", 24);
    lanes.row(0, 24, lanes.band(s.code, "#f6c1c1", "#f4f4f4"));
    lanes.begin("Main breakers", "panel 80", 30);
    lanes.row(0, 30, lanes.states(s.breakers, {"#7cc47c", "#f2c94c", "#e57373"}, {"closed", "mixed", "open"}));
    lanes.begin("Line relays", "panel 77", 30);
    lanes.row(0, 30, lanes.states(s.lineRelay, {"#7cc47c", "#e57373"}, {"picked up", "dropped"}));
    lanes.begin("AC lamp", "panel 82", 24);
    lanes.row(0, 24,
        lanes.states(s.acLamp, {"#f4f4f4", "#f08c00", "url(#blinkAc)", "url(#blinkAc)"},
            {"off", "all in AC", "blinking", "all in AC, blinking"}));
    lanes.begin("DC lamp", "panel 83", 24);
    lanes.row(0, 24,
        lanes.states(s.dcLamp, {"#f4f4f4", "#5b8fe6", "url(#blinkDc)", "url(#blinkDc)"},
            {"off", "all in DC", "blinking", "all in DC, blinking"}));
    lanes.begin("Traction", "reverser out vs in", 30);
    lanes.row(0, 30,
        lanes.states(s.traction, {"#7cc47c", "#dddddd", "#e57373"}, {"available", "reverser in neutral", "cut"}));
    lanes.endLane();

    std::vector<std::string> columns;
    for (const Column& column : s.columns) {
        Members members{{"name", jsonText(column.name)}, {"decimals", number(column.decimals)}};
        if (!column.words.empty())
            members.emplace_back("words", jsonTexts(column.words));
        members.emplace_back("runs", runsList(column.values));
        columns.push_back(object(members));
    }
    std::vector<std::string> derived;
    for (const Series* series : lanes.series)
        derived.push_back(runsList(*series));
    std::vector<std::string> stuck;
    for (const StuckUnit& held : result.unitsShown ? watch.found : std::vector<StuckUnit>())
        stuck.push_back(object({{"unit", number(held.unit)}, {"from", number(held.since.frame)},
            {"to", number(s.runEnds[static_cast<size_t>(held.run)])}, {"label", jsonText(held.label)},
            {"why", jsonText(held.why)}}));
    const std::string title = "plugin-host: " + utf8Text(s.scenario.file.filename()) + ", " + std::to_string(s.frames)
        + " frames, " + std::to_string(result.unitCount) + (result.unitCount == 1 ? " unit" : " units");
    return assemble(object({{"title", jsonText(title)}, {"clock", s.scenario.startTimeMs > 0 ? "true" : "false"},
        {"frames", number(s.frames)},
        {"unitsNote", jsonText(result.unitsShown ? std::string() : "Units not shown: " + unitsNotShown(result))},
        {"columns", list(columns)}, {"series", list(derived)}, {"lanes", list(lanes.lanes)}, {"events", list(s.marks)},
        {"stuck", list(stuck)}, {"warnings", jsonTexts(warnings)}}));
}

std::string formatTimelinePage(
    const Scenario& scenario, const ReplayResult& result, const std::vector<std::string>& warnings)
{
    TimelinePage page(scenario, shapeOf(result));
    for (size_t i = 0; i < result.frames.size(); ++i)
        page.frame(result.frames[i], static_cast<uint32_t>(i), result);
    return page.finish(result, warnings);
}
