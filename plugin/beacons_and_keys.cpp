// What the wayside and the driver's keys tell the circuit. Everything is only
// stored here; the next frame's update acts on it.
#include "plugin/module.h"

namespace {

constexpr int32_t kDeadSectionBeacon = 701;
constexpr int32_t kSectionVoltageBeacon = 702;
constexpr int32_t kSectionChangeBeacon = 703;
constexpr int32_t kChangeoverCommandBeacon = 704;

constexpr int32_t kDcKey = 7;
constexpr int32_t kAcKey = 8;

} // namespace

PLUGIN_API void SetBeaconData(BeaconReport beacon)
{
    MainCircuit& circuit = module.circuit;
    const double location = module.trainState.location;
    switch (beacon.type) {
    case kDeadSectionBeacon:
        // Beacons come in pairs: the first marks where the dead section begins, the second where it ends.
        if (!circuit.deadSectionToggle) {
            circuit.deadSectionStart = location;
            circuit.deadSectionToggle = true;
        } else {
            circuit.deadSectionEnd = location;
            circuit.deadSectionToggle = false;
        }
        break;
    case kSectionVoltageBeacon:
        circuit.nextSectionVoltage = static_cast<double>(beacon.payload);
        break;
    case kSectionChangeBeacon: {
        const int32_t kind = beacon.payload < 0 ? 0 : beacon.payload > 2 ? 2 : beacon.payload;
        circuit.nextSectionAc = kind;
        circuit.sectionChangeLocation = location;
        circuit.nextSectionVoltage = kind == 0 ? 1600.0 : 22000.0;
        break;
    }
    case kChangeoverCommandBeacon:
        // The wayside command only reaches a train that is powered and set for forward running.
        if (module.powerPanelOn && module.handlesIn.reverser == 1) {
            if (beacon.payload == 0)
                circuit.waysideAcRequest = true;
            else
                circuit.waysideDcRequest = true;
            circuit.waysideCommandTimer = 2000;
        }
        break;
    default:
        break;
    }
}

PLUGIN_API void KeyDown(int32_t key)
{
    if (key == kDcKey)
        module.circuit.keyDcHeld = true;
    else if (key == kAcKey)
        module.circuit.keyAcHeld = true;
}

PLUGIN_API void KeyUp(int32_t key)
{
    if (key == kDcKey)
        module.circuit.keyDcHeld = false;
    else if (key == kAcKey)
        module.circuit.keyAcHeld = false;
}
