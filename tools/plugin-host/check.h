// The vehicle files as the module reads them: every key, the text found, the
// value read, and what an author would want to know about it.
#pragma once

#include <filesystem>
#include <string>

// A report of how OLM_CT.ini and MainCircuit.ini in `folder` read. Reads only.
// `flagged` counts the keys worth a second look.
std::string checkVehicleFolder(const std::filesystem::path& folder, int& flagged);
