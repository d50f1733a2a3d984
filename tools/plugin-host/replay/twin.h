// The module's own sources, linked into plugin-host and run as a twin beside
// the loaded plug-in on the same calls. No export shows a unit's state; the
// twin's circuit does, as long as its handles and panel agree with the
// plug-in's. Its state is static: one replay at a time in a process.
#pragma once

#include <filesystem>

#include "harness/plugin_library.h"
#include "tools/plugin-host/replay/replay.h"

// The twin as just loaded, finding its INI files in `folder`, and its exports.
const PluginExports& startTwin(const std::filesystem::path& folder);

// The train's units as the twin holds them after its Elapse.
void readTwinUnits(FrameRecord& frame);
// Only each unit's line voltage, sections and selector, the rest of the units
// and the system selected left as they were.
void readTwinSupply(FrameRecord& frame);
