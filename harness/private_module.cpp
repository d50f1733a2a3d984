#include "harness/private_module.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>

#include "harness/journey.h"
#include "harness/library_loader.h"

namespace {

void writeFile(const std::filesystem::path& file, const std::string& text)
{
    std::ofstream(file, std::ios::binary | std::ios::trunc) << text;
}

} // namespace

PrivateModule::PrivateModule(int32_t units)
{
    static int32_t counter = 0;
    const auto stamp = std::chrono::steady_clock::now().time_since_epoch().count();
    folder_ = std::filesystem::temp_directory_path()
        / ("mc-bench-" + std::to_string(stamp) + "-" + std::to_string(counter++));
    std::filesystem::create_directories(folder_);
    const std::filesystem::path copy = folder_ / kPluginFileName;
    std::filesystem::copy_file(platform::executableFileName().parent_path() / kPluginFileName, copy);
    writeFile(folder_ / "OLM_CT.ini", journey::kCabOptionsIni);
    writeFile(folder_ / "MainCircuit.ini", journey::trainLayoutIni(units));
    std::string error;
    if (!library_.open(copy, error)) {
        std::fprintf(stderr, "cannot load %s: %s\n", copy.string().c_str(), error.c_str());
        std::exit(1);
    }
}

PrivateModule::~PrivateModule()
{
    library_.close();
    std::error_code ignored;
    std::filesystem::remove_all(folder_, ignored);
}

void PrivateModule::startRun() const
{
    host().Load();
    host().SetVehicleSpec();
    host().Initialize();
}
