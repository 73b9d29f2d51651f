#pragma once

#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

// A failed property is a finding: stop with a trace, in any build type.
#define Check(condition)                                                              \
    do {                                                                              \
        if (!(condition)) {                                                           \
            std::fprintf(stderr, "%s:%d: check failed: %s\n", __FILE__, __LINE__, #condition); \
            std::abort();                                                             \
        }                                                                             \
    } while (false)

// The same text with CR LF line ends, which every reader must read alike.
inline std::string WithCrLf(std::string_view text)
{
    std::string crlf;
    for (const char c : text) {
        if (c == '\n')
            crlf += '\r';
        crlf += c;
    }
    return crlf;
}

// The lines of a text, ended by LF, CR LF or CR, as the readers count them.
inline std::size_t LineCount(std::string_view text)
{
    std::size_t lines = 0;
    for (std::size_t at = 0; at < text.size(); ++at) {
        if (text[at] == '\n' || (text[at] == '\r' && (at + 1 == text.size() || text[at + 1] != '\n')))
            ++lines;
    }
    return lines + (text.empty() || text.back() == '\n' || text.back() == '\r' ? 0 : 1);
}
