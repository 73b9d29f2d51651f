#pragma once

// What the text reports and CSV exports share: CR LF lines, fields padded
// into columns, and CSV quoting.

#include <cstddef>
#include <string>
#include <string_view>

namespace molvane {

inline constexpr std::string_view kLineEnd = "\r\n";

// text right-aligned in a field of width characters (never cut).
inline std::string Right(const std::string& text, std::size_t width)
{
    return text.size() >= width ? text : std::string(width - text.size(), ' ') + text;
}

inline std::string Left(const std::string& text, std::size_t width)
{
    return text.size() >= width ? text : text + std::string(width - text.size(), ' ');
}

inline void AppendLine(std::string& report, const std::string& line)
{
    report += line;
    report += kLineEnd;
}

// A CSV field, quoted when it holds a comma, a quote or a line end.
inline std::string CsvField(std::string_view text)
{
    if (text.find_first_of(",\"\r\n") == std::string_view::npos)
        return std::string(text);
    std::string quoted = "\"";
    for (const char c : text) {
        if (c == '"')
            quoted += '"';
        quoted += c;
    }
    return quoted + '"';
}

}  // namespace molvane
