// How a message shows what it was given: a token of a scenario line, a value
// of a trace, a path from the command line. Whatever it holds, the message
// stays one readable line: long text is cut, and control characters and bytes
// that are not UTF-8 are shown escaped, so that a 50 MB token or a NUL byte
// neither floods nor garbles the terminal.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

// Characters of a token shown before the cut.
inline constexpr size_t kEchoedCharacters = 60;
// Characters of a path shown before the cut: as long as a path may be.
inline constexpr size_t kEchoedPathCharacters = 4096;

// `text` cut after `maxCharacters` characters with "…"; a control character
// (C0, DEL, C1, a bidirectional override) shows as \xNN or \uNNNN, a byte
// that is not part of valid UTF-8 as \xNN. Each counts as one character.
std::string printable(std::string_view text, size_t maxCharacters = kEchoedCharacters);
// A path the same way, cut only where no path reaches.
inline std::string printablePath(std::string_view path)
{
    return printable(path, kEchoedPathCharacters);
}
