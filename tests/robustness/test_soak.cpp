// Long runs of a four-unit train with the module linked in, checking every
// frame: weeks of 60 frames per second shuttling between DC and AC sections,
// and frames so long that every timer reaches its limit.
#include <gtest/gtest.h>

#include <array>
#include <chrono>
#include <cstdlib>
#include <initializer_list>
#include <limits>

#include "harness/invariants.h"
#include "harness/static_module.h"
#include "plugin/module.h"
#include "tests/support/case_name.h"
#include "tests/support/plugin_fixture.h"

namespace {

constexpr int64_t kDayMs = 24LL * 3600 * 1000;
constexpr int32_t kTimerLimit = std::numeric_limits<int32_t>::max();
constexpr double kSectionLength = 20000.0;
constexpr int32_t kPowerPanel = 2; // PPwr and TimsADCg at their defaults
constexpr int32_t kGuidancePanel = 248;

// A line whose sections alternate DC, AC, DC, ... every 20 km, each change
// through a dead section 100 m long: at the change point the wayside commands
// the new system (beacon 704), or every other time the driver keys it, and
// marks the dead section (701); 50 m on it announces the new section (703), at
// 100 m the dead section ends (701), at 150 m it gives the section's voltage (702).
struct Shuttle {
    int64_t clockMs = 0; // the host's clock; the train sees it modulo 2^32
    double location = 0.0;
    int64_t section = 0; // sections passed, 0 the DC section the run starts in
    int32_t eventsDone = 0; // beacons of the current change already reported
    int32_t keyToRelease = 0;
    bool waysideCommands = true; // false: the driver keys every change
    bool sectionReachedFull = false;
    int64_t sectionsShort = 0; // sections in which not every traction circuit became ready
    int64_t frames = 0;
    std::array<int32_t, kPanelSize> panel{};
    std::array<int32_t, kPanelSize> sound{};
    HandleSet returned{};
};

bool acSection(int64_t section)
{
    return section % 2 == 1;
}

// The beacons and keys of the change into `next` lying behind the train.
void reportPassedEvents(Shuttle& run)
{
    const double changeAt = static_cast<double>(run.section + 1) * kSectionLength;
    const int64_t next = run.section + 1;
    const bool toAc = acSection(next);
    constexpr double kEventOffsets[] = {0.0, 50.0, 100.0, 150.0};
    while (run.eventsDone < 4 && run.location >= changeAt + kEventOffsets[run.eventsDone]) {
        switch (run.eventsDone) {
        case 0:
            if (run.waysideCommands && next % 4 < 2) {
                SetBeaconData(BeaconReport{704, 0, 0, toAc ? 0 : 1});
            } else {
                run.keyToRelease = toAc ? 8 : 7;
                KeyDown(run.keyToRelease);
            }
            SetBeaconData(BeaconReport{701, 0, 0, 0});
            break;
        case 1:
            SetBeaconData(BeaconReport{703, 0, 0, toAc ? static_cast<int32_t>(1 + next / 2 % 2) : 0});
            break;
        case 2:
            SetBeaconData(BeaconReport{701, 0, 0, 0});
            break;
        case 3:
            SetBeaconData(BeaconReport{702, 0, 0, toAc ? 25000 : 1500});
            break;
        }
        ++run.eventsDone;
    }
    if (run.eventsDone == 4) {
        run.sectionsShort += run.section > 0 && !run.sectionReachedFull;
        run.sectionReachedFull = false;
        run.section = next;
        run.eventsDone = 0;
        run.panel[kGuidancePanel] = toAc ? 2 : 1;
    }
}

// One frame of `frameMs` in which the train runs `metres`; the first fault, or empty.
std::string runFrame(Shuttle& run, int64_t frameMs, double metres)
{
    run.clockMs += frameMs;
    run.location += metres;
    TrainState state{};
    state.location = run.location;
    state.speed = metres > 0.0 ? 30.0f : 0.0f;
    state.time = static_cast<int32_t>(static_cast<uint32_t>(run.clockMs));
    const std::array<int32_t, kPanelSize> before = run.panel;
    run.returned = Elapse(state, run.panel.data(), run.sound.data());
    ++run.frames;
    if (std::string fault = firstFrameViolation(run.returned, before.data(), run.panel.data()); !fault.empty())
        return "frame " + std::to_string(run.frames) + ": " + fault;

    if (module.circuit.tractionCircuitCount == 2 * module.circuit.unitCount)
        run.sectionReachedFull = true;
    if (run.keyToRelease != 0) {
        KeyUp(run.keyToRelease);
        run.keyToRelease = 0;
    }
    reportPassedEvents(run);
    return {};
}

class SoakRun : public testing::Test {
protected:
    void SetUp() override
    {
        startFourUnitRun(folder.path());
        run.panel[kPowerPanel] = 1;
        run.panel[kGuidancePanel] = 1;
    }

    ScratchFolder folder{"soak"};
    Shuttle run;
};

// Simulated days of the soak run: MC_SOAK_DAYS, or a short run for every
// test pass, shorter still under the sanitizers.
double soakDays()
{
    const char* days = std::getenv("MC_SOAK_DAYS");
    return days != nullptr ? std::atof(days) : MC_SOAK_DEFAULT_DAYS;
}

TEST_F(SoakRun, ShuttlesBetweenDcAndAcAtSixtyFramesPerSecond)
{
    const int64_t frames = static_cast<int64_t>(soakDays() * 24 * 3600 * 60);
    // The clock starts so that its 32-bit milliseconds wrap halfway through the run.
    const int64_t wrapAt = int64_t{1} << 31;
    run.clockMs = frames * 1000 / 60 / 2 < wrapAt ? wrapAt - frames * 1000 / 60 / 2 : 0;
    const double metresPerFrame = 30.0 / 60.0;

    const auto began = std::chrono::steady_clock::now();
    for (int64_t frame = 1; frame <= frames; ++frame) {
        const int64_t frameMs = frame * 1000 / 60 - (frame - 1) * 1000 / 60; // 16 or 17
        const std::string fault = runFrame(run, frameMs, metresPerFrame);
        if (!fault.empty())
            FAIL() << fault;
    }
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - began).count();
    std::cout << "soak: " << frames << " frames, " << soakDays() << " simulated days, " << run.section
              << " section changes, " << seconds << " s\n";

    EXPECT_GE(static_cast<double>(run.section), soakDays() * 24 * 3600 * 30 / kSectionLength - 1);
    EXPECT_EQ(run.sectionsShort, 0) << "sections without every traction circuit ready";
}

// Frame lengths so long that a contactor held closed for weeks reaches the
// 32-bit limit of its timer.
struct LongFrameCase {
    const char* name;
    int64_t frameMs;
};
// Names the row in test output.
void PrintTo(const LongFrameCase& row, std::ostream* out)
{
    *out << row.name;
}
constexpr LongFrameCase kLongFrames[] = {
    {"HourLongFrames", 3600 * 1000},
    {"LongestFrames", kTimerLimit},
};

// Every unit's entry of each of `timers` reads `value`.
void expectEveryUnit(std::initializer_list<const UnitTimers*> timers, int32_t value, const char* what)
{
    for (const UnitTimers* timer : timers)
        for (size_t i = 0; i < timer->size(); ++i)
            EXPECT_EQ((*timer)[i], value) << what << ", unit " << i;
}

class LongFrames : public SoakRun, public testing::WithParamInterface<LongFrameCase> {
protected:
    // A wayside command lasts 2 s, less than one of these frames: the driver keys every change.
    void SetUp() override
    {
        SoakRun::SetUp();
        run.waysideCommands = false;
    }

    // Stands still for 25 days, longer than the timer range.
    void standFor25Days()
    {
        const int64_t frameMs = GetParam().frameMs;
        for (int64_t elapsed = 0; elapsed < 25 * kDayMs; elapsed += frameMs)
            ASSERT_EQ(runFrame(run, frameMs, 0.0), "");
    }
    // Runs 50 m a frame until the train is well into section `section`.
    void runInto(int64_t section)
    {
        while (run.section < section || run.location < static_cast<double>(section) * kSectionLength + 1000.0)
            ASSERT_EQ(runFrame(run, GetParam().frameMs, 50.0), "");
    }
};

TEST_P(LongFrames, HoldEveryTimerAtItsLimit)
{
    standFor25Days();
    expectEveryUnit({&module.circuit.dcLineTimer1, &module.circuit.dcLineTimer2}, kTimerLimit, "DC line contactors");
    expectEveryUnit({&module.circuit.dcHoldTimer}, 500, "DC hold");
    expectEveryUnit({&module.circuit.lineRelayReleaseTimer}, 1000, "line relay release");
    EXPECT_EQ(module.circuit.tractionCircuitCount, 8);
    EXPECT_EQ(run.returned.reverser, 1);

    runInto(1);
    standFor25Days();
    expectEveryUnit({&module.circuit.acPrechargeTimer1, &module.circuit.acPrechargeTimer2, &module.circuit.acLineTimer1,
                        &module.circuit.acLineTimer2},
        kTimerLimit, "AC contactors");
    expectEveryUnit({&module.circuit.dcLineTimer1, &module.circuit.dcHoldTimer}, 0, "DC timers in AC");
    EXPECT_EQ(module.circuit.tractionCircuitCount, 8);
    EXPECT_LT(module.circuit.waysideCommandTimer, 0);

    // And back to DC: the saturated timers let go as their contactors open.
    runInto(2);
    EXPECT_EQ(module.circuit.tractionCircuitCount, 8);
    EXPECT_EQ(module.circuit.acLineTimer1[0], 0);
}

INSTANTIATE_TEST_SUITE_P(Soak, LongFrames, testing::ValuesIn(kLongFrames), caseName);

} // namespace
