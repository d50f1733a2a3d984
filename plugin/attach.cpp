// How the platform tells the module it has been loaded.
#include "plugin/module.h"

#if defined(_WIN32)

// The DLL's entry point, called by the loader itself: the DLL links none of
// the C runtime's start-up, whose thread-local storage support would run on
// every thread the host starts and ends. The module's variables need no
// construction, and the DLL has no other static object.
extern "C" int MC_STDCALL DllMain(void* /*instance*/, unsigned long reason, void* /*reserved*/)
{
    constexpr unsigned long processAttach = 1;
    if (reason == processAttach)
        moduleAttach();
    return 1;
}

#else

// A library constructor, run when the shared object is loaded.
MC_AT_LOAD static void attachAtLoad()
{
    moduleAttach();
}

#endif
