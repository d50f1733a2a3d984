// Loading a module by path and finding its functions by name: the host's side
// of the boundary, for the stand-in host and the tests. Not part of the module.
#pragma once

#include <filesystem>
#include <string>

namespace harness {

// Full path of the running program.
std::filesystem::path executableFileName();

// An open module; closed when destroyed.
class LoadedLibrary {
public:
    LoadedLibrary() = default;
    LoadedLibrary(const LoadedLibrary&) = delete;
    LoadedLibrary& operator=(const LoadedLibrary&) = delete;
    LoadedLibrary(LoadedLibrary&& other) noexcept
        : handle_(other.handle_)
    {
        other.handle_ = nullptr;
    }
    LoadedLibrary& operator=(LoadedLibrary&& other) noexcept
    {
        if (this != &other) {
            close();
            handle_ = other.handle_;
            other.handle_ = nullptr;
        }
        return *this;
    }
    ~LoadedLibrary()
    {
        close();
    }

    // Opens the module at `file`; on failure returns false and says why in `error`.
    bool open(const std::filesystem::path& file, std::string& error);
    void close();
    bool isOpen() const
    {
        return handle_ != nullptr;
    }
    // The address of the exported function `name`, or null.
    void* symbol(const char* name) const;

private:
    void* handle_ = nullptr;
};

} // namespace harness
