/*
 * Runs one scenario as a grid of child processes and turns their outcomes into text, CSV and SVG.
 * runSweep lays out the rows and cells first, then files each result under the cell its child was
 * started for, so the order in which children end does not matter. The formatters read the
 * finished report, and several find a cell by row * columns + column, so `cells` must stay
 * complete and row after row. Without a moved beacon rows are trains and columns speeds; with one,
 * a row is a train at a speed and the columns are the beacon's places.
 */
#include "tools/plugin-host/sweep/sweep.h"

#include <algorithm>
#include <charconv>
#include <chrono>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <thread>

#include "config/config_keys.h"
#include "config/ini_reader.h"
#include "harness/files.h"
#include "harness/library_loader.h"
#include "tools/plugin-host/outputs/states.h"
#include "tools/plugin-host/replay/replay.h"
#include "tools/plugin-host/sweep/children.h"
#include "tools/plugin-host/text/echo.h"
#include "tools/plugin-host/text/formats.h"

// Splits the text at commas and reads each item as one number or as a range first..last with an
// optional /step, which is 1 when left out. Values keep the order they are written in and
// duplicates stay. On success `values` holds at least one number, which callers rely on when they
// take front(). On failure it may hold the items read before the bad one.
bool parseNumberList(
    std::string_view text, double lowest, double highest, std::vector<double>& values, std::string& error)
{
    values.clear();
    const auto bad = [&](std::string_view item) {
        error = "expected numbers from " + numberText(lowest) + " to " + numberText(highest)
            + " such as 1,2,4 or 10..160/10, found '" + printable(item) + "'";
        return false;
    };
    size_t begin = 0;
    // The comparison is <= so that an empty text, or the nothing after a trailing comma, is still
    // read as an item rather than passed over. After the last item `begin` is one past the size,
    // which ends the loop.
    while (begin <= text.size()) {
        const size_t end = std::min(text.find(',', begin), text.size());
        const std::string_view item = text.substr(begin, end - begin);
        begin = end + 1;
        const size_t dots = item.find("..");
        double first = 0.0;
        if (dots == std::string_view::npos) {
            // Written as a negated "in range" so that a NaN, for which every comparison is false,
            // is refused too.
            if (!readNumber(item, first) || !(first >= lowest && first <= highest))
                return bad(item);
            values.push_back(first);
            continue;
        }
        // Searched for from the dots on, so a slash found is at least two places after them and
        // the length computed below cannot wrap. In 10..160/10 the dots are at 2 and the slash at
        // 7, so the end is the 7 - 2 - 2 = 3 characters "160".
        const size_t slash = item.find('/', dots);
        double last = 0.0;
        double step = 1.0;
        // A step of zero, a negative one or a NaN fails the step > 0 test, which must come before
        // the division by it. The limit of 1000 steps holds one range to 1001 values; it does not
        // limit the list as a whole.
        if (!readNumber(item.substr(0, dots), first)
            || !readNumber(item.substr(dots + 2, slash == std::string_view::npos ? slash : slash - dots - 2), last)
            || (slash != std::string_view::npos && !readNumber(item.substr(slash + 1), step)) || !(step > 0.0)
            || !(first >= lowest && last <= highest && first <= last) || (last - first) / step > 1000.0)
            return bad(item);
        // Counted in steps, so that 0.1 steps do not drift past the end.
        const int64_t steps = static_cast<int64_t>(std::floor((last - first) / step + 1e-9));
        // The 1e-9 makes up for a quotient just under a whole number: 0.1..0.3/0.1 divides to
        // slightly less than 2, and without it 0.3 would be lost. The end is included only when a
        // step lands on it: 10..160/10 gives 15 steps and 16 values, while 10..25/10 stops at 20.
        for (int64_t i = 0; i <= steps; ++i)
            values.push_back(first + static_cast<double>(i) * step);
    }
    return true;
}

namespace {

// One character per outcome, shared by the matrix, the cause list and the heat map. The legend in
// formatSweepMatrix spells these characters out by hand, so a change here needs one there.
char cellMark(Outcome outcome)
{
    switch (outcome) {
    case Outcome::Clean:
        return '.';
    case Outcome::Slow:
        return 's';
    case Outcome::Stuck:
        return 'X';
    case Outcome::Burnt:
        return 'B';
    case Outcome::Failed:
        return '!';
    case Outcome::Warned:
        return 'w';
    case Outcome::Unknown:
        break;
    }
    return '?';
}

// The order in which causes are listed, highest first. Only Clean may give 0, because
// formatSweepWorst leaves out every cell that does.
int32_t severity(const RunOutcome& o)
{
    switch (o.outcome) {
    case Outcome::Failed:
        return 6; // says nothing of the route: looked at first
    case Outcome::Burnt:
        return 5;
    case Outcome::Stuck:
        return 4;
    case Outcome::Unknown:
        return 3;
    case Outcome::Warned:
        return 2;
    case Outcome::Slow:
        return 1;
    case Outcome::Clean:
        break;
    }
    return 0;
}

// Milliseconds as seconds with one decimal, so 1250 ms loses its last digits here; the CSV keeps
// three decimals.
std::string secondsText(int64_t ms)
{
    std::string text;
    appendFixed(text, static_cast<double>(ms) / 1000.0, 1);
    return text;
}

// Why a run's units are not known; it is also the cause its cells are listed under.
constexpr const char* kUnknownCause = "the plug-in differs from the module linked into plugin-host";

// The one-line account of a cell, used both under its cause in the report and as its tooltip in
// the heat map. Only stuck and burnt runs name a unit, a place and a time.
std::string cellWhat(const RunOutcome& o)
{
    switch (o.outcome) {
    case Outcome::Burnt:
    case Outcome::Stuck:
        return std::string(outcomeName(o.outcome)) + ": unit " + std::to_string(o.unit) + ", "
            + formatMetres(o.location) + " (" + formatSeconds(o.time) + "): " + o.label;
    case Outcome::Slow:
        return "slow: traction back " + secondsText(o.lateMs) + " s after the dead section, "
            + secondsText(o.noTractionMs) + " s without traction in all";
    case Outcome::Clean:
        return "clean";
    case Outcome::Failed:
        return "failed: " + o.label;
    case Outcome::Warned:
        return "warned: " + o.label;
    case Outcome::Unknown:
        break;
    }
    return std::string("unknown: ") + kUnknownCause;
}

// Where a cell stands in the sweep: its train, its speed and, with a beacon
// moved, the beacon's place, each read from its row and its column.
size_t columnCount(const SweepReport& report)
{
    // `positions` being empty is what tells the two layouts apart, here and in the functions
    // below. Code that walks columns must use this count rather than speeds.size(), which is right
    // in one layout only.
    return report.positions.empty() ? report.speeds.size() : report.positions.size();
}

double columnValue(const SweepReport& report, size_t column)
{
    return report.positions.empty() ? report.speeds[column] : report.positions[column];
}

// With a beacon moved, each train takes speeds.size() rows in a block, one for each speed. With 3
// speeds, row 4 is train 4 / 3 = 1 at speed 4 % 3 = 1, the second of each. This must match the
// nesting in runSweep, which loops over trains outside and speeds inside.
size_t trainOf(const SweepReport& report, const SweepCell& cell)
{
    return report.positions.empty() ? cell.row : cell.row / report.speeds.size();
}

double speedOf(const SweepReport& report, const SweepCell& cell)
{
    return report.positions.empty() ? report.speeds[cell.column] : report.speeds[cell.row % report.speeds.size()];
}

// Without a moved beacon `report.trains` stays empty and the row labels are the trains' names
// themselves.
const std::string& trainName(const SweepReport& report, size_t train)
{
    return report.trains.empty() ? report.rows[train] : report.trains[train];
}

// "2 units at 40 km/h", and where the moved beacon stood.
std::string cellName(const SweepReport& report, const SweepCell& cell)
{
    std::string out = trainName(report, trainOf(report, cell)) + " at " + numberText(speedOf(report, cell)) + " km/h";
    if (!report.positions.empty())
        out += ", " + report.moved + " at " + formatMetres(report.positions[cell.column]);
    return out;
}

} // namespace

// Decides whether the failure mark is explained at all, so that an ordinary sweep has no legend
// entry for it.
bool anyFailed(const SweepReport& report)
{
    return std::any_of(report.cells.begin(), report.cells.end(),
        [](const SweepCell& c) { return c.outcome.outcome == Outcome::Failed; });
}

std::string formatSweepMatrix(const SweepReport& report)
{
    const size_t columns = columnCount(report);
    const std::string corner = report.positions.empty() ? "km/h" : "m";
    // At least 8 wide, and at least two spaces beyond the longest row label, so the subtractions
    // below never go under zero.
    size_t labelWidth = 8;
    for (const std::string& row : report.rows)
        labelWidth = std::max(labelWidth, row.size() + 2);
    std::string out = corner;
    out.append(labelWidth - corner.size(), ' ');
    for (size_t column = 0; column < columns; ++column) {
        const std::string text = numberText(columnValue(report, column));
        // Right-aligned to four characters, or one space and the text when it is longer. The rows
        // below compute the same width another way: "10" and "160" both take 4, "1000" takes 5.
        // The two must agree or the marks drift away from their headings.
        out.append(text.size() < 4 ? 4 - text.size() : 1, ' ');
        out += text;
    }
    out += '\n';
    for (size_t row = 0; row < report.rows.size(); ++row) {
        out += report.rows[row];
        out.append(labelWidth - report.rows[row].size(), ' ');
        for (size_t column = 0; column < columns; ++column) {
            const size_t width = std::max<size_t>(4, numberText(columnValue(report, column)).size() + 1);
            out.append(width - 1, ' ');
            out += cellMark(report.cells[row * columns + column].outcome.outcome);
        }
        out += '\n';
    }
    if (!report.positions.empty())
        out += "\nm: where " + report.moved + " stands, in metres\n";
    out += "\n. clean   s slow: traction back more than " + secondsText(kTractionBackMs)
        + " s after the dead section   w warned: a supply taken inside a dead section   X stuck   B burnt: a unit's "
          "AC side   ? unknown\n";
    if (anyFailed(report))
        out += "! failed: the run crashed, hung or ended without an outcome (below, and in the CSV)\n";
    return out;
}

namespace {

// "10..70, 90 km/h" (or "1026..1050 m"): a row's cells of one cause, runs of neighbouring columns joined.
std::string columnRanges(const SweepReport& report, const std::vector<size_t>& columns)
{
    std::string out;
    // `columns` must be ascending, since only an index exactly one above the last is joined to a
    // run. With speeds 10..160/10, indices 0 to 6 and 8 become "10..70, 90". Both callers pass at
    // least one column; an empty list would give the bare unit.
    for (size_t i = 0; i < columns.size();) {
        size_t j = i;
        while (j + 1 < columns.size() && columns[j + 1] == columns[j] + 1)
            ++j;
        out += (out.empty() ? "" : ", ") + numberText(columnValue(report, columns[i]));
        if (j > i)
            out += ".." + numberText(columnValue(report, columns[j]));
        i = j + 1;
    }
    return out + (report.positions.empty() ? " km/h" : " m");
}

// Cells that share an outcome and a cause: one failure, wherever it shows.
struct CauseGroup {
    // The outcome is part of the group's identity, so a stuck and a burnt run with the same cause
    // stay apart.
    Outcome outcome;
    std::string cause;
    std::string shown; // the first cell's cause as it reads
    // Points into the report's own cells, so a group holds good only while that vector is not
    // changed.
    std::vector<const SweepCell*> cells; // row after row, slowest first
};

// A slow run's text carries its own seconds, which would put nearly every slow cell in a group by
// itself; a fixed phrase gathers them. Other outcomes use their cause, or their label when no
// cause was given.
std::string causeOf(const RunOutcome& o)
{
    if (o.outcome == Outcome::Slow)
        return "traction back late";
    if (o.outcome == Outcome::Unknown)
        return kUnknownCause;
    return o.cause.empty() ? o.label : o.cause;
}

// A cause that names the moved beacon's place is one cause wherever it stands.
std::string causeKey(const SweepReport& report, const SweepCell& cell)
{
    // Only the key is rewritten; the group's `shown` text keeps the first cell's real place. Two
    // causes that differ only by naming place 1026 in one column and 1050 in another therefore get
    // the same key.
    std::string cause = causeOf(cell.outcome);
    if (report.positions.empty())
        return cause;
    const std::string place = formatMetres(report.positions[cell.column]);
    for (size_t at = cause.find(place); at != std::string::npos; at = cause.find(place, at))
        cause.replace(at, place.size(), "its place");
    return cause;
}

// The command for one cell by hand, with the same train, speed and beacon arguments that runSweep
// gives the child. The train's index is used directly on `units` or `vehicles`, which works
// because runSweep names the trains in the order of those lists.
std::string replayCommand(const SweepOptions& options, const SweepReport& report, const SweepCell& cell)
{
    std::string out = options.replayCommand;
    const size_t train = trainOf(report, cell);
    if (options.vehicles.empty())
        out += " --units " + std::to_string(options.units[train]);
    else
        out += " --vehicle " + printablePath(utf8GenericText(options.vehicles[train]));
    out += " --speed " + numberText(speedOf(report, cell));
    if (!report.positions.empty())
        out += " --move " + std::to_string(options.move) + " --at " + numberText(report.positions[cell.column]);
    return out;
}

} // namespace

std::string formatSweepTrains(const SweepReport& report, const SweepOptions& options)
{
    std::string out = "Trains (each unit's pantograph behind the train):\n";
    const size_t trains = report.trains.empty() ? report.rows.size() : report.trains.size();
    for (size_t train = 0; train < trains; ++train) {
        // The offsets are read from the train's first cell. A failed run carries none, as
        // failedRun does not set them, and the train then reads "not known".
        const auto first = std::find_if(report.cells.begin(), report.cells.end(),
            [&](const SweepCell& cell) { return trainOf(report, cell) == train; });
        std::string text = first == report.cells.end() ? std::string() : first->outcome.offsets;
        // Adds a space after each comma: "0,20,40" becomes "0, 20, 40". The search goes on two
        // characters later, beyond the comma just written, or it would find the same one for ever.
        for (size_t at = text.find(','); at != std::string::npos; at = text.find(',', at + 2))
            text.replace(at, 1, ", ");
        out += "  " + trainName(report, train) + ": " + (text.empty() ? "not known" : text + " m");
        // `defaulted` is filled for unit counts only; with vehicle folders it is empty, hence the
        // size check first.
        if (train < options.defaulted.size() && !options.defaulted[train].empty())
            out += " (" + options.defaulted[train] + ")";
        out += "\n";
    }
    return out;
}

// Gathers the cells that are not clean into groups of one outcome and one cause, then prints each
// group worst first. For each it lists where it happens row by row, and details and a replay
// command for its first cell only.
std::string formatSweepWorst(const SweepReport& report, const SweepOptions& options)
{
    std::vector<CauseGroup> groups;
    size_t notClean = 0;
    for (const SweepCell& cell : report.cells) {
        if (severity(cell.outcome) == 0)
            continue;
        ++notClean;
        const std::string cause = causeKey(report, cell);
        const auto group = std::find_if(groups.begin(), groups.end(),
            [&](const CauseGroup& g) { return g.outcome == cell.outcome.outcome && g.cause == cause; });
        if (group == groups.end())
            groups.push_back(CauseGroup{cell.outcome.outcome, cause, causeOf(cell.outcome), {&cell}});
        else
            group->cells.push_back(&cell);
    }
    if (groups.empty())
        return "Every run clean.\n";
    // Stable, so causes of equal severity stay in the order the sweep first met them. Comparing
    // the front cells is enough, because all cells of a group share one outcome.
    std::stable_sort(groups.begin(), groups.end(), [](const CauseGroup& a, const CauseGroup& b) {
        return severity(a.cells.front()->outcome) > severity(b.cells.front()->outcome);
    });
    std::string out = "Each cause (" + std::to_string(notClean) + " of " + std::to_string(report.cells.size())
        + " runs not clean; the CSV has them all):\n";
    for (const CauseGroup& group : groups) {
        const SweepCell& first = *group.cells.front();
        out += "  " + std::string(1, cellMark(group.outcome)) + " " + group.shown + "\n";
        for (size_t i = 0; i < group.cells.size();) {
            std::vector<size_t> columns;
            const size_t row = group.cells[i]->row;
            // Takes all of the group's cells in one row as one line. They lie next to each other
            // because the groups were filled in the report's row-after-row order, and their
            // columns ascend for the same reason.
            for (; i < group.cells.size() && group.cells[i]->row == row; ++i)
                columns.push_back(group.cells[i]->column);
            out += "    " + report.rows[row] + (report.positions.empty() ? " at " : ": " + report.moved + " at ")
                + columnRanges(report, columns) + "\n";
        }
        out += "    " + cellName(report, first) + ": " + cellWhat(first.outcome) + "\n";
        if (!first.outcome.why.empty())
            out += "      " + first.outcome.why + "\n";
        out += "      " + replayCommand(options, report, first) + "\n";
    }
    return out;
}

// One line per cell, clean ones included. The header and the appends below are kept in step by
// hand: sixteen fields, and at_m as a seventeenth when a beacon was moved. New fields must be
// added to both in the same place.
std::string formatSweepCsv(const SweepReport& report, const SweepOptions& options)
{
    std::string out = "train,speed_kmh,outcome,no_traction_s,late_s,dead_u1_s,dead_u2_s,dead_u3_s,dead_u4_s,unit,"
                      "location_m,time_s,what,why,replay,cause";
    out += report.positions.empty() ? "\n" : ",at_m\n";
    for (const SweepCell& cell : report.cells) {
        const RunOutcome& o = cell.outcome;
        appendCsvField(out, trainName(report, trainOf(report, cell)));
        out += ',' + numberText(speedOf(report, cell)) + ',' + outcomeName(o.outcome);
        // Four dead-section times whatever the train's length, to fit the four fixed header names.
        for (const int64_t ms : {o.noTractionMs, o.lateMs, o.deadMs[0], o.deadMs[1], o.deadMs[2], o.deadMs[3]}) {
            out += ',';
            appendFixed(out, static_cast<double>(ms) / 1000.0, 3);
        }
        out += ',';
        if (o.unit > 0) {
            appendInt(out, o.unit);
            out += ',';
            appendFixed(out, o.location, 1);
            out += ',';
            appendFixed(out, static_cast<double>(o.time) / 1000.0, 3);
        } else {
            // Together with the comma before the test, this leaves three empty fields, so that
            // later columns do not shift.
            out += ",,"; // the unit, place and time of a run that has none
        }
        out += ',';
        appendCsvField(out, o.label);
        out += ',';
        appendCsvField(out, o.why);
        out += ',';
        // A clean run has nothing to replay, so this field and the cause are left empty, though
        // their commas are still written.
        if (o.outcome != Outcome::Clean)
            appendCsvField(out, replayCommand(options, report, cell));
        out += ',';
        appendCsvField(out, o.outcome == Outcome::Clean ? std::string() : causeOf(o));
        if (!report.positions.empty())
            out += ',' + numberText(report.positions[cell.column]);
        out += '\n';
    }
    return out;
}

namespace {

// Used for both the cells and the legend, so their colours cannot disagree. Grey is left for a run
// whose outcome is unknown.
const char* cellFill(Outcome outcome)
{
    switch (outcome) {
    case Outcome::Clean:
        return "#4caf50";
    case Outcome::Slow:
        return "#ffc107";
    case Outcome::Stuck:
        return "#e53935";
    case Outcome::Burnt:
        return "#6a1b9a";
    case Outcome::Failed:
        return "#212121";
    case Outcome::Warned:
        return "#fb8c00";
    case Outcome::Unknown:
        break;
    }
    return "#9e9e9e";
}

} // namespace

// Draws the grid at fixed pixel sizes, with `left` and `top` leaving room for row labels and
// headings. Sixteen speeds and four trains give 150 + 16 * 36 + 20 = 746 by 60 + 4 * 36 + 70 =
// 274. Titles, names and outcome texts go through xmlText, since folder names and labels may hold
// characters that are markup in XML.
std::string formatSweepSvg(const SweepReport& report, const std::string& title)
{
    constexpr int32_t cell = 36;
    constexpr int32_t left = 150;
    constexpr int32_t top = 60;
    const int32_t columns = static_cast<int32_t>(columnCount(report));
    const int32_t rows = static_cast<int32_t>(report.rows.size());
    const int32_t width = left + columns * cell + 20;
    const int32_t height = top + rows * cell + 70;
    std::string out = "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"" + std::to_string(width) + "\" height=\""
        + std::to_string(height) + "\" font-family=\"sans-serif\" font-size=\"12\">\n";
    out += "<rect width=\"100%\" height=\"100%\" fill=\"white\"/>\n";
    out += "<text x=\"10\" y=\"20\" font-size=\"14\">" + xmlText(title) + "</text>\n";
    out += "<text x=\"10\" y=\"" + std::to_string(top - 8) + "\">train \\ " + (report.positions.empty() ? "km/h" : "m")
        + "</text>\n";
    if (!report.positions.empty())
        out += "<text x=\"10\" y=\"" + std::to_string(top - 24) + "\">columns: where " + xmlText(report.moved)
            + " stands, in metres</text>\n";
    for (int32_t c = 0; c < columns; ++c)
        out += "<text x=\"" + std::to_string(left + c * cell + cell / 2) + "\" y=\"" + std::to_string(top - 8)
            + "\" text-anchor=\"middle\">" + numberText(columnValue(report, static_cast<size_t>(c))) + "</text>\n";
    for (int32_t r = 0; r < rows; ++r)
        out += "<text x=\"10\" y=\"" + std::to_string(top + r * cell + cell / 2 + 4) + "\">"
            + xmlText(report.rows[static_cast<size_t>(r)]) + "</text>\n";
    for (const SweepCell& c : report.cells) {
        const int32_t x = left + static_cast<int32_t>(c.column) * cell;
        const int32_t y = top + static_cast<int32_t>(c.row) * cell;
        // Two pixels smaller than the cell's pitch, which leaves a gap between neighbours. The
        // title element inside the rectangle is what a viewer shows as its tooltip.
        out += "<rect x=\"" + std::to_string(x) + "\" y=\"" + std::to_string(y) + "\" width=\""
            + std::to_string(cell - 2) + "\" height=\"" + std::to_string(cell - 2) + "\" fill=\""
            + cellFill(c.outcome.outcome) + "\"><title>" + xmlText(cellName(report, c) + ": " + cellWhat(c.outcome))
            + "</title></rect>\n";
        out += "<text x=\"" + std::to_string(x + cell / 2 - 1) + "\" y=\"" + std::to_string(y + cell / 2 + 3)
            + "\" text-anchor=\"middle\" fill=\"white\">" + cellMark(c.outcome.outcome) + "</text>\n";
    }
    int32_t x = 10;
    const int32_t y = top + rows * cell + 30;
    for (const Outcome o : {Outcome::Clean, Outcome::Slow, Outcome::Warned, Outcome::Stuck, Outcome::Burnt,
             Outcome::Unknown, Outcome::Failed}) {
        // Failed is last in the list, so leaving the loop here drops that one entry. An outcome
        // added after it would be dropped as well.
        if (o == Outcome::Failed && !anyFailed(report))
            break;
        out += "<rect x=\"" + std::to_string(x) + "\" y=\"" + std::to_string(y - 11)
            + "\" width=\"14\" height=\"14\" fill=\"" + cellFill(o) + "\"/><text x=\"" + std::to_string(x + 18)
            + "\" y=\"" + std::to_string(y) + "\">" + outcomeName(o) + "</text>\n";
        x += 90;
    }
    return out + "</svg>\n";
}

namespace {

// Slow counts as a pass. Warned, stuck, burnt, unknown and failed do not, so a run that crashed or
// hung counts against the route.
bool passes(const SweepCell& c)
{
    return c.outcome.outcome == Outcome::Clean || c.outcome.outcome == Outcome::Slow;
}

// The moved beacon's places at which every train at every speed passes.
std::vector<size_t> safePlaces(const SweepReport& report)
{
    std::vector<size_t> places;
    const size_t columns = columnCount(report);
    for (size_t column = 0; column < columns; ++column) {
        bool safe = true;
        // Stops at the first row that does not pass; one bad train or speed rules the place out.
        for (size_t row = 0; row < report.rows.size() && safe; ++row)
            safe = passes(report.cells[row * columns + column]);
        if (safe)
            places.push_back(column);
    }
    return places;
}

} // namespace

std::string formatSweepWindow(const SweepReport& report)
{
    if (report.positions.empty())
        return {};
    // The same list that sweepPasses judges by, so the printed window and the exit status always
    // agree.
    const std::vector<size_t> places = safePlaces(report);
    if (places.empty())
        return "No place of " + report.moved + " suits every train at every speed.\n";
    return "Places of " + report.moved
        + " that suit every train at every speed (clean or slow): " + columnRanges(report, places) + "\n";
}

bool sweepPasses(const SweepReport& report)
{
    // With a beacon moved the question is whether it can stand anywhere at all, so one suitable
    // place is enough even if the others fail. Without one, a single cell that does not pass fails
    // the sweep.
    if (!report.positions.empty())
        return !safePlaces(report).empty();
    return std::all_of(report.cells.begin(), report.cells.end(), passes);
}

namespace {

// The progress bar on a terminal, redrawn as each run ends.
void showProgress(size_t done, size_t total)
{
    constexpr size_t width = 40;
    // Rounded down, so the bar is full only when all runs are done: 3 of 8 gives 3 * 40 / 8 = 15
    // marks. The test for zero avoids a division by it.
    const size_t filled = total == 0 ? width : done * width / total;
    std::string bar(filled, '#');
    bar.append(width - filled, '.');
    std::fprintf(stderr, "\rsweep [%s] %zu/%zu runs ", bar.c_str(), done, total);
    // Clears the finished bar from the terminal line, so that the report does not start behind it.
    if (done == total)
        std::fprintf(stderr, "\r\033[K");
}

std::string firstLine(const std::string& text)
{
    // Without a line break `end` is npos, and substr then gives the whole text.
    const size_t end = text.find_first_of("\r\n");
    return text.substr(0, end);
}

// The last line that holds anything.
std::string lastLine(const std::string& text)
{
    // Skips line breaks at the end first: "a\nb\n\n" gives "b". Text of nothing but line breaks
    // gives an empty string.
    const size_t end = text.find_last_not_of("\r\n");
    if (end == std::string::npos)
        return {};
    const size_t newline = text.find_last_of("\r\n", end);
    const size_t begin = newline == std::string::npos ? 0 : newline + 1;
    return text.substr(begin, end + 1 - begin);
}

#if !defined(_WIN32)
// The name is an addition to the number that failedRun already prints, so an unlisted signal
// simply adds nothing.
const char* signalName(uint32_t signal)
{
    switch (signal) {
    case SIGSEGV:
        return " (SIGSEGV)";
    case SIGBUS:
        return " (SIGBUS)";
    case SIGILL:
        return " (SIGILL)";
    case SIGFPE:
        return " (SIGFPE)";
    case SIGABRT:
        return " (SIGABRT)";
    case SIGKILL:
        return " (SIGKILL)";
    case SIGTERM:
        return " (SIGTERM)";
    default:
        return "";
    }
}
#endif

// A cell whose run gave no outcome: how it ended, and what it said last.
RunOutcome failedRun(const ChildEnd& end, double limitS, const std::string& said)
{
    RunOutcome o;
    o.outcome = Outcome::Failed;
    switch (end.how) {
    case ChildEnd::How::TimedOut:
        o.label = "hung: ended after the limit of " + numberText(limitS) + " s";
        break;
    case ChildEnd::How::Signalled:
#if !defined(_WIN32)
        o.label = "crashed: signal " + std::to_string(end.code) + signalName(end.code);
#endif
        break;
    case ChildEnd::How::Exited:
        // Windows reports an unhandled exception as an exit code in this range, for example
        // 0xC0000005. A POSIX exit status reaches 255 at most and always takes the other branch.
        // Status 0 can come here too, when a run ended well but its outcome line could not be
        // read.
        if (end.code >= 0xC0000000u) {
            char text[32];
            std::snprintf(text, sizeof text, "crashed: exception 0x%08X", static_cast<unsigned>(end.code));
            o.label = text;
        } else {
            o.label = "exit status " + std::to_string(end.code);
        }
        break;
    }
    // Its last line: a warning may come before the line that tells why it ended.
    o.why = lastLine(said);
    // Takes off the program's own 13-character prefix, which would only repeat itself in the
    // report.
    if (o.why.rfind("plugin-host: ", 0) == 0)
        o.why.erase(0, 13);
    return o;
}

} // namespace

// The seconds a run may take before it counts as hung: a fixed 30 for starting up, plus a share
// for each frame. A span of 60000 ms at 20 ms a frame is 3001 frames, about 30.3 s, if kFrameLimit
// is not lower. frameMs must not be 0, since it divides.
double runLimitFor(const Scenario& scenario)
{
    // The frames it may run: to its `until` time, or to the limits every run stops at.
    const int64_t span = scenario.untilTimeMs ? *scenario.untilTimeMs - scenario.startTimeMs : kTimeLimitMs;
    // An `until` before the start would give a negative span; it is raised to 0, which counts as
    // one frame.
    const double frames = std::min<double>(
        static_cast<double>(std::max<int64_t>(span, 0) / scenario.frameMs + 1), static_cast<double>(kFrameLimit));
    // 100 µs a frame is some thirty times what one costs here, under sanitizers or an emulator included.
    return 30.0 + frames * 100e-6;
}

// A run that crashes, hangs or prints no usable outcome becomes a Failed cell and the sweep goes
// on. False is kept for what stops the sweep as a whole: no scratch folder, or a child the system
// twice did not start. On the latter the report is left partly filled.
bool runSweep(const SweepOptions& options, SweepReport& report, std::string& error)
{
    report = SweepReport{};
    report.speeds = options.speeds;
    report.positions = options.positions;
    report.moved = options.moved;
    // Without a moved beacon the trains are the rows, so the names go straight there,
    // `report.trains` stays empty and the loop that combines trains with speeds does nothing.
    std::vector<std::string>& trains = report.positions.empty() ? report.rows : report.trains;
    if (options.vehicles.empty())
        for (const int32_t units : options.units)
            trains.push_back(std::to_string(units) + (units == 1 ? " unit" : " units"));
    else
        for (const std::filesystem::path& folder : options.vehicles)
            trains.push_back(printablePath(utf8GenericText(folder)));
    // With a beacon moved, a row for each train at each speed.
    for (size_t train = 0; train < report.trains.size(); ++train)
        for (const double speed : report.speeds)
            report.rows.push_back(
                report.trains[train] + (report.speeds.size() == 1 ? "" : " at " + numberText(speed) + " km/h"));
    // Every cell exists before the first child starts, so a child needs only its index to find its
    // place, and the vector does not grow while results come in. A cell keeps its default outcome
    // until its run ends.
    for (size_t row = 0; row < report.rows.size(); ++row)
        for (size_t column = 0; column < columnCount(report); ++column)
            report.cells.push_back(SweepCell{row, column, {}});

    ScratchFolder scratch("plugin-host-sweep");
    if (scratch.path().empty()) {
        error = scratch.error();
        return false;
    }
    const std::filesystem::path program = harness::executableFileName();
    const std::string parent = std::to_string(currentParentId());
    // Built as paths rather than one command line, so each argument reaches startChild whole and
    // names with spaces need no quoting here. The parent's id lets the child tie its life to this
    // process.
    const auto argumentsOf = [&](const SweepCell& cell) {
        std::vector<std::filesystem::path> arguments{program, "run", options.scenario, "--plugin", options.plugin};
        const size_t train = trainOf(report, cell);
        if (options.vehicles.empty())
            arguments.insert(arguments.end(), {"--units", std::to_string(options.units[train])});
        else
            arguments.insert(arguments.end(), {"--vehicle", options.vehicles[train]});
        if (!report.positions.empty())
            arguments.insert(arguments.end(),
                {"--move", std::to_string(options.move), "--at", numberText(report.positions[cell.column])});
        arguments.insert(arguments.end(),
            {"--speed", numberText(speedOf(report, cell)), "--trace", "-", "--timeline", "-", "--no-progress",
                "--outcome", "--sweep-parent", parent});
        return arguments;
    };
    // Files are named by the cell's index, so children running side by side never write to the
    // same one.
    const auto outFile = [&](size_t cell) { return scratch.path() / ("run-" + std::to_string(cell) + ".txt"); };
    const auto errFile = [&](size_t cell) { return scratch.path() / ("run-" + std::to_string(cell) + ".err"); };
    const auto limit = std::chrono::duration_cast<std::chrono::steady_clock::duration>(
        std::chrono::duration<double>(options.runLimitS));

    // awaitChild cannot wait for more than kMostChildren at once, and fewer than one job would
    // never start anything.
    const size_t jobs = static_cast<size_t>(std::clamp(options.jobs, 1, kMostChildren));
    std::vector<Child> running;
    size_t next = 0;
    size_t done = 0;
    while (done < report.cells.size()) {
        // Tops the children up to `jobs`. Between passes done + running.size() equals next, so
        // while cells are left at least one child is running after this loop, which awaitChild
        // needs because it looks at running.front().
        while (running.size() < jobs && next < report.cells.size()) {
            Child child;
            child.cell = next;
            // Each child has its own deadline, set before the first attempt to start it; the pause
            // and the second attempt below count against it.
            child.deadline = std::chrono::steady_clock::now() + limit;
            // Wine on a loaded machine now and then lets a new process die in its
            // own start-up, before any of our code runs; that start alone is made
            // once more. A run that started and then failed is never retried.
            const std::string cell = "run " + std::to_string(next + 1) + " of " + std::to_string(report.cells.size())
                + " (" + cellName(report, report.cells[next]) + ")";
            std::string why;
            bool started = options.start(argumentsOf(report.cells[next]), outFile(next), errFile(next), child, why);
            if (!started) {
                std::fprintf(stderr, "plugin-host: warning: the system did not start %s: %s; trying once more\n",
                    cell.c_str(), printable(why, std::string::npos).c_str());
                std::this_thread::sleep_for(std::chrono::milliseconds(200));
                started = options.start(argumentsOf(report.cells[next]), outFile(next), errFile(next), child, why);
            }
            if (!started) {
                // The children already running are ended and waited for before returning, as
                // nothing would collect them afterwards.
                endChildren(running);
                error = "cannot start " + printablePath(utf8Text(program)) + " for " + cell
                    + ", twice: " + printable(why, std::string::npos);
                return false;
            }
            running.push_back(child);
            ++next;
        }
        Child ended;
        const ChildEnd end = awaitChild(running, ended);
        ++done;
        std::string text;
        readRegularFile(outFile(ended.cell), size_t{1} << 20, text);
        // Children end in any order, so the cell comes from the child itself and not from the
        // count of runs done.
        RunOutcome& outcome = report.cells[ended.cell].outcome;
        const bool exited = end.how == ChildEnd::How::Exited && end.code == 0;
        // Both are required: a zero exit status and a first line that parses. Either one alone
        // makes the run a failed one.
        if (!exited || !parseOutcomeLine(firstLine(text), outcome)) {
            std::string said;
            readRegularFile(errFile(ended.cell), size_t{1} << 20, said);
            // Replaces the whole outcome, including anything parsing may have filled in before it
            // gave up. The error text is preferred, and the normal output is used only when there
            // is none.
            outcome = failedRun(end, options.runLimitS, said.empty() ? text : said);
        }
        if (options.progress)
            showProgress(done, report.cells.size());
    }
    return true;
}
