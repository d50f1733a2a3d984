/*
 * Records what beacons and changes in the units' supply lead to, and turns the records into
 * warnings and into causes for stuck units. Frames enter through watchCauses, which hands the
 * changed ones to watchChangedFrame; there the beacons are judged first, against the units of the
 * frame before, and the units after them. All state sits in the CauseWatch, whose lists grow in
 * frame order, and the lookups rely on that order. The warnings and diagnose only read the watch,
 * so they belong after the frames have been fed in.
 */
#include "tools/plugin-host/outputs/causes.h"

#include <algorithm>
#include <cmath>

#include "harness/files.h"
#include "tools/plugin-host/text/echo.h"
#include "tools/plugin-host/text/formats.h"

namespace {

// A DC breaker opens after 63 frames of 16 ms without voltage.
constexpr int64_t kDcHoldMs = 1000;

PassedBeacon passed(const ScenarioEvent& event, uint32_t index, const Moment& now)
{
    // Only an event keyed by location has a place of its own; any other is taken to stand where
    // the train is in this frame.
    return PassedBeacon{index, event.number, event.key == EventKey::AtLocation ? event.locationM : now.location, now};
}

std::string unitName(int32_t unit)
{
    return "unit " + std::to_string(unit + 1);
}

std::string metresText(double metres)
{
    std::string text;
    appendFixed(text, metres, 1);
    return text + " m";
}

std::string supplyText(const SupplyInDeadSection& s)
{
    std::string text = s.ac ? "AC at " : "DC at ";
    appendInt(text, s.volts);
    return text + " V";
}

std::string deadSectionText(const SupplyInDeadSection& s)
{
    std::string text = "the dead section from " + formatMetres(s.opening.location);
    // Until the second 701 is reported its event is -1 and its location means nothing, so only the
    // start is told.
    if (s.closing.event >= 0)
        text += " to " + formatMetres(s.closing.location);
    return text;
}

// How far the 703 must move so that the pantograph is past the dead section when it takes the supply.
std::string moveText(const SupplyInDeadSection& s)
{
    if (s.closing.event < 0)
        return "move the 703 at " + formatMetres(s.section.location) + " to the dead section's closing 701";
    // The pantograph reaches a point `offset` metres of running after the train, so the 703 must
    // stand no earlier than the closing 701 less the offset. With the 701 at 500 m, an offset of
    // 45 m and the 703 at 430 m, the move is 500 - 45 - 430 = 25 m.
    return "move the 703 at " + formatMetres(s.section.location) + " to the closing 701 at "
        + formatMetres(s.closing.location) + ", or at least "
        + metresText(s.closing.location - s.offset - s.section.location) + " past where it is";
}

std::string supplyCause(const SupplyInDeadSection& s)
{
    return "the 703 at " + formatMetres(s.section.location) + " inside " + deadSectionText(s);
}

std::string supplyWarning(const SupplyInDeadSection& s)
{
    return unitName(s.unit) + "'s pantograph (" + metresText(s.offset) + " behind the train) takes " + supplyText(s)
        + " at " + formatMetres(s.pantograph) + " (" + formatSeconds(s.at.time) + "), inside " + deadSectionText(s)
        + ", before the train reaches its closing 701: " + moveText(s);
}

void closeGap(CauseWatch& watch, size_t i)
{
    // A gap of exactly 1000 ms is not kept. Without the unit's bit the stored gap is an old one
    // and is ignored, so this may be called for a unit that is in no gap.
    if ((watch.inGap & (1u << i)) && watch.gap[i].ms > kDcHoldMs)
        watch.gaps.push_back(watch.gap[i]);
    watch.inGap &= static_cast<uint8_t>(~(1u << i));
}

bool onDc(const UnitState& unit)
{
    return unit.sectionAc == 0 && unit.lineVoltage > 0;
}

// The beacons due before this frame, in the order they were called.
void watchBeacons(CauseWatch& watch, const Scenario& scenario, const FrameRecord& frame, const ReplayResult& soFar,
    const Moment& now, bool sameRun)
{
    // `last` and `offsets` are replaced only after this function returns, so both still describe
    // the units before this frame's beacons.
    const FrameRecord& before = watch.last;
    for (uint32_t e = frame.firstEvent; e < frame.firstEvent + frame.eventCount; ++e) {
        const uint32_t index = soFar.fired[e].event;
        const ScenarioEvent& event = scenario.events[index];
        if (event.kind == EventKind::Restart || event.kind == EventKind::Reload) {
            // The next 701 must count as an opening again; one left open from before would pair
            // with it and swap first and second for the sections that follow.
            watch.deadOpen = false;
            continue;
        }
        if (event.kind != EventKind::Beacon)
            continue;
        const PassedBeacon beacon = passed(event, index, now);
        // The last unit's offset stands for the train's length; with no units the index would fall
        // below the array.
        const double length = before.unitCount == 0 ? 0.0 : watch.offsets[before.unitCount - 1];
        if (event.number == 701 && !watch.deadOpen) {
            // A unit still dead when a new section opens is in the section before, so the record
            // names that one's closing 701. After a change of run the old units say nothing about
            // this one.
            for (size_t i = 0; sameRun && i < before.unitCount; ++i)
                if (before.deadUnits & (1u << i))
                    watch.tooClose.push_back(
                        TooClose{frame.run, static_cast<int32_t>(i), watch.offsets[i], length, beacon, watch.closing});
            watch.opening = beacon;
            watch.deadOpen = true;
        } else if (event.number == 701) {
            // Supplies recorded under this opening still lack their closing 701, whose location
            // breaksRule and moveText need.
            for (SupplyInDeadSection& supply : watch.supplies)
                if (supply.closing.event < 0 && supply.opening.event == watch.opening.event && supply.run == frame.run)
                    supply.closing = beacon;
            watch.closing = beacon;
            watch.closedFrom = watch.opening.location;
            watch.deadOpen = false;
        } else if (event.number == 703) {
            // A sectionAhead of 0 or more means the unit still has the earlier 703's change before
            // it. The first 703 makes no record, as there is none before it to name.
            for (size_t i = 0; sameRun && watch.last703.event >= 0 && i < before.unitCount; ++i)
                if (before.units[i].sectionAhead >= 0)
                    watch.tooClose.push_back(
                        TooClose{frame.run, static_cast<int32_t>(i), watch.offsets[i], length, beacon, watch.last703});
            watch.last703 = beacon;
        } else if (event.number == 704) {
            // A DC command within the DC relay's hold of a unit losing its DC supply.
            for (size_t i = 0; sameRun && event.value != 0 && i < before.unitCount; ++i) {
                const UnitState& unit = before.units[i];
                // hadDc guards lastDc, whose times a new run does not clear. With DC last seen at
                // 10000 ms, a 704 at 10400 ms is recorded with 400, while one at 10500 ms is not.
                if (!onDc(unit) && watch.hadDc[i] && now.time - watch.lastDc[i] < 500) {
                    watch.tooClose.push_back(
                        TooClose{frame.run, static_cast<int32_t>(i), watch.offsets[i], length, beacon, watch.closing});
                    watch.tooClose.back().sinceDcMs = now.time - watch.lastDc[i];
                }
            }
            watch.last704 = beacon;
            watch.last704Dc = event.value != 0;
        }
    }
}

} // namespace

void watchChangedFrame(CauseWatch& watch, const Scenario& scenario, const HostView& view, const FrameRecord& frame,
    const ReplayResult& soFar)
{
    // The very first frame has none before it and counts as a new run.
    const bool sameRun = watch.started && frame.run == watch.run;
    const Moment now{soFar.frameCount - 1, frame.time, frame.location};
    if (!sameRun) {
        // Gaps going on are dropped without a record. The lists stay, since each entry carries its
        // run.
        watch.inGap = 0;
        watch.hadDc.fill(false);
    }
    // Must come before the unit loop and before `offsets` and `last` change: beacons are judged
    // against the earlier units, while a supply taken in this same frame needs the 703 and 701
    // just noted.
    watchBeacons(watch, scenario, frame, soFar, now, sameRun);
    watch.offsets = view.pantographOffset;
    watch.unitCount = view.unitCount;
    for (size_t i = 0; i < frame.unitCount; ++i) {
        const UnitState& unit = frame.units[i];
        if (sameRun && i < watch.last.unitCount) {
            const UnitState& was = watch.last.units[i];
            const bool took = (was.sectionAhead >= 0 && unit.sectionAhead < 0) || was.sectionAc != unit.sectionAc;
            const double pantograph = frame.location - view.pantographOffset[i];
            // The pantograph, not the train, must be past the start of the open dead section. With
            // the train at 475 m, an offset of 45 m and a start at 400 m it is at 430 m, so the
            // supply is recorded. Its closing 701 stays empty until watchBeacons meets it.
            if (took && unit.lineVoltage > 0 && view.deadToggle && pantograph > view.deadStart)
                watch.supplies.push_back(SupplyInDeadSection{frame.run, static_cast<int32_t>(i), now, pantograph,
                    view.pantographOffset[i], unit.lineVoltage, unit.sectionAc != 0, watch.last703, watch.opening, {}});
        }
        // The latest frame with DC voltage: this one, or the one before it lost it.
        if (onDc(unit)) {
            watch.lastDc[i] = frame.time;
            watch.hadDc[i] = true;
        } else if (sameRun && i < watch.last.unitCount && onDc(watch.last.units[i])) {
            // watchCauses moves last.time on through frames that change nothing, so this is the
            // frame just before the loss, not the last one that changed something.
            watch.lastDc[i] = watch.last.time;
        }
        const bool atZero = (frame.deadUnits & (1u << i)) && unit.lineVoltage == 0 && unit.selectorDc;
        if (atZero && !(watch.inGap & (1u << i))) {
            // Starts at 0 ms because this frame's delta is added just below. The speed is the one
            // at the start and is not updated later.
            watch.gap[i] = DcGap{frame.run, static_cast<int32_t>(i), now, 0, watch.closedFrom, watch.closing.location,
                static_cast<double>(frame.speed)};
            watch.inGap |= static_cast<uint8_t>(1u << i);
        }
        // A frame's delta is added once: here when the frame changed something, in watchCauses
        // when it did not.
        if (atZero)
            watch.gap[i].ms += frame.delta;
        else
            closeGap(watch, i);
    }
    watch.run = frame.run;
    watch.started = true;
    // Comes last because everything above compares with the frame before.
    watch.last = frame;
}

bool breaksRule(const SupplyInDeadSection& s)
{
    // A closing 701 that was never reported counts as a breach. With it at 500 m and an offset of
    // 45 m, the 703 may stand at 455 m but not at 454 m; the 1e-6 keeps rounding from failing one
    // placed exactly at the limit.
    return s.closing.event < 0 || s.section.location < s.closing.location - s.offset - 1e-6;
}

std::vector<std::string> causeWarnings(const Scenario& scenario, const CauseWatch& watch)
{
    std::vector<std::string> lines;
    for (const SupplyInDeadSection& supply : watch.supplies) {
        if (!breaksRule(supply))
            continue;
        std::string line = printablePath(utf8GenericText(scenario.file)) + ":";
        // With no 703 reported the event is -1 and must not be used as an index, so the warning
        // then names the file alone.
        if (supply.section.event >= 0)
            line += std::to_string(scenario.events[static_cast<size_t>(supply.section.event)].line) + ":";
        lines.push_back(line + " " + supplyWarning(supply));
    }
    return lines;
}

CellWarning firstCellWarning(const CauseWatch& watch)
{
    // Takes the same order and test as causeWarnings, so this is the first warning listed there.
    // Empty texts mean there is none.
    for (const SupplyInDeadSection& supply : watch.supplies)
        if (breaksRule(supply))
            return CellWarning{supplyWarning(supply), supplyCause(supply)};
    return {};
}

namespace {

// The latest record for the stuck unit's run and unit from before its hold began.
template <typename Record, typename Time>
const Record* latestBefore(const std::vector<Record>& records, const StuckUnit& stuck, Time timeOf)
{
    // A record from the very frame the hold began still counts. The last match is the latest
    // because a unit's records are appended in time order. The pointer leads into the watch's own
    // list and must not outlive it.
    const Record* found = nullptr;
    for (const Record& record : records)
        if (record.run == stuck.run && record.unit == stuck.unit && timeOf(record) <= stuck.since.time)
            found = &record;
    return found;
}

// The route's fix first, then what the driver can do.
void setFix(StuckUnit& stuck, const std::string& fix)
{
    // Cuts off an earlier route part so that two do not stand side by side; without one, find
    // gives npos and the whole remedy is kept. "Reset. Route: old." with the fix "new." becomes
    // "Route: new. Reset."
    const std::string driver = stuck.remedy.substr(0, stuck.remedy.find(" Route:"));
    stuck.routeFix = fix;
    stuck.remedy = "Route: " + fix + (driver.empty() ? "" : " " + driver);
}

} // namespace

void diagnose(StuckUnit& stuck, const CauseWatch& watch)
{
    // The label serves as the cause unless a branch below finds a better one. The first branch
    // that fits wins, so their order decides what is told when the watch recorded several things.
    stuck.cause = stuck.label;
    const std::string name = unitName(stuck.unit);
    if (stuck.hold == UnitHold::AcSideBurnt) {
        const std::string closing = watch.closing.event >= 0 ? " at " + formatMetres(watch.closing.location) : "";
        // A DC command reported only once the dead section had been closed came too late for a short pantograph.
        if (watch.last704.event >= 0 && watch.last704Dc && watch.closing.event >= 0
            && watch.last704.at.time >= watch.closing.at.time) {
            stuck.cause = "the 704 at " + formatMetres(watch.last704.location) + " too late for DC";
            stuck.why = "The 704 for DC at " + formatMetres(watch.last704.location) + " came at "
                + formatSeconds(watch.last704.at.time) + ", after the train had passed the closing 701, too late for "
                + name + ", whose pantograph left the dead section closed on AC and met DC voltage: its AC side "
                + "burnt out.";
        } else {
            stuck.cause = "no 704 for DC before the closing 701" + closing;
            stuck.why = "No command for DC reached the train before " + name
                + "'s pantograph left the dead section closed on AC and met DC voltage: its AC side burnt out (a "
                  "704 acts only with the power panel on and the reverser forward).";
        }
        setFix(stuck, "place the 704 for DC before the closing 701" + closing + ".");
        return;
    }
    const auto supplyTime = [](const SupplyInDeadSection& s) { return s.at.time; };
    const SupplyInDeadSection* supply = latestBefore(watch.supplies, stuck, supplyTime);
    // Only the latest supply is tested; if its 703 keeps the rule, the search goes on to the
    // spacing.
    if (supply && breaksRule(*supply)) {
        stuck.cause = supplyCause(*supply);
        stuck.why = "The 703 at " + formatMetres(supply->section.location) + " stands inside "
            + deadSectionText(*supply) + ": " + name + "'s pantograph, " + metresText(supply->offset)
            + " behind the train, passed it at " + formatSeconds(supply->at.time) + " and took " + supplyText(*supply)
            + " before the train reached the closing 701; then the dead section acted and left it without voltage "
              "for the rest of the gap.";
        setFix(stuck, moveText(*supply) + ".");
        return;
    }
    const TooClose* close = latestBefore(watch.tooClose, stuck, [](const TooClose& c) { return c.early.at.time; });
    if (close) {
        const std::string early
            = "the " + std::to_string(close->early.type) + " at " + formatMetres(close->early.location);
        const std::string previous
            = "the " + std::to_string(close->previous.type) + " at " + formatMetres(close->previous.location);
        stuck.cause = early + " too close after " + previous;
        // Only a 704 for DC sets a time of 0 or more; records made by a 701 or 703 keep -1 and get
        // the other wording.
        if (close->sinceDcMs >= 0)
            stuck.why = "The next changeover began with " + early + ", "
                + metresText(close->early.location - close->previous.location) + " after " + previous + ", "
                + formatSeconds(close->sinceDcMs) + " after " + name + "'s pantograph (" + metresText(close->offset)
                + " behind the train) lost its DC supply: the breaker closed again on the DC relay's 0.5 s hold, "
                  "without voltage, and locked out.";
        else
            stuck.why = "The next changeover began with " + early + ", "
                + metresText(close->early.location - close->previous.location) + " after " + previous + ", before "
                + name + "'s pantograph (" + metresText(close->offset)
                + " behind the train) had left the last one: the module keeps one section change and one dead section "
                  "at a time, so the unit kept the supply it had.";
        // The length is the last unit's offset, whichever unit is stuck, so the advice fits the
        // whole train.
        setFix(stuck,
            "leave more than the last pantograph's offset (" + metresText(close->trainLength)
                + " for this train) plus 0.5 s of running at the highest speed between a 703 and the next "
                  "changeover's first beacon.");
        return;
    }
    // Only a locked-out unit is put down to a gap; any other hold passes on with a null pointer.
    const DcGap* gap = stuck.hold == UnitHold::LockedOut
        ? latestBefore(watch.gaps, stuck, [](const DcGap& g) { return g.from.time; })
        : nullptr;
    if (gap) {
        const double length = gap->end - gap->start;
        stuck.cause = "a DC gap of " + metresText(length) + " from " + formatMetres(gap->start);
        stuck.why = "A DC gap of " + metresText(length) + " (" + formatMetres(gap->start) + " to "
            + formatMetres(gap->end) + "): " + name + "'s pantograph was " + formatSeconds(gap->ms)
            + " without voltage in it, and a DC breaker opens after about 1 s.";
        // Dividing km/h by 3.6 gives the metres run in one second: a gap begun at 36 km/h gives
        // 10.0 m.
        setFix(stuck,
            "make the gap shorter than 1 s of running at the lowest speed a train passes it ("
                + metresText(gap->speedKmh / 3.6) + " at " + numberText(std::round(gap->speedKmh)) + " km/h).");
        return;
    }
    if (stuck.hold == UnitHold::ClosedOnOtherSystem && watch.last704.event >= 0 && !watch.last704Dc) {
        stuck.cause = "the 704 at " + formatMetres(watch.last704.location) + " too late for AC";
        // `why` stays as it was; only the cause, the fix and the remedy change. The lengths are
        // one second of running, rounded up: 100 / 3.6 = 27.8 and 160 / 3.6 = 44.4.
        setFix(stuck,
            "move the 704 at " + formatMetres(watch.last704.location)
                + " to at least 1 s of running at the line's highest speed ahead of the dead section's closing 701 "
                  "(28 m at 100 km/h, 45 m at 160 km/h).");
    }
}
