// Seeing the train's units and the frame time through the boundary. With the
// line beyond the section change announced at 0 V, the pantograph of every unit
// the train has drops its line relay once it has been past the change for
// 1000 ms of frame time, while a unit whose pantograph is still behind the
// change keeps 1500 V and its relay. The cab shows "some relay dropped" at 77
// and "no relay up" as the code lamp 83 at 73.
#pragma once

#include "tests/support/plugin_fixture.h"

class LineProbe : public PluginFixture {
protected:
    static constexpr double kBeyondEveryPantograph = 100000.0;
    static constexpr double kBehindEveryPantograph = 0.0;

    // Loads the module with the INI files written so far and announces a dead
    // line; the announcement outlives every later Initialize.
    void loadWithDeadLine()
    {
        loadPlugin();
        host().Load();
        beacon(702, 0);
    }

    bool someRelayDropped() const
    {
        return panel[77] == 1;
    }
    bool everyRelayDropped() const
    {
        return panel[73] == 83;
    }

    // A new run whose first frame, 1000 ms long, finds the train at `location`.
    void oneSecondAt(double location)
    {
        host().Initialize();
        frame(1000, location);
    }

    // Whether the unit whose pantograph lies `offset` metres behind the train
    // is past the change: probed just behind and just past it. Every other unit
    // must lie far from `offset`.
    bool droppedJustPast(double offset)
    {
        oneSecondAt(offset + 0.25);
        return someRelayDropped();
    }
    bool upJustBehind(double offset)
    {
        oneSecondAt(offset - 0.25);
        return !someRelayDropped();
    }

    // The number of units, with pantograph offsets in rising order: the first
    // k for which standing just past the k-th pantograph drops every relay.
    int32_t unitsSeen(const std::array<double, 4>& offsets)
    {
        for (int32_t k = 0; k < 4; ++k) {
            oneSecondAt(offsets[static_cast<size_t>(k)] + 0.25);
            if (everyRelayDropped())
                return k + 1;
        }
        return 0;
    }
};
