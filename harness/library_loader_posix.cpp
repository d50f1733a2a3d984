/*
 * Implements the library loader with dlopen, dlsym and dlclose, and finds the running program
 * through /proc/self/exe.
 */
#include <dlfcn.h>

#include "harness/library_loader.h"

namespace harness {

std::filesystem::path executableFileName()
{
    // The error code overload does not throw; a failure yields an empty path.
    std::error_code error;
    return std::filesystem::read_symlink("/proc/self/exe", error);
}

bool LoadedLibrary::open(const std::filesystem::path& file, std::string& error)
{
    close();
    // RTLD_LOCAL keeps copies of the same module loaded side by side apart.
    handle_ = ::dlopen(file.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (handle_ == nullptr) {
        // dlerror may return null, which must not be assigned to a std::string.
        const char* why = ::dlerror();
        error = why != nullptr ? why : "the dynamic loader refused it";
        return false;
    }
    return true;
}

void LoadedLibrary::close()
{
    if (handle_ != nullptr)
        ::dlclose(handle_);
    handle_ = nullptr;
}

void* LoadedLibrary::symbol(const char* name) const
{
    return handle_ != nullptr ? ::dlsym(handle_, name) : nullptr;
}

} // namespace harness
