#include "tools/plugin-host/replay/twin.h"

#include "harness/static_module.h"
#include "plugin/module.h"

const PluginExports& startTwin(const std::filesystem::path& folder)
{
    static const PluginExports exports = staticModuleExports();
    reloadStaticModule(folder);
    return exports;
}

void readTwinSupply(FrameRecord& frame)
{
    // What every unit reads, read once: the record's byte-sized fields may
    // alias the circuit, so the compiler would read these again after each store.
    const MainCircuit& circuit = module.circuit;
    const size_t count = static_cast<size_t>(circuit.unitCount);
    const double location = module.trainState.location;
    const double change = circuit.sectionChangeLocation;
    const int8_t ahead = static_cast<int8_t>(circuit.nextSectionAc);
    frame.unitCount = static_cast<uint8_t>(count);
    for (size_t i = 0; i < count; ++i) {
        UnitState& unit = frame.units[i];
        unit.lineVoltage = static_cast<int32_t>(circuit.lineVoltage[i]);
        unit.sectionAc = static_cast<int8_t>(circuit.sectionAc[i]);
        // A pantograph takes the announced section once it is past the change.
        unit.sectionAhead = location - circuit.pantographOffset[i] > change ? int8_t{-1} : ahead;
        unit.selectorDc = circuit.selectorDc[i];
    }
}

void readTwinUnits(FrameRecord& frame)
{
    readTwinSupply(frame);
    const MainCircuit& circuit = module.circuit;
    frame.acSelected = circuit.acSelected;
    for (size_t i = 0; i < frame.unitCount; ++i) {
        UnitState& unit = frame.units[i];
        unit.readyCircuits = static_cast<uint8_t>(circuit.countedCircuits(static_cast<int32_t>(i)));
        unit.breakerClosed = circuit.breakerClosed[i];
        unit.changeoverDc = circuit.changeoverDc[i];
        unit.lineRelay = circuit.lineRelay[i];
        unit.acSideIntact = circuit.acSideIntact[i];
        unit.reclosingLock = circuit.reclosingLock[i];
    }
}
