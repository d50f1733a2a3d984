/*
 * Finds and loads the real module, opens a journal for the session and moves finished records from
 * a fixed buffer to the file. attach() must run first, since it works out the file names that
 * start() builds on; start() then opens the journal and writes its header. After that a record is
 * made by reserve, an encoder call and commit, and flush() carries the buffer to disk. All of this
 * shares the one session object, where `used`, `written` and `limit` together decide `room`. Once
 * writing has stopped, reserve returns null and recording ends while forwarding goes on.
 */
#include "recorder/session.h"

#include <cstring>

#include "config/config_keys.h"

#ifndef MC_RECORDER_VERSION
#define MC_RECORDER_VERSION "unknown"
#endif

namespace recorder {

Session session;

namespace {

// The INI files are read into this, outside the frame path.
alignas(64) uint8_t iniBytes[journal::kMaxIniBytes];

#if defined(_WIN32)
constexpr bool kBackslashSeparates = true;
#else
// Elsewhere a backslash is an ordinary character in a file name, and cutting there would split the
// name.
constexpr bool kBackslashSeparates = false;
#endif

// Where the last separator of `path` ends, and where its extension begins.
size_t folderEnd(const NativePath& path)
{
    // One past the last separator: "cab/Foo.so" gives 4. A bare name gives 0, so its folder part
    // is empty.
    size_t end = 0;
    for (size_t i = 0; i < path.length; ++i) {
        if (path.text[i] == '/' || (path.text[i] == '\\' && kBackslashSeparates))
            end = i + 1;
    }
    return end;
}
size_t extensionStart(const NativePath& path)
{
    const size_t folder = folderEnd(path);
    // Stops at the folder's end, so that a dot in a folder name is not taken for an extension:
    // "Foo.so" gives 3, but "v1.2/Foo" gives its full length, 8.
    for (size_t i = path.length; i > folder; --i) {
        if (path.text[i - 1] == '.')
            return i - 1;
    }
    return path.length;
}

void copyPart(NativePath& to, const NativePath& from, size_t begin, size_t end)
{
    to.appendChars(from.text + begin, end - begin);
}

void putTwoDigits(char* at, int32_t value)
{
    // The tens are taken modulo 10, so a whole year leaves its last two digits: 2031 gives 203 %
    // 10 = 3, then 1. Callers pass year / 100 for the first two.
    at[0] = static_cast<char>('0' + value / 10 % 10);
    at[1] = static_cast<char>('0' + value % 10);
}

// The message beside the recorder when the real module cannot be loaded.
void reportMissingModule()
{
    Message text;
    text.add("The MainCircuit recorder could not load the real module ");
    text.add(session.realFile);
    text.add(": ");
    text.add(session.realFailure.text);
    text.add(".\r\nTo record a drive, rename the vehicle's own module to that name and put the recorder "
             "in its place; to stop recording, put the vehicle's module back under its own name.\r\n");
    NativePath file;
    copyPart(file, session.own, 0, extensionStart(session.own));
    file.appendAscii(".recorder-error.txt");
    writeTextFile(file, text.text, text.length);
}

void updateRoom()
{
    // One byte stays back for the SizeLimit marker. With a limit of 100 and 60 written, 39 may
    // still be buffered: 60 + 39 + 1 = 100. The comparison comes first because the unsigned
    // subtraction would wrap around.
    const uint64_t left = session.limit > session.written + 1 ? session.limit - session.written - 1 : 0;
    session.room = session.writing ? static_cast<size_t>(left < kBufferBytes ? left : kBufferBytes) : 0;
}

// Setting room to 0 sends every later reserve to the slow path, which returns null. The file stays
// open; closing it is left to the caller or to finish().
void stopWriting()
{
    session.writing = false;
    session.room = 0;
}

void flush()
{
    if (session.used == 0)
        return;
    if (session.file >= 0 && !writeAll(session.file, session.buffer, session.used, session.writeFailure)) {
        // Say so and go on forwarding: the journal ends where the disk did.
        stopWriting();
        closeFile(session.file);
        // Marks the file as closed, so that finish() does not close the handle a second time.
        session.file = -1;
    }
    session.written += session.used;
    // The buffer is emptied after a failed write too; writing is off by then, so updateRoom leaves
    // the room at 0.
    session.used = 0;
    updateRoom();
}

// The journal's name: the module's with the start time, and a number after
// it when a journal of that name is there already.
bool createJournal(const NativePath& folder, const CivilTime& time, NativePath& file, Message& why)
{
    const size_t stemBegin = folderEnd(session.own);
    char stamp[16];
    std::memcpy(stamp, "-YYYYMMDD-HHMMSS", 16);
    putTwoDigits(stamp + 1, time.year / 100);
    putTwoDigits(stamp + 3, time.year);
    putTwoDigits(stamp + 5, time.month);
    putTwoDigits(stamp + 7, time.day);
    putTwoDigits(stamp + 10, time.hour);
    putTwoDigits(stamp + 12, time.minute);
    putTwoDigits(stamp + 14, time.second);
    // The first try carries no number, the later ones "-2" to "-99". Below ten the units digit
    // moves into the place of the tens, and only two characters are appended.
    for (int32_t copy = 1; copy < 100; ++copy) {
        file = folder;
        copyPart(file, session.own, stemBegin, extensionStart(session.own));
        file.appendChars(stamp, sizeof stamp);
        if (copy > 1) {
            char number[3] = {'-', static_cast<char>('0' + copy / 10), static_cast<char>('0' + copy % 10)};
            if (copy < 10)
                number[1] = number[2];
            file.appendChars(number, copy < 10 ? 2 : 3);
        }
        file.appendAscii(".journal");
        // Tested once after all the appends: an empty path here is taken to mean that the name did
        // not fit.
        if (file.empty()) {
            why.add("the name is too long");
            return false;
        }
        // Creating the file is itself the test for an existing name, so two recorders starting in
        // the same second cannot share a journal. Only Exists leads to another number.
        switch (createNewFile(file, session.file, why)) {
        case Created::Created:
            return true;
        case Created::Exists:
            continue;
        case Created::Refused:
            return false;
        }
    }
    why.add("99 journals of that second are there already");
    return false;
}

void putNote(const Message& note)
{
    if (uint8_t* at = reserve(note.length + 8))
        commit(journal::putNote(at, {note.text, note.length}));
}

} // namespace

void Message::add(const char* more)
{
    // Text that does not fit is cut off silently; one byte is kept for the terminator, so a
    // message holds at most 511 characters.
    while (*more != '\0' && length + 1 < sizeof text)
        text[length++] = *more++;
    text[length] = '\0';
}

void Message::addNumber(uint64_t value)
{
    char digits[24];
    int count = 0;
    // Digits come out lowest first and are reversed below. The loop runs at least once, so 0 gives
    // "0"; the largest 64-bit number has 20 digits and fits.
    do {
        digits[count++] = static_cast<char>('0' + value % 10);
        value /= 10;
    } while (value != 0);
    char reversed[24];
    for (int i = 0; i < count; ++i)
        reversed[i] = digits[count - 1 - i];
    reversed[count] = '\0';
    add(reversed);
}

bool attach()
{
    journal::useFastestScan();
    // The module's own seam names the file it is linked into: here, the recorder.
    platform::moduleFileName(session.own);
    // The real module: the recorder's own name with ".real" before the extension.
    const size_t extension = extensionStart(session.own);
    // "Foo.dll" becomes "Foo.real.dll"; a name without an extension, "Foo", becomes "Foo.real".
    copyPart(session.realFile, session.own, 0, extension);
    session.realFile.appendAscii(".real");
    copyPart(session.realFile, session.own, extension, session.own.length);
    if (session.own.empty() || session.realFile.empty()) {
        session.realFailure.add("the recorder's own file name is unknown or too long");
        reportMissingModule();
        return false;
    }
    if (!fileExists(session.realFile)) {
        session.realFailure.add("the file is not there");
        reportMissingModule();
        return false;
    }
    session.realBytes = fileSize(session.realFile);
#if !defined(_WIN32)
    // At once, while the file is surely there: a host may remove its copy once loaded.
    session.realLoaded = loadModule(session.realFile, session.real, session.realFailure);
    if (!session.realLoaded) {
        reportMissingModule();
        return false;
    }
#endif
    return true;
}

void start()
{
    // Set first, because the function may return early without a journal and must still not run
    // again.
    session.started = true;
#if defined(_WIN32)
    // Not at attach: loading another DLL from within DllMain may deadlock.
    if (!session.realLoaded && !session.own.empty()) {
        session.realLoaded = loadModule(session.realFile, session.real, session.realFailure);
        if (!session.realLoaded)
            reportMissingModule();
    }
#endif
    session.limit = environmentNumber("MAINCIRCUIT_JOURNAL_LIMIT", kDefaultLimitBytes);
    const CivilTime time = utcNow();
    // Beside the module, unless the environment names a folder for journals.
    NativePath folder;
    const bool named = environmentFolder("MAINCIRCUIT_JOURNAL_FOLDER", folder);
    if (!named)
        copyPart(folder, session.own, 0, folderEnd(session.own));
    NativePath file;
    Message besideFailure;
    bool created = !session.own.empty() && !folder.empty() && createJournal(folder, time, file, besideFailure);
    Message fallbackNote;
    if (!created) {
        fallbackNote.add(named ? "the folder MAINCIRCUIT_JOURNAL_FOLDER names, " : "the module's folder ");
        fallbackNote.add(folder);
        fallbackNote.add(" takes no journal (");
        fallbackNote.add(besideFailure.text);
        fallbackNote.add("), so the journal is in the user's folder");
        Message why;
        NativePath user;
        created = userJournalFolder(user) && createJournal(user, time, file, why);
    }
    if (!created)
        return; // nowhere to write: the calls are forwarded all the same
    // updateRoom gives no room while this is false, so it has to be set before the first reserve;
    // the limit must be known by then as well.
    session.writing = true;
    updateRoom();
    session.lastFlush = monotonicMilliseconds();

    char startTime[21];
    std::memcpy(startTime, "YYYY-MM-DDTHH:MM:SSZ", 21);
    putTwoDigits(startTime, time.year / 100);
    putTwoDigits(startTime + 2, time.year);
    putTwoDigits(startTime + 5, time.month);
    putTwoDigits(startTime + 8, time.day);
    putTwoDigits(startTime + 11, time.hour);
    putTwoDigits(startTime + 14, time.minute);
    putTwoDigits(startTime + 17, time.second);
    Message modulePath;
    modulePath.add(session.realFile);
    journal::HeaderFields header;
    header.recorderVersion = MC_RECORDER_VERSION;
    // This asks the real module for its version ahead of the call being recorded, so
    // GetPluginVersion can reach the module before Load does.
    header.moduleVersion = session.realLoaded ? session.real.GetPluginVersion() : 0;
    header.moduleBytes = session.realBytes;
    header.modulePath = {modulePath.text, modulePath.length};
    // Twenty characters, without the terminator that the array also holds.
    header.startTime = {startTime, 20};
    if (uint8_t* at = reserve(64 + header.recorderVersion.size() + modulePath.length))
        commit(journal::putHeader(at, header));
    if (fallbackNote.length > 0)
        putNote(fallbackNote);
    if (!session.realLoaded) {
        Message note;
        note.add("the real module ");
        note.add(session.realFile);
        note.add(" could not be loaded (");
        note.add(session.realFailure.text);
        note.add("): no call reached it");
        putNote(note);
    }
    // Puts the header and notes on disk at once instead of waiting for the first timed flush.
    flush();
}

// The slow path of reserve. A size larger than the whole buffer is not refused: the caller gets
// the start of the emptied buffer and must send the excess to the file itself, as recordIniFiles
// does.
uint8_t* reserveAfterFlush(size_t size)
{
    if (!session.writing)
        return nullptr;
    if (session.used + size > kBufferBytes)
        flush();
    // One byte kept back for the marker.
    if (session.written + session.used + size + 1 > session.limit) {
        // The byte that updateRoom held back is spent here, so a reader can tell a journal that
        // reached its limit from one that was cut off.
        session.buffer[session.used++] = static_cast<uint8_t>(journal::Tag::SizeLimit);
        flush();
        stopWriting();
        return nullptr;
    }
    // The flush above may have failed and ended the writing.
    if (!session.writing)
        return nullptr;
    updateRoom();
    return session.buffer + session.used;
}

void afterFrameSlow()
{
    if (!session.writing)
        return;
    if (session.used >= kFlushAt) {
        flush();
        session.lastFlush = monotonicMilliseconds();
        return;
    }
    // The clock every sixteenth frame, a quarter of a second at 60 frames a second.
    if (++session.framesSinceClock < 16)
        return;
    session.framesSinceClock = 0;
    const uint64_t now = monotonicMilliseconds();
    if (now - session.lastFlush >= kFlushEveryMilliseconds) {
        flush();
        session.lastFlush = now;
    }
}

void recordIniFiles()
{
    // The index is also cast to IniFileId below, so the order here has to match that enumeration.
    static const char* const names[] = {kCabOptionsFileName, kTrainLayoutFileName};
    for (int k = 0; k < 2; ++k) {
        if (!session.writing)
            return;
        NativePath file;
        copyPart(file, session.own, 0, folderEnd(session.own));
        file.appendAscii(names[k]);
        size_t size = 0;
        const Read read = readSmallFile(file, iniBytes, sizeof iniBytes, size);
        const journal::IniFileState found = read == Read::Read ? journal::IniFileState::Present
            : read == Read::Missing                            ? journal::IniFileState::Missing
                                                               : journal::IniFileState::Unreadable;
        // The head in the buffer, the bytes straight after it.
        uint8_t* at = reserve(16 + size);
        if (at == nullptr)
            return;
        at = journal::putIniFileHead(at, static_cast<journal::IniFileId>(k), found, size);
        // The reservation covered head and content for the limit, but not necessarily for the
        // buffer. Content that does not fit goes straight to the file, after a flush that puts its
        // head there first.
        if (size <= kBufferBytes - (at - session.buffer)) {
            std::memcpy(at, iniBytes, size);
            commit(at + size);
        } else {
            commit(at);
            flush();
            if (session.writing && !writeAll(session.file, iniBytes, size, session.writeFailure)) {
                stopWriting();
                closeFile(session.file);
                session.file = -1;
            }
            // These bytes bypassed the buffer, so they are counted here; the room that flush
            // worked out did not include them.
            session.written += size;
            updateRoom();
        }
    }
}

void flushNow()
{
    if (!session.writing)
        return;
    flush();
    session.lastFlush = monotonicMilliseconds();
}

void finish()
{
    // Reaching the size limit stops the writing but leaves the file open, so it is closed here. If
    // no journal was opened, the handle is -1 and nothing happens.
    if (!session.writing) {
        if (session.file >= 0)
            closeFile(session.file);
        session.file = -1;
        return;
    }
    if (uint8_t* at = reserve(1))
        commit(journal::putCall(at, journal::Tag::Closed));
    flush();
    stopWriting();
    if (session.file >= 0)
        closeFile(session.file);
    session.file = -1;
}

} // namespace recorder
