// What the timeline shows a route author beyond the cab: places along the
// location lane, the system the train has selected and what changed it, and
// the supplies the run warns of, on the model every renderer draws.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/host/replayed_text.h"
#include "tests/support/case_name.h"
#include "tools/plugin-host/outputs/causes.h"
#include "tools/plugin-host/outputs/timeline.h"
#include "tools/plugin-host/outputs/timeline_svg.h"
#include "tools/plugin-host/replay/replay.h"

namespace {

// Two units (pantographs 20 m and 45 m back) at 60 km/h from DC into AC
// through a dead section from 1000 m to 1050 m; each case adds the rest.
const std::string kRoute = "frame 16ms\n"
                           "write MainCircuit.ini <<EOF\n[unit]\nUnitCount=2\nPanDist1=20\nPanDist2=45\nEOF\n"
                           "reverser 1\npower 3\nspeed 60km/h\n"
                           "at 1000m beacon 701\n"
                           "at 1050m beacon 701\n";

struct TimelineCase {
    const char* name;
    std::string scenario;
    std::vector<std::string> changes; // of the selection, in time order
    std::vector<std::string> warnings;
    std::vector<std::string> marks; // along the location lane
};

const TimelineCase kCases[] = {
    {"AKeyChangesTheSelection",
        kRoute
            + "panel 2 = 0\nat 990m beacon 704 0\nat 990m key 8 down\nat 995m key 8 up\nat 1050m beacon 703 1\n"
              "until 1300m\n",
        {"AC: key 8"}, {}, {"500 m", "1000 m"}},
    {"A704ChangesTheSelection", kRoute + "panel 2 = 1\nat 990m beacon 704 0\nat 1050m beacon 703 1\nuntil 1300m\n",
        {"AC: 704 at 990.0 m"}, {}, {"500 m", "1000 m"}},
    {"AnIgnored704ChangesNothing", kRoute + "panel 2 = 0\nat 990m beacon 704 0\nat 1050m beacon 703 0\nuntil 1300m\n",
        {}, {}, {"500 m", "1000 m"}},
    // The 703 midway: the leading pantograph takes AC inside the dead section.
    {"ASupplyInsideADeadSection", kRoute + "panel 2 = 1\nat 990m beacon 704 0\nat 1025m beacon 703 1\nuntil 1300m\n",
        {"AC: 704 at 990.0 m"}, {"unit 1: AC 22000 V inside the dead section"}, {"500 m", "1000 m"}},
    {"KilometresOnALongRun", "frame 100ms\nspeed 160km/h\nat 1000m beacon 701\nat 1010m beacon 701\nuntil 12000m\n", {},
        {}, {"5 km", "10 km"}},
};

class TimelineShows : public testing::TestWithParam<TimelineCase> { };

TEST_P(TimelineShows, WhatTheRouteDidToTheTrain)
{
    const TimelineCase& c = GetParam();
    ReplayedText run;
    CauseWatch causes;
    ASSERT_TRUE(run.run(c.scenario, true, [&](const HostView& view, const FrameRecord& frame) {
        watchCauses(causes, run.scenario, view, frame, run.result);
    }));
    const Scenario& scenario = run.scenario;
    const ReplayResult& result = run.result;
    ASSERT_TRUE(result.unitsShown);
    TimelineBuilder builder(scenario, result.frames.front().time, result.frames.back().time, {});
    for (size_t i = 0; i < result.frames.size(); ++i)
        builder.frame(result.frames[i], static_cast<uint32_t>(i), result);
    const timeline::Timeline model = builder.finish(result, &causes);

    std::vector<std::string> changes, warnings, marks;
    for (const timeline::Label& change : model.selection.changes)
        changes.push_back(change.text);
    for (const timeline::SupplyWarning& warning : model.supply.warnings)
        warnings.push_back(warning.label);
    for (const timeline::ScaleMark& mark : model.location.marks)
        marks.push_back(mark.label);
    EXPECT_EQ(changes, c.changes);
    EXPECT_EQ(warnings, c.warnings);
    EXPECT_EQ(marks, c.marks);

    // The picture draws each of them.
    const std::string svg = timelineSvg(model);
    EXPECT_NE(svg.find(">Selected<"), std::string::npos);
    for (const std::vector<std::string>* texts : {&changes, &warnings, &marks})
        for (const std::string& text : *texts)
            EXPECT_NE(svg.find(">" + text + "<"), std::string::npos) << text;
}

INSTANTIATE_TEST_SUITE_P(Host, TimelineShows, testing::ValuesIn(kCases), caseName);

} // namespace
