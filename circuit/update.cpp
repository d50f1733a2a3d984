// One frame of the whole train: the changeover command shared by all units,
// the supply at each unit's pantograph, both stages of every unit, and what
// the cab shows of them.
#include "circuit/main_circuit.h"
#include "circuit/timers.h"

void MainCircuit::update()
{
    const int32_t frameDelta = *frameDeltaRef;
    const double location = trainStateRef->location;

    // A wayside request stays valid for 2000 ms of frame time after its beacon.
    countDown(waysideCommandTimer, frameDelta);
    if (waysideCommandTimer < 0) {
        waysideAcRequest = false;
        waysideDcRequest = false;
    }

    // The selection latches the last request; DC wins when both are asked for at once.
    const bool acRequest = keyAcHeld || waysideAcRequest;
    const bool dcRequest = keyDcHeld || waysideDcRequest;
    if (acRequest)
        acSelected = true;
    if (dcRequest)
        acSelected = false;
    acCommand = acSelected;
    dcCommand = !acSelected;

    allBreakersClosed = true;
    allBreakersOpen = true;
    allSelectorsAc = true;
    allSelectorsDc = true;
    anyLineRelayOff = false;
    anyLineRelayOn = false;
    // The meter starts from the leading unit's voltage as the previous frame left it.
    lineVoltmeter = static_cast<int32_t>(lineVoltage[0]);
    tractionCircuitCount = 0;

    for (int32_t i = 0; i < unitCount; ++i) {
        const double pantograph = location - pantographOffset[static_cast<size_t>(i)];
        // Past the section change the pantograph sees the announced section; a
        // dead section cuts it off even there.
        if (pantograph > sectionChangeLocation) {
            lineVoltage[i] = nextSectionVoltage;
            sectionAc[i] = nextSectionAc;
        }
        if (deadSectionStart < pantograph && pantograph < deadSectionEnd)
            lineVoltage[i] = 0.0;

        updateUnitStage1(i);
        updateUnitStage2(i);

        if (breakerClosed[i])
            allBreakersOpen = false;
        else
            allBreakersClosed = false;
        if (selectorDc[i])
            allSelectorsAc = false;
        else
            allSelectorsDc = false;
        // The voltmeters show the leading unit's line only while its breaker is
        // in and exactly its indication for the section's kind is on.
        if ((acIndication && sectionAc[0] == 0) || (dcIndication && sectionAc[0] != 0) || acIndication == dcIndication
            || !breakerClosed[0])
            lineVoltmeter = 0;
        if (lineRelay[i])
            anyLineRelayOn = true;
        else
            anyLineRelayOff = true;
    }

    allBreakersClosedOut = allBreakersClosed ? 1 : 0;
    allBreakersOpenOut = allBreakersOpen ? 1 : 0;
}
