// The files a run reads and the files it writes, held apart before anything
// is written: an output that is an input, or another output, would be lost.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "harness/files.h"
#include "tools/plugin-host/scenario/scenario.h"

struct NamedFile {
    std::string role; // "--trace", "the scenario", "vehicle file"
    std::filesystem::path path;
};

// Empty when every output names a file of its own; otherwise one line saying
// which output names which input or output. Files are compared by identity
// (a link, a hard link or another spelling of the same file is that file);
// "-", devices and pipes are never compared.
std::string overlappingOutput(const std::vector<NamedFile>& inputs, const std::vector<NamedFile>& outputs);

// Every file a replay of `scenario` reads: the scenario and the vehicle files it copies.
std::vector<NamedFile> scenarioInputs(const Scenario& scenario);

// The outputs of a command that writes files: every command that writes opens
// them here and nowhere else. open() holds each against every input and the
// other outputs, then opens them all, before the command does any work, so
// that an output that would overwrite an input, or cannot be written, fails
// the command before its first run. commit() writes every output out first
// and only then puts each in its destination's place, so that an output that
// fails leaves every destination as it was.
class CommandOutputs {
public:
    // `outputs` in the command's order, "-" for one not written. False with
    // one line in `error` when any is refused: nothing is written.
    bool open(const std::vector<NamedFile>& inputs, const std::vector<NamedFile>& outputs, std::string& error);
    // Output `index`, or nullptr when it is not written.
    OutputFile* file(size_t index)
    {
        return slots_.at(index) < 0 ? nullptr : &set_[static_cast<size_t>(slots_[index])];
    }
    bool commit(std::string& error)
    {
        return set_.commit(error);
    }

private:
    OutputSet set_;
    std::vector<int32_t> slots_; // each output's place in the set, -1 for one not written
};

// An output's name when the command line gives none: the scenario's name with
// `extension`, in the current folder.
std::filesystem::path defaultOutput(const std::filesystem::path& scenario, const char* extension);
