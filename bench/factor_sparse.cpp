// Sparse symmetric indefinite factorisation: our MA57 form against
// sequential MUMPS on saddle-point matrices [H B^T; B 0], H the 5-point (2-D)
// or 7-point (3-D) grid Laplacian, B local constraint rows (three grid
// points each, one row per four points).
//
// For every problem and every solver the table shows analysis, factorisation
// and solve times, the number of factor entries, the inertia (negative
// eigenvalues) and the relative residual; the last column is the
// factorisation time relative to MUMPS. Both run on one thread with the same
// OpenBLAS, AMD ordering, no scaling, pivot threshold 0.01.
//
// Usage: bench_factor_sparse [max_n [min_n]]   (default 150000 and 0; sizes
// go from about 1e3 up to about 1e6)
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "core/context.h"
#include "core/instance.h"
#include "factor/ma57.h"
#include "linalg/blas_layer.h"

#if VORANO_PEER_MUMPS
#include <dmumps_c.h>
#endif

extern "C" void openblas_set_num_threads(int num_threads);

namespace {

struct Problem {
    std::string name;
    int64_t n = 0;
    std::vector<int32_t> irn, jcn;  // 1-based, upper triangle
    std::vector<double> a;
    void add(int32_t i, int32_t j, double v)
    {
        irn.push_back(std::min(i, j));
        jcn.push_back(std::max(i, j));
        a.push_back(v);
    }
};

// Grid of side^dim points with a constraint row for every fourth point.
Problem saddle(int dim, int side)
{
    Problem p;
    const int64_t nv = dim == 2 ? int64_t{side} * side : int64_t{side} * side * side;
    const int64_t plane = int64_t{side} * side;
    const int64_t m = nv / 4;
    p.n = nv + m;
    p.name = std::to_string(dim) + "-D grid " + std::to_string(side) + "^" + std::to_string(dim);
    for (int64_t v = 0; v < nv; ++v) {
        const int32_t i = static_cast<int32_t>(v + 1);
        p.add(i, i, 2.0 * dim + 0.01);
        if ((v % side) + 1 < side) p.add(i, i + 1, -1.0);
        if (((v / side) % side) + 1 < side) p.add(i, i + side, -1.0);
        if (dim == 3 && v / plane + 1 < side) p.add(i, static_cast<int32_t>(i + plane), -1.0);
    }
    for (int64_t r = 0; r < m; ++r) {
        const int32_t row = static_cast<int32_t>(nv + r + 1);
        const int64_t v = 4 * r;
        p.add(static_cast<int32_t>(v + 1), row, 1.0);
        if (v + 1 < nv) p.add(static_cast<int32_t>(v + 2), row, -0.5);
        if (v + side < nv) p.add(static_cast<int32_t>(v + side + 1), row, 0.75);
    }
    return p;
}

double seconds(std::chrono::steady_clock::time_point t0)
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

std::vector<double> rhsOf(const Problem &p)
{
    std::vector<double> b(p.n);
    for (int64_t i = 0; i < p.n; ++i) b[i] = 1.0 + static_cast<double>(i % 7) / 7.0;
    return b;
}

double residual(const Problem &p, const std::vector<double> &x, const std::vector<double> &b)
{
    std::vector<double> r(p.n), rowsum(p.n, 0.0);
    for (int64_t i = 0; i < p.n; ++i) r[i] = -b[i];
    for (size_t k = 0; k < p.a.size(); ++k) {
        const int64_t i = p.irn[k] - 1, j = p.jcn[k] - 1;
        r[i] += p.a[k] * x[j];
        rowsum[i] += std::fabs(p.a[k]);
        if (i != j) {
            r[j] += p.a[k] * x[i];
            rowsum[j] += std::fabs(p.a[k]);
        }
    }
    double rn = 0, an = 0, xn = 0, bn = 0;
    for (int64_t i = 0; i < p.n; ++i) {
        rn = std::max(rn, std::fabs(r[i]));
        an = std::max(an, rowsum[i]);
        xn = std::max(xn, std::fabs(x[i]));
        bn = std::max(bn, std::fabs(b[i]));
    }
    return rn / (an * xn + bn);
}

struct Result {
    bool ok = false;
    double analyse = 0, factor = 0, solve = 0, resid = 0;
    int64_t entries = 0, neg = -1;
    std::string note;
};

struct Solver {
    const char *name;
    std::function<Result(const Problem &)> run;
};

Result runMa57(const Problem &p)
{
    Result r;
    int32_t rc = 0;
    VR_context *vc = vrn_new_basic(nullptr, nullptr, nullptr, &rc);
    if (vc == nullptr) {
        r.note = "no instance";
        return r;
    }
    vc->blasoption_used = 1;
    initBlasLapack(vc, &vc->blasoption_used, nullptr, &vc->blas_loaded, &vc->blas_lib);
    vc->s.ls_matrix_dim = static_cast<int32_t>(std::min<int64_t>(p.n, INT32_MAX));
    vc->s.ma57_reuse_scaling = 0;
    hslint n = p.n, ne = static_cast<hslint>(p.a.size());
    std::vector<hslint> icntl(20), info(40), iwork(5 * n);
    std::vector<double> cntl(5), rinfo(20);
    vrn_ma57id_(cntl.data(), icntl.data());
    icntl[0] = icntl[1] = -1;
    icntl[5] = 0;   // approximate minimum degree
    icntl[7] = 1;   // restartable
    icntl[14] = 0;  // no scaling
    hslint lkeep = ma57::min_lkeep(n, ne);
    std::vector<hslint> keep(lkeep);
    std::vector<int32_t> irn = p.irn, jcn = p.jcn;
    auto t0 = std::chrono::steady_clock::now();
    vrn_ma57ad_(&n, &ne, irn.data(), jcn.data(), &lkeep, keep.data(), iwork.data(), icntl.data(),
                info.data(), rinfo.data());
    r.analyse = seconds(t0);
    if (info[0] < 0) {
        r.note = "analysis " + std::to_string(info[0]);
        VRN_free(&vc);
        return r;
    }
    hslint lfact = info[8] + info[8] / 4, lifact = info[9] + info[9] / 4;
    std::vector<double> fact(lfact);
    std::vector<hslint> ifact(lifact);
    t0 = std::chrono::steady_clock::now();
    for (int round = 0; round < 100; ++round) {
        vrn_ma57bd_(&n, &ne, p.a.data(), fact.data(), &lfact, ifact.data(), &lifact, &lkeep,
                    keep.data(), iwork.data(), icntl.data(), cntl.data(), info.data(),
                    rinfo.data(), vc);
        const hslint st = info[0];
        if (st != 10 && st != 11 && st != -3 && st != -4) break;
        hslint ic = (st == 10 || st == -3) ? 0 : 1;
        hslint lf = lfact, li = lifact;
        if (ic == 0) lfact = std::max(lfact, st == -3 ? info[16] : lfact) + lfact / 4;
        else lifact = std::max(lifact, st == -4 ? info[17] : lifact) + lifact / 4;
        fact.resize(lfact);
        ifact.resize(lifact);
        std::vector<hslint> einfo(40);
        vrn_ma57ed_(&n, &ic, keep.data(), fact.data(), &lf, fact.data(), &lfact, ifact.data(), &li,
                    ifact.data(), &lifact, einfo.data());
    }
    r.factor = seconds(t0);
    if (info[0] != 0 && info[0] != 4) {
        r.note = "factorisation " + std::to_string(info[0]);
        VRN_free(&vc);
        return r;
    }
    r.entries = info[13];
    r.neg = info[23];
    std::vector<double> b = rhsOf(p), x = b, work(n);
    std::vector<hslint> iw(n), sinfo(40);
    hslint job = 1, nrhs = 1;
    t0 = std::chrono::steady_clock::now();
    vrn_ma57cd_(&job, &n, fact.data(), &lfact, ifact.data(), &lifact, &nrhs, x.data(), &n,
                work.data(), &n, iw.data(), icntl.data(), sinfo.data(), vc);
    r.solve = seconds(t0);
    r.resid = residual(p, x, b);
    r.ok = true;
    endBlasLapack(vc->blas_loaded, &vc->blas_lib);
    VRN_free(&vc);
    return r;
}

#if VORANO_PEER_MUMPS
Result runMumps(const Problem &p)
{
    Result r;
    DMUMPS_STRUC_C id{};
    id.comm_fortran = -987654;  // the sequential library's single process
    id.par = 1;
    id.sym = 2;  // symmetric indefinite
    id.job = -1;
    dmumps_c(&id);
    id.icntl[0] = id.icntl[1] = id.icntl[2] = -1;
    id.icntl[3] = 0;
    id.icntl[6] = 0;  // ICNTL(7) = 0: approximate minimum degree
    id.icntl[7] = 0;  // no scaling
    std::vector<int> irn(p.irn.begin(), p.irn.end()), jcn(p.jcn.begin(), p.jcn.end());
    std::vector<double> a = p.a;
    id.n = static_cast<int>(p.n);
    id.nnz = static_cast<MUMPS_INT8>(a.size());
    id.irn = irn.data();
    id.jcn = jcn.data();
    id.a = a.data();
    auto t0 = std::chrono::steady_clock::now();
    id.job = 1;
    dmumps_c(&id);
    r.analyse = seconds(t0);
    if (id.infog[0] < 0) {
        r.note = "analysis " + std::to_string(id.infog[0]);
    } else {
        t0 = std::chrono::steady_clock::now();
        id.job = 2;
        dmumps_c(&id);
        r.factor = seconds(t0);
        if (id.infog[0] < 0) {
            r.note = "factorisation " + std::to_string(id.infog[0]);
        } else {
            r.entries = id.infog[28];  // INFOG(29): entries in the factors
            r.neg = id.infog[11];      // INFOG(12): negative pivots
            std::vector<double> b = rhsOf(p), x = b;
            id.rhs = x.data();
            t0 = std::chrono::steady_clock::now();
            id.job = 3;
            dmumps_c(&id);
            r.solve = seconds(t0);
            r.resid = residual(p, x, b);
            r.ok = id.infog[0] >= 0;
        }
    }
    id.job = -2;
    dmumps_c(&id);
    return r;
}
#endif

}  // namespace

int main(int argc, char **argv)
{
    const int64_t maxN = argc > 1 ? std::atoll(argv[1]) : 150000;
    const int64_t minN = argc > 2 ? std::atoll(argv[2]) : 0;
    openblas_set_num_threads(1);
    std::vector<Solver> solvers = {{"MA57 form", runMa57}};
#if VORANO_PEER_MUMPS
    solvers.push_back({"MUMPS", runMumps});
#endif
    const std::vector<std::pair<int, int>> grids = {{2, 30}, {3, 10}, {2, 100}, {3, 22}, {2, 300},
                                                    {3, 46}, {3, 60}, {2, 900}, {3, 100}};
    std::printf("Saddle-point grid matrices, sizes up to %lld (argument 1 raises the cap)\n",
                static_cast<long long>(maxN));
    std::printf("%-16s %9s %10s  %-10s %9s %9s %9s %12s %8s %9s %7s\n", "problem", "n", "entries",
                "solver", "analyse", "factor", "solve", "factor nnz", "neg eig", "residual",
                "ratio");
    for (auto [dim, side] : grids) {
        const int64_t points = dim == 2 ? int64_t{side} * side : int64_t{side} * side * side;
        const int64_t order = points + points / 4;
        if (order > maxN || order < minN) continue;
        Problem p = saddle(dim, side);
        // Every problem runs at least twice per solver, the solvers taking
        // turns, and the best time of each phase counts: one-time start-up
        // costs and load from other processes on a shared machine then bias
        // neither side.
        const int repeats = p.n < 50000 ? 3 : 2;
        std::vector<Result> results(solvers.size());
        for (int k = 0; k < repeats; ++k)
            for (size_t i = 0; i < solvers.size(); ++i) {
                Result again = solvers[i].run(p);
                Result &best = results[i];
                if (k == 0) {
                    best = again;
                    continue;
                }
                if (!best.ok || !again.ok) continue;
                best.analyse = std::min(best.analyse, again.analyse);
                best.factor = std::min(best.factor, again.factor);
                best.solve = std::min(best.solve, again.solve);
            }
        const Result *peer = solvers.size() > 1 ? &results.back() : nullptr;
        for (size_t k = 0; k < solvers.size(); ++k) {
            const Result &r = results[k];
            if (!r.ok) {
                std::printf("%-16s %9lld %10zu  %-10s failed: %s\n", p.name.c_str(),
                            static_cast<long long>(p.n), p.a.size(), solvers[k].name, r.note.c_str());
                continue;
            }
            char ratio[16] = "";
            if (peer != nullptr && peer->ok && peer->factor > 0)
                std::snprintf(ratio, sizeof ratio, "%.2f", r.factor / peer->factor);
            std::printf("%-16s %9lld %10zu  %-10s %9.4f %9.4f %9.4f %12lld %8lld %9.1e %7s\n",
                        p.name.c_str(), static_cast<long long>(p.n), p.a.size(), solvers[k].name,
                        r.analyse, r.factor, r.solve, static_cast<long long>(r.entries),
                        static_cast<long long>(r.neg), r.resid, ratio);
        }
        std::fflush(stdout);
    }
    return 0;
}
