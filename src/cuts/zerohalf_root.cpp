// Zero-half cuts at the root: single rows of the user's linear constraints
// whose coefficients are all even and whose right-hand side is odd, after
// division by their common divisor, give half the row with the right-hand
// side rounded down.
#include <algorithm>
#include <cmath>

#include "core/context.h"
#include "core/util_compare.h"
#include "cuts/knapsack_internal.h"
#include "cuts/lincons.h"
#include "cuts/pool.h"
#include "cuts/separation.h"
#include "cuts/zerohalf.h"

namespace {

// Scans the Jacobian twice: the first pass counts each linear row's terms and rejects the row at a
// term that is not an integral coefficient on an integer variable, the second packs the selected
// rows into compressed arrays. Each finite side of such a row is then scaled, tested for parity
// and halved, and a resulting cut goes to the root node. Rounding down is valid only because the
// left-hand side takes integer values, so the first pass must finish before a cut is built.
constexpr double kIntegralTol = 1e-15;
constexpr double kEps = 2.220446049250313e-16;
constexpr int kMostRows = 10000;

// Without a type array no variable counts as integer, so the scan rejects every linear row that
// has terms.
bool integerVar(const VR_context *vc, int j)
{
    const int type = vc->var_types != nullptr ? vc->var_types[j] : 0;
    return type == 1 || type == 2;
}

}  // namespace

// terms_per_row is indexed by the constraint number row, but starts by the row's place k among the
// selected ones. For 6x + 12y <= 9 the divisor 3 gives 2x + 4y <= 3, and halving gives x + 2y <=
// 1. The side >= 9 is negated first and ends as -x - 2y <= -2.
int generateZhCUT(VR_context *vc, MinlpLinConsType *lc, int, FILE *, const int *terms_per_row, const int *vars,
                  const double *values, const int *starts, int side, int row, int k)
{
    const int nnz = terms_per_row[row];
    const int *rowVars = vars + starts[k];
    const double *rowValues = values + starts[k];
    // The row's terms alone: its constant moves into the bound.
    const double constant = vc->con_constants != nullptr ? vc->con_constants[row] : 0.0;
    const bool lowerSide = side == 1;
    CutsArray<double> coefs;
    cutsResize(vc, &coefs.p, nnz + 1);
    for (int t = 0; t < nnz; ++t) coefs.p[t] = lowerSide ? -rowValues[t] : rowValues[t];
    double rhs = lowerSide ? std::ceil(-(vc->con_lobnds[row] - constant)) : std::ceil(vc->con_upbnds[row] - constant);
    // The bound joins the divisor search so that dividing by g keeps it an integer, as the parity
    // test needs.
    coefs.p[nnz] = rhs;
    const double g = findGCD(coefs.p, nnz + 1);
    if (g > 1.0) {
        for (int t = 0; t < nnz; ++t) coefs.p[t] /= g;
        rhs /= g;
    }
    if (!(std::fabs(std::fmod(rhs, 2.0)) > kEps)) return 0;
    bool anyNonzero = false;
    for (int t = 0; t < nnz; ++t) {
        if (!(std::fabs(std::fmod(coefs.p[t], 2.0)) < kEps)) return 0;
        coefs.p[t] /= 2.0;
        anyNonzero = anyNonzero || coefs.p[t] != 0.0;
    }
    // Stored zeros pass the even test, so a row made only of them stops here instead of giving a
    // cut without terms.
    if (!anyNonzero) return 0;
    addCutToRootNode(vc, lc, MINLP_CUT_ZEROHALF, nnz, 0, const_cast<int *>(rowVars), std::floor(rhs / 2.0),
                     coefs.p);
    return 1;
}

void CUTSaddZeroHalf(VR_context *vc, const double *jacobian_values, int debug, FILE *debug_file,
                     MinlpLinConsType *lc, int *examined, int *cuts)
{
    *examined = 0;
    *cuts = 0;
    const int m = vc->num_cons;
    if (m <= 0 || vc->con_types == nullptr) return;
    const double B = vc->opt.bndrange;
    // Per constraint: -1 rejected, else the admissible terms seen.
    CutsArray<int32_t> state, position;
    cutsResize(vc, &state.p, m);
    for (int64_t q = 0; q < vc->jac_nnz; ++q) {
        if ((q & 1023) == 0 && cutsMipTimeUp(vc)) return;
        const int c = vc->jac_index_cons[q];
        if (vc->con_types[c] != 1 || state.p[c] < 0) continue;
        int32_t unused = 0;
        const bool admissible =
            integerVar(vc, vc->jac_index_vars[q]) && isNumberIntegral(&unused, kIntegralTol, jacobian_values[q]) != 0;
        state.p[c] = admissible ? state.p[c] + 1 : -1;
    }
    cutsResize(vc, &position.p, m);
    std::fill(position.p, position.p + m, -1);
    int selected = 0, terms = 0;
    // Rows of other types and rows without terms still hold 0 and are passed over; rows beyond the
    // cap keep position -1, which the second pass skips.
    for (int c = 0; c < m && selected < kMostRows; ++c)
        if (state.p[c] > 0) {
            position.p[c] = selected++;
            terms += state.p[c];
        }
    if (selected == 0) return;
    *examined = selected;

    // The selected rows' terms in Jacobian order, at their nearest integers.
    CutsArray<int32_t> rows, starts, filled, vars;
    CutsArray<double> values;
    cutsResize(vc, &rows.p, selected);
    cutsResize(vc, &starts.p, selected);
    cutsResize(vc, &filled.p, selected);
    cutsResize(vc, &vars.p, std::max(terms, 1));
    cutsResize(vc, &values.p, std::max(terms, 1));
    // Starts are running sums of the term counts: selected rows with 3 and 2 terms start at 0 and
    // 3.
    for (int c = 0, at = 0; c < m; ++c)
        if (position.p[c] >= 0) {
            rows.p[position.p[c]] = c;
            starts.p[position.p[c]] = at;
            at += state.p[c];
        }
    for (int64_t q = 0; q < vc->jac_nnz; ++q) {
        if ((q & 1023) == 0 && cutsMipTimeUp(vc)) return;
        const int k = position.p[vc->jac_index_cons[q]];
        if (k < 0) continue;
        const int at = starts.p[k] + filled.p[k]++;
        vars.p[at] = vc->jac_index_vars[q];
        values.p[at] = std::nearbyint(jacobian_values[q]);
    }

    CutSepStats *stats = cutSepStatsOf(vc, MINLP_CUT_ZEROHALF);
    const int before = MIPLCgetM(lc);
    for (int k = 0; k < selected; ++k) {
        // A time limit keeps what was derived, counted.
        if (cutsMipTimeUp(vc)) break;
        const int c = rows.p[k];
        if (vc->con_lobnds[c] > -B) generateZhCUT(vc, lc, debug, debug_file, state.p, vars.p, values.p, starts.p, 1, c, k);
        if (vc->con_upbnds[c] < B) generateZhCUT(vc, lc, debug, debug_file, state.p, vars.p, values.p, starts.p, 2, c, k);
    }
    *cuts = MIPLCgetM(lc) - before;
    stats->root_cuts = *cuts;
}
