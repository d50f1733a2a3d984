/*
 * Gathers a replay's notable changes into text as the frames pass, then joins them into the
 * printed summary. watchSummary derives each state from a frame, and the watch functions compare
 * it with what SummaryWatch remembers, writing a line when a state changes or a stretch ends.
 * formatSummary closes what is still open and appends the sections in a fixed order. Frames must
 * be fed in order from index 0, and formatSummary called after the last, because it ends the stuck
 * watch and the open unpowered stretches.
 */
#include <algorithm>
#include <vector>

#include "harness/files.h"
#include "tools/plugin-host/outputs/states.h"
#include "tools/plugin-host/outputs/summary.h"
#include "tools/plugin-host/text/formats.h"

namespace {

// Aligns to the right by putting the spaces first; text wider than the column is kept whole and
// pushes the rest of the line along.
void appendPadded(std::string& out, const std::string& text, size_t width)
{
    if (text.size() < width)
        out.append(width - text.size(), ' ');
    out += text;
}

// One line of a list: when, where, what.
void appendMoment(std::string& out, const Moment& moment, const std::string& what)
{
    // The columns take 2 + 12 + 2 + 10 + 2 = 28 characters, the indent appendWrapped uses to set
    // its text under `what`. Changing a width here means changing that indent too.
    out += "  ";
    appendPadded(out, formatSeconds(moment.time), 12);
    out += "  ";
    appendPadded(out, formatMetres(moment.location), 10);
    out += "  ";
    out += what;
    out += '\n';
}

// Text under a line of a list, in lines of at most 100 characters.
void appendWrapped(std::string& out, const std::string& text)
{
    constexpr size_t indent = 28;
    constexpr size_t width = 100 - indent;
    size_t begin = 0;
    // Empty text writes no line at all, so a stuck unit without a remedy leaves no blank line in
    // the list.
    while (begin < text.size()) {
        size_t end = text.size();
        if (end - begin > width) {
            // The search begins at the character just after a full line, so 72 characters followed
            // by a space still fit. A rest of 72 is written whole, one of 73 is broken.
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

Moment momentOf(const FrameRecord& frame, uint32_t index)
{
    return Moment{index, frame.time, frame.location};
}

void appendOverview(std::string& out, const Scenario& scenario, const ReplayResult& result, const Moment& first)
{
    // Uses lastFrame and frameCount rather than the frames vector, so the line does not depend on
    // the frames being kept. Runs count from 0, hence the + 1.
    const FrameRecord& last = result.lastFrame;
    out += "  " + std::to_string(result.frameCount) + " frames of " + std::to_string(scenario.frameMs) + " ms, "
        + formatSeconds(first.time) + " to " + formatSeconds(last.time) + ", " + formatMetres(first.location) + " to "
        + formatMetres(last.location) + ", " + std::to_string(last.run + 1) + (last.run == 0 ? " run" : " runs") + ", "
        + std::to_string(result.unitCount) + (result.unitCount == 1 ? " unit\n" : " units\n");
    if (result.timeLimitReached)
        out += "  stopped after " + std::to_string(kTimeLimitHours)
            + " hours of simulated time: the 'until' was never reached\n";
    if (result.frameLimitReached)
        out += "  " + frameLimitText(result.frameCount) + "\n";
    if (result.untilOutOfReach)
        out += "  " + untilOutOfReachText(scenario, result) + "\n";
}

std::string tractionChange(int32_t before, int32_t now)
{
    if (now == kTractionCut)
        return "traction cut: reverser returned as 0";
    // Restored is said just for a direct step from cut to available. Cut, then neutral, then
    // available gives no line, because neutral has become the state before.
    if (now == kTractionAvailable && before == kTractionCut)
        return "traction restored";
    return {};
}

// The state before is not used, so the first frame's state is named as well: watchChanges starts
// from -1, which no state equals.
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
std::string selectorChange(int32_t now, int32_t& lastSystem)
{
    // Mixed leaves lastSystem alone, so the next steady state is compared with the system before
    // the changeover. DC, mixed, DC gives "selectors back in DC"; DC, mixed, AC gives "changeover
    // to AC".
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

// Every change of a state across the frames, one line each.
template <typename Name> void watchChanges(SummaryChanges& list, int32_t now, const Moment& moment, Name name)
{
    if (now == list.previous)
        return;
    const std::string what = name(list.previous, now);
    // Stored before the check for an empty name: a change without a line still becomes the state
    // that the next one is compared with.
    list.previous = now;
    if (what.empty())
        return;
    appendMoment(list.lines, moment, what);
}

void appendChanges(std::string& out, const SummaryChanges& list, const char* heading)
{
    out += heading;
    out += '\n';
    out += list.lines.empty() ? "  none\n" : list.lines;
}

// Each stay of a pantograph in a dead section, as it ends.
void watchDeadStays(SummaryWatch& watch, const FrameRecord& frame, const Moment& moment)
{
    // Counts a frame's delta once however many units are inside.
    if (frame.deadUnits != 0)
        watch.deadTime += frame.delta;
    // A stay belongs to the train, not to a unit: it lasts from the first pantograph in until none
    // is inside. If unit 2 enters before unit 1 has left, that is one stay.
    if ((frame.deadUnits != 0) == watch.inDead)
        return;
    watch.inDead = !watch.inDead;
    if (watch.inDead) {
        watch.enteredDead = moment;
        return;
    }
    const Moment& in = watch.enteredDead;
    // Listed under the moment of entry but written on leaving, when the duration is known. A stay
    // still open at the end is added by appendDeadSections.
    appendMoment(watch.deadStays, in,
        "in, leaving at " + formatSeconds(frame.time) + " (" + formatSeconds(frame.time - in.time) + ")");
}

// A unit without voltage outside any dead section while the cab shows traction
// available hides behind the others; a stretch of it is listed once it lasted.
void endUnpowered(SummaryWatch& watch, size_t unit, int64_t to, bool ended)
{
    const Moment& since = watch.unpoweredSince[unit];
    // Cleared before the length is checked, so a stretch too short to list is closed too and the
    // next one gets a fresh start.
    watch.unpowered[unit] = false;
    if (to - since.time < kStuckAfterMs)
        return;
    std::string line;
    appendMoment(line, since,
        "unit " + std::to_string(unit + 1) + ": 0 V outside any dead section, traction available, "
            + (ended ? "to " + formatSeconds(to) + " (" : "still at the end (") + formatSeconds(to - since.time) + ")");
    // The start time is kept beside the line because stretches are stored in the order they end;
    // appendUnpowered sorts by it.
    watch.unpoweredStays.emplace_back(since.time, std::move(line));
}

void watchUnpowered(SummaryWatch& watch, const FrameRecord& frame, const Moment& moment)
{
    const bool available = tractionState(frame) == kTractionAvailable;
    for (size_t unit = 0; unit < kMaxUnits; ++unit) {
        // Losing any of these conditions ends the stretch, including traction no longer shown as
        // available. Short stretches on either side of such a break are not added together.
        const bool now = available && unit < frame.unitCount && frame.units[unit].lineVoltage == 0
            && !(frame.deadUnits & (1u << unit));
        if (now && !watch.unpowered[unit]) {
            watch.unpowered[unit] = true;
            watch.unpoweredSince[unit] = moment;
        } else if (!now && watch.unpowered[unit]) {
            endUnpowered(watch, unit, frame.time, true);
        }
    }
}

void appendUnpowered(std::string& out, SummaryWatch& watch, const FrameRecord& last)
{
    // Stretches still going on must be closed before the sort and the test for an empty list, or
    // they would be missing.
    for (size_t unit = 0; unit < kMaxUnits; ++unit)
        if (watch.unpowered[unit])
            endUnpowered(watch, unit, last.time, false);
    if (watch.unpoweredStays.empty())
        return;
    // A stretch from 5 s to 30 s is stored after one from 10 s to 15 s, yet has to be listed
    // first. Equal starts keep their stored order.
    std::stable_sort(watch.unpoweredStays.begin(), watch.unpoweredStays.end(),
        [](const auto& a, const auto& b) { return a.first < b.first; });
    out += "Units without voltage outside a dead section while traction shows available, for "
        + formatSeconds(kStuckAfterMs) + " or more:\n";
    for (const auto& stay : watch.unpoweredStays)
        out += stay.second;
}

void appendDeadSections(std::string& out, const ReplayResult& result, const SummaryWatch& watch)
{
    out += "Dead sections (beacons 701, with a pantograph inside):\n";
    for (const DeadSection& section : result.deadSections)
        out += "  marked from " + formatMetres(section.start) + " to " + formatMetres(section.end) + "\n";
    out += watch.deadStays;
    if (watch.inDead)
        appendMoment(out, watch.enteredDead, "in, still inside at the end");
    out += "  time with a pantograph in a dead section: " + formatSeconds(watch.deadTime) + "\n";
}

// Every unit that ends a run stuck, when and where its hold began, and why.
void appendStuckUnits(std::string& out, const ReplayResult& result, const std::vector<StuckUnit>& stuck)
{
    out += "Units stuck at the end of a run (each unit as the module linked into plugin-host holds it):\n";
    if (!result.unitsShown) {
        out += "  not shown: " + unitsNotShown(result) + "\n";
        return;
    }
    // Run numbers start at 0, so a last run above 0 means several, and the label then has to tell
    // which one.
    const bool severalRuns = result.lastFrame.run > 0;
    for (const StuckUnit& unit : stuck) {
        std::string what = "unit " + std::to_string(unit.unit + 1);
        if (severalRuns)
            what += " (run " + std::to_string(unit.run + 1) + ")";
        appendMoment(out, unit.since, what + ": " + unit.label);
        appendWrapped(out, unit.why);
        appendWrapped(out, unit.remedy);
    }
    if (stuck.empty())
        out += "  none\n";
}

} // namespace

std::string unitsNotShown(const ReplayResult& result)
{
    // An empty `what` means no difference was recorded, so the missing units are put down to a
    // replay without the linked-in module.
    if (result.twinDifference.what.empty())
        return "the plug-in was replayed without the linked-in module";
    return "from frame " + std::to_string(result.twinDifference.frame)
        + " the plug-in differs from the module linked into plugin-host (" + result.twinDifference.what
        + "): it was built from other sources, so its units' state is unknown";
}

void watchSummary(
    SummaryWatch& watch, const Scenario& scenario, const FrameRecord& frame, uint32_t index, const ReplayResult& soFar)
{
    const Moment moment = momentOf(frame, index);
    if (index == 0)
        watch.first = moment;
    // firstEvent and eventCount mark this frame's range in soFar.fired, whose entries index
    // scenario.events. The frame's events must therefore be in soFar before this call.
    for (uint32_t e = frame.firstEvent; e < frame.firstEvent + frame.eventCount; ++e) {
        const EventKind kind = scenario.events[soFar.fired[e].event].kind;
        if (kind == EventKind::Restart || kind == EventKind::Reload)
            appendMoment(watch.runs, moment, kind == EventKind::Restart ? "restart" : "reload: Load and Initialize");
    }
    watchChanges(watch.traction, tractionState(frame), moment, tractionChange);
    watchChanges(watch.breakers, breakerState(frame), moment, breakerChange);
    watchChanges(watch.lineRelays, lineRelayState(frame), moment, lineRelayChange);
    // The name function is given just the two states, so the lambda brings in lastSelectors, which
    // outlives the mixed state between two systems.
    watchChanges(watch.selectors, selectorState(frame), moment,
        [&watch](int32_t, int32_t now) { return selectorChange(now, watch.lastSelectors); });
    watchDeadStays(watch, frame, moment);
    watchUnpowered(watch, frame, moment);
    watchFrame(watch.stuck, frame, index);
}

std::string formatSummary(
    const Scenario& scenario, const ReplayResult& result, SummaryWatch& watch, const CauseWatch* causes)
{
    std::string out = "Scenario " + utf8GenericText(scenario.file) + "\n";
    if (result.frameCount == 0)
        return out + "  no frames\n";
    // Has to come before `found` is read, as the last run's stuck units join it here.
    endWatch(watch.stuck);
    if (causes)
        for (StuckUnit& unit : watch.stuck.found)
            diagnose(unit, *causes);
    appendOverview(out, scenario, result, watch.first);
    out += '\n';
    if (result.lastFrame.run > 0)
        out += "Runs (Initialize again):\n" + watch.runs;
    appendChanges(out, watch.traction, "Traction (reverser returned against the driver's):");
    appendChanges(out, watch.breakers, "Main breakers (panel 80):");
    appendChanges(out, watch.lineRelays, "Line relays (panel 77):");
    appendChanges(out, watch.selectors, "Changeovers (selectors, from the lamps at 82 and 83):");
    appendDeadSections(out, result, watch);
    appendUnpowered(out, watch, result.lastFrame);
    appendStuckUnits(out, result, watch.stuck.found);
    return out;
}

// Replays the kept frames through the same watch, so result.frames should hold the whole replay.
// The finished result serves as soFar, and without causes the stuck units keep the text from
// explain.
std::string formatSummary(const Scenario& scenario, const ReplayResult& result)
{
    SummaryWatch watch;
    for (size_t i = 0; i < result.frames.size(); ++i)
        watchSummary(watch, scenario, result.frames[i], static_cast<uint32_t>(i), result);
    return formatSummary(scenario, result, watch);
}
