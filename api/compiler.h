// The few things the module asks of the compiler beyond standard C++, each
// spelled once here. g++, MinGW and clang all accept these spellings.
#pragma once

#if !defined(__GNUC__)
#error "the module is built with g++, MinGW or clang"
#endif

// Every call in the function's body is inlined, recursively, wherever the
// callee's code is visible to the compiler.
#define MC_FLATTEN __attribute__((flatten))

// A function that runs when the shared object is loaded.
#define MC_AT_LOAD __attribute__((constructor))
// A function that runs when the shared object is unloaded or the program ends.
#define MC_AT_UNLOAD __attribute__((destructor))

// A function kept out of its callers: the rare path of a hot one, which would
// otherwise share its registers and spill them on the common path.
#define MC_NOINLINE __attribute__((noinline))

// A function compiled for processors with AVX2, called only where
// cpuSupportsAvx2() says so.
#define MC_TARGET_AVX2 __attribute__((target("avx2")))
inline bool cpuSupportsAvx2()
{
    return __builtin_cpu_supports("avx2");
}

// A function visible outside the shared object, whatever the build's default
// visibility. The DLL lists its exports in its .def file instead.
#if defined(_WIN32)
#define MC_EXPORT
#else
#define MC_EXPORT __attribute__((visibility("default")))
#endif

// The calling convention in which the Windows loader calls the DLL's entry point.
#if defined(_WIN32)
#define MC_STDCALL __stdcall
#endif
