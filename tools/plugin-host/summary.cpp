/*
 * Turns a finished replay into a text report, built by appending each section to one string.
 * formatSummary returns early when there are no frames, and the sections after that rely on it,
 * since several take the first or last frame without checking. The state sections share
 * appendChanges, which walks the frames and asks a naming function for the words of each change;
 * an empty answer means no line. Moments are laid out by appendMoment, so the time and place
 * columns line up across sections.
 */
#include <vector>

#include "tools/plugin-host/outputs.h"
#include "tools/plugin-host/states.h"
#include "tools/plugin-host/stuck.h"

namespace {

// Aligns to the right. Text longer than `width` is kept whole and pushes the rest of its line
// along.
void appendPadded(std::string& out, const std::string& text, size_t width)
{
    if (text.size() < width)
        out.append(width - text.size(), ' ');
    out += text;
}

// One line of a list: when, where, what.
void appendMoment(std::string& out, const FrameRecord& frame, const std::string& what)
{
    out += "  ";
    appendPadded(out, formatSeconds(frame.time), 12);
    out += "  ";
    appendPadded(out, formatMetres(frame.location), 10);
    out += "  ";
    out += what;
    out += '\n';
}

// Text under a line of a list, in lines of at most 100 characters.
void appendWrapped(std::string& out, const std::string& text)
{
    // 28 is where appendMoment starts its text: 2 + 12 + 2 + 10 + 2. Wrapped text therefore stands
    // under the description and has 72 characters a line.
    constexpr size_t indent = 28;
    constexpr size_t width = 100 - indent;
    size_t begin = 0;
    while (begin < text.size()) {
        size_t end = text.size();
        if (end - begin > width) {
            // The search starts one past the last column, so a word that ends exactly at 72
            // characters still fits on its line.
            end = text.rfind(' ', begin + width);
            if (end == std::string::npos || end <= begin)
                end = std::min(text.size(), begin + width);
        }
        out.append(indent, ' ');
        out.append(text, begin, end - begin);
        out += '\n';
        begin = end + 1;
    }
}

// Lists every change of `state` across the frames, naming each state with `name`.
template <typename State, typename Name>
void appendChanges(std::string& out, const ReplayResult& result, State state, Name name, const char* heading)
{
    out += heading;
    out += '\n';
    // No frame has come before the first one, so its state counts as a change from -1 and the list
    // opens with the starting state, if `name` has words for it.
    int32_t previous = -1;
    size_t changes = 0;
    for (const FrameRecord& frame : result.frames) {
        const int32_t now = state(frame);
        if (now == previous)
            continue;
        const std::string what = name(previous, now);
        // Updated before the check for empty words, so a change that gets no line still becomes
        // the state the next one is compared with.
        previous = now;
        if (what.empty())
            continue;
        appendMoment(out, frame, what);
        ++changes;
    }
    if (changes == 0)
        out += "  none\n";
}

void appendOverview(std::string& out, const Scenario& scenario, const ReplayResult& result)
{
    const FrameRecord& first = result.frames.front();
    const FrameRecord& last = result.frames.back();
    // Runs are numbered from 0, so the last frame's run plus one is their count.
    out += "  " + std::to_string(result.frames.size()) + " frames of " + std::to_string(scenario.frameMs) + " ms, "
        + formatSeconds(first.time) + " to " + formatSeconds(last.time) + ", " + formatMetres(first.location) + " to "
        + formatMetres(last.location) + ", " + std::to_string(last.run + 1) + (last.run == 0 ? " run" : " runs") + ", "
        + std::to_string(result.unitCount) + (result.unitCount == 1 ? " unit\n" : " units\n");
    if (result.timeLimitReached)
        out += "  stopped after " + std::to_string(kTimeLimitHours)
            + " hours of simulated time: the 'until' was never reached\n";
    if (result.frameLimitReached)
        out += "  " + frameLimitText(result.frames.size()) + "\n";
}

void appendRuns(std::string& out, const Scenario& scenario, const ReplayResult& result)
{
    // A last frame still in run 0 means the train was never initialized again, and the section is
    // left out, heading included.
    if (result.frames.back().run == 0)
        return;
    out += "Runs (Initialize again):\n";
    // `fired.event` is an index into `scenario.events` and `fired.frame` one into `result.frames`,
    // so the scenario must hold its events in the same order as when it was replayed.
    for (const FiredEvent& fired : result.fired) {
        const ScenarioEvent& event = scenario.events[fired.event];
        if (event.kind == EventKind::Restart || event.kind == EventKind::Reload)
            appendMoment(out, result.frames[fired.frame],
                event.kind == EventKind::Restart ? "restart" : "reload: Load and Initialize");
    }
}

// Available traction gets a line only directly after a cut, so a run that starts with traction
// doesn't open with "restored".
std::string tractionChange(int32_t before, int32_t now)
{
    if (now == kTractionCut)
        return "traction cut: reverser returned as 0";
    if (now == kTractionAvailable && before == kTractionCut)
        return "traction restored";
    return {};
}

// The earlier state is ignored, so the state at the first frame is listed too. Any value other
// than closed or open reads as mixed.
std::string breakerChange(int32_t, int32_t now)
{
    return now == kBreakersClosed ? "breakers closed"
        : now == kBreakersOpen    ? "breakers open"
                                  : "breakers mixed: some open, some closed";
}

std::string lineRelayChange(int32_t, int32_t now)
{
    return now == kLineRelayDropped ? "a line relay dropped" : "every line relay picked up";
}

// Names each system the selectors come to stand in, against the one they last stood in.
struct SelectorChange {
    // Kept apart from the previous state appendChanges passes in, because that is often "mixed"
    // while the selectors move. DC, mixed, AC gives "changeover to AC"; DC, mixed, DC gives
    // "selectors back in DC". Below zero means no system has been seen yet.
    int32_t lastSystem = -1;
    std::string operator()(int32_t, int32_t now)
    {
        if (now == kSelectorsMixed)
            return {};
        const int32_t from = lastSystem;
        lastSystem = now;
        const char* name = now == kSelectorsAc ? "AC" : "DC";
        if (from < 0)
            return std::string("selectors in ") + name;
        if (from == now)
            return std::string("selectors back in ") + name;
        return std::string("changeover to ") + name + ": every selector in " + name;
    }
};

// Each stay of a pantograph in a dead section, and their total time.
void appendDeadStays(std::string& out, const ReplayResult& result)
{
    int64_t deadTime = 0;
    size_t entered = 0;
    bool inside = false;
    for (size_t i = 0; i < result.frames.size(); ++i) {
        const FrameRecord& frame = result.frames[i];
        // Tests for any unit inside, so a frame with two pantographs in dead sections adds its
        // time once.
        if (frame.deadUnits != 0)
            deadTime += frame.delta;
        // Passes on only at an edge, where the train goes from no pantograph inside to at least
        // one, or back. Stays that overlap are thus listed as one.
        if ((frame.deadUnits != 0) == inside)
            continue;
        inside = !inside;
        if (inside) {
            entered = i;
        } else {
            const FrameRecord& in = result.frames[entered];
            // The line carries the time and place of entry, and the stay runs to the first frame
            // with no pantograph inside: in at 10 s and clear at 12 s is a stay of 2 s.
            appendMoment(out, in,
                "in, leaving at " + formatSeconds(frame.time) + " (" + formatSeconds(frame.time - in.time) + ")");
        }
    }
    // A stay the replay ends in has no leaving time to print, but its frames are already in the
    // total.
    if (inside)
        appendMoment(out, result.frames[entered], "in, still inside at the end");
    out += "  time with a pantograph in a dead section: " + formatSeconds(deadTime) + "\n";
}

void appendDeadSections(std::string& out, const ReplayResult& result)
{
    out += "Dead sections (beacons 701, with a pantograph inside):\n";
    for (const DeadSection& section : result.deadSections)
        out += "  marked from " + formatMetres(section.start) + " to " + formatMetres(section.end) + "\n";
    appendDeadStays(out, result);
}

// Every unit that ends a run stuck, when and where its hold began, and why.
void appendStuckUnits(std::string& out, const ReplayResult& result)
{
    out += "Units stuck at the end of a run (each unit as the module linked into plugin-host holds it):\n";
    // Without unit states to show, the reason is printed in place of a list, so that "none" is not
    // read as a finding.
    if (!result.unitsShown) {
        out += "  not shown: " + unitsNotShown(result) + "\n";
        return;
    }
    const std::vector<StuckUnit> stuck = findStuckUnits(result);
    const bool severalRuns = result.frames.back().run > 0;
    for (const StuckUnit& unit : stuck) {
        // Units and runs are numbered from 0 in the data and from 1 in the text. The run is named
        // only when there were several.
        std::string what = "unit " + std::to_string(unit.unit + 1);
        if (severalRuns)
            what += " (run " + std::to_string(unit.run + 1) + ")";
        appendMoment(out, result.frames[unit.since.frame], what + ": " + unit.label);
        appendWrapped(out, unit.why);
        appendWrapped(out, unit.remedy);
    }
    if (stuck.empty())
        out += "  none\n";
}

} // namespace

std::string unitsNotShown(const ReplayResult& result)
{
    // An empty `what` means no difference was recorded, which leaves a replay without the
    // linked-in module as the reason. Otherwise the frame and the difference are quoted.
    if (result.twinDifference.what.empty())
        return "the plug-in was replayed without the linked-in module";
    return "from frame " + std::to_string(result.twinDifference.frame)
        + " the plug-in differs from the module linked into plugin-host (" + result.twinDifference.what
        + "): it was built from other sources, so its units' state is unknown";
}

std::string formatSummary(const Scenario& scenario, const ReplayResult& result)
{
    std::string out = "Scenario " + scenario.file.generic_string() + "\n";
    if (result.frames.empty())
        return out + "  no frames\n";
    appendOverview(out, scenario, result);
    out += '\n';
    appendRuns(out, scenario, result);
    appendChanges(out, result, tractionState, tractionChange, "Traction (reverser returned against the driver's):");
    appendChanges(out, result, breakerState, breakerChange, "Main breakers (panel 80):");
    appendChanges(out, result, lineRelayState, lineRelayChange, "Line relays (panel 77):");
    // appendChanges takes the naming object by value and uses that one copy for all frames, so the
    // system it remembers lasts through the list and starts afresh with each report.
    appendChanges(
        out, result, selectorState, SelectorChange{}, "Changeovers (selectors, from the lamps at 82 and 83):");
    appendDeadSections(out, result);
    appendStuckUnits(out, result);
    return out;
}
