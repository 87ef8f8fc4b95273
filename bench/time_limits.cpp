// How far a solve runs past its time limit. The chained Rosenbrock with
// n - 1 constraints at n = 2e5 and 1e6 is solved with a 1 s wall-clock
// limit (maxtime_real) and, separately, a 1 s CPU limit (maxtime_cpu); per
// run: return code, iterations, function evaluations, the wall and CPU
// seconds of VR_solve and the overshoot past the limit. A limit holds when
// the solve returns within a small margin of it at any size (target: 1.5 s).
// The peer, where installed, runs the same problem with its CPU limit
// (its wall-clock limit is not in the installed version).
//
//   build/release/bench/bench_time_limits --max-rows 200000
//   VORANO_BENCH_NO_PEER=1 build/release/bench/bench_time_limits
#include <sys/resource.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "../tests/common/nlp_problems.h"
#include "bench_args.h"
#include "peer_ipopt.h"
#include "vorano.h"

namespace {

using vrtest::NlpProblem;

constexpr double kLimit = 1.0;

double cpuSeconds()
{
    rusage ru{};
    getrusage(RUSAGE_SELF, &ru);
    return static_cast<double>(ru.ru_utime.tv_sec + ru.ru_stime.tv_sec) +
           1e-6 * static_cast<double>(ru.ru_utime.tv_usec + ru.ru_stime.tv_usec);
}

double wallSeconds()
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

struct Run {
    bool ran = false;
    int status = 0;
    int iters = 0;
    int fevals = 0;
    double wall = NAN;
    double cpu = NAN;
};

int quietPuts(const char *, void *) { return 0; }

// limitName: "maxtime_real" or "maxtime_cpu".
Run runVorano(const NlpProblem &p, const char *limitName)
{
    Run r;
    VR_context *vc = nullptr;
    if (VR_new(&vc) != 0 || vc == nullptr) return r;
    VR_set_puts_callback(vc, quietPuts, nullptr);
    VR_set_int_param_by_name(vc, "outlev", 0);
    VR_set_double_param_by_name(vc, limitName, kLimit);
    vrtest::NlpBinding b;
    b.p = &p;
    if (vrtest::loadNlp(vc, b) == 0) {
        const double w0 = wallSeconds(), c0 = cpuSeconds();
        r.status = VR_solve(vc);
        r.cpu = cpuSeconds() - c0;
        r.wall = wallSeconds() - w0;
        r.ran = true;
        VR_get_number_iters(vc, &r.iters);
        VR_get_number_FC_evals(vc, &r.fevals);
    }
    VR_free(&vc);
    return r;
}

#if VORANO_PEER_IPOPT
Run runPeerCpu(const NlpProblem &p)
{
    Run r;
    IpoptProblem ip = peer::create(p);
    if (ip == nullptr) return r;
    AddIpoptNumOption(ip, const_cast<char *>("max_cpu_time"), kLimit);
    std::vector<double> x = p.x0;
    std::vector<double> g(static_cast<size_t>(p.m) + 1), mg(static_cast<size_t>(p.m) + 1);
    std::vector<double> zl(static_cast<size_t>(p.n)), zu(static_cast<size_t>(p.n));
    peer::Data d{&p, 0, 0};
    double obj = NAN;
    const double w0 = wallSeconds(), c0 = cpuSeconds();
    r.status = IpoptSolve(ip, x.data(), g.data(), &obj, mg.data(), zl.data(), zu.data(), &d);
    r.cpu = cpuSeconds() - c0;
    r.wall = wallSeconds() - w0;
    FreeIpoptProblem(ip);
    r.ran = true;
    r.iters = d.iters;
    r.fevals = d.fevals;
    return r;
}
#else
Run runPeerCpu(const NlpProblem &) { return {}; }
#endif

void printRun(const char *who, const char *limit, int n, const Run &r, double used)
{
    if (!r.ran) {
        std::printf("%-6s %-13s %8d | %6s\n", who, limit, n, "-");
        return;
    }
    std::printf("%-6s %-13s %8d | %6d %6d %7d %9.3f %9.3f %+10.3f\n", who, limit, n, r.status, r.iters, r.fevals,
                r.wall, r.cpu, used - kLimit);
    std::fflush(stdout);
}

}  // namespace

int main(int argc, char **argv)
{
    const BenchSizes sizes = benchSizes(argc, argv, 1000000, 1);
    static const bool noPeer = std::getenv("VORANO_BENCH_NO_PEER") != nullptr;
    std::printf("== time limits of %.0f s on the chained Rosenbrock, n - 1 constraints%s\n", kLimit,
#if VORANO_PEER_IPOPT
                noPeer ? ", peer left out" : ", peer: Ipopt (CPU limit only)"
#else
                ", peer not installed"
#endif
    );
    std::printf("%-6s %-13s %8s | %6s %6s %7s %9s %9s %10s\n", "solver", "limit", "n", "rc", "iters", "fevals",
                "wall[s]", "cpu[s]", "overshoot");
    for (const long long n : {200000LL, 1000000LL}) {
        if (n > sizes.maxRows || n < sizes.minRows) continue;
        const NlpProblem p = vrtest::chainedRosenbrock(static_cast<int>(n));
        const Run real = runVorano(p, "maxtime_real");
        printRun("ours", "maxtime_real", p.n, real, real.wall);
        const Run cpu = runVorano(p, "maxtime_cpu");
        printRun("ours", "maxtime_cpu", p.n, cpu, cpu.cpu);
        if (!noPeer) {
            const Run peer = runPeerCpu(p);
            printRun("peer", "max_cpu_time", p.n, peer, peer.cpu);
        }
    }
    return 0;
}
