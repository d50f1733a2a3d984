// How the platform tells the recorder it is loaded and unloaded.
#include "recorder/session.h"

#if defined(_WIN32)

// False when the real module is missing: the host's load of the recorder
// fails, as it would for a missing module, and the message file says why.
extern "C" int MC_STDCALL DllMain(void* /*instance*/, unsigned long reason, void* /*reserved*/)
{
    constexpr unsigned long processAttach = 1;
    constexpr unsigned long processDetach = 0;
    if (reason == processAttach)
        return recorder::attach() ? 1 : 0;
    if (reason == processDetach)
        recorder::finish();
    return 1;
}

#else

// A shared object cannot refuse its own load: without the real module the
// recorder loads, its calls reach nothing, and the message file and the
// journal say why.
MC_AT_LOAD static void attachAtLoad()
{
    recorder::attach();
}

MC_AT_UNLOAD static void detachAtUnload()
{
    recorder::finish();
    recorder::unloadModule();
}

#endif
