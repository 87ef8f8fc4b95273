// The neighbourhood searches (RENS, RINS, local branching, mutation) beside
// the peers' own, in one run under a fixed node limit:
//   - the Debian sample MILPs (p0033, p0201, p0548, lseu) with
//     mip_heuristic_lns 0 and 15, beside Cbc's branch and bound without
//     heuristics and with CbcHeuristicRENS, CbcHeuristicRINS and
//     CbcHeuristicLocal;
//   - small convex MINLPs (the test fixtures) with mip_heuristic_lns 0 and
//     15, beside Bonmin's B-BB with and without its RINS and local-branching
//     heuristics.
// Per run: seconds to the first and to the best incumbent (ours from the
// MIP node callback at every time stamp, Cbc from its solution events;
// Bonmin gives only its total), the best value against the published or
// enumerated optimum, nodes, and for ours the runs / successes of each
// search from the heuristic statistics. One process, one thread each.
//
//   build/release/bench/bench_lns --nodes 200 --csv lns.csv
//   build/release/bench/bench_lns --mps-dir /usr/share/coin/Data/Sample --only p0033,lseu
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "core/context.h"
#include "mip/support/minlp_fixtures.h"
#include "nl/children.h"
#include "peer_bonmin.h"
#include "peer_cbc.h"
#include "vorano.h"

#if VORANO_PEER_CBC
#include <coin/CbcEventHandler.hpp>
#include <coin/CbcHeuristicLocal.hpp>
#include <coin/CbcHeuristicRENS.hpp>
#include <coin/CbcHeuristicRINS.hpp>
#endif

namespace {

using Clock = std::chrono::steady_clock;

// The steady clock does not jump when the system time is set, so differences are true durations.
double secondsSince(Clock::time_point t0) { return std::chrono::duration<double>(Clock::now() - t0).count(); }

// The defaults hold when an option is absent. An empty only list selects every model.
struct Flags {
    std::string mpsDir = "/usr/share/coin/Data/Sample";
    long long nodes = 200;
    double timeLimit = 120.0;
    std::vector<std::string> only;
    std::string csv;
};

// One output row. NaN and -1 mean that a figure was not obtained, so a run that fails early still
// gives a row with its names and note.
struct Figures {
    std::string model, solver;
    double first = NAN, firstValue = NAN;  // seconds and value of the first incumbent
    double best = NAN, bestValue = NAN;    // of the last improvement
    double total = NAN;
    long long nodes = -1;
    std::string searches;  // ours: runs / successes per search
    std::string note;
};

// Incumbents in time order.
struct Trace {
    // Has to be set just before the solve, because add measures every time stamp from it.
    Clock::time_point start;
    std::vector<std::pair<double, double>> incumbents;
    // Callers may report the same incumbent many times, so a value equal to the last one is
    // dropped and its first time stamp stays. Values 3100, 3100, 3089 give two entries. Exact
    // comparison is enough for a repeated report of one number.
    void add(double value)
    {
        if (!incumbents.empty() && incumbents.back().second == value) return;
        incumbents.emplace_back(secondsSince(start), value);
    }
    // Without an incumbent the fields stay NaN. With a single one, first and best are the same.
    void into(Figures &f) const
    {
        if (incumbents.empty()) return;
        f.first = incumbents.front().first;
        f.firstValue = incumbents.front().second;
        f.best = incumbents.back().first;
        f.bestValue = incumbents.back().second;
    }
};

// Collects the solver's output in the string passed as user, which has to outlive the solver
// context. searchCounts reads the text afterwards.
int captureText(const char *text, void *user)
{
    static_cast<std::string *>(user)->append(text);
    return 0;
}

// Takes the value from the context and ignores the arrays passed in. The flag is tested first,
// because before the first incumbent there is no value to record.
int recordIncumbent(VR_context *vc, const double *, const double *, void *user)
{
    if (vc->have_incumbent != 0) static_cast<Trace *>(user)->add(vc->incumbent_obj);
    return 0;
}

// "RENS 3/0 RINS 2/1 LB 0/0 MUT 0/0" from the statistics lines.
std::string searchCounts(const std::string &text)
{
    // Each pair holds the label searched for in the log and the short name printed.
    const char *labels[][2] = {{"RENS heuristic", "RENS"},
                               {"RINS heuristic", "RINS"},
                               {"Local Branching heuristic", "LB"},
                               {"Mutation heuristic", "MUT"}};
    std::string out;
    for (const auto &l : labels) {
        std::smatch m;
        // A line such as "RENS heuristic = 3 / 0 / ..." becomes "RENS 3/0". The slash after the
        // second number is required, and what follows it is ignored. A search without such a line
        // is left out, so changed wording in the log makes its counts vanish silently.
        if (!std::regex_search(text, m, std::regex(std::string(l[0]) + " += +([0-9]+) / ([0-9]+) /"))) continue;
        out += std::string(out.empty() ? "" : " ") + l[1] + " " + m[1].str() + "/" + m[2].str();
    }
    return out;
}

// One run of ours on an instance that `load` fills.
// zeroStart: the MIP start all zeros (infeasible for these models), whose
// repair starts local branching (and the improvement searches when it
// succeeds).
template <class Load>
Figures runOurs(const std::string &model, int lns, const Flags &flags, Load &&load, bool zeroStart = false)
{
    // The names are filled in before anything can fail, so the early returns still identify the
    // run.
    Figures f;
    f.model = model;
    f.solver = "ours lns " + std::to_string(lns) + (zeroStart ? " start 0" : "");
    VR_context *vc = nullptr;
    if (VR_new(&vc) != 0) return f;
    std::string text;
    // Registered before loading, so that the output of every later step lands in text.
    VR_set_puts_callback(vc, captureText, &text);
    if (!load(vc)) {
        f.note = "load failed";
        VR_free(&vc);
        return f;
    }
    // Branch and bound on one thread with the common node and time limits, so that runs differ
    // only in lns and the start.
    VR_set_int_param(vc, VR_PARAM_MIP_METHOD, VR_MIP_METHOD_BB);
    VR_set_int_param(vc, VR_PARAM_MIP_NUMTHREADS, 1);
    VR_set_int_param(vc, VR_PARAM_MIP_MAXNODES, static_cast<int>(flags.nodes));
    VR_set_int_param(vc, VR_PARAM_MIP_HEUR_LNS, lns);
    VR_set_double_param(vc, VR_PARAM_MIP_MAXTIMEREAL, flags.timeLimit);
    if (zeroStart) {
        // The vector needs the number of variables, which is known only after load has filled the
        // context.
        const std::vector<double> zeros(static_cast<size_t>(vc->num_vars), 0.0);
        VR_set_mip_var_primal_init_values_all(vc, zeros.data());
    }
    Trace trace;
    VR_set_mip_node_callback(vc, recordIncumbent, &trace);
    // Starts after loading and setup, so neither counts in the times. The callback holds a pointer
    // to trace, which therefore has to live through the solve.
    trace.start = Clock::now();
    const int rc = VR_solve(vc);
    f.total = secondsSince(trace.start);
    int nodes = 0;
    VR_get_mip_number_nodes(vc, &nodes);
    f.nodes = nodes;
    // Catches an incumbent found after the last node callback. If it is already recorded, add
    // drops it; otherwise it gets the time of the end of the solve.
    if (vc->have_incumbent != 0) trace.add(vc->incumbent_obj);
    trace.into(f);
    f.searches = searchCounts(text);
    // A nonzero code does not discard the figures, since a run stopped by its limits can still
    // hold an incumbent.
    f.note = "rc " + std::to_string(rc);
    VR_free(&vc);
    return f;
}

#if VORANO_PEER_CBC
// Passes Cbc's solution events on to a Trace that it does not own. The Trace has to outlive the
// model.
class SolutionTimes : public CbcEventHandler {
public:
    SolutionTimes(Trace *trace) : trace_(trace) {}
    CbcAction event(CbcEvent which) override
    {
        // Solutions from branching and from heuristics count alike. The model pointer is null
        // until Cbc attaches the handler.
        if ((which == solution || which == heuristicSolution) && model_ != nullptr) trace_->add(model_->getObjValue());
        return noAction;
    }
    // Cbc works with its own copy of the handler. The copy shares the trace pointer, so its
    // records reach the caller's Trace.
    CbcEventHandler *clone() const override { return new SolutionTimes(*this); }

private:
    Trace *trace_;
};

Figures runCbc(const std::string &model, const std::string &file, bool heuristics, const Flags &flags)
{
    Figures f;
    f.model = model;
    f.solver = heuristics ? "cbc RENS+RINS+Local" : "cbc plain";
    OsiClpSolverInterface lp;
    lp.messageHandler()->setLogLevel(0);
    if (!peer::readInto(file, lp, false)) {
        f.note = "read failed";
        return f;
    }
    CbcModel cbc(lp);
    cbc.setLogLevel(0);
    cbc.messageHandler()->setLogLevel(0);
    cbc.setMaximumNodes(static_cast<int>(flags.nodes));
    cbc.setMaximumSeconds(flags.timeLimit);
    // Built in both cases but added only on request, so the plain run has none of the three.
    CbcHeuristicRENS rens(cbc);
    CbcHeuristicRINS rins(cbc);
    CbcHeuristicLocal local(cbc);
    if (heuristics) {
        cbc.addHeuristic(&rens);
        cbc.addHeuristic(&rins);
        cbc.addHeuristic(&local);
    }
    Trace trace;
    SolutionTimes handler(&trace);
    cbc.passInEventHandler(&handler);
    // Covers the root relaxation as well as the tree search, to match the single VR_solve call of
    // our runs.
    trace.start = Clock::now();
    cbc.initialSolve();
    cbc.branchAndBound();
    f.total = secondsSince(trace.start);
    f.nodes = cbc.getNodeCount();
    // Adds the final solution in case no event reported it. A repeated value is dropped by add.
    if (cbc.bestSolution() != nullptr) trace.add(cbc.getObjValue());
    trace.into(f);
    f.note = cbc.isProvenOptimal() ? "optimal" : "stopped";
    return f;
}
#endif

#if VORANO_PEER_BONMIN
// In a child process of its own: Debian's Bonmin crashes in some runs with
// its heuristics on, which then costs only that run.
// heuristics: none, "RINS", "LB" or "RINS+LB".
Figures runBonmin(const vrtest::MinlpFixture &fx, const std::string &heuristics, const Flags &flags)
{
    Figures f;
    f.model = fx.p.name;
    f.solver = "bonmin B-BB" + (heuristics.empty() ? "" : " " + heuristics);
    peer::MinlpInput in;
    // Only a pointer to the fixture's problem, so fx has to stay alive until the run ends.
    in.p = &fx.p;
    in.types = fx.types;
    // All variables and constraints are declared nonlinear, with no linear part singled out.
    in.nonlinearVars = fx.p.n;
    in.nonlinearCons = fx.p.m;
    in.maximize = fx.maximize;
    in.timeLimit = flags.timeLimit;
    in.nodeLimit = static_cast<int>(flags.nodes);
    // Substring tests, so "RINS+LB" switches on both options and the empty string neither.
    if (heuristics.find("RINS") != std::string::npos) in.stringOptions.push_back({"bonmin.heuristic_RINS", "yes"});
    if (heuristics.find("LB") != std::string::npos)
        in.stringOptions.push_back({"bonmin.heuristic_local_branching", "yes"});
    // The thirty extra seconds let Bonmin stop at its own limit and report before the child is
    // killed.
    nlbench::runChildren(
        1, 1, flags.timeLimit + 30.0, 0.0,
        [&](size_t, int fd) {
            // Runs in the child, whose memory is separate: assigning to f here would not reach the
            // parent. The answer therefore travels as one line of text through fd.
            const Clock::time_point t0 = Clock::now();
            const peer::MinlpAnswer a = peer::solveBonmin(in);
            char line[512];
            // Seventeen digits carry a double through text unchanged. The error text comes last
            // because it may hold spaces or be empty.
            std::snprintf(line, sizeof line, "%.17g %d %.17g %s %s\n", secondsSince(t0), a.nodes, a.objective,
                          peer::minlpStatusName(a.status), a.error.c_str());
            nlbench::writeAll(fd, line);
            std::fflush(nullptr);
            // Leaves without running exit handlers or static destructors in the child. Since _exit
            // does not flush stdio either, the flush comes first.
            _exit(0);
        },
        [&](size_t, const std::string &out, int status, bool killed) {
            double total = NAN, value = NAN;
            int nodes = -1;
            char state[64] = "", rest[400] = "";
            // Four fields suffice, because the error text may be empty. A child that died before
            // writing gives fewer and falls to the branch below. The field widths match the
            // buffers less the closing zero.
            if (std::sscanf(out.c_str(), "%lf %d %lf %63s %399[^\n]", &total, &nodes, &value, state, rest) >= 4) {
                f.total = total;
                f.nodes = nodes;
                f.bestValue = value;
                f.note = std::string(state) + (rest[0] != 0 ? std::string(" ") + rest : "");
            } else {
                f.note = killed ? "killed at the limit" : "crashed (wait status " + std::to_string(status) + ")";
            }
        });
    return f;
}
#endif

// Writes NaN as "-" so that missing figures keep their column.
void print(const Figures &f, double optimum)
{
    auto num = [](double v) {
        char b[32];
        if (std::isnan(v)) return std::string("-");
        std::snprintf(b, sizeof b, "%.4g", v);
        return std::string(b);
    };
    // The strings made by num live until the end of this statement, so their c_str pointers stay
    // valid during the call.
    std::printf("%-18s %-22s %8s %12s %8s %12s %10s %8s %7lld  %s %s\n", f.model.c_str(), f.solver.c_str(),
                num(f.first).c_str(), num(f.firstValue).c_str(), num(f.best).c_str(), num(f.bestValue).c_str(),
                num(optimum).c_str(), num(f.total).c_str(), f.nodes, f.searches.c_str(), f.note.c_str());
}

// Names have to match exactly. There are no prefixes or patterns.
bool wanted(const Flags &flags, const std::string &name)
{
    if (flags.only.empty()) return true;
    for (const std::string &o : flags.only)
        if (o == name) return true;
    return false;
}

Flags parse(int argc, char **argv)
{
    Flags f;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        // Null at the last argument, so an option that needs a value is taken only when one
        // follows. Unknown arguments are skipped.
        const char *next = i + 1 < argc ? argv[i + 1] : nullptr;
        if (a == "--mps-dir" && next)
            f.mpsDir = argv[++i];
        else if (a == "--nodes" && next)
            f.nodes = std::atoll(argv[++i]);
        else if (a == "--time-limit" && next)
            f.timeLimit = std::atof(argv[++i]);
        else if (a == "--csv" && next)
            f.csv = argv[++i];
        else if (a == "--only" && next) {
            // Splits at commas: "p0033,lseu" gives two names.
            std::stringstream s(argv[++i]);
            std::string name;
            while (std::getline(s, name, ',')) f.only.push_back(name);
        } else if (a == "--help") {
            std::printf("bench_lns [--mps-dir DIR] [--nodes N] [--time-limit S] [--only a,b] [--csv FILE]\n");
            std::exit(0);
        }
    }
    return f;
}

}  // namespace

// Runs the solvers on each model in turn and prints every row as soon as it is ready. The rows are
// also kept with their optimum for the CSV file at the end.
int main(int argc, char **argv)
{
    const Flags flags = parse(argc, argv);
    std::vector<std::pair<Figures, double>> rows;
    std::printf("Node limit %lld, one thread. Seconds to the first and to the best incumbent.\n\n", flags.nodes);
    std::printf("%-18s %-22s %8s %12s %8s %12s %10s %8s %7s  %s\n", "model", "solver", "first s", "first value",
                "best s", "best value", "optimum", "total s", "nodes", "searches (runs/successes), note");
    // Published optima of the sample MILPs.
    const std::pair<const char *, double> samples[] = {
        {"p0033", 3089}, {"p0201", 7615}, {"p0548", 8691}, {"lseu", 1120}};
    for (const auto &[name, optimum] : samples) {
        if (!wanted(flags, name)) continue;
        const std::string file = flags.mpsDir + "/" + name + ".mps";
        // Gives runOurs its problem and turns the return code into success or failure. It refers
        // to file, so it is valid only within this iteration.
        const auto load = [&](VR_context *vc) { return VR_load_mps_file(vc, file.c_str()) == 0; };
        for (int lns : {0, 15}) {
            rows.emplace_back(runOurs(name, lns, flags, load), optimum);
            print(rows.back().first, optimum);
        }
        // A third run with the zero start, to be read against the lns 15 run before it.
        rows.emplace_back(runOurs(name, 15, flags, load, true), optimum);
        print(rows.back().first, optimum);
#if VORANO_PEER_CBC
        for (bool heuristics : {false, true}) {
            rows.emplace_back(runCbc(name, file, heuristics, flags), optimum);
            print(rows.back().first, optimum);
        }
#endif
    }
    std::printf("\n");
    for (const vrtest::MinlpFixture &fx : vrtest::minlpFixtures()) {
        // Keeps only convex fixtures with a nonlinear part and a feasible integer point, so that
        // each has an optimum to compare with.
        if (!fx.convex || fx.linear() || fx.kind == vrtest::MinlpKind::Milp || fx.integerInfeasible()) continue;
        if (!wanted(flags, fx.p.name)) continue;
        for (int lns : {0, 15}) {
            // Declared outside the lambda, because the lambda returns before the solve begins and
            // the binding has to outlive it. Each run gets a fresh one.
            vrtest::NlpBinding binding;
            rows.emplace_back(
                runOurs(fx.p.name, lns, flags, [&](VR_context *vc) { return vrtest::loadMinlp(vc, binding, fx) == 0; }),
                fx.p.fStar);
            print(rows.back().first, fx.p.fStar);
        }
#if VORANO_PEER_BONMIN
        // The empty string is the baseline without either heuristic.
        for (const char *heuristics : {"", "RINS", "LB", "RINS+LB"}) {
            rows.emplace_back(runBonmin(fx, heuristics, flags), fx.p.fStar);
            print(rows.back().first, fx.p.fStar);
        }
#endif
    }
    // Written only after all runs have finished, so an interrupted benchmark leaves no CSV.
    // Missing figures appear as nan here, not as "-".
    if (!flags.csv.empty()) {
        std::ofstream out(flags.csv);
        out << "model,solver,first_s,first_value,best_s,best_value,optimum,total_s,nodes,searches,note\n";
        for (const auto &[f, optimum] : rows)
            out << f.model << ',' << f.solver << ',' << f.first << ',' << f.firstValue << ',' << f.best << ','
                << f.bestValue << ',' << optimum << ',' << f.total << ',' << f.nodes << ',' << f.searches << ','
                << f.note << '\n';
    }
    return 0;
}
