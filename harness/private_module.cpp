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

std::filesystem::path builtRecorderPath()
{
    return harness::executableFileName().parent_path() / "recorder" / kPluginFileName;
}

std::filesystem::path realModuleBeside(const std::filesystem::path& plugin)
{
    std::filesystem::path real = plugin;
    real.replace_extension();
    real += ".real";
    real += plugin.extension();
    return real;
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
    std::vector<std::filesystem::path> copies{copy};
    // A recorder takes the real module along, under the name it looks for
    // beside itself; the copy is in place before the recorder loads.
    const std::filesystem::path real = realModuleBeside(plugin);
    if (std::filesystem::is_regular_file(real, failure)) {
        std::string realCode;
        const ReadStatus realRead = readRegularFile(real, kMaxModuleBytes, realCode);
        if (realRead != ReadStatus::Read) {
            error
                = "cannot load the real module " + utf8Text(real) + ": it " + readStatusText(realRead, kMaxModuleBytes);
            return false;
        }
        if (!writeWholeFile(realModuleBeside(copy), realCode, why, true)) {
            error = "cannot copy the real module: " + why;
            return false;
        }
        copies.push_back(realModuleBeside(copy));
    }
    if (!writeWholeFile(copy, code, why, true)) {
        error = "cannot copy the plug-in: " + why;
        return false;
    }
    if (!library_.open(copy, why)) {
        error = "cannot load plug-in " + utf8Text(plugin) + ": " + why;
        return false;
    }
    removeLoadedCopies(copies);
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
