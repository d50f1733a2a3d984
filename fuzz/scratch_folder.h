// The folder a fuzz target writes its vehicle files into: a new one under the
// temporary folder (TMPDIR), removed when the run ends, whether it ends by
// itself, by a finding (an abort or a crash) or by an interrupt, a hang-up or
// SIGTERM. A finding still goes on to libFuzzer's report; a stop ends the run
// at once, without libFuzzer's closing figures.
#pragma once

#include <filesystem>

#include "config/config_keys.h"

namespace fuzz {

// Made on the first call, which must come from LLVMFuzzerTestOneInput, after
// libFuzzer has set its signal handlers. Only files named in `kScratchFiles`
// may be written into it.
const std::filesystem::path& scratchFolder();

inline constexpr const char* kScratchFiles[] = {kTrainLayoutFileName, kCabOptionsFileName};

} // namespace fuzz
