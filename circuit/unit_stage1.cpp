// First half of a unit's relay ladder: selector and changeover switch, the
// main breaker's permit, lock, close and open commands, the breaker itself and
// the DC voltage relay. Rungs run top to bottom once per frame; a rung that
// reads a relay set further down sees it as the previous frame left it.
#include "circuit/main_circuit.h"
#include "circuit/timers.h"

void MainCircuit::updateUnitStage1(int32_t i)
{
    const int32_t frameDelta = *frameDeltaRef;
    const bool dcSection = sectionAc[i] == 0;
    const double voltage = lineVoltage[i];

    // The DC voltage relay drops out with a 500 ms off-delay.
    if (!dcVoltageRelay[i])
        runDown(dcHoldTimer[i], frameDelta);

    // DC voltage on a closed breaker set for AC burns out the AC side for the rest of the run.
    if (breakerClosed[i] && !selectorDc[i] && dcSection && voltage > 800.0)
        acSideIntact[i] = false;

    // Selector and changeover switch move only while the breaker is open.
    if (!breakerClosed[i]) {
        if (acCommand)
            selectorDc[i] = false;
        if (dcCommand)
            selectorDc[i] = true;
    }
    if (!breakerClosed[i]) {
        if (acCommand && changeoverContact[i])
            changeoverDc[i] = false;
        if (dcCommand && !changeoverContact[i])
            changeoverDc[i] = true;
    }

    // The breaker may stay in only while the selector and the DC voltage detection agree with the command.
    breakerPermit[i]
        = (acCommand && !selectorDc[i] && dcHoldTimer[i] == 0) || (dcCommand && selectorDc[i] && dcHoldTimer[i] != 0);

    // Once seen closed, the lock holds while the command agrees with the changeover contact.
    reclosingLock[i] = ((acCommand && !changeoverContact[i]) || (dcCommand && changeoverContact[i]))
        && (breakerClosed[i] || reclosingLock[i]);

    // Closing needs the supply of the commanded kind and no traction circuit already in.
    closeCommand[i] = ((acCommand && acVoltageRelay[i] && !changeoverContact[i]) || (dcCommand && changeoverContact[i]))
        && breakerPermit[i] && !reclosingLock[i] && !dcCircuitReady2[i] && !dcCircuitReady1[i] && !acCircuitReady1[i]
        && !acPrechargeDone1[i] && !acCircuitReady2[i] && !acPrechargeDone2[i];

    if (dcVoltageRelay[i])
        dcHoldTimer[i] = 500;

    // Without the permit the breaker opens: in AC position once no DC voltage is
    // seen, in DC position once the line relay has released and DC traction is out.
    openCommand[i] = breakerClosed[i] && !breakerPermit[i]
        && ((!dcVoltageRelay[i] && !changeoverContact[i])
            || (changeoverContact[i] && !lineRelay[i] && !dcCircuitReady1[i] && !dcCircuitReady2[i]));

    changeoverContact[i] = changeoverDc[i];

    if (closeCommand[i])
        breakerClosed[i] = true;
    if (openCommand[i])
        breakerClosed[i] = false;

    dcVoltageRelay[i] = voltage > 800.0 && dcSection;
}
