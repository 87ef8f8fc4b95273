// The root-LP tables of the Gomory mixed-integer and the lift-and-project
// cuts. Gomory: on the four sample
// MILPs of Debian's CoinUtils data (p0033, p0201, p0548, lseu), k rounds of
// cuts on the same Clp relaxation, ours (the active-set LP on Clp with the
// simplex-path derivation) beside Cgl's GMI generator: per round the cuts
// added, the LP bound, the gap closed ((z_k - z_0) / (z* - z_0), z* the
// published optimum) and the derivation time. Both methods' cuts go into an
// Osi/Clp copy of the problem whose resolve gives the bound, so the bounds
// are measured alike. One run; the last lines give the ratios of the gap
// closed after k rounds. Lift-and-project: on the same samples, rounds of
// our cuts beside Cgl's lift-and-project generator on the same relaxation
// (root_lp_liftproject.h), with the median depth of each round's cuts.
// Usage: bench_gomory_root [--rounds K] [--landp-rounds K] [--data DIR]
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#if VORANO_PEER_CGL
#include <coin/CglGMI.hpp>
#include <coin/CoinPackedMatrix.hpp>
#include <coin/OsiClpSolverInterface.hpp>
#include <coin/OsiCuts.hpp>

#include "root_lp_liftproject.h"
#endif

#include "active/gmi_simplex.h"
#include "core/alloc.h"
#include "core/context.h"
#include "eval/gmi_cuts.h"
#include "vorano.h"

#if VORANO_PEER_CGL
namespace {

struct Sample {
    const char *name;
    double optimum;
};
constexpr Sample kSamples[] = {{"p0033", 3089}, {"p0201", 7615}, {"p0548", 8691}, {"lseu", 1120}};

double secondsSince(std::chrono::steady_clock::time_point t0)
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

double big(double v) { return v >= 1e30 ? 1e20 : v <= -1e30 ? -1e20 : v; }

// The current LP of si as an instance of ours with the integer types set by
// hand and the Gomory request on; the caller frees it.
VR_context *instanceOf(const OsiClpSolverInterface &si)
{
    VR_context *vc = nullptr;
    if (VR_new(&vc) != 0) return nullptr;
    const int n = si.getNumCols(), m = si.getNumRows();
    VR_set_int_param(vc, VR_PARAM_OUTLEV, VR_OUTLEV_NONE);
    VR_set_int_param(vc, VR_PARAM_ALGORITHM, VR_ALG_ACT_CG);
    VR_set_int_param(vc, VR_PARAM_PRESOLVE, VR_PRESOLVE_NO);
    VR_add_vars(vc, n, nullptr);
    std::vector<double> lo(n), up(n), rlo(m), rup(m);
    for (int j = 0; j < n; ++j) {
        lo[j] = big(si.getColLower()[j]);
        up[j] = big(si.getColUpper()[j]);
    }
    VR_set_var_lobnds_all(vc, lo.data());
    VR_set_var_upbnds_all(vc, up.data());
    VR_add_cons(vc, m, nullptr);
    for (int i = 0; i < m; ++i) {
        rlo[i] = big(si.getRowLower()[i]);
        rup[i] = big(si.getRowUpper()[i]);
    }
    VR_set_con_lobnds_all(vc, rlo.data());
    VR_set_con_upbnds_all(vc, rup.data());
    const CoinPackedMatrix *rows = si.getMatrixByRow();
    std::vector<int> ri, ci;
    std::vector<double> v;
    for (int i = 0; i < m; ++i) {
        const CoinShallowPackedVector r = rows->getVector(i);
        for (int t = 0; t < r.getNumElements(); ++t) {
            ri.push_back(i);
            ci.push_back(r.getIndices()[t]);
            v.push_back(r.getElements()[t]);
        }
    }
    VR_add_con_linear_struct(vc, static_cast<int64_t>(v.size()), ri.data(), ci.data(), v.data());
    std::vector<int> all(n);
    for (int j = 0; j < n; ++j) all[j] = j;
    VR_add_obj_linear_struct(vc, n, all.data(), si.getObjCoefficients());
    VR_set_obj_goal(vc, VR_OBJGOAL_MINIMIZE);
    vrn_malloc_int(vc, &vc->mip_var_types, n);
    for (int j = 0; j < n; ++j) vc->mip_var_types[j] = si.isInteger(j) ? (lo[j] == 0 && up[j] == 1 ? 2 : 1) : 0;
    vc->gmi_cuts_wanted = 1;
    vc->sub_reuse_setup = 1;
    return vc;
}

// One round of our cuts into si: the count added and the derivation's time.
int ourRound(OsiClpSolverInterface &si, double *seconds)
{
    *seconds = 0.0;
    VR_context *vc = instanceOf(si);
    if (vc == nullptr) return 0;
    int added = 0;
    if (VR_solve(vc) == 0 && vc->gmi_cuts_status == 0) {
        // The derivation again on the kept tableau, timed on its own.
        const auto t0 = std::chrono::steady_clock::now();
        simplexPostprocess_GGMI(vc);
        *seconds = secondsSince(t0);
        const CutStoreView cuts = cutStoreView(vc, VRN_CUTSTORE_GOMORY);
        OsiCuts osi;
        for (int k = 0; k < cuts.count; ++k) {
            const double *a = cuts.rows + static_cast<int64_t>(k) * cuts.width;
            CoinPackedVector row;
            for (int j = 0; j < cuts.width; ++j)
                if (std::fabs(a[j]) > 0x1p-52) row.insert(j, a[j]);
            OsiRowCut rc;
            rc.setRow(row);
            rc.setLb(-si.getInfinity());
            rc.setUb(cuts.rhs[k]);
            osi.insert(rc);
        }
        added = osi.sizeRowCuts();
        si.applyCuts(osi);
    }
    VR_free(&vc);
    return added;
}

int cglRound(OsiClpSolverInterface &si, double *seconds)
{
    CglGMI gmi;
    OsiCuts cuts;
    const auto t0 = std::chrono::steady_clock::now();
    gmi.generateCuts(si, cuts);
    *seconds = secondsSince(t0);
    si.applyCuts(cuts);
    return cuts.sizeRowCuts();
}

}  // namespace

int main(int argc, char **argv)
{
    int rounds = 5, landpRounds = 3;
    std::string dir = "/usr/share/coin/Data/Sample";
    for (int i = 1; i + 1 < argc; ++i) {
        if (std::strcmp(argv[i], "--rounds") == 0)
            rounds = std::atoi(argv[++i]);
        else if (std::strcmp(argv[i], "--landp-rounds") == 0)
            landpRounds = std::atoi(argv[++i]);
        else if (std::strcmp(argv[i], "--data") == 0)
            dir = argv[++i];
    }
    std::printf("Root LP, %d rounds of Gomory mixed-integer cuts on the same Clp relaxation\n", rounds);
    std::printf("%-6s %-6s %5s %6s %14s %8s %10s\n", "model", "method", "round", "cuts", "LP bound", "gap %",
                "derive ms");
    std::vector<double> ratios;
    for (const Sample &s : kSamples) {
        double closed[2] = {0.0, 0.0};
        for (int method = 0; method < 2; ++method) {
            OsiClpSolverInterface si;
            si.messageHandler()->setLogLevel(0);
            if (si.readMps((dir + "/" + s.name).c_str(), "mps") != 0) {
                std::printf("%-6s cannot be read\n", s.name);
                break;
            }
            si.initialSolve();
            const double z0 = si.getObjValue();
            std::printf("%-6s %-6s %5d %6s %14.4f %8.2f %10s\n", s.name, method ? "CglGMI" : "ours", 0, "-", z0, 0.0,
                        "-");
            for (int k = 1; k <= rounds && si.isProvenOptimal(); ++k) {
                double seconds = 0.0;
                const int cuts = method ? cglRound(si, &seconds) : ourRound(si, &seconds);
                si.resolve();
                if (!si.isProvenOptimal()) break;
                const double z = si.getObjValue();
                closed[method] = 100.0 * (z - z0) / (s.optimum - z0);
                std::printf("%-6s %-6s %5d %6d %14.4f %8.2f %10.3f\n", s.name, method ? "CglGMI" : "ours", k, cuts, z,
                            closed[method], 1e3 * seconds);
                if (cuts == 0) break;
            }
        }
        std::printf("%-6s gap closed ours / CglGMI: %.3f\n", s.name, closed[1] > 0 ? closed[0] / closed[1] : 0.0);
    }
    std::printf("\nRoot LP, %d rounds of lift-and-project cuts on the same Clp relaxation\n", landpRounds);
    std::printf("%-8s %-4s %2s | %-30s | %-30s | %s\n", "problem", "cuts", "k", "ours: gap  cuts  sec  depth",
                "Cgl: gap  cuts  sec  depth", "gap ratio");
    for (const Sample &s : kSamples) {
        const std::string mps = dir + "/" + s.name + ".mps";
        rootlp::printRows(stdout, s.name, mps.c_str(), s.optimum, landpRounds);
    }
    return 0;
}
#else
int main()
{
    std::printf("bench_gomory_root: Cgl is not available; nothing to compare.\n");
    return 0;
}
#endif
