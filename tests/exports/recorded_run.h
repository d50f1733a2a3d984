// One scripted run, frame by frame, with what the module returned and left in
// the panel, for comparing two runs that must go alike.
#pragma once

#include <functional>
#include <vector>

#include "tests/support/plugin_fixture.h"

struct RunTrace {
    std::vector<HandleSet> handles;
    std::vector<std::array<int32_t, kPanelSize>> panels;
};

class RecordedRun : public PluginFixture {
protected:
    // Load, Initialize and 4 s of a train that starts on DC with power, is
    // commanded to AC by the wayside at 50 m and runs into an AC section at
    // 200 m, where it changes over and powers again. The power and guidance
    // panel values are set at their default indices. `betweenFrames` runs
    // before every frame.
    RunTrace record(const std::function<void()>& betweenFrames = {})
    {
        panel.fill(0);
        panel[2] = 1;
        panel[248] = 2;
        host().Load();
        beacon(703, 0); // the run before may have left an AC section announced
        host().Initialize();
        host().SetReverser(1);
        host().SetPower(2);
        RunTrace trace;
        for (int32_t time = 40; time <= 4000; time += 40) {
            if (betweenFrames)
                betweenFrames();
            if (time == 400)
                beacon(704, 0);
            if (time == 1600)
                beacon(703, 1);
            trace.handles.push_back(frame(time, time / 8.0));
            trace.panels.push_back(panel);
        }
        return trace;
    }

    static void expectSame(const RunTrace& a, const RunTrace& b)
    {
        ASSERT_EQ(a.handles.size(), b.handles.size());
        for (size_t i = 0; i < a.handles.size(); ++i) {
            const HandleSet& x = a.handles[i];
            const HandleSet& y = b.handles[i];
            EXPECT_TRUE(
                x.brake == y.brake && x.power == y.power && x.reverser == y.reverser && x.extraValue == y.extraValue)
                << "frame " << i;
            EXPECT_EQ(a.panels[i], b.panels[i]) << "frame " << i;
        }
    }
};
