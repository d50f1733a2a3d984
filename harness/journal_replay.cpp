/*
 * Plays a recorded journal against a freshly loaded copy of the module and stops at the first
 * output that differs. For each call read, replayJournal puts the recorded INI files in place if
 * the call is a Load or an Initialize, makes the call, then compares its results with the recorded
 * ones. The panel and sound arrays belong to the PrivateModule and are passed by reference through
 * both steps, so a comparison must come before the next Elapse overwrites them. A text that is
 * empty means "no difference" throughout.
 */
#include "harness/journal_replay.h"

#include "harness/private_module.h"

namespace {

// Reports the lowest differing index only; `replayed` must point to at least kArraySize elements.
std::string arrayDifference(const char* name, const journal::Array& recorded, const int32_t* replayed)
{
    for (int32_t i = 0; i < journal::kArraySize; ++i) {
        if (recorded[i] != replayed[i])
            return std::string(name) + "[" + std::to_string(i) + "]: recorded " + std::to_string(recorded[i])
                + ", replayed " + std::to_string(replayed[i]);
    }
    return {};
}

// Checks in the order of `names`, so when brake and power both differ only brake is reported.
std::string handleDifference(const HandleSet& recorded, const HandleSet& replayed)
{
    const char* const names[] = {"brake", "power", "reverser", "extraValue"};
    const int32_t a[] = {recorded.brake, recorded.power, recorded.reverser, recorded.extraValue};
    const int32_t b[] = {replayed.brake, replayed.power, replayed.reverser, replayed.extraValue};
    for (int k = 0; k < 4; ++k) {
        if (a[k] != b[k])
            return std::string("handle ") + names[k] + ": recorded " + std::to_string(a[k]) + ", replayed "
                + std::to_string(b[k]);
    }
    return {};
}

} // namespace

void placeRecordedIniFiles(const std::filesystem::path& folder, const std::vector<journal::IniFile>& files)
{
    for (const journal::IniFile& file : files) {
        const std::filesystem::path path = folder / journal::iniFileName(file.file);
        // The error code overload keeps a file that isn't there from throwing. Removing first
        // means that any state other than Present leaves no file from an earlier Load or
        // Initialize behind.
        std::error_code ignored;
        std::filesystem::remove(path, ignored);
        if (file.found == journal::IniFileState::Present)
            writeWholeFile(path, file.bytes);
    }
}

ReplayedCall makeRecordedCall(
    const PluginExports& host, const journal::Call& call, journal::Array& panel, journal::Array& sound)
{
    ReplayedCall replayed;
    switch (call.kind) {
    case journal::Tag::Load:
        host.Load();
        break;
    case journal::Tag::Dispose:
        host.Dispose();
        break;
    case journal::Tag::GetPluginVersion:
        replayed.version = host.GetPluginVersion();
        break;
    case journal::Tag::SetVehicleSpec:
        host.SetVehicleSpec();
        break;
    case journal::Tag::Initialize:
        host.Initialize();
        break;
    case journal::Tag::Elapse:
        // Both arrays are filled even when the host passed null: the module then gets a null
        // pointer, yet recordedDifference still compares these arrays with the recorded ones.
        panel = call.panel;
        sound = call.sound;
        replayed.handles
            = host.Elapse(call.state, call.panelNull ? nullptr : panel.data(), call.soundNull ? nullptr : sound.data());
        break;
    case journal::Tag::SetPower:
        host.SetPower(call.value);
        break;
    case journal::Tag::SetBrake:
        host.SetBrake(call.value);
        break;
    case journal::Tag::SetReverser:
        host.SetReverser(call.value);
        break;
    case journal::Tag::KeyDown:
        host.KeyDown(call.value);
        break;
    case journal::Tag::KeyUp:
        host.KeyUp(call.value);
        break;
    case journal::Tag::HornBlow:
        host.HornBlow();
        break;
    case journal::Tag::DoorOpen:
        host.DoorOpen();
        break;
    case journal::Tag::DoorClose:
        host.DoorClose();
        break;
    case journal::Tag::SetSignal:
        host.SetSignal();
        break;
    case journal::Tag::SetBeaconData:
        host.SetBeaconData(call.beacon);
        break;
    // The reader hands back calls only; these records come inside them or around them.
    case journal::Tag::Returned:
    // These tags make no call and return the zero defaults of ReplayedCall.
    case journal::Tag::IniFile:
    case journal::Tag::Note:
    case journal::Tag::SizeLimit:
    case journal::Tag::Closed:
        break;
    }
    return replayed;
}

std::string recordedDifference(
    const journal::Call& call, const ReplayedCall& replayed, const journal::Array& panel, const journal::Array& sound)
{
    if (call.kind == journal::Tag::GetPluginVersion && replayed.version != call.value)
        return "GetPluginVersion: recorded " + std::to_string(call.value) + ", replayed "
            + std::to_string(replayed.version);
    // An Elapse without a recorded return has nothing to compare with, so it counts as no
    // difference.
    if (call.kind != journal::Tag::Elapse || !call.returned)
        return {};
    if (std::string differs = handleDifference(call.handles, replayed.handles); !differs.empty())
        return differs;
    if (std::string differs = arrayDifference("panel", call.panelAfter, panel.data()); !differs.empty())
        return differs;
    return arrayDifference("sound", call.soundAfter, sound.data());
}

bool replayJournal(std::string journalBytes, const std::filesystem::path& plugin, ReplayOutcome& outcome,
    std::string& error, const std::filesystem::path& folder, const std::function<void(const journal::Call&)>& eachCall)
{
    outcome = ReplayOutcome{};
    journal::Reader reader;
    if (!reader.open(std::move(journalBytes), error))
        return false;
    PrivateModule module("replay");
    if (!module.load(plugin, error, folder))
        return false;
    journal::Call call;
    while (reader.next(call) == journal::Step::Call) {
        // The files must be in place before the call is made, as the module may read them during
        // it.
        if (call.kind == journal::Tag::Load || call.kind == journal::Tag::Initialize)
            placeRecordedIniFiles(module.folder(), call.files);
        const ReplayedCall replayed = makeRecordedCall(module.exports(), call, module.panel, module.sound);
        std::string differs = recordedDifference(call, replayed, module.panel, module.sound);
        // Counted before the difference is acted on: if Load and Initialize agree and the Elapse
        // after them differs, calls is 3 and frames is 1.
        ++outcome.calls;
        if (call.kind == journal::Tag::Elapse && call.returned)
            ++outcome.frames;
        // Runs before the loop can break, so the callback also sees the differing call.
        if (eachCall)
            eachCall(call);
        if (!differs.empty()) {
            outcome.differs = true;
            outcome.differingCall = call.number;
            outcome.differingFrame = call.frame;
            outcome.difference = std::move(differs);
            break;
        }
    }
    outcome.ending = reader.status();
    outcome.endingText = reader.message();
    outcome.notes = reader.notes();
    // Agreement up to a journal that stops in any other status is not enough. A difference still
    // returns true, since false is kept for a journal or module that could not be opened.
    outcome.identical = !outcome.differs && outcome.ending == journal::Status::Ended;
    return true;
}
