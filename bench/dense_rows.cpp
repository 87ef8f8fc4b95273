// The interior-point method on a model whose Jacobian has a few dense rows:
// n/2 paired Rosenbrock terms (the extended Rosenbrock objective) and one or
// several linear constraints over every variable, all of them passing
// through x = 1 (objective 0); with one row, both solvers end at the other
// KKT point, every pair near (-2, 4). Without a dense-row rule in the
// fill-reducing ordering such a row couples every variable to every other
// one early in the elimination and the cost of the analysis and of the
// factorisation grows with n^2; with it the time stays near n log n. Per n
// (1e3 to 1e6, within --max-rows/--min-rows): status, iterations and time
// of ours (default options plus those given with --set name=value) and of
// the peer, their ratio, and per family the growth exponent of time between
// successive decades beside that of n log n. Both run on one thread; the
// peer stops at --peer-time-limit seconds (default 300), its time then
// marked '>'. --solver ours (or peer) runs one side only.
//
//   build/release/bench/bench_dense_rows --max-rows 100000
//   build/release/bench/bench_dense_rows --set linsolver=4
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "../tests/common/nlp_problems.h"
#include "bench_args.h"
#include "one_thread.h"
#include "peer_ipopt.h"
#include "rosenbrock_pairs.h"
#include "vorano.h"

namespace {

using vrtest::kNlpInf;
using vrtest::NlpProblem;

// The weight of variable j in dense row r: row 0 has all ones, the others
// cycle through 1 .. r + 2 so that the rows are independent.
double rowWeight(int r, int j) { return r == 0 ? 1.0 : 1.0 + (j + r) % (r + 2); }

// Extended Rosenbrock over n (even) variables and `rows` dense equality
// rows sum w x = sum w (linear: only the objective has second derivatives).
NlpProblem denseRowRosenbrock(int n, int rows)
{
    NlpProblem p;
    p.name = rows == 1 ? "one-dense-row" : std::to_string(rows) + "-dense-rows";
    p.n = n;
    p.m = rows;
    p.xLo.assign(static_cast<size_t>(n), -kNlpInf);
    p.xUp.assign(static_cast<size_t>(n), kNlpInf);
    p.fStar = 0.0;
    for (int r = 0; r < rows; ++r) {
        double total = 0;
        for (int j = 0; j < n; ++j) {
            p.jacRow.push_back(r);
            p.jacCol.push_back(j);
            total += rowWeight(r, j);
        }
        p.cLo.push_back(total);
        p.cUp.push_back(total);
    }
    bench::rosenbrockPairs(p, n);
    p.c = [n, rows](const double *x, double *c) {
        for (int r = 0; r < rows; ++r) {
            double s = 0;
            for (int j = 0; j < n; ++j) s += rowWeight(r, j) * x[j];
            c[r] = s;
        }
    };
    p.jac = [n, rows](const double *, double *J) {
        for (int r = 0, k = 0; r < rows; ++r)
            for (int j = 0; j < n; ++j) J[k++] = rowWeight(r, j);
    };
    return p;
}

struct RunResult {
    bool ran = false;
    int status = 0;
    double obj = NAN;
    int iters = 0;
    double seconds = 0.0;
};

int quietPuts(const char *, void *) { return 0; }

RunResult runVorano(const NlpProblem &p, const std::vector<std::pair<std::string, std::string>> &settings)
{
    RunResult r;
    VR_context *vc = nullptr;
    if (VR_new(&vc) != 0 || vc == nullptr) return r;
    VR_set_puts_callback(vc, quietPuts, nullptr);
    VR_set_int_param_by_name(vc, "outlev", 0);
    for (const auto &[name, value] : settings)
        if (VR_set_int_param_by_name(vc, name.c_str(), std::atoi(value.c_str())) != 0)
            VR_set_double_param_by_name(vc, name.c_str(), std::atof(value.c_str()));
    vrtest::NlpBinding b;
    b.p = &p;
    if (vrtest::loadNlp(vc, b) == 0) {
        const auto t0 = std::chrono::steady_clock::now();
        r.status = VR_solve(vc);
        r.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
        r.ran = true;
        VR_get_obj_value(vc, &r.obj);
        VR_get_number_iters(vc, &r.iters);
    }
    VR_free(&vc);
    return r;
}

#if VORANO_PEER_IPOPT
// The peer's status when it stopped at its time limit.
constexpr int kPeerTimeOut = -4;

RunResult runPeer(const NlpProblem &p, double timeLimit)
{
    RunResult r;
    IpoptProblem ip = peer::create(p);
    if (ip == nullptr) return r;
    AddIpoptNumOption(ip, const_cast<char *>("tol"), 1e-6);
    AddIpoptNumOption(ip, const_cast<char *>("max_cpu_time"), timeLimit);
    std::vector<double> x = p.x0;
    std::vector<double> g(static_cast<size_t>(p.m) + 1), mg(static_cast<size_t>(p.m) + 1);
    std::vector<double> zl(static_cast<size_t>(p.n)), zu(static_cast<size_t>(p.n));
    peer::Data d{&p, 0, 0};
    double obj = NAN;
    const auto t0 = std::chrono::steady_clock::now();
    r.status = IpoptSolve(ip, x.data(), g.data(), &obj, mg.data(), zl.data(), zu.data(), &d);
    r.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    FreeIpoptProblem(ip);
    r.ran = true;
    r.obj = obj;
    r.iters = d.iters;
    return r;
}
#else
constexpr int kPeerTimeOut = 0;
RunResult runPeer(const NlpProblem &, double) { return {}; }
#endif

struct Row {
    long long n;
    RunResult ours, peer;
};

void printRun(const RunResult &r, bool timedOut)
{
    if (!r.ran) {
        std::printf(" %6s %5s %10s %10s", "-", "-", "-", "-");
        return;
    }
    std::printf(" %6d %5d %10.2e %c%9.3f", r.status, r.iters, r.obj, timedOut ? '>' : ' ', r.seconds);
}

double slope(double t1, double t0, double dn) { return t0 > 0 && t1 > 0 ? std::log(t1 / t0) / dn : NAN; }

}  // namespace

int main(int argc, char **argv)
{
    bench::restartOnOneThread(argv);
    const BenchSizes sizes = benchSizes(argc, argv, 1000000, 1000);
    std::vector<std::pair<std::string, std::string>> settings;
    double peerTimeLimit = 300;
    bool runOurs = true, runOther = true;
    for (int a = 1; a + 1 < argc; ++a) {
        if (!std::strcmp(argv[a], "--set")) {
            const std::string kv = argv[++a];
            const size_t eq = kv.find('=');
            if (eq != std::string::npos) settings.emplace_back(kv.substr(0, eq), kv.substr(eq + 1));
        } else if (!std::strcmp(argv[a], "--peer-time-limit")) {
            peerTimeLimit = std::atof(argv[++a]);
        } else if (!std::strcmp(argv[a], "--solver")) {  // ours, peer or both
            const std::string who = argv[++a];
            runOurs = who != "peer";
            runOther = who != "ours";
        }
    }
    std::printf("== interior point, extended Rosenbrock with dense constraint rows, n from %lld to %lld%s\n",
                sizes.minRows, sizes.maxRows,
#if VORANO_PEER_IPOPT
                ", peer: Ipopt"
#else
                ", peer not installed"
#endif
    );
    std::printf("%-14s %8s | %6s %5s %10s %10s | %6s %5s %10s %10s | %7s\n", "family", "n", "status", "iters",
                "objective", "ours s", "status", "iters", "objective", "peer s", "ratio");
    for (const int rows : {1, 4}) {
        std::vector<Row> table;
        for (long long n = 1000; n <= 1000000; n *= 10) {
            if (n > sizes.maxRows || n < sizes.minRows) continue;
            const NlpProblem p = denseRowRosenbrock(static_cast<int>(n), rows);
            Row row{n, runOurs ? runVorano(p, settings) : RunResult{},
                    runOther ? runPeer(p, peerTimeLimit) : RunResult{}};
            std::printf("%-14s %8lld |", p.name.c_str(), n);
            printRun(row.ours, false);
            std::printf(" |");
            printRun(row.peer, kPeerTimeOut != 0 && row.peer.status == kPeerTimeOut);
            const double ratio = row.peer.ran && row.peer.seconds > 0 ? row.ours.seconds / row.peer.seconds : NAN;
            std::printf(" | %7.2f\n", ratio);
            std::fflush(stdout);
            table.push_back(row);
        }
        for (size_t k = 1; k < table.size(); ++k) {
            const double n0 = static_cast<double>(table[k - 1].n), n1 = static_cast<double>(table[k].n);
            const double dn = std::log(n1 / n0);
            std::printf("  growth of time n=%lld -> %lld: ours n^%.2f, peer n^%.2f (n log n: n^%.2f)\n", table[k - 1].n,
                        table[k].n, slope(table[k].ours.seconds, table[k - 1].ours.seconds, dn),
                        slope(table[k].peer.seconds, table[k - 1].peer.seconds, dn),
                        std::log(n1 * std::log(n1) / (n0 * std::log(n0))) / dn);
        }
    }
    return 0;
}
