// The solve driver's own multistart (src/solve/msdrv.h) on standard
// multimodal functions with known global minima (Branin, Himmelblau,
// Rastrigin in 2 and 10 dimensions) and on generated bound-constrained
// problems of 10 to 100 variables (shifted Styblinski-Tang, 2^n local
// minima, known global minimum), with clustering 0 (none), 1 (single
// linkage) and 2 (learning), one thread (free-running numbering, so that a
// skipped candidate is replaced by a new one; on one thread the run is still
// repeatable); beside it, the
// interior-point peer restarted from the same number of start points drawn
// uniformly in the bounds, in one run.
//
// Per row: the solves made, the best objective, whether it is the global
// minimum (within 1e-6 relative, at least 1e-6 absolute), the solve and the
// seconds at which the best value of the run was first reached, the total
// seconds, and the ratios of our seconds to the peer's (to the best value
// and in total).
//
//   build/release/bench/bench_ms_driver [--solves S] [--max-vars N]
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "../tests/common/multimodal_problems.h"
#include "core/context.h"
#include "core/timers.h"
#include "peer_ipopt.h"
#include "solve/msdrv.h"
#include "vorano.h"

namespace {

using Clock = std::chrono::steady_clock;

struct Trace {
    Clock::time_point start;
    std::vector<double> x, lambda;  // room for a solve's point and multipliers
    std::vector<double> objs;       // objective of each handled solve, in order
    std::vector<double> seconds;    // seconds since the start when it was handled
};

struct Outcome {
    int solves = 0;
    double best = NAN;
    int solveToBest = 0;
    double secondsToBest = 0.0;
    double totalSeconds = 0.0;
};

bool closeTo(double f, double target)
{
    return std::isfinite(f) && std::fabs(f - target) <= 1e-6 * std::max(1.0, std::fabs(target));
}

Outcome summarise(const Trace &t, double total)
{
    Outcome o;
    o.solves = static_cast<int>(t.objs.size());
    o.totalSeconds = total;
    for (double f : t.objs)
        if (std::isfinite(f) && !(o.best <= f)) o.best = f;
    for (size_t k = 0; k < t.objs.size(); ++k)
        if (closeTo(t.objs[k], o.best)) {
            o.solveToBest = static_cast<int>(k) + 1;
            o.secondsToBest = t.seconds[k];
            break;
        }
    return o;
}

int quietPuts(const char *, void *) { return 0; }

int recordSolve(VR_context *sub, const double *, const double *, void *user)
{
    auto *t = static_cast<Trace *>(user);
    double obj = NAN;
    int status = 0;
    if (VR_get_solution(sub, &status, &obj, t->x.data(), t->lambda.data()) != 0 || !(status >= -199 && status <= 0))
        obj = NAN;
    t->objs.push_back(obj);
    t->seconds.push_back(std::chrono::duration<double>(Clock::now() - t->start).count());
    return 0;
}

// Where the runs write the repository file that clustering turns on.
std::string gScratch;

Outcome ours(const vrtest::NlpProblem &p, int solves, int clustering)
{
    vrtest::NlpBinding b;
    b.p = &p;
    VR_context *vc = nullptr;
    Trace trace;
    trace.x.assign(static_cast<size_t>(p.n), 0.0);
    trace.lambda.assign(static_cast<size_t>(p.n + p.m), 0.0);
    if (VR_new(&vc) != 0) return {};
    VR_set_puts_callback(vc, quietPuts, nullptr);
    vrtest::loadNlp(vc, b);
    VR_set_int_param_by_name(vc, "outlev", 0);
    if (!gScratch.empty()) VR_set_char_param_by_name(vc, "outdir", gScratch.c_str());
    VR_set_int_param_by_name(vc, "ms_maxsolves", solves);
    VR_set_int_param_by_name(vc, "ms_numthreads", 1);
    VR_set_int_param_by_name(vc, "ms_terminate", VR_MSTERMINATE_MAXSOLVES);
    VR_set_int_param_by_name(vc, "ms_initpt_cluster", clustering);
    VR_set_int_param_by_name(vc, "ms_deterministic", VR_MSDETERMINISTIC_NO);
    VR_set_ms_process_callback(vc, recordSolve, &trace);
    if (VR_update(vc) != 0) {
        VR_free(&vc);
        return {};
    }
    trace.start = Clock::now();
    startTimer(vc->timers, VRN_WT_MULTISTART);
    startTimerCPU(vc->timers, 1);
    const double x0Obj = p.f(vc->app_x);
    MultiStartData *slot = nullptr;
    parallelMultiStart(vc, &slot, vc->timers, vc, &x0Obj);
    const double total = std::chrono::duration<double>(Clock::now() - trace.start).count();
    VR_free(&vc);
    return summarise(trace, total);
}

#if VORANO_PEER_IPOPT
Outcome peerRestarts(const vrtest::NlpProblem &p, int solves)
{
    Trace trace;
    std::mt19937_64 rng(20261228);
    std::vector<double> x(static_cast<size_t>(p.n));
    trace.start = Clock::now();
    for (int k = 0; k < solves; ++k) {
        if (k == 0) {
            x = p.x0;
        } else {
            for (int j = 0; j < p.n; ++j) {
                std::uniform_real_distribution<double> u(p.xLo[j], p.xUp[j]);
                x[static_cast<size_t>(j)] = u(rng);
            }
        }
        IpoptProblem ip = peer::create(p);
        peer::Data d{&p, 0, 0};
        double obj = NAN;
        const int status = ip != nullptr ? IpoptSolve(ip, x.data(), nullptr, &obj, nullptr, nullptr, nullptr, &d) : -1;
        if (ip != nullptr) FreeIpoptProblem(ip);
        trace.objs.push_back(status == 0 || status == 1 ? obj : NAN);
        trace.seconds.push_back(std::chrono::duration<double>(Clock::now() - trace.start).count());
    }
    const double total = std::chrono::duration<double>(Clock::now() - trace.start).count();
    return summarise(trace, total);
}
#endif

void printRow(const std::string &problem, int n, const char *method, const Outcome &o, double fStar,
              const Outcome *peer)
{
    std::printf("%-12s %4d  %-8s %6d  %16.8e  %-3s  %6d  %9.4f  %9.4f", problem.c_str(), n, method, o.solves, o.best,
                closeTo(o.best, fStar) ? "yes" : "no", o.solveToBest, o.secondsToBest, o.totalSeconds);
    if (peer != nullptr && peer->totalSeconds > 0.0)
        std::printf("  %8.3f  %8.3f", peer->secondsToBest > 0.0 ? o.secondsToBest / peer->secondsToBest : NAN,
                    o.totalSeconds / peer->totalSeconds);
    std::printf("\n");
}

}  // namespace

int main(int argc, char **argv)
{
    int solves = 50;
    int maxVars = 100;
    for (int a = 1; a + 1 < argc; ++a) {
        if (!std::strcmp(argv[a], "--solves"))
            solves = std::max(1, std::atoi(argv[++a]));
        else if (!std::strcmp(argv[a], "--max-vars"))
            maxVars = std::max(2, std::atoi(argv[++a]));
    }
    char scratch[] = "/tmp/vorano_bench_ms_XXXXXX";
    if (mkdtemp(scratch) != nullptr) gScratch = scratch;
    std::vector<vrtest::NlpProblem> problems = {vrtest::branin(), vrtest::himmelblau(), vrtest::rastrigin(2),
                                                vrtest::rastrigin(10)};
    for (int n : {10, 30, 100})
        if (n <= maxVars) problems.push_back(vrtest::shiftedStyblinskiTang(n, 17u + static_cast<uint32_t>(n)));
    std::printf("Multistart driver: %d start points per run, one thread; time ratios are ours / the peer's\n", solves);
    std::printf("%-12s %4s  %-8s %6s  %16s  %-3s  %6s  %9s  %9s  %8s  %8s\n", "problem", "n", "method", "solves",
                "best", "glb", "@solve", "s@best", "s total", "r@best", "r total");
    const char *methods[] = {"clust0", "clust1", "clust2"};
    for (const vrtest::NlpProblem &p : problems) {
        const Outcome *peer = nullptr;
#if VORANO_PEER_IPOPT
        const Outcome restarts = peerRestarts(p, solves);
        peer = &restarts;
#endif
        for (int clustering = 0; clustering <= 2; ++clustering)
            printRow(p.name, p.n, methods[clustering], ours(p, solves, clustering), p.fStar, peer);
        if (peer != nullptr) printRow(p.name, p.n, "peer", *peer, p.fStar, nullptr);
    }
    if (!gScratch.empty()) std::filesystem::remove_all(gScratch);
    return 0;
}
