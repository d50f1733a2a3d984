#include "plugin/module.h"

#include "platform/platform.h"

HandleSet handlesIn{};
HandleSet handlesOut{};
TrainState trainState{};
int32_t frameDelta = 0;
bool powerPanelOn = false;

int32_t powerPanelIndex = 0;
int32_t changeoverGuidanceIndex = 0;
bool meterDelay = false;
bool acDcMeters = false;

int32_t acMeterRefreshTimer = 0;
int32_t acMeterEaseTimer = 0;
int32_t dcMeterEaseTimer = 0;
int32_t dcMeterRefreshTimer = 0;

// Constructed ahead of every other static object, so that both are in place
// before the platform's load notice runs the attach below.
std::filesystem::path moduleFileName __attribute__((init_priority(101)));
MainCircuit circuit __attribute__((init_priority(101)));

void moduleAttach()
{
    moduleFileName = platform::moduleFileName();
    circuit.moduleFileName = moduleFileName;
    circuit.trainStateRef = &trainState;
    circuit.handlesInRef = &handlesIn;
    circuit.frameDeltaRef = &frameDelta;
}
