#pragma once
// Shared by the fuzz targets: a failed property stops the run the way a sanitizer finding does,
// so libFuzzer keeps the input and the replay test fails.
#include <cstdio>
#include <cstdlib>

#define VEK_FUZZ_CHECK(cond)                                                                 \
    do {                                                                                     \
        if (!(cond)) {                                                                       \
            std::fprintf(stderr, "%s:%d: property failed: %s\n", __FILE__, __LINE__, #cond); \
            std::abort();                                                                    \
        }                                                                                    \
    } while (0)
