// Journals damaged as the tests need them: one recorded output changed, a
// record made one of no known kind, the format version raised.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "journal/format.h"
#include "journal/reader.h"

// Changes the last byte of a Returned record that lists panel changes, in a
// frame past `after` followed at once by the next frame: one recorded value
// off by its last bits. False when the session has no such frame; `frame` is
// the frame changed.
inline bool changeRecordedPanelValue(
    std::string& bytes, const journal::Session& session, uint64_t after, uint64_t& frame)
{
    for (size_t k = 0; k + 1 < session.calls.size(); ++k) {
        const journal::Call& call = session.calls[k];
        if (call.kind != journal::Tag::Elapse || call.frame <= after || call.panelOut.empty()
            || session.calls[k + 1].kind != journal::Tag::Elapse)
            continue;
        const size_t lastByte = session.calls[k + 1].offset - 1;
        if (static_cast<uint8_t>(bytes[lastByte]) >= 0x80)
            return false;
        bytes[lastByte] = static_cast<char>(bytes[lastByte] ^ 2);
        frame = call.frame;
        return true;
    }
    return false;
}

// Makes the first call record after frame `after` one of a kind no recorder
// writes; false when there is none. `frame` is the last frame before it.
inline bool damageCallRecord(std::string& bytes, const journal::Session& session, uint64_t after, uint64_t& frame)
{
    for (const journal::Call& call : session.calls) {
        if (call.kind == journal::Tag::Elapse && call.frame > after) {
            bytes[call.offset] = 0x30;
            frame = call.frame;
            return true;
        }
    }
    return false;
}

// A journal's first bytes with the format version one above this reader's.
inline std::string newerFormatJournal()
{
    std::string bytes(reinterpret_cast<const char*>(journal::kMagic), sizeof journal::kMagic);
    bytes += static_cast<char>(journal::kFormatVersion + 1);
    return bytes;
}
