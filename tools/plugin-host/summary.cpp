#include <vector>

#include "tools/plugin-host/outputs.h"
#include "tools/plugin-host/states.h"

namespace {

void appendPadded(std::string& out, const std::string& text, size_t width)
{
    if (text.size() < width)
        out.append(width - text.size(), ' ');
    out += text;
}

std::string seconds(int64_t ms)
{
    std::string text;
    appendFixed(text, static_cast<double>(ms) / 1000.0, 3);
    return text + " s";
}

std::string metres(double location)
{
    std::string text;
    appendFixed(text, location, 1);
    return text + " m";
}

// One line of a list: when, where, what.
void appendMoment(std::string& out, const FrameRecord& frame, const std::string& what)
{
    out += "  ";
    appendPadded(out, seconds(frame.time), 12);
    out += "  ";
    appendPadded(out, metres(frame.location), 10);
    out += "  ";
    out += what;
    out += '\n';
}

// Lists every change of `state` across the frames, naming each state with `name`.
template <typename State, typename Name>
void appendChanges(std::string& out, const ReplayResult& result, State state, Name name, const char* heading)
{
    out += heading;
    out += '\n';
    int32_t previous = -1;
    size_t changes = 0;
    for (const FrameRecord& frame : result.frames) {
        const int32_t now = state(frame);
        if (now == previous)
            continue;
        const std::string what = name(previous, now);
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
    out += "  " + std::to_string(result.frames.size()) + " frames of " + std::to_string(scenario.frameMs) + " ms, "
        + seconds(first.time) + " to " + seconds(last.time) + ", " + metres(first.location) + " to "
        + metres(last.location) + ", " + std::to_string(last.run + 1) + (last.run == 0 ? " run" : " runs") + ", "
        + std::to_string(result.unitCount) + (result.unitCount == 1 ? " unit\n" : " units\n");
    if (result.timeLimitReached)
        out += "  stopped after " + std::to_string(kTimeLimitHours)
            + " hours of simulated time: the 'until' was never reached\n";
    if (result.frameLimitReached)
        out += "  " + frameLimitText(result.frames.size()) + "\n";
}

void appendRuns(std::string& out, const Scenario& scenario, const ReplayResult& result)
{
    if (result.frames.back().run == 0)
        return;
    out += "Runs (Initialize again):\n";
    for (const FiredEvent& fired : result.fired) {
        const ScenarioEvent& event = scenario.events[fired.event];
        if (event.kind == EventKind::Restart || event.kind == EventKind::Reload)
            appendMoment(out, result.frames[fired.frame],
                event.kind == EventKind::Restart ? "restart" : "reload: Load and Initialize");
    }
}

std::string tractionChange(int32_t before, int32_t now)
{
    if (now == kTractionCut)
        return "traction cut: reverser returned as 0";
    if (now == kTractionAvailable && before == kTractionCut)
        return "traction restored";
    return {};
}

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
        if (frame.deadUnits != 0)
            deadTime += frame.delta;
        if ((frame.deadUnits != 0) == inside)
            continue;
        inside = !inside;
        if (inside) {
            entered = i;
        } else {
            const FrameRecord& in = result.frames[entered];
            appendMoment(out, in, "in, leaving at " + seconds(frame.time) + " (" + seconds(frame.time - in.time) + ")");
        }
    }
    if (inside)
        appendMoment(out, result.frames[entered], "in, still inside at the end");
    out += "  time with a pantograph in a dead section: " + seconds(deadTime) + "\n";
}

void appendDeadSections(std::string& out, const ReplayResult& result)
{
    out += "Dead sections (beacons 701, with a pantograph inside):\n";
    for (const DeadSection& section : result.deadSections)
        out += "  marked from " + metres(section.start) + " to " + metres(section.end) + "\n";
    appendDeadStays(out, result);
}

} // namespace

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
    appendChanges(
        out, result, selectorState, SelectorChange{}, "Changeovers (selectors, from the lamps at 82 and 83):");
    appendDeadSections(out, result);
    return out;
}
