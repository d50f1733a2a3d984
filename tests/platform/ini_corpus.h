// A corpus of INI texts that stress the profile reads: the shapes vehicle
// folders have and the odd ones editors and authors produce. The probe writes
// them out byte for byte and reads every configuration key from each.
#pragma once

#include <string>
#include <vector>

struct IniCorpusFile {
    std::string name; // also the file name, plain ASCII
    std::string bytes;
};

std::vector<IniCorpusFile> makeIniCorpus();
