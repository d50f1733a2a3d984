// A part of a recorded drive written as a scenario file: the vehicle files as
// the module last read them, the levers and the host's panel entries as they
// stood, and then every frame's calls, speed and location as recorded, so
// that an author can edit it and keep it as a test.
#pragma once

#include <optional>
#include <string>

#include "journal/reader.h"
#include "tools/plugin-host/journal/command.h"
#include "tools/plugin-host/outputs/timeline.h"

// The scenario text of the frames `window` holds (every frame when empty);
// false with one line in `error` when it holds none.
bool scenarioCut(journal::Reader& reader, const std::string& source, const std::optional<TimeWindow>& window,
    std::string& text, std::string& error);

// `journal to-scenario`: the cut written to the command's output.
int writeScenarioCut(const JournalCommand& command);
