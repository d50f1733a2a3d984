/*
 * Judges frame by frame what holds a unit back, and turns the holds still in force at a run's last
 * frame into a label, a reason and a remedy. watchFrame keeps the previous frame, the start of the
 * present hold per unit and the frame of the latest selection change; unitHold classifies, endRun
 * filters by duration and explain writes the text. Frames must come in replay order, and endWatch
 * must follow the last one, because a run is closed by a frame of another run or by endWatch.
 */
#include "tools/plugin-host/outputs/stuck.h"
#include "tools/plugin-host/text/formats.h"

namespace {

const char* systemName(bool dc)
{
    return dc ? "DC" : "AC";
}

// Reads the driver's handles, not the returned ones, so power still counts as demanded while the
// returned reverser is 0.
bool powerDemanded(const FrameRecord& frame)
{
    return frame.handlesIn.reverser != 0 && frame.handlesIn.power > 0;
}

std::string supplyText(const UnitState& unit)
{
    std::string text = systemName(unit.sectionAc == 0);
    text += " at ";
    appendInt(text, unit.lineVoltage);
    return text + " V";
}

std::string when(const Moment& moment)
{
    return formatSeconds(moment.time) + ", " + formatMetres(moment.location);
}

// The driver's key for a system.
const char* keyFor(bool dc)
{
    return dc ? "key 7 (DC)" : "key 8 (AC)";
}

// The breaker closed on DC under AC: did the AC command come too late for it?
void closedOnOtherSystem(const StuckWatch& watch, const UnitState& unit, size_t i, StuckUnit& stuck)
{
    const bool dc = unit.selectorDc;
    const UnitState& then = watch.atSelection.units[i];
    // This account needs a selection change within the run, AC still selected at its end, and a
    // unit that was closed on DC in the frame showing the change. Otherwise the general wording
    // below applies.
    if (dc && watch.selectionChanged && watch.last.acSelected && then.breakerClosed && then.selectorDc) {
        stuck.why = "The AC command (" + when(watch.selection) + ") reached unit " + std::to_string(i + 1)
            + " while its breaker was still closed on DC";
        // Taken from the frame of the selection change, not the last frame: the sentence tells
        // where the pantograph was when the command came.
        if (watch.atSelection.deadUnits & (1u << i))
            stuck.why += " and its pantograph in the dead section";
        stuck.why += "; the pantograph came under AC before the breaker had opened, and under AC it cannot open.";
        stuck.remedy = "Driver: " + std::string(keyFor(true)) + ", wait for the breaker to open, then " + keyFor(false)
            + ". Route: place the 704 at least 1.5 s of running ahead of the dead section.";
        return;
    }
    // The selector's system stands for the one the breaker closed on. Closed on DC under AC, the
    // remedy reads key 7 (DC), then key 8 (AC).
    stuck.why = "Its breaker is closed on " + std::string(systemName(dc)) + " under " + supplyText(unit) + ".";
    stuck.remedy
        = "Driver: select " + std::string(systemName(dc)) + " and back: " + keyFor(dc) + ", then " + keyFor(!dc) + ".";
}

// Why the unit is held, and what gets it out.
void explain(const StuckWatch& watch, size_t i, StuckUnit& stuck)
{
    const UnitState& unit = watch.last.units[i];
    const bool sectionDc = unit.sectionAc == 0;
    const bool selectedDc = !watch.last.acSelected;
    // The caller must have set stuck.hold. BreakerOpen and NoTraction leave the remedy empty.
    switch (stuck.hold) {
    case UnitHold::AcSideBurnt:
        stuck.why = "Its breaker was closed on AC when its pantograph met DC voltage: its AC side burnt out, and its "
                    "AC traction stays lost until the next run. Under DC voltage the breaker stays closed on AC.";
        stuck.remedy = "Driver: " + std::string(keyFor(true))
            + " at once; at the next dead section the breaker opens and closes again on DC. Route: place the 704 "
              "for DC before the dead section ends.";
        break;
    case UnitHold::ClosedOnOtherSystem:
        closedOnOtherSystem(watch, unit, i, stuck);
        break;
    case UnitHold::OtherSystemSelected:
        stuck.why = std::string(systemName(selectedDc)) + " is selected under " + supplyText(unit) + ": no command for "
            + systemName(sectionDc)
            + " reached the train (a 704 acts only with the power panel on and the reverser forward).";
        stuck.remedy = "Driver: " + std::string(keyFor(sectionDc)) + ".";
        break;
    case UnitHold::LockedOut:
        stuck.why = "Its breaker is open under " + supplyText(unit) + " and locked: once open, it may not close "
            + "again while " + systemName(selectedDc) + " stays selected (on DC, about 1 s without voltage opens it).";
        stuck.remedy = "Driver: select the other system and then " + std::string(systemName(selectedDc))
            + " again: " + keyFor(!selectedDc) + ", then " + keyFor(selectedDc) + ".";
        break;
    case UnitHold::BreakerOpen:
        stuck.why = "Its breaker stays open under " + supplyText(unit) + " with its selector in "
            + systemName(unit.selectorDc) + ".";
        break;
    case UnitHold::NoTraction:
        stuck.why = "No traction circuit is ready under " + supplyText(unit) + " while power is demanded.";
        break;
    case UnitHold::None:
        break;
    }
}

std::string label(UnitHold hold, const UnitState& unit)
{
    const std::string selector = systemName(unit.selectorDc);
    const std::string section = systemName(unit.sectionAc == 0);
    switch (hold) {
    case UnitHold::AcSideBurnt:
        return "AC side burnt";
    case UnitHold::ClosedOnOtherSystem:
        return "breaker closed on " + selector + " under " + section;
    case UnitHold::OtherSystemSelected:
        return selector + " selected under " + section;
    case UnitHold::LockedOut:
        return "breaker locked out";
    case UnitHold::BreakerOpen:
        return "breaker open";
    case UnitHold::NoTraction:
        return "no traction";
    case UnitHold::None:
        break;
    }
    return {};
}

// The units held long enough at the run's last frame.
void endRun(StuckWatch& watch)
{
    if (!watch.started)
        return;
    // watch.last is still the ended run's last frame here, since watchFrame replaces it after
    // calling endRun.
    for (size_t i = 0; i < watch.last.unitCount; ++i) {
        const UnitHold hold = watch.hold[i];
        if (hold == UnitHold::None)
            continue;
        // A burnt AC side counts at once, as it lasts for the run. Another hold begun at 10000 ms
        // is dropped if the run ends at 12999 ms and kept at 13000 ms.
        if (hold != UnitHold::AcSideBurnt && watch.last.time - watch.since[i].time < kStuckAfterMs)
            continue;
        StuckUnit stuck{watch.run, static_cast<int32_t>(i), hold, watch.since[i], label(hold, watch.last.units[i])};
        explain(watch, i, stuck);
        watch.found.push_back(stuck);
    }
}

} // namespace

// The order of the tests decides when several apply: a burnt AC side is reported even inside a
// dead section, which hides the other holds.
UnitHold unitHold(const FrameRecord& frame, size_t i)
{
    if (i >= frame.unitCount)
        return UnitHold::None;
    const UnitState& unit = frame.units[i];
    if (!unit.acSideIntact)
        return UnitHold::AcSideBurnt;
    if (frame.deadUnits & (1u << i))
        return UnitHold::None;
    const bool sectionDc = unit.sectionAc == 0;
    if (unit.selectorDc != sectionDc) {
        if (unit.breakerClosed)
            return UnitHold::ClosedOnOtherSystem;
        // A negative sectionAhead means nothing to wait for. With the selector in AC under DC and
        // sectionAhead 1, both sides of the comparison are false, so the unit is waiting and not
        // held.
        const bool waiting = unit.sectionAhead >= 0 && (unit.sectionAhead == 0) == unit.selectorDc;
        return waiting ? UnitHold::None : UnitHold::OtherSystemSelected;
    }
    if (!unit.breakerClosed)
        return unit.reclosingLock ? UnitHold::LockedOut : UnitHold::BreakerOpen;
    if (unit.readyCircuits == 0 && powerDemanded(frame))
        return UnitHold::NoTraction;
    return UnitHold::None;
}

void watchFrame(StuckWatch& watch, const FrameRecord& frame, uint32_t index)
{
    const Moment now{index, frame.time, frame.location};
    if (!watch.started || frame.run != watch.run) {
        // Must run before the run number and holds are overwritten, as it reports from them. On
        // the very first frame it returns at once.
        endRun(watch);
        watch.run = frame.run;
        watch.started = true;
        watch.hold.fill(UnitHold::None);
        // The new run's first frame takes this branch, so a selection that differs from the old
        // run's last frame is not counted as a change.
        watch.selectionChanged = false;
    } else if (frame.acSelected != watch.last.acSelected) {
        watch.selectionChanged = true;
        watch.selection = now;
        watch.atSelection = frame;
    }
    // Goes past unitCount on purpose: unitHold gives None there, which clears the hold of a unit
    // the frame does not have.
    for (size_t i = 0; i < kMaxUnits; ++i) {
        const UnitHold hold = unitHold(frame, i);
        // Passing from one kind of hold to another also restarts the clock, so the 3 s apply to
        // the final kind alone.
        if (hold != watch.hold[i])
            watch.since[i] = now;
        watch.hold[i] = hold;
    }
    watch.last = frame;
}

void endWatch(StuckWatch& watch)
{
    endRun(watch);
    // A second call then finds nothing started and adds no duplicates.
    watch.started = false;
}

std::vector<StuckUnit> findStuckUnits(const ReplayResult& result)
{
    if (!result.unitsShown)
        return {};
    StuckWatch watch;
    for (size_t i = 0; i < result.frames.size(); ++i)
        watchFrame(watch, result.frames[i], static_cast<uint32_t>(i));
    endWatch(watch);
    return watch.found;
}
