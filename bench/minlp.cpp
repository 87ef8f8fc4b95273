// Our mixed-integer solve (MISQP, `mip_method` 3) beside the peer's branch
// and bound (Bonmin B-BB) on a collection of MINLPLib instances as AMPL .nl
// files with their published optima. Every run is a process of its own with
// a time limit, several at once. The benchmark judges each returned point
// itself (nl/minlp_judge.h): feasible and integral, and where its objective
// stands against the published optimum. Per instance: return code or
// status, objective, whether it reaches the optimum within the relative gap
// (convex instances; nonconvex ones are counted apart, a local method may
// end higher), a flag where a point is better than the published value, and
// the objective and time ratios ours / peer; then the counts per solver and
// a CSV with one row per run.
//
//   build/release/bench/bench_minlp --minlp-dir DIR --time-limit 60 --jobs 4
//   build/release/bench/bench_minlp --minlp-dir DIR --only nvs03,ex1222 --solver peer --verbose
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
#include "nl/children.h"
#include "nl/collection.h"
#include "nl/minlp_judge.h"
#include "nl/reader.h"
#include "one_thread.h"
#include "peer_bonmin.h"
#include "vorano.h"

namespace {

using nlbench::MinlpOutcome;
using Settings = nlbench::RunSettings;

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

// ---- one run, in the child process ------------------------------------------------

struct Answer {
    int rc = 0;  // ours: the return code; the peer: its status
    std::string claim;
    int nodes = 0;
    double seconds = 0.0;
    double reported = NAN;  // the objective the solver reports
    std::vector<double> x;
};

int quietPuts(const char *, void *) { return 0; }
int printPuts(const char *text, void *)
{
    std::fputs(text, stdout);
    return static_cast<int>(std::strlen(text));
}

const char *ourClaim(int rc)
{
    if (rc == VR_RC_OPTIMAL || rc == VR_RC_NEAR_OPT) return "optimal";
    if (rc == VR_RC_BAD_PARAMINPUT) return "refused";
    if (rc == VR_RC_MIP_EXH_INFEAS || (rc <= VR_RC_INFEASIBLE && rc >= VR_RC_INFEAS_VAR_BOUNDS)) return "infeasible";
    if (rc <= VR_RC_FEAS_XTOL && rc > VR_RC_INFEASIBLE) return "feasible";
    if (rc <= -300 && rc > -400) return "unbounded";
    if (rc <= -400 && rc > -410) return "limit-feas";
    if (rc <= -410 && rc > -500) return "limit";
    return "error";
}

Answer solveOurs(const nlbench::NlModel &model, const Settings &s)
{
    Answer a;
    a.rc = VR_RC_INTERNAL_ERROR;
    a.claim = "error";
    VR_context *vc = nullptr;
    if (VR_new(&vc) != 0 || vc == nullptr) return a;
    VR_set_puts_callback(vc, s.verbose ? printPuts : quietPuts, nullptr);
    if (!s.verbose) VR_set_int_param_by_name(vc, "outlev", 0);
    VR_set_int_param(vc, VR_PARAM_MIP_METHOD, VR_MIP_METHOD_MISQP);
    VR_set_double_param_by_name(vc, "maxtime_real", s.timeLimit);
    VR_set_double_param_by_name(vc, "mip_maxtime_real", s.timeLimit);
    nlbench::applyOurSettings(vc, s);
    vrtest::NlpBinding b;
    b.p = &model.solve;
    int rc = vrtest::loadNlp(vc, b);
    if (rc == 0 && model.maximize) rc = VR_set_obj_goal(vc, VR_OBJGOAL_MAXIMIZE);
    if (rc == 0) rc = VR_set_var_types_all(vc, model.varTypes.data());
    if (rc == 0) {
        const auto t0 = std::chrono::steady_clock::now();
        rc = VR_solve(vc);
        a.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
        // A refused solve has no point to judge.
        if (rc != VR_RC_BAD_PARAMINPUT) {
            a.x.assign(static_cast<size_t>(model.solve.n), NAN);
            VR_get_var_primal_values_all(vc, a.x.data());
            VR_get_obj_value(vc, &a.reported);
            VR_get_mip_number_nodes(vc, &a.nodes);
        }
    }
    a.rc = rc;
    a.claim = ourClaim(rc);
    VR_free(&vc);
    return a;
}

#if VORANO_PEER_BONMIN
constexpr const char *kPeerName = "Bonmin B-BB";

Answer solvePeer(const nlbench::NlModel &model, const Settings &s)
{
    peer::MinlpInput in;
    in.p = &model.solve;
    in.types = model.varTypes;
    in.nonlinearVars = model.nonlinearVars;
    in.nonlinearCons = model.nonlinearCons;
    in.maximize = model.maximize;
    in.timeLimit = s.timeLimit;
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
    return a;
}
#else
constexpr const char *kPeerName = nullptr;

Answer solvePeer(const nlbench::NlModel &, const Settings &)
{
    Answer a;
    a.rc = -1;
    a.claim = "not-installed";
    return a;
}
#endif

// The child: read, solve, judge; one line after reading and one at the end.
[[noreturn]] void child(const Settings &s, const std::string &name, bool peerRun, double fStar, int fd)
{
    const std::unique_ptr<nlbench::NlModel> model = nlbench::readInChild(s, name);
    int integers = 0;
    for (int t : model->varTypes) integers += t != 0;
    char line[512];
    std::snprintf(line, sizeof line, "read %d %d %d\n", model->solve.n, model->solve.m, integers);
    nlbench::writeAll(fd, line);
    const Answer a = peerRun ? solvePeer(*model, s) : solveOurs(*model, s);
    nlbench::writeAll(fd, "solved\n");
    const nlbench::MinlpVerdict v = nlbench::judgeMinlp(model->check, model->varTypes, model->maximize, fStar, a.x);
    std::snprintf(line, sizeof line, "done %d %s %d %.6f %.17g %.17g %.3e %.3e %d\n", a.rc, a.claim.c_str(), a.nodes,
                  a.seconds, a.reported, v.objective, v.violation, v.integrality, static_cast<int>(v.outcome));
    nlbench::writeAll(fd, line);
    std::fflush(nullptr);
    _exit(0);
}

// ---- the parent -------------------------------------------------------------------

struct Run {
    std::string problem;
    bool peer = false;
    bool read = false;
    bool finished = false;  // the child reported its answer
    int n = 0, m = 0, integers = 0;
    int rc = 0;
    std::string claim = "crash";
    int nodes = 0;
    double seconds = NAN, reported = NAN, objective = NAN, violation = NAN, integrality = NAN;
    MinlpOutcome outcome = MinlpOutcome::NoPoint;
    std::string note;
};

void finish(Run &r, const std::string &out, int status, bool killed)
{
    std::istringstream in(out);
    for (std::string line; std::getline(in, line);) {
        char word[64] = {0};
        int outcome = 0;
        if (line.rfind("read ", 0) == 0) {
            r.read = std::sscanf(line.c_str(), "read %d %d %d", &r.n, &r.m, &r.integers) == 3;
        } else if (line.rfind("done ", 0) == 0 &&
                   std::sscanf(line.c_str(), "done %d %63s %d %lf %lf %lf %lf %lf %d", &r.rc, word, &r.nodes,
                               &r.seconds, &r.reported, &r.objective, &r.violation, &r.integrality, &outcome) == 9) {
            r.claim = word;
            r.outcome = static_cast<MinlpOutcome>(outcome);
            r.finished = true;
            return;
        }
    }
    if (killed) {
        r.claim = "killed";
        r.note = out.find("solved\n") != std::string::npos ? "the check ran out of time" : "killed at the time limit";
    } else if (!r.read) {
        r.claim = "unread";
        r.note = "file not read";
    } else {
        r.note = WIFSIGNALED(status) ? std::string("signal ") + strsignal(WTERMSIG(status))
                                     : "exit " + std::to_string(WEXITSTATUS(status));
    }
}

// ---- the report ----------------------------------------------------------------

const char *solverName(bool peer) { return peer ? "peer" : "ours"; }

void writeCsv(const std::string &path, const std::vector<Run> &runs, const std::map<std::string, Known> &known)
{
    FILE *f = std::fopen(path.c_str(), "w");
    if (f == nullptr) {
        std::fprintf(stderr, "cannot write %s\n", path.c_str());
        return;
    }
    std::fprintf(f,
                 "problem,category,published,n,m,integers,solver,rc,claim,reported,objective,violation,"
                 "integrality,outcome,nodes,seconds,note\n");
    for (const Run &r : runs) {
        const auto it = known.find(r.problem);
        const Known k = it == known.end() ? Known{} : it->second;
        std::fprintf(f, "%s,%s,%.12g,%d,%d,%d,%s,%d,%s,%.12g,%.12g,%.3e,%.3e,%s,%d,%.4f,%s\n", r.problem.c_str(),
                     k.category.c_str(), k.fStar, r.n, r.m, r.integers, solverName(r.peer), r.rc, r.claim.c_str(),
                     r.reported, r.objective, r.violation, r.integrality, nlbench::minlpOutcomeName(r.outcome), r.nodes,
                     r.seconds, r.note.c_str());
    }
    std::fclose(f);
}

// The cell of one run in the instance table.
std::string cell(const Run *r)
{
    if (r == nullptr) return "-";
    char buf[160];
    if (!r->finished)
        std::snprintf(buf, sizeof buf, "%-11s", r->claim.c_str());
    else if (r->outcome == MinlpOutcome::NoPoint)
        std::snprintf(buf, sizeof buf, "%-11s %5d", r->claim.c_str(), r->rc);
    else
        std::snprintf(buf, sizeof buf, "%-11s %5d %15.8g %-10s %8.2f", r->claim.c_str(), r->rc, r->objective,
                      nlbench::minlpOutcomeName(r->outcome), r->seconds);
    return buf;
}

struct Tally {
    int runs = 0, reached = 0, above = 0, better = 0, infeasible = 0, noPoint = 0, refused = 0, killed = 0;
    int reachedNonconvex = 0, aboveNonconvex = 0;
};

void count(Tally &t, const Run &r, bool nonconvex)
{
    ++t.runs;
    t.refused += r.claim == "refused";
    t.killed += r.claim == "killed";
    switch (r.outcome) {
    case MinlpOutcome::Reached: ++(nonconvex ? t.reachedNonconvex : t.reached); break;
    case MinlpOutcome::Above: ++(nonconvex ? t.aboveNonconvex : t.above); break;
    case MinlpOutcome::Better: ++t.better; break;
    case MinlpOutcome::Infeasible: ++t.infeasible; break;
    case MinlpOutcome::NoPoint: ++t.noPoint; break;
    }
}

void report(const Settings &s, const std::vector<Run> &runs, const std::map<std::string, Known> &known)
{
    std::map<std::string, const Run *> ours, peer;
    for (const Run &r : runs) (r.peer ? peer : ours)[r.problem] = &r;
    std::vector<std::string> names;
    for (const Run &r : runs)
        if (names.empty() || names.back() != r.problem) names.push_back(r.problem);
    auto find = [](const std::map<std::string, const Run *> &m, const std::string &n) -> const Run * {
        const auto it = m.find(n);
        return it == m.end() ? nullptr : it->second;
    };

    std::printf("\n%-20s %-4s %4s %4s %15s | %-52s | %-52s | %9s %9s\n", "problem", "cvx", "n", "int", "published",
                "ours: claim rc objective verdict seconds", "peer: claim status objective verdict seconds", "obj o/p",
                "time o/p");
    Tally tally[2];
    std::vector<double> timeRatios;
    for (const std::string &n : names) {
        const auto kt = known.find(n);
        const Known k = kt == known.end() ? Known{} : kt->second;
        const Run *o = find(ours, n), *p = find(peer, n);
        if (o != nullptr) count(tally[0], *o, k.nonconvex);
        if (p != nullptr) count(tally[1], *p, k.nonconvex);
        const Run *any = o != nullptr ? o : p;
        char objRatio[32] = "-", timeRatio[32] = "-";
        const bool bothPoints = o != nullptr && p != nullptr && o->finished && p->finished &&
                                o->outcome != MinlpOutcome::NoPoint && o->outcome != MinlpOutcome::Infeasible &&
                                p->outcome != MinlpOutcome::NoPoint && p->outcome != MinlpOutcome::Infeasible;
        if (bothPoints && p->objective != 0.0)
            std::snprintf(objRatio, sizeof objRatio, "%.6g", o->objective / p->objective);
        if (bothPoints && p->seconds > 0.0) {
            std::snprintf(timeRatio, sizeof timeRatio, "%.3g", o->seconds / p->seconds);
            if (o->outcome == MinlpOutcome::Reached && p->outcome == MinlpOutcome::Reached)
                timeRatios.push_back(std::max(o->seconds, 1e-3) / std::max(p->seconds, 1e-3));
        }
        std::string flag;
        if (o != nullptr && o->outcome == MinlpOutcome::Better) flag += " OURS-BETTER-THAN-PUBLISHED";
        if (p != nullptr && p->outcome == MinlpOutcome::Better) flag += " PEER-BETTER-THAN-PUBLISHED";
        std::printf("%-20s %-4s %4d %4d %15.8g | %-52s | %-52s | %9s %9s%s\n", n.c_str(), k.nonconvex ? "no" : "yes",
                    any->n, any->integers, k.fStar, cell(o).c_str(), cell(p).c_str(), objRatio, timeRatio,
                    flag.c_str());
    }
    std::printf("\nconvex instances within the relative gap %.0e of the published optimum; nonconvex counted apart\n",
                nlbench::kMinlpGapRel);
    std::printf("%-6s %5s %8s %6s %7s %8s %9s %8s %7s %7s %7s\n", "solver", "runs", "reached", "above", "better",
                "infeas", "no-point", "refused", "killed", "ncvx-r", "ncvx-a");
    for (int w = 0; w < 2; ++w) {
        if ((w == 0 && !s.runOurs) || (w == 1 && !s.runPeer)) continue;
        const Tally &t = tally[w];
        std::printf("%-6s %5d %8d %6d %7d %8d %9d %8d %7d %7d %7d\n", solverName(w == 1), t.runs, t.reached, t.above,
                    t.better, t.infeasible, t.noPoint, t.refused, t.killed, t.reachedNonconvex, t.aboveNonconvex);
    }
    if (s.runOurs && tally[0].refused == tally[0].runs && tally[0].runs > 0)
        std::printf("ours: every solve refused with %d: the mixed-integer entry is not installed in this build\n",
                    VR_RC_BAD_PARAMINPUT);
    double logSum = 0.0;
    for (double r : timeRatios) logSum += std::log(r);
    if (!timeRatios.empty())
        std::printf("both reach the optimum on %zu: geometric mean time ratio ours/peer %.3g\n", timeRatios.size(),
                    std::exp(logSum / static_cast<double>(timeRatios.size())));
    std::printf("per-run table: %s\n", s.csv.c_str());
}

}  // namespace

int main(int argc, char **argv)
{
    bench::restartOnOneThread(argv);
    const Settings s =
        nlbench::parseRunSettings(argc, argv, "--minlp-dir", "VORANO_BENCH_MINLP_DIR", "minlp_results.csv", 30.0);
    std::printf("== MINLPLib collection: our MISQP beside the peer's branch and bound (%s)\n",
                kPeerName != nullptr ? kPeerName : "not installed");
    const std::vector<std::string> names = nlbench::problemsToRun(s, "--minlp-dir", "VORANO_BENCH_MINLP_DIR");
    if (names.empty()) return 0;
    const std::map<std::string, Known> known = readKnown(s.optima);
    std::vector<Run> runs = nlbench::runsOf<Run>(names, s, kPeerName != nullptr);
    std::printf("%zu instances, time limit %.0f s, %d at once\n", names.size(), s.timeLimit, s.jobs);
    const double killAfter = s.timeLimit + std::max(2.0, 0.5 * s.timeLimit);
    nlbench::runChildren(
        runs.size(), s.jobs, killAfter, 60.0,
        [&](size_t k, int fd) {
            const auto it = known.find(runs[k].problem);
            child(s, runs[k].problem, runs[k].peer, it == known.end() ? NAN : it->second.fStar, fd);
        },
        [&](size_t k, const std::string &out, int status, bool killed) { finish(runs[k], out, status, killed); });
    writeCsv(s.csv, runs, known);
    report(s, runs, known);
    return 0;
}
