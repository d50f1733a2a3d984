// Files as the harness reads and writes them: whole, and replaced in one step.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

// The whole file, byte for byte; false when it cannot be opened or read.
bool readWholeFile(const std::filesystem::path& file, std::string& text);

// Writes `text` to `file`, truncating what was there; false when it cannot.
bool writeWholeFile(const std::filesystem::path& file, std::string_view text);

// Writes `text` under a temporary name beside `file`, then renames it over
// `file`, so that a reader sees the old file or the new one, never half of
// one. On failure says why in `error`.
bool replaceFile(const std::filesystem::path& file, std::string_view text, std::string& error);

// A folder of its own under the system's temporary folder, removed with
// everything in it when destroyed. `path()` is empty when it could not be
// made, and `error()` then says why.
class ScratchFolder {
public:
    explicit ScratchFolder(const std::string& hint = "case");
    ~ScratchFolder();
    ScratchFolder(const ScratchFolder&) = delete;
    ScratchFolder& operator=(const ScratchFolder&) = delete;

    const std::filesystem::path& path() const
    {
        return path_;
    }
    const std::string& error() const
    {
        return error_;
    }
    // Writes `text` to the file `name` in the folder, replacing what was there.
    void write(const std::filesystem::path& name, std::string_view text) const;

private:
    std::filesystem::path path_;
    std::string error_;
};
