// Replays each journal given through a fresh copy of a module and says whether
// every frame came out as recorded. Exit status 0 when all are identical.
// Usage: journal_replay_check PLUGIN JOURNAL...
#include <cstdio>
#include <string>

#include "harness/files.h"
#include "harness/journal_replay.h"

int main(int argc, char** argv)
{
    if (argc < 3) {
        std::fprintf(stderr, "usage: journal_replay_check PLUGIN JOURNAL...\n");
        return 2;
    }
    int status = 0;
    for (int k = 2; k < argc; ++k) {
        std::string bytes;
        if (readRegularFile(pathFromUtf8(argv[k]), size_t{1} << 30, bytes) != ReadStatus::Read) {
            std::fprintf(stderr, "%s: cannot read it\n", argv[k]);
            return 2;
        }
        ReplayOutcome outcome;
        std::string error;
        if (!replayJournal(std::move(bytes), pathFromUtf8(argv[1]), outcome, error)) {
            std::fprintf(stderr, "%s: %s\n", argv[k], error.c_str());
            return 2;
        }
        if (outcome.differs) {
            std::printf("%s: frame %llu (call %llu) differs: %s\n", argv[k],
                static_cast<unsigned long long>(outcome.differingFrame),
                static_cast<unsigned long long>(outcome.differingCall), outcome.difference.c_str());
            status = 1;
        } else {
            std::printf("%s: %llu calls, %llu frames identical; %s\n", argv[k],
                static_cast<unsigned long long>(outcome.calls), static_cast<unsigned long long>(outcome.frames),
                outcome.endingText.c_str());
            if (!outcome.identical)
                status = 1;
        }
    }
    return status;
}
