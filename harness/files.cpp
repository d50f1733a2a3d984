#include "harness/files.h"

#include <atomic>
#include <chrono>
#include <fstream>
#include <sstream>

namespace {

// A name no other file of this process has, and unlikely in another process.
std::string uniqueSuffix()
{
    static std::atomic<unsigned> counter{0};
    const auto stamp = std::chrono::steady_clock::now().time_since_epoch().count();
    return std::to_string(stamp) + "-" + std::to_string(counter++);
}

} // namespace

bool readWholeFile(const std::filesystem::path& file, std::string& text)
{
    std::ifstream in(file, std::ios::binary);
    if (!in)
        return false;
    std::ostringstream buffer;
    buffer << in.rdbuf();
    text = buffer.str();
    return !in.bad();
}

bool writeWholeFile(const std::filesystem::path& file, std::string_view text)
{
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    out.write(text.data(), static_cast<std::streamsize>(text.size()));
    return static_cast<bool>(out);
}

bool replaceFile(const std::filesystem::path& file, std::string_view text, std::string& error)
{
    std::filesystem::path temporary = file;
    temporary += ".tmp-" + uniqueSuffix();
    std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
    out.write(text.data(), static_cast<std::streamsize>(text.size()));
    out.close();
    std::error_code failure;
    if (out) {
        std::filesystem::rename(temporary, file, failure);
        if (failure) { // some platforms will not rename over an existing file
            std::filesystem::remove(file, failure);
            std::filesystem::rename(temporary, file, failure);
        }
        if (!failure)
            return true;
    }
    std::filesystem::remove(temporary, failure);
    error = "cannot write " + file.string();
    return false;
}

ScratchFolder::ScratchFolder(const std::string& hint)
{
    std::error_code failure;
    std::filesystem::path path = std::filesystem::temp_directory_path(failure) / ("mc-" + hint + "-" + uniqueSuffix());
    if (!failure)
        std::filesystem::create_directories(path, failure);
    if (failure)
        error_ = "cannot create a temporary folder " + path.string() + ": " + failure.message();
    else
        path_ = path;
}

ScratchFolder::~ScratchFolder()
{
    if (path_.empty())
        return;
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
}

void ScratchFolder::write(const std::filesystem::path& name, std::string_view text) const
{
    writeWholeFile(path_ / name, text);
}
