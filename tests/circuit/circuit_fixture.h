// A circuit of its own for one test: linked to test-local frame time, train
// state and handles, started from a scratch folder, stepped frame by frame.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "circuit/main_circuit.h"
#include "harness/by_path.h"
#include "tests/support/plugin_fixture.h"

class CircuitFixture : public testing::Test {
protected:
    // A run of `units` units with the default pantograph offsets, begun in AC
    // (22000 V) or in DC (1500 V) as the last section announced says.
    void startCircuit(bool ac, int32_t units = 1)
    {
        scratch.write("MainCircuit.ini", "[unit]\nUnitCount=" + std::to_string(units) + "\n");
        circuit.moduleFileName = platform::nativePath(scratch.path() / "MainCircuit.so");
        circuit.frameDeltaRef = &frameDelta;
        circuit.trainStateRef = &trainState;
        circuit.handlesInRef = &handles;
        circuit.nextSectionAc = ac ? 1 : 0;
        circuit.nextSectionVoltage = ac ? 22000.0 : 1500.0;
        circuit.start();
    }

    // From the next frame on every pantograph stands past the section change,
    // in a section of this kind and voltage.
    void supply(double volts, bool ac)
    {
        trainState.location = 100000.0;
        circuit.nextSectionVoltage = volts;
        circuit.nextSectionAc = ac ? 1 : 0;
    }

    void driveForward()
    {
        handles.reverser = 1;
        handles.power = 1;
    }

    void step(int32_t delta)
    {
        frameDelta = delta;
        circuit.update();
    }

    int32_t frameDelta = 0;
    TrainState trainState{};
    HandleSet handles{0, 0, 0, 2};
    MainCircuit circuit;
    ScratchFolder scratch{"circuit"};
};
