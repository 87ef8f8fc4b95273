// Root-LP rows of lift-and-project cuts: on a sample MILP's Clp relaxation,
// k rounds of our lift-and-project cuts (derived at the relaxation's vertex,
// the violated ones added as rows, the LP solved again) beside k rounds of
// Cgl's lift-and-project generator on the same relaxation: the gap closed
// after each round, the cuts added per round and the derivation time.
#pragma once

#include <coin/CglLandP.hpp>
#include <coin/CoinPackedMatrix.hpp>
#include <coin/CoinTime.hpp>
#include <coin/OsiClpSolverInterface.hpp>
#include <coin/OsiCuts.hpp>

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <vector>

#include "core/alloc.h"
#include "core/context.h"
#include "core/instance.h"
#include "cuts/liftproject.h"
#include "vorano.h"

namespace rootlp {

// Each generator gets its own Clp model in rounds(), so its cuts never mix with the other's.
// Within a round the order matters: cuts are derived and their depths measured at the current
// vertex, then they go in as rows and the LP is solved again, which moves that vertex. Added rows
// stay in the model, so later rounds separate from a relaxation that already holds the earlier
// cuts. ourCuts() copies the model into a temporary solver context and hands back dense rows,
// while Cgl works on the Clp model directly. printRows() pairs the two result lists by round.
struct LiftProjectRound {
    double gap_closed;  // (z_k - z_0) / (z_opt - z_0)
    int cuts;           // violated cuts added in the round
    double seconds;     // derivation time of the round
    double depth;       // median depth (violation over the norm) of its cuts
};

// Signed distance from x to the hyperplane a·x = b, positive when x violates a·x <= b. With a =
// (3, 4), b = 5 and x = (1, 1), ax is 7 and the norm 5, so the depth is 0.4. Dividing by the norm
// makes cuts of different scaling comparable; an all-zero row yields 0 instead of a division by
// zero.
inline double cutDepth(const double *a, int n, double b, const double *x)
{
    double ax = 0.0, norm = 0.0;
    for (int j = 0; j < n; ++j) {
        ax += a[j] * x[j];
        norm += a[j] * a[j];
    }
    return norm > 0.0 ? (ax - b) / std::sqrt(norm) : 0.0;
}

// Takes its argument by value because it sorts it, which leaves the caller's order alone. An even
// count averages the two middle values: {1, 3, 4, 10} has h = 2 and gives 3.5. A round without
// cuts gives 0.
inline double medianOf(std::vector<double> v)
{
    if (v.empty()) return 0.0;
    std::sort(v.begin(), v.end());
    const size_t h = v.size() / 2;
    return v.size() % 2 == 1 ? v[h] : 0.5 * (v[h - 1] + v[h]);
}

inline double *instanceCopy(VR_context *vc, const double *v, int64_t n)
{
    void *raw = nullptr;
    // At least one element is requested, so an empty array, such as the row data of a model
    // without rows, never asks for zero bytes.
    vrn_malloc(vc, &raw, static_cast<int64_t>(sizeof(double)) * std::max<int64_t>(n, 1));
    if (n > 0) std::memcpy(raw, v, sizeof(double) * static_cast<size_t>(n));
    return static_cast<double *>(raw);
}
inline int32_t *instanceInts(VR_context *vc, const std::vector<int32_t> &v)
{
    void *raw = nullptr;
    vrn_malloc(vc, &raw, static_cast<int64_t>(sizeof(int32_t)) * std::max<int64_t>(v.size(), 1));
    if (!v.empty()) std::memcpy(raw, v.data(), sizeof(int32_t) * v.size());
    return static_cast<int32_t *>(raw);
}

// Our cuts at the optimal vertex of si's LP: rows (a, b) with a·x <= b
// violated there by more than 1e-6.
inline void ourCuts(const OsiClpSolverInterface &si, std::vector<std::vector<double>> *cutA, std::vector<double> *cutB)
{
    const int n = si.getNumCols(), m = si.getNumRows();
    int32_t rc = 0;
    VR_context *vc = vrn_new_basic(nullptr, nullptr, nullptr, &rc);
    // With no context the output vectors stay as they were, so the caller counts zero cuts and
    // ends its rounds.
    if (vc == nullptr) return;
    vc->num_vars = vc->pre_num_vars = n;
    vc->num_cons = vc->pre_num_cons = m;
    vc->opt.bndrange = 1e20;
    const double *x = si.getColSolution();
    vc->pre_var_lobnds = instanceCopy(vc, si.getColLower(), n);
    vc->pre_var_upbnds = instanceCopy(vc, si.getColUpper(), n);
    vc->pre_x = instanceCopy(vc, x, n);
    std::vector<int32_t> types(n), cons, vars, ctypes(m, VR_CONTYPE_LINEAR), marks(m, 0);
    // Type codes: 2 for a binary column, 1 for another integer column, 0 for a continuous one.
    for (int j = 0; j < n; ++j) types[j] = si.isInteger(j) ? (si.isBinary(j) ? 2 : 1) : 0;
    vc->mip_var_types = instanceInts(vc, types);
    const CoinPackedMatrix *rows = si.getMatrixByRow();
    std::vector<double> vals, lo(si.getRowLower(), si.getRowLower() + m), up(si.getRowUpper(), si.getRowUpper() + m);
    const double *act = si.getRowActivity();
    for (int i = 0; i < m; ++i) {
        const CoinShallowPackedVector r = rows->getVector(i);
        for (int t = 0; t < r.getNumElements(); ++t) {
            // The matrix is passed on as triplets, appended row by row, so cons, vars and vals
            // must grow together to keep their indices aligned.
            cons.push_back(i);
            vars.push_back(r.getIndices()[t]);
            vals.push_back(r.getElements()[t]);
        }
        // Row sides at or beyond 1e20 count as absent and become ±DBL_MAX. This comes before the
        // activity test below, where such a side then lies too far from any ordinary activity to
        // mark the row as tight.
        if (lo[i] <= -1e20) lo[i] = -DBL_MAX;
        if (up[i] >= 1e20) up[i] = DBL_MAX;
        // The tolerance grows with the activity: at an activity of 1000 a row is tight within
        // 1e-4, at 1 or less within 1e-7. Only rows tight at the vertex get LP_ROW_LINEAR.
        const double tol = 1e-7 * std::max(1.0, std::fabs(act[i]));
        marks[i] = std::fabs(act[i] - lo[i]) < tol || std::fabs(act[i] - up[i]) < tol ? LP_ROW_LINEAR : LP_ROW_UNUSED;
    }
    vc->pre_con_lobnds = instanceCopy(vc, lo.data(), m);
    vc->pre_con_upbnds = instanceCopy(vc, up.data(), m);
    vc->pre_con_values = instanceCopy(vc, act, m);
    vc->pre_con_types = instanceInts(vc, ctypes);
    vc->pre_jac_nnz = static_cast<int64_t>(vals.size());
    vc->pre_jac_values = instanceCopy(vc, vals.data(), vc->pre_jac_nnz);
    vc->pre_jac_index_cons = instanceInts(vc, cons);
    vc->pre_jac_index_vars = instanceInts(vc, vars);
    vc->opt.maxtime_cpu = vc->opt.maxtime_real = 1e8;
    // rel borrows x from si and marks from this function, so both must stay alive and si unchanged
    // until the derivation returns.
    const LiftProjectRelaxation rel{1, x, marks.data()};
    postprocess_LiftProjectF(vc, rel);
    for (int k = 0; k < vc->num_liftproject_cuts; ++k) {
        // The cuts lie one after another as dense rows of n coefficients; the cast makes the
        // offset a 64-bit product, which k * n in int could overflow.
        const double *a = vc->liftproject_cut_rows + static_cast<int64_t>(k) * n;
        const double b = vc->liftproject_cut_rhs[k];
        double ax = 0.0;
        for (int j = 0; j < n; ++j) ax += a[j] * x[j];
        // The threshold scales with the right-hand side: for b = 100 a cut must be violated by
        // more than 1e-4 to be kept.
        if (ax - b <= 1e-6 * std::max(1.0, std::fabs(b))) continue;
        // The coefficients are copied out because the arrays they come from belong to vc, which is
        // released below.
        cutA->emplace_back(a, a + n);
        cutB->push_back(b);
    }
    VRN_free(&vc);
}

// Turns each dense cut into a sparse row with no lower side and b as its upper side, leaving out
// exact zeros. The model changes here, so anything that needs the old vertex must be read before
// this call.
inline void addRows(OsiClpSolverInterface &si, const std::vector<std::vector<double>> &cutA,
                    const std::vector<double> &cutB)
{
    for (size_t c = 0; c < cutA.size(); ++c) {
        std::vector<int> idx;
        std::vector<double> val;
        for (size_t j = 0; j < cutA[c].size(); ++j)
            if (cutA[c][j] != 0.0) {
                idx.push_back(static_cast<int>(j));
                val.push_back(cutA[c][j]);
            }
        si.addRow(static_cast<int>(idx.size()), idx.data(), val.data(), -si.getInfinity(), cutB[c]);
    }
}

// With z0 = 100, zOpt = 120 and z = 105 the result is 0.25. When the first relaxation already
// reaches the optimum there is no gap to divide by, and it counts as fully closed.
inline double gapClosed(double z, double z0, double zOpt)
{
    return std::fabs(zOpt - z0) > 1e-9 ? (z - z0) / (zOpt - z0) : 1.0;
}

// k rounds on the relaxation read from mps (ours when cgl is false).
inline std::vector<LiftProjectRound> rounds(const char *mps, double zOpt, int k, bool cgl)
{
    std::vector<LiftProjectRound> out;
    OsiClpSolverInterface si;
    si.messageHandler()->setLogLevel(0);
    // An unreadable file or a first LP not solved to optimality gives an empty list, which
    // printRows() shows as dashes if the other list has rounds.
    if (si.readMps(mps, "") != 0) return out;
    si.initialSolve();
    if (!si.isProvenOptimal()) return out;
    // The bound before any cut stays the reference for all rounds, so the gap closed is
    // cumulative, not per round.
    const double z0 = si.getObjValue();
    for (int r = 0; r < k; ++r) {
        const double t0 = CoinCpuTime();
        int added = 0;
        if (cgl) {
            CglLandP landp;
            OsiCuts cs;
            landp.generateCuts(si, cs);
            const double *x = si.getColSolution();
            const int n = si.getNumCols();
            OsiCuts keep;
            std::vector<double> depths;
            for (int c = 0; c < cs.sizeRowCuts(); ++c) {
                const OsiRowCut &rc = cs.rowCut(c);
                // This test is on the absolute violation, whereas ourCuts() scales its threshold
                // with the right-hand side.
                if (rc.violated(x) <= 1e-6) continue;
                keep.insert(rc);
                std::vector<double> a(n, 0.0);
                for (int t = 0; t < rc.row().getNumElements(); ++t)
                    a[rc.row().getIndices()[t]] = rc.row().getElements()[t];
                // A Cgl cut may have an upper side, a lower side or both. The lower side lb <= a·x
                // is measured as -a·x <= -lb, hence the sign flip, and the deeper side counts.
                // Starting from -HUGE_VAL lets the lower side win when there is no upper one.
                double d = rc.ub() < 1e20 ? cutDepth(a.data(), n, rc.ub(), x) : -HUGE_VAL;
                if (rc.lb() > -1e20) {
                    for (double &v : a) v = -v;
                    d = std::max(d, cutDepth(a.data(), n, -rc.lb(), x));
                }
                depths.push_back(d);
            }
            added = keep.sizeRowCuts();
            // The time covers generation, filtering and the depths, but not the LP solve that
            // follows.
            const double t1 = CoinCpuTime();
            si.applyCuts(keep);
            si.resolve();
            out.push_back({gapClosed(si.getObjValue(), z0, zOpt), added, t1 - t0, medianOf(depths)});
        } else {
            std::vector<std::vector<double>> cutA;
            std::vector<double> cutB;
            ourCuts(si, &cutA, &cutB);
            added = static_cast<int>(cutB.size());
            // The clock stops before the depths are computed; the time includes copying the
            // relaxation into the context and filtering the cuts.
            const double t1 = CoinCpuTime();
            std::vector<double> depths;
            for (size_t c = 0; c < cutB.size(); ++c)
                depths.push_back(cutDepth(cutA[c].data(), si.getNumCols(), cutB[c], si.getColSolution()));
            addRows(si, cutA, cutB);
            si.resolve();
            out.push_back({gapClosed(si.getObjValue(), z0, zOpt), added, t1 - t0, medianOf(depths)});
        }
        // The round is recorded before this test, so a list can end with a round of zero cuts.
        // Without new rows the vertex would not move and further rounds would repeat the same
        // work.
        if (!si.isProvenOptimal() || added == 0) break;
    }
    return out;
}

// The table rows of one sample: one line per round, ours beside Cgl's.
inline void printRows(std::FILE *out, const char *name, const char *mps, double zOpt, int k)
{
    const std::vector<LiftProjectRound> ours = rounds(mps, zOpt, k, false);
    const std::vector<LiftProjectRound> theirs = rounds(mps, zOpt, k, true);
    const size_t lines = std::max(ours.size(), theirs.size());
    // The two lists may differ in length, as either generator can stop early; the shorter one is
    // filled with dashes.
    for (size_t r = 0; r < lines; ++r) {
        std::fprintf(out, "%-8s L&P  %2zu", name, r + 1);
        if (r < ours.size())
            std::fprintf(out, " | %7.4f %5d %8.3f %7.4f", ours[r].gap_closed, ours[r].cuts, ours[r].seconds,
                         ours[r].depth);
        else
            std::fprintf(out, " | %7s %5s %8s %7s", "-", "-", "-", "-");
        if (r < theirs.size())
            std::fprintf(out, " | %7.4f %5d %8.3f %7.4f", theirs[r].gap_closed, theirs[r].cuts, theirs[r].seconds,
                         theirs[r].depth);
        else
            std::fprintf(out, " | %7s %5s %8s %7s", "-", "-", "-", "-");
        // The ratio needs both rounds and a nonzero gap closed by Cgl to divide by; otherwise the
        // column is left out.
        if (r < ours.size() && r < theirs.size() && theirs[r].gap_closed > 1e-9)
            std::fprintf(out, " | %6.3f", ours[r].gap_closed / theirs[r].gap_closed);
        std::fprintf(out, "\n");
    }
}

}  // namespace rootlp
