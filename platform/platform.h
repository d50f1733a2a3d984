// What the module needs of the operating system: its own file name and the
// profile reads of an INI file. Windows uses the real kernel services; on
// POSIX the dynamic loader names the module and our own reader reads the files.
// The module's side allocates nothing: paths live in fixed storage, in the
// platform's own characters (wide on Windows), and the values read come back
// in fixed buffers.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace platform {

#if defined(_WIN32)
using PathChar = wchar_t;
#else
using PathChar = char;
#endif
// The longest path the module holds: PATH_MAX without its NUL, the most that
// open() takes on Linux, and on Windows many times MAX_PATH, beyond which a
// host cannot even load the DLL without the \\?\ prefix. A longer path is
// held as an empty one, which reads as a missing file.
inline constexpr size_t kMaxPathLength = 4095;

// A path as the platform spells it, NUL-terminated, in storage of its own.
// An empty path names no file: reading it gives the defaults.
struct NativePath {
    constexpr NativePath()
        : length(0)
        , text{}
    {
    }
    // A copy takes only the characters in use, not the whole storage.
    NativePath(const NativePath& other)
        : length(0)
    {
        *this = other;
    }
    NativePath& operator=(const NativePath& other)
    {
        length = other.length;
        for (size_t i = 0; i <= length; ++i)
            text[i] = other.text[i];
        return *this;
    }

    bool empty() const
    {
        return length == 0;
    }
    void clear()
    {
        length = 0;
        text[0] = 0;
    }
    std::basic_string_view<PathChar> view() const
    {
        return {text, length};
    }
    // Appends `more`; a path that would not fit becomes empty.
    void append(std::basic_string_view<PathChar> more)
    {
        appendChars(more.data(), more.size());
    }
    // Appends an ASCII name, such as an INI file's.
    void appendAscii(std::string_view name)
    {
        appendChars(name.data(), name.size());
    }
    template <typename Char> void appendChars(const Char* chars, size_t count)
    {
        if (count > kMaxPathLength - length) {
            length = 0;
        } else {
            for (size_t i = 0; i < count; ++i)
                text[length++] = static_cast<PathChar>(chars[i]);
        }
        text[length] = 0;
    }

    size_t length;
    PathChar text[kMaxPathLength + 1];
};

// Full path of the module file this code was loaded from; empty when the
// platform does not tell it or it is longer than kMaxPathLength.
void moduleFileName(NativePath& name);

// An INI file larger than this is taken for a missing one: far beyond any real
// one, and small enough to read at once. Decided from the size the
// file system reports before anything is read; a file whose size it does not
// report is read up to this many bytes, and one that goes on is missing too.
inline constexpr uint64_t kMaxIniFileSize = 1 << 20;

// Longest value text a profile read returns (its 256-character buffer).
inline constexpr size_t kMaxProfileTextLength = 255;

// One key to read from an INI file, and what it reads.
struct ProfileRead {
    const char* section; // ASCII, at most 255 characters
    const char* key; // ASCII, at most 255 characters
    // Set for a text read: the value's text, cut to kMaxProfileTextLength
    // characters, or this text when the file, section or key is missing; a
    // present, empty value is empty. Null for an integer read: the integer at
    // the start of the value as an unsigned 32-bit number, or `defaultValue`
    // when the file, section or key is missing or the value is empty.
    const char* defaultText;
    int32_t defaultValue;

    uint32_t number = 0;
    size_t textLength = 0;
    char text[kMaxProfileTextLength + 1] = {};

    std::string_view textRead() const
    {
        return {text, textLength};
    }
};

// Every key of `reads` as a missing file gives it.
inline void setProfileDefaults(ProfileRead* reads, size_t count)
{
    for (size_t k = 0; k < count; ++k) {
        ProfileRead& read = reads[k];
        read.number = static_cast<uint32_t>(read.defaultValue);
        read.textLength = 0;
        if (read.defaultText != nullptr)
            while (read.textLength < kMaxProfileTextLength && read.defaultText[read.textLength] != '\0')
                ++read.textLength;
        for (size_t i = 0; i < read.textLength; ++i)
            read.text[i] = read.defaultText[i];
        read.text[read.textLength] = '\0';
    }
}

// Reads every key of `reads` from `file`, which is read once. A file that is
// missing, not a regular file, larger than kMaxIniFileSize or that cannot be
// read for lack of memory gives every key its default. Nothing is thrown.
void readProfile(const NativePath& file, ProfileRead* reads, size_t count);

} // namespace platform
