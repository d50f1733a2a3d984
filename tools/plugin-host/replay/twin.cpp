#include "tools/plugin-host/replay/twin.h"

#include "harness/static_module.h"
#include "plugin/module.h"

const PluginExports& startTwin(const std::filesystem::path& folder)
{
    static const PluginExports exports = staticModuleExports();
    reloadStaticModule(folder);
    return exports;
}

void readTwinUnits(FrameRecord& frame)
{
    const MainCircuit& circuit = module.circuit;
    frame.unitCount = static_cast<uint8_t>(circuit.unitCount);
    frame.acSelected = circuit.acSelected;
    for (size_t i = 0; i < static_cast<size_t>(circuit.unitCount); ++i) {
        UnitState& unit = frame.units[i];
        unit.lineVoltage = static_cast<int32_t>(circuit.lineVoltage[i]);
        unit.sectionAc = static_cast<int8_t>(circuit.sectionAc[i]);
        // A pantograph takes the announced section once it is past the change.
        const double pantograph = module.trainState.location - circuit.pantographOffset[i];
        unit.sectionAhead
            = pantograph > circuit.sectionChangeLocation ? int8_t{-1} : static_cast<int8_t>(circuit.nextSectionAc);
        unit.readyCircuits = static_cast<uint8_t>(circuit.countedCircuits(static_cast<int32_t>(i)));
        unit.breakerClosed = circuit.breakerClosed[i];
        unit.selectorDc = circuit.selectorDc[i];
        unit.changeoverDc = circuit.changeoverDc[i];
        unit.lineRelay = circuit.lineRelay[i];
        unit.acSideIntact = circuit.acSideIntact[i];
        unit.reclosingLock = circuit.reclosingLock[i];
    }
}
