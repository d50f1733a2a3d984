#include "tools/plugin-host/outputs/timeline_page.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <map>

#include "harness/files.h"
#include "tools/plugin-host/outputs/page_sources.h"
#include "tools/plugin-host/outputs/states.h"
#include "tools/plugin-host/outputs/stuck.h"
#include "tools/plugin-host/outputs/timeline.h"
#include "tools/plugin-host/outputs/warnings.h"
#include "tools/plugin-host/text/formats.h"

namespace {

// Values frame after frame as runs of one difference: (frames, first value,
// difference) triples, a blank field as NaN (its difference 0). A value that holds or climbs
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
// Each run's first value and step are written as their differences from what
// the numeric run before would have gone on with, so that a value that climbs
// unevenly (the location, a step off by one every few frames) stays short.
std::string runsList(const Series& series)
{
    std::string out = "[";
    double expected = 0.0;
    double lastStep = 0.0;
    for (size_t i = 0; i + 2 < series.runs.size(); i += 3) {
        const double length = series.runs[i];
        const double first = series.runs[i + 1];
        const double step = series.runs[i + 2];
        out += i == 0 ? "" : ",";
        appendInt(out, std::llround(length));
        if (std::isnan(first)) {
            out += ",null,0";
            continue;
        }
        out += ',';
        appendInt(out, std::llround(first - expected));
        out += ',';
        appendInt(out, std::llround(step - lastStep));
        expected = first + step * length;
        lastStep = step;
    }
    return out + "]";
}

// The lanes as the page draws them, each as the model lays it out (its name,
// height and rows, the styles of its states), drawing a series of this page's.
struct PageLanes {
    std::vector<std::string> lanes;
    Members lane;
    double laneTop = 0.0;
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
    // `role` names the lanes the page treats apart: the location, the supply, the units.
    void begin(const timeline::Lane& model, std::string_view role = "")
    {
        endLane();
        laneTop = model.box.top;
        lane = {{"name", jsonText(model.name)}, {"detail", jsonText(model.detail)},
            {"height", number(model.box.height)}, {"role", jsonText(role)}};
    }
    void row(const timeline::Box& box, Members members)
    {
        members.insert(members.begin(), {{"top", number(box.top - laneTop)}, {"height", number(box.height)}});
        rows.push_back(object(members));
    }
    std::string derived(const Series& values)
    {
        series.push_back(&values);
        return number(static_cast<double>(columns + series.size() - 1));
    }
    void states(const timeline::StateRow& model, const Series& values, Members more = {})
    {
        std::vector<std::string> fills, names;
        for (const timeline::StateStyle& style : model.styles) {
            fills.emplace_back(style.fill);
            names.emplace_back(style.name);
        }
        more.insert(more.begin(),
            {{"kind", jsonText("states")}, {"series", derived(values)}, {"fills", jsonTexts(fills)},
                {"names", jsonTexts(names)}});
        row(model.box, more);
    }
    void line(const timeline::ValueLine& model, size_t column, bool fit)
    {
        std::string low, high;
        appendFixed(low, model.low, 3);
        appendFixed(high, model.high, 3);
        row(model.box,
            {{"kind", jsonText("line")}, {"series", number(static_cast<double>(column))}, {"low", low}, {"high", high},
                {"stroke", jsonText(model.stroke)}, {"fit", fit ? "true" : "false"}});
    }
    // The fill of a display's value: the model's for a value it shows, else lit or dark as the value is.
    void band(const timeline::DisplayLane& model, const Band& band, const char* litFill, const char* darkFill)
    {
        std::vector<std::string> fills;
        for (size_t i = 0; i < band.texts.size(); ++i)
            fills.emplace_back(band.lit[i] ? litFill : darkFill);
        row(model.box,
            {{"kind", jsonText("band")}, {"series", derived(band.values)}, {"texts", jsonTexts(band.texts)},
                {"fills", jsonTexts(fills)}});
    }
};

// Each stretch of one supply named: [first frame, last frame, name].
Members supplyLabels(const SupplyStretches& stretches)
{
    SupplyStretches ended = stretches;
    ended.end();
    std::vector<std::string> labels;
    for (const auto& [from, to, label] : ended.named)
        labels.push_back(list({number(from), number(to), jsonText(label)}));
    return {{"labels", list(labels)}};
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
        , model(scenario, shape.firstTime, shape.lastTime, {})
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
    Series dead, selected, cabSupply, acLampLit, dcLampLit, breakers, lineRelay, acLamp, dcLamp, traction;
    SupplyStretches cabStretches;
    std::array<UnitSeries, kMaxUnits> units;
    Band acDigits, dcDigits, code;
    std::vector<std::string> deadNames{""};
    std::map<std::string, double, std::less<>> deadIndex{{"", 0.0}};
    int64_t acBlinkSeen = INT64_MIN / 2;
    int64_t dcBlinkSeen = INT64_MIN / 2;
    std::vector<std::pair<uint32_t, std::string>> marks; // the frame and label of each event fired
    TimelineBuilder model; // the whole run's, whatever window the SVG draws
    std::optional<TimeWindow> window; // where the page opens
};

TimelinePage::TimelinePage(const Scenario& scenario, const RunShape& shape, const std::optional<TimeWindow>& window)
    : state_(std::make_unique<State>(scenario, shape))
{
    state_->window = window;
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

    // The lanes' states frame by frame, as the model reduces them to columns.
    s.model.frame(frame, index, soFar);
    watchFrame(s.stuck, frame, index);
    const size_t run = static_cast<size_t>(frame.run);
    if (s.runEnds.size() <= run)
        s.runEnds.resize(run + 1);
    s.runEnds[run] = index;
    const std::string dead = frame.deadUnits == 0 ? std::string() : timeline::unitsNamed(frame.deadUnits);
    s.dead.push(wordOf(s.deadNames, s.deadIndex, dead));
    // A frame without units keeps the system the one before had, as the model's columns do.
    const double kept = s.selected.runs.empty() ? NAN : s.selected.last;
    s.selected.push(frame.unitCount == 0 ? kept : frame.acSelected ? 1 : 0);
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
        s.marks.emplace_back(index, event.label);
    }
    ++s.frames;
}

std::string TimelinePage::finish(const ReplayResult& result, const CauseWatch* causes) const
{
    const State& s = *state_;
    StuckWatch watch = s.stuck;
    endWatch(watch);
    const auto columnOf = [&s](std::string_view name) {
        for (size_t i = 0; i < s.columns.size(); ++i)
            if (s.columns[i].name == name)
                return i;
        return size_t{0};
    };

    // The lanes of the model, top to bottom, each row drawing its series frame by frame.
    const timeline::Timeline model = s.model.finish(result, causes);
    PageLanes lanes;
    lanes.columns = s.columns.size();
    lanes.begin(model.location.lane, "location");
    lanes.line(model.location.location, columnOf("location_m"), true);
    lanes.row(model.location.hatches,
        {{"kind", jsonText("hatch")}, {"series", lanes.derived(s.dead)}, {"names", jsonTexts(s.deadNames)}});
    lanes.begin(model.supply.lane, "supply");
    for (size_t row = 0; row < model.supply.rows.size(); ++row) {
        const timeline::SupplyRow& supply = model.supply.rows[row];
        if (!model.supply.perUnit) {
            lanes.states(supply.supply, s.cabSupply, supplyLabels(s.cabStretches));
            continue;
        }
        Members more = supplyLabels(s.units[row].stretches);
        more.emplace_back("number", jsonText(supply.number));
        // The supplies taken inside a dead section on this row: [from ms, to ms, name].
        std::vector<std::string> warned;
        for (const timeline::SupplyWarning& warning : model.supply.warnings)
            if (warning.row == row)
                warned.push_back(list({number(static_cast<double>(warning.from)),
                    number(static_cast<double>(warning.to)), jsonText(warning.label)}));
        more.emplace_back("warnings", list(warned));
        lanes.states(supply.supply, s.units[row].supply, more);
        lanes.states(supply.dead, s.units[row].dead);
    }
    // The selected system, and below it each change named at its time: [ms, name].
    const timeline::SelectionLane& selection = model.selection;
    lanes.begin(selection.lane, "selection");
    if (!selection.selected.styles.empty())
        lanes.states(selection.selected, s.selected);
    std::vector<std::string> changes;
    for (const timeline::Label& change : selection.changes)
        changes.push_back(list({number(static_cast<double>(change.time)), jsonText(change.text)}));
    lanes.row(selection.changesRow, {{"kind", jsonText("changes")}, {"changes", list(changes)}});
    for (size_t unit = 0; unit < model.units.size(); ++unit) {
        const timeline::UnitLane& lane = model.units[unit];
        lanes.begin(lane.lane, "unit");
        lanes.states(lane.breaker, s.units[unit].breaker);
        lanes.states(lane.selector, s.units[unit].selector);
        lanes.states(lane.ready, s.units[unit].ready);
    }
    for (const auto& [meter, lamp, needle, digits, band, lit] :
        {std::tuple{&model.acMeter, &s.acLampLit, "ac_needle_74", &model.acDigits, &s.acDigits, "#ffe2b8"},
            std::tuple{&model.dcMeter, &s.dcLampLit, "dc_needle_75", &model.dcDigits, &s.dcDigits, "#d6e4ff"}}) {
        lanes.begin(meter->lane);
        lanes.line(meter->needle, columnOf(needle), false);
        lanes.states(meter->lamp, *lamp);
        lanes.begin(digits->lane);
        lanes.band(*digits, *band, lit, "#f4f4f4");
    }
    lanes.begin(model.code.lane);
    lanes.band(model.code, s.code, "#f6c1c1", "#f4f4f4");
    const Series* cab[] = {&s.breakers, &s.lineRelay, &s.acLamp, &s.dcLamp, &s.traction};
    for (size_t i = 0; i < model.cab.size() && i < std::size(cab); ++i) {
        lanes.begin(model.cab[i].lane);
        lanes.states(model.cab[i].states, *cab[i]);
    }
    lanes.endLane();
    // Each event's colour is the model's mark for it: the same events in the same order.
    std::vector<std::string> events;
    for (size_t i = 0; i < s.marks.size(); ++i) {
        const auto& [frame, label] = s.marks[i];
        const char* colour = i < model.events.marks.size() ? model.events.marks[i].colour : "#707070";
        events.push_back(list({number(frame), jsonText(colour), jsonText(label)}));
    }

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
    // The run's warnings as the summary lists them, each with the frame it is about, or -1.
    std::vector<std::string> warnings;
    for (const std::string& warning : s.scenario.warnings)
        warnings.push_back(list({jsonText(warning), "-1"}));
    for (const RunWarning& warning : runWarningsAt(s.scenario, result))
        warnings.push_back(list({jsonText(warning.text), number(static_cast<double>(warning.frame))}));
    const std::string window = s.window
        ? list({number(static_cast<double>(s.window->from)), number(static_cast<double>(s.window->to))})
        : "null";
    return assemble(object({{"title", jsonText(model.title)}, {"timeCaption", jsonText(model.time.caption)},
        {"clock", s.scenario.startTimeMs > 0 ? "true" : "false"}, {"frames", number(s.frames)},
        {"unitsNote", jsonText(model.note)}, {"eventsLane", jsonText(model.events.lane.name)},
        {"eventsDetail", jsonText(model.events.lane.detail)}, {"window", window}, {"columns", list(columns)},
        {"series", list(derived)}, {"lanes", list(lanes.lanes)}, {"events", list(events)}, {"stuck", list(stuck)},
        {"warnings", list(warnings)}}));
}

std::string formatTimelinePage(const Scenario& scenario, const ReplayResult& result)
{
    TimelinePage page(scenario, shapeOf(result));
    for (size_t i = 0; i < result.frames.size(); ++i)
        page.frame(result.frames[i], static_cast<uint32_t>(i), result);
    return page.finish(result);
}
