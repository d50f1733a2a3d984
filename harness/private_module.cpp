#include "harness/private_module.h"

#include <vector>

#include "harness/library_loader.h"

namespace {

// Far beyond any build of the module, sanitized ones included.
constexpr size_t kMaxModuleBytes = size_t{512} << 20;

// A loaded library needs its file no more on POSIX: the copies go at once, so
// that a run killed beyond any handler leaves no binary behind. Windows keeps
// a loaded DLL's file open and in place.
void removeLoadedCopies(const std::vector<std::filesystem::path>& copies)
{
#if defined(_WIN32)
    (void)copies;
#else
    for (const std::filesystem::path& copy : copies) {
        std::error_code ignored;
        std::filesystem::remove(copy, ignored);
    }
#endif
}

} // namespace

std::filesystem::path builtPluginPath()
{
    return harness::executableFileName().parent_path() / kPluginFileName;
}

PrivateModule::PrivateModule(const std::string& hint)
    : scratch_(hint)
{
}

bool PrivateModule::load(const std::filesystem::path& plugin, std::string& error, const std::filesystem::path& folder)
{
    close();
    folder_ = folder;
    if (this->folder().empty()) {
        error = scratch_.error();
        return false;
    }
    std::error_code failure;
    std::filesystem::create_directories(this->folder(), failure);
    std::string code;
    const ReadStatus read = readRegularFile(plugin, kMaxModuleBytes, code);
    if (read != ReadStatus::Read) {
        error = "cannot load plug-in " + utf8Text(plugin) + ": it " + readStatusText(read, kMaxModuleBytes);
        return false;
    }
    // The copy is always a new file, so nobody else decides the code that is
    // loaded, and always has the module's own name, whatever the original's.
    const std::filesystem::path copy = this->folder() / kPluginFileName;
    std::string why;
    if (!writeWholeFile(copy, code, why, true)) {
        error = "cannot copy the plug-in: " + why;
        return false;
    }
    if (!library_.open(copy, why)) {
        error = "cannot load plug-in " + utf8Text(plugin) + ": " + why;
        return false;
    }
    removeLoadedCopies({copy});
    return true;
}

void PrivateModule::close()
{
    library_.close();
}

void PrivateModule::writeFile(const std::string& name, std::string_view text) const
{
    writeWholeFile(folder() / name, text);
}

void PrivateModule::start() const
{
    exports().Load();
    exports().SetVehicleSpec();
    exports().Initialize();
}
