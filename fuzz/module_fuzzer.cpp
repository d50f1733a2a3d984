// The module driven as a host might drive it, from a call sequence decoded
// from the input: any beacon, key and lever value, time and location going
// back or jumping, NaN and infinite readings, panel values written under the
// module's feet, restarts and reloads with INI files rewritten in between, and
// calls before Load or Initialize. After every frame the circuit's rules must
// hold and only the cab outputs of the panel may have changed.
#include <fuzzer/FuzzedDataProvider.h>

#include <array>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <string>

#include "fuzz/scratch_folder.h"
#include "harness/files.h"
#include "harness/invariants.h"
#include "harness/static_module.h"
#include "plugin/module.h"

namespace {

template <typename T, size_t N> T pick(FuzzedDataProvider& input, const std::array<T, N>& values)
{
    return values[input.ConsumeIntegralInRange<size_t>(0, N - 1)];
}

int32_t consumeValue(FuzzedDataProvider& input)
{
    constexpr std::array<int32_t, 6> kEdges{
        0, 1, -1, 2, std::numeric_limits<int32_t>::min(), std::numeric_limits<int32_t>::max()};
    switch (input.ConsumeIntegralInRange(0, 2)) {
    case 0:
        return input.ConsumeIntegralInRange<int32_t>(-3, 10);
    case 1:
        return pick(input, kEdges);
    default:
        return input.ConsumeIntegral<int32_t>();
    }
}

int32_t consumeTime(FuzzedDataProvider& input, int32_t time)
{
    // The host's clock wraps modulo 2^32.
    const auto plus = [time](int64_t step) {
        return static_cast<int32_t>(static_cast<uint32_t>(time) + static_cast<uint32_t>(step));
    };
    switch (input.ConsumeIntegralInRange(0, 4)) {
    case 0:
        return plus(input.ConsumeIntegralInRange(0, 100)); // a frame, or a pause
    case 1:
        return plus(-input.ConsumeIntegralInRange(0, 5000)); // rewound
    case 2:
        return plus(input.ConsumeIntegralInRange<int64_t>(0, std::numeric_limits<int32_t>::max()));
    case 3:
        return plus(int64_t{std::numeric_limits<int32_t>::max()} - input.ConsumeIntegralInRange(-2, 2));
    default:
        return input.ConsumeIntegral<int32_t>();
    }
}

double consumeLocation(FuzzedDataProvider& input, double location)
{
    constexpr std::array<double, 7> kSpecial{std::numeric_limits<double>::quiet_NaN(),
        std::numeric_limits<double>::infinity(), -std::numeric_limits<double>::infinity(), -0.0,
        std::numeric_limits<double>::max(), std::numeric_limits<double>::denorm_min(), 0.0};
    switch (input.ConsumeIntegralInRange(0, 3)) {
    case 0:
        return location + input.ConsumeIntegralInRange(-40, 400) / 4.0; // running, or backing up
    case 1:
        return pick(input, kSpecial);
    case 2:
        return input.ConsumeFloatingPoint<double>();
    default:
        return location + input.ConsumeFloatingPointInRange(-1e4, 1e4);
    }
}

float consumeSpeed(FuzzedDataProvider& input)
{
    constexpr std::array<float, 5> kSpecial{0.0f, -0.0f, std::numeric_limits<float>::quiet_NaN(),
        std::numeric_limits<float>::infinity(), -std::numeric_limits<float>::infinity()};
    return input.ConsumeBool() ? pick(input, kSpecial) : input.ConsumeFloatingPoint<float>();
}

// Value text for an INI key: numbers as a vehicle author writes them, and worse.
std::string consumeIniValue(FuzzedDataProvider& input)
{
    constexpr std::array<const char*, 12> kTexts{"", "1e400", "-1e400", "nan", "inf", "0x7fffffff", "-0", "4294967295",
        "  +3  ", "2147483648", "-2147483649", "175.5m"};
    switch (input.ConsumeIntegralInRange(0, 3)) {
    case 0:
        return std::to_string(input.ConsumeIntegralInRange(-2, 300));
    case 1:
        return std::to_string(input.ConsumeIntegral<int64_t>());
    case 2:
        return pick(input, kTexts);
    default:
        return input.ConsumeRandomLengthString(24);
    }
}

// Writes the INI file `name` with some of `keys` in `section`, or leaves no file at all.
template <size_t N>
void writeIni(FuzzedDataProvider& input, const char* name, const char* section, const std::array<const char*, N>& keys)
{
    if (input.ConsumeIntegralInRange(0, 3) == 0) {
        std::error_code ignored;
        std::filesystem::remove(fuzz::scratchFolder() / name, ignored);
        return;
    }
    std::string text = std::string("[") + section + "]\n";
    for (const char* key : keys)
        if (input.ConsumeBool())
            text += std::string(key) + "=" + consumeIniValue(input) + "\n";
    writeWholeFile(fuzz::scratchFolder() / name, text);
}

void writeTrainLayout(FuzzedDataProvider& input)
{
    writeIni(input, "MainCircuit.ini", "unit",
        std::array<const char*, 5>{"UnitCount", "PanDist1", "PanDist2", "PanDist3", "PanDist4"});
}

void writeCabOptions(FuzzedDataProvider& input)
{
    // The meter keys sit in their own section; both sections in one file.
    std::string text = "[Index]\n";
    for (const char* key : {"PPwr", "TimsADCg"})
        if (input.ConsumeBool())
            text += std::string(key) + "=" + consumeIniValue(input) + "\n";
    text += "[Meter]\n";
    for (const char* key : {"Delay", "ACDC"})
        if (input.ConsumeBool())
            text += std::string(key) + "=" + consumeIniValue(input) + "\n";
    writeWholeFile(fuzz::scratchFolder() / "OLM_CT.ini", text);
}

[[noreturn]] void report(const std::string& fault)
{
    std::fprintf(stderr, "module fuzzer: %s\n", fault.c_str());
    std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    FuzzedDataProvider input(data, size);
    // Every input begins with a freshly loaded module and its own INI files.
    writeTrainLayout(input);
    writeCabOptions(input);
    reloadStaticModule(fuzz::scratchFolder());

    std::array<int32_t, kPanelSize> panel{};
    std::array<int32_t, kPanelSize> sound{};
    sound.fill(0x5A5A5A5A);
    const std::array<int32_t, kPanelSize> soundBefore = sound;
    int32_t time = 0;
    double location = 0.0;

    while (input.remaining_bytes() > 0) {
        switch (input.ConsumeIntegralInRange(0, 11)) {
        case 0:
        case 1:
        case 2:
        case 3: {
            TrainState state{};
            time = consumeTime(input, time);
            location = consumeLocation(input, location);
            state.time = time;
            state.location = location;
            state.speed = consumeSpeed(input);
            for (float& further : state.further)
                further = input.ConsumeFloatingPoint<float>();
            const std::array<int32_t, kPanelSize> before = panel;
            const HandleSet returned = Elapse(state, panel.data(), sound.data());
            if (std::string fault = firstFrameViolation(returned, before.data(), panel.data()); !fault.empty())
                report(fault);
            if (sound != soundBefore)
                report("the sound array changed");
            break;
        }
        case 4: {
            const int32_t type = input.ConsumeBool() ? input.ConsumeIntegralInRange(700, 705) : consumeValue(input);
            SetBeaconData(BeaconReport{
                type, input.ConsumeIntegral<int32_t>(), input.ConsumeIntegral<int32_t>(), consumeValue(input)});
            break;
        }
        case 5:
            KeyDown(input.ConsumeBool() ? input.ConsumeIntegralInRange(6, 9) : consumeValue(input));
            break;
        case 6:
            KeyUp(input.ConsumeBool() ? input.ConsumeIntegralInRange(6, 9) : consumeValue(input));
            break;
        case 7: {
            const int32_t value = consumeValue(input);
            switch (input.ConsumeIntegralInRange(0, 2)) {
            case 0:
                SetPower(value);
                break;
            case 1:
                SetBrake(value);
                break;
            default:
                SetReverser(value);
                break;
            }
            break;
        }
        case 8: {
            // Other parts of the host write the panel too, the needles and the read indices included.
            const std::array<int32_t, 4> kWatched{
                module.cabOptions.powerPanelIndex, module.cabOptions.changeoverGuidanceIndex, 74, 75};
            const int32_t index = input.ConsumeBool() ? pick(input, kWatched) : input.ConsumeIntegralInRange(0, 255);
            if (index >= 0 && index < kPanelSize)
                panel[static_cast<size_t>(index)] = consumeValue(input);
            break;
        }
        case 9:
            if (input.ConsumeBool())
                writeTrainLayout(input); // a new unit count for the next run
            Initialize();
            break;
        case 10:
            if (input.ConsumeBool())
                writeCabOptions(input);
            Load();
            break;
        default:
            if (GetPluginVersion() != 0x20000)
                report("version changed");
            Dispose();
            SetVehicleSpec();
            HornBlow();
            DoorOpen();
            DoorClose();
            SetSignal();
            break;
        }
    }
    return 0;
}
