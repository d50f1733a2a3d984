/*
 * Turns the bytes of a journal back into calls by undoing the encoder's differences. Reader::open
 * checks the mark, version and header; each Reader::next then passes over notes and INI files
 * until it has a call or a reason to stop. Every record is read through a Cursor of its own, and
 * the reader's position moves on only when the record was whole. The state, handles and arrays of
 * the last records stay in the reader, since each record holds only changes against them, so
 * records must be read in order from the start. readSession runs all this to the end.
 */
#include "journal/reader.h"

#include <bit>
#include <cstring>

namespace journal {

namespace {

// Reading from the bytes with a bound: every read past the end sets `short_`,
// a value no recorder writes sets `damage` to what it is.
struct Cursor {
    const std::string& bytes;
    // Never beyond bytes.size(): byte() and text() advance it only over bytes that are there.
    size_t at;
    // Both marks stay once set, so a run of reads can be checked once at its end.
    bool short_ = false;
    const char* damage = nullptr;

    bool failed() const
    {
        return short_ || damage != nullptr;
    }

    bool more() const
    {
        return at < bytes.size();
    }
    uint8_t byte()
    {
        if (at >= bytes.size()) {
            short_ = true;
            return 0;
        }
        return static_cast<uint8_t>(bytes[at++]);
    }
    // Seven bits a byte, the lowest first, the high bit meaning that more follow: 0xac 0x02 gives
    // 0x2c + (2 << 7) = 300. A read that runs short gives 0.
    uint64_t varint()
    {
        uint64_t value = 0;
        for (int shift = 0; shift < 70; shift += 7) {
            const uint8_t b = byte();
            if (short_)
                return 0;
            if (shift < 64)
                value |= static_cast<uint64_t>(b & 0x7f) << shift;
            if ((b & 0x80) == 0)
                return value;
        }
        return value;
    }
    // Undoes zigzag, where the lowest bit carries the sign: 0, 1, 2, 3 become 0, -1, 1, -2. For 3
    // that is 1 ^ -1 = -2.
    int64_t signedVarint()
    {
        const uint64_t value = varint();
        return static_cast<int64_t>(value >> 1) ^ -static_cast<int64_t>(value & 1);
    }
    // The inverse of putStep, wrapping at 32 bits: from 5, a step of -2 adds 0xfffffffe and gives
    // 3. After a short read the step is 0 and `before` comes back unchanged.
    uint32_t step(uint32_t before)
    {
        return before + static_cast<uint32_t>(signedVarint());
    }
    std::string text(size_t limit)
    {
        const uint64_t size = varint();
        if (short_)
            return {};
        // Longer than any recorder writes: damage, even where the bytes run out before it ends.
        if (size > limit) {
            damage = "a text longer than any the recorder writes";
            return {};
        }
        // Compared with what is left rather than by adding to `at`; since `at` never passes the
        // end, the subtraction cannot wrap.
        if (size > bytes.size() - at) {
            short_ = true;
            return {};
        }
        std::string out = bytes.substr(at, size);
        at += size;
        return out;
    }
};

// For the header's texts and the notes; the contents of INI files have kMaxIniBytes instead.
constexpr size_t kMaxText = 1 << 16;

// A change list as putChanges writes it, applied to `memory`.
bool readChanges(Cursor& in, Array& memory, std::vector<ArrayChange>& changes)
{
    // Stored less one, so that a full list of 256 fits in a byte. An empty list cannot be written;
    // the record's flags say whether there is a list at all.
    const int32_t count = in.byte() + 1;
    // The index after the last changed entry, from which the next gap counts: changes at 3 and 10
    // are stored as gaps 3 and 6.
    int64_t next = 0;
    for (int32_t n = 0; n < count && !in.short_; ++n) {
        const uint64_t skip = in.varint();
        if (in.short_)
            return false;
        // Compared unsigned: a skip that wraps round would index before the array.
        if (skip >= static_cast<uint64_t>(kArraySize - next)) {
            in.damage = "an array index beyond the 256 entries";
            return false;
        }
        const int64_t index = next + static_cast<int64_t>(skip);
        const int32_t value = static_cast<int32_t>(in.step(static_cast<uint32_t>(memory[index])));
        memory[index] = value;
        changes.push_back({static_cast<int32_t>(index), value});
        next = index + 1;
    }
    // Reached also when the last value ran short, so true does not mean a whole list: the callers
    // still ask the cursor.
    return true;
}

// What the cursor met kept in `damage`; true when it read its record whole.
bool succeeded(const Cursor& in, const char*& damage)
{
    if (in.damage != nullptr)
        damage = in.damage;
    return !in.failed();
}

std::string damagedText(size_t at, const char* damage)
{
    return "the record at byte " + std::to_string(at) + " is damaged (" + damage + ")";
}

} // namespace

const char* callName(Tag call)
{
    // In the order of Tag, which starts at 1: Elapse is 6 and finds names[5]. A call added to the
    // enum needs its name at the same place here.
    static const char* const names[]
        = {"Load", "Dispose", "GetPluginVersion", "SetVehicleSpec", "Initialize", "Elapse", "SetPower", "SetBrake",
            "SetReverser", "KeyDown", "KeyUp", "HornBlow", "DoorOpen", "DoorClose", "SetSignal", "SetBeaconData"};
    const uint8_t tag = static_cast<uint8_t>(call);
    return isCall(tag) ? names[tag - static_cast<uint8_t>(Tag::Load)] : "(not a call)";
}

const char* iniFileName(IniFileId file)
{
    return file == IniFileId::CabOptions ? "OLM_CT.ini" : "MainCircuit.ini";
}

bool Reader::open(std::string bytes, std::string& error)
{
    *this = Reader{};
    bytes_ = std::move(bytes);
    if (bytes_.size() < sizeof kMagic || std::memcmp(bytes_.data(), kMagic, sizeof kMagic) != 0) {
        error = "not a journal of the MainCircuit recorder (its first bytes are not the journal's mark)";
        return false;
    }
    Cursor in{bytes_, sizeof kMagic};
    const uint64_t version = in.varint();
    // The version checks ask for short_ first, because a read past the end gives 0 and would pass
    // for version 0. A newer version is refused before anything more is read, as its header may be
    // laid out differently.
    if (!in.short_ && version > kFormatVersion) {
        error = "the journal is in format version " + std::to_string(version) + ", newer than this reader's "
            + std::to_string(kFormatVersion) + ": read it with a newer plugin-host";
        return false;
    }
    if (!in.short_ && version == 0) {
        error = "the journal names format version 0, which no recorder writes";
        return false;
    }
    header_.formatVersion = static_cast<uint32_t>(version);
    // byte() has to come first in the condition: it is what sets short_ when the journal ends
    // here, and that case is left to the report below.
    if (in.byte() != kHeaderTag && !in.short_) {
        error = "the journal has no header record after its format version";
        return false;
    }
    header_.recorderVersion = in.text(kMaxText);
    header_.moduleVersion = static_cast<int32_t>(in.signedVarint());
    header_.moduleBytes = in.varint();
    header_.modulePath = in.text(kMaxText);
    header_.startTime = in.text(kMaxText);
    // Damage goes before shortness, since a text with an impossible length is not skipped and what
    // is read after it may well run out too.
    if (in.damage != nullptr) {
        error = std::string("the journal's header is damaged (") + in.damage + ")";
        return false;
    }
    if (in.short_) {
        error = "the journal stops inside its header: nothing of the session was written";
        return false;
    }
    at_ = in.at;
    return true;
}

// Once the status is no longer Reading, next() gives no more calls, and this message stays as the
// explanation.
void Reader::finish(Status status, std::string message)
{
    status_ = status;
    message_ = std::move(message);
}

Step Reader::next(Call& call)
{
    // readElapse can finish the reading and still deliver its call; the end then shows here, at
    // the following request.
    if (status_ != Status::Reading)
        return Step::Finished;
    const std::string afterFrames = ", after " + std::to_string(frames_) + " complete frames";
    while (true) {
        // An orderly end returns at its Closed or SizeLimit record, so running out of bytes
        // between records means that the session broke off.
        if (at_ >= bytes_.size()) {
            finish(Status::Truncated,
                "the journal ends without its closing record" + afterFrames + " (the session did not end in order)");
            return Step::Finished;
        }
        const size_t start = at_;
        Cursor in{bytes_, at_};
        const uint8_t tag = in.byte();
        bool known = true;
        if (tag == static_cast<uint8_t>(Tag::Note)) {
            std::string text = in.text(kMaxText);
            if (!in.failed())
                notes_.push_back(std::move(text));
        } else if (tag == static_cast<uint8_t>(Tag::IniFile)) {
            // Past the tag, because readIniFile and readCall start cursors of their own at at_.
            at_ = in.at;
            if (!readIniFile(pendingFiles_)) {
                if (damage_ != nullptr)
                    finish(Status::Damaged, damagedText(start, damage_) + afterFrames);
                else
                    finish(Status::Truncated,
                        "the journal stops in the middle of an INI file at byte " + std::to_string(start)
                            + afterFrames);
                return Step::Finished;
            }
            continue;
        } else if (tag == static_cast<uint8_t>(Tag::SizeLimit)) {
            finish(Status::Limited, "the recorder reached its size limit" + afterFrames + " and recorded no more");
            return Step::Finished;
        } else if (tag == static_cast<uint8_t>(Tag::Closed)) {
            finish(Status::Ended, "the session ended in order" + afterFrames);
            return Step::Finished;
        } else if (isCall(tag)) {
            call = Call{};
            // The offset is that of the tag byte, and numbers count from 0. Notes and INI files
            // take no number.
            call.offset = start;
            call.number = calls_;
            at_ = in.at;
            if (!readCall(tag, call)) {
                if (status_ == Status::Reading && damage_ != nullptr)
                    finish(Status::Damaged, damagedText(start, damage_) + afterFrames);
                else if (status_ == Status::Reading)
                    finish(Status::Truncated,
                        "the journal stops in the middle of a record at byte " + std::to_string(start) + afterFrames
                            + " (the session did not end in order)");
                // `call` may be partly filled here; only Step::Call makes it valid.
                return Step::Finished;
            }
            ++calls_;
            return Step::Call;
        } else {
            known = false;
        }
        if (!known) {
            finish(Status::Damaged,
                "byte " + std::to_string(start) + " begins a record of unknown kind " + std::to_string(tag)
                    + afterFrames);
            return Step::Finished;
        }
        // Only a note gets this far; every other kind has returned or continued above.
        if (in.damage != nullptr) {
            damage_ = in.damage;
            finish(Status::Damaged, damagedText(start, damage_) + afterFrames);
            return Step::Finished;
        }
        if (in.short_) {
            finish(Status::Truncated,
                "the journal stops in the middle of a note at byte " + std::to_string(start) + afterFrames);
            return Step::Finished;
        }
        at_ = in.at;
    }
}

bool Reader::readIniFile(std::vector<IniFile>& files)
{
    Cursor in{bytes_, at_};
    IniFile file;
    const uint8_t id = in.byte();
    const uint8_t found = in.byte();
    // Checked before the casts below are relied on. A short read gives zeros, which would look
    // valid, so it is left to succeeded().
    if (!in.short_
        && (id > static_cast<uint8_t>(IniFileId::TrainLayout)
            || found > static_cast<uint8_t>(IniFileState::Unreadable)))
        in.damage = "an INI file record of a file or a state no recorder writes";
    file.file = static_cast<IniFileId>(id);
    file.found = static_cast<IniFileState>(found);
    file.bytes = in.text(kMaxIniBytes);
    if (!succeeded(in, damage_))
        return false;
    at_ = in.at;
    // Kept until the next Load or Initialize takes it, which is the call the file was read for.
    files.push_back(std::move(file));
    return true;
}

bool Reader::readCall(uint8_t tag, Call& call)
{
    call.kind = static_cast<Tag>(tag);
    Cursor in{bytes_, at_};
    switch (call.kind) {
    case Tag::Load:
    case Tag::Initialize:
        call.files = std::move(pendingFiles_);
        // A moved-from vector need not be empty, and leftovers would show up again at the next
        // Load or Initialize.
        pendingFiles_.clear();
        break;
    case Tag::GetPluginVersion:
    case Tag::SetPower:
    case Tag::SetBrake:
    case Tag::SetReverser:
    case Tag::KeyDown:
    case Tag::KeyUp:
        call.value = static_cast<int32_t>(in.signedVarint());
        break;
    case Tag::SetBeaconData:
        call.beacon.type = static_cast<int32_t>(in.signedVarint());
        call.beacon.unused1 = static_cast<int32_t>(in.signedVarint());
        call.beacon.unused2 = static_cast<int32_t>(in.signedVarint());
        call.beacon.payload = static_cast<int32_t>(in.signedVarint());
        break;
    case Tag::Elapse:
        return readElapse(call);
    // The remaining calls are a tag and nothing more, so the untouched cursor counts as a success.
    default:
        break;
    }
    if (!succeeded(in, damage_))
        return false;
    at_ = in.at;
    return true;
}

// Reads in the order putElapseWith writes: flags, time, the byte of changed readings, location,
// speed, further readings, then the two change lists.
bool Reader::readElapse(Call& call)
{
    Cursor in{bytes_, at_};
    const uint8_t flags = in.byte();
    // A copy, so that state_ keeps the previous frame, against which all the differences are
    // taken, until the record proves whole.
    TrainState state = state_;
    state.time = static_cast<int32_t>(state_.time + in.signedVarint());
    const uint8_t changed = in.byte();
    // The location is stored as the change of its change, on bit patterns. For patterns 100, 110,
    // 120, 120 after a step of 0 to 100, the records hold 10 - 0, then 0, then no value with bit 0
    // clear. A clear bit means a step of 0, which is also what the next frame is measured against.
    uint64_t step = 0;
    if (changed & 1)
        step = locationStep_ + static_cast<uint64_t>(in.signedVarint());
    // Unsigned addition on the bit pattern, not on the number, so the recorded double comes back
    // exactly, without rounding.
    state.location = std::bit_cast<double>(std::bit_cast<uint64_t>(state_.location) + step);
    if (changed & 2)
        state.speed = std::bit_cast<float>(in.step(std::bit_cast<uint32_t>(state_.speed)));
    // Bits 2 to 7 of `changed`, one for each further reading.
    for (int k = 0; k < 6; ++k) {
        if (changed & (4 << k))
            state.further[k] = std::bit_cast<float>(in.step(std::bit_cast<uint32_t>(state_.further[k])));
    }
    call.panelNull = (flags & kPanelNull) != 0;
    call.soundNull = (flags & kSoundNull) != 0;
    // Applied straight to the kept arrays: a failure here ends the reading, so a half-applied list
    // is never built upon.
    if ((flags & kPanelChanges) && !readChanges(in, panel_, call.panelIn))
        return succeeded(in, damage_); // false: the list stopped short or was damaged
    if ((flags & kSoundChanges) && !readChanges(in, sound_, call.soundIn))
        return succeeded(in, damage_);
    if (!succeeded(in, damage_))
        return false;
    at_ = in.at;
    state_ = state;
    locationStep_ = step;
    call.state = state;
    call.panel = panel_;
    call.sound = sound_;
    call.frame = frames_;
    // Stands for the frames whose Returned record is absent or broken; readReturned replaces it
    // when it succeeds.
    call.panelAfter = panel_;
    call.soundAfter = sound_;
    // What the module returned follows at once, unless the session stopped inside the frame.
    if (at_ < bytes_.size() && static_cast<uint8_t>(bytes_[at_]) == static_cast<uint8_t>(Tag::Returned)) {
        const size_t start = at_;
        ++at_;
        if (!readReturned(call)) {
            // Back to the tag of the broken record, and its partial changes dropped, so that the
            // call shows only what the host handed over.
            at_ = start;
            call.panelOut.clear();
            call.soundOut.clear();
            if (damage_ != nullptr)
                finish(Status::Damaged,
                    damagedText(start, damage_) + ", after " + std::to_string(frames_) + " complete frames");
            else
                finish(Status::Truncated,
                    "the journal stops in the middle of what the module returned from frame " + std::to_string(frames_)
                        + ", after " + std::to_string(frames_) + " complete frames (the session did not end in order)");
            call.returned = false;
            // True although the reading is finished: the Elapse itself was whole and is still
            // worth delivering.
            return true;
        }
        call.returned = true;
        // Only a frame with its Returned record counts as complete. At the end of the bytes or
        // before a SizeLimit the count stays, and the next next() reports why the journal stopped.
        ++frames_;
    } else if (at_ < bytes_.size() && static_cast<uint8_t>(bytes_[at_]) != static_cast<uint8_t>(Tag::SizeLimit)) {
        // The recorder writes what the module returned at once, unless its limit or the end came first.
        damage_ = "an Elapse without what the module returned";
        finish(Status::Damaged, damagedText(at_, damage_) + ", after " + std::to_string(frames_) + " complete frames");
    }
    return true;
}

bool Reader::readReturned(Call& call)
{
    Cursor in{bytes_, at_};
    const uint8_t flags = in.byte();
    HandleSet handles = handles_;
    // In the order of the flag bits, as in putHandles: flags of 0x12 mean a new power value and a
    // panel change list.
    int32_t* const fields[4] = {&handles.brake, &handles.power, &handles.reverser, &handles.extraValue};
    for (int k = 0; k < 4; ++k) {
        if (flags & (1 << k))
            *fields[k] = static_cast<int32_t>(in.step(static_cast<uint32_t>(*fields[k])));
    }
    // Copies that already hold the host's changes of this frame, since the module's changes were
    // taken against the arrays as it received them. The members change only when the whole record
    // is read.
    Array panel = panel_;
    Array sound = sound_;
    if ((flags & kReturnedPanelChanges) && !readChanges(in, panel, call.panelOut))
        return succeeded(in, damage_); // false: the list stopped short or was damaged
    if ((flags & kReturnedSoundChanges) && !readChanges(in, sound, call.soundOut))
        return succeeded(in, damage_);
    if (!succeeded(in, damage_))
        return false;
    at_ = in.at;
    handles_ = handles;
    panel_ = panel;
    sound_ = sound;
    call.handles = handles;
    call.panelAfter = panel;
    call.soundAfter = sound;
    return true;
}

// False only when the header cannot be read, and then `session` is untouched. A journal that is
// cut off or damaged later still gives true, with the calls up to there and the reason in status
// and message.
bool readSession(std::string bytes, Session& session, std::string& error)
{
    Reader reader;
    if (!reader.open(std::move(bytes), error))
        return false;
    session = Session{};
    session.header = reader.header();
    Call call;
    while (reader.next(call) == Step::Call)
        session.calls.push_back(std::move(call));
    session.status = reader.status();
    session.message = reader.message();
    session.notes = reader.notes();
    return true;
}

} // namespace journal
