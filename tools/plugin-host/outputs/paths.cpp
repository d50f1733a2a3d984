/*
 * Keeps a command's outputs apart from its inputs and from each other, then opens them as one set.
 * CommandOutputs::open runs overlappingOutput first, so a clash is reported before anything is
 * opened; scenarioInputs gives the files a replay adds to the input side.
 */
#include "tools/plugin-host/outputs/paths.h"

#include <system_error>

#include "harness/files.h"
#include "tools/plugin-host/text/echo.h"

namespace {

// Whether an output could overwrite a file: a regular file there, or nothing yet.
bool isWritableFile(const std::filesystem::path& path)
{
    if (path == "-")
        return false;
    std::error_code failure;
    // Follows links, so a link is judged by its target. A path that cannot be examined gives
    // neither type and is not compared.
    const std::filesystem::file_type type = std::filesystem::status(path, failure).type();
    return type == std::filesystem::file_type::regular || type == std::filesystem::file_type::not_found;
}

bool sameFile(const std::filesystem::path& a, const std::filesystem::path& b)
{
    std::error_code failure;
    // Compares identity, which needs files that exist; the spelling below covers the rest.
    if (std::filesystem::equivalent(a, b, failure))
        return true;
    // One of them not there yet: the same file when both spell the same place.
    const std::filesystem::path whereA = std::filesystem::weakly_canonical(std::filesystem::absolute(a), failure);
    if (failure)
        return false;
    const std::filesystem::path whereB = std::filesystem::weakly_canonical(std::filesystem::absolute(b), failure);
    return !failure && whereA == whereB;
}

std::string named(const NamedFile& file)
{
    return file.role + " " + printablePath(utf8GenericText(file.path));
}

} // namespace

std::string overlappingOutput(const std::vector<NamedFile>& inputs, const std::vector<NamedFile>& outputs)
{
    for (size_t i = 0; i < outputs.size(); ++i) {
        const NamedFile& output = outputs[i];
        if (!isWritableFile(output.path))
            continue;
        for (const NamedFile& input : inputs)
            if (sameFile(output.path, input.path))
                return named(output) + " is " + named(input) + ", which the run reads: nothing written";
        // Looking back only at earlier outputs compares each pair once and never an output with
        // itself.
        for (size_t j = 0; j < i; ++j)
            if (isWritableFile(outputs[j].path) && sameFile(output.path, outputs[j].path))
                return named(output) + " is also " + named(outputs[j]) + ": nothing written";
    }
    return {};
}

std::vector<NamedFile> scenarioInputs(const Scenario& scenario)
{
    std::vector<NamedFile> inputs{{"the scenario", scenario.file}};
    for (const std::vector<ScenarioEvent>* events : {&scenario.setup, &scenario.events})
        for (const ScenarioEvent& event : *events)
            if (event.kind == EventKind::CopyFile)
                inputs.push_back({"the vehicle file", event.source});
    return inputs;
}

bool CommandOutputs::open(
    const std::vector<NamedFile>& inputs, const std::vector<NamedFile>& outputs, std::string& error)
{
    error = overlappingOutput(inputs, outputs);
    if (!error.empty())
        return false;
    for (const NamedFile& output : outputs) {
        // The set's size before opening is the place this output will take, so it is read first:
        // outputs a, -, b give 0, -1, 1. Slots are appended, so a second call would shift the
        // indexes file() takes.
        slots_.push_back(output.path == "-" ? -1 : static_cast<int32_t>(set_.size()));
        if (output.path != "-" && !set_.open(output.path, error))
            return false;
    }
    return true;
}

std::filesystem::path defaultOutput(const std::filesystem::path& scenario, const char* extension)
{
    // Dropping the folder is what puts the output in the current one: "lines/north.txt" with "csv"
    // gives "north.csv".
    std::filesystem::path name = scenario.filename();
    name.replace_extension(extension);
    return name;
}
