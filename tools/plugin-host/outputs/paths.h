// The files a run reads and the files it writes, held apart before anything
// is written: an output that is an input, or another output, would be lost.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

struct NamedFile {
    std::string role; // "--trace", "the scenario", "vehicle file"
    std::filesystem::path path;
};

// Empty when every output names a file of its own; otherwise one line saying
// which output names which input or output. Files are compared by identity
// (a link, a hard link or another spelling of the same file is that file);
// "-", devices and pipes are never compared.
std::string overlappingOutput(const std::vector<NamedFile>& inputs, const std::vector<NamedFile>& outputs);

// An output's name when the command line gives none: the scenario's name with
// `extension`, in the current folder.
std::filesystem::path defaultOutput(const std::filesystem::path& scenario, const char* extension);
