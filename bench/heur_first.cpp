// The first incumbent of each heuristic run alone at the root, ours beside
// the peers' counterparts, in one table: our feasibility pump beside Cbc's
// with only its pump on, on the Debian sample MILPs (p0033, p0201, p0548,
// lseu), and beside Bonmin's pump on the small convex MINLPs of the
// MINLPLib collection; our local search beside Cbc with only its rounding
// heuristic on, on the same MILPs. Per run: the seconds to the first
// incumbent the heuristic found and its relative gap to the published
// optimum, the heuristic's calls and successes, and the first incumbent of
// any kind (a leaf, the root relaxation).
//
// Node limits: the peers run with a node limit of 1 (their root heuristics
// run before the limit counts). Ours stops the moment the root node is
// counted, before the heuristic tasks the root started have run, so ours
// runs with a limit of 2: the root, its heuristics, one child.
//
// Our times come from the benchmark's clock read in the MIP node callback,
// the incumbent's kind from its tag in the progress table; the peers' from
// their solution events. Each run is a process of its own, several at once.
//
//   build/release/bench/bench_heur_first --minlp-dir DIR --jobs 4
//   build/release/bench/bench_heur_first --sample-dir /usr/share/coin/Data/Sample --only p0033 --verbose
#include <fcntl.h>
#include <unistd.h>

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
#include "nl/first_incumbent.h"
#include "nl/reader.h"
#include "one_thread.h"
#include "peer_bonmin.h"
#include "peer_cbc.h"
#include "vorano.h"

namespace {

// The sample MILPs and their published optima (MIPLIB 3).
struct SampleMilp {
    const char *name;
    double fStar;
};
constexpr SampleMilp kSamples[] = {{"p0033", 3089.0}, {"p0201", 7615.0}, {"p0548", 8691.0}, {"lseu", 1120.0}};

enum class Heuristic { Pump, LocalSearch };

// Who runs: ours, Cbc with one heuristic, Bonmin with its pump.
enum class Runner { Ours, Cbc, Bonmin };

struct Job {
    std::string problem, file;
    bool nl = false;
    double fStar = NAN;
    Heuristic heuristic = Heuristic::Pump;
    Runner runner = Runner::Ours;
};

const char *heuristicName(Heuristic h) { return h == Heuristic::Pump ? "pump" : "local search"; }

const char *runnerName(const Job &j)
{
    switch (j.runner) {
    case Runner::Ours: return j.heuristic == Heuristic::Pump ? "ours FP" : "ours LS";
    case Runner::Cbc: return j.heuristic == Heuristic::Pump ? "cbc FPump" : "cbc rounding";
    case Runner::Bonmin: return "bonmin FPump";
    }
    return "?";
}

struct Outcome {
    bool done = false;
    int rc = 0, nodes = 0, calls = -1, successes = -1;
    double seconds = NAN;
    nlbench::FirstIncumbent heur;  // the first the heuristic found
    nlbench::FirstIncumbent any;   // the first of any kind
    std::string note;
};

// ---- ours ---------------------------------------------------------------------

struct OurLog {
    std::string text;
};

int keepText(const char *text, void *user)
{
    static_cast<OurLog *>(user)->text += text;
    return static_cast<int>(std::strlen(text));
}

// Every change of the incumbent, by the benchmark's clock.
struct OurIncumbents {
    std::chrono::steady_clock::time_point start;
    double last = NAN;
    struct Seen {
        double seconds, objective;
        int nodes;
    };
    std::vector<Seen> seen;
};

int onNode(VR_context *vc, const double *, const double *, void *user)
{
    auto *w = static_cast<OurIncumbents *>(user);
    double f = NAN;
    if (VR_get_mip_incumbent_obj(vc, &f) != 0 || f == w->last) return 0;
    w->last = f;
    int nodes = 0;
    VR_get_mip_number_nodes(vc, &nodes);
    w->seen.push_back({std::chrono::duration<double>(std::chrono::steady_clock::now() - w->start).count(), f, nodes});
    return 0;
}

// The tags of the progress table's rows that carry a new incumbent, in
// order: a row is two counts, the value and an upper-case tag.
std::vector<std::string> incumbentTags(const std::string &log)
{
    std::vector<std::string> tags;
    std::istringstream in(log);
    for (std::string line; std::getline(in, line);) {
        std::istringstream words(line);
        std::vector<std::string> w;
        for (std::string x; words >> x;) w.push_back(x);
        if (w.size() < 5) continue;
        char *end = nullptr;
        bool counts = true;
        for (int k = 0; k < 2; ++k) {
            std::strtoll(w[static_cast<size_t>(k)].c_str(), &end, 10);
            counts = counts && *end == '\0';
        }
        std::strtod(w[2].c_str(), &end);
        const std::string &t = w[3];
        const bool tag = !t.empty() && t.size() <= 6 &&
                         std::all_of(t.begin(), t.end(), [](char c) { return (c >= 'A' && c <= 'Z') || c == '_'; });
        if (counts && *end == '\0' && tag) tags.push_back(t);
    }
    return tags;
}

// calls / successes of the statistics line `label`.
void statistics(const std::string &log, const char *label, Outcome &o)
{
    const size_t at = log.find(std::string("\n") + label);
    if (at == std::string::npos) return;
    const size_t eq = log.find('=', at);
    if (eq != std::string::npos) std::sscanf(log.c_str() + eq + 1, " %d / %d", &o.calls, &o.successes);
}

Outcome runOurs(const Job &j, double timeLimit, bool verbose)
{
    Outcome o;
    VR_context *vc = nullptr;
    if (VR_new(&vc) != 0 || vc == nullptr) return o;
    OurLog log;
    VR_set_puts_callback(vc, keepText, &log);
    std::unique_ptr<nlbench::NlModel> model;
    vrtest::NlpBinding b;
    int rc = 0;
    if (j.nl) {
        std::string error;
        model = nlbench::readNl(j.file, error);
        if (!model) _exit(3);
        b.p = &model->solve;
        rc = vrtest::loadNlp(vc, b);
        if (rc == 0 && model->maximize) rc = VR_set_obj_goal(vc, VR_OBJGOAL_MAXIMIZE);
        if (rc == 0) rc = VR_set_var_types_all(vc, model->varTypes.data());
    } else if (VR_load_mps_file(vc, j.file.c_str()) != VR_MPS_OK) {
        _exit(3);
    }
    const bool pump = j.heuristic == Heuristic::Pump;
    VR_set_int_param(vc, VR_PARAM_MIP_METHOD, VR_MIP_METHOD_BB);
    VR_set_int_param(vc, VR_PARAM_MIP_NUMTHREADS, 1);
    VR_set_int_param_by_name(vc, "mip_maxnodes", 2);
    VR_set_double_param_by_name(vc, "maxtime_real", timeLimit);
    VR_set_double_param_by_name(vc, "mip_maxtime_real", timeLimit);
    VR_set_int_param(vc, VR_PARAM_MIP_ROUNDING, VR_MIP_ROUND_NONE);
    VR_set_int_param_by_name(vc, "mip_heuristic_feaspump", pump ? 1 : 0);
    VR_set_int_param(vc, VR_PARAM_MIP_HEUR_LOCALSEARCH,
                     pump ? VR_MIP_HEUR_LOCALSEARCH_OFF : VR_MIP_HEUR_LOCALSEARCH_ON);
    VR_set_int_param(vc, VR_PARAM_MIP_HEUR_MPEC, VR_MIP_HEUR_MPEC_OFF);
    VR_set_int_param(vc, VR_PARAM_MIP_HEUR_MISQP, VR_MIP_HEUR_MISQP_OFF);
    VR_set_int_param_by_name(vc, "mip_heuristic_diving", 0);
    VR_set_int_param_by_name(vc, "mip_heuristic_lns", 0);
    OurIncumbents w;
    VR_set_mip_node_callback(vc, onNode, &w);
    if (rc == 0) {
        const auto t0 = std::chrono::steady_clock::now();
        w.start = t0;
        rc = VR_solve(vc);
        o.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
        VR_get_mip_number_nodes(vc, &o.nodes);
    }
    o.rc = rc;
    if (verbose) std::fputs(log.text.c_str(), stderr);
    statistics(log.text, pump ? "Feasibility pump" : "Local search heuristic", o);
    // The table starts with the tree search: incumbents found before it
    // (the initial local searches, the root) have no row. The rows are the
    // last incumbents; the ones before them are the heuristic's when its
    // successes account for them.
    const std::vector<std::string> tags = incumbentTags(log.text);
    auto mine = [&](const std::string &tag) { return pump ? tag == "FP" || tag == "RFP" : tag == "LS"; };
    const size_t lead = w.seen.size() > tags.size() ? w.seen.size() - tags.size() : 0;
    const size_t skip = tags.size() > w.seen.size() ? tags.size() - w.seen.size() : 0;
    const long tagged = std::count_if(tags.begin() + static_cast<long>(skip), tags.end(), mine);
    const bool leadMine = lead > 0 && o.successes >= static_cast<long>(lead) + tagged;
    if (lead > 0) o.note = std::to_string(lead) + " before the table" + (leadMine ? ", the heuristic's" : "");
    for (size_t k = 0; k < w.seen.size(); ++k) {
        const OurIncumbents::Seen &s = w.seen[k];
        if (k == 0) o.any = {s.seconds, s.objective, -1};
        const bool heuristic = k < lead ? leadMine : mine(tags[skip + k - lead]);
        if (heuristic && std::isnan(o.heur.seconds)) o.heur = {s.seconds, s.objective, -1};
    }
    o.done = true;
    VR_free(&vc);
    return o;
}

// ---- the peers ------------------------------------------------------------------

// A peer's run from its solution events: the heuristic's are those it
// announced as a heuristic's.
template <class Incumbents>
Outcome peerOutcome(std::chrono::steady_clock::time_point t0, int status, int nodes, const Incumbents &incumbents,
                    const std::string &error)
{
    Outcome o;
    o.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    o.rc = status;
    o.nodes = nodes;
    o.successes = 0;
    for (const auto &e : incumbents) {
        if (std::isnan(o.any.seconds)) o.any = {e.seconds, e.objective, -1};
        if (!e.heuristic) continue;
        ++o.successes;
        if (std::isnan(o.heur.seconds)) o.heur = {e.seconds, e.objective, -1};
    }
    o.note = error;
    o.done = true;
    return o;
}

#if VORANO_PEER_CBC
constexpr bool kCbc = true;

Outcome runCbc(const Job &j, double timeLimit, bool verbose)
{
    peer::MilpInput in;
    in.mpsFile = j.file;
    in.timeLimit = timeLimit;
    in.verbose = verbose;
    in.args = {"-heuristicsOnOff", "off", "-cutsOnOff", "off", "-maxNodes", "1"};
    if (j.heuristic == Heuristic::Pump) {
        in.args.push_back("-feasibilityPump");
    } else {
        in.args.push_back("-roundingHeuristic");
    }
    in.args.push_back("on");
    const auto t0 = std::chrono::steady_clock::now();
    const peer::MilpAnswer a = peer::solveCbc(in);
    return peerOutcome(t0, static_cast<int>(a.status), a.nodes, a.incumbents, a.error);
}
#else
constexpr bool kCbc = false;
Outcome runCbc(const Job &, double, bool) { return {}; }
#endif

#if VORANO_PEER_BONMIN
constexpr bool kBonmin = true;

Outcome runBonmin(const Job &j, double timeLimit, bool verbose)
{
    std::string error;
    const std::unique_ptr<nlbench::NlModel> model = nlbench::readNl(j.file, error);
    if (!model) _exit(3);
    peer::MinlpInput in;
    in.p = &model->solve;
    in.types = model->varTypes;
    in.nonlinearVars = model->nonlinearVars;
    in.nonlinearCons = model->nonlinearCons;
    in.maximize = model->maximize;
    in.timeLimit = timeLimit;
    in.verbose = verbose;
    in.options = {{"bonmin.node_limit", "1"}, {"bonmin.heuristic_feasibility_pump", "yes"}};
    const auto t0 = std::chrono::steady_clock::now();
    const peer::MinlpAnswer a = peer::solveBonmin(in);
    return peerOutcome(t0, static_cast<int>(a.status), a.nodes, a.incumbents, a.error);
}
#else
constexpr bool kBonmin = false;
Outcome runBonmin(const Job &, double, bool) { return {}; }
#endif

// ---- the program -------------------------------------------------------------------

[[noreturn]] void child(const Job &j, double timeLimit, bool verbose, int fd)
{
    if (!verbose) {
        // The peers print through their own handlers.
        const int devnull = open("/dev/null", O_WRONLY);
        if (devnull >= 0) dup2(devnull, 1);
    }
    const Outcome o = j.runner == Runner::Ours  ? runOurs(j, timeLimit, verbose)
                      : j.runner == Runner::Cbc ? runCbc(j, timeLimit, verbose)
                                                : runBonmin(j, timeLimit, verbose);
    char line[512];
    std::snprintf(line, sizeof line, "ran %d %d %d %d %.6f %.6f %.17g %.6f %.17g\n", o.rc, o.nodes, o.calls,
                  o.successes, o.seconds, o.heur.seconds, o.heur.objective, o.any.seconds, o.any.objective);
    nlbench::writeAll(fd, line);
    if (!o.note.empty()) nlbench::writeAll(fd, "note " + o.note + "\n");
    std::fflush(nullptr);
    _exit(0);
}

void finish(Outcome &o, const std::string &out, bool killed)
{
    std::istringstream in(out);
    for (std::string line; std::getline(in, line);) {
        if (line.rfind("note ", 0) == 0) o.note = line.substr(5);
        if (line.rfind("ran ", 0) == 0)
            o.done = std::sscanf(line.c_str(), "ran %d %d %d %d %lf %lf %lf %lf %lf", &o.rc, &o.nodes, &o.calls,
                                 &o.successes, &o.seconds, &o.heur.seconds, &o.heur.objective, &o.any.seconds,
                                 &o.any.objective) == 9;
    }
    if (!o.done) o.note = killed ? "killed at the time limit" : "no answer (unread file or crash)";
}

std::string cell(double seconds, double objective, double fStar)
{
    char buf[64];
    if (std::isnan(seconds))
        std::snprintf(buf, sizeof buf, "%8s %9s", "-", "-");
    else
        std::snprintf(buf, sizeof buf, "%8.3f %9.3g", seconds, nlbench::gapToPublished(objective, fStar));
    return buf;
}

}  // namespace

int main(int argc, char **argv)
{
    bench::restartOnOneThread(argv);
    std::string sampleDir = "/usr/share/coin/Data/Sample", minlpDir, csv;
    if (const char *d = std::getenv("VORANO_BENCH_MINLP_DIR")) minlpDir = d;
    double timeLimit = 30.0;
    int jobs = 4;
    bool verbose = false;
    std::vector<std::string> only;
    for (int a = 1; a < argc; ++a) {
        const std::string arg = argv[a];
        const bool more = a + 1 < argc;
        if (arg == "--sample-dir" && more)
            sampleDir = argv[++a];
        else if (arg == "--minlp-dir" && more)
            minlpDir = argv[++a];
        else if (arg == "--time-limit" && more)
            timeLimit = std::atof(argv[++a]);
        else if (arg == "--jobs" && more)
            jobs = std::max(1, std::atoi(argv[++a]));
        else if (arg == "--only" && more)
            only = nlbench::splitList(argv[++a]);
        else if (arg == "--csv" && more)
            csv = argv[++a];
        else if (arg == "--verbose")
            verbose = true;
    }
    auto wanted = [&](const std::string &n) {
        return only.empty() || std::find(only.begin(), only.end(), n) != only.end();
    };

    std::vector<Job> jobsList;
    for (const SampleMilp &m : kSamples) {
        if (!wanted(m.name)) continue;
        const std::string file = sampleDir + "/" + m.name + ".mps";
        if (access(file.c_str(), R_OK) != 0) continue;
        for (Heuristic h : {Heuristic::Pump, Heuristic::LocalSearch}) {
            jobsList.push_back({m.name, file, false, m.fStar, h, Runner::Ours});
            if (kCbc) jobsList.push_back({m.name, file, false, m.fStar, h, Runner::Cbc});
        }
    }
    // The small convex MINLPs: their category in the collection's table.
    if (!minlpDir.empty())
        for (const auto &[name, f] : nlbench::readTable(minlpDir + "/optima.csv")) {
            const bool small = f.size() > 2 && std::any_of(f.begin() + 2, f.end(), [](const std::string &c) {
                                   return c.find("convex-small") != std::string::npos;
                               });
            if (!small || !wanted(name)) continue;
            const std::string file = minlpDir + "/" + name + ".nl";
            const double fStar = std::atof(f[1].c_str());
            jobsList.push_back({name, file, true, fStar, Heuristic::Pump, Runner::Ours});
            if (kBonmin) jobsList.push_back({name, file, true, fStar, Heuristic::Pump, Runner::Bonmin});
        }
    std::printf("== First incumbent of each heuristic alone at the root (%zu runs, time limit %.0f s, %d at once)\n",
                jobsList.size(), timeLimit, jobs);
    if (!kCbc) std::printf("Cbc not installed: no MILP peer\n");
    if (!kBonmin) std::printf("Bonmin not installed: no MINLP peer\n");
    std::vector<Outcome> out(jobsList.size());
    nlbench::runChildren(
        jobsList.size(), jobs, timeLimit + std::max(2.0, 0.5 * timeLimit), 10.0,
        [&](size_t k, int fd) { child(jobsList[k], timeLimit, verbose, fd); },
        [&](size_t k, const std::string &text, int, bool killed) { finish(out[k], text, killed); });

    std::printf(
        "\nseconds to the first incumbent and its relative gap to the published optimum; calls / successes of "
        "the heuristic\n");
    std::printf("%-14s %-13s %-14s %15s %8s %9s %11s %8s %9s %6s %8s  %s\n", "problem", "heuristic", "solver",
                "published", "heur s", "heur gap", "calls/succ", "any s", "any gap", "nodes", "total s", "note");
    for (size_t k = 0; k < jobsList.size(); ++k) {
        const Job &j = jobsList[k];
        const Outcome &o = out[k];
        char cs[32];
        if (o.calls >= 0)
            std::snprintf(cs, sizeof cs, "%d/%d", o.calls, o.successes);
        else
            std::snprintf(cs, sizeof cs, "-/%d", std::max(0, o.successes));
        std::printf("%-14s %-13s %-14s %15.8g %s %11s %s %6d %8.3f  %s\n", j.problem.c_str(),
                    heuristicName(j.heuristic), runnerName(j), j.fStar,
                    cell(o.heur.seconds, o.heur.objective, j.fStar).c_str(), cs,
                    cell(o.any.seconds, o.any.objective, j.fStar).c_str(), o.nodes, o.seconds, o.note.c_str());
    }

    // Per solver: runs in which the heuristic found a point, the geometric
    // mean of its seconds (floored at a millisecond) and the median gap.
    std::printf("\n%-14s %-13s %6s %7s %10s %10s\n", "solver", "heuristic", "runs", "found", "heur s", "median gap");
    std::map<std::string, std::vector<size_t>> by;
    for (size_t k = 0; k < jobsList.size(); ++k)
        by[std::string(runnerName(jobsList[k])) + "|" + heuristicName(jobsList[k].heuristic)].push_back(k);
    for (const auto &[key, members] : by) {
        int found = 0;
        double logSum = 0.0;
        std::vector<double> gaps;
        for (size_t k : members) {
            const Outcome &o = out[k];
            if (std::isnan(o.heur.seconds)) continue;
            ++found;
            logSum += std::log(std::max(o.heur.seconds, 1e-3));
            gaps.push_back(nlbench::gapToPublished(o.heur.objective, jobsList[k].fStar));
        }
        std::sort(gaps.begin(), gaps.end());
        const size_t bar = key.find('|');
        std::printf("%-14s %-13s %6zu %7d %10.3g %10.3g\n", key.substr(0, bar).c_str(), key.substr(bar + 1).c_str(),
                    members.size(), found, found > 0 ? std::exp(logSum / found) : NAN,
                    gaps.empty() ? NAN : gaps[gaps.size() / 2]);
    }
    if (!csv.empty()) {
        if (FILE *f = std::fopen(csv.c_str(), "w")) {
            std::fprintf(f,
                         "problem,heuristic,solver,published,rc,nodes,calls,successes,seconds,heur_seconds,"
                         "heur_objective,heur_gap,any_seconds,any_objective,any_gap,note\n");
            for (size_t k = 0; k < jobsList.size(); ++k) {
                const Job &j = jobsList[k];
                const Outcome &o = out[k];
                std::fprintf(f, "%s,%s,%s,%.12g,%d,%d,%d,%d,%.4f,%.4f,%.12g,%.3e,%.4f,%.12g,%.3e,%s\n",
                             j.problem.c_str(), heuristicName(j.heuristic), runnerName(j), j.fStar, o.rc, o.nodes,
                             o.calls, o.successes, o.seconds, o.heur.seconds, o.heur.objective,
                             nlbench::gapToPublished(o.heur.objective, j.fStar), o.any.seconds, o.any.objective,
                             nlbench::gapToPublished(o.any.objective, j.fStar), o.note.c_str());
            }
            std::fclose(f);
        }
    }
    return 0;
}
