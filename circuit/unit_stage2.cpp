// Second half of a unit's relay ladder: the AC voltage relay, the driver's
// drive demand, the contactor chains of the two DC and the two AC traction
// circuits, the line relay with its release delay, and the count of ready circuits.
#include "circuit/main_circuit.h"
#include "circuit/timers.h"

void MainCircuit::updateUnitStage2(int32_t i)
{
    const int32_t frameDelta = *frameDeltaRef;
    const HandleSet& handles = *handlesInRef;
    const bool acSection = sectionAc[i] != 0;
    const bool dcSection = !acSection;
    const double voltage = lineVoltage[i];

    // The line relay's release delay runs while the voltage is low or the command is for the other kind.
    if ((acSection && voltage < 15000.0) || (dcSection && voltage < 770.0) || (acSection && dcCommand)
        || (dcSection && acCommand))
        runDown(lineRelayReleaseTimer[i], frameDelta);

    // Power, or brake while moving, latches the demand; only the reverser in neutral clears it.
    if (handles.reverser != 0 && (handles.power > 0 || (handles.brake > 0 && trainStateRef->speed != 0.0f)))
        driveCommand[i] = true;
    if (handles.reverser == 0)
        driveCommand[i] = false;

    acVoltageRelay[i] = voltage > 15400.0 && acSection;

    const bool acSupplyPresent = voltage > 16000.0 && acSection;
    const bool dcSupplyPresent = voltage > 800.0 && dcSection;
    const bool acSideOk = acCommand && !changeoverContact[i] && !dcVoltageRelay[i] && !dcSupplyPresent;
    const bool dcSideOk = dcCommand && changeoverContact[i] && !acSupplyPresent;
    const bool acTractionEnable = breakerClosed[i] && acSideOk && driveCommand[i];
    const bool dcTractionEnable = driveCommand[i] && breakerClosed[i] && dcSideOk && voltage > 1200.0 && dcSection;

    if (i == 0) {
        dcIndication = dcSupplyPresent || dcSideOk;
        acIndication = acSupplyPresent || acSideOk;
    }

    // AC chain: pre-charge on supply, held by its done flag; the line contactor follows it.
    acPrecharge1[i] = acTractionEnable && ((acSupplyPresent && !acCircuitReady1[i]) || acPrechargeDone1[i]);
    acPrecharge2[i] = acTractionEnable && ((acSupplyPresent && !acCircuitReady2[i]) || acPrechargeDone2[i]);
    acLineContactor1[i] = acTractionEnable && acPrechargeDone1[i];
    acLineContactor2[i] = acTractionEnable && acPrechargeDone2[i];

    // DC chain: pre-charge until ready, then the line contactor alone holds the circuit.
    dcPrecharge1[i] = dcTractionEnable && !dcCircuitReady1[i];
    dcPrecharge2[i] = dcTractionEnable && !dcCircuitReady2[i];
    dcLineContactor1[i] = dcTractionEnable && (dcCircuitReady1[i] || dcPrechargeDone1[i]);
    dcLineContactor2[i] = dcTractionEnable && (dcCircuitReady2[i] || dcPrechargeDone2[i]);

    // Each timer counts how long its contactor has been closed.
    const auto follow = [frameDelta](int32_t& timer, bool contactorClosed) {
        if (contactorClosed)
            accumulate(timer, frameDelta);
        else
            timer = 0;
    };
    follow(acPrechargeTimer1[i], acPrecharge1[i]);
    follow(acPrechargeTimer2[i], acPrecharge2[i]);
    acPrechargeDone1[i] = acPrechargeTimer1[i] > 100;
    acPrechargeDone2[i] = acPrechargeTimer2[i] > 100;
    follow(acLineTimer1[i], acLineContactor1[i]);
    follow(acLineTimer2[i], acLineContactor2[i]);
    acCircuitReady1[i] = acLineTimer1[i] > 100;
    acCircuitReady2[i] = acLineTimer2[i] > 100;
    follow(dcPrechargeTimer1[i], dcPrecharge1[i]);
    follow(dcPrechargeTimer2[i], dcPrecharge2[i]);
    dcPrechargeDone1[i] = dcPrechargeTimer1[i] > 100;
    dcPrechargeDone2[i] = dcPrechargeTimer2[i] > 100;
    follow(dcLineTimer1[i], dcLineContactor1[i]);
    follow(dcLineTimer2[i], dcLineContactor2[i]);
    dcCircuitReady1[i] = dcLineTimer1[i] > 300;
    dcCircuitReady2[i] = dcLineTimer2[i] > 300;

    // The line relay picks up on the supply its selector is set for and releases once its delay has run out.
    if (selectorDc[i] && breakerPermit[i] && voltage > 1200.0 && dcSection) {
        lineRelay[i] = true;
        lineRelayReleaseTimer[i] = 1000;
    } else if (!selectorDc[i] && breakerPermit[i] && acSupplyPresent) {
        lineRelay[i] = true;
        lineRelayReleaseTimer[i] = 10000;
    } else if (lineRelayReleaseTimer[i] == 0) {
        lineRelay[i] = false;
    }

    tractionCircuitCount += countedCircuits(i);
}
