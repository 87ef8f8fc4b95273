// Our mixed-integer methods beside Debian's peers in one program. The
// MINLPLib group: mip_method 1 (branch and bound), 3 (MISQP) and the
// serial branch and bound with and without strong branching beside
// Bonmin's B-BB, mip_method 2 (hybrid outer approximation) beside Bonmin's
// B-OA and B-Hyb, on MINLPLib instances as AMPL .nl files with their
// published optima. The MIPLIB group (nl/milp_group.h): the MPS files read
// through our MPS reader beside Cbc on the same files, the branch and bound
// with its cuts and without (mip_cut_strategy 0; --no-cuts-beside drops
// that run, --milp-threads T gives our runs T threads), then our speed-up
// over thread counts; and Debian's four sample MILPs under the cut settings
// of the Gomory and lift-and-project options (--sample-dir DIR). Every run is a process of its own with the same time
// limit and one thread (bar the speed-up runs), several at once. The
// benchmark judges each returned point itself (nl/minlp_judge.h): feasible
// and integral, and where its objective stands against the published
// optimum. Per instance: claim, verdict, seconds and nodes of each solver;
// then the counts per solver, and per pair of ours and a peer the
// instances each solves within the limit, nodes and the time ratio; a CSV
// with one row per run. A method this build refuses (-521) is reported as
// "not-built" and the program goes on.
//
//   build/release/bench/bench_minlp --minlp-dir DIR --time-limit 60 --jobs 4
//   build/release/bench/bench_minlp --minlp-dir DIR --methods 1,2,3 --only nvs03,ex1222 --verbose
//   build/release/bench/bench_minlp --milp-dir DIR --threads 1,2,4,8 --solver ours
#include <sys/wait.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "../tests/common/nlp_problems.h"
#include "core/context.h"
#include "nl/children.h"
#include "nl/collection.h"
#include "nl/milp_group.h"
#include "nl/minlp_judge.h"
#include "nl/mip_ours.h"
#include "nl/mip_runs.h"
#include "nl/mip_summary.h"
#include "nl/reader.h"
#include "one_thread.h"
#include "peer_bonmin.h"
#include "vorano.h"

namespace {

using nlbench::MinlpOutcome;
using Settings = nlbench::RunSettings;
using Answer = nlbench::MipAnswer;
using Run = nlbench::MipRun;

struct Known {
    double fStar = NAN;
    bool nonconvex = false;
    std::string category;
};

std::map<std::string, Known> readKnown(const std::string &path)
{
    std::map<std::string, Known> out;
    for (const auto &[name, f] : nlbench::readTable(path)) {
        if (f.size() < 2) continue;
        Known k;
        k.fStar = std::atof(f[1].c_str());
        k.category = f.size() > 2 ? f[2] : "";
        k.nonconvex = k.category.find("nonconvex") != std::string::npos;
        out[name] = k;
    }
    return out;
}

// ---- the solvers of the group ---------------------------------------------------

// One of ours (a mip_method) or one of the peer's algorithms.
struct Solver {
    bool peer = false;
    int method = 0;         // ours
    nlbench::OurVariant variant;  // ours
    std::string algorithm;  // the peer's
    std::string label;
};

// Ours in the order of --methods; the peer's B-BB beside methods 1 and 3,
// and the serial branch and bound,
// B-OA and B-Hyb beside method 2.
std::vector<Solver> solversOf(const Settings &s, const nlbench::MipBenchFlags &flags,
                              const std::vector<nlbench::OurVariant> &variants, bool peerInstalled)
{
    std::vector<Solver> out;
    bool bb = false, oa = false;
    for (int m : flags.methods) {
        if (s.runOurs)
            for (const nlbench::OurVariant &v : variants)
                out.push_back({false, m, v, "", nlbench::methodName(m) + v.suffix});
        bb = bb || m == VR_MIP_METHOD_BB || m == VR_MIP_METHOD_MISQP || nlbench::isSerialBb(m);
        oa = oa || m == VR_MIP_METHOD_HQG;
    }
    if (!peerInstalled || !s.runPeer) return out;
    if (bb) out.push_back({true, 0, {}, "B-BB", "bonmin-B-BB"});
    if (oa) {
        out.push_back({true, 0, {}, "B-OA", "bonmin-B-OA"});
        out.push_back({true, 0, {}, "B-Hyb", "bonmin-B-Hyb"});
    }
    return out;
}

// The peer's algorithms each method stands beside.
bool pairs(const Solver &ours, const Solver &peer)
{
    if (ours.method == VR_MIP_METHOD_HQG) return peer.algorithm == "B-OA" || peer.algorithm == "B-Hyb";
    return peer.algorithm == "B-BB";
}

// ---- one run, in the child process ------------------------------------------------

// The first incumbent through the MIP node callback.
Answer solveOurs(const nlbench::NlModel &model, const Settings &s, const Solver &solver, double fStar)
{
    Answer a;
    a.rc = VR_RC_INTERNAL_ERROR;
    a.claim = "error";
    VR_context *vc = nullptr;
    if (VR_new(&vc) != 0 || vc == nullptr) return a;
    nlbench::configureOurMip(vc, nlbench::withVariant(s, solver.variant), solver.method, solver.variant.threads);
    nlbench::IncumbentWatch watch;
    watch.fStar = fStar;
    VR_set_mip_node_callback(vc, nlbench::watchOurIncumbent, &watch);
    // The AMPL library's evaluation routines are not reentrant: at more
    // than one thread the tree search calls them one at a time.
    if (solver.variant.threads > 1) VR_set_int_param(vc, VR_PARAM_CONCURRENT_EVALS, VR_CONCURRENT_EVALS_NO);
    vrtest::NlpBinding b;
    b.p = &model.solve;
    int rc = vrtest::loadNlp(vc, b);
    if (rc == 0 && model.maximize) rc = VR_set_obj_goal(vc, VR_OBJGOAL_MAXIMIZE);
    if (rc == 0) rc = VR_set_var_types_all(vc, model.varTypes.data());
    if (rc == 0) {
        const auto t0 = std::chrono::steady_clock::now();
        watch.restart();
        rc = VR_solve(vc);
        a.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
        a.first = watch.seen;
        const nlbench::OurMipFigures f = nlbench::readOurMipFigures(vc, rc, model.solve.n);
        a.x = f.x;
        a.reported = f.reported;
        a.nodes = f.nodes;
        a.solves = f.solves;
        a.buildSeconds = vc->mip_build_seconds;
    }
    a.rc = rc;
    a.claim = nlbench::ourMipClaim(rc);
    VR_free(&vc);
    return a;
}

#if VORANO_PEER_BONMIN
constexpr bool kPeerInstalled = true;

Answer solvePeer(const nlbench::NlModel &model, const Settings &s, const std::string &algorithm, double fStar)
{
    peer::MinlpInput in;
    in.p = &model.solve;
    in.types = model.varTypes;
    in.nonlinearVars = model.nonlinearVars;
    in.nonlinearCons = model.nonlinearCons;
    in.maximize = model.maximize;
    in.timeLimit = s.timeLimit;
    in.algorithm = algorithm;
    in.verbose = s.verbose;
    const auto t0 = std::chrono::steady_clock::now();
    const peer::MinlpAnswer p = peer::solveBonmin(in);
    Answer a;
    a.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    a.rc = static_cast<int>(p.status);
    a.claim = peer::minlpStatusName(p.status);
    a.nodes = p.nodes;
    a.reported = p.objective;
    a.x = p.x;
    nlbench::IncumbentWatch watch;
    watch.fStar = fStar;
    for (const peer::MinlpIncumbent &e : p.incumbents) watch.incumbentAt(e.seconds, e.objective, e.nodes);
    a.first = watch.seen;
    return a;
}
#else
constexpr bool kPeerInstalled = false;

Answer solvePeer(const nlbench::NlModel &, const Settings &, const std::string &, double)
{
    Answer a;
    a.rc = -1;
    a.claim = "not-installed";
    return a;
}
#endif

// The child: read, solve, judge; one line after reading and one at the end.
[[noreturn]] void child(const Settings &s, const std::string &name, const Solver &solver, double fStar, int fd)
{
    const std::unique_ptr<nlbench::NlModel> model = nlbench::readInChild(s, name);
    int integers = 0;
    for (int t : model->varTypes) integers += t != 0;
    nlbench::writeReadLine(fd, model->solve.n, model->solve.m, integers);
    const Answer a = solver.peer ? solvePeer(*model, s, solver.algorithm, fStar) : solveOurs(*model, s, solver, fStar);
    nlbench::writeAll(fd, "solved\n");
    const nlbench::MinlpVerdict v = nlbench::judgeMinlp(model->check, model->varTypes, model->maximize, fStar, a.x);
    nlbench::writeDoneLine(fd, a, v);
    std::fflush(nullptr);
    _exit(0);
}

// ---- the parent -------------------------------------------------------------------

// ---- the report ----------------------------------------------------------------

void writeCsv(const std::string &path, const std::vector<Run> &runs, const std::vector<Solver> &solvers,
              const std::map<std::string, Known> &known)
{
    FILE *f = std::fopen(path.c_str(), "w");
    if (f == nullptr) {
        std::fprintf(stderr, "cannot write %s\n", path.c_str());
        return;
    }
    std::fprintf(f,
                 "problem,category,published,n,m,integers,solver,threads,rc,claim,reported,objective,violation,"
                 "integrality,outcome,nodes,solves,seconds,first_seconds,first_objective,first_gap,"
                 "nodes_to_optimum,note\n");
    for (const Run &r : runs) {
        const auto it = known.find(r.problem);
        const Known k = it == known.end() ? Known{} : it->second;
        std::fprintf(f, "%s,%s,%.12g,%d,%d,%d,%s,%d,%d,%s,%.12g,%.12g,%.3e,%.3e,%s,%d,%d,%.4f,%.4f,%.12g,%.3e,%d,%s\n",
                     r.problem.c_str(), k.category.c_str(), k.fStar, r.n, r.m, r.integers,
                     solvers[r.solver].label.c_str(), r.threads, r.rc, r.claim.c_str(), r.reported, r.objective,
                     r.violation, r.integrality, nlbench::minlpOutcomeName(r.outcome), r.nodes, r.solves, r.seconds,
                     r.first.seconds, r.first.objective, nlbench::gapToPublished(r.first.objective, k.fStar),
                     r.first.nodesToOptimum, r.note.c_str());
    }
    std::fclose(f);
}

// Ours beside one of the peer's algorithms, over the convex instances:
// solved by both, by one alone, the time ratio and node ratio where both
// solved, and our subproblem solves there.
void reportPair(const Settings &s, const std::vector<std::string> &names, const std::map<std::string, Known> &known,
                const std::map<std::pair<std::string, size_t>, const Run *> &at, const std::vector<Solver> &solvers,
                size_t ours, size_t peer)
{
    int both = 0, oursOnly = 0, peerOnly = 0, convex = 0;
    long solves = 0;
    double build = 0.0, spent = 0.0;  // our node-building seconds and all our seconds
    nlbench::RatioMean time, nodes;
    for (const std::string &n : names) {
        const auto kt = known.find(n);
        if (kt != known.end() && kt->second.nonconvex) continue;
        ++convex;
        const auto o = at.find({n, ours}), p = at.find({n, peer});
        const Run *ro = o == at.end() ? nullptr : o->second, *rp = p == at.end() ? nullptr : p->second;
        const bool so = nlbench::solvedWithin(ro, s.timeLimit), sp = nlbench::solvedWithin(rp, s.timeLimit);
        both += so && sp;
        oursOnly += so && !sp;
        peerOnly += sp && !so;
        if (so && sp) {
            time.add(ro->seconds, rp->seconds);
            nodes.add(std::max(1, ro->nodes), std::max(1, rp->nodes));
            solves += std::max(0, ro->solves);
            build += ro->buildSeconds;
            spent += ro->seconds;
        }
    }
    std::printf("%-34s vs %-13s %6d %6d %8d %8d %12.3g %12.3g %10ld %9.1f%%\n", solvers[ours].label.c_str(),
                solvers[peer].label.c_str(), convex, both, oursOnly, peerOnly, time.mean(), nodes.mean(), solves,
                spent > 0.0 ? 100.0 * build / spent : 0.0);
}

void report(const Settings &s, const std::vector<Run> &runs, const std::vector<Solver> &solvers,
            const std::map<std::string, Known> &known)
{
    std::map<std::pair<std::string, size_t>, const Run *> at;
    std::vector<std::string> names;
    for (const Run &r : runs) {
        at[{r.problem, r.solver}] = &r;
        if (names.empty() || names.back() != r.problem) names.push_back(r.problem);
    }
    std::printf("\n%-20s %-4s %4s %4s %15s", "problem", "cvx", "n", "int", "published");
    for (const Solver &v : solvers) std::printf(" | %-25s", v.label.c_str());
    std::printf("\n%-51s", "");
    for (size_t k = 0; k < solvers.size(); ++k) std::printf(" | %-25s", "verdict  seconds  nodes");
    std::printf("\n");
    std::vector<nlbench::MipTally> tally(solvers.size());
    for (const std::string &n : names) {
        const auto kt = known.find(n);
        const Known k = kt == known.end() ? Known{} : kt->second;
        const Run *any = nullptr;
        std::string flag, cells;
        for (size_t v = 0; v < solvers.size(); ++v) {
            const auto it = at.find({n, v});
            const Run *r = it == at.end() ? nullptr : it->second;
            cells += nlbench::mipCell(r);
            if (r == nullptr) continue;
            if (any == nullptr || !any->read) any = r;
            tally[v].count(*r, k.nonconvex);
            if (r->outcome == MinlpOutcome::Better) flag += " " + solvers[v].label + "-BETTER-THAN-PUBLISHED";
        }
        if (any == nullptr) continue;
        std::printf("%-20s %-4s %4d %4d %15.8g%s%s\n", n.c_str(), k.nonconvex ? "no" : "yes", any->n, any->integers,
                    k.fStar, cells.c_str(), flag.c_str());
    }
    std::printf("\nconvex instances within the relative gap %.0e of the published optimum; nonconvex counted apart\n",
                nlbench::kMinlpGapRel);
    nlbench::printTallyHead();
    for (size_t v = 0; v < solvers.size(); ++v) nlbench::printTally(solvers[v].label, !solvers[v].peer, tally[v]);
    std::printf("\nsolved within %.0f s (convex instances): geometric means ours/peer where both solved\n",
                s.timeLimit);
    std::printf("%-51s %6s %6s %8s %8s %12s %12s %10s %10s\n", "pair", "convex", "both", "ours-only", "peer-only",
                "time o/p", "nodes o/p", "our-solves", "building");
    for (size_t o = 0; o < solvers.size(); ++o)
        for (size_t p = 0; p < solvers.size(); ++p)
            if (!solvers[o].peer && solvers[p].peer && pairs(solvers[o], solvers[p]))
                reportPair(s, names, known, at, solvers, o, p);
    std::vector<std::string> convex;
    for (const std::string &n : names) {
        const auto kt = known.find(n);
        if (kt == known.end() || !kt->second.nonconvex) convex.push_back(n);
    }
    std::vector<nlbench::SummaryColumn> cols;
    for (const Solver &v : solvers) cols.push_back({v.label, v.peer, v.method, v.peer ? 1 : v.variant.threads});
    nlbench::printSeriesSummary("side by side on the convex instances", convex, at, cols, s.timeLimit,
                                [&](const std::string &n) {
                                    const auto kt = known.find(n);
                                    return kt == known.end() ? NAN : kt->second.fStar;
                                });
    std::printf("per-run table: %s\n", s.csv.c_str());
}

// The MINLPLib group.
void runMinlpGroup(const Settings &s, const nlbench::MipBenchFlags &flags)
{
    const std::vector<Solver> solvers = solversOf(s, flags, flags.variants, kPeerInstalled);
    std::printf("== MINLPLib collection: our methods beside the peer's (Bonmin %s)\n",
                kPeerInstalled ? "from Debian" : "not installed");
    const std::vector<std::string> names = nlbench::problemsToRun(s, "--minlp-dir", "VORANO_BENCH_MINLP_DIR");
    if (names.empty() || solvers.empty()) return;
    const std::map<std::string, Known> known = readKnown(s.optima);
    std::vector<Run> runs;
    for (const std::string &n : names)
        for (size_t v = 0; v < solvers.size(); ++v) {
            Run r;
            r.problem = n;
            r.solver = v;
            r.threads = solvers[v].peer ? 1 : solvers[v].variant.threads;
            runs.push_back(r);
        }
    std::printf("%zu instances, %zu solvers, time limit %.0f s, %d cores at once\n", names.size(), solvers.size(),
                s.timeLimit, s.jobs);
    const double killAfter = s.timeLimit + std::max(2.0, 0.5 * s.timeLimit);
    nlbench::runByThreads(
        runs, s.jobs, killAfter,
        [&](size_t k, int fd) {
            const auto it = known.find(runs[k].problem);
            child(s, runs[k].problem, solvers[runs[k].solver], it == known.end() ? NAN : it->second.fStar, fd);
        },
        [&](size_t k, const std::string &out, int status, bool killed) {
            nlbench::finishMipRun(runs[k], out, status, killed);
        });
    writeCsv(s.csv, runs, solvers, known);
    report(s, runs, solvers, known);
}

}  // namespace

int main(int argc, char **argv)
{
    bench::restartOnOneThread(argv);
    const Settings s =
        nlbench::parseRunSettings(argc, argv, "--minlp-dir", "VORANO_BENCH_MINLP_DIR", "minlp_results.csv", 30.0);
    const nlbench::MipBenchFlags flags = nlbench::parseMipBenchFlags(argc, argv);
    std::printf("our methods:");
    for (int m : flags.methods) std::printf(" %s", nlbench::methodName(m));
    std::printf("\n");
    runMinlpGroup(s, flags);
    nlbench::runMilpGroup(s, flags);
    nlbench::runSampleGroup(s, flags);
    return 0;
}
