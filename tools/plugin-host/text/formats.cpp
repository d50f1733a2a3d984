/*
 * Escapes text for CSV and XML: appendCsvField extends a row the caller is building, while xmlText
 * returns a new string.
 */
#include "tools/plugin-host/text/formats.h"

void appendCsvField(std::string& out, std::string_view text)
{
    // Text without these characters goes out unquoted; otherwise a"b becomes "a""b", its inner
    // quote doubled.
    if (text.find_first_of(",\"\n") == std::string_view::npos) {
        out.append(text);
        return;
    }
    out += '"';
    for (const char c : text) {
        if (c == '"')
            out += '"';
        out += c;
    }
    out += '"';
}

std::string xmlText(std::string_view text)
{
    std::string out;
    for (const char c : text) {
        if (c == '&')
            out += "&amp;";
        else if (c == '<')
            out += "&lt;";
        else if (c == '>')
            out += "&gt;";
        else if (c == '"')
            out += "&quot;";
        else
            out += c;
    }
    return out;
}
