#include "plugin/module.h"

#include "platform/platform.h"

// Constructed ahead of every other static object, so that it is in place
// before the platform's load notice runs the attach below.
ModuleState module MC_CONSTRUCT_FIRST;

void moduleAttach()
{
    module.moduleFileName = platform::moduleFileName();
    module.circuit.moduleFileName = module.moduleFileName;
    module.circuit.trainStateRef = &module.trainState;
    module.circuit.handlesInRef = &module.handlesIn;
    module.circuit.frameDeltaRef = &module.frameDelta;
}
