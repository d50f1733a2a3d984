// The main power circuit of the whole train: one relay ladder per unit, kept as
// parallel per-unit arrays, plus the supply inputs, the changeover selection
// and the results of the latest frame.
#pragma once

#include <algorithm>
#include <array>
#include <cstdint>

#include "api/compiler.h"
#include "api/plugin_api.h"
#include "platform/platform.h"

constexpr int32_t kMaxUnits = 4;

// One entry per unit, index 0 the leading unit. The entries live inside the
// circuit itself, with room for every unit a train can have, so that a rung
// finds a unit's relay at a fixed place in the circuit instead of behind a
// pointer of its own. Like a vector, the circuit sizes it only by assigning
// `count` copies of one value, and nothing of its earlier contents survives
// that; the (count, value) constructor makes values to compare it with.
template <typename T> class PerUnit {
public:
    constexpr PerUnit(size_t count, const T& value)
    {
        assign(count, value);
    }

    constexpr void assign(size_t count, const T& value)
    {
        count_ = count < kMaxUnits ? count : kMaxUnits;
        for (size_t unit = 0; unit < kMaxUnits; ++unit)
            entries_[unit] = unit < count_ ? value : T{};
    }
    size_t size() const
    {
        return count_;
    }
    T& operator[](size_t unit)
    {
        return entries_[unit];
    }
    const T& operator[](size_t unit) const
    {
        return entries_[unit];
    }
    T* begin()
    {
        return entries_.data();
    }
    T* end()
    {
        return entries_.data() + count_;
    }
    const T* begin() const
    {
        return entries_.data();
    }
    const T* end() const
    {
        return entries_.data() + count_;
    }
    friend bool operator==(const PerUnit& a, const PerUnit& b)
    {
        return a.count_ == b.count_ && std::equal(a.begin(), a.end(), b.begin());
    }

private:
    // Only the block of per-unit members below may hold one, so that a per-unit
    // member declared anywhere else in the circuit fails to compile.
    friend struct PerUnitMembers;
    constexpr PerUnit() = default;

    std::array<T, kMaxUnits> entries_{};
    size_t count_ = 0;
};

// Flags are plain bools rather than packed bits: simpler to read, cheaper to
// touch, and unlike byte-sized integers a store to one cannot alias a timer or
// a voltage, so the compiler need not reload those after every rung.
using UnitFlags = PerUnit<bool>;
using UnitTimers = PerUnit<int32_t>;
using UnitVoltages = PerUnit<double>;

// Every per-unit member of the circuit, in a block of its own so that the build
// can prove that forEachPerUnitMember visits each of them (see below).
struct PerUnitMembers {
    // Calls `visit` with every per-unit member, in declaration order.
    template <typename Visit> constexpr void forEachPerUnitMember(Visit&& visit);

    // Stage 1: breaker and changeover.
    UnitFlags breakerClosed;
    UnitFlags acSideIntact;
    UnitFlags selectorDc;
    UnitFlags changeoverDc;
    UnitFlags breakerPermit;
    UnitFlags reclosingLock;
    UnitFlags closeCommand;
    UnitTimers dcHoldTimer;
    UnitFlags openCommand;
    UnitFlags changeoverContact;
    UnitFlags dcVoltageRelay;

    // Stage 2: voltage relays and traction circuits.
    UnitFlags driveCommand;
    UnitFlags acVoltageRelay;
    UnitFlags dcPrecharge1, dcPrecharge2;
    UnitFlags dcLineContactor1, dcLineContactor2;
    UnitFlags acLineContactor1, acLineContactor2;
    UnitFlags acPrecharge1, acPrecharge2;
    UnitFlags dcCircuitReady1, dcCircuitReady2;
    UnitFlags dcPrechargeDone1, dcPrechargeDone2;
    UnitFlags acCircuitReady1, acCircuitReady2;
    UnitFlags acPrechargeDone1, acPrechargeDone2;
    UnitFlags lineRelay;
    UnitTimers dcLineTimer1, dcLineTimer2;
    UnitTimers dcPrechargeTimer1, dcPrechargeTimer2;
    UnitTimers acLineTimer1, acLineTimer2;
    UnitTimers acPrechargeTimer1, acPrechargeTimer2;

    // Supply at each pantograph, kept between frames.
    UnitVoltages lineVoltage;
    UnitTimers sectionAc; // 0 = DC section, 1 or 2 = AC section
    UnitTimers lineRelayReleaseTimer;
};

// The circuit: the per-unit members of the block above, then the configuration,
// the supply inputs, the selection and the results of the frame.
struct MainCircuit : PerUnitMembers {
    // Placeholder state until the first start: four units, everything at rest.
    // Made by the compiler, so that the module's variables need no code at load.
    constexpr MainCircuit();

    // Reads MainCircuit.ini, sizes every per-unit array and writes the AC or DC start state.
    void start();
    // One frame: supply at each pantograph, the two stages of every unit, the
    // aggregates. The stages are inlined into the unit loop.
    MC_FLATTEN void update();
    void updateUnitStage1(int32_t unit);
    void updateUnitStage2(int32_t unit);
    // The unit's ready traction circuits that the train can drive on: those of
    // the system its selector stands in, while its breaker is closed, and on AC
    // only while its AC side is intact. Stage 2 sums them for the train; tools
    // that show each unit read them here rather than keep a copy of the rule.
    int32_t countedCircuits(int32_t unit) const
    {
        int32_t count = 0;
        if (breakerClosed[unit] && selectorDc[unit])
            count += dcCircuitReady1[unit] + dcCircuitReady2[unit];
        if (breakerClosed[unit] && !selectorDc[unit] && acSideIntact[unit])
            count += acCircuitReady1[unit] + acCircuitReady2[unit];
        return count;
    }

    // Configuration and the module's own location.
    int32_t unitCount = 4;
    platform::NativePath modulePath;
    platform::NativePath iniPath;
    int32_t waysideCommandTimer = 0;

    // Command lines and breaker accumulators of the current frame.
    bool acCommand = false;
    bool dcCommand = false;
    bool allBreakersClosed = false;
    bool allBreakersOpen = false;

    std::array<double, kMaxUnits> pantographOffset{42.0, 142.0, 242.0, 0.0};
    platform::NativePath moduleFileName;

    // Read-only links into the module's variables, bound at attach.
    const int32_t* frameDeltaRef = nullptr;
    const TrainState* trainStateRef = nullptr;
    const HandleSet* handlesInRef = nullptr;

    // Selection, requests and frame aggregates.
    bool acSelected = false;
    bool waysideAcRequest = false;
    bool waysideDcRequest = false;
    bool anyLineRelayOff = false;
    bool allSelectorsAc = false;
    bool allSelectorsDc = false;
    bool anyLineRelayOn = false;
    bool keyDcHeld = false;
    bool keyAcHeld = false;
    bool dcIndication = false;
    bool acIndication = false;

    // Results of the frame for the cab.
    int32_t dcLampOut = 0;
    int32_t acLampOut = 0;
    int32_t allBreakersClosedOut = 0;
    int32_t allBreakersOpenOut = 0;
    int32_t lineVoltmeter = 0;

    // Supply announced by the wayside.
    bool deadSectionToggle = false;
    double nextSectionVoltage = 1650.0;
    int32_t nextSectionAc = 0;
    double sectionChangeLocation = 0.0;
    double deadSectionStart = 0.0;
    double deadSectionEnd = 0.0;

    int32_t tractionCircuitCount = 0;
};

template <typename Visit> constexpr void PerUnitMembers::forEachPerUnitMember(Visit&& visit)
{
    visit(breakerClosed);
    visit(acSideIntact);
    visit(selectorDc);
    visit(changeoverDc);
    visit(breakerPermit);
    visit(reclosingLock);
    visit(closeCommand);
    visit(dcHoldTimer);
    visit(openCommand);
    visit(changeoverContact);
    visit(dcVoltageRelay);
    visit(driveCommand);
    visit(acVoltageRelay);
    visit(dcPrecharge1);
    visit(dcPrecharge2);
    visit(dcLineContactor1);
    visit(dcLineContactor2);
    visit(acLineContactor1);
    visit(acLineContactor2);
    visit(acPrecharge1);
    visit(acPrecharge2);
    visit(dcCircuitReady1);
    visit(dcCircuitReady2);
    visit(dcPrechargeDone1);
    visit(dcPrechargeDone2);
    visit(acCircuitReady1);
    visit(acCircuitReady2);
    visit(acPrechargeDone1);
    visit(acPrechargeDone2);
    visit(lineRelay);
    visit(dcLineTimer1);
    visit(dcLineTimer2);
    visit(dcPrechargeTimer1);
    visit(dcPrechargeTimer2);
    visit(acLineTimer1);
    visit(acLineTimer2);
    visit(acPrechargeTimer1);
    visit(acPrechargeTimer2);
    visit(lineVoltage);
    visit(sectionAc);
    visit(lineRelayReleaseTimer);
}

constexpr MainCircuit::MainCircuit()
{
    forEachPerUnitMember([](auto& perUnit) { perUnit.assign(kMaxUnits, {}); });
}

// The members visited are all different and fill the block exactly, so a
// per-unit member added without its visit fails the build here.
consteval bool visitsEveryPerUnitMemberOnce()
{
    PerUnitMembers members;
    std::array<const void*, 64> visited{};
    size_t count = 0;
    size_t bytes = 0;
    bool distinct = true;
    members.forEachPerUnitMember([&](const auto& perUnit) {
        for (size_t k = 0; k < count; ++k)
            distinct = distinct && visited[k] != &perUnit;
        visited[count++] = &perUnit;
        bytes += sizeof(perUnit);
    });
    return distinct && bytes == sizeof(PerUnitMembers);
}
static_assert(visitsEveryPerUnitMemberOnce(), "forEachPerUnitMember misses a per-unit member or visits one twice");
