#include "harness/private_module.h"

#include "harness/library_loader.h"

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
    const std::filesystem::path copy = this->folder() / plugin.filename();
    if (!failure)
        std::filesystem::copy_file(plugin, copy, std::filesystem::copy_options::overwrite_existing, failure);
    if (failure) {
        error = "cannot copy the plug-in to " + copy.string() + ": " + failure.message();
        return false;
    }
    std::string why;
    if (!library_.open(copy, why)) {
        error = "cannot load plug-in " + plugin.string() + ": " + why;
        return false;
    }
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
