// The parallel multistart (ms_enable yes) at 1, 2, 4 and 8 threads on
// scalable multimodal problems with known global minima (shifted
// Styblinski-Tang of 5 to 20 variables, Rastrigin of 5) and on a few
// problems of the AMPL .nl collection (whose evaluations the AMPL library
// serves one at a time, so their speed-up is bounded); beside it in the same run, Ipopt
// started from the same start points (recorded through the start-point
// callback of the one-thread run; clustering off, so every thread count
// draws the same points), one solve after another.
//
// Per row: the planned solves, the threads, our best objective and seconds,
// the speed-up over our one-thread run, the peer's best objective and total
// seconds, the ratio of our seconds to the peer's, and whether our best is
// no worse than the peer's (within 1e-6 relative, at least 1e-6 absolute).
//
//   build/release/bench/bench_pms [--solves S] [--nl-dir DIR]
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "../tests/common/multimodal_problems.h"
#include "nl/reader.h"
#include "peer_ipopt.h"
#include "vorano.h"

namespace {

using Clock = std::chrono::steady_clock;

double secondsSince(Clock::time_point t0) { return std::chrono::duration<double>(Clock::now() - t0).count(); }

struct Case {
    std::string name;
    vrtest::NlpProblem p;
    bool maximize = false;
    std::shared_ptr<nlbench::NlModel> keep;
};

struct Starts {
    std::mutex mutex;
    int n = 0;
    std::map<int, std::vector<double>> points;
    static int record(VR_context *, int number, double *x, double *, void *user)
    {
        auto &s = *static_cast<Starts *>(user);
        std::lock_guard<std::mutex> lock(s.mutex);
        s.points[number].assign(x, x + s.n);
        return 0;
    }
};

int quietPuts(const char *, void *) { return 0; }

struct Ours {
    int rc = 0;
    double best = NAN;
    double seconds = 0.0;
};

Ours runOurs(const Case &c, int solves, int threads, Starts *starts)
{
    Ours o;
    VR_context *vc = nullptr;
    if (VR_new(&vc) != 0) return o;
    VR_set_puts_callback(vc, quietPuts, nullptr);
    vrtest::NlpBinding binding{&c.p, {}};
    if (vrtest::loadNlp(vc, binding) != 0) {
        VR_free(&vc);
        return o;
    }
    if (c.maximize) VR_set_obj_goal(vc, VR_OBJGOAL_MAXIMIZE);
    VR_set_int_param(vc, VR_PARAM_MULTISTART, VR_MULTISTART_YES);
    VR_set_int_param(vc, VR_PARAM_MSMAXSOLVES, solves);
    VR_set_int_param(vc, VR_PARAM_MSTERMINATE, VR_MSTERMINATE_MAXSOLVES);
    VR_set_int_param(vc, VR_PARAM_MS_INITPT_CLUSTER, VR_MS_INITPT_CLUSTER_NONE);
    VR_set_int_param(vc, VR_PARAM_MS_NUMTHREADS, threads);
    VR_set_int_param(vc, VR_PARAM_OUTLEV, VR_OUTLEV_NONE);
    if (starts != nullptr) {
        starts->n = c.p.n;
        VR_set_ms_initpt_callback(vc, &Starts::record, starts);
    }
    const Clock::time_point t0 = Clock::now();
    o.rc = VR_solve(vc);
    o.seconds = secondsSince(t0);
    if (o.rc == 0) VR_get_obj_value(vc, &o.best);
    VR_free(&vc);
    return o;
}

struct Peer {
    double best = NAN;
    double seconds = 0.0;
    bool available = false;
};

Peer runPeer(const Case &c, const Starts &starts)
{
    Peer r;
#if VORANO_PEER_IPOPT
    r.available = true;
    const Clock::time_point t0 = Clock::now();
    for (const auto &[number, start] : starts.points) {
        vrtest::NlpProblem p = peer::minimised(c.p, c.maximize);
        IpoptProblem ip = peer::create(p);
        if (ip == nullptr) continue;
        peer::Data data{&p, 0, 0};
        std::vector<double> x = start;
        double f = NAN;
        const int status = IpoptSolve(ip, x.data(), nullptr, &f, nullptr, nullptr, nullptr, &data);
        FreeIpoptProblem(ip);
        if (status != 0 && status != 1) continue;
        if (c.maximize) f = -f;
        if (std::isnan(r.best) || (c.maximize ? f > r.best : f < r.best)) r.best = f;
    }
    r.seconds = secondsSince(t0);
#else
    (void)c;
    (void)starts;
#endif
    return r;
}

bool noWorse(const Case &c, double ours, double peer)
{
    if (std::isnan(peer)) return true;
    if (std::isnan(ours)) return false;
    const double tol = 1e-6 * std::max(1.0, std::fabs(peer));
    return c.maximize ? ours >= peer - tol : ours <= peer + tol;
}

// The AMPL library's readers keep their work in the reader: one evaluation
// at a time, whichever thread calls.
void serialise(vrtest::NlpProblem &p, const std::shared_ptr<std::mutex> &m)
{
    p.f = [f = p.f, m](const double *x) {
        std::lock_guard<std::mutex> lock(*m);
        return f(x);
    };
    p.c = [c = p.c, m](const double *x, double *out) {
        std::lock_guard<std::mutex> lock(*m);
        c(x, out);
    };
    p.grad = [g = p.grad, m](const double *x, double *out) {
        std::lock_guard<std::mutex> lock(*m);
        g(x, out);
    };
    p.jac = [j = p.jac, m](const double *x, double *out) {
        std::lock_guard<std::mutex> lock(*m);
        j(x, out);
    };
    p.hess = [h = p.hess, m](const double *x, double sigma, const double *l, double *out) {
        std::lock_guard<std::mutex> lock(*m);
        h(x, sigma, l, out);
    };
}

std::vector<Case> nlCases(const std::string &dir)
{
    std::vector<Case> cases;
    for (const char *name : {"hs038", "hs104", "hs116", "biggs3"}) {
        std::string error;
        std::unique_ptr<nlbench::NlModel> m = nlbench::readNl(dir + "/" + name + ".nl", error);
        if (!m || m->discrete > 0) {
            std::printf("(%s not read: %s)\n", name, error.c_str());
            continue;
        }
        Case c{name, m->solve, m->maximize, nullptr};
        serialise(c.p, std::make_shared<std::mutex>());
        c.keep = std::shared_ptr<nlbench::NlModel>(std::move(m));
        cases.push_back(std::move(c));
    }
    return cases;
}

}  // namespace

int main(int argc, char **argv)
{
    int solves = 100;
    std::string nlDir = std::getenv("VORANO_BENCH_NL_DIR") != nullptr ? std::getenv("VORANO_BENCH_NL_DIR") : "";
    for (int a = 1; a < argc; ++a) {
        if (!std::strcmp(argv[a], "--solves") && a + 1 < argc) solves = std::atoi(argv[++a]);
        if (!std::strcmp(argv[a], "--nl-dir") && a + 1 < argc) nlDir = argv[++a];
    }
    std::vector<Case> cases;
    for (const int n : {5, 10, 20}) {
        Case c;
        c.name = "styblinski-tang-" + std::to_string(n);
        c.p = vrtest::shiftedStyblinskiTang(n, 11);
        cases.push_back(std::move(c));
    }
    {
        Case c;
        c.name = "rastrigin-5";
        c.p = vrtest::rastrigin(5);
        cases.push_back(std::move(c));
    }
    if (!nlDir.empty()) {
        std::vector<Case> nl = nlCases(nlDir);
        for (Case &c : nl) cases.push_back(std::move(c));
    } else {
        std::printf("(no .nl collection: give --nl-dir or VORANO_BENCH_NL_DIR)\n");
    }

    std::printf("%-20s %6s %7s %18s %9s %8s %18s %9s %8s %s\n", "problem", "solves", "threads", "best", "seconds",
                "speedup", "peer best", "peer s", "ratio", "no worse");
    for (const Case &c : cases) {
        Starts starts;
        double oneThread = 0.0;
        Peer peerRun;
        for (const int threads : {1, 2, 4, 8}) {
            const Ours o = runOurs(c, solves, threads, threads == 1 ? &starts : nullptr);
            if (threads == 1) {
                oneThread = o.seconds;
                peerRun = runPeer(c, starts);
            }
            std::printf("%-20s %6d %7d %18.10g %9.3f %8.2f %18.10g %9.3f %8.2f %s\n", c.name.c_str(), solves, threads,
                        o.best, o.seconds, o.seconds > 0 ? oneThread / o.seconds : 0.0, peerRun.best, peerRun.seconds,
                        peerRun.seconds > 0 ? o.seconds / peerRun.seconds : 0.0,
                        !peerRun.available                 ? "(no peer)"
                        : noWorse(c, o.best, peerRun.best) ? "yes"
                                                           : "NO");
        }
    }
    return 0;
}
