// The journal's frame records straight from the encoder: every entry of both
// arrays changed in turn by the host and by the module, null arrays, the
// readings and the handles moving one at a time. Both ways of scanning the
// arrays must write the same bytes, and the reader must get back every frame
// and tell a damaged record from one cut short.
#include <gtest/gtest.h>

#include <cstring>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "journal/encoder.h"
#include "journal/reader.h"

namespace {

using journal::Array;

// One frame as the host and the module make it.
struct Frame {
    TrainState state{};
    bool panelNull = false;
    bool soundNull = false;
    Array panelIn{}, soundIn{}; // as the module receives them (as it left them, when null)
    HandleSet handles{};
    Array panelAfter{}, soundAfter{}; // as the module leaves them
};

// A change at position `at` of the two arrays taken end to end.
void change(Array& panel, Array& sound, int32_t at, int32_t value)
{
    (at < journal::kArraySize ? panel[at] : sound[at - journal::kArraySize]) = value;
}

std::vector<Frame> frames()
{
    std::vector<Frame> out;
    Frame frame;
    frame.state.location = 125.0;
    const int32_t positions = 2 * journal::kArraySize;
    // Each position changed once by the host and once by the module, then
    // frames that change every entry at once, then frames that change nothing.
    for (int32_t f = 0; f < positions + 8; ++f) {
        frame.state.time += 16 + f % 2;
        if (f % 3 != 0)
            frame.state.location += 0.25 * (f % 5);
        if (f % 5 == 0)
            frame.state.speed += 0.5f;
        if (f % 7 == 0)
            frame.state.further[f / 7 % 6] += 1.0f;
        frame.panelNull = f % 37 == 36;
        frame.soundNull = f % 41 == 40;
        Array panel = frame.panelAfter;
        Array sound = frame.soundAfter;
        if (f < positions) {
            change(panel, sound, f, f + 1);
        } else if (f < positions + 2) {
            for (int32_t at = 0; at < positions; ++at)
                change(panel, sound, at, -at - f);
        }
        // A null array is not handed over: the host's change to it waits.
        frame.panelIn = frame.panelNull ? frame.panelAfter : panel;
        frame.soundIn = frame.soundNull ? frame.soundAfter : sound;
        if (f % 11 == 0)
            (&frame.handles.brake)[f / 11 % 4] += f % 2 == 0 ? 3 : -5;
        panel = frame.panelIn;
        sound = frame.soundIn;
        if (f < positions) {
            change(panel, sound, positions - 1 - f, 7 * f - 1000);
        } else if (f >= positions + 2 && f < positions + 4) {
            for (int32_t at = 0; at < positions; ++at)
                change(panel, sound, at, at * f);
        }
        if (!frame.panelNull)
            frame.panelAfter = panel;
        if (!frame.soundNull)
            frame.soundAfter = sound;
        out.push_back(frame);
    }
    return out;
}

// The journal the recorder would write of `drive`, scanning the arrays with `scan`.
std::string encode(journal::Scan scan, const std::vector<Frame>& drive)
{
    journal::useScan(scan);
    auto memory = std::make_unique<journal::EncoderState>();
    std::vector<uint8_t> bytes(256 + drive.size() * 2 * journal::kMaxFrameRecordBytes);
    journal::HeaderFields header;
    header.recorderVersion = "test";
    header.modulePath = "MainCircuit.real.so";
    header.startTime = "2026-12-31T05:00:00Z";
    uint8_t* at = journal::putHeader(bytes.data(), header);
    // The arrays live at the host; the module writes into them.
    Array panel{};
    Array sound{};
    for (const Frame& frame : drive) {
        if (!frame.panelNull)
            panel = frame.panelIn;
        if (!frame.soundNull)
            sound = frame.soundIn;
        int32_t* const panelPassed = frame.panelNull ? nullptr : panel.data();
        int32_t* const soundPassed = frame.soundNull ? nullptr : sound.data();
        at = journal::putElapse(at, *memory, frame.state, panelPassed, soundPassed);
        if (!frame.panelNull)
            panel = frame.panelAfter;
        if (!frame.soundNull)
            sound = frame.soundAfter;
        at = journal::putReturned(at, *memory, frame.handles, panelPassed, soundPassed);
    }
    at = journal::putCall(at, journal::Tag::Closed);
    journal::useFastestScan();
    return std::string(reinterpret_cast<const char*>(bytes.data()), static_cast<size_t>(at - bytes.data()));
}

bool sameState(const TrainState& a, const TrainState& b)
{
    return std::memcmp(&a, &b, sizeof a) == 0;
}

void expectReadsBack(const std::string& bytes, const std::vector<Frame>& drive)
{
    journal::Reader reader;
    std::string error;
    ASSERT_TRUE(reader.open(bytes, error)) << error;
    journal::Call call;
    for (size_t f = 0; f < drive.size(); ++f) {
        ASSERT_EQ(reader.next(call), journal::Step::Call) << "frame " << f << ": " << reader.message();
        const Frame& frame = drive[f];
        ASSERT_EQ(call.kind, journal::Tag::Elapse) << "frame " << f;
        EXPECT_TRUE(call.returned) << "frame " << f;
        EXPECT_TRUE(sameState(call.state, frame.state)) << "frame " << f;
        EXPECT_EQ(call.panelNull, frame.panelNull) << "frame " << f;
        EXPECT_EQ(call.soundNull, frame.soundNull) << "frame " << f;
        EXPECT_EQ(call.panel, frame.panelIn) << "frame " << f;
        EXPECT_EQ(call.sound, frame.soundIn) << "frame " << f;
        EXPECT_EQ(std::memcmp(&call.handles, &frame.handles, sizeof frame.handles), 0) << "frame " << f;
        EXPECT_EQ(call.panelAfter, frame.panelAfter) << "frame " << f;
        EXPECT_EQ(call.soundAfter, frame.soundAfter) << "frame " << f;
    }
    EXPECT_EQ(reader.next(call), journal::Step::Finished);
    EXPECT_EQ(reader.status(), journal::Status::Ended) << reader.message();
}

TEST(JournalEncoder, Sse2ScanRecordsEveryChangeOfEitherArray)
{
    const std::vector<Frame> drive = frames();
    expectReadsBack(encode(journal::Scan::Sse2, drive), drive);
}

TEST(JournalEncoder, Avx2ScanWritesTheSameBytesAsSse2)
{
    if (!cpuSupportsAvx2())
        GTEST_SKIP() << "no AVX2 on this processor";
    const std::vector<Frame> drive = frames();
    const std::string sse2 = encode(journal::Scan::Sse2, drive);
    const std::string avx2 = encode(journal::Scan::Avx2, drive);
    EXPECT_EQ(avx2.size(), sse2.size());
    EXPECT_TRUE(avx2 == sse2) << "the two scans' journals differ";
    expectReadsBack(avx2, drive);
}

// Each call as the recorder writes it, with the name the reader gives it:
// the export's name, so that dumps and summaries name the call the host made.
struct CallCase {
    journal::Tag tag;
    const char* name;
};
constexpr CallCase kCalls[] = {
    {journal::Tag::Load, "Load"},
    {journal::Tag::Dispose, "Dispose"},
    {journal::Tag::GetPluginVersion, "GetPluginVersion"},
    {journal::Tag::SetVehicleSpec, "SetVehicleSpec"},
    {journal::Tag::Initialize, "Initialize"},
    {journal::Tag::Elapse, "Elapse"},
    {journal::Tag::SetPower, "SetPower"},
    {journal::Tag::SetBrake, "SetBrake"},
    {journal::Tag::SetReverser, "SetReverser"},
    {journal::Tag::KeyDown, "KeyDown"},
    {journal::Tag::KeyUp, "KeyUp"},
    {journal::Tag::HornBlow, "HornBlow"},
    {journal::Tag::DoorOpen, "DoorOpen"},
    {journal::Tag::DoorClose, "DoorClose"},
    {journal::Tag::SetSignal, "SetSignal"},
    {journal::Tag::SetBeaconData, "SetBeaconData"},
};

TEST(JournalEncoder, EveryCallReadsBackAsTheTagItWasWrittenWith)
{
    auto memory = std::make_unique<journal::EncoderState>();
    std::vector<uint8_t> bytes(256 + 2 * journal::kMaxFrameRecordBytes + std::size(kCalls) * 32);
    uint8_t* at = journal::putHeader(bytes.data(), journal::HeaderFields{});
    int32_t value = 0;
    for (const CallCase& call : kCalls) {
        // A note between the calls is no call of its own.
        at = journal::putNote(at, call.name);
        switch (call.tag) {
        case journal::Tag::Elapse: {
            Array panel{}, sound{};
            at = journal::putElapse(at, *memory, TrainState{}, panel.data(), sound.data());
            at = journal::putReturned(at, *memory, HandleSet{}, panel.data(), sound.data());
            break;
        }
        case journal::Tag::SetBeaconData:
            at = journal::putBeacon(at, BeaconReport{});
            break;
        case journal::Tag::GetPluginVersion:
        case journal::Tag::SetPower:
        case journal::Tag::SetBrake:
        case journal::Tag::SetReverser:
        case journal::Tag::KeyDown:
        case journal::Tag::KeyUp:
            at = journal::putCall(at, call.tag, ++value);
            break;
        default:
            at = journal::putCall(at, call.tag);
            break;
        }
    }
    at = journal::putCall(at, journal::Tag::Closed);
    journal::Session session;
    std::string error;
    ASSERT_TRUE(journal::readSession(
        std::string(reinterpret_cast<const char*>(bytes.data()), static_cast<size_t>(at - bytes.data())), session,
        error))
        << error;
    EXPECT_EQ(session.status, journal::Status::Ended) << session.message;
    EXPECT_EQ(session.notes.size(), std::size(kCalls));
    ASSERT_EQ(session.calls.size(), std::size(kCalls));
    for (size_t k = 0; k < std::size(kCalls); ++k) {
        EXPECT_EQ(session.calls[k].kind, kCalls[k].tag) << kCalls[k].name;
        EXPECT_STREQ(journal::callName(session.calls[k].kind), kCalls[k].name);
    }
}

std::string varint(uint64_t value)
{
    uint8_t bytes[10];
    return std::string(
        reinterpret_cast<const char*>(bytes), static_cast<size_t>(journal::putVarint(bytes, value) - bytes));
}

// An Elapse 16 ms on that changes one panel entry, `skip` entries after the first.
std::string elapseChanging(const std::string& skip)
{
    return std::string("\x06\x04") + varint(32) + std::string(2, '\0') + skip + varint(2);
}
const std::string kReturnedNothing("\x20\x00", 2);
const std::string kClosed("\x24");

struct RecordCase {
    const char* name;
    std::string records; // after the header and a Load
    journal::Status status;
};
const RecordCase kRecords[] = {
    {"LastPanelEntry", elapseChanging(varint(255)) + kReturnedNothing + kClosed, journal::Status::Ended},
    {"IndexPastThePanel", elapseChanging(varint(256)) + kReturnedNothing + kClosed, journal::Status::Damaged},
    {"IndexWrappingBelowThePanel", elapseChanging(varint(UINT64_MAX)) + kReturnedNothing + kClosed,
        journal::Status::Damaged},
    {"ChangeListCutShort", elapseChanging(varint(255)).substr(0, 6), journal::Status::Truncated},
    {"ElapseAtTheSizeLimit", elapseChanging(varint(3)) + "\x23", journal::Status::Limited},
    {"ElapseWithoutReturned", elapseChanging(varint(3)) + "\x08\x02" + kClosed, journal::Status::Damaged},
    {"NoteCutShort", "\x22" + varint(40) + "a note", journal::Status::Truncated},
    // The recorder's notes are short: a longer one is damage, not bytes to read on from.
    {"NoteLongerThanAnyRecorderWrites", "\x22" + varint(70000) + std::string(70000, '\x0c') + kClosed,
        journal::Status::Damaged},
    {"NoteClaimingAHugeLength", "\x22" + varint(uint64_t{1} << 62) + "abc", journal::Status::Damaged},
    {"IniFileOfUnknownState", std::string("\x21\x00\x07\x00\x05", 5) + kClosed, journal::Status::Damaged},
};
class JournalRecords : public testing::TestWithParam<RecordCase> { };

TEST_P(JournalRecords, DamageIsToldFromAnEndCutShort)
{
    std::vector<uint8_t> head(256);
    const uint8_t* end = journal::putCall(journal::putHeader(head.data(), journal::HeaderFields{}), journal::Tag::Load);
    std::string bytes(reinterpret_cast<const char*>(head.data()), static_cast<size_t>(end - head.data()));
    bytes += GetParam().records;
    journal::Session session;
    std::string error;
    ASSERT_TRUE(journal::readSession(bytes, session, error)) << error;
    EXPECT_EQ(session.status, GetParam().status) << session.message;
    if (GetParam().status == journal::Status::Damaged) {
        EXPECT_NE(session.message.find("is damaged"), std::string::npos) << session.message;
    }
    // Nothing read past the damage, and no entry outside the arrays.
    EXPECT_LE(session.calls.size(), 3u);
    for (const journal::Call& call : session.calls) {
        for (const journal::ArrayChange& change : call.panelIn) {
            EXPECT_GE(change.index, 0);
            EXPECT_LT(change.index, journal::kArraySize);
        }
        EXPECT_EQ(call.handles.extraValue, 0);
    }
}
INSTANTIATE_TEST_SUITE_P(Journal, JournalRecords, testing::ValuesIn(kRecords),
    [](const auto& info) { return std::string(info.param.name); });

} // namespace
