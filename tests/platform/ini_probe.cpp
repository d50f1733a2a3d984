// Writes the INI corpus, or generated INI files, into a folder and reads every
// configuration key from each file with the platform's profile reads, both as
// an integer and as text, printing one line per read in a form that does not
// depend on the platform. Built for Linux it shows our reader, built for
// Windows the real profile functions; the two outputs must match.
#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "config/config_keys.h"
#include "harness/by_path.h"
#include "platform/platform.h"
#include "tests/platform/ini_corpus.h"
#include "tests/platform/ini_generator.h"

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

void writeBytes(const std::filesystem::path& path, const std::string& bytes)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

// The hand-made corpus, written out and read.
int probeCorpus(const std::filesystem::path& folder, std::FILE* out)
{
    probe(out, "missing-file", folder / "no-such-file.ini");
    for (const IniCorpusFile& file : makeIniCorpus()) {
        const std::filesystem::path path = folder / (file.name + ".ini");
        writeBytes(path, file.bytes);
        probe(out, file.name, path);
    }
    return 0;
}

int generate(uint64_t seed, uint64_t count, const std::filesystem::path& folder)
{
    for (uint64_t i = 0; i < count; ++i) {
        char name[32];
        std::snprintf(name, sizeof name, "%08llu.ini", static_cast<unsigned long long>(i));
        writeBytes(folder / name, generateIniFile(seed + i));
    }
    return 0;
}

// Every .ini file in `folder`, in the order of their names.
int probeFolder(const std::filesystem::path& folder, std::FILE* out)
{
    std::vector<std::filesystem::path> files;
    for (const std::filesystem::directory_entry& entry : std::filesystem::directory_iterator(folder))
        if (entry.path().extension() == ".ini")
            files.push_back(entry.path());
    std::sort(files.begin(), files.end());
    for (const std::filesystem::path& file : files)
        probe(out, file.stem().string(), file);
    return 0;
}

int usage()
{
    std::fprintf(stderr,
        "usage: ini_probe CORPUS-FOLDER OUTPUT-FILE       write the corpus there and read it\n"
        "       ini_probe --generate SEED COUNT FOLDER   write COUNT generated files\n"
        "       ini_probe --read FOLDER OUTPUT-FILE      read every .ini file there\n");
    return 2;
}

} // namespace

int main(int argc, char** argv)
{
    const std::vector<std::string> args(argv + 1, argv + argc);
    if (args.size() == 4 && args[0] == "--generate") {
        const std::filesystem::path folder = std::filesystem::absolute(args[3]);
        std::filesystem::create_directories(folder);
        return generate(std::stoull(args[1]), std::stoull(args[2]), folder);
    }
    const bool readFolder = args.size() == 3 && args[0] == "--read";
    if (args.size() != 2 && !readFolder)
        return usage();
    const std::filesystem::path folder = std::filesystem::absolute(args[readFolder ? 1 : 0]);
    std::filesystem::create_directories(folder);
    // Binary, so that both platforms end lines alike.
    const std::string output = args[readFolder ? 2 : 1];
    std::FILE* out = std::fopen(output.c_str(), "wb");
    if (out == nullptr) {
        std::fprintf(stderr, "ini_probe: cannot write %s\n", output.c_str());
        return 2;
    }
    const int status = readFolder ? probeFolder(folder, out) : probeCorpus(folder, out);
    return std::fclose(out) == 0 ? status : 1;
}
