// Files as the harness reads and writes them. A file is read only when it is
// a regular file, opened without blocking and no larger than a limit, so that
// a named pipe, a device or a huge file where a file belongs can neither hang
// the program nor use up its memory. Files in a private folder are always
// created afresh, never through a link; an output is replaced in one step and
// never removed.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/platform.h"

// Paths as text: UTF-8 on every system. On Windows a path built from a
// narrow string goes through the ANSI code page, which has no 電車.
inline std::filesystem::path pathFromUtf8(std::string_view text)
{
    return std::filesystem::path(std::u8string(text.begin(), text.end()));
}
inline std::string utf8Text(const std::filesystem::path& path)
{
    const std::u8string text = path.u8string();
    return std::string(text.begin(), text.end());
}
inline std::string utf8GenericText(const std::filesystem::path& path)
{
    const std::u8string text = path.generic_u8string();
    return std::string(text.begin(), text.end());
}

// INI files, read as the module reads them: a larger one reads as missing.
inline constexpr size_t kMaxIniFileBytes = platform::kMaxIniFileSize;

enum class ReadStatus : uint8_t {
    Read,
    Missing,
    NotRegular, // a folder, a named pipe, a device, a socket
    TooLarge,
    Failed, // there, but it could not be read
};

// Reads the regular file `file` whole into `text` (emptied on failure).
ReadStatus readRegularFile(const std::filesystem::path& file, size_t limit, std::string& text);
// A regular file read a piece at a time, on readRegularFile's rules: looked
// at and opened without waiting, refused when it is no regular file or
// larger than the limit when opened.
class InputFile {
public:
    InputFile() = default;
    ~InputFile();
    InputFile(const InputFile&) = delete;
    InputFile& operator=(const InputFile&) = delete;

    ReadStatus open(const std::filesystem::path& file, size_t limit);
    // Up to `room` bytes into `into`: how many, 0 at the end, negative on a failure.
    std::ptrdiff_t read(char* into, size_t room);
    uint64_t toldSize() const
    {
        return toldSize_;
    }

private:
    intptr_t handle_ = -1; // a descriptor or a HANDLE
    uint64_t toldSize_ = 0;
};

// What a status says of a file, to follow its name in a message: "is not a
// regular file", "is larger than 1 MiB".
std::string readStatusText(ReadStatus status, size_t limit);
// A size in bytes as a message gives it: "1 MiB", "2 GiB", "1500 bytes".
std::string byteCountText(uint64_t bytes);

// Creates `file` holding `text`; fails when anything of that name is there,
// a link included, and says why in `error`. `executable` for a module copy.
bool writeNewFile(
    const std::filesystem::path& file, std::string_view text, std::string& error, bool executable = false);
// Writes `file` afresh in a folder of one's own: a file or link of that name is
// removed first, a folder is not.
bool writeWholeFile(
    const std::filesystem::path& file, std::string_view text, std::string& error, bool executable = false);
inline bool writeWholeFile(const std::filesystem::path& file, std::string_view text)
{
    std::string ignored;
    return writeWholeFile(file, text, ignored);
}

// An output written piece by piece, unseen until commit() puts it in place
// of `file` in one step, so that a reader sees the old file or the new one,
// never half of one. Where the system allows, the pieces go to a file with no
// name (Linux: O_TMPFILE) that a kill cannot leave behind; elsewhere to a new
// hidden name beside `file`. An existing file is opened for writing first, as
// the shell's `>` would open it: what the system refuses there (a read-only
// file, a link it will not follow) is refused, and the file replaced keeps its
// mode. A folder is refused; a character device or a pipe, named or reached
// through a link (/dev/null, /dev/stdout), is written to in place and takes the
// pieces as they come; a link to a file replaces the file it leads to and
// stays a link. The destination is never removed. Destroyed uncommitted, or
// when the program dies once removeScratchFoldersOnAbnormalExit() has been
// called, nothing of the output is left.
class OutputFile {
public:
    OutputFile() = default;
    ~OutputFile();
    OutputFile(const OutputFile&) = delete;
    OutputFile& operator=(const OutputFile&) = delete;

    // On failure says why in `error`.
    bool open(const std::filesystem::path& file, std::string& error);
    // Buffered; false once anything failed, and commit() then says why.
    bool write(std::string_view text);
    // Writes out the rest, closes and puts the output in the file's place; on
    // failure, an earlier write's included, says why in `error` and leaves
    // the old file. The same as finish() and then putInPlace().
    bool commit(std::string& error);
    // The first half: writes out the rest and closes, the output now whole
    // under a hidden temporary name (or written, for a device or a pipe); on
    // failure says why and leaves nothing. The second half: puts it in place.
    bool finish(std::string& error);
    bool putInPlace(std::string& error);

private:
    static constexpr size_t kBufferBytes = size_t{64} << 10;

    bool writeOut(std::string_view text); // straight to the system, noting a failure
    void closeAndName(); // the system's part of finish(); notes a failure
    void moveIntoPlace(); // the system's part of putInPlace(); notes a failure
    void discard(); // closes, removes the temporary, forgets the file
    void closeAndRemoveTemporary(); // the system's part of discard()

    std::filesystem::path file_; // as named, for messages
    std::filesystem::path target_; // what the temporary is renamed over
    std::filesystem::path temporary_; // empty when written in place
    intptr_t handle_ = -1; // a descriptor or a HANDLE
    int32_t slot_ = -1; // in the list the abnormal-exit cleanup walks
    int32_t keptMode_ = -1; // POSIX: the permissions of the file replaced
    bool vanishes_ = false; // Windows: the temporary goes with its last handle
    bool finished_ = false; // whole, waiting to be put in place
    std::string buffer_;
    std::string failure_; // the first one, as a message
};

// A command's outputs, opened together before anything is written, and put in
// place together: commit() first finishes every one, and only when all are
// whole puts each in its file's place, so that a failure in writing any of
// them leaves every file as it was. (Putting in place is a rename in the
// file's own folder, which fails only when something else has been put where
// the file was since it was opened.) Destroyed uncommitted, it leaves nothing.
class OutputSet {
public:
    // Opens one more output, as OutputFile::open does; it is then `back()`.
    bool open(const std::filesystem::path& file, std::string& error);
    OutputFile& operator[](size_t index)
    {
        return *outputs_[index];
    }
    OutputFile& back()
    {
        return *outputs_.back();
    }
    size_t size() const
    {
        return outputs_.size();
    }
    // On failure says why (the first failure) in `error`.
    bool commit(std::string& error);

private:
    std::vector<std::unique_ptr<OutputFile>> outputs_;
};

// Writes an output whole, as OutputFile does.
bool replaceFile(const std::filesystem::path& file, std::string_view text, std::string& error);

// A folder of its own under the user's temporary folder, made with a random
// name that no other file had (POSIX: mkdtemp, mode 0700), and removed with
// everything in it when destroyed, or when the program dies of a signal or a
// crash once removeScratchFoldersOnAbnormalExit() has been called. It holds a
// hidden file, kScratchOwnerFileName, naming the process that made it, so that
// removeLeftoversOfDeadRuns() can tell a dead run's folder. `path()` is empty
// when it could not be made, and `error()` then says why.
inline constexpr const char* kScratchOwnerFileName = ".mc-owner";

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
    // Writes the file `name` in the folder afresh; false when it cannot.
    bool write(const std::filesystem::path& name, std::string_view text) const;

private:
    std::filesystem::path path_;
    std::string error_;
    int32_t slot_ = -1; // in the list the abnormal-exit cleanup walks
};

// From now on a fatal signal or an interrupt (POSIX), or a crash or Ctrl+C
// (Windows), first removes every scratch folder and every uncommitted
// output's temporary file of this process, then ends the program as it would
// have ended. A crash (a fault, not a signal sent by someone else) while a
// call into the plug-in is noted also prints that call's line on stderr.
void removeScratchFoldersOnAbnormalExit();

// The call into the plug-in under way, for the line a crash prints: noted
// before each call, cleared after. `timeMs` and `locationM` are the train's.
void notePluginCall(const char* exportName, uint32_t frame, int64_t timeMs, double locationM);
void clearPluginCall();
// That line, made with only the work a signal handler may do, into `out`
// (cut to `room` bytes): "the plug-in crashed in Elapse at frame 1234, time
// 20.500 s, location 1234.567 m (signal 11)\n". Its length; 0 when no call
// is noted. `code` is a signal number (POSIX) or an exception code (Windows).
size_t pluginCrashLine(uint32_t code, char* out, size_t room);

// Removes the scratch folders (and, on Windows, the outputs' temporary files)
// that runs killed beyond any handler (SIGKILL, TerminateProcess, a plug-in's
// _exit) left in the user's temporary folder: only folders of this user's that
// hold an owner file of this project's making and whose process no longer
// runs, and never by following a link.
void removeLeftoversOfDeadRuns();
