#include "harness/static_module.h"

#include <fstream>

#include "plugin/module.h"

void reloadStaticModule(const std::filesystem::path& folder)
{
    module = ModuleState{};
    moduleAttach();
    // Linked in, the module would find itself in the program's folder.
    module.moduleFileName = folder / "MainCircuit.so";
    module.circuit.moduleFileName = module.moduleFileName;
}

void startFourUnitRun(const std::filesystem::path& folder)
{
    writeFile(folder, "MainCircuit.ini", "[unit]\nUnitCount=4\n");
    reloadStaticModule(folder);
    Load();
    SetVehicleSpec();
    SetReverser(1);
    SetPower(1);
    Initialize();
}

void writeFile(const std::filesystem::path& folder, const char* name, const std::string& text)
{
    std::ofstream out(folder / name, std::ios::binary | std::ios::trunc);
    out << text;
}
