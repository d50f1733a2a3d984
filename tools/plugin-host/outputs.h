// What a replay leaves behind: the CSV trace, the SVG timeline and the summary.
#pragma once

#include <charconv>
#include <cstdint>
#include <filesystem>
#include <limits>
#include <string>
#include <string_view>

#include "tools/plugin-host/replay.h"
#include "tools/plugin-host/scenario.h"

// Numbers written the same on every build and in every locale.
inline void appendInt(std::string& out, int64_t value)
{
    char buffer[24];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
    out.append(buffer, result.ptr);
}

// Fixed notation to `precision` places (at most 17), whatever the magnitude:
// 1e80 has 81 digits before the point.
inline void appendFixed(std::string& out, double value, int precision)
{
    char buffer[std::numeric_limits<double>::max_exponent10 + 1 + 2 + 17];
    auto result = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed, precision);
    if (result.ec != std::errc()) // a precision beyond what the buffer holds
        result = std::to_chars(buffer, buffer + sizeof buffer, value);
    // -0.000 and 0.000 are the same reading.
    std::string_view text(buffer, static_cast<size_t>(result.ptr - buffer));
    if (text.front() == '-' && text.find_first_not_of("-0.") == std::string_view::npos)
        text.remove_prefix(1);
    out.append(text);
}

// Largest expected trace `--compare` reads: beyond any trace of a run kept
// whole (kFrameLimit frames of a few hundred bytes).
inline constexpr size_t kMaxTraceFileBytes = size_t{2} << 30;

// One row per frame; the header names every column.
std::string formatTrace(const Scenario& scenario, const ReplayResult& result);
// Empty when the two traces are the same, otherwise where they first differ:
// the frame, the column and both values.
std::string compareTraces(std::string_view actual, std::string_view expected);

std::string formatTimeline(const Scenario& scenario, const ReplayResult& result);
std::string formatSummary(const Scenario& scenario, const ReplayResult& result);
