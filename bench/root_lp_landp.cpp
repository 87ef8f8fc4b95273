// Root-LP table of lift-and-project cuts on the Debian sample MILPs: k
// rounds of our cuts beside k rounds of Cgl's lift-and-project generator on
// the same Clp relaxation, in one run: gap closed after each round, cuts
// added per round, derivation time, the median depth (violation over the
// norm) of the round's cuts, and the ratio of the gaps closed.
// Usage: bench_root_lp_landp [--rounds K] [--dir DIR]
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#if VORANO_PEER_CGL
#include "root_lp_liftproject.h"
#endif

int main(int argc, char **argv)
{
#if VORANO_PEER_CGL
    int k = 3;
    std::string dir = "/usr/share/coin/Data/Sample";
    for (int a = 1; a + 1 < argc; a += 2) {
        if (std::strcmp(argv[a], "--rounds") == 0) k = std::atoi(argv[a + 1]);
        if (std::strcmp(argv[a], "--dir") == 0) dir = argv[a + 1];
    }
    struct Sample {
        const char *name;
        double optimum;
    };
    const Sample samples[] = {{"p0033", 3089.0}, {"p0201", 7615.0}, {"p0548", 8691.0}, {"lseu", 1120.0}};
    std::printf("%-8s %-4s %2s | %-30s | %-30s | %s\n", "problem", "cuts", "k", "ours: gap  cuts  sec  depth",
                "Cgl: gap  cuts  sec  depth", "gap ratio");
    for (const Sample &s : samples) {
        const std::string mps = dir + "/" + s.name + ".mps";
        rootlp::printRows(stdout, s.name, mps.c_str(), s.optimum, k);
    }
    return 0;
#else
    (void)argc;
    (void)argv;
    std::printf("bench_root_lp_landp: built without Cgl\n");
    return 0;
#endif
}
