// Analysis of the sparse symmetric factorisation on one core: a 2-D
// stencil matrix of 1e6 rows and 7e6 entries (lower triangle with the
// diagonal, seven entries a row), against SuiteSparse AMD's ordering of the
// same pattern. Prints seconds and the forecast factor entries of both.
// Usage: bench_factor_analysis [--max-rows N] (or a bare cap): the side is
// the largest up to 1000 whose square stays within the cap.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "bench_args.h"
#include "factor/ma57.h"

#if VORANO_PEER_AMD
#include <amd.h>
#endif

namespace {

double seconds_since(std::chrono::steady_clock::time_point t0)
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

}  // namespace

int main(int argc, char **argv)
{
    const BenchSizes sizes = benchSizes(argc, argv, 1000000, 0);
    int side = 1000;
    while (side > 1 && static_cast<long long>(side) * side > sizes.maxRows) --side;
    const hslint n = static_cast<hslint>(side) * side;
    std::vector<int32_t> irn, jcn;
    irn.reserve(7 * n);
    jcn.reserve(7 * n);
    auto id = [&](int x, int y) { return static_cast<int32_t>(1 + x + side * y); };
    // Neighbours earlier in the numbering: (-1,0), (-2,0), (0,-1), (0,-2),
    // (-1,-1), (+1,-1).
    const int dx[] = {-1, -2, 0, 0, -1, 1}, dy[] = {0, 0, -1, -2, -1, -1};
    for (int y = 0; y < side; ++y)
        for (int x = 0; x < side; ++x) {
            irn.push_back(id(x, y));
            jcn.push_back(id(x, y));
            for (int k = 0; k < 6; ++k) {
                const int u = x + dx[k], v = y + dy[k];
                if (u < 0 || u >= side || v < 0)
                    continue;
                irn.push_back(id(x, y));
                jcn.push_back(id(u, v));
            }
        }
    const hslint ne = static_cast<hslint>(irn.size());
    std::printf("matrix: %lld rows, %lld entries\n", static_cast<long long>(n),
                static_cast<long long>(ne));

    std::vector<double> cntl(ma57::kLenCntl), rinfo(ma57::kLenRinfo);
    std::vector<hslint> icntl(ma57::kLenIcntl), info(ma57::kLenInfo);
    vrn_ma57id_(cntl.data(), icntl.data());
    icntl[ma57::kIcntlOrdering - 1] = ma57::kOrderAmdDense;
    const hslint lkeep = ma57::min_lkeep(n, ne);
    std::vector<hslint> keep(lkeep), iwork(5 * n);
    auto t0 = std::chrono::steady_clock::now();
    vrn_ma57ad_(&n, &ne, irn.data(), jcn.data(), &lkeep, keep.data(), iwork.data(),
                icntl.data(), info.data(), rinfo.data());
    const double ours = seconds_since(t0);
    std::printf("analysis (ordering 2):  %.3f s  status %lld  factor entries %lld  "
                "compressions %lld\n",
                ours, static_cast<long long>(info[0]), static_cast<long long>(info[4]),
                static_cast<long long>(info[12]));
    // Without node amalgamation the forecast is the exact factor size, the
    // figure to compare with the peer's.
    icntl[ma57::kIcntlNemin - 1] = 1;
    vrn_ma57ad_(&n, &ne, irn.data(), jcn.data(), &lkeep, keep.data(), iwork.data(),
                icntl.data(), info.data(), rinfo.data());
    std::printf("factor entries without amalgamation: %lld\n",
                static_cast<long long>(info[4]));

#if VORANO_PEER_AMD
    // Both triangles in compressed columns, built outside the timing.
    std::vector<int32_t> count(n + 1, 0), ap(n + 1, 0), ai;
    for (hslint k = 0; k < ne; ++k)
        if (irn[k] != jcn[k]) {
            ++count[irn[k] - 1];
            ++count[jcn[k] - 1];
        }
    for (hslint j = 0; j < n; ++j)
        ap[j + 1] = ap[j] + count[j];
    ai.resize(ap[n]);
    std::vector<int32_t> fill(ap.begin(), ap.end() - 1);
    for (hslint k = 0; k < ne; ++k)
        if (irn[k] != jcn[k]) {
            ai[fill[jcn[k] - 1]++] = irn[k] - 1;
            ai[fill[irn[k] - 1]++] = jcn[k] - 1;
        }
    for (hslint j = 0; j < n; ++j)
        std::sort(ai.begin() + ap[j], ai.begin() + ap[j + 1]);
    std::vector<int32_t> perm(n);
    double control[AMD_CONTROL], amd_info[AMD_INFO];
    amd_defaults(control);
    t0 = std::chrono::steady_clock::now();
    const int rc = amd_order(static_cast<int32_t>(n), ap.data(), ai.data(), perm.data(),
                             control, amd_info);
    const double peer = seconds_since(t0);
    std::printf("SuiteSparse AMD order:  %.3f s  status %d  factor entries %.0f\n", peer, rc,
                amd_info[AMD_LNZ] + static_cast<double>(n));
    std::printf("ratio ours / peer:      %.2f\n", ours / peer);
#endif
    return 0;
}
