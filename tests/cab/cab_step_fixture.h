// The cab step on its own: its options, the frame's time and the circuit's
// frame results are set by hand, then the step runs on a panel of the test's own.
#pragma once

#include <gtest/gtest.h>

#include <array>

#include "cab/cab_panel.h"
#include "tests/support/case_name.h"

// The needle tables hold exact values: they are only meaningful when the
// module's core is built with the same strict floating point as these tests.
#if defined(__FAST_MATH__)
#error "build without -ffast-math: the needle easing is fixed to the last bit"
#endif

class CabStep : public testing::Test {
protected:
    // A train standing in a DC section with every breaker in and every line
    // relay up; the meter options and timers as after Load and Initialize with
    // the default OLM_CT.ini.
    void SetUp() override
    {
        frameDelta = 50;
        options.meterDelay = true;
        options.acDcMeters = true;
        options.changeoverGuidanceIndex = 248;
        circuit.frameDeltaRef = &frameDelta;
        circuit.trainStateRef = &trainState;

        circuit.acSelected = false;
        circuit.allSelectorsDc = true;
        circuit.allSelectorsAc = false;
        circuit.anyLineRelayOn = true;
        circuit.anyLineRelayOff = false;
        circuit.allBreakersClosedOut = 1;
        circuit.allBreakersOpenOut = 0;
        circuit.dcIndication = true;
        circuit.acIndication = false;
        circuit.lineVoltmeter = 1500;
        circuit.dcLampOut = 0;
        circuit.acLampOut = 0;
    }

    void step()
    {
        updateCabPanel(circuit, options, timers, panel.data());
    }

    // Steps until the meter with digits-on index `digitsOn` refreshes, at most
    // `limit` frames; returns the number of frames taken, or 0 if none refreshed.
    int32_t stepUntilRefresh(int32_t digitsOn, int32_t limit = 100)
    {
        for (int32_t frame = 1; frame <= limit; ++frame) {
            panel[digitsOn] = kUntouched;
            step();
            if (panel[digitsOn] != kUntouched)
                return frame;
        }
        return 0;
    }

    static constexpr int32_t kUntouched = -7777;
    std::array<int32_t, kPanelSize> panel{};
    TrainState trainState{};
    int32_t frameDelta = 0;
    CabOptions options;
    CabMeterTimers timers;
    MainCircuit circuit;
};
