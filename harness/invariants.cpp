/*
 * Checks the state a frame left behind and describes the first broken rule in a line of text, or
 * returns an empty string when all hold. firstFrameViolation applies the circuit's rules to the
 * linked-in module, then looks at its meter timers and compares the panel before and after the
 * frame. firstInvariantViolation starts with the unit count and vector sizes, because
 * firstUnitFault indexes the per-unit vectors without a bounds check. The order of the checks
 * therefore matters, as later ones rely on what earlier ones established.
 */
#include "harness/invariants.h"

#include <algorithm>
#include <array>

#include "cab/panel_indices.h"
#include "plugin/module.h"

namespace {

// Units are numbered from 0, as in the vectors: unit 2 gives "unit 2: a timer is negative".
std::string unitFault(int32_t unit, const char* what)
{
    return "unit " + std::to_string(unit) + ": " + what;
}

// First fault of one unit's ladder, or empty.
std::string firstUnitFault(const MainCircuit& c, size_t i)
{
    const auto fault = [i](const char* what) { return unitFault(static_cast<int32_t>(i), what); };

    // Two comparisons are enough for three values, since equality carries over from the first to
    // the third.
    if (c.selectorDc[i] != c.changeoverDc[i] || c.changeoverDc[i] != c.changeoverContact[i])
        return fault("selector, changeover switch and its contact disagree");

    // Both circuits of a kind get the same enable and the same supply in every frame.
    if (c.dcPrecharge1[i] != c.dcPrecharge2[i] || c.dcLineContactor1[i] != c.dcLineContactor2[i]
        || c.dcPrechargeDone1[i] != c.dcPrechargeDone2[i] || c.dcCircuitReady1[i] != c.dcCircuitReady2[i]
        || c.dcPrechargeTimer1[i] != c.dcPrechargeTimer2[i] || c.dcLineTimer1[i] != c.dcLineTimer2[i])
        return fault("DC circuits 1 and 2 differ");
    if (c.acPrecharge1[i] != c.acPrecharge2[i] || c.acLineContactor1[i] != c.acLineContactor2[i]
        || c.acPrechargeDone1[i] != c.acPrechargeDone2[i] || c.acCircuitReady1[i] != c.acCircuitReady2[i]
        || c.acPrechargeTimer1[i] != c.acPrechargeTimer2[i] || c.acLineTimer1[i] != c.acLineTimer2[i])
        return fault("AC circuits 1 and 2 differ");

    // Circuit 1 stands for both from here on.
    if (c.dcPrechargeDone1[i] != (c.dcPrechargeTimer1[i] > 100) || c.dcCircuitReady1[i] != (c.dcLineTimer1[i] > 300)
        || c.acPrechargeDone1[i] != (c.acPrechargeTimer1[i] > 100) || c.acCircuitReady1[i] != (c.acLineTimer1[i] > 100))
        return fault("a done or ready flag does not match its timer");
    // This holds in one direction only: a closed contactor may still have a timer of 0.
    if ((!c.dcPrecharge1[i] && c.dcPrechargeTimer1[i] != 0) || (!c.dcLineContactor1[i] && c.dcLineTimer1[i] != 0)
        || (!c.acPrecharge1[i] && c.acPrechargeTimer1[i] != 0) || (!c.acLineContactor1[i] && c.acLineTimer1[i] != 0))
        return fault("an open contactor's timer is not 0");
    // Given the two checks above, this ties the line side to the precharge side. A line timer of
    // 101 makes the circuit ready, but with a precharge timer of 100 the done flag is still off,
    // and that fails here.
    if (c.acCircuitReady1[i] && !(c.acPrecharge1[i] && c.acLineContactor1[i] && c.acPrechargeDone1[i]))
        return fault("a ready AC circuit lost a contactor or its done flag");

    // A wrapped timer shows up as a negative one.
    if (c.dcPrechargeTimer1[i] < 0 || c.dcLineTimer1[i] < 0 || c.acPrechargeTimer1[i] < 0 || c.acLineTimer1[i] < 0
        || c.dcHoldTimer[i] < 0 || c.lineRelayReleaseTimer[i] < 0)
        return fault("a timer is negative");
    if (c.sectionAc[i] < 0 || c.sectionAc[i] > 2)
        return fault("section kind outside 0 to 2");
    return {};
}

// The stretches of the panel between the cab outputs, as [begin, end).
constexpr std::array<std::array<int32_t, 2>, 4> kNotOutputs{{
    {0, cab::kAcMeterLamp},
    {cab::kLineRelayDropped + 1, cab::kBreakerState},
    {cab::kBreakerState + 1, cab::kAcLamp},
    {cab::kDcLamp + 1, kPanelSize},
}};

} // namespace

std::string firstInvariantViolation(MainCircuit& circuit, const HandleSet& returned)
{
    // This comes first because the count is cast to size_t below, where a negative one would
    // become huge.
    if (circuit.unitCount < 1 || circuit.unitCount > kMaxUnits)
        return "unit count " + std::to_string(circuit.unitCount) + " outside 1 to 4";
    bool sized = true;
    // The walk visits the members one by one and is not cut short here, so the result is gathered
    // in a flag that stays false after the first wrong size.
    circuit.forEachPerUnitMember(
        [&](const auto& perUnit) { sized = sized && perUnit.size() == static_cast<size_t>(circuit.unitCount); });
    if (!sized)
        return "a per-unit vector does not have unitCount entries";

    for (size_t i = 0; i < static_cast<size_t>(circuit.unitCount); ++i)
        if (std::string fault = firstUnitFault(circuit, i); !fault.empty())
            return fault;

    // Each unit has two circuits that become ready together, so four units allow 0, 2, 4, 6 or 8,
    // and an odd count means a pair was split.
    const int32_t count = circuit.tractionCircuitCount;
    if (count < 0 || count > 2 * circuit.unitCount || count % 2 != 0)
        return "traction circuit count " + std::to_string(count);
    if (circuit.dcIndication && circuit.acIndication)
        return "DC and AC indications both on";
    // Equality catches both bad cases, both lines on and both off.
    if (circuit.acCommand == circuit.dcCommand)
        return "not exactly one command line";
    if (*circuit.frameDeltaRef < 0)
        return "negative frame time";
    if (circuit.waysideCommandTimer > 2000)
        return "wayside command timer above 2000: it wrapped";

    const HandleSet& received = *circuit.handlesInRef;
    if (returned.brake != received.brake || returned.power != received.power
        || returned.extraValue != received.extraValue)
        return "returned handles differ from those received";
    // The reverser is the one handle the module may override. With 1 received, a count of 0 must
    // return 0 and a count of 2 must return 1.
    if (returned.reverser != (count == 0 ? 0 : received.reverser))
        return "returned reverser is " + std::to_string(returned.reverser) + " with " + std::to_string(count)
            + " circuits ready and " + std::to_string(received.reverser) + " received";
    return {};
}

// Both arrays must hold kPanelSize values, because the last stretch compared runs to the end of
// the panel.
std::string firstFrameViolation(const HandleSet& returned, const int32_t* panelBefore, const int32_t* panelAfter)
{
    if (std::string fault = firstInvariantViolation(module.circuit, returned); !fault.empty())
        return fault;

    // A meter timer restarts at 350 or 2250 at most; anything above is a wrap.
    const CabMeterTimers& timers = module.meterTimers;
    for (const int32_t timer :
        {timers.acMeterRefreshTimer, timers.acMeterEaseTimer, timers.dcMeterEaseTimer, timers.dcMeterRefreshTimer})
        if (timer > 2250)
            return "meter timer " + std::to_string(timer) + ": it wrapped";

    for (const auto& [begin, end] : kNotOutputs) {
        if (std::equal(panelBefore + begin, panelBefore + end, panelAfter + begin))
            continue;
        // The stretches are known to differ, so mismatch stops before the end and its result can
        // be dereferenced. Subtracting panelBefore, not the start of the stretch, gives the index
        // in the whole panel.
        const int32_t* changed = std::mismatch(panelBefore + begin, panelBefore + end, panelAfter + begin).first;
        return "panel " + std::to_string(changed - panelBefore) + " is not an output but changed";
    }

    // The outputs written in every frame, whatever the meter mode.
    struct Range {
        // Both bounds are inclusive.
        int32_t index, low, high;
    };
    constexpr std::array<Range, 6> kRanges{{
        {cab::kBreakerNotAllClosed, 0, 1},
        {cab::kLineRelayDropped, 0, 1},
        {cab::kBreakerState, 0, 2},
        {cab::kAcLamp, 0, 3},
        {cab::kDcLamp, 0, 3},
        {cab::kCodeFirst, 0, 1},
    }};
    for (const Range& range : kRanges)
        if (panelAfter[range.index] < range.low || panelAfter[range.index] > range.high)
            return "panel " + std::to_string(range.index) + " holds " + std::to_string(panelAfter[range.index]);
    // A range would be too loose here, as just two values are right: 105 while any line relay is
    // on, otherwise 83.
    if (panelAfter[cab::kCodeLamp] != (module.circuit.anyLineRelayOn ? 105 : 83))
        return "code lamp does not follow the line relays";
    return {};
}
