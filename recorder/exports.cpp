// The sixteen exports of the recorder: each writes its record and forwards
// the call unchanged to the real module; Elapse writes what the module
// returned as well. Without a journal they only forward; without the real
// module (POSIX only: the DLL refuses to load) they do nothing and return zeros.
#include "recorder/session.h"

using journal::Tag;
using recorder::session;

namespace {

// Whichever export the host calls first opens the journal. start() sets the flag before doing
// anything else, so a journal that could not be opened is not tried again at every call.
void startOnce()
{
    if (!session.started) [[unlikely]]
        recorder::start();
}

void recordCall(Tag tag)
{
    startOnce();
    // Null means nothing is being written; the export then goes on to forward the call.
    if (uint8_t* at = recorder::reserve(1))
        recorder::commit(journal::putCall(at, tag));
}

void recordValue(Tag tag, int32_t value)
{
    startOnce();
    // Eight bytes are set aside, but commit moves the fill mark only to the end that putCall
    // returns, so the next record follows without a gap.
    if (uint8_t* at = recorder::reserve(8))
        recorder::commit(journal::putCall(at, tag, value));
}

} // namespace

PLUGIN_API void Load()
{
    // Must come before the INI files: recordIniFiles returns at once while no journal is open, so
    // a first call would leave them out.
    startOnce();
    recorder::recordIniFiles();
    recordCall(Tag::Load);
    if (session.realLoaded)
        session.real.Load();
}

PLUGIN_API void Dispose()
{
    recordCall(Tag::Dispose);
    if (session.realLoaded)
        session.real.Dispose();
    // Everything so far to the disk; the journal closes when the recorder is unloaded.
    recorder::flushNow();
}

PLUGIN_API int32_t GetPluginVersion()
{
    startOnce();
    // Forwarded before it is recorded, because the record holds the module's answer.
    const int32_t version = session.realLoaded ? session.real.GetPluginVersion() : 0;
    recordValue(Tag::GetPluginVersion, version);
    return version;
}

PLUGIN_API void SetVehicleSpec()
{
    recordCall(Tag::SetVehicleSpec);
    if (session.realLoaded)
        session.real.SetVehicleSpec();
}

PLUGIN_API void Initialize()
{
    startOnce();
    recorder::recordIniFiles();
    recordCall(Tag::Initialize);
    if (session.realLoaded)
        session.real.Initialize();
}

PLUGIN_API HandleSet Elapse(TrainState state, int32_t* panel, int32_t* sound)
{
    startOnce();
    uint8_t* at = recorder::reserve(journal::kMaxFrameRecordBytes);
    // Written before the real call, because the module gets the same panel and sound arrays and
    // may change them: this record holds what the host passed in, the next one what came back.
    if (at != nullptr)
        recorder::commit(journal::putElapse(at, session.memory, state, panel, sound));
    const HandleSet handles = session.realLoaded ? session.real.Elapse(state, panel, sound) : HandleSet{};
    // Reserved afresh: the commit moved the fill mark, and this call may flush the buffer and
    // begin again at its start.
    at = recorder::reserve(journal::kMaxFrameRecordBytes);
    if (at != nullptr)
        recorder::commit(journal::putReturned(at, session.memory, handles, panel, sound));
    // One Elapse reserves at most two records of the largest size, which is the space kFlushAt
    // leaves free.
    recorder::afterFrame();
    return handles;
}

PLUGIN_API void SetPower(int32_t notch)
{
    recordValue(Tag::SetPower, notch);
    if (session.realLoaded)
        session.real.SetPower(notch);
}

PLUGIN_API void SetBrake(int32_t notch)
{
    recordValue(Tag::SetBrake, notch);
    if (session.realLoaded)
        session.real.SetBrake(notch);
}

PLUGIN_API void SetReverser(int32_t position)
{
    recordValue(Tag::SetReverser, position);
    if (session.realLoaded)
        session.real.SetReverser(position);
}

PLUGIN_API void KeyDown(int32_t key)
{
    recordValue(Tag::KeyDown, key);
    if (session.realLoaded)
        session.real.KeyDown(key);
}

PLUGIN_API void KeyUp(int32_t key)
{
    recordValue(Tag::KeyUp, key);
    if (session.realLoaded)
        session.real.KeyUp(key);
}

PLUGIN_API void HornBlow()
{
    recordCall(Tag::HornBlow);
    if (session.realLoaded)
        session.real.HornBlow();
}

PLUGIN_API void DoorOpen()
{
    recordCall(Tag::DoorOpen);
    if (session.realLoaded)
        session.real.DoorOpen();
}

PLUGIN_API void DoorClose()
{
    recordCall(Tag::DoorClose);
    if (session.realLoaded)
        session.real.DoorClose();
}

PLUGIN_API void SetSignal()
{
    recordCall(Tag::SetSignal);
    if (session.realLoaded)
        session.real.SetSignal();
}

PLUGIN_API void SetBeaconData(BeaconReport beacon)
{
    startOnce();
    if (uint8_t* at = recorder::reserve(32))
        recorder::commit(journal::putBeacon(at, beacon));
    if (session.realLoaded)
        session.real.SetBeaconData(beacon);
}
