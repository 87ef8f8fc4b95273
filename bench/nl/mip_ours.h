// What both groups of the mixed-integer benchmark (MINLPLib .nl files and
// MIPLIB MPS files) share about our runs: the method and thread settings
// of one run, the claim a return code makes, the extra command-line flags,
// and the geometric mean of time ratios.
#pragma once

#include <omp.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "collection.h"
#include "mip/bb.h"
#include "vorano.h"

namespace nlbench {

// Our serial branch and bound, a mip_method value no keyword names and that
// the option check resets: a run reaches it through the instance word
// (mip/bb.h). kSerialBbStrong is the same method with strong branching
// (mip_branchrule 3), a benchmark name only.
constexpr int kSerialBb = 4;
constexpr int kSerialBbStrong = 40;
inline bool isSerialBb(int method) { return method == kSerialBb || method == kSerialBbStrong; }

inline std::vector<int> intList(const std::string &s)
{
    std::vector<int> out;
    for (const std::string &item : splitList(s)) out.push_back(std::atoi(item.c_str()));
    return out;
}

// One variant of each of our methods: options beyond --set, and the thread
// count of its tree search.
struct OurVariant {
    std::vector<std::pair<std::string, std::string>> set;
    int threads = 1;
    std::string suffix;  // for the solver's label
};

// --series name=v1,v2,... (repeatable: every combination) and
// --our-threads 1,2,4,8; without either, one variant at one thread.
struct SeriesFlags {
    std::vector<std::pair<std::string, std::vector<std::string>>> series;
    std::vector<int> threads;
};

inline std::vector<OurVariant> ourVariants(const SeriesFlags &f)
{
    std::vector<OurVariant> out(1);
    for (const auto &[name, values] : f.series) {
        std::vector<OurVariant> next;
        for (const OurVariant &v : out)
            for (const std::string &value : values) {
                OurVariant w = v;
                w.set.emplace_back(name, value);
                w.suffix += " " + name + "=" + value;
                next.push_back(w);
            }
        out = next;
    }
    if (f.threads.empty()) return out;
    std::vector<OurVariant> next;
    for (const OurVariant &v : out)
        for (int t : f.threads) {
            OurVariant w = v;
            w.threads = std::max(1, t);
            w.suffix += " t" + std::to_string(w.threads);
            next.push_back(w);
        }
    return next;
}

// The run settings of a variant: its options after those of --set.
inline RunSettings withVariant(const RunSettings &s, const OurVariant &v)
{
    RunSettings out = s;
    out.ours.insert(out.ours.end(), v.set.begin(), v.set.end());
    return out;
}

// The flags beyond RunSettings: which of our methods run (mip_method
// values, VR_MIP_METHOD_*), the MPS folder, the thread counts of the
// speed-up runs, and the variants each of our methods runs in.
struct MipBenchFlags {
    std::vector<int> methods = {VR_MIP_METHOD_BB, VR_MIP_METHOD_HQG, VR_MIP_METHOD_MISQP, kSerialBb, kSerialBbStrong};
    std::string milpDir;
    std::vector<int> threads = {1, 2, 4, 8};
    SeriesFlags series;
    std::vector<OurVariant> variants = {OurVariant{}};
    // The MIPLIB group: the threads of our runs without --our-threads (the
    // peer's stay one), and whether the branch and bound also runs without
    // cuts beside itself.
    int milpThreads = 1;
    bool cutsBeside = true;
    // Debian's sample MILPs (coinor-libcoinutils-dev).
    std::string sampleDir = "/usr/share/coin/Data/Sample";
};

inline MipBenchFlags parseMipBenchFlags(int argc, char **argv)
{
    MipBenchFlags f;
    if (const char *d = std::getenv("VORANO_BENCH_MILP_DIR")) f.milpDir = d;
    for (int a = 1; a + 1 < argc; ++a) {
        const std::string arg = argv[a];
        if (arg == "--methods")
            f.methods = intList(argv[++a]);
        else if (arg == "--milp-dir")
            f.milpDir = argv[++a];
        else if (arg == "--threads")
            f.threads = intList(argv[++a]);
        else if (arg == "--series") {
            const std::string kv = argv[++a];
            const size_t eq = kv.find('=');
            if (eq != std::string::npos) f.series.series.emplace_back(kv.substr(0, eq), splitList(kv.substr(eq + 1)));
        } else if (arg == "--our-threads")
            f.series.threads = intList(argv[++a]);
        else if (arg == "--sample-dir")
            f.sampleDir = argv[++a];
        else if (arg == "--milp-threads")
            f.milpThreads = std::max(1, std::atoi(argv[++a]));
    }
    for (int a = 1; a < argc; ++a)
        if (std::string(argv[a]) == "--no-cuts-beside") f.cutsBeside = false;
    return f;
}

inline const char *methodName(int method)
{
    switch (method) {
    case VR_MIP_METHOD_BB: return "m1-BB";
    case VR_MIP_METHOD_HQG: return "m2-HQG";
    case VR_MIP_METHOD_MISQP: return "m3-MISQP";
    case kSerialBb: return "m4-SBB";
    case kSerialBbStrong: return "m4-SBB-sb";
    }
    return "m?";
}

// The claim of our return code. A refused method (-521: not in this build)
// is "not-built", and has no point to judge.
inline const char *ourMipClaim(int rc)
{
    if (rc == VR_RC_OPTIMAL || rc == VR_RC_NEAR_OPT) return "optimal";
    if (rc == VR_RC_BAD_PARAMINPUT) return "not-built";
    if (rc == VR_RC_MIP_EXH_FEAS) return "exhausted";
    if (rc == VR_RC_MIP_EXH_INFEAS || (rc <= VR_RC_INFEASIBLE && rc >= VR_RC_INFEAS_VAR_BOUNDS)) return "infeasible";
    if (rc <= VR_RC_FEAS_XTOL && rc > VR_RC_INFEASIBLE) return "feasible";
    if (rc <= -300 && rc > -400) return "unbounded";
    if (rc <= -400 && rc > -410) return "limit-feas";
    if (rc <= -410 && rc > -500) return "limit";
    return "error";
}

inline int quietPuts(const char *, void *) { return 0; }
inline int printPuts(const char *text, void *)
{
    std::fputs(text, stdout);
    return static_cast<int>(std::strlen(text));
}

// One run of ours: the method, its time limit, `threads` for the tree
// search (the program runs on one OpenMP thread a run; a speed-up run
// widens the team it may use), then --set and the option file.
inline void configureOurMip(VR_context *vc, const RunSettings &s, int method, int threads)
{
    VR_set_puts_callback(vc, s.verbose ? printPuts : quietPuts, nullptr);
    if (!s.verbose) VR_set_int_param_by_name(vc, "outlev", 0);
    if (isSerialBb(method)) {
        MINLPuseSerialBranchAndBound(vc, 1);
        if (method == kSerialBbStrong) VR_set_int_param(vc, VR_PARAM_MIP_BRANCHRULE, VR_MIP_BRANCH_STRONG);
    } else {
        VR_set_int_param(vc, VR_PARAM_MIP_METHOD, method);
    }
    VR_set_int_param(vc, VR_PARAM_MIP_NUMTHREADS, threads);
    omp_set_num_threads(threads);
    VR_set_double_param_by_name(vc, "maxtime_real", s.timeLimit);
    VR_set_double_param_by_name(vc, "mip_maxtime_real", s.timeLimit);
    applyOurSettings(vc, s);
}

// The figures of a finished run of ours: nodes, subproblem solves, and the
// point unless the method was refused.
struct OurMipFigures {
    int nodes = 0, solves = 0;
    double reported = NAN;
    std::vector<double> x;
};

inline OurMipFigures readOurMipFigures(VR_context *vc, int rc, int n)
{
    OurMipFigures f;
    if (rc == VR_RC_BAD_PARAMINPUT) return f;
    f.x.assign(static_cast<size_t>(n), NAN);
    VR_get_var_primal_values_all(vc, f.x.data());
    VR_get_obj_value(vc, &f.reported);
    VR_get_mip_number_nodes(vc, &f.nodes);
    VR_get_mip_number_solves(vc, &f.solves);
    return f;
}

// Geometric mean of ratios, each time floored at a millisecond; NaN for
// none.
struct RatioMean {
    double logSum = 0.0;
    int count = 0;
    void add(double ours, double theirs)
    {
        logSum += std::log(std::max(ours, 1e-3) / std::max(theirs, 1e-3));
        ++count;
    }
    double mean() const { return count > 0 ? std::exp(logSum / count) : NAN; }
};

}  // namespace nlbench
