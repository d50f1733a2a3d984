#include "plugin/module.h"

#include "platform/platform.h"

// Built by the compiler, in place before anything of the module runs.
constinit ModuleState module;

void moduleAttach()
{
    platform::moduleFileName(module.moduleFileName);
    module.circuit.moduleFileName = module.moduleFileName;
    module.circuit.trainStateRef = &module.trainState;
    module.circuit.handlesInRef = &module.handlesIn;
    module.circuit.frameDeltaRef = &module.frameDelta;
}
