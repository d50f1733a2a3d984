/*
 * Writes a replay as CSV text, a header and then one row per frame, compares such text with an
 * expected trace, and reads the list of extra panel columns. The RunShape must be complete before
 * the header, since header and rows both take their unit columns from it and line up only when
 * given the same shape and panel indices. A comparison takes the actual lines in order, header
 * first, through compareTraceLine, and then endTraceComparison once. Between those calls
 * TraceComparison carries the unread piece, the line counts and the first difference.
 */
#include <algorithm>
#include <charconv>
#include <cstring>
#include <vector>

#include "tools/plugin-host/outputs/trace.h"
#include "tools/plugin-host/text/echo.h"
#include "tools/plugin-host/text/formats.h"

namespace {

// The lines are views into `text`, which must outlive them. A final line end adds no empty line,
// so "a\nb\n" gives two lines, while an empty line in the middle is kept. A carriage return before
// the line end is dropped.
std::vector<std::string_view> splitLines(std::string_view text)
{
    std::vector<std::string_view> lines;
    size_t begin = 0;
    while (begin < text.size()) {
        size_t end = text.find('\n', begin);
        if (end == std::string_view::npos)
            end = text.size();
        std::string_view line = text.substr(begin, end - begin);
        if (!line.empty() && line.back() == '\r')
            line.remove_suffix(1);
        lines.push_back(line);
        begin = end + 1;
    }
    return lines;
}

// Fields of one trace row; a quoted field (the events) is kept with its quotes.
std::vector<std::string_view> splitFields(std::string_view line)
{
    std::vector<std::string_view> fields;
    size_t begin = 0;
    // The test is <= so that a trailing comma yields a last, empty field: "a," gives "a" and "".
    // An empty line gives one empty field.
    while (begin <= line.size()) {
        size_t end = begin;
        if (end < line.size() && line[end] == '"') {
            // To the closing quote: a doubled quote inside is part of the text.
            for (++end; end < line.size(); ++end) {
                if (line[end] != '"')
                    continue;
                // Steps over the second quote of a doubled pair; a lone quote closes the field. In
                // "a ""b"", c",5 the inner comma is thus skipped, and the fields are the whole
                // quoted text and 5.
                if (end + 1 < line.size() && line[end + 1] == '"')
                    ++end;
                else
                    break;
            }
            // One past the closing quote, or the line's end where the quote is never closed.
            end = std::min(end + 1, line.size());
        }
        // From here to the next comma; the min turns "not found" into the line's end.
        end = std::min(line.find(',', end), line.size());
        fields.push_back(line.substr(begin, end - begin));
        begin = end + 1;
    }
    return fields;
}

const char* systemName(bool dc)
{
    return dc ? "DC" : "AC";
}

void appendNumber(std::string& out, int64_t value)
{
    out += ',';
    appendInt(out, value);
}

// The train's selection and each unit as the linked-in module holds it after
// the frame, empty fields for a unit the run does not have; put together in
// one buffer, as a row has up to 33 of them.
void appendUnits(std::string& out, const FrameRecord& frame, size_t units)
{
    // `units` must not exceed kMaxUnits, as the lambdas below write without checking the room. A
    // unit's seven short fields take at most 17 bytes with their commas, which leaves 31 of its 48
    // for the voltage.
    char row[32 + kMaxUnits * 48];
    char* end = row;
    const auto field = [&end](std::string_view text) {
        *end++ = ',';
        end = std::copy(text.begin(), text.end(), end);
    };
    const auto flag = [&field](bool on) { field(on ? "1" : "0"); };
    // systemName asks whether it is DC, hence the negation.
    field(systemName(!frame.acSelected));
    for (size_t i = 0; i < units; ++i) {
        if (i >= frame.unitCount) {
            // Seven commas after the one that `field` writes itself: eight empty fields, one for
            // each unit column of the header.
            field(",,,,,,,");
            continue;
        }
        const UnitState& unit = frame.units[i];
        flag(unit.breakerClosed);
        field(systemName(unit.selectorDc));
        field(systemName(unit.changeoverDc));
        flag(unit.lineRelay);
        // Picks one digit out of "012". Counts above 2 are shown as 2, so the column stays one
        // character wide.
        field(std::string_view("012", 3).substr(std::min<size_t>(unit.readyCircuits, 2), 1));
        flag(unit.acSideIntact);
        field(systemName(unit.sectionAc == 0));
        *end++ = ',';
        // to_chars writes no terminator; the end it returns is what bounds the append below.
        end = std::to_chars(end, row + sizeof row, unit.lineVoltage).ptr;
    }
    out.append(row, end);
}

} // namespace

// Call it for each frame in order: the first one sets the start time and every one moves the end
// time. The unit count is a maximum, so a frame with fewer units does not narrow the columns.
void watchShape(RunShape& shape, const FrameRecord& frame)
{
    if (shape.frames++ == 0)
        shape.firstTime = frame.time;
    shape.lastTime = frame.time;
    shape.mostUnits = std::max<size_t>(shape.mostUnits, frame.unitCount);
}

// Call it after the last watchShape. Clearing the count when units are not shown removes the unit
// columns, as the header loops over mostUnits.
void endShape(RunShape& shape, const ReplayResult& result)
{
    shape.unitsShown = result.unitsShown;
    if (!shape.unitsShown)
        shape.mostUnits = 0;
}

RunShape shapeOf(const ReplayResult& result)
{
    RunShape shape;
    for (const FrameRecord& frame : result.frames)
        watchShape(shape, frame);
    endShape(shape, result);
    return shape;
}

// Must name the columns in the order appendTraceRow writes them: 14 fixed ones, the panel outputs,
// dead units and events, the selection and units if shown, then the extra panel values.
void appendTraceHeader(std::string& out, const RunShape& shape, const std::vector<int32_t>& panelIndices)
{
    out += "frame,run,time_ms,location_m,speed_kmh,delta_ms,brake_in,power_in,reverser_in,extra_in,"
           "brake_out,power_out,reverser_out,extra_out";
    for (const PanelOutput& output : kPanelOutputs) {
        out += ',';
        out += output.name;
        out += '_';
        appendInt(out, output.index);
    }
    out += ",dead_units,events";
    if (shape.unitsShown)
        out += ",selected";
    for (size_t i = 0; i < shape.mostUnits; ++i)
        for (const char* name :
            {"breaker", "selector", "changeover", "line_relay", "ready", "ac_intact", "supply", "volts"})
            out += ",u" + std::to_string(i + 1) + "_" + name;
    for (const int32_t index : panelIndices)
        out += ",panel_" + std::to_string(index);
    out += '\n';
}

void appendTraceRow(std::string& out, const RunShape& shape, const Scenario& scenario, const ReplayResult& soFar,
    const FrameRecord& f, size_t index)
{
    appendInt(out, static_cast<int64_t>(index));
    out += ',';
    appendInt(out, f.run);
    out += ',';
    appendInt(out, f.time);
    out += ',';
    appendFixed(out, f.location, 3);
    out += ',';
    appendFixed(out, static_cast<double>(f.speed), 3);
    out += ',';
    appendInt(out, f.delta);
    for (const HandleSet* h : {&f.handlesIn, &f.handlesOut}) {
        for (const int32_t value : {h->brake, h->power, h->reverser, h->extraValue}) {
            out += ',';
            appendInt(out, value);
        }
    }
    // Written without names, so the values must match kPanelOutputs in number and order for the
    // header to fit.
    for (const int32_t value : f.panel) {
        out += ',';
        appendInt(out, value);
    }
    out += ',';
    appendInt(out, f.deadUnits);
    out += ',';
    // The comma is already written, so a frame without events leaves an empty field. firstEvent
    // and eventCount mark a range in `soFar.fired`, whose entries index the scenario's events; two
    // labels A and B become "A; B".
    if (f.eventCount > 0) {
        std::string events;
        for (uint32_t e = f.firstEvent; e < f.firstEvent + f.eventCount; ++e) {
            if (!events.empty())
                events += "; ";
            events += scenario.events[soFar.fired[e].event].label;
        }
        appendCsvField(out, events);
    }
    if (shape.unitsShown)
        appendUnits(out, f, shape.mostUnits);
    // Looked up by the frame's index in the run and read in the order of panelIndices, the list
    // the header must be given too.
    const int32_t* extra = panelValuesOf(soFar, index);
    for (size_t p = 0; p < soFar.panelIndices.size(); ++p)
        appendNumber(out, extra[p]);
    out += '\n';
}

std::string formatTrace(const Scenario& scenario, const ReplayResult& result)
{
    const RunShape shape = shapeOf(result);
    std::string out;
    // A guess at the size that saves reallocations; longer rows still fit, as the string grows.
    out.reserve(result.frames.size() * 140 + 1024);
    appendTraceHeader(out, shape, result.panelIndices);
    for (size_t i = 0; i < result.frames.size(); ++i)
        appendTraceRow(out, shape, scenario, result, result.frames[i], i);
    return out;
}

namespace {

// Where two differing lines first part, with the expected trace's header naming the column.
std::string lineDifference(
    std::string_view header, size_t line, std::string_view actualLine, std::string_view expectedLine)
{
    const std::vector<std::string_view> names = splitFields(header);
    const std::vector<std::string_view> a = splitFields(actualLine);
    const std::vector<std::string_view> b = splitFields(expectedLine);
    // Stops at the first differing field or at the end of the shorter line. For expected 7,0,120
    // and actual 7,0,100 it stops at 2, named by the header's third field. If one line just has
    // fewer fields, its missing value is quoted as empty.
    size_t column = 0;
    while (column < a.size() && column < b.size() && a[column] == b[column])
        ++column;
    // A column beyond the header's names is numbered from one, so index 40 reads "column 41".
    const std::string name
        = column < names.size() ? std::string(names[column]) : "column " + std::to_string(column + 1);
    const std::string where = line == 0 ? std::string("header") : "frame " + printable(b.empty() ? "?" : b[0]);
    return where + " (line " + std::to_string(line + 1) + "), column " + printable(name) + ": expected '"
        + printable(column < b.size() ? b[column] : "") + "', got '" + printable(column < a.size() ? a[column] : "")
        + "'";
}

// The expected trace's next line, without its line end; false at its end.
// Each byte is looked at once, and no more of a line is kept than `most`
// bytes: a line longer than that differs from the actual one whatever it
// holds, so the rest of it is not read.
bool nextExpectedLine(TraceComparison& comparison, std::string& line, size_t most)
{
    line.clear();
    bool any = false;
    for (;;) {
        std::string& piece = comparison.piece;
        if (comparison.at == piece.size()) {
            // The end of the input counts as a line only if bytes were seen since the last line
            // end. A last line without a line end is therefore returned, and a final line end adds
            // none.
            if (comparison.ended)
                return any;
            piece.resize(size_t{64} << 10);
            // Shrinks the buffer to what was read. Zero bytes mark the end for good, so `read` is
            // not called again.
            piece.resize(comparison.read(piece.data(), piece.size()));
            comparison.at = 0;
            comparison.ended = piece.empty();
            continue;
        }
        any = true;
        const char* begin = piece.data() + comparison.at;
        const size_t left = piece.size() - comparison.at;
        const char* end = static_cast<const char*>(std::memchr(begin, '\n', left));
        const size_t length = end == nullptr ? left : static_cast<size_t>(end - begin);
        // Keeps what still fits in `most`; the inner min stops the unsigned subtraction from
        // wrapping. With `most` at 0 nothing is kept and lines are merely counted.
        line.append(begin, std::min(length, most - std::min(most, line.size())));
        comparison.at += end == nullptr ? length : length + 1;
        // This may return in the middle of a line, leaving the next call to start there. That does
        // no harm because a line this long differs from the actual one, and compareTraceLine reads
        // nothing more once it has a difference.
        if (most > 0 && line.size() >= most)
            return true;
        if (end != nullptr) {
            if (!line.empty() && line.back() == '\r')
                line.pop_back();
            return true;
        }
    }
}

// Room for an expected line: enough to tell it from `actual` and to quote it.
size_t expectedRoom(std::string_view actual)
{
    // Must stay above the actual length, so that an expected line filling the room cannot equal
    // the actual one. For 200 bytes, at most 264 are kept.
    return actual.size() + 64;
}

} // namespace

void compareTraceLine(TraceComparison& comparison, std::string_view actual)
{
    // Counted before any return, so actualLines is right even when the expected trace has ended or
    // a difference is known.
    const size_t line = comparison.actualLines++;
    if (!comparison.difference.empty())
        return;
    std::string& expected = comparison.line;
    // An expected trace that ends early is no difference yet; the unequal counts are reported by
    // endTraceComparison.
    if (!nextExpectedLine(comparison, expected, expectedRoom(actual)))
        return;
    ++comparison.expectedLines;
    // Kept because `line` is overwritten by the next call, while a later difference needs the
    // column names.
    if (line == 0)
        comparison.header = expected;
    if (actual != expected)
        comparison.difference = lineDifference(comparison.header, line, actual, expected);
}

std::string endTraceComparison(TraceComparison& comparison)
{
    if (!comparison.difference.empty())
        return comparison.difference;
    // Past the actual trace's end any line will do: only the count matters.
    while (nextExpectedLine(comparison, comparison.line, 0))
        ++comparison.expectedLines;
    const size_t got = comparison.actualLines;
    const size_t want = comparison.expectedLines;
    // Two empty traces count as the same. Handling empty ones here also keeps the subtractions
    // below from wrapping at zero.
    if (got == 0 || want == 0)
        return (got == 0) == (want == 0) ? std::string() : "one of the traces is empty";
    // The header is a line but not a frame: 11 expected lines against 9 read "expected 10 frames,
    // got 8".
    if (got != want)
        return "the traces differ in length: expected " + std::to_string(want - 1) + " frames, got "
            + std::to_string(got - 1);
    return {};
}

std::string compareTraces(std::string_view actual, std::string_view expected)
{
    TraceComparison comparison;
    // The lambda owns its copy of the view and shortens it with each call, so once all is copied
    // it returns 0, the sign of the end.
    comparison.read = [expected](char* into, size_t room) mutable {
        const size_t taken = std::min(room, expected.size());
        std::copy_n(expected.data(), taken, into);
        expected.remove_prefix(taken);
        return taken;
    };
    for (const std::string_view line : splitLines(actual))
        compareTraceLine(comparison, line);
    return endTraceComparison(comparison);
}

bool parsePanelIndices(std::string_view text, std::vector<int32_t>& indices, std::string& error)
{
    const auto index = [](std::string_view number, int32_t& value) {
        const auto [end, status] = std::from_chars(number.data(), number.data() + number.size(), value);
        // The whole item must be the number: "12x" stops early and is refused, and so are an empty
        // item, a leading space and a negative value.
        return status == std::errc() && end == number.data() + number.size() && !number.empty() && value >= 0
            && value < kPanelSize;
    };
    indices.clear();
    size_t begin = 0;
    // The <= gives an empty text or a trailing comma one last empty item, which is refused, so
    // "2," is an error.
    while (begin <= text.size()) {
        const size_t end = std::min(text.find(',', begin), text.size());
        const std::string_view item = text.substr(begin, end - begin);
        const size_t dots = item.find("..");
        int32_t first = 0;
        int32_t last = 0;
        // A single number is read twice and becomes a range of one; "78..81" gives 78 to 81, and
        // "81..78" is refused.
        const bool read = dots == std::string_view::npos
            ? index(item, first) && index(item, last)
            : index(item.substr(0, dots), first) && index(item.substr(dots + 2), last) && first <= last;
        if (!read) {
            // On failure `indices` may already hold numbers from earlier items.
            error = "expected panel indices from 0 to 255 such as 2,248,78..81, found '" + std::string(item) + "'";
            return false;
        }
        for (int32_t i = first; i <= last; ++i)
            if (panelSlot(i) < 0 && std::find(indices.begin(), indices.end(), i) == indices.end())
                indices.push_back(i);
        begin = end + 1;
    }
    return true;
}
