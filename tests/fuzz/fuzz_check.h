#pragma once

#include <cstdio>
#include <cstdlib>

// A failed property is a finding: stop with a trace, in any build type.
#define Check(condition)                                                              \
    do {                                                                              \
        if (!(condition)) {                                                           \
            std::fprintf(stderr, "%s:%d: check failed: %s\n", __FILE__, __LINE__, #condition); \
            std::abort();                                                             \
        }                                                                             \
    } while (false)
