// Writes the INI corpus into a folder and reads every configuration key from
// each file with the platform's profile reads, both as an integer and as text,
// printing one line per read in a form that does not depend on the platform.
// Built for Linux it shows our reader, built for Windows the real profile
// functions; the two outputs must match.
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include "config/config_keys.h"
#include "platform/platform.h"
#include "tests/platform/ini_corpus.h"

namespace {

// The default text given to the text read of an integer key, so that a missing key shows.
constexpr const char* kAbsentText = "absent";

// Printable ASCII as it is, everything else escaped. Characters beyond ASCII
// print as one mark each: the Windows side sees them through the file's code
// page, and only the count of them can matter to a number's text.
std::string canonical(const std::string& text)
{
    std::string out;
    for (const char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte >= 0x80) {
            out += "\\u";
        } else if (byte < 0x20 || byte == 0x7F || c == '\\' || c == '"') {
            char escaped[8];
            std::snprintf(escaped, sizeof escaped, "\\x%02X", byte);
            out += escaped;
        } else {
            out.push_back(c);
        }
    }
    return out;
}

void probe(std::FILE* out, const std::string& caseName, const std::filesystem::path& file)
{
    for (const ConfigKey& key : kConfigKeys) {
        const int32_t defaultValue = key.isText ? -1 : key.defaultValue;
        const char* defaultText = key.isText ? key.defaultText : kAbsentText;
        const uint32_t number = platform::readProfileInt(file, key.section, key.key, defaultValue);
        const std::string text = platform::readProfileString(file, key.section, key.key, defaultText);
        std::fprintf(out, "%s %s/%s int=%u len=%zu str=\"%s\"\n", caseName.c_str(), key.section, key.key, number,
            text.size(), canonical(text).c_str());
    }
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 3) {
        std::fprintf(stderr, "usage: ini_probe CORPUS-FOLDER OUTPUT-FILE\n");
        return 2;
    }
    const std::filesystem::path folder = std::filesystem::absolute(argv[1]);
    std::filesystem::create_directories(folder);
    // Binary, so that both platforms end lines alike.
    std::FILE* out = std::fopen(argv[2], "wb");
    if (out == nullptr) {
        std::fprintf(stderr, "ini_probe: cannot write %s\n", argv[2]);
        return 2;
    }
    probe(out, "missing-file", folder / "no-such-file.ini");
    for (const IniCorpusFile& file : makeIniCorpus()) {
        const std::filesystem::path path = folder / (file.name + ".ini");
        {
            std::ofstream out(path, std::ios::binary | std::ios::trunc);
            out.write(file.bytes.data(), static_cast<std::streamsize>(file.bytes.size()));
        }
        probe(out, file.name, path);
    }
    return std::fclose(out) == 0 ? 0 : 1;
}
