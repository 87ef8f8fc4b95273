// Gomory mixed-integer cuts from the simplex tableau (see gmi_simplex.h).
//
// A tableau row, taken with its slack part over one activity column per row
// (r_i = a_i.x, between the row's bounds), is an identity that every point
// of the LP satisfies; the cut is derived over the LP's columns and the
// activity columns (eval/gmi_cuts.h, each moved onto a finite bound: a row
// with only an upper bound moves onto that), and the activities are then
// replaced by their rows. The elastic columns an LP may carry are zero at
// every point of the problem itself, so their terms are left out.
#include "active/gmi_simplex.h"

#include <algorithm>
#include <cmath>

#include "core/alloc.h"
#include "core/context.h"
#include "core/util_work.h"
#include "eval/gmi_cuts.h"
#include "linalg/clp_layer.h"

using namespace vrnclp;

namespace {

// Results of simplexPostprocess_GGMI.
enum : int { kProcessed = 0, kNoCandidate = -1, kNotApplicable = 2 };
// Slack between the LP's column bounds and the variables' bounds.
constexpr double kBoundTol = 1e-9;

double bound(double v, double inf) { return std::fabs(v) >= inf ? std::copysign(inf, v) : v; }

// The LP's columns reach the variables' bounds: cuts valid for the LP are
// valid for the problem.
bool columnsRelaxVariables(const VR_context *vc, const double *colLo, const double *colUp)
{
    const double inf = vc->opt.bndrange;
    for (int32_t j = 0; j < vc->pre_num_vars; ++j) {
        const double lo = vc->pre_var_lobnds[j], up = vc->pre_var_upbnds[j];
        if (colLo[j] > -inf && colLo[j] > lo + kBoundTol * std::max(1.0, std::fabs(lo))) return false;
        if (colUp[j] < inf && colUp[j] < up - kBoundTol * std::max(1.0, std::fabs(up))) return false;
    }
    return true;
}

}  // namespace

int generateCutPre_GGMI(VR_context *vc, const GmiLpMatrix &lp, const double *row, const GmiColumns &columns,
                        double *cut, double basic_value, double *rhs)
{
    if (gmiRowCut(lp.cols + lp.rows, row, basic_value, columns, vc->opt.bndrange, cut, rhs) != 0) return 1;
    // r_i = a_i.x: the activity columns' terms go onto the LP's columns.
    const double *onRows = cut + lp.cols;
    for (int32_t j = 0; j < lp.cols; ++j) {
        const int begin = lp.starts[j], end = begin + lp.lengths[j];
        for (int k = begin; k < end; ++k) cut[j] += lp.values[k] * onRows[lp.index[k]];
    }
    return 0;
}

int simplexPostprocess_GGMI(VR_context *vc)
{
    Clp_Simplex *model = vc->clp_model;
    if (!vc->is_lp || vc->opt.act_lpsolver != VR_ACT_LPSOLVER_INTERNAL || model == nullptr) return kNotApplicable;
    if (Clp_status(model) != 0 || !model->tableauKept) return kNotApplicable;
    if (gmiUserScaling(vc)) return kNoCandidate;
    GmiLpMatrix lp;
    lp.cols = Clp_getNumCols(model);
    lp.rows = Clp_getNumRows(model);
    const int32_t n = vc->pre_num_vars, width = lp.cols + lp.rows;
    lp.starts = Clp_getVectorStarts(model);
    lp.lengths = Clp_getVectorLengths(model);
    lp.index = Clp_getIndices(model);
    lp.values = Clp_getElements(model);
    if (lp.cols < n || (lp.cols > 0 && (lp.starts == nullptr || lp.lengths == nullptr))) return kNotApplicable;
    const double *colLo = Clp_getColLower(model), *colUp = Clp_getColUpper(model);
    const double *rowLo = Clp_getRowLower(model), *rowUp = Clp_getRowUpper(model);
    if (!columnsRelaxVariables(vc, colLo, colUp)) return kNotApplicable;

    VrnWork<int32_t> basics(vc, lp.rows), types(vc, n), integral(vc, width), candidates(vc, lp.rows);
    if (lp.rows > 0 && !Clp_getBasics(model, basics.data())) return kNotApplicable;
    gmiSolverTypes(vc, types.data());
    const double *x = Clp_getColSolution(model);
    int32_t count = 0;
    for (int32_t r = 0; r < lp.rows; ++r) {
        const int32_t b = basics[r];
        if (b < 0 || b >= n || types[b] == VRN_VARTYPE_CONTINUOUS || !gmiFractional(x[b])) continue;
        candidates[count++] = r;
    }
    if (count == 0) return kNoCandidate;
    cutStoreReserve(vc, VRN_CUTSTORE_GOMORY, count);

    // The columns and the full point: the LP's columns, then the activities.
    const double inf = vc->opt.bndrange;
    VrnWork<double> lo(vc, width), up(vc, width), full(vc, width), row(vc, width), cut(vc, width);
    for (int32_t j = 0; j < lp.cols; ++j) {
        lo[j] = bound(colLo[j], inf);
        up[j] = bound(colUp[j], inf);
        integral[j] = j < n && types[j] != VRN_VARTYPE_CONTINUOUS;
        full[j] = x[j];
        const int begin = lp.starts[j], end = begin + lp.lengths[j];
        for (int k = begin; k < end; ++k) full[lp.cols + lp.index[k]] += lp.values[k] * x[j];
    }
    for (int32_t i = 0; i < lp.rows; ++i) {
        lo[lp.cols + i] = bound(rowLo[i], inf);
        up[lp.cols + i] = bound(rowUp[i], inf);
    }
    const GmiColumns columns{lo.data(), up.data(), integral.data(), full.data()};
    for (int32_t c = 0; c < count; ++c) {
        double *z = row.data(), *slack = row.data() + lp.cols;
        if (!Clp_getBInvARow(model, candidates[c], z, slack)) return kNotApplicable;
        double value = 0.0;
        for (int32_t i = 0; i < lp.rows; ++i) slack[i] = -slack[i];
        for (int32_t j = 0; j < width; ++j) value += row[j] * full[j];
        double rhs = 0.0;
        if (generateCutPre_GGMI(vc, lp, row.data(), columns, cut.data(), value, &rhs) != 0) continue;
        if (sparsify_GGMI(vc, cut.data(), &rhs) != 0) continue;
        cutStoreAppend(vc, VRN_CUTSTORE_GOMORY, cut.data(), rhs);
    }
    return kProcessed;
}

bool gmiSimplexWanted(const VR_context *vc)
{
    return vc->is_lp && vc->gmi_cuts_wanted && vc->sub_reuse_setup && vc->opt.act_lpsolver == VR_ACT_LPSOLVER_INTERNAL;
}

void gmiSimplexAfterSolve(VR_context *vc, Clp_Simplex *model, bool solved)
{
    // Clp's solves from scratch drop their work areas whatever the option
    // says: a dual pass from the optimal basis (no pivots) factors it again
    // and keeps it. The driver has taken its results already.
    if (solved && !model->tableauKept) {
        const int rc = Clp_dual(model, 0);
        if (rc == kOutOfMemory) {
            Clp_setStartFinishOption(model, 0);
            vrn_unwind(vc, VR_RC_OUT_OF_MEMORY);
        }
    }
    vc->gmi_cuts_status = solved ? simplexPostprocess_GGMI(vc) : kNotApplicable;
    Clp_setStartFinishOption(model, 0);
}
