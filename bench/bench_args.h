// Size limits shared by the benchmark programs. ./build.sh bench hands the
// same arguments to every program, so each reads the ones it knows and
// skips the rest: --max-rows N and --min-rows N, or a bare number first as
// the cap; the environment variable VORANO_BENCH_MAX_ROWS sets the cap too
// (an argument wins).
#pragma once

#include <cstdlib>
#include <cstring>

struct BenchSizes {
    long long maxRows;
    long long minRows;
    bool capGiven;
};

inline BenchSizes benchSizes(int argc, char **argv, long long defaultMax, long long defaultMin)
{
    BenchSizes s{defaultMax, defaultMin, false};
    if (const char *cap = std::getenv("VORANO_BENCH_MAX_ROWS")) {
        s.maxRows = std::atoll(cap);
        s.capGiven = true;
    }
    for (int a = 1; a < argc; ++a) {
        char *end = nullptr;
        if (!std::strcmp(argv[a], "--max-rows") && a + 1 < argc) {
            s.maxRows = std::atoll(argv[++a]);
            s.capGiven = true;
        } else if (!std::strcmp(argv[a], "--min-rows") && a + 1 < argc) {
            s.minRows = std::atoll(argv[++a]);
        } else if (a == 1 && (std::strtoll(argv[a], &end, 10), end != argv[a] && *end == '\0')) {
            s.maxRows = std::atoll(argv[a]);
            s.capGiven = true;
        }
    }
    return s;
}
