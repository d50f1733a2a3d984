// The timeline drawn as an SVG picture: it draws the model as it stands and
// decides nothing about the run.
#pragma once

#include <string>

#include "tools/plugin-host/outputs/timeline.h"

// The picture of `model`; a tiny empty one when no frame was drawn.
std::string timelineSvg(const timeline::Timeline& model);

// The picture of a replay that kept its frames.
std::string formatTimeline(const Scenario& scenario, const ReplayResult& result, const TimelineOptions& options = {});
