/*
 * Turns a replay's frames into CSV text and finds the first cell where two such texts differ. The
 * writer emits a header and then one row per frame; the comparer cuts both texts into lines and
 * splits a pair into fields only when the lines differ. Both sides rely on the same layout: frame
 * number first, events last. The comparison is textual, so number formatting decides what counts
 * as equal.
 */
#include <vector>

#include "tools/plugin-host/echo.h"
#include "tools/plugin-host/outputs.h"

namespace {

// Quotes only when a comma, quote or newline would break the row, and doubles inner quotes: a "b",
// c becomes "a ""b"", c".
void appendCsvField(std::string& out, std::string_view text)
{
    if (text.find_first_of(",\"\n") == std::string_view::npos) {
        out.append(text);
        return;
    }
    out += '"';
    for (const char c : text) {
        if (c == '"')
            out += '"';
        out += c;
    }
    out += '"';
}

// The views point into `text`, which must outlive them. A final newline adds no empty line, but a
// blank line in the middle is kept, so line numbers stay true. Dropping '\r' lets CRLF and LF
// texts compare equal.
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

// Fields of one trace row; the events column is the only one that may be quoted, and it comes last.
std::vector<std::string_view> splitFields(std::string_view line)
{
    std::vector<std::string_view> fields;
    size_t begin = 0;
    // `<=` keeps an empty last field: "7,0," gives "7", "0" and "", as in a frame without events.
    while (begin <= line.size()) {
        if (begin < line.size() && line[begin] == '"') {
            // The quoted rest is taken whole, quotes included, so its commas don't split it.
            fields.push_back(line.substr(begin));
            break;
        }
        size_t end = line.find(',', begin);
        if (end == std::string_view::npos)
            end = line.size();
        fields.push_back(line.substr(begin, end - begin));
        begin = end + 1;
    }
    return fields;
}

} // namespace

std::string formatTrace(const Scenario& scenario, const ReplayResult& result)
{
    std::string out;
    out.reserve(result.frames.size() * 140 + 1024);
    out += "frame,run,time_ms,location_m,speed_kmh,delta_ms,brake_in,power_in,reverser_in,extra_in,"
           "brake_out,power_out,reverser_out,extra_out";
    // These columns must stay in the order of `f.panel`, whose values are written below without
    // names.
    for (const PanelOutput& output : kPanelOutputs) {
        out += ',';
        out += output.name;
        out += '_';
        appendInt(out, output.index);
    }
    out += ",dead_units,events\n";
    for (size_t i = 0; i < result.frames.size(); ++i) {
        const FrameRecord& f = result.frames[i];
        appendInt(out, static_cast<int64_t>(i));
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
        // Inputs before outputs, each as brake, power, reverser, extra, to match the header.
        for (const HandleSet* h : {&f.handlesIn, &f.handlesOut}) {
            for (const int32_t value : {h->brake, h->power, h->reverser, h->extraValue}) {
                out += ',';
                appendInt(out, value);
            }
        }
        for (const int32_t value : f.panel) {
            out += ',';
            appendInt(out, value);
        }
        out += ',';
        appendInt(out, f.deadUnits);
        out += ',';
        if (f.eventCount > 0) {
            std::string events;
            // A frame's events are a run of entries in `result.fired`, and each entry holds an
            // index into `scenario.events`.
            for (uint32_t e = f.firstEvent; e < f.firstEvent + f.eventCount; ++e) {
                if (!events.empty())
                    events += "; ";
                events += scenario.events[result.fired[e].event].label;
            }
            appendCsvField(out, events);
        }
        out += '\n';
    }
    return out;
}

// Returns an empty string when the traces match, otherwise a message on the first difference only.
std::string compareTraces(std::string_view actual, std::string_view expected)
{
    const std::vector<std::string_view> got = splitLines(actual);
    const std::vector<std::string_view> want = splitLines(expected);
    // Past this point both have a header line, so the `size() - 1` below can't wrap.
    if (got.empty() || want.empty())
        return got.empty() == want.empty() ? std::string() : "one of the traces is empty";
    const std::vector<std::string_view> header = splitFields(want[0]);
    for (size_t line = 0; line < std::min(got.size(), want.size()); ++line) {
        if (got[line] == want[line])
            continue;
        const std::vector<std::string_view> a = splitFields(got[line]);
        const std::vector<std::string_view> b = splitFields(want[line]);
        size_t column = 0;
        // Stops at the shorter row's end; a field missing on one side is then reported as ''.
        while (column < a.size() && column < b.size() && a[column] == b[column])
            ++column;
        const std::string name
            = column < header.size() ? std::string(header[column]) : "column " + std::to_string(column + 1);
        const std::string where = line == 0 ? std::string("header") : "frame " + printable(b.empty() ? "?" : b[0]);
        return where + " (line " + std::to_string(line + 1) + "), column " + printable(name) + ": expected '"
            + printable(column < b.size() ? b[column] : "") + "', got '" + printable(column < a.size() ? a[column] : "")
            + "'";
    }
    // Reached only when all shared lines agree, so one trace is the start of the other.
    if (got.size() != want.size())
        return "the traces differ in length: expected " + std::to_string(want.size() - 1) + " frames, got "
            + std::to_string(got.size() - 1);
    return {};
}
