// Writes a damaged copy of a journal, for the tests of `plugin-host replay`.
// Usage: journal_edit changed IN OUT   (one recorded panel value changed past
//                                       frame 1000; prints the frame)
//        journal_edit damaged IN OUT   (the frame after 1000 a record of no known kind)
//        journal_edit newer OUT        (a journal of a newer format version)
#include <cstdio>
#include <string>

#include "harness/files.h"
#include "tests/recorder/journal_damage.h"

int main(int argc, char** argv)
{
    const std::string mode = argc > 1 ? argv[1] : "";
    if (mode == "newer" && argc == 3)
        return writeWholeFile(pathFromUtf8(argv[2]), newerFormatJournal()) ? 0 : 1;
    if ((mode != "changed" && mode != "damaged") || argc != 4) {
        std::fprintf(stderr, "usage: journal_edit changed|damaged IN OUT | journal_edit newer OUT\n");
        return 2;
    }
    std::string bytes;
    journal::Session session;
    std::string error;
    if (readRegularFile(pathFromUtf8(argv[2]), size_t{1} << 30, bytes) != ReadStatus::Read
        || !journal::readSession(bytes, session, error)) {
        std::fprintf(stderr, "%s: cannot read it as a journal %s\n", argv[2], error.c_str());
        return 1;
    }
    uint64_t frame = 0;
    const bool edited = mode == "changed" ? changeRecordedPanelValue(bytes, session, 1000, frame)
                                          : damageCallRecord(bytes, session, 1000, frame);
    if (!edited || !writeWholeFile(pathFromUtf8(argv[3]), bytes)) {
        std::fprintf(stderr, "%s: no frame to change\n", argv[2]);
        return 1;
    }
    std::printf("%llu\n", static_cast<unsigned long long>(frame));
    return 0;
}
