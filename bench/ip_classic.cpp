// The interior-point method on classic constrained problems with published
// optima and on three scalable families (extended Rosenbrock, a convex QP
// with equality and inequality rows, a discretised optimal-control problem),
// a set of Hock-Schittkowski problems (infeasible starts, degenerate and
// non-convex ones), by direct steps (algorithm direct) and by composite steps alone
// (algorithm cg), side by side with a mature primal-dual interior-point
// peer when it is installed. Per problem: status, objective error against
// the published value (the peer's objective where none is published),
// iterations, function evaluations (direct, peer) or CG iterations (cg) and
// time; per family, the growth exponent of time with n between successive
// sizes. First, the memory of a solve: for each family, ours and the peer each
// in a process of its own, the peak resident size and the heap allocations
// of the solve and per iteration; and the normal storage of the linear
// systems against the low-memory one. A further table solves the classic
// problems and the families with our limited-memory BFGS Hessian beside the
// peer's limited-memory mode, with the median iterations of each.
//
//   build/release/bench/bench_ip_classic --max-rows 20000
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <cstdio>
#include <string>
#include <vector>

#include "../tests/common/nlp_problems.h"
#include "alloc_count.h"
#include "bench_args.h"
#include "child_measure.h"
#include "ip_classic_hs.h"
#include "peer_ipopt.h"
#include "rosenbrock_pairs.h"
#include "vorano.h"

namespace {

using vrtest::kNlpInf;
using vrtest::NlpProblem;

// Heap allocations seen at each iteration mark; what lies between the
// first mark and the last is the iterations' own, the set-up before it.
struct IterAllocs {
    int marks = 0;
    int64_t first = 0, last = 0, prev = 0, maxStep = 0;
    // Allocates nothing itself.
    void mark()
    {
        const int64_t c = bench::allocCount();
        if (marks == 0) first = c;
        else maxStep = std::max(maxStep, c - prev);
        prev = last = c;
        ++marks;
    }
    double mean() const { return marks > 1 ? static_cast<double>(last - first) / (marks - 1) : NAN; }
};

void markIteration(void *u) { static_cast<IterAllocs *>(u)->mark(); }

int markNewPoint(VR_context *, const double *, const double *, void *u)
{
    markIteration(u);
    return 0;
}

struct RunResult {
    bool ran = false;
    int status = 0;
    double obj = NAN;
    int iters = 0;
    int fevals = 0;
    int cgIters = 0;
    double seconds = 0.0;
    int64_t allocs = 0;  // heap allocations during the solve call
    IterAllocs perIter;
};

int quietPuts(const char *, void *) { return 0; }

// countIterations installs a new-point routine that marks the allocation
// count after every iteration; storage, when not 0, is the value of
// bar_linsys_storage; a hessopt other than auto is set as given.
RunResult runVorano(const NlpProblem &p, int algorithm, bool countIterations = false, int storage = 0,
                    int hessopt = VR_HESSOPT_AUTO)
{
    RunResult r;
    VR_context *vc = nullptr;
    if (VR_new(&vc) != 0 || vc == nullptr) return r;
    VR_set_puts_callback(vc, quietPuts, nullptr);
    VR_set_int_param_by_name(vc, "outlev", 0);
    VR_set_int_param_by_name(vc, "algorithm", algorithm);
    if (storage != 0) VR_set_int_param_by_name(vc, "bar_linsys_storage", storage);
    if (hessopt != VR_HESSOPT_AUTO) VR_set_int_param_by_name(vc, "hessopt", hessopt);
    if (countIterations) VR_set_newpt_callback(vc, markNewPoint, &r.perIter);
    vrtest::NlpBinding b;
    b.p = &p;
    if (vrtest::loadNlp(vc, b) == 0) {
        const int64_t a0 = bench::allocCount();
        const auto t0 = std::chrono::steady_clock::now();
        r.status = VR_solve(vc);
        r.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
        r.allocs = bench::allocCount() - a0;
        r.ran = true;
        VR_get_obj_value(vc, &r.obj);
        VR_get_number_iters(vc, &r.iters);
        VR_get_number_FC_evals(vc, &r.fevals);
        VR_get_number_cg_iters(vc, &r.cgIters);
    }
    VR_free(&vc);
    return r;
}

#if VORANO_PEER_IPOPT
// limitedMemory: the peer approximates the Hessian by its limited-memory
// quasi-Newton mode instead of evaluating it.
RunResult runPeer(const NlpProblem &p, bool countIterations = false, bool limitedMemory = false)
{
    RunResult r;
    IpoptProblem ip = peer::create(p);
    if (ip == nullptr) return r;
    AddIpoptNumOption(ip, const_cast<char *>("tol"), 1e-6);
    if (limitedMemory)
        AddIpoptStrOption(ip, const_cast<char *>("hessian_approximation"), const_cast<char *>("limited-memory"));
    std::vector<double> x = p.x0;
    std::vector<double> g(static_cast<size_t>(p.m) + 1), mg(static_cast<size_t>(p.m) + 1);
    std::vector<double> zl(static_cast<size_t>(p.n)), zu(static_cast<size_t>(p.n));
    peer::Data d{&p, 0, 0};
    if (countIterations) {
        d.onIteration = markIteration;
        d.onIterationData = &r.perIter;
    }
    double obj = NAN;
    const int64_t a0 = bench::allocCount();
    const auto t0 = std::chrono::steady_clock::now();
    const int st = IpoptSolve(ip, x.data(), g.data(), &obj, mg.data(), zl.data(), zu.data(), &d);
    r.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    r.allocs = bench::allocCount() - a0;
    FreeIpoptProblem(ip);
    r.ran = true;
    r.status = st;
    r.obj = obj;
    r.iters = d.iters;
    r.fevals = d.fevals;
    return r;
}
#else
RunResult runPeer(const NlpProblem &, bool = false, bool = false) { return {}; }
#endif

// ---- scalable families -----------------------------------------------------------

// Extended Rosenbrock: sum over pairs of 100 (x_{2i+1} - x_{2i}^2)^2 +
// (1 - x_{2i})^2, start (-1.2, 1, ...); optimum 0.
NlpProblem extendedRosenbrock(int n)
{
    NlpProblem p;
    p.name = "ext-rosenbrock";
    p.n = n;
    p.m = 0;
    p.xLo.assign(static_cast<size_t>(n), -kNlpInf);
    p.xUp.assign(static_cast<size_t>(n), kNlpInf);
    p.fStar = 0.0;
    bench::rosenbrockPairs(p, n);
    p.c = [](const double *, double *) {};
    p.jac = [](const double *, double *) {};
    return p;
}

// Convex QP: min 1/2 ||x - 1||^2, x >= 0, per pair x_{2k} + x_{2k+1} = 1 and
// x_{2k} - x_{2k+1} >= 0.2, between pairs x_{2k+1} + x_{2k+2} <= 1.5. Each
// pair ends at (0.6, 0.4): optimum 0.13 n.
NlpProblem convexQp(int n)
{
    NlpProblem p;
    p.name = "convex-qp";
    p.n = n;
    const int pairs = n / 2;
    p.m = 2 * pairs + (pairs - 1);
    p.xLo.assign(static_cast<size_t>(n), 0.0);
    p.xUp.assign(static_cast<size_t>(n), kNlpInf);
    p.x0.assign(static_cast<size_t>(n), 0.5);
    p.fStar = 0.13 * n;
    for (int k = 0; k < pairs; ++k) {
        p.cLo.push_back(1.0);
        p.cUp.push_back(1.0);
        p.cLo.push_back(0.2);
        p.cUp.push_back(kNlpInf);
    }
    for (int k = 0; k + 1 < pairs; ++k) {
        p.cLo.push_back(-kNlpInf);
        p.cUp.push_back(1.5);
    }
    for (int k = 0; k < pairs; ++k) {
        p.jacRow.insert(p.jacRow.end(), {2 * k, 2 * k, 2 * k + 1, 2 * k + 1});
        p.jacCol.insert(p.jacCol.end(), {2 * k, 2 * k + 1, 2 * k, 2 * k + 1});
    }
    for (int k = 0; k + 1 < pairs; ++k) {
        p.jacRow.insert(p.jacRow.end(), {2 * pairs + k, 2 * pairs + k});
        p.jacCol.insert(p.jacCol.end(), {2 * k + 1, 2 * k + 2});
    }
    for (int j = 0; j < n; ++j) {
        p.hessRow.push_back(j);
        p.hessCol.push_back(j);
    }
    p.f = [n](const double *x) {
        double s = 0;
        for (int j = 0; j < n; ++j) s += 0.5 * (x[j] - 1) * (x[j] - 1);
        return s;
    };
    p.c = [pairs](const double *x, double *c) {
        for (int k = 0; k < pairs; ++k) {
            c[2 * k] = x[2 * k] + x[2 * k + 1];
            c[2 * k + 1] = x[2 * k] - x[2 * k + 1];
        }
        for (int k = 0; k + 1 < pairs; ++k) c[2 * pairs + k] = x[2 * k + 1] + x[2 * k + 2];
    };
    p.grad = [n](const double *x, double *g) {
        for (int j = 0; j < n; ++j) g[j] = x[j] - 1;
    };
    p.jac = [pairs](const double *, double *J) {
        int q = 0;
        for (int k = 0; k < pairs; ++k) {
            J[q++] = 1;
            J[q++] = 1;
            J[q++] = 1;
            J[q++] = -1;
        }
        for (int k = 0; k + 1 < pairs; ++k) {
            J[q++] = 1;
            J[q++] = 1;
        }
    };
    p.hess = [n](const double *, double s, const double *, double *h) {
        for (int j = 0; j < n; ++j) h[j] = s;
    };
    return p;
}

// Optimal control: state y_0..y_N, control u_0..u_{N-1}, step h = 1/N;
// min h/2 sum (y_{i+1}^2 + u_i^2), y_0 = 1 (fixed),
// y_{i+1} = y_i + h (u_i - y_i^3), -1.5 <= u <= 1.5. No published value:
// the error column compares with the peer.
NlpProblem optimalControl(int n)
{
    NlpProblem p;
    p.name = "opt-control";
    const int N = (n - 1) / 2;
    const double h = 1.0 / N;
    p.n = 2 * N + 1;  // y_0..y_N, then u_0..u_{N-1}
    p.m = N;
    p.xLo.assign(static_cast<size_t>(p.n), -kNlpInf);
    p.xUp.assign(static_cast<size_t>(p.n), kNlpInf);
    p.xLo[0] = p.xUp[0] = 1.0;
    for (int i = 0; i < N; ++i) {
        p.xLo[static_cast<size_t>(N + 1 + i)] = -1.5;
        p.xUp[static_cast<size_t>(N + 1 + i)] = 1.5;
    }
    p.x0.assign(static_cast<size_t>(p.n), 0.0);
    for (int i = 0; i <= N; ++i) p.x0[static_cast<size_t>(i)] = 1.0;
    p.cLo.assign(static_cast<size_t>(N), 0.0);
    p.cUp.assign(static_cast<size_t>(N), 0.0);
    p.fStar = NAN;
    for (int i = 0; i < N; ++i) {
        p.jacRow.insert(p.jacRow.end(), {i, i, i});
        p.jacCol.insert(p.jacCol.end(), {i + 1, i, N + 1 + i});
    }
    for (int j = 0; j < p.n; ++j) {
        p.hessRow.push_back(j);
        p.hessCol.push_back(j);
    }
    p.f = [N, h](const double *x) {
        double s = 0;
        for (int i = 0; i < N; ++i) s += x[i + 1] * x[i + 1] + x[N + 1 + i] * x[N + 1 + i];
        return 0.5 * h * s;
    };
    // c_i = y_{i+1} - y_i - h (u_i - y_i^3)
    p.c = [N, h](const double *x, double *c) {
        for (int i = 0; i < N; ++i) c[i] = x[i + 1] - x[i] - h * (x[N + 1 + i] - x[i] * x[i] * x[i]);
    };
    p.grad = [N, h](const double *x, double *g) {
        g[0] = 0;
        for (int i = 0; i < N; ++i) {
            g[i + 1] = h * x[i + 1];
            g[N + 1 + i] = h * x[N + 1 + i];
        }
    };
    p.jac = [N, h](const double *x, double *J) {
        for (int i = 0; i < N; ++i) {
            J[3 * i] = 1;
            J[3 * i + 1] = -1 + 3 * h * x[i] * x[i];
            J[3 * i + 2] = -h;
        }
    };
    p.hess = [N, h](const double *x, double s, const double *l, double *H) {
        H[0] = 0;
        for (int i = 1; i <= N; ++i) H[i] = s * h;
        for (int i = 0; i < N; ++i) H[N + 1 + i] = s * h;
        for (int i = 0; i < N; ++i) H[i] += l[i] * 6 * h * x[i];
    };
    return p;
}

const char *fmtStatus(const RunResult &r, char *buf, size_t len)
{
    if (!r.ran) return "-";
    std::snprintf(buf, len, "%d", r.status);
    return buf;
}

double objError(double obj, double ref)
{
    if (!std::isfinite(ref) || !std::isfinite(obj)) return NAN;
    return std::fabs(obj - ref) / std::max(1.0, std::fabs(ref));
}

void header()
{
    std::printf("%-16s %8s | %6s %9s %6s %7s %9s | %6s %9s %6s %7s %9s | %6s %9s %6s %7s %9s\n", "problem", "n", "direct",
                "objerr", "iters", "fevals", "time[s]", "cg", "objerr", "iters", "cgits", "time[s]", "peer", "objerr",
                "iters", "fevals", "time[s]");
}

struct Row {
    RunResult ours, cg, peer;
};

Row runRow(const NlpProblem &p)
{
    // VORANO_BENCH_NO_PEER=1 leaves the peer out, e.g. to profile our solve
    // alone; VORANO_BENCH_NO_CG=1 leaves the cg algorithm out.
    static const bool noPeer = std::getenv("VORANO_BENCH_NO_PEER") != nullptr;
    static const bool noCg = std::getenv("VORANO_BENCH_NO_CG") != nullptr;
    Row row{runVorano(p, VR_ALG_BAR_DIRECT), noCg ? RunResult{} : runVorano(p, VR_ALG_BAR_CG),
            noPeer ? RunResult{} : runPeer(p)};
    const double ref = std::isfinite(p.fStar) ? p.fStar : row.peer.obj;
    char a[16], b[16], c[16];
    std::printf("%-16s %8d | %6s %9.2e %6d %7d %9.4f | %6s %9.2e %6d %7d %9.4f | %6s %9.2e %6d %7d %9.4f%s\n",
                p.name.c_str(), p.n, fmtStatus(row.ours, a, sizeof a), objError(row.ours.obj, ref), row.ours.iters,
                row.ours.fevals, row.ours.seconds, fmtStatus(row.cg, c, sizeof c), objError(row.cg.obj, ref),
                row.cg.iters, row.cg.cgIters, row.cg.seconds, fmtStatus(row.peer, b, sizeof b),
                objError(row.peer.obj, ref), row.peer.iters, row.peer.fevals, row.peer.seconds,
                std::isfinite(p.fStar) ? "" : "  (ref: peer)");
    std::fflush(stdout);
    return row;
}

double median(std::vector<double> v)
{
    if (v.empty()) return NAN;
    std::sort(v.begin(), v.end());
    const size_t k = v.size() / 2;
    return v.size() % 2 ? v[k] : 0.5 * (v[k - 1] + v[k]);
}

// ---- limited-memory BFGS --------------------------------------------------------

// Our limited-memory BFGS Hessian (direct algorithm, default lmsize) beside
// the peer's limited-memory mode, neither evaluating a Hessian: per problem
// status, objective error, iterations and time; per group the median
// iterations of each side over the problems it solves at the reference, and
// the median ratio where both do.
void lbfgsTable(const BenchSizes &sizes)
{
    static const bool noPeer = std::getenv("VORANO_BENCH_NO_PEER") != nullptr;
    std::printf(
        "== limited-memory BFGS: hessopt lbfgs (direct) beside the peer's hessian_approximation "
        "limited-memory\n");
    std::printf("%-16s %8s | %6s %9s %6s %9s | %6s %9s %6s %9s\n", "problem", "n", "lbfgs", "objerr", "iters",
                "time[s]", "peer", "objerr", "iters", "time[s]");
    struct Group {
        std::vector<double> ours, peer, ratios;
        int count = 0;
    };
    auto solved = [](const RunResult &r, double ref) {
        return r.ran && r.status == 0 && std::isfinite(ref) &&
               std::fabs(r.obj - ref) / std::max(1.0, std::fabs(ref)) <= 1e-6;
    };
    auto run = [&](const NlpProblem &p, Group &g) {
        const RunResult o = runVorano(p, VR_ALG_BAR_DIRECT, false, 0, VR_HESSOPT_LBFGS);
        const RunResult q = noPeer ? RunResult{} : runPeer(p, false, true);
        // Without a published value the reference is the peer's objective
        // with its exact Hessian.
        double ref = p.fStar;
        if (!std::isfinite(ref) && !noPeer) ref = runPeer(p).obj;
        char a[16], b[16];
        std::printf("%-16s %8d | %6s %9.2e %6d %9.4f | %6s %9.2e %6d %9.4f%s\n", p.name.c_str(), p.n,
                    fmtStatus(o, a, sizeof a), objError(o.obj, ref), o.iters, o.seconds, fmtStatus(q, b, sizeof b),
                    objError(q.obj, ref), q.iters, q.seconds, std::isfinite(p.fStar) ? "" : "  (ref: peer, exact)");
        std::fflush(stdout);
        ++g.count;
        const bool so = solved(o, ref), sq = solved(q, ref);
        if (so) g.ours.push_back(o.iters);
        if (sq) g.peer.push_back(q.iters);
        if (so && sq && q.iters > 0) g.ratios.push_back(static_cast<double>(o.iters) / q.iters);
    };
    auto summary = [](const char *what, const Group &g) {
        std::printf(
            "%s: solved at the reference ours %zu, peer %zu of %d; median iterations ours %.1f, peer %.1f; "
            "median ratio (ours / peer, both solved) %.2f (%zu problems)\n",
            what, g.ours.size(), g.peer.size(), g.count, median(g.ours), median(g.peer), median(g.ratios),
            g.ratios.size());
    };
    Group classic;
    std::vector<NlpProblem> set = vrtest::classicSet();
    for (NlpProblem &p : vrtest::fallbackSet()) set.push_back(std::move(p));
    set.push_back(vrtest::hs100());
    for (const NlpProblem &p : set) run(p, classic);
    summary("classic set", classic);
    using Maker = NlpProblem (*)(int);
    const Maker makers[] = {extendedRosenbrock, convexQp, optimalControl};
    Group families;
    for (Maker make : makers)
        for (long long n = 1000; n <= 100000; n *= 10) {
            if (n > sizes.maxRows || n < sizes.minRows) continue;
            const NlpProblem p = make(static_cast<int>(n));
            if (const char *only = std::getenv("VORANO_BENCH_ONLY"); only && p.name != only) continue;
            run(p, families);
        }
    summary("scalable families", families);
    std::printf("\n");
}

// ---- memory of a solve ---------------------------------------------------------

struct SolveFigures {
    bool ran = false;
    int status = 0, iters = 0;
    double seconds = NAN, mib = NAN, perIter = NAN;
    int64_t allocs = 0, maxPerIter = 0;
};

// One solve in a child process of its own: the problem is built, the peak
// resident size reset, then the solver's instance is made, loaded, solved
// and freed; memory is the rise of the peak over the resident size before.
SolveFigures solveInChild(NlpProblem (*make)(int), int n, bool peerSide, int storage = 0)
{
    const std::vector<double> in = bench::inChild(8, [&](double *out) {
        const NlpProblem p = make(n);
        bench::resetPeak();
        const long before = bench::statusKiB("VmRSS:");
        const RunResult r = peerSide ? runPeer(p, true) : runVorano(p, VR_ALG_BAR_DIRECT, true, storage);
        const long peak = bench::statusKiB("VmHWM:");
        const double figures[8] = {r.ran ? 1.0 : 0.0, static_cast<double>(r.status), static_cast<double>(r.iters),
                                   r.seconds, (peak - before) / 1024.0, static_cast<double>(r.allocs),
                                   r.perIter.mean(), static_cast<double>(r.perIter.maxStep)};
        std::copy(figures, figures + 8, out);
    });
    SolveFigures f;
    if (in.size() != 8 || in[0] == 0) return f;
    f.ran = true;
    f.status = static_cast<int>(in[1]);
    f.iters = static_cast<int>(in[2]);
    f.seconds = in[3];
    f.mib = in[4];
    f.allocs = static_cast<int64_t>(in[5]);
    f.perIter = in[6];
    f.maxPerIter = static_cast<int64_t>(in[7]);
    return f;
}

void memoryTable(const BenchSizes &sizes)
{
    std::printf("== memory of a solve (algorithm direct and the peer, each solve in a process of its own)\n");
    std::printf("mem = rise of peak resident size (MiB); allocs = heap allocations in the solve call;\n"
                "per-it = allocations per iteration after the first (mean, max); ratios ours / peer\n");
    if (bench::allocCount() == 0) std::printf("(allocations not counted in this build)\n");
    std::printf("%-16s %8s | %5s %5s %8s %8s %8s %8s %6s | %5s %5s %8s %8s %8s %8s %6s | %6s %6s\n", "problem", "n",
                "rc", "iters", "time[s]", "mem", "allocs", "per-it", "max", "peer", "iters", "time[s]", "mem", "allocs",
                "per-it", "max", "time", "mem");
    using Maker = NlpProblem (*)(int);
    const std::pair<const char *, Maker> families[] = {
        {"ext-rosenbrock", extendedRosenbrock}, {"convex-qp", convexQp}, {"opt-control", optimalControl}};
    for (const auto &[name, make] : families) {
        if (const char *only = std::getenv("VORANO_BENCH_ONLY"); only && std::string(name) != only) continue;
        for (long long n = 10000; n <= 1000000; n *= 10) {
            if (n > sizes.maxRows || n < sizes.minRows) continue;
            const SolveFigures o = solveInChild(make, static_cast<int>(n), false);
            SolveFigures q;
            bool peerWanted = false;
#if VORANO_PEER_IPOPT
            peerWanted = std::getenv("VORANO_BENCH_NO_PEER") == nullptr;
            if (peerWanted) q = solveInChild(make, static_cast<int>(n), true);
#endif
            auto ratio = [](double a, double b) { return a > 0 && b > 0 ? a / b : NAN; };
            std::printf("%-16s %8lld | %5d %5d %8.3f %8.1f %8lld %8.1f %6lld | %5d %5d %8.3f %8.1f %8lld %8.1f %6lld | "
                        "%6.2f %6.2f\n",
                        name, n, o.status, o.iters, o.seconds, o.mib, static_cast<long long>(o.allocs), o.perIter,
                        static_cast<long long>(o.maxPerIter), q.status, q.iters, q.seconds, q.mib,
                        static_cast<long long>(q.allocs), q.perIter, static_cast<long long>(q.maxPerIter),
                        ratio(o.seconds, q.seconds), ratio(o.mib, q.mib));
            if (!o.ran || (peerWanted && !q.ran)) std::printf("  (a solve's process ended without its figures)\n");
            std::fflush(stdout);
        }
    }
}

// Normal storage (two systems, each with its own matrix and factor) against
// low-memory storage (the augmented system formed in the KKT system's
// storage), each solve in a process of its own.
void storageTable(const BenchSizes &sizes)
{
    std::printf(
        "== storage of the linear systems: normal vs low memory (algorithm direct, each solve in a process "
        "of its own)\n");
    std::printf("mem = rise of peak resident size (MiB); ratios low memory / normal\n");
    std::printf("%-16s %8s | %5s %5s %8s %8s | %5s %5s %8s %8s | %6s %6s\n", "problem", "n", "rc", "iters", "time[s]",
                "mem", "lowmem", "iters", "time[s]", "mem", "time", "mem");
    using Maker = NlpProblem (*)(int);
    const std::pair<const char *, Maker> families[] = {{"convex-qp", convexQp}, {"opt-control", optimalControl}};
    for (const auto &[name, make] : families) {
        if (const char *only = std::getenv("VORANO_BENCH_ONLY"); only && std::string(name) != only) continue;
        for (long long n = 10000; n <= 100000; n *= 10) {
            if (n > sizes.maxRows || n < sizes.minRows) continue;
            const SolveFigures a = solveInChild(make, static_cast<int>(n), false, VR_BAR_LINSYS_STORAGE_NORMAL);
            const SolveFigures b = solveInChild(make, static_cast<int>(n), false, VR_BAR_LINSYS_STORAGE_LOWMEM);
            auto ratio = [](double x, double y) { return x > 0 && y > 0 ? x / y : NAN; };
            std::printf("%-16s %8lld | %5d %5d %8.3f %8.1f | %5d %5d %8.3f %8.1f | %6.2f %6.2f\n", name, n, a.status,
                        a.iters, a.seconds, a.mib, b.status, b.iters, b.seconds, b.mib, ratio(b.seconds, a.seconds),
                        ratio(b.mib, a.mib));
            if (!a.ran || !b.ran) std::printf("  (a solve's process ended without its figures)\n");
            std::fflush(stdout);
        }
    }
}

}  // namespace

int main(int argc, char **argv)
{
    const BenchSizes sizes = benchSizes(argc, argv, 100000, 1000);
    // First, while this process has started no OpenMP team: a child forked
    // after one inherits a thread pool whose threads it does not have.
    memoryTable(sizes);
    std::printf("\n");
    storageTable(sizes);
    std::printf("\n");
    std::printf("== interior point: classic problems (published optima)%s\n",
#if VORANO_PEER_IPOPT
                ", peer: Ipopt"
#else
                ", peer not installed"
#endif
    );
    header();
    std::vector<double> ratios;
    std::vector<NlpProblem> classic = vrtest::classicSet();
    for (NlpProblem &p : vrtest::fallbackSet()) classic.push_back(std::move(p));
    classic.push_back(vrtest::maratos());
    for (const NlpProblem &p : classic) {
        const Row r = runRow(p);
        if (r.ours.ran && r.peer.ran && r.ours.status == 0 && r.peer.iters > 0)
            ratios.push_back(static_cast<double>(r.ours.iters) / r.peer.iters);
    }
    std::printf("median iteration ratio (ours / peer) over solved problems: %.2f (%zu problems)\n\n", median(ratios),
                ratios.size());
    if (std::getenv("VORANO_BENCH_NO_LBFGS") == nullptr) lbfgsTable(sizes);

    std::printf("== interior point: Hock-Schittkowski set (published optima; ref: peer where none is taken)\n");
    header();
    // Solved: status 0 and the objective within 1e-6 (relative) of the
    // reference, so a local optimum elsewhere does not count.
    auto solved = [](const RunResult &r, double ref) { return r.ran && r.status == 0 && objError(r.obj, ref) <= 1e-6; };
    int nHs = 0, okDirect = 0, okCg = 0, okPeer = 0;
    long itDirect = 0, itPeer = 0;
    std::vector<double> hsRatios;
    for (const NlpProblem &p : hsbench::problems()) {
        if (const char *only = std::getenv("VORANO_BENCH_ONLY"); only && p.name != only) continue;
        const Row r = runRow(p);
        const double ref = std::isfinite(p.fStar) ? p.fStar : r.peer.obj;
        ++nHs;
        const bool d = solved(r.ours, ref), c = solved(r.cg, ref), q = solved(r.peer, ref);
        okDirect += d;
        okCg += c;
        okPeer += q;
        if (d && q) {
            itDirect += r.ours.iters;
            itPeer += r.peer.iters;
            if (r.peer.iters > 0) hsRatios.push_back(static_cast<double>(r.ours.iters) / r.peer.iters);
        }
    }
    std::printf("solved at the reference: direct %d, cg %d, peer %d of %d; iterations where both direct and peer "
                "solve: ours %ld, peer %ld, median ratio %.2f (%zu problems)\n\n",
                okDirect, okCg, okPeer, nHs, itDirect, itPeer, median(hsRatios), hsRatios.size());

    std::printf("== scalable families, n from %lld to %lld\n", sizes.minRows, sizes.maxRows);
    header();
    using Maker = NlpProblem (*)(int);
    const Maker makers[] = {extendedRosenbrock, convexQp, optimalControl};
    for (Maker make : makers) {
        std::vector<std::pair<int, Row>> rows;
        for (long long n = 1000; n <= 100000; n *= 10) {
            if (n > sizes.maxRows || n < sizes.minRows) continue;
            const NlpProblem p = make(static_cast<int>(n));
            if (const char *only = std::getenv("VORANO_BENCH_ONLY"); only && p.name != only) continue;
            rows.emplace_back(p.n, runRow(p));
        }
        for (size_t k = 1; k < rows.size(); ++k) {
            const double dn = std::log(static_cast<double>(rows[k].first) / rows[k - 1].first);
            auto slope = [&](double t1, double t0) { return t0 > 0 && t1 > 0 ? std::log(t1 / t0) / dn : NAN; };
            std::printf("  growth of time n=%d -> %d: ours n^%.2f, peer n^%.2f\n", rows[k - 1].first, rows[k].first,
                        slope(rows[k].second.ours.seconds, rows[k - 1].second.ours.seconds),
                        slope(rows[k].second.peer.seconds, rows[k - 1].second.peer.seconds));
        }
    }
    return 0;
}
