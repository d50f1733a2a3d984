// The parts of the file helpers that are the same on every system.
#include "harness/files.h"

std::string byteCountText(uint64_t bytes)
{
    constexpr uint64_t kMiB = uint64_t{1} << 20;
    constexpr uint64_t kGiB = uint64_t{1} << 30;
    if (bytes >= kGiB && bytes % kGiB == 0)
        return std::to_string(bytes / kGiB) + " GiB";
    if (bytes >= kMiB && bytes % kMiB == 0)
        return std::to_string(bytes / kMiB) + " MiB";
    return std::to_string(bytes) + (bytes == 1 ? " byte" : " bytes");
}

std::string readStatusText(ReadStatus status, size_t limit)
{
    switch (status) {
    case ReadStatus::Read:
        return "was read";
    case ReadStatus::Missing:
        return "is missing";
    case ReadStatus::NotRegular:
        return "is not a regular file";
    case ReadStatus::TooLarge:
        return "is larger than " + byteCountText(limit);
    case ReadStatus::Failed:
        break;
    }
    return "cannot be read";
}

bool ScratchFolder::write(const std::filesystem::path& name, std::string_view text) const
{
    return !path_.empty() && writeWholeFile(path_ / name, text);
}
