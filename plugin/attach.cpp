// How the platform tells the module it has been loaded.
#include "plugin/module.h"

#if defined(_WIN32)

// The loader's entry point of the DLL, called after the C runtime has built the static objects.
extern "C" int MC_STDCALL DllMain(void* /*instance*/, unsigned long reason, void* /*reserved*/)
{
    constexpr unsigned long processAttach = 1;
    if (reason == processAttach)
        moduleAttach();
    return 1;
}

#else

// A library constructor runs once the shared object's static objects exist.
MC_AT_LOAD static void attachAtLoad()
{
    moduleAttach();
}

#endif
