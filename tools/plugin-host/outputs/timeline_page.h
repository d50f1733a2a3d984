// The timeline as one self-contained HTML page: the lanes of the SVG, zoomed
// and panned in the browser, and every trace value of the frame under the
// pointer. Built as the frames go by; what it keeps grows with the changes
// in the run, not with its frames.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "tools/plugin-host/outputs/timeline.h"
#include "tools/plugin-host/outputs/trace.h"

class TimelinePage {
public:
    // `shape` is the whole run's, as the trace's (its unit columns); `scenario` outlives the page.
    // The page holds the whole run and opens on `window` when one is given.
    TimelinePage(const Scenario& scenario, const RunShape& shape, const std::optional<TimeWindow>& window = {});
    ~TimelinePage();
    TimelinePage(const TimelinePage&) = delete;
    TimelinePage& operator=(const TimelinePage&) = delete;
    // Each frame of the run in order, as TimelineBuilder::frame takes it.
    void frame(const FrameRecord& frame, uint32_t index, const ReplayResult& soFar);
    // The page, once, given the result as the replay ended; with `causes`, the
    // supplies the run warns of are marked on their units' rows.
    std::string finish(const ReplayResult& result, const CauseWatch* causes = nullptr) const;

private:
    struct State;
    std::unique_ptr<State> state_;
};

// The page of a replay that kept its frames.
std::string formatTimelinePage(const Scenario& scenario, const ReplayResult& result);
