#pragma once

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
