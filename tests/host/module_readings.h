// What a loaded module makes of the INI files beside it, seen only through
// its exports: which panel index powers the wayside changeover command, which
// one guides the changeover lamps, whether the meters are separate and ease,
// and where the units' pantographs stand.
#pragma once

#include <cmath>
#include <limits>
#include <vector>

#include "cab/cab_panel.h"
#include "tests/support/plugin_fixture.h"

class ModuleReadings : public PluginFixture {
protected:
    // The indices whose panel value, set alone, lets a wayside command for AC
    // through: the command then releases the line relays of a train on DC.
    std::vector<int32_t> powerIndicesSeen()
    {
        std::vector<int32_t> seen;
        for (int32_t index = 0; index < kPanelSize; ++index)
            if (runWithPowerAt(index, true) != runWithPowerAt(index, false))
                seen.push_back(index);
        return seen;
    }

    // The indices whose panel value 1 makes the DC lamp blink while DC is selected.
    std::vector<int32_t> guidanceIndicesSeen()
    {
        std::vector<int32_t> seen;
        for (int32_t index = 0; index < kPanelSize; ++index) {
            panel.fill(0);
            panel[static_cast<size_t>(index)] = 1;
            host().Initialize();
            frame(100); // in the lit half of the blink
            if (panel[cab::kDcLamp] == 3)
                seen.push_back(index);
        }
        return seen;
    }

    // With one common meter the module leaves the meter lamps alone.
    bool separateMeters()
    {
        panel.fill(0);
        panel[cab::kDcMeterLamp] = -7;
        host().Initialize();
        frame(100);
        return panel[cab::kDcMeterLamp] != -7;
    }

    // With separate meters: a needle put at 1000 V is, 400 ms into the run,
    // still there when it eases, on the line's 1500 V when it jumps.
    bool needlesEase()
    {
        panel.fill(0);
        host().Initialize();
        frame(1);
        panel[cab::kDcNeedle] = 1000;
        frame(401);
        return panel[cab::kDcNeedle] == 1000;
    }

    // Whether a unit's pantograph stands exactly `offset` metres behind the
    // train: with the train at 0, a dead section around exactly that point,
    // held for a second, drops that unit's line relay and no other's. Every
    // other pantograph is past a change far behind, so that its supply comes
    // back in every frame whatever the dead section's first end cut off.
    bool unitAt(double offset)
    {
        if (std::isinf(offset))
            return offset > 0 ? someUnitNeverPasses() : someUnitAlwaysPast();
        const double at = -offset;
        runBeyondChangeAt(-kFarthest, 1650);
        frame(0, std::nextafter(at, -kInfinity));
        beacon(701);
        frame(0, std::nextafter(at, kInfinity));
        beacon(701);
        frame(1000, 0.0);
        return panel[cab::kLineRelayDropped] == 1;
    }

private:
    static constexpr double kInfinity = std::numeric_limits<double>::infinity();
    static constexpr double kFarthest = std::numeric_limits<double>::max();

    std::array<int32_t, kPanelSize> runWithPowerAt(int32_t index, bool command)
    {
        panel.fill(0);
        panel[static_cast<size_t>(index)] = 1;
        host().Initialize();
        host().SetReverser(1);
        frame(100);
        if (command)
            beacon(704, 0);
        for (int32_t time = 200; time <= 2000; time += 100)
            frame(time);
        return panel;
    }

    // A new run with a DC section of `volts` beyond a change where the train stands.
    void runBeyondChangeAt(double location, int32_t volts)
    {
        host().Initialize();
        frame(0, location);
        beacon(703, 0);
        beacon(702, volts);
    }
    // A dead line beyond a change at 0, the train at `location` for a second.
    void oneSecondBeyondDeadChange(double location)
    {
        runBeyondChangeAt(0.0, 0);
        frame(1000, location);
    }
    // A pantograph infinitely far back never passes the change, however far the train goes.
    bool someUnitNeverPasses()
    {
        oneSecondBeyondDeadChange(kFarthest);
        return panel[cab::kCodeLamp] != 83; // 83 while no line relay of any unit is up
    }
    // One infinitely far ahead is past it wherever the train is.
    bool someUnitAlwaysPast()
    {
        oneSecondBeyondDeadChange(-kFarthest);
        return panel[cab::kLineRelayDropped] == 1;
    }
};
