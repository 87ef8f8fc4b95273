// Timing of the MA27-form sparse symmetric indefinite solver (analysis,
// factorisation and one solve) on generated saddle-point systems, with
// sequential MUMPS (symmetric indefinite mode) on the same matrices. Both
// report the number of negative eigenvalues, which must agree.
//
// Usage: bench_factor_ma27 [scale]   (scale 1 by default: larger grids with 2)
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "core/alloc.h"
#include "core/context.h"
#include "core/instance.h"
#include "factor/ma27.h"
// One generator for the tests and the benchmarks.
#include "../tests/factor/factor_corpus.cpp"

#if VORANO_PEER_MUMPS
#include <dmumps_c.h>
#endif

namespace fc = factor_corpus;
using Clock = std::chrono::steady_clock;

namespace {

double seconds(Clock::time_point a, Clock::time_point b)
{
    return std::chrono::duration<double>(b - a).count();
}

// The defaults double as the failure record: a run that gives up returns them untouched, so its
// row shows zero times and neg -1, which no real eigenvalue count can be.
struct Result {
    double analyse = 0, factor = 0, solve = 0, residual = 0;
    long long neg = -1;
};

Result runMa27(VR_context *vc, const fc::SymCoo &a, const std::vector<double> &b)
{
    Result res;
    hslint icntl[VRN_MA27_ICNTL_LEN], info[VRN_MA27_INFO_LEN];
    double cntl[VRN_MA27_CNTL_LEN], ops = 0;
    vrn_ma27id_(icntl, cntl);
    icntl[0] = icntl[1] = 0;
    // Twice the room of 2*nz + 3*n, plus one: n = 10 and nz = 30 give 2 * (60 + 30) + 1 = 181.
    // With iflag 0, MA27 picks the pivot order itself instead of reading one from ikeep.
    hslint n = a.n, nz = a.ne(), liw = 2 * (2 * nz + 3 * n) + 1, iflag = 0, nsteps = 0, maxfrt = 0;
    std::vector<hslint> iw(static_cast<size_t>(liw)), ikeep(static_cast<size_t>(3 * n)),
        iw1(static_cast<size_t>(2 * n));
    auto t0 = Clock::now();
    vrn_ma27ad_(&n, &nz, a.row.data(), a.col.data(), iw.data(), &liw, ikeep.data(), iw1.data(),
                &nsteps, &iflag, icntl, cntl, info, &ops, vc);
    // The factor time starts here, so it includes releasing the slot, allocating its arrays and
    // copying the values, not just the numerical work.
    auto t1 = Clock::now();
    Ma27Slot slot;
    // slot holds pointers to the sizes and arrays of slot 1 in the context. Releasing the slot
    // first drops whatever it still holds, since main uses one context for all the matrices.
    vrnMa27SlotOf(vc, 1, &slot);
    vrnMa27ReleaseSlot(vc, 1);
    *slot.la = info[4] + info[4] / 4;
    *slot.liw = info[5] + info[5] / 4;
    vrn_malloc_double(vc, slot.a, *slot.la);
    vrn_malloc_hslint(vc, slot.iw, *slot.liw);
    // MA27 factorises in place, so it works on a copy in the order of row and col; a.val itself is
    // needed again for the residual.
    std::copy(a.val.begin(), a.val.end(), *slot.a);
    int32_t slotNumber = 1;
    vrn_ma27bd_(&n, &nz, a.row.data(), a.col.data(), *slot.a, slot.la, *slot.iw, slot.liw,
                ikeep.data(), &nsteps, &maxfrt, iw1.data(), icntl, cntl, info, vc, &slotNumber);
    auto t2 = Clock::now();
    // Negative values are errors; positive ones are warnings, and the run carries on to the solve
    // with them.
    if (info[0] < 0) {
        std::printf("  factorisation failed: %lld\n", static_cast<long long>(info[0]));
        return res;
    }
    res.neg = info[14];
    // The solve overwrites its right-hand side with the solution, hence the copy of b. The length
    // of w, maxfrt, is known only after the factorisation has set it.
    std::vector<double> x = b, w(static_cast<size_t>(maxfrt));
    vrn_ma27cd_(&n, *slot.a, slot.la, *slot.iw, slot.liw, w.data(), &maxfrt, x.data(), iw1.data(),
                &nsteps, icntl, info, vc);
    auto t3 = Clock::now();
    res.analyse = seconds(t0, t1);
    res.factor = seconds(t1, t2);
    res.solve = seconds(t2, t3);
    res.residual = fc::residual(a, x, b);
    vrnMa27ReleaseSlot(vc, 1);
    return res;
}

#if VORANO_PEER_MUMPS
Result runMumps(const fc::SymCoo &a, const std::vector<double> &b)
{
    Result res;
    DMUMPS_STRUC_C id{};
    id.comm_fortran = -987654;  // the sequential library's only communicator
    id.par = 1;
    id.sym = 2;  // symmetric, possibly indefinite
    // Job -1 creates the instance and fills in the default controls, so comm_fortran, par and sym
    // have to be set before it and the icntl changes after it.
    id.job = -1;
    dmumps_c(&id);
    id.icntl[0] = id.icntl[1] = id.icntl[2] = -1;
    id.icntl[3] = 0;
    // MUMPS takes non-const int pointers and keeps only the pointers, so these copies must live
    // until the last job has run.
    std::vector<int> rows(a.row.begin(), a.row.end()), cols(a.col.begin(), a.col.end());
    std::vector<double> vals = a.val, x = b;
    id.n = a.n;
    id.nnz = a.ne();
    id.irn = rows.data();
    id.jcn = cols.data();
    id.a = vals.data();
    id.rhs = x.data();
    auto t0 = Clock::now();
    id.job = 1;
    dmumps_c(&id);
    auto t1 = Clock::now();
    id.job = 2;
    dmumps_c(&id);
    auto t2 = Clock::now();
    id.job = 3;
    dmumps_c(&id);
    auto t3 = Clock::now();
    // One check covers all three jobs: INFOG(1) is negative after an error, and then res keeps its
    // defaults. C indices are one below the manual's, so infog[11] is INFOG(12), the number of
    // negative pivots.
    if (id.infog[0] >= 0) {
        res.neg = id.infog[11];
        res.analyse = seconds(t0, t1);
        res.factor = seconds(t1, t2);
        res.solve = seconds(t2, t3);
        res.residual = fc::residual(a, x, b);
    }
    // Job -2 frees the instance and is reached whether or not the jobs succeeded.
    id.job = -2;
    dmumps_c(&id);
    return res;
}
#endif

void row(const char *who, const Result &r)
{
    std::printf("  %-6s analyse %9.4f s  factorise %9.4f s  solve %9.4f s  neg %7lld  residual "
                "%.1e\n",
                who, r.analyse, r.factor, r.solve, r.neg, r.residual);
}

}  // namespace

int main(int argc, char **argv)
{
    // atoi returns 0 for text that is not a number, so such an argument, like 0 or a negative one,
    // ends up as scale 1.
    int scale = argc > 1 ? std::max(1, std::atoi(argv[1])) : 1;
    // Both solvers on one thread: the comparison is of the algorithms.
    openblas_set_num_threads(1);
    int32_t rc = 0;
    VR_context *vc = vrn_new_basic(nullptr, nullptr, nullptr, &rc);
    if (vc == nullptr)
        return 1;
    const fc::SymCoo mats[] = {
        fc::gridSaddle(60 * scale, 60 * scale, 1, 1),
        fc::gridSaddle(120 * scale, 120 * scale, 1, 2, 0.1, 1e-8),
        fc::gridSaddle(14 * scale, 14 * scale, 14 * scale, 3),
        fc::gridSaddle(20 * scale, 20 * scale, 20 * scale, 4),
        fc::kkt(4000 * scale, 1600 * scale, 5, 4),
    };
    for (const fc::SymCoo &a : mats) {
        std::printf("%s: n %d, entries %d\n", a.name.c_str(), a.n, a.ne());
        // Both solvers receive the same b, which makes their residuals directly comparable.
        std::vector<double> b = fc::multiply(a, fc::knownSolution(a.n));
        row("ma27", runMa27(vc, a, b));
#if VORANO_PEER_MUMPS
        row("mumps", runMumps(a, b));
#endif
    }
    VRN_free(&vc);
    return 0;
}
