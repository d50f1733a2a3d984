// Generated INI files for the differential test of our reader against the
// Windows profile functions: the module's sections and keys and near misses
// of them, in every encoding and line end, with quotes, comments, numbers of
// every form, control characters in every position, lengths around the reads'
// buffers and random byte changes on top. The same seed gives the same bytes
// on every build.
#pragma once

#include <cstdint>
#include <string>

std::string generateIniFile(uint64_t seed);
