// Sparse symmetric indefinite factorisation: our MA57 form (plain and with
// the matching-based scaling) and our MA27 form, and the barrier systems'
// linear-system interface with code 5 (the MA57 form) and code 6 (the
// PARDISO form, whose stand-in runs on MUMPS) side by side, against
// sequential MUMPS on
// saddle-point matrices [H B^T; B 0], H the 5-point (2-D) or 7-point (3-D)
// grid Laplacian, B local constraint rows (three grid points each, one row
// per four points).
//
// For every problem and every solver the table shows analysis,
// factorisation and solve times, the number of factor entries, the inertia
// (negative eigenvalues) and the relative residual; the last column is the
// factorisation time relative to MUMPS. All run on one thread with the same
// OpenBLAS; the MA57 rows and MUMPS use approximate minimum degree, MUMPS
// without scaling, pivot threshold 0.01 (the MA27 form orders by its own
// minimum degree with threshold 0.1). The interface rows run with the
// barrier's settings (threshold 0.01, no scaling; code 6 with its default
// nested-dissection ordering, and with the best-ordering trials); their
// analysis column includes structure time.
//
// Usage: bench_factor_sparse [--max-rows N] [--min-rows N]   (or a bare cap;
// default 150000 and 0; sizes go from about 1e3 up to about 1e6)
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "bench_args.h"
#include "core/alloc.h"
#include "core/context.h"
#include "core/instance.h"
#include "factor/linsys.h"
#include "factor/ma27.h"
#include "factor/ma57.h"
#include "linalg/blas_layer.h"
#include "../tests/factor/mumps_peer.h"

extern "C" void openblas_set_num_threads(int num_threads);

namespace {

struct Problem {
    std::string name;
    int64_t n = 0;
    std::vector<int32_t> irn, jcn;  // 1-based, upper triangle
    std::vector<double> a;
    // Takes the two indices in either order and stores the smaller as the row, which keeps every
    // entry in the upper triangle. Entries are appended as they come, without merging repeats.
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
    // Grid points take the indices 1 to nv and the constraint rows follow them. Side 30 in 2-D
    // gives nv = 900, m = 225 and order 1125; side 10 in 3-D gives 1000, 250 and 1250.
    const int64_t nv = dim == 2 ? int64_t{side} * side : int64_t{side} * side * side;
    const int64_t plane = int64_t{side} * side;
    const int64_t m = nv / 4;
    p.n = nv + m;
    p.name = std::to_string(dim) + "-D grid " + std::to_string(side) + "^" + std::to_string(dim);
    for (int64_t v = 0; v < nv; ++v) {
        const int32_t i = static_cast<int32_t>(v + 1);
        // The neighbours of a point add up to at most 2*dim in magnitude, so the extra 0.01 makes
        // H strictly diagonally dominant and hence positive definite. The number of negative
        // eigenvalues is then the rank of B, at most m.
        p.add(i, i, 2.0 * dim + 0.01);
        // Only the higher-numbered neighbour is added, so each pair is stored once. The tests stop
        // links at the grid's edge: with side 30, point v = 29 gives 29 + 1 = 30, which is not
        // below 30, so it is not joined to v = 30 at the start of the next line.
        if ((v % side) + 1 < side) p.add(i, i + 1, -1.0);
        if (((v / side) % side) + 1 < side) p.add(i, i + side, -1.0);
        if (dim == 3 && v / plane + 1 < side) p.add(i, static_cast<int32_t>(i + plane), -1.0);
    }
    for (int64_t r = 0; r < m; ++r) {
        const int32_t row = static_cast<int32_t>(nv + r + 1);
        // The constraint rows store no diagonal, which leaves the lower right block zero. Near the
        // end of the grid the third point may fall outside: with 900 points and side 30, row r =
        // 217 reaches 868 + 30 = 898, but r = 218 would need 902 and keeps two entries.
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
    // Starting from -b and adding the products leaves A*x - b in r, while rowsum gathers the
    // absolute row sums for the infinity norm of A.
    for (int64_t i = 0; i < p.n; ++i) r[i] = -b[i];
    for (size_t k = 0; k < p.a.size(); ++k) {
        const int64_t i = p.irn[k] - 1, j = p.jcn[k] - 1;
        r[i] += p.a[k] * x[j];
        rowsum[i] += std::fabs(p.a[k]);
        // Only the upper triangle is stored, so an off-diagonal entry also counts for its mirror
        // image. A diagonal entry must count once.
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
    // The error is scaled by the size of the data, so problems of different order and magnitude
    // can be compared. The divisor cannot be zero with rhsOf, whose values are all at least 1.
    return rn / (an * xn + bn);
}

// ok is set only once a solve has been reached. When it is false, main prints note instead of the
// numbers, so the times already stored do not show.
struct Result {
    bool ok = false;
    double analyse = 0, factor = 0, solve = 0, resid = 0;
    int64_t entries = 0, neg = -1;
    std::string note;
};

// Each call of run sets up its own solver state from the problem alone, which lets main repeat and
// interleave the solvers freely.
struct Solver {
    const char *name;
    std::function<Result(const Problem &)> run;
};

// An instance with the platform BLAS, released on every path.
struct BenchInstance {
    VR_context *vc = nullptr;
    BenchInstance()
    {
        int32_t rc = 0;
        vc = vrn_new_basic(nullptr, nullptr, nullptr, &rc);
        // A failed creation leaves vc null; the run functions test for that, and the destructor
        // then has nothing to undo.
        if (vc == nullptr) return;
        vc->blasoption_used = 1;
        initBlasLapack(vc, &vc->blasoption_used, nullptr, &vc->blas_loaded, &vc->blas_lib);
    }
    ~BenchInstance()
    {
        if (vc == nullptr) return;
        // The BLAS handle is stored inside the context, so it has to be closed before the context
        // is freed.
        endBlasLapack(vc->blas_loaded, &vc->blas_lib);
        VRN_free(&vc);
    }
    // A copy would hold the same vc and release it a second time.
    BenchInstance(const BenchInstance &) = delete;
    BenchInstance &operator=(const BenchInstance &) = delete;
};

Result runMa57(const Problem &p, hslint scaling)
{
    Result r;
    BenchInstance inst;
    VR_context *vc = inst.vc;
    if (vc == nullptr) {
        r.note = "no instance";
        return r;
    }
    // The field is 32 bits wide, so a larger order is capped rather than wrapped.
    vc->s.ls_matrix_dim = static_cast<int32_t>(std::min<int64_t>(p.n, INT32_MAX));
    vc->s.ma57_reuse_scaling = 0;
    hslint n = p.n, ne = static_cast<hslint>(p.a.size());
    std::vector<hslint> icntl(20), info(40), iwork(5 * n);
    std::vector<double> cntl(5), rinfo(20);
    // This writes the default controls, so the changes below must come after it. The C indices are
    // one below the Fortran ones: icntl[5] is ICNTL(6).
    vrn_ma57id_(cntl.data(), icntl.data());
    icntl[0] = icntl[1] = -1;
    icntl[5] = 0;   // approximate minimum degree
    icntl[7] = 1;   // restartable
    icntl[14] = scaling;
    hslint lkeep = ma57::min_lkeep(n, ne);
    std::vector<hslint> keep(lkeep);
    // p is const and the analysis takes plain pointers, so it gets copies of the index arrays.
    std::vector<int32_t> irn = p.irn, jcn = p.jcn;
    auto t0 = std::chrono::steady_clock::now();
    vrn_ma57ad_(&n, &ne, irn.data(), jcn.data(), &lkeep, keep.data(), iwork.data(), icntl.data(),
                info.data(), rinfo.data());
    r.analyse = seconds(t0);
    if (info[0] < 0) {
        r.note = "analysis " + std::to_string(info[0]);
        return r;
    }
    // The analysis forecasts the real and integer storage, and a quarter is added as slack for
    // pivoting: a forecast of 1000 becomes 1250.
    hslint lfact = info[8] + info[8] / 4, lifact = info[9] + info[9] / 4;
    std::vector<double> fact(lfact);
    std::vector<hslint> ifact(lifact);
    t0 = std::chrono::steady_clock::now();
    // Each pass either finishes or enlarges one array and calls the factorisation again. The limit
    // of 100 stops endless growth; a storage status still present then is reported as a failure
    // below.
    for (int round = 0; round < 100; ++round) {
        vrn_ma57bd_(&n, &ne, p.a.data(), fact.data(), &lfact, ifact.data(), &lifact, &lkeep,
                    keep.data(), iwork.data(), icntl.data(), cntl.data(), info.data(),
                    rinfo.data(), vc);
        const hslint st = info[0];
        if (st != 10 && st != 11 && st != -3 && st != -4) break;
        // ic says which array was too short: 0 for the real one (status 10 or -3), 1 for the
        // integer one (11 or -4).
        hslint ic = (st == 10 || st == -3) ? 0 : 1;
        // The old lengths are kept because vrn_ma57ed_ needs them beside the new ones.
        hslint lf = lfact, li = lifact;
        // Status -3 also brings a required length in info[16]. From lfact 1000 and a requirement
        // of 1400 the new length is 1400 + 250 = 1650; status 10 gives just 1000 + 250 = 1250. The
        // integer array below follows the same rule with info[17].
        if (ic == 0) lfact = std::max(lfact, st == -3 ? info[16] : lfact) + lfact / 4;
        else lifact = std::max(lifact, st == -4 ? info[17] : lifact) + lifact / 4;
        fact.resize(lfact);
        ifact.resize(lifact);
        std::vector<hslint> einfo(40);
        // Old and new arrays are the same vectors, since resize has already carried their contents
        // over. The call arranges them for the new length, so it must come after the resize and
        // before the next factorisation.
        vrn_ma57ed_(&n, &ic, keep.data(), fact.data(), &lf, fact.data(), &lfact, ifact.data(), &li,
                    ifact.data(), &lifact, einfo.data());
    }
    // Time spent on enlarging and restarting is part of the factorisation time.
    r.factor = seconds(t0);
    // Status 4 is MA57's warning for a rank-deficient matrix; the factors are still usable, so the
    // run goes on.
    if (info[0] != 0 && info[0] != 4) {
        r.note = "factorisation " + std::to_string(info[0]);
        return r;
    }
    r.entries = info[13];
    r.neg = info[23];
    // The solution replaces the right-hand side in x, and b stays as it was for the residual. job
    // 1 below solves with the full factorisation.
    std::vector<double> b = rhsOf(p), x = b, work(n);
    std::vector<hslint> iw(n), sinfo(40);
    hslint job = 1, nrhs = 1;
    t0 = std::chrono::steady_clock::now();
    vrn_ma57cd_(&job, &n, fact.data(), &lfact, ifact.data(), &lifact, &nrhs, x.data(), &n,
                work.data(), &n, iw.data(), icntl.data(), sinfo.data(), vc);
    r.solve = seconds(t0);
    r.resid = residual(p, x, b);
    r.ok = true;
    return r;
}

Result runMa27(const Problem &p)
{
    Result r;
    BenchInstance inst;
    VR_context *vc = inst.vc;
    if (vc == nullptr) {
        r.note = "no instance";
        return r;
    }
    hslint icntl[VRN_MA27_ICNTL_LEN], info[VRN_MA27_INFO_LEN];
    double cntl[VRN_MA27_CNTL_LEN], ops = 0;
    vrn_ma27id_(icntl, cntl);
    icntl[0] = icntl[1] = 0;
    hslint n = p.n, nz = static_cast<hslint>(p.a.size());
    hslint liw = 2 * (2 * nz + 3 * n) + 1, iflag = 0, nsteps = 0, maxfrt = 0;
    std::vector<hslint> iw(liw), ikeep(3 * n), iw1(2 * n);
    auto t0 = std::chrono::steady_clock::now();
    vrn_ma27ad_(&n, &nz, p.irn.data(), p.jcn.data(), iw.data(), &liw, ikeep.data(), iw1.data(),
                &nsteps, &iflag, icntl, cntl, info, &ops, vc);
    r.analyse = seconds(t0);
    // The branches are nested rather than left by early returns, so that the workspace is released
    // at one place whether the factorisation succeeds or fails.
    if (info[0] < 0) {
        r.note = "analysis " + std::to_string(info[0]);
    } else {
        // The factorisation grows the workspace itself.
        Ma27Workspace ws;
        ws.la = info[4] + info[4] / 4;
        ws.liw = info[5] + info[5] / 4;
        vrn_malloc_double(vc, &ws.a, ws.la);
        vrn_malloc_hslint(vc, &ws.iw, ws.liw);
        std::copy(p.a.begin(), p.a.end(), ws.a);
        t0 = std::chrono::steady_clock::now();
        // The workspace goes in as &ws too, so that the call can replace its arrays and lengths.
        // Code after it must read ws.a, ws.iw and their sizes afresh and not keep earlier
        // pointers.
        vrn_ma27bd_(&n, &nz, p.irn.data(), p.jcn.data(), ws.a, &ws.la, ws.iw, &ws.liw,
                    ikeep.data(), &nsteps, &maxfrt, iw1.data(), icntl, cntl, info, vc, &ws);
        r.factor = seconds(t0);
        if (info[0] < 0) {
            r.note = "factorisation " + std::to_string(info[0]);
        } else {
            r.entries = info[8];  // INFO(9): real words of the factors
            r.neg = info[14];
            // maxfrt is set by the factorisation; the lower bound of 1 keeps w from being empty.
            std::vector<double> b = rhsOf(p), x = b, w(maxfrt > 0 ? maxfrt : 1);
            t0 = std::chrono::steady_clock::now();
            vrn_ma27cd_(&n, ws.a, &ws.la, ws.iw, &ws.liw, w.data(), &maxfrt, x.data(),
                        iw1.data(), &nsteps, icntl, info, vc);
            r.solve = seconds(t0);
            r.resid = residual(p, x, b);
            r.ok = true;
        }
        vrnMa27ReleaseWorkspace(&ws);
    }
    return r;
}

// One code of the linear-system interface, as the barrier uses it: the
// upper triangle by rows (diagonal first, in the generator's order).
Result runLinsys(const Problem &p, int32_t code, int32_t ordering)
{
    Result r;
    BenchInstance inst;
    VR_context *vc = inst.vc;
    if (vc == nullptr) {
        r.note = "no instance";
        return r;
    }
    const int64_t nnz = static_cast<int64_t>(p.a.size());
    // A counting sort by row. Row numbers start at 1, so the count of row i lands in rowStart[i];
    // with rowStart[0] = 1 the running sum turns counts 2, 1, 1 into the 1-based starts 1, 3, 4,
    // 5. Constraint rows own no upper-triangle entry, so their start equals the next one.
    std::vector<int64_t> rowStart(p.n + 1, 0);
    for (int32_t i : p.irn) ++rowStart[i];
    rowStart[0] = 1;
    for (int64_t i = 0; i < p.n; ++i) rowStart[i + 1] += rowStart[i];
    // A second copy of the starts moves forward as rows fill up, while rowStart itself stays
    // intact for the matrix description.
    std::vector<int64_t> fill(rowStart.begin(), rowStart.end() - 1);
    std::vector<int32_t> rows(nnz), cols(nnz);
    std::vector<double> values(nnz);
    for (int64_t k = 0; k < nnz; ++k) {
        // Takes the next free 1-based place of the row, advances it, and subtracts 1 for the C
        // index. Entries of a row keep the order in which saddle added them, which is what puts
        // the diagonal first.
        const int64_t at = fill[p.irn[k] - 1]++ - 1;
        rows[at] = p.irn[k];
        cols[at] = p.jcn[k];
        values[at] = p.a[k];
    }
    VrnLinsysMatrix m;
    m.n = static_cast<int32_t>(p.n);
    m.numPrimal = m.n;
    m.nnz = nnz;
    // m only points into the vectors above, so they must outlive every call that receives m.
    m.rowStart = rowStart.data();
    m.rows = rows.data();
    m.cols = cols.data();
    m.values = values.data();
    VrnLinsysSettings set;
    set.linsysID = 1;
    set.ordering = ordering;
    VrnLinsys *ls = nullptr;
    auto t0 = std::chrono::steady_clock::now();
    // Each step runs only if the one before returned 0, so rc holds the first failure. The
    // analysis time covers all three calls.
    int rc = vrnLinsysConstruct(vc, code, set, &ls);
    if (rc == 0) rc = vrnLinsysInit(vc, ls, m);
    if (rc == 0) rc = vrnLinsysAnalyse(vc, ls, m);
    r.analyse = seconds(t0);
    if (rc == 0) {
        t0 = std::chrono::steady_clock::now();
        rc = vrnLinsysFactor(vc, ls, m, m.n + 1);
        r.factor = seconds(t0);
    }
    // A zero return is not enough: the interface must also report its factorisation as valid. The
    // object is destroyed here because this path leaves early.
    if (rc != 0 || !vrnLinsysInfo(ls).valid) {
        r.note = "status " + std::to_string(rc);
        vrnLinsysDestroy(vc, &ls);
        return r;
    }
    r.entries = vrnLinsysInfo(ls).factorEntries;
    r.neg = vrnLinsysInfo(ls).negEigs;
    std::vector<double> b = rhsOf(p), x = b;
    t0 = std::chrono::steady_clock::now();
    r.ok = vrnLinsysSolve(vc, ls, m, x.data()) == 0;
    r.solve = seconds(t0);
    r.resid = residual(p, x, b);
    vrnLinsysDestroy(vc, &ls);
    return r;
}

#if VORANO_PEER_MUMPS
Result runMumps(const Problem &p)
{
    Result r;
    MumpsPeer peer(p.n, p.irn.data(), p.jcn.data(), p.a.data(), static_cast<int64_t>(p.a.size()),
                   true);
    auto t0 = std::chrono::steady_clock::now();
    const bool analysed = peer.analyse();
    r.analyse = seconds(t0);
    // A failed phase ends the run with the peer's status in the note; ok stays false, so no later
    // phase is tried on missing factors.
    if (!analysed) {
        r.note = "analysis " + std::to_string(peer.status());
        return r;
    }
    t0 = std::chrono::steady_clock::now();
    const bool factorised = peer.factorise();
    r.factor = seconds(t0);
    if (!factorised) {
        r.note = "factorisation " + std::to_string(peer.status());
        return r;
    }
    r.entries = peer.factorEntries();
    r.neg = peer.negativePivots();
    std::vector<double> b = rhsOf(p), x = b;
    t0 = std::chrono::steady_clock::now();
    r.ok = peer.solve(x);
    r.solve = seconds(t0);
    r.resid = residual(p, x, b);
    return r;
}
#endif

}  // namespace

int main(int argc, char **argv)
{
    const BenchSizes sizes = benchSizes(argc, argv, 150000, 0);
    const int64_t maxN = sizes.maxRows, minN = sizes.minRows;
    openblas_set_num_threads(1);
    std::vector<Solver> solvers = {{"MA57 form", [](const Problem &p) { return runMa57(p, 0); }},
                                   {"MA57 scaled", [](const Problem &p) { return runMa57(p, 1); }},
                                   {"MA27 form", runMa27},
                                   {"code 5", [](const Problem &p) { return runLinsys(p, VR_LINSOLVER_MA57, -1); }},
                                   {"code 6", [](const Problem &p) { return runLinsys(p, VR_LINSOLVER_MKLPARDISO, -1); }},
                                   {"code 6 best", [](const Problem &p) {
                                        return runLinsys(p, VR_LINSOLVER_MKLPARDISO, VR_LINSOLVER_ORDERING_BEST);
                                    }}};
#if VORANO_PEER_MUMPS
    // MUMPS goes last because the ratio column divides by the last entry of results.
    solvers.push_back({"MUMPS", runMumps});
#endif
    // Pairs of dimension and side, giving orders 1125, 1250, 12500, 13310, 112500, 121670, 270000,
    // 1012500 and 1250000. The default cap of 150000 runs the first six.
    const std::vector<std::pair<int, int>> grids = {{2, 30}, {3, 10}, {2, 100}, {3, 22}, {2, 300},
                                                    {3, 46}, {3, 60}, {2, 900}, {3, 100}};
    std::printf("Saddle-point grid matrices, sizes up to %lld (--max-rows raises the cap)\n",
                static_cast<long long>(maxN));
    std::printf("%-16s %9s %10s  %-11s %9s %9s %9s %12s %8s %9s %7s\n", "problem", "n", "entries",
                "solver", "analyse", "factor", "solve", "factor nnz", "neg eig", "residual",
                "ratio");
    for (auto [dim, side] : grids) {
        const int64_t points = dim == 2 ? int64_t{side} * side : int64_t{side} * side * side;
        // The same order that saddle would produce, worked out beforehand so that a problem
        // outside the limits is skipped without being built.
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
                // The first round is kept whole, with its entry count, inertia and residual; later
                // rounds can only lower the times.
                if (k == 0) {
                    best = again;
                    continue;
                }
                // A failure in the first round therefore stays a failure, and one in a later round
                // leaves the earlier times alone.
                if (!best.ok || !again.ok) continue;
                // Each phase takes its own minimum, so the three times shown may come from
                // different rounds.
                best.analyse = std::min(best.analyse, again.analyse);
                best.factor = std::min(best.factor, again.factor);
                best.solve = std::min(best.solve, again.solve);
            }
        const Result *peer = solvers.size() > 1 ? &results.back() : nullptr;
        for (size_t k = 0; k < solvers.size(); ++k) {
            const Result &r = results[k];
            if (!r.ok) {
                std::printf("%-16s %9lld %10zu  %-11s failed: %s\n", p.name.c_str(),
                            static_cast<long long>(p.n), p.a.size(), solvers[k].name, r.note.c_str());
                continue;
            }
            // Stays blank when there is no usable reference time. Otherwise 0.60 s against 0.40 s
            // prints 1.50, and values below 1 mean faster than the reference.
            char ratio[16] = "";
            if (peer != nullptr && peer->ok && peer->factor > 0)
                std::snprintf(ratio, sizeof ratio, "%.2f", r.factor / peer->factor);
            std::printf("%-16s %9lld %10zu  %-11s %9.4f %9.4f %9.4f %12lld %8lld %9.1e %7s\n",
                        p.name.c_str(), static_cast<long long>(p.n), p.a.size(), solvers[k].name,
                        r.analyse, r.factor, r.solve, static_cast<long long>(r.entries),
                        static_cast<long long>(r.neg), r.resid, ratio);
        }
        // Pushes out the finished problem's rows before the next, possibly much longer one starts,
        // also when the output goes to a file or pipe.
        std::fflush(stdout);
    }
    return 0;
}
