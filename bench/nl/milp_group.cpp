// The MIPLIB group of milp_group.h.
#include "milp_group.h"

#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "../../tests/common/nlp_problems.h"
#include "../peer_cbc.h"
#include "children.h"
#include "minlp_judge.h"
#include "mip_runs.h"
#include "mip_summary.h"

namespace nlbench {

namespace {

// NaN stands for an optimum that is not known: gapToPublished then returns NaN, and a run's
// nodesToOptimum stays at -1 whatever its incumbents are.
struct MilpKnown {
    double fStar = NAN;
    std::string note;
};

// Rows are keyed by problem name with the optimum in the fourth field. Fields come from splitList,
// which drops empty ones, so a blank cell shifts those after it to the left: "x,,7,9" arrives as
// three fields and the row is skipped. A table that cannot be opened gives an empty map, and the
// files then run without a known optimum.
std::map<std::string, MilpKnown> readMilpKnown(const std::string &path)
{
    std::map<std::string, MilpKnown> out;
    for (const auto &[name, f] : readTable(path)) {
        if (f.size() < 4) continue;
        MilpKnown k;
        k.fStar = std::atof(f[3].c_str());
        k.note = f.size() > 4 ? f[4] : "";
        out[name] = k;
    }
    return out;
}

// The .mps files of the folder by name, sorted, cut to --only.
std::vector<std::string> listMps(const std::string &dir, const std::vector<std::string> &only)
{
    std::vector<std::string> names;
    // A folder that cannot be opened leaves the list empty, which the caller reports just like a
    // folder without .mps files.
    if (DIR *d = opendir(dir.c_str())) {
        while (dirent *e = readdir(d)) {
            const std::string f = e->d_name;
            // The length test comes first because f.size() - 4 would wrap around for a shorter
            // name; asking for more than 4 also keeps a file called just ".mps" from becoming a
            // problem with an empty name.
            if (f.size() > 4 && f.compare(f.size() - 4, 4, ".mps") == 0) names.push_back(f.substr(0, f.size() - 4));
        }
        closedir(d);
    }
    // readdir promises no order, so the sort is what makes the runs and the table rows come out
    // alike every time.
    std::sort(names.begin(), names.end());
    if (!only.empty())
        names.erase(
            std::remove_if(names.begin(), names.end(),
                           [&](const std::string &n) { return std::find(only.begin(), only.end(), n) == only.end(); }),
            names.end());
    return names;
}

// One column of the tables. A MipRun refers to it by its index in the solver vector, so a list of
// runs is only meaningful with the vector it was built from.
struct MilpSolver {
    bool peer = false;
    int method = 0;      // ours
    OurVariant variant;  // ours
    std::string label;
    // Our options beside the method's (after --set): the branch and bound
    // without cuts sets mip_cut_strategy 0.
    std::vector<std::pair<std::string, int>> set = {};
};

// Looks at the first entry of `set` alone and at its name, not its value: a solver that switches
// the cuts off has to put mip_cut_strategy first, or reportCuts takes it for the one with cuts.
bool cutsOff(const MilpSolver &v) { return !v.set.empty() && v.set.front().first == "mip_cut_strategy"; }

#if VORANO_PEER_CBC
constexpr bool kCbcInstalled = true;

// The file as the peer reads it, a linear problem for the judge: the
// points of both solvers are judged from one reading that is not ours.
struct PeerView {
    vrtest::NlpProblem p;
    std::vector<int> types;
};

// Fills the sizes, bounds, integer marks, objective and row activities. The gradient and Jacobian
// members are left unset, so a judge given this problem can evaluate points but not derivatives.
// False when the file cannot be read, with v then not to be used.
bool readPeerView(const std::string &file, PeerView &v)
{
    CoinMpsIO mps;
    mps.messageHandler()->setLogLevel(0);
    // The second argument is an extension to append to the name; it is empty because the path
    // already ends in .mps. Anything but 0 means the file could not be opened or had errors.
    if (mps.readMps(file.c_str(), "") != 0) return false;
    vrtest::NlpProblem &p = v.p;
    p.n = mps.getNumCols();
    p.m = mps.getNumRows();
    p.xLo.assign(mps.getColLower(), mps.getColLower() + p.n);
    // The getters return arrays owned by mps, which dies at the end of this function, so bounds,
    // costs and matrix are all copied out.
    p.xUp.assign(mps.getColUpper(), mps.getColUpper() + p.n);
    p.cLo.assign(mps.getRowLower(), mps.getRowLower() + p.m);
    p.cUp.assign(mps.getRowUpper(), mps.getRowUpper() + p.m);
    v.types.assign(static_cast<size_t>(p.n), 0);
    // 1 for an integer column, 0 for a continuous one; milpChild counts the ones to report the
    // number of integers.
    for (int j = 0; j < p.n; ++j) v.types[static_cast<size_t>(j)] = mps.isInteger(j) ? 1 : 0;
    const std::vector<double> cost(mps.getObjCoefficients(), mps.getObjCoefficients() + p.n);
    // The file's objective constant is minus the right-hand side of its
    // objective row.
    const double offset = mps.objectiveOffset();
    // With an objectiveOffset of -5 the sum starts at +5, so the value includes the file's
    // constant and can be set against the published optimum. The lambda holds its own copy of the
    // costs, because it is called long after mps is gone.
    p.f = [cost, offset](const double *x) {
        double s = -offset;
        for (size_t j = 0; j < cost.size(); ++j) s += cost[j] * x[j];
        return s;
    };
    // A deep copy of the row-ordered matrix, which the lambda below copies again into itself;
    // times() then gives the row activities A x.
    const CoinPackedMatrix rows(*mps.getMatrixByRow());
    p.c = [rows](const double *x, double *c) { rows.times(x, c); };
    return true;
}

MipAnswer solveCbcFile(const std::string &file, const RunSettings &s, double fStar)
{
    peer::MilpInput in;
    in.mpsFile = file;
    in.timeLimit = s.timeLimit;
    in.verbose = s.verbose;
    // The clock spans the whole call to the peer, while the seconds of its incumbents below come
    // from the peer's own events.
    const auto t0 = std::chrono::steady_clock::now();
    const peer::MilpAnswer p = peer::solveCbc(in);
    MipAnswer a;
    a.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    a.rc = static_cast<int>(p.status);
    a.claim = peer::milpStatusName(p.status);
    a.nodes = p.nodes;
    a.reported = p.objective;
    a.x = p.x;
    // The recorded events are replayed through the same watch that follows our solver, so that the
    // first incumbent and the nodes to the optimum obey one rule for both. They must be in the
    // order they came, since the first finite objective is kept as the first incumbent. For a
    // published 1120, an incumbent of 1148 has a gap of 28/1120 = 0.025.
    IncumbentWatch watch;
    watch.fStar = fStar;
    for (const peer::PeerIncumbent &e : p.incumbents) watch.incumbentAt(e.seconds, e.objective, e.nodes);
    a.first = watch.seen;
    return a;
}
#else
// A constant beside the macro lets the rest of the file choose with plain conditions instead of
// more preprocessor blocks.
constexpr bool kCbcInstalled = false;
#endif

// Ours on the file through our MPS reader; the child ends (exit code 3)
// when the reader refuses the file.
MipAnswer solveOursFile(const std::string &file, const RunSettings &s, const MilpSolver &solver, int threads,
                        double fStar, int fd)
{
    // The answer starts out as an internal error, so that the early return when no context can be
    // made already reports a failed run.
    MipAnswer a;
    a.rc = VR_RC_INTERNAL_ERROR;
    a.claim = "error";
    VR_context *vc = nullptr;
    if (VR_new(&vc) != 0 || vc == nullptr) return a;
    configureOurMip(vc, withVariant(s, solver.variant), solver.method, threads);
    IncumbentWatch watch;
    watch.fStar = fStar;
    // The context keeps a pointer to the local watch, which therefore has to live until the solve
    // is over; VR_free comes before it goes out of scope.
    VR_set_mip_node_callback(vc, watchOurIncumbent, &watch);
    // Applied after configureOurMip, so that the column's own options win over the same names set
    // there. Otherwise a --set could turn the cuts back on in the column labelled as having none.
    for (const auto &[name, value] : solver.set) VR_set_int_param_by_name(vc, name.c_str(), value);
    // _exit ends the child at once, without destructors or exit handlers, and the status tells the
    // parent that the file was not read.
    if (VR_load_mps_file(vc, file.c_str()) != VR_MPS_OK) _exit(3);
    int n = 0, m = 0;
    VR_get_number_vars(vc, &n);
    VR_get_number_cons(vc, &m);
    std::vector<int> types(static_cast<size_t>(n));
    if (n > 0) VR_get_var_types_all(vc, types.data());
    // Sent before the solve, so that the problem's sizes reach the parent even when the solve
    // crashes or is killed. Any nonzero type counts as an integer variable.
    writeReadLine(fd, n, m, static_cast<int>(std::count_if(types.begin(), types.end(), [](int t) { return t != 0; })));
    const auto t0 = std::chrono::steady_clock::now();
    // The watch has been running since its construction; restarting it here keeps the loading of
    // the file out of the incumbents' seconds and lines them up with a.seconds.
    watch.restart();
    const int rc = VR_solve(vc);
    a.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    a.first = watch.seen;
    // The point, objective and counts are read from the context, so this must come before VR_free.
    const OurMipFigures f = readOurMipFigures(vc, rc, n);
    a.x = f.x;
    a.reported = f.reported;
    a.nodes = f.nodes;
    a.solves = f.solves;
    a.rc = rc;
    a.claim = ourMipClaim(rc);
    VR_free(&vc);
    return a;
}

// Runs one problem with one solver inside the child process and does not return. Its results leave
// only as text written to fd, in the order read line, "solved", done line; changes to its memory
// are not seen by the parent.
[[noreturn]] void milpChild(const RunSettings &s, const std::string &dir, const MipRun &run, const MilpSolver &solver,
                            double fStar, int fd)
{
    const int devnull = s.verbose ? -1 : open("/dev/null", O_WRONLY);
    if (devnull >= 0) {
        // Redirecting descriptors 1 and 2 also silences what the solver libraries print by
        // themselves. If /dev/null cannot be opened the output is simply kept.
        dup2(devnull, 1);
        dup2(devnull, 2);
    }
    const std::string file = dir + "/" + run.problem + ".mps";
    MipAnswer a;
    MinlpVerdict v;
#if VORANO_PEER_CBC
    PeerView view;
    // Read for our runs too, since their points are judged on this view. A file that the peer's
    // reader refuses thus ends our run with exit code 3 as well, before our reader has seen it.
    if (!readPeerView(file, view)) _exit(3);
    if (solver.peer) {
        // For the peer the sizes come from the view; solveOursFile writes this line itself from
        // what our own reader found.
        writeReadLine(fd, view.p.n, view.p.m, static_cast<int>(std::count(view.types.begin(), view.types.end(), 1)));
        a = solveCbcFile(file, s, fStar);
    } else {
        a = solveOursFile(file, s, solver, run.threads, fStar, fd);
    }
    // Written before the judging starts, so that a child killed during the check can be told from
    // one whose solver did not finish.
    writeAll(fd, "solved\n");
    v = judgeMinlp(view.p, view.types, false, fStar, a.x);
#else
    // No reading but ours to judge from: the run has no verdict.
    a = solveOursFile(file, s, solver, run.threads, fStar, fd);
    writeAll(fd, "solved\n");
#endif
    writeDoneLine(fd, a, v);
    // _exit does not flush stdio, so without this a verbose run would lose the end of its log.
    std::fflush(nullptr);
    _exit(0);
}

// Runs every entry of `runs` in a child of its own, up to `jobs` at once, and fills the entries in
// place. Their order does not change, which speedUp relies on when it reads the results back by
// position.
void runAll(std::vector<MipRun> &runs, int jobs, const RunSettings &s, const std::string &dir,
            const std::vector<MilpSolver> &solvers, const std::map<std::string, MilpKnown> &known)
{
    // The solvers get the time limit themselves; this later deadline is for children that overrun
    // it, with room for the work around the solve. A limit of 2 s gives 2 + 2 = 4 s, a limit of 60
    // s gives 60 + 30 = 90 s.
    const double killAfter = s.timeLimit + std::max(2.0, 0.5 * s.timeLimit);
    runByThreads(
        runs, jobs, killAfter,
        [&](size_t k, int fd) {
            const auto it = known.find(runs[k].problem);
            // A file without a row in the table runs all the same, with NaN for its optimum.
            milpChild(s, dir, runs[k], solvers[runs[k].solver], it == known.end() ? NAN : it->second.fStar, fd);
        },
        [&](size_t k, const std::string &out, int status, bool killed) { finishMipRun(runs[k], out, status, killed); });
}

// Puts a file in the folder of the main table: "out/runs.csv" with "milp_results.csv" gives
// "out/milp_results.csv", and a path without a slash gives the bare name.
std::string besideCsv(const std::string &csv, const char *name)
{
    const size_t slash = csv.find_last_of('/');
    return (slash == std::string::npos ? std::string() : csv.substr(0, slash + 1)) + name;
}

// One row a run, in the order of the runs. Failed runs are written too, with whatever values they
// still hold, and unknown figures show as nan. A file that cannot be opened costs only this table:
// the benchmark goes on to its reports.
void writeMilpCsv(const std::string &path, const std::vector<MipRun> &runs, const std::vector<MilpSolver> &solvers,
                  const std::map<std::string, MilpKnown> &known)
{
    FILE *f = std::fopen(path.c_str(), "w");
    if (f == nullptr) {
        std::fprintf(stderr, "cannot write %s\n", path.c_str());
        return;
    }
    std::fprintf(f,
                 "problem,published,n,m,integers,solver,threads,rc,claim,reported,objective,violation,"
                 "integrality,outcome,nodes,solves,seconds,first_seconds,first_objective,first_gap,"
                 "nodes_to_optimum,note\n");
    for (const MipRun &r : runs) {
        const auto it = known.find(r.problem);
        const double fStar = it == known.end() ? NAN : it->second.fStar;
        std::fprintf(f, "%s,%.12g,%d,%d,%d,%s,%d,%d,%s,%.12g,%.12g,%.3e,%.3e,%s,%d,%d,%.4f,%.4f,%.12g,%.3e,%d,%s\n",
                     r.problem.c_str(), fStar, r.n, r.m, r.integers, solvers[r.solver].label.c_str(), r.threads, r.rc,
                     r.claim.c_str(), r.reported, r.objective, r.violation, r.integrality, minlpOutcomeName(r.outcome),
                     r.nodes, r.solves, r.seconds, r.first.seconds, r.first.objective,
                     gapToPublished(r.first.objective, fStar), r.first.nodesToOptimum, r.note.c_str());
    }
    std::fclose(f);
}

using RunIndex = std::map<std::pair<std::string, size_t>, const MipRun *>;

// Two solvers a and b over the files: solved within the limit by both or by
// one, and where both solved the geometric means a/b of time and nodes and
// the files where a took fewer or more nodes.
struct PairFigures {
    int both = 0, aOnly = 0, bOnly = 0, fewer = 0, more = 0;
    RatioMean time, nodes;
    std::string fewerList;
};

// A run absent from the index counts as not solved. The order of a and b matters: ratios are a
// over b, so a mean below 1 speaks for a.
PairFigures comparePair(const RunSettings &s, const std::vector<std::string> &names, const RunIndex &at, size_t a,
                        size_t b)
{
    PairFigures p;
    for (const std::string &n : names) {
        const auto ra = at.find({n, a}), rb = at.find({n, b});
        const bool sa = ra != at.end() && solvedWithin(ra->second, s.timeLimit);
        const bool sb = rb != at.end() && solvedWithin(rb->second, s.timeLimit);
        p.both += sa && sb;
        p.aOnly += sa && !sb;
        p.bOnly += sb && !sa;
        // Files that only one side solved stay out of the means, because the other side has no
        // finished time or node count to compare.
        if (!(sa && sb)) continue;
        p.time.add(ra->second->seconds, rb->second->seconds);
        // A count below 1 is raised to 1 to keep the ratio finite and positive: 0 nodes against 50
        // enters as 1/50 = 0.02. The fewer and more counts below use the raw numbers, so 0 against
        // 1 is "fewer" although its ratio is 1.
        p.nodes.add(std::max(1, ra->second->nodes), std::max(1, rb->second->nodes));
        p.fewer += ra->second->nodes < rb->second->nodes;
        p.more += ra->second->nodes > rb->second->nodes;
        // Each name brings its leading space, so the list can be printed straight after a colon.
        if (ra->second->nodes < rb->second->nodes) p.fewerList += " " + n;
    }
    return p;
}

// The branch and bound with its cuts beside itself without (mip_cut_strategy
// 0): files solved by both or one, nodes and time with over without where
// both solved, the files where the cuts took fewer nodes; then the files no
// solver solved.
void reportCuts(const RunSettings &s, const std::vector<std::string> &names, const RunIndex &at,
                const std::vector<MilpSolver> &solvers)
{
    // The first match is taken on both sides. runMilpGroup adds each solver without cuts right
    // after its twin with cuts, so the two found here share the first variant and differ in the
    // cuts alone.
    const auto on = std::find_if(solvers.begin(), solvers.end(), [](const MilpSolver &v) {
        return !v.peer && v.method == VR_MIP_METHOD_BB && !cutsOff(v);
    });
    const auto off = std::find_if(solvers.begin(), solvers.end(), cutsOff);
    std::vector<std::string> unsolved;
    // Every solver counts here, the peer included, and the list is printed even when there is no
    // pair with and without cuts to compare.
    for (const std::string &n : names) {
        bool any = false;
        for (size_t v = 0; v < solvers.size(); ++v) {
            const auto it = at.find({n, v});
            any = any || (it != at.end() && solvedWithin(it->second, s.timeLimit));
        }
        if (!any) unsolved.push_back(n);
    }
    if (on != solvers.end() && off != solvers.end()) {
        const size_t o = static_cast<size_t>(on - solvers.begin()), f = static_cast<size_t>(off - solvers.begin());
        const PairFigures p = comparePair(s, names, at, o, f);
        std::printf(
            "\ncuts on (%s) beside cuts off (%s), solved within %.0f s: geometric means on/off where both "
            "solved\n",
            on->label.c_str(), off->label.c_str(), s.timeLimit);
        std::printf("%6s %6s %8s %9s %10s %10s %12s %12s\n", "files", "both", "on-only", "off-only", "time on/off",
                    "nodes on/off", "fewer nodes", "more nodes");
        std::printf("%6zu %6d %8d %9d %10.3g %10.3g %12d %12d\n", names.size(), p.both, p.aOnly, p.bOnly, p.time.mean(),
                    p.nodes.mean(), p.fewer, p.more);
        std::printf("fewer nodes with cuts:%s\n", p.fewerList.empty() ? " none" : p.fewerList.c_str());
    }
    std::printf("solved by no solver within %.0f s:", s.timeLimit);
    for (const std::string &n : unsolved) std::printf(" %s", n.c_str());
    std::printf("%s\n", unsolved.empty() ? " none" : "");
}

// Per instance a cell a solver; the counts; then each method beside the
// peer: solved by both or one, time and node ratios where both solved.
void reportMilp(const RunSettings &s, const std::vector<std::string> &names, const std::vector<MipRun> &runs,
                const std::vector<MilpSolver> &solvers, const std::map<std::string, MilpKnown> &known)
{
    RunIndex at;
    // The index points into `runs`, so that vector must not grow or move while the index is in
    // use.
    for (const MipRun &r : runs) at[{r.problem, r.solver}] = &r;
    std::printf("\n%-16s %6s %6s %6s %16s", "problem", "rows", "cols", "int", "published");
    for (const MilpSolver &v : solvers) std::printf(" | %-25s", v.label.c_str());
    std::printf("\n");
    std::vector<MipTally> tally(solvers.size());
    for (const std::string &n : names) {
        const auto kt = known.find(n);
        const MipRun *any = nullptr;
        std::string cells;
        for (size_t v = 0; v < solvers.size(); ++v) {
            const auto it = at.find({n, v});
            const MipRun *r = it == at.end() ? nullptr : it->second;
            // The cell is added before the null check so that a solver without a run still takes
            // up its column and the later ones stay aligned.
            cells += mipCell(r);
            if (r == nullptr) continue;
            tally[v].count(*r, false);
            // The sizes are known only to runs that read the file, so a run that did not is
            // replaced by the next one. The first that did read it stays; if none did, the last
            // run is printed.
            if (any == nullptr || !any->read) any = r;
        }
        if (any == nullptr) continue;
        std::printf("%-16s %6d %6d %6d %16.10g%s\n", n.c_str(), any->m, any->n, any->integers,
                    kt == known.end() ? NAN : kt->second.fStar, cells.c_str());
    }
    std::printf("\nwithin the relative gap %.0e of the published optimum\n", kMinlpGapRel);
    printTallyHead();
    for (size_t v = 0; v < solvers.size(); ++v) printTally(solvers[v].label, !solvers[v].peer, tally[v]);
    reportCuts(s, names, at, solvers);
    const auto peer = std::find_if(solvers.begin(), solvers.end(), [](const MilpSolver &v) { return v.peer; });
    // Everything below compares with the peer, so without one the report ends here.
    if (peer == solvers.end()) return;
    const size_t p = static_cast<size_t>(peer - solvers.begin());
    std::printf("\nsolved within %.0f s, one thread each: geometric means ours/peer where both solved\n", s.timeLimit);
    std::printf("%-34s %6s %6s %9s %9s %10s %10s\n", "ours", "files", "both", "ours-only", "peer-only", "time o/p",
                "nodes o/p");
    for (size_t o = 0; o < solvers.size(); ++o) {
        if (solvers[o].peer) continue;
        // Ours goes first, so aOnly is the ours-only column and a ratio below 1 means that ours
        // took less time or fewer nodes.
        const PairFigures f = comparePair(s, names, at, o, p);
        std::printf("%-34s %6zu %6d %9d %9d %10.3g %10.3g\n", solvers[o].label.c_str(), names.size(), f.both, f.aOnly,
                    f.bOnly, f.time.mean(), f.nodes.mean());
    }
    std::vector<SummaryColumn> cols;
    for (const MilpSolver &v : solvers) cols.push_back({v.label, v.peer, v.method, v.peer ? 1 : v.variant.threads});
    printSeriesSummary("side by side on the files", names, at, cols, s.timeLimit, [&](const std::string &n) {
        const auto kt = known.find(n);
        return kt == known.end() ? NAN : kt->second.fStar;
    });
}

// Our branch and bound at more threads on the instances it solved at one:
// seconds, speed-up over one thread, and whether each count reached the
// optimum. One run at a time, so that the counts do not share the machine.
void speedUp(const RunSettings &s, const MipBenchFlags &flags, const std::string &dir,
             const std::vector<MilpSolver> &solvers, const std::vector<MipRun> &first,
             const std::map<std::string, MilpKnown> &known)
{
    // The solver with cuts comes before its twin without in the vector, so the first branch and
    // bound found is the one with cuts.
    const auto bb = std::find_if(solvers.begin(), solvers.end(),
                                 [](const MilpSolver &v) { return !v.peer && v.method == VR_MIP_METHOD_BB; });
    if (bb == solvers.end()) {
        std::printf("\nspeed-up: mip_method 1 is not among --methods: skipped\n");
        return;
    }
    const size_t v = static_cast<size_t>(bb - solvers.begin());
    std::vector<const MipRun *> base;
    // Only files solved within the limit give a time to divide by. The pointers refer to entries
    // of `first`, which stays unchanged throughout.
    for (const MipRun &r : first)
        if (r.solver == v && solvedWithin(&r, s.timeLimit)) base.push_back(&r);
    std::vector<int> counts;
    // A count of 1 is left out because its seconds are already in the first series of runs.
    for (int t : flags.threads)
        if (t > 1) counts.push_back(t);
    std::printf("\nspeed-up of %s over threads on the %zu files it solved at one thread\n", bb->label.c_str(),
                base.size());
    if (base.empty() || counts.empty()) return;
    std::vector<MipRun> runs;
    // The thread counts vary fastest: files A and B with counts 2 and 4 give A2, A4, B2, B4. The
    // printing loop below walks the results with a single running k, so both loops have to keep
    // this order.
    for (const MipRun *b : base)
        for (int t : counts) {
            MipRun r;
            r.problem = b->problem;
            r.solver = v;
            r.threads = t;
            runs.push_back(r);
        }
    runAll(runs, 1, s, dir, solvers, known);
    writeMilpCsv(besideCsv(s.csv, "milp_speedup.csv"), runs, solvers, known);
    std::printf("%-16s %9s", "problem", "1 thread");
    for (int t : counts) std::printf(" %11d thr", t);
    std::printf("   (seconds, speed-up; * = optimum not reached)\n");
    std::vector<RatioMean> mean(counts.size());
    size_t k = 0;
    for (const MipRun *b : base) {
        std::printf("%-16s %9.2f", b->problem.c_str(), b->seconds);
        for (size_t c = 0; c < counts.size(); ++c, ++k) {
            const MipRun &r = runs[k];
            const bool ok = solvedWithin(&r, s.timeLimit);
            // The floor of 1e-3 s prevents a division by zero for a run too short to measure. A
            // base of 12 s against 3 s prints 4.00x.
            std::printf(" %7.2f %5.2fx%s", r.seconds, b->seconds / std::max(r.seconds, 1e-3), ok ? " " : "*");
            // A starred run still shows its ratio in the table but is kept out of the mean, as it
            // did not finish the same work.
            if (ok) mean[c].add(b->seconds, r.seconds);
        }
        std::printf("\n");
    }
    std::printf("%-16s %9s", "geo. mean", "");
    for (const RatioMean &m : mean) std::printf(" %7s %5.2fx ", "", m.mean());
    std::printf("\n");
}

}  // namespace

void runSampleGroup(const RunSettings &s, const MipBenchFlags &flags)
{
    std::printf("\n== Debian's sample MILPs (%s): our branch and bound under cut settings, beside Cbc\n",
                flags.sampleDir.c_str());
    // The published optima of the four files (MIPLIB 3).
    const std::map<std::string, MilpKnown> known = {
        {"p0033", {3089, ""}}, {"p0201", {7615, ""}}, {"p0548", {8691, ""}}, {"lseu", {1120, ""}}};
    std::vector<std::string> names;
    // The map iterates by name, so the list comes out sorted. A file is taken if it can be opened
    // and --only, when given, names it.
    for (const auto &[name, k] : known)
        if (std::ifstream(flags.sampleDir + "/" + name + ".mps").good() &&
            (s.only.empty() || std::find(s.only.begin(), s.only.end(), name) != s.only.end()))
            names.push_back(name);
    // This group compares settings of our own solver, so it is skipped as well when --solver asks
    // for the peer alone.
    if (names.empty() || !s.runOurs) {
        std::printf("no sample files there (coinor-libcoinutils-dev): skipped\n");
        return;
    }
    const int bb = VR_MIP_METHOD_BB;
    // All rows use the branch and bound with a default variant and differ only in the options
    // listed, which makes the differences between columns attributable to them.
    std::vector<MilpSolver> solvers = {
        {false, bb, {}, "default cuts"},
        {false, bb, {}, "no cuts", {{"mip_cut_strategy", 0}}},
        {false, bb, {}, "mip_gomory 0", {{"mip_gomory", VR_MIP_GOMORY_NONE}}},
        {false, bb, {}, "mip_gomory 2", {{"mip_gomory", VR_MIP_GOMORY_TREE}}},
        {false, bb, {}, "mip_liftproject 1", {{"mip_liftproject", VR_MIP_LIFTPROJECT_ROOT}}},
        // Lift-and-project turns the presolve's bound tightening off in every
        // node relaxation; this row sets it back to what the relaxations get
        // without lift-and-project, to show what that rule costs.
        {false,
         bb,
         {},
         "liftproject 1, tighten 1",
         {{"mip_liftproject", VR_MIP_LIFTPROJECT_ROOT}, {"presolveop_tighten", VR_PRESOLVEOP_TIGHTEN_VARBND}}},
    };
    if (kCbcInstalled && s.runPeer) solvers.push_back({true, 0, {}, "cbc"});
    std::vector<MipRun> runs;
    for (const std::string &n : names)
        for (size_t v = 0; v < solvers.size(); ++v) {
            MipRun r;
            r.problem = n;
            r.solver = v;
            if (!solvers[v].peer) r.threads = flags.milpThreads;
            runs.push_back(r);
        }
    std::printf("%zu files, %zu settings, time limit %.0f s, %d at once, %d thread%s for ours\n", names.size(),
                solvers.size(), s.timeLimit, s.jobs, flags.milpThreads, flags.milpThreads == 1 ? "" : "s");
    runAll(runs, s.jobs, s, flags.sampleDir, solvers, known);
    writeMilpCsv(besideCsv(s.csv, "milp_samples.csv"), runs, solvers, known);
    std::printf("%-8s %8s", "problem", "optimum");
    for (const MilpSolver &v : solvers) std::printf(" | %-25s", v.label.c_str());
    std::printf("\n%-8s %8s", "", "");
    for (size_t v = 0; v < solvers.size(); ++v) std::printf(" | %-10s %7s %6s", "outcome", "seconds", "nodes");
    std::printf("\n");
    RunIndex at;
    for (const MipRun &r : runs) at[{r.problem, r.solver}] = &r;
    for (const std::string &n : names) {
        std::printf("%-8s %8.0f", n.c_str(), known.at(n).fStar);
        // There is a run for each pair of file and solver, so the lookup finds its entry; for an
        // absent pair operator[] would insert a null pointer.
        for (size_t v = 0; v < solvers.size(); ++v) std::printf("%s", mipCell(at[{n, v}]).c_str());
        std::printf("\n");
    }
    std::printf("per-run table: %s\n", besideCsv(s.csv, "milp_samples.csv").c_str());
}

void runMilpGroup(const RunSettings &s, const MipBenchFlags &flags)
{
    std::printf("\n== MIPLIB collection: our methods beside Cbc (%s), read through our MPS reader\n",
                kCbcInstalled ? "from Debian" : "not installed");
    if (flags.milpDir.empty()) {
        std::printf("no collection given (--milp-dir DIR or VORANO_BENCH_MILP_DIR): skipped\n");
        return;
    }
    const std::vector<std::string> names = listMps(flags.milpDir, s.only);
    if (names.empty()) {
        std::printf("no .mps files in %s (gunzip the collection's files there)\n", flags.milpDir.c_str());
        return;
    }
    if (!kCbcInstalled) std::printf("without Cbc no point is judged: every run counts as no-point\n");
    std::vector<MilpSolver> solvers;
    // The order of this vector matters to the reports, which search it for the first match: each
    // solver with cuts goes in before its twin without, and both get the same variant.
    if (s.runOurs)
        for (int m : flags.methods)
            for (const OurVariant &v : flags.variants) {
                solvers.push_back({false, m, v, methodName(m) + v.suffix});
                if (m == VR_MIP_METHOD_BB && flags.cutsBeside)
                    solvers.push_back({false, m, v, methodName(m) + v.suffix + "-nocuts", {{"mip_cut_strategy", 0}}});
            }
    if (kCbcInstalled && s.runPeer) solvers.push_back({true, 0, {}, "cbc"});
    // Happens when --solver asks for the peer alone and Cbc is not installed, for example.
    if (solvers.empty()) return;
    const std::map<std::string, MilpKnown> known = readMilpKnown(flags.milpDir + "/optima.csv");
    std::vector<MipRun> runs;
    for (const std::string &n : names)
        for (size_t v = 0; v < solvers.size(); ++v) {
            MipRun r;
            r.problem = n;
            r.solver = v;
            // Without a thread series all our solvers share milpThreads; with one, each takes the
            // count of its own variant. The peer gets one thread in both cases.
            const int ours = flags.series.threads.empty() ? flags.milpThreads : solvers[v].variant.threads;
            r.threads = solvers[v].peer ? 1 : ours;
            runs.push_back(r);
        }
    std::printf("%zu files, %zu solvers, time limit %.0f s, %d at once\n", names.size(), solvers.size(), s.timeLimit,
                s.jobs);
    runAll(runs, s.jobs, s, flags.milpDir, solvers, known);
    const std::string csv = besideCsv(s.csv, "milp_results.csv");
    writeMilpCsv(csv, runs, solvers, known);
    reportMilp(s, names, runs, solvers, known);
    // Needs the finished first series: it picks its files and their base times from `runs`, and
    // passes the same solver vector on so that the indices stay valid.
    speedUp(s, flags, flags.milpDir, solvers, runs, known);
    std::printf("per-run tables: %s, %s\n", csv.c_str(), besideCsv(s.csv, "milp_speedup.csv").c_str());
}

}  // namespace nlbench
