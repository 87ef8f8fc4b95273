// The divers alone: the first incumbent (seconds and gap to the published
// optimum) of each diving rule run as a diving task runs its sub-MIP (the
// dive's mark, depth first, stopping at the first solution, cuts and the
// other heuristics off, a node limit), on the four sample MILPs of Debian's
// CoinUtils data, beside Cbc's branch and bound stopping at its first
// solution with only the matching CbcHeuristicDive* heuristic added (the
// same node limit; Cbc has no diver for our rule 4, so its fractional diver
// stands beside both our rules 4 and 5's vector-length one beside its own).
// Then the small convex MINLPs of the MINLPLib collection (AMPL .nl files
// with their published optima): our fractional (rule 4) and vector-length
// (rule 5) divers beside Bonmin's branch and bound stopping at its first
// solution with only BonHeuristicDiveFractional or
// BonHeuristicDiveVectorLength on. One run; one row per model and diver.
// Usage: bench_dive [--nodes N] [--data DIR] [--minlp-dir DIR]
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

#if VORANO_PEER_CBC
#include <coin/CbcHeuristicDiveCoefficient.hpp>
#include <coin/CbcHeuristicDiveFractional.hpp>
#include <coin/CbcHeuristicDiveGuided.hpp>
#include <coin/CbcHeuristicDiveLineSearch.hpp>
#include <coin/CbcHeuristicDiveVectorLength.hpp>
#include <coin/CbcModel.hpp>
#include <coin/OsiClpSolverInterface.hpp>

#include <memory>

#include "peer_cbc.h"
#endif

#include "../tests/common/nlp_problems.h"
#include "bnb/heur_diving.h"
#include "core/context.h"
#include "nl/reader.h"
#include "vorano.h"

#if VORANO_PEER_BONMIN
#include "peer_bonmin.h"
#endif

namespace {

struct Sample {
    const char *name;
    double optimum;  // minimised
};
constexpr Sample kSamples[] = {{"p0033", 3089}, {"p0201", 7615}, {"p0548", 8691}, {"lseu", 1120}};

struct Diver {
    int rule;
    const char *tag;
    const char *peer;  // the Cbc heuristic set beside it
};
constexpr Diver kDivers[] = {
    {VR_MIP_BRANCH_LESSFRAC, "FDIV", "CbcHeuristicDiveFractional"},
    {VR_MIP_BRANCH_VECTORLENGTH, "VDIV", "CbcHeuristicDiveVectorLength"},
    {VR_MIP_BRANCH_COEFFICIENT, "CDIV", "CbcHeuristicDiveCoefficient"},
    {VR_MIP_BRANCH_GUIDED, "GDIV", "CbcHeuristicDiveGuided"},
    {VR_MIP_BRANCH_LINESEARCH, "LDIV", "CbcHeuristicDiveLineSearch"},
};

// The small convex MINLPs of the collection, with their published optima.
struct MinlpModel {
    const char *name;
    double optimum;
};
constexpr MinlpModel kMinlps[] = {{"batch", 285506.5082}, {"m3", 37.8},   {"nvs03", 16.0},
                                  {"nvs11", -431.0},      {"nvs15", 1.0}, {"portfol_card", 0.0322176618}};
struct MinlpDiver {
    int rule;
    const char *tag;
    const char *peer;
};
constexpr MinlpDiver kMinlpDivers[] = {
    {VR_MIP_BRANCH_LESSFRAC, "FDIV", "BonHeuristicDiveFractional"},
    {VR_MIP_BRANCH_VECTORLENGTH, "VDIV", "BonHeuristicDiveVectorLength"},
};

struct First {
    bool found = false;
    double objective = NAN;
    double seconds = 0.0;
};

double secondsSince(std::chrono::steady_clock::time_point t0)
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

std::string gapText(const First &f, double optimum)
{
    if (!f.found) return "none";
    char text[32];
    std::snprintf(text, sizeof text, "%.2f%%", 100.0 * std::fabs(f.objective - optimum) / std::fabs(optimum));
    return text;
}

// Our diver on a loaded problem: its sub-MIP as a diving task sets it up
// (rules 7 and 8 without a stored point take each node's relaxation point).
First dive(VR_context *vc, int rule, int nodes)
{
    First f;
    vc->mip_dive_submip = 1;
    vorano::set_dive_options(vc, rule, vc->opt.mip_nodealg);
    // The diver alone, within the benchmark's node limit, on one thread.
    VR_set_int_param(vc, VR_PARAM_MIP_METHOD, VR_MIP_METHOD_BB);
    VR_set_int_param(vc, VR_PARAM_MIP_NUMTHREADS, 1);
    VR_set_int_param(vc, VR_PARAM_MIP_MAXNODES, nodes);
    VR_set_int_param(vc, VR_PARAM_MIP_HEUR_LOCALSEARCH, VR_MIP_HEUR_LOCALSEARCH_OFF);
    const auto t0 = std::chrono::steady_clock::now();
    VR_solve(vc);
    f.seconds = secondsSince(t0);
    if (vc->have_incumbent != 0) {
        f.found = true;
        f.objective = vc->incumbent_obj;
    }
    return f;
}

First ours(const std::string &file, int rule, int nodes)
{
    VR_context *vc = nullptr;
    if (VR_new(&vc) != 0) return {};
    VR_set_int_param(vc, VR_PARAM_OUTLEV, VR_OUTLEV_NONE);
    First f;
    if (VR_load_mps_file(vc, file.c_str()) == 0) f = dive(vc, rule, nodes);
    VR_free(&vc);
    return f;
}

First oursOnModel(const nlbench::NlModel &model, int rule, int nodes)
{
    VR_context *vc = nullptr;
    if (VR_new(&vc) != 0) return {};
    VR_set_int_param(vc, VR_PARAM_OUTLEV, VR_OUTLEV_NONE);
    vrtest::NlpBinding b;
    b.p = &model.solve;
    int rc = vrtest::loadNlp(vc, b);
    if (rc == 0 && model.maximize) rc = VR_set_obj_goal(vc, VR_OBJGOAL_MAXIMIZE);
    if (rc == 0) rc = VR_set_var_types_all(vc, model.varTypes.data());
    First f;
    if (rc == 0) f = dive(vc, rule, nodes);
    VR_free(&vc);
    return f;
}

#if VORANO_PEER_BONMIN
First bonmin(const nlbench::NlModel &model, int rule, int nodes)
{
    peer::MinlpInput in;
    in.p = &model.solve;
    in.types = model.varTypes;
    in.nonlinearVars = model.nonlinearVars;
    in.nonlinearCons = model.nonlinearCons;
    in.maximize = model.maximize;
    in.timeLimit = 60.0;
    in.nodeLimit = nodes;
    in.solutionLimit = 1;
    in.stringOptions = {
        {rule == VR_MIP_BRANCH_VECTORLENGTH ? "bonmin.heuristic_dive_vectorLength" : "bonmin.heuristic_dive_fractional",
         "yes"}};
    const auto t0 = std::chrono::steady_clock::now();
    const peer::MinlpAnswer a = peer::solveBonmin(in);
    First f;
    f.seconds = secondsSince(t0);
    f.found = !a.x.empty();
    f.objective = a.objective;
    return f;
}
#endif

#if VORANO_PEER_CBC
std::unique_ptr<CbcHeuristic> cbcDiver(int rule, CbcModel &model)
{
    switch (rule) {
    case VR_MIP_BRANCH_VECTORLENGTH: return std::make_unique<CbcHeuristicDiveVectorLength>(model);
    case VR_MIP_BRANCH_COEFFICIENT: return std::make_unique<CbcHeuristicDiveCoefficient>(model);
    case VR_MIP_BRANCH_GUIDED: return std::make_unique<CbcHeuristicDiveGuided>(model);
    case VR_MIP_BRANCH_LINESEARCH: return std::make_unique<CbcHeuristicDiveLineSearch>(model);
    default: return std::make_unique<CbcHeuristicDiveFractional>(model);
    }
}

// Cbc's branch and bound with that heuristic alone, until its first
// solution or the node limit.
First cbc(const std::string &file, int rule, int nodes)
{
    First f;
    OsiClpSolverInterface lp;
    if (!peer::readInto(file, lp, false)) return f;
    lp.messageHandler()->setLogLevel(0);
    const auto t0 = std::chrono::steady_clock::now();
    CbcModel model(lp);
    model.setLogLevel(0);
    model.messageHandler()->setLogLevel(0);
    std::unique_ptr<CbcHeuristic> h = cbcDiver(rule, model);
    model.addHeuristic(h.get());
    model.setMaximumSolutions(1);
    model.setMaximumNodes(nodes);
    model.branchAndBound();
    f.seconds = secondsSince(t0);
    if (model.bestSolution() != nullptr) {
        f.found = true;
        f.objective = model.getObjValue();
    }
    return f;
}
#endif

}  // namespace

int main(int argc, char **argv)
{
    int nodes = 1000;
    std::string data = "/usr/share/coin/Data/Sample";
    const char *env = std::getenv("VORANO_BENCH_MINLP_DIR");
    std::string minlp = env != nullptr ? env : "/tmp/minlp/minlp";
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--nodes") == 0 && i + 1 < argc) nodes = std::atoi(argv[++i]);
        if (std::strcmp(argv[i], "--data") == 0 && i + 1 < argc) data = argv[++i];
        if (std::strcmp(argv[i], "--minlp-dir") == 0 && i + 1 < argc) minlp = argv[++i];
    }
    std::printf("First incumbent of each diver alone (node limit %d), gap to the published optimum\n", nodes);
    std::printf("%-7s %-5s %10s %9s   %-30s %10s %9s\n", "sample", "diver", "ours (s)", "gap", "peer", "peer (s)",
                "gap");
    for (const Sample &s : kSamples) {
        const std::string file = data + "/" + s.name + ".mps";
        for (const Diver &d : kDivers) {
            const First o = ours(file, d.rule, nodes);
#if VORANO_PEER_CBC
            const First p = cbc(file, d.rule, nodes);
            const std::string peer = d.peer;
#else
            const First p;
            const std::string peer = "(no Cbc)";
#endif
            std::printf("%-7s %-5s %10.3f %9s   %-30s %10.3f %9s\n", s.name, d.tag, o.seconds,
                        gapText(o, s.optimum).c_str(), peer.c_str(), p.seconds, gapText(p, s.optimum).c_str());
        }
    }
    std::printf("\nSmall convex MINLPs (%s)\n", minlp.c_str());
    std::printf("%-13s %-5s %10s %9s   %-30s %10s %9s\n", "model", "diver", "ours (s)", "gap", "peer", "peer (s)",
                "gap");
    for (const MinlpModel &m : kMinlps) {
        std::string error;
        const std::unique_ptr<nlbench::NlModel> model = nlbench::readNl(minlp + "/" + m.name + ".nl", error);
        if (!model) {
            std::printf("%-13s (not read: %s)\n", m.name, error.c_str());
            continue;
        }
        for (const MinlpDiver &d : kMinlpDivers) {
            const First o = oursOnModel(*model, d.rule, nodes);
#if VORANO_PEER_BONMIN
            const First p = bonmin(*model, d.rule, nodes);
            const std::string peer = d.peer;
#else
            const First p;
            const std::string peer = "(no Bonmin)";
#endif
            std::printf("%-13s %-5s %10.3f %9s   %-30s %10.3f %9s\n", m.name, d.tag, o.seconds,
                        gapText(o, m.optimum).c_str(), peer.c_str(), p.seconds, gapText(p, m.optimum).c_str());
        }
    }
    return 0;
}
