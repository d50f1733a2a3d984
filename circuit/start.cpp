// The two start states written at every run.
#include "circuit/main_circuit.h"

#include "config/ini_files.h"

void MainCircuit::start()
{
    moduleFolder(moduleFileName, modulePath);
    siblingPath(moduleFileName, kTrainLayoutFileName, iniPath);
    readTrainLayout(iniPath, unitCount, pantographOffset);

    waysideCommandTimer = 0;

    // The last section announced before this run decides the system the train wakes up in.
    const bool ac = nextSectionAc != 0;
    const size_t n = static_cast<size_t>(unitCount);

    // Every unit begins with its breaker closed and its line relay picked up,
    // set for the chosen system; every traction circuit is open.
    breakerClosed.assign(n, true);
    acSideIntact.assign(n, true);
    selectorDc.assign(n, !ac);
    changeoverDc.assign(n, !ac);
    breakerPermit.assign(n, true);
    reclosingLock.assign(n, true);
    closeCommand.assign(n, false);
    dcHoldTimer.assign(n, ac ? 0 : 500);
    openCommand.assign(n, false);
    changeoverContact.assign(n, !ac);
    dcVoltageRelay.assign(n, !ac);
    driveCommand.assign(n, false);
    acVoltageRelay.assign(n, ac);
    dcPrecharge1.assign(n, false);
    dcPrecharge2.assign(n, false);
    dcLineContactor1.assign(n, false);
    dcLineContactor2.assign(n, false);
    acLineContactor1.assign(n, false);
    acLineContactor2.assign(n, false);
    acPrecharge1.assign(n, false);
    acPrecharge2.assign(n, false);
    dcCircuitReady1.assign(n, false);
    dcCircuitReady2.assign(n, false);
    dcPrechargeDone1.assign(n, false);
    dcPrechargeDone2.assign(n, false);
    acCircuitReady1.assign(n, false);
    acCircuitReady2.assign(n, false);
    acPrechargeDone1.assign(n, false);
    acPrechargeDone2.assign(n, false);
    lineRelay.assign(n, true);
    dcLineTimer1.assign(n, 0);
    dcLineTimer2.assign(n, 0);
    dcPrechargeTimer1.assign(n, 0);
    dcPrechargeTimer2.assign(n, 0);
    acLineTimer1.assign(n, 0);
    acLineTimer2.assign(n, 0);
    acPrechargeTimer1.assign(n, 0);
    acPrechargeTimer2.assign(n, 0);
    lineVoltage.assign(n, ac ? 22000.0 : 1500.0);
    sectionAc.assign(n, ac ? 1 : 0);
    lineRelayReleaseTimer.assign(n, ac ? 10000 : 1000);

    // A new run forgets the route's marks, pending requests and held keys.
    acSelected = ac;
    waysideAcRequest = false;
    waysideDcRequest = false;
    keyDcHeld = false;
    keyAcHeld = false;
    deadSectionToggle = false;
    sectionChangeLocation = 0.0;
    deadSectionStart = 0.0;
    deadSectionEnd = 0.0;
}
