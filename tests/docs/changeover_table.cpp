// Reads plugin-host's CSV trace of a changeover and prints, as Markdown, what
// the panel shows in each of its phases: a phase is a run of frames in which
// every on/off output stays as it is (the lamps, the code display, the
// digits' on flags, the breaker indices), so each phase is what a cab author
// sees between two changes. One table names the phases by the train's state,
// one gives every written index in each phase.
// Usage: changeover_table TITLE TRACE.csv
#include <cstdio>
#include <fstream>
#include <map>
#include <set>
#include <string>
#include <vector>

namespace {

using Row = std::vector<std::string>;

// One CSV record; a quoted field may hold commas and doubled quotes.
Row splitCsv(const std::string& line)
{
    Row fields(1);
    bool quoted = false;
    for (size_t i = 0; i < line.size(); ++i) {
        const char c = line[i];
        if (quoted && c == '"' && i + 1 < line.size() && line[i + 1] == '"') {
            fields.back().push_back('"');
            ++i;
        } else if (c == '"') {
            quoted = !quoted;
        } else if (c == ',' && !quoted) {
            fields.emplace_back();
        } else if (c != '\r') {
            fields.back().push_back(c);
        }
    }
    return fields;
}

// The panel index a trace column holds, from its name's last part (ac_lamp_82), or -1.
int panelIndex(const std::string& column)
{
    const size_t cut = column.rfind('_');
    if (cut == std::string::npos || cut + 1 == column.size())
        return -1;
    for (size_t i = cut + 1; i < column.size(); ++i)
        if (column[i] < '0' || column[i] > '9')
            return -1;
    return std::stoi(column.substr(cut + 1));
}

// Outputs that move in steps while a phase lasts: the digits and the needles.
bool isReading(int index)
{
    return (index >= 66 && index <= 68) || (index >= 70 && index <= 72) || index == 74 || index == 75;
}

// The changeover lamps add 2 while they blink: only their steady part marks a phase.
int phaseValue(int index, int value)
{
    return index == 82 || index == 83 ? value & 1 : value;
}

struct Trace {
    std::map<std::string, size_t> columns;
    std::map<int, size_t> panel; // index -> column
    std::vector<Row> rows;

    const std::string& at(const Row& row, const std::string& name) const
    {
        return row[columns.at(name)];
    }
    int output(const Row& row, int index) const
    {
        return std::stoi(row[panel.at(index)]);
    }
};

bool readTrace(const char* path, Trace& trace)
{
    std::ifstream in(path);
    std::string line;
    if (!std::getline(in, line))
        return false;
    const Row header = splitCsv(line);
    for (size_t i = 0; i < header.size(); ++i) {
        trace.columns[header[i]] = i;
        if (panelIndex(header[i]) >= 0)
            trace.panel[panelIndex(header[i])] = i;
    }
    while (std::getline(in, line))
        if (!line.empty())
            trace.rows.push_back(splitCsv(line));
    return !trace.rows.empty() && trace.columns.count("selected") && trace.columns.count("u1_volts");
}

// A phase also ends where the selection changes, shown or not.
std::vector<int> phaseKey(const Trace& trace, const Row& row)
{
    std::vector<int> key{trace.at(row, "selected") == "AC"};
    for (const auto& [index, column] : trace.panel)
        if (!isReading(index))
            key.push_back(phaseValue(index, trace.output(row, index)));
    return key;
}

// The train as a phase begins, in words.
std::string describe(const Trace& trace, const Row& row)
{
    std::string text = trace.at(row, "selected") + " selected; unit 1 ";
    const std::string volts = trace.at(row, "u1_volts");
    text += volts == "0" ? "sees no voltage" : "sees " + volts + " V " + trace.at(row, "u1_supply");
    const int breakers = trace.output(row, 80);
    text += breakers == 1 ? "; all breakers closed" : breakers == 2 ? "; all breakers open" : "; some breakers closed";
    std::set<std::string> selectors;
    for (int unit = 1; trace.columns.count("u" + std::to_string(unit) + "_selector"); ++unit)
        selectors.insert(trace.at(row, "u" + std::to_string(unit) + "_selector"));
    text += selectors.size() == 1 ? "; selectors in " + *selectors.begin() : "; selectors apart";
    if (trace.output(row, 62) == 1)
        text += "; no line relay picked up";
    else if (trace.output(row, 77) == 1)
        text += "; a line relay dropped";
    else
        text += "; line relays picked up";
    return text;
}

// The selection and the on/off outputs that differ between two frames, as
// "AC selected", "69" or "62, 73, 77".
std::string changed(const Trace& trace, const Row& before, const Row& now)
{
    std::string list;
    if (trace.at(before, "selected") != trace.at(now, "selected"))
        list = trace.at(now, "selected") + " selected";
    for (const auto& [index, column] : trace.panel)
        if (!isReading(index)
            && phaseValue(index, trace.output(before, index)) != phaseValue(index, trace.output(now, index)))
            list += (list.empty() ? "" : ", ") + std::to_string(index);
    return list;
}

// What an index shows over a phase: one value; two that alternate or follow
// one another; or, for more, where it starts and where it ends, or the range
// it moves in when it ends where it started.
std::string shown(const Trace& trace, int index, size_t first, size_t last)
{
    std::set<int> values;
    for (size_t i = first; i <= last; ++i)
        values.insert(trace.output(trace.rows[i], index));
    const std::string start = std::to_string(trace.output(trace.rows[first], index));
    const std::string end = std::to_string(trace.output(trace.rows[last], index));
    if (values.size() == 1)
        return start;
    if (values.size() == 2)
        return std::to_string(*values.begin()) + ", " + std::to_string(*values.rbegin());
    if (start == end)
        return std::to_string(*values.begin()) + "–" + std::to_string(*values.rbegin());
    return start + " → " + end;
}

} // namespace

int main(int argc, char** argv)
{
    Trace trace;
    if (argc != 3 || !readTrace(argv[2], trace)) {
        std::fprintf(stderr, "usage: changeover_table TITLE TRACE.csv (a plugin-host trace)\n");
        return 2;
    }
    std::vector<std::pair<size_t, size_t>> phases;
    for (size_t i = 0; i < trace.rows.size(); ++i) {
        if (i == 0 || phaseKey(trace, trace.rows[i]) != phaseKey(trace, trace.rows[i - 1]))
            phases.emplace_back(i, i);
        else
            phases.back().second = i;
    }

    std::printf("### %s\n\n| Phase | From | Frames | Begins with | The train as the phase begins |\n"
                "|---|---|---|---|---|\n",
        argv[1]);
    for (size_t p = 0; p < phases.size(); ++p) {
        const Row& row = trace.rows[phases[p].first];
        const double seconds = std::stod(trace.at(row, "time_ms")) / 1000.0;
        const std::string change = p == 0 ? "the start" : changed(trace, trace.rows[phases[p].first - 1], row);
        std::printf("| %zu | %.3f s | %zu | %s | %s |\n", p + 1, seconds, phases[p].second - phases[p].first + 1,
            change.c_str(), describe(trace, row).c_str());
    }
    std::printf("\n| Index |");
    for (size_t p = 0; p < phases.size(); ++p)
        std::printf(" %zu |", p + 1);
    std::printf("\n|---|");
    for (size_t p = 0; p < phases.size(); ++p)
        std::printf("---|");
    std::printf("\n");
    for (const auto& [index, column] : trace.panel) {
        std::printf("| %d |", index);
        for (const auto& [first, last] : phases)
            std::printf(" %s |", shown(trace, index, first, last).c_str());
        std::printf("\n");
    }
    return 0;
}
