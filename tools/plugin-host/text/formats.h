// Numbers and text written the same on every build and in every locale, for
// every output: the trace, the timeline, the summary, the sweep's files.
#pragma once

#include <charconv>
#include <cstdint>
#include <limits>
#include <string>
#include <string_view>
#include <system_error>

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

// "12.345 s" and "1062.0 m", as the summary writes them.
inline std::string formatSeconds(int64_t ms)
{
    std::string text;
    appendFixed(text, static_cast<double>(ms) / 1000.0, 3);
    return text + " s";
}

inline std::string formatMetres(double location)
{
    std::string text;
    appendFixed(text, location, 1);
    return text + " m";
}

// A CSV field, quoted (with its quotes doubled) when it holds a comma, a quote or a line end.
void appendCsvField(std::string& out, std::string_view text);
// `text` as XML character data or an attribute value: &, <, > and " escaped.
std::string xmlText(std::string_view text);

// Shortest text that reads back as `value`: 60, 12.5.
inline std::string numberText(double value)
{
    char buffer[32];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
    return std::string(buffer, result.ptr);
}

// The whole of `text` as a number, as to_chars writes one.
template <typename Number> bool readNumber(std::string_view text, Number& value)
{
    const auto [end, status] = std::from_chars(text.data(), text.data() + text.size(), value);
    return status == std::errc() && end == text.data() + text.size() && !text.empty();
}
