// The active-set method (algorithm 3) through VR_solve with default options:
// the classic constrained problems beside the peer interior point, and the
// netlib LP samples beside Clp's dual simplex on the same files. Status,
// objective error against the published optimum (for the LPs: against
// Clp's objective), iterations and seconds of one run each.
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <sys/stat.h>

#include "../tests/common/nlp_problems.h"
#include "vorano.h"

#if VORANO_PEER_IPOPT
#include "peer_ipopt.h"
#endif
#if VORANO_PEER_CLP
#include <ClpSimplex.hpp>
#endif

namespace {

// Runs two tables of solves and prints one line per problem. Each solver wrapper fills a Run with
// its status, objective, iterations and solve time, and row sets two of them side by side against
// a reference objective. For the nonlinear problems the reference is the stored optimum. For the
// LPs it is the peer's own objective, so the peer has to run first there.
struct Run {
    bool ran = false;
    int status = 0;
    double obj = NAN;
    int iters = 0;
    double seconds = 0.0;
};

int quiet(const char *, void *) { return 0; }

double seconds(std::chrono::steady_clock::time_point t0)
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

// One solve of the instance with algorithm 3; load fills the problem.
template <class Load>
Run ours(const Load &load)
{
    // Until a solve has happened the result keeps its defaults, so an early return gives a NaN
    // objective, which relErr turns into a NaN error.
    Run r;
    VR_context *vc = nullptr;
    if (VR_new(&vc) != 0 || vc == nullptr) return r;
    VR_set_puts_callback(vc, quiet, nullptr);
    VR_set_int_param_by_name(vc, "outlev", 0);
    VR_set_int_param_by_name(vc, "algorithm", VR_ALG_ACT_CG);
    if (load(vc)) {
        // The clock starts after load has returned, so building or reading the problem is not part
        // of the time.
        const auto t0 = std::chrono::steady_clock::now();
        r.status = VR_solve(vc);
        r.seconds = seconds(t0);
        r.ran = true;
        VR_get_obj_value(vc, &r.obj);
        VR_get_number_iters(vc, &r.iters);
    }
    // Reached whether or not load succeeded, so the context is released on both paths.
    VR_free(&vc);
    return r;
}

#if VORANO_PEER_IPOPT
Run peerNlp(const vrtest::NlpProblem &p)
{
    Run r;
    IpoptProblem ip = peer::create(p);
    if (ip == nullptr) return r;
    AddIpoptNumOption(ip, const_cast<char *>("tol"), 1e-6);
    // The extra element keeps g and mg non-empty when a problem has no constraints (m = 0).
    std::vector<double> x = p.x0, g(static_cast<size_t>(p.m) + 1), mg(static_cast<size_t>(p.m) + 1);
    std::vector<double> zl(static_cast<size_t>(p.n)), zu(static_cast<size_t>(p.n));
    peer::Data d{&p, 0, 0};
    const auto t0 = std::chrono::steady_clock::now();
    r.status = IpoptSolve(ip, x.data(), g.data(), &r.obj, mg.data(), zl.data(), zu.data(), &d);
    r.seconds = seconds(t0);
    r.iters = d.iters;
    r.ran = true;
    FreeIpoptProblem(ip);
    return r;
}
#endif

#if VORANO_PEER_CLP
Run peerLp(const std::string &path)
{
    Run r;
    ClpSimplex model;
    model.setLogLevel(0);
    // A nonzero result from the reader returns the default Run; the file is read before the clock
    // starts.
    if (model.readMps(path.c_str()) != 0) return r;
    const auto t0 = std::chrono::steady_clock::now();
    model.dual();
    r.seconds = seconds(t0);
    r.ran = true;
    r.status = model.status();
    r.obj = model.objectiveValue();
    r.iters = model.numberIterations();
    return r;
}
#endif

// The divisor is at least 1, so a reference at or near zero does not blow up the error: 201
// against 200 gives 1/200 = 0.005, while 0.001 against 0 gives 0.001.
double relErr(double obj, double ref)
{
    if (!std::isfinite(obj) || !std::isfinite(ref)) return NAN;
    return std::fabs(obj - ref) / std::max(1.0, std::fabs(ref));
}

void row(const char *name, const Run &a, const Run &b, double ref)
{
    std::printf("%-12s | %6d %9.2e %6d %9.4f | %6d %9.2e %6d %9.4f\n", name, a.status, relErr(a.obj, ref), a.iters,
                a.seconds, b.status, relErr(b.obj, ref), b.iters, b.seconds);
    // Flushed per row, so finished results show up even when the output is piped and a later solve
    // is slow.
    std::fflush(stdout);
}

const char *const kSampleDir = "/usr/share/coin/Data/Sample";
const char *const kLps[] = {"afiro", "brandy", "e226", "finnis"};

}  // namespace

int main()
{
    std::printf("Active set (algorithm 3) on the classic problems beside the peer interior point\n");
    std::printf("%-12s | %6s %9s %6s %9s | %6s %9s %6s %9s\n", "problem", "ours", "objerr", "iters", "time[s]", "peer",
                "objerr", "iters", "time[s]");
    for (const vrtest::NlpProblem &p : vrtest::classicSet()) {
        vrtest::NlpBinding b;
        b.p = &p;
        const Run a = ours([&](VR_context *vc) { return vrtest::loadNlp(vc, b) == 0; });
        Run peer;
#if VORANO_PEER_IPOPT
        peer = peerNlp(p);
#endif
        row(p.name.c_str(), a, peer, p.fStar);
    }
    std::printf("\nActive set (algorithm 3) on the netlib samples beside Clp's dual simplex (objerr against Clp)\n");
    std::printf("%-12s | %6s %9s %6s %9s | %6s %9s %6s %9s\n", "model", "ours", "objerr", "iters", "time[s]", "Clp",
                "objerr", "iters", "time[s]");
    for (const char *name : kLps) {
        const std::string path = std::string(kSampleDir) + "/" + name + ".mps";
        struct stat st {};
        // A sample that is not installed is left out of the table without a message.
        if (stat(path.c_str(), &st) != 0) continue;
        Run peer;
#if VORANO_PEER_CLP
        peer = peerLp(path);
#endif
        const Run a = ours([&](VR_context *vc) { return VR_load_mps_file(vc, path.c_str()) == 0; });
        // With peer.obj as reference, a finite peer objective shows error 0 in its own column;
        // without Clp it stays NaN and both errors print as NaN.
        row(name, a, peer, peer.obj);
    }
    return 0;
}
