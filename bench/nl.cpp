// Our interior point and the peer's on a standard collection of AMPL .nl
// test problems (CUTE, Hock-Schittkowski, COPS, GlobalLib ...). Every
// problem runs in a process of its own with a time limit, several at once,
// once with our library (public interface, default options plus those given
// with --set) and once with the peer (default options). The benchmark
// judges each answer itself (nl/judge.h) and prints per solver: verified
// solved, false claims of optimality, claims of infeasibility on problems
// with a known feasible optimum, timeouts, crashes, the shifted geometric
// mean of the time over problems both solve and the median iteration
// ratio; then our failures by kind, and a CSV with one row per run.
//
//   build/release/bench/bench_nl --nl-dir DIR --time-limit 20 --jobs 4
//   build/release/bench/bench_nl --only hs071,hs035 --set hessopt=1
#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "../tests/common/nlp_problems.h"
#include "nl/children.h"
#include "nl/collection.h"
#include "nl/judge.h"
#include "nl/reader.h"
#include "one_thread.h"
#include "peer_ipopt.h"
#include "vorano.h"

namespace {

using nlbench::Claim;
using nlbench::Outcome;

using Settings = nlbench::RunSettings;

Settings parse(int argc, char **argv)
{
    return nlbench::parseRunSettings(argc, argv, "--nl-dir", "VORANO_BENCH_NL_DIR", "nl_results.csv", 2.0);
}

// Keys the table by problem name and takes the second field of each row as the optimum, dropping
// rows with fewer fields. A name that is absent here means the optimum is unknown: runAll then
// hands NAN to the child, and the CSV leaves its known_optimum column empty.
std::map<std::string, double> readOptima(const std::string &path)
{
    std::map<std::string, double> out;
    for (const auto &[name, f] : nlbench::readTable(path))
        if (f.size() >= 2) out[name] = std::atof(f[1].c_str());
    return out;
}

// ---- one run, in the child process ------------------------------------------------

struct Answer {
    // The solver's own return code, so its meaning depends on who ran: a VR_RC_ value for ours, an
    // Ipopt status for the peer. Compare runs of the two solvers by claim instead.
    int rc = 0;
    Claim claim = Claim::Other;
    int iters = 0;
    double seconds = 0.0;
    // Stays empty when the solve never started, for instance when loading the problem failed. It
    // still goes to the judge in that state.
    std::vector<double> x;
};

int quietPuts(const char *, void *) { return 0; }
int printPuts(const char *text, void *)
{
    std::fputs(text, stdout);
    return static_cast<int>(std::strlen(text));
}

// Reduces our return codes to the claim the judge compares with its own verdict. Codes that say
// neither optimal, infeasible nor out of time become Other.
Claim ourClaim(int rc)
{
    if (rc == VR_RC_OPTIMAL || rc == VR_RC_NEAR_OPT) return Claim::Optimal;
    // This is a range test: it relies on the infeasibility codes lying together, with
    // VR_RC_INFEASIBLE the largest and VR_RC_INFEAS_VAR_BOUNDS the smallest. A code added between
    // the two would count as an infeasibility claim.
    if (rc <= VR_RC_INFEASIBLE && rc >= VR_RC_INFEAS_VAR_BOUNDS) return Claim::Infeasible;
    if (rc == VR_RC_TIME_LIMIT_FEAS || rc == VR_RC_TIME_LIMIT_INFEAS) return Claim::TimeLimit;
    return Claim::Other;
}

// Loads the problem into a fresh context, solves it and copies the point out before the context is
// freed. A failure to load or to set the goal skips the solve, and its code becomes the run's
// return code.
Answer solveOurs(const nlbench::NlModel &model, const Settings &s)
{
    Answer a;
    a.rc = VR_RC_INTERNAL_ERROR;
    VR_context *vc = nullptr;
    if (VR_new(&vc) != 0 || vc == nullptr) return a;
    VR_set_puts_callback(vc, s.verbose ? printPuts : quietPuts, nullptr);
    if (!s.verbose) VR_set_int_param_by_name(vc, "outlev", 0);
    VR_set_double_param_by_name(vc, "maxtime_real", s.timeLimit);
    // Applied after the output level and the time limit, so that a run setting for either of these
    // takes effect over the values set above.
    nlbench::applyOurSettings(vc, s);
    vrtest::NlpBinding b;
    b.p = &model.solve;
    int rc = vrtest::loadNlp(vc, b);
    if (rc == 0 && model.maximize) rc = VR_set_obj_goal(vc, VR_OBJGOAL_MAXIMIZE);
    if (rc == 0) {
        // Only VR_solve is timed. Creating the context and loading the problem stay outside, as
        // the peer's setup does in solvePeer.
        const auto t0 = std::chrono::steady_clock::now();
        rc = VR_solve(vc);
        a.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
        // Filled with NAN first, so that if the solver has no point to give, the entries do not
        // look like a real point at zero.
        a.x.assign(static_cast<size_t>(model.solve.n), NAN);
        VR_get_var_primal_values_all(vc, a.x.data());
        VR_get_number_iters(vc, &a.iters);
    }
    a.rc = rc;
    a.claim = ourClaim(rc);
    VR_free(&vc);
    return a;
}

#if VORANO_PEER_IPOPT
Claim peerClaim(int status)
{
    if (status == Solve_Succeeded || status == Solved_To_Acceptable_Level) return Claim::Optimal;
    if (status == Infeasible_Problem_Detected) return Claim::Infeasible;
    if (status == Maximum_CpuTime_Exceeded) return Claim::TimeLimit;
    return Claim::Other;
}

// Runs Ipopt on a minimisation form of the problem. The objective it writes to obj is dropped, so
// no sign has to be turned back here: only the point leaves this function, and the judge computes
// the objective from it.
Answer solvePeer(const nlbench::NlModel &model, const Settings &s)
{
    Answer a;
    a.rc = -199;  // the peer's internal error
    const vrtest::NlpProblem p = peer::minimised(model.solve, model.maximize);
    IpoptProblem ip = peer::create(p);
    if (ip == nullptr) return a;
    // Ipopt counts this limit in CPU seconds, while a.seconds below and the parent's kill limit
    // are measured on the wall clock.
    AddIpoptNumOption(ip, const_cast<char *>("max_cpu_time"), s.timeLimit);
    if (s.verbose) AddIpoptIntOption(ip, const_cast<char *>("print_level"), 5);
    // IpoptSolve reads the starting point from this array and overwrites it with the final point.
    a.x = p.x0;
    // The extra element keeps data() pointing at real storage when the problem has no constraints
    // and p.m is 0.
    std::vector<double> g(static_cast<size_t>(p.m) + 1), mg(static_cast<size_t>(p.m) + 1);
    std::vector<double> zl(static_cast<size_t>(p.n) + 1), zu(static_cast<size_t>(p.n) + 1);
    peer::Data d{&p, 0, 0};
    double obj = NAN;
    const auto t0 = std::chrono::steady_clock::now();
    a.rc = IpoptSolve(ip, a.x.data(), g.data(), &obj, mg.data(), zl.data(), zu.data(), &d);
    a.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    FreeIpoptProblem(ip);
    // IpoptSolve does not return an iteration count, so it is taken from the callback data that
    // was passed to it as user data.
    a.iters = d.iters;
    a.claim = peerClaim(a.rc);
    return a;
}
#else
Answer solvePeer(const nlbench::NlModel &, const Settings &)
{
    Answer a;
    a.rc = -199;
    return a;
}
#endif

// The child: read, solve, judge; one line after reading and one at the end.
[[noreturn]] void child(const Settings &s, const std::string &name, bool peerRun, double fStar, int fd)
{
    const std::unique_ptr<nlbench::NlModel> model = nlbench::readInChild(s, name);
    char line[512];
    // The fields must match the sscanf in finish, which wants all four. The Hessian word is read
    // with %63s, so it has to be a single word of at most 63 characters that is not empty. This
    // line goes out before the solve, because a run without it is reported as not read.
    std::snprintf(line, sizeof line, "read %d %d %s %d\n", model->solve.n, model->solve.m, model->hessianFrom.c_str(),
                  model->discrete);
    nlbench::writeAll(fd, line);
    const Answer a = peerRun ? solvePeer(*model, s) : solveOurs(*model, s);
    nlbench::writeAll(fd, "solved\n");  // the time limit ends here; the check takes its own time
    // VORANO_BENCH_NL_DUMP=DIR keeps each returned point, one value a line,
    // in DIR/<problem>.<solver>.x, to look into a verdict afterwards.
    if (const char *dump = std::getenv("VORANO_BENCH_NL_DUMP")) {
        const std::string path = std::string(dump) + "/" + name + (peerRun ? ".peer" : ".ours") + ".x";
        if (FILE *f = std::fopen(path.c_str(), "w")) {
            for (double v : a.x) std::fprintf(f, "%.17g\n", v);
            std::fclose(f);
        }
    }
    const bool known = std::isfinite(fStar);
    // The solvers worked on model->solve, but the point is judged against model->check. The
    // objective, violation and stationarity in the results come from this verdict and not from
    // what the solver reported.
    const nlbench::Verdict v = nlbench::judge(model->check, model->maximize, fStar, a.x);
    const Outcome o = nlbench::outcomeOf(v, a.claim, known);
    // The parent accepts this line only if all eight values scan, so a change here needs the same
    // change in finish. Claim and outcome travel as plain integers, and %.17g carries the
    // objective through text without loss.
    std::snprintf(line, sizeof line, "done %d %d %d %.6f %d %.17g %.3e %.3e\n", a.rc, static_cast<int>(a.claim),
                  a.iters, a.seconds, static_cast<int>(o), v.objective, v.violation, v.stationarity);
    nlbench::writeAll(fd, line);
    std::fflush(nullptr);
    // Leaves without running the exit handlers and static destructors inherited from the parent.
    // _exit does not flush stdio either, which is why the flush comes just before it.
    _exit(0);
}

// ---- the parent -------------------------------------------------------------------

struct Run {
    std::string problem;
    bool peer = false;
    // from the child
    bool read = false;
    int n = 0, m = 0, discrete = 0;
    std::string hessianFrom;
    // Stays 0 when the child sent no complete done line, so a killed or crashed run appears under
    // rc 0 in the CSV and in the failure groups. The outcome and note tell such runs apart.
    int rc = 0;
    Claim claim = Claim::Other;
    Outcome outcome = Outcome::Crash;
    int iters = 0;
    double seconds = NAN, objective = NAN, violation = NAN, stationarity = NAN;
    std::string note;  // how a run without an answer ended
};

// Turns a child's collected output into the run's result. A complete done line wins at once,
// whatever the exit status or kill flag; the cases after the loop only explain why there was none.
void finish(Run &r, const std::string &out, int status, bool killed)
{
    std::istringstream in(out);
    for (std::string line; std::getline(in, line);) {
        char word[64] = {0};
        if (line.rfind("read ", 0) == 0) {
            if (std::sscanf(line.c_str(), "read %d %d %63s %d", &r.n, &r.m, word, &r.discrete) == 4) {
                r.read = true;
                r.hessianFrom = word;
            }
        } else if (line.rfind("done ", 0) == 0) {
            int claim = 0, outcome = 0;
            if (std::sscanf(line.c_str(), "done %d %d %d %lf %d %lf %lf %lf", &r.rc, &claim, &r.iters, &r.seconds,
                            &outcome, &r.objective, &r.violation, &r.stationarity) == 8) {
                r.claim = static_cast<Claim>(claim);
                r.outcome = static_cast<Outcome>(outcome);
                return;
            }
        }
    }
    // A child killed after its solve had finished is not a solver timeout, so this test must come
    // before the plain killed case. The claim stays Other, since it would only have arrived with
    // the done line.
    if (killed && out.find("solved\n") != std::string::npos) {
        r.outcome = Outcome::Unchecked;
        r.note = "the check ran out of time";
    } else if (killed) {
        r.outcome = Outcome::Timeout;
        r.claim = Claim::TimeLimit;
        r.note = "killed at the time limit";
    } else if (!r.read) {
        // A child that crashes inside the reader also ends up here, because the read line is what
        // separates reading from solving.
        r.outcome = Outcome::NotRead;
        r.note = "file not read";
    } else {
        r.outcome = Outcome::Crash;
        r.note = WIFSIGNALED(status) ? std::string("signal ") + strsignal(WTERMSIG(status))
                                     : "exit " + std::to_string(WEXITSTATUS(status));
    }
}

void runAll(const Settings &s, std::vector<Run> &runs, const std::map<std::string, double> &optima)
{
    // Past the solvers' own limit a run is killed after a grace period; the
    // check after the solve has a limit of its own.
    const double killAfter = s.timeLimit + std::max(2.0, 0.5 * s.timeLimit);
    // Both limits count from the start of the child, reading included. With a time limit of 20 s,
    // a child still solving is killed after 20 + max(2, 10) = 30 s, and one already checking after
    // 30 + 120 = 150 s.
    const double checkLimit = 120.0;
    nlbench::runChildren(
        runs.size(), s.jobs, killAfter, checkLimit,
        [&](size_t k, int fd) {
            const Run &r = runs[k];
            const auto it = optima.find(r.problem);
            const double fStar = it == optima.end() ? NAN : it->second;
            // This runs in the forked child, whose copy of runs is its own. Results reach the
            // parent only as text through fd, and finish stores them in the real entry.
            child(s, r.problem, r.peer, fStar, fd);
        },
        [&](size_t k, const std::string &out, int status, bool killed) { finish(runs[k], out, status, killed); });
}

// ---- the report ----------------------------------------------------------------

const char *solverName(bool peer) { return peer ? "peer" : "ours"; }

// Asks for both the solver's claim and the judge's agreement: a good point returned at the time
// limit does not count, nor does an optimality claim the judge rejects.
bool solvedRun(const Run &r)
{
    return r.claim == Claim::Optimal && (r.outcome == Outcome::Optimum || r.outcome == Outcome::Stationary);
}

void writeCsv(const std::string &path, const std::vector<Run> &runs, const std::map<std::string, double> &optima)
{
    FILE *f = std::fopen(path.c_str(), "w");
    if (f == nullptr) {
        std::fprintf(stderr, "cannot write %s\n", path.c_str());
        return;
    }
    std::fprintf(f, "problem,n,m,hessian,discrete,known_optimum,solver,rc,claim,outcome,objective,violation,"
                    "stationarity,iterations,seconds,note\n");
    for (const Run &r : runs) {
        const auto it = optima.find(r.problem);
        char known[32] = "";
        if (it != optima.end()) std::snprintf(known, sizeof known, "%.12g", it->second);
        std::fprintf(f, "%s,%d,%d,%s,%d,%s,%s,%d,%s,%s,%.12g,%.3e,%.3e,%d,%.4f,%s\n", r.problem.c_str(), r.n, r.m,
                     r.hessianFrom.c_str(), r.discrete, known,
                     solverName(r.peer), r.rc, nlbench::claimName(r.claim), nlbench::outcomeName(r.outcome),
                     r.objective, r.violation, r.stationarity, r.iters, r.seconds, r.note.c_str());
    }
    std::fclose(f);
}

void report(const Settings &s, const std::vector<Run> &runs, const std::map<std::string, double> &optima)
{
    // These point into runs, which must not be resized while the report is being built.
    std::map<std::string, const Run *> ours, peer;
    nlbench::Tally tally[2];
    int products = 0, unread = 0;
    for (const Run &r : runs) {
        const bool known = optima.count(r.problem) > 0;
        nlbench::count(tally[r.peer ? 1 : 0], r.claim, r.outcome, known);
        (r.peer ? peer : ours)[r.problem] = &r;
        // A problem has one run per solver, so problem properties are counted on our run only, or
        // on the peer's when ours are switched off. Otherwise each would count twice.
        if (!r.peer || !s.runOurs) {
            products += r.read && r.hessianFrom != "sparse";
            unread += !r.read;
        }
    }
    std::vector<double> tOurs, tPeer, ratios;
    for (const auto &[name, o] : ours) {
        const auto it = peer.find(name);
        if (it == peer.end() || !solvedRun(*o) || !solvedRun(*it->second)) continue;
        tOurs.push_back(o->seconds);
        tPeer.push_back(it->second->seconds);
        // Raising both counts to at least 1 avoids a division by zero: 12 iterations against 0
        // gives a ratio of 12.
        ratios.push_back(static_cast<double>(std::max(o->iters, 1)) / std::max(it->second->iters, 1));
    }
    std::printf("\n%zu problems (%zu with a known optimum), time limit %.0f s, %d at once; Hessian not from the "
                "sparse reader on %d, not read %d\n",
                std::max(ours.size(), peer.size()), optima.size(), s.timeLimit, s.jobs, products, unread);
    std::printf("%-6s %6s %7s %7s %7s %8s %8s %7s %6s %9s\n", "solver", "runs", "solved", "other", "false", "infeas",
                "timeout", "crash", "unread", "unchecked");
    std::printf("%-6s %6s %7s %7s %7s %8s %8s %7s %6s %9s\n", "", "", "", "local", "claims", "claims", "", "", "", "");
    for (int k = 0; k < 2; ++k) {
        if ((k == 0 && !s.runOurs) || (k == 1 && !s.runPeer)) continue;
        const nlbench::Tally &t = tally[k];
        std::printf("%-6s %6d %7d %7d %7d %8d %8d %7d %6d %9d\n", solverName(k == 1), t.runs, t.solved, t.otherLocal,
                    t.falseClaims, t.infeasibleClaims, t.timeouts, t.crashes, t.notRead, t.unchecked);
    }
    std::printf("both solve %zu: shifted geometric mean time (shift 1 s) ours %.4f s, peer %.4f s; "
                "median iteration ratio ours/peer %.2f\n",
                tOurs.size(), nlbench::shiftedGeomean(tOurs, 1.0), nlbench::shiftedGeomean(tPeer, 1.0),
                nlbench::median(ratios));

    // Our runs that did not solve, grouped by return code and outcome.
    if (s.runOurs) {
        std::map<std::pair<int, std::string>, std::vector<std::string>> groups;
        // Runs that reached another local solution are left out, as they have their own column in
        // the table above.
        for (const auto &[name, o] : ours)
            if (!solvedRun(*o) && o->outcome != Outcome::OtherLocal)
                groups[{o->rc, nlbench::outcomeName(o->outcome)}].push_back(name);
        std::vector<std::pair<std::pair<int, std::string>, std::vector<std::string>>> sorted(groups.begin(),
                                                                                               groups.end());
        // Largest group first. The stable sort keeps groups of equal size in the map's order, by
        // return code and then verdict name.
        std::stable_sort(sorted.begin(), sorted.end(),
                         [](const auto &a, const auto &b) { return a.second.size() > b.second.size(); });
        std::printf("\nour runs not solved, by return code and verdict:\n");
        for (const auto &[key, names] : sorted) {
            std::printf("  rc %5d %-11s %3zu:", key.first, key.second.c_str(), names.size());
            for (size_t k = 0; k < names.size() && k < 12; ++k) std::printf(" %s", names[k].c_str());
            std::printf("%s\n", names.size() > 12 ? " ..." : "");
        }
        if (s.runPeer) {
            std::printf("solved by the peer, not by us:");
            int count = 0;
            // Unlike the groups above, this list includes problems where we stopped at another
            // local solution, provided the peer's run counts as solved.
            for (const auto &[name, o] : ours) {
                const auto it = peer.find(name);
                if (it != peer.end() && solvedRun(*it->second) && !solvedRun(*o)) {
                    std::printf("%s%s", count % 10 == 0 ? "\n  " : " ", name.c_str());
                    ++count;
                }
            }
            std::printf("\n  (%d problems)\n", count);
        }
    }
    std::printf("per-run table: %s\n", s.csv.c_str());
}

}  // namespace

int main(int argc, char **argv)
{
    // Several runs share the machine.
    bench::restartOnOneThread(argv);
    const Settings s = parse(argc, argv);
    std::printf("== AMPL test collection: our interior point beside the peer%s\n",
#if VORANO_PEER_IPOPT
                " (Ipopt)"
#else
                " (not installed)"
#endif
    );
    const std::vector<std::string> names = nlbench::problemsToRun(s, "--nl-dir", "VORANO_BENCH_NL_DIR");
    if (names.empty()) return 0;
    const std::map<std::string, double> optima = readOptima(s.optima);
#if VORANO_PEER_IPOPT
    const bool peerInstalled = true;
#else
    const bool peerInstalled = false;
#endif
    // The list is complete before any child starts, since runAll refers to runs by index. The CSV
    // and the report follow once all children have ended.
    std::vector<Run> runs = nlbench::runsOf<Run>(names, s, peerInstalled);
    runAll(s, runs, optima);
    writeCsv(s.csv, runs, optima);
    report(s, runs, optima);
    return 0;
}
