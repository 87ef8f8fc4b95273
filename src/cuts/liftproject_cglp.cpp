// The cut-generating LP of one lift-and-project candidate: its rows, its
// solves on Clp, the outer-approximation passes and the cut read from its
// dual solution.
//
// Every CGLP row comes from an inequality g·x >= h that holds on the
// relaxation (or on one side of the disjunction), kept here with g over all
// solver variables. Its pair of rows reads, with y the first disjunct's
// scaled point and λ its weight,
//   first  (side 0):   g·y - h λ + t >= 0
//   second (side 1):  -g·y + h λ + t >= h - g·x̄
// (no t, and equal to its right-hand side, for an equality). A variable at a
// bound does not enter y: its term g_j x_j is written g_j (bnd_j + σ_j x'_j)
// with σ_j = +1 at a lower and -1 at an upper bound, x'_j >= 0 fixed at 0 in
// the CGLP, and g_j bnd_j moves into h. With u >= 0 the row duals, the
// LP's dual constraints make sum_0 u g = sum_1 u g on every y column and
// sum_1 u h <= sum_0 u h on λ, so
//   (sum_1 u g)·x + max_d (sum_d u σ g)·x' >= sum_1 u h
// holds on both disjuncts; negated it is the stored cut a·x <= b.
#include "cuts/liftproject.h"
#include "cuts/liftproject_internal.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstring>

#include "core/context.h"
#include "core/output.h"
#include "core/timers.h"
#include "cuts/cuts_alloc.h"
#include "eval/eval.h"
#include "eval/gmi_cuts.h"
#include "eval/space.h"
#include "linalg/clp_layer.h"

using namespace vrnclp;

namespace {

constexpr double kNearBound = 0.01;
constexpr double kClpTolerance = 1e-12;
constexpr double kProgressTol = 1e-3;
constexpr int kMaxPasses = 3;

bool finiteLower(const VR_context *vc, double lo) { return lo > -vc->opt.bndrange; }
bool finiteUpper(const VR_context *vc, double up) { return up < vc->opt.bndrange; }

// Seconds left of the solve's limits for one Clp run, at least 0.01.
double clpSecondsLeft(const VR_context *vc)
{
    const double limit = std::min(vc->opt.maxtime_real, vc->opt.maxtime_cpu);
    double used = 0.0;
    if (vc->timers != nullptr && vc->timers->cpu_start[0].sec != 0)
        used = static_cast<double>(getElapsedTimeCPU(vc->timers, 0));
    return std::max(0.01, limit - used);
}

// ---- row store ---------------------------------------------------------------

void rowsReserve(VR_context *vc, CglpRows &r, int64_t rows, int64_t nnz)
{
    if (r.count + rows > r.cap) {
        const int64_t cap = cutsGrownCapacity(r.cap, r.count + rows, 16);
        cutsResize(vc, &r.start, cap + 1);
        cutsResize(vc, &r.h, cap);
        cutsResize(vc, &r.side, cap);
        cutsResize(vc, &r.equal, cap);
        cutsResize(vc, &r.from, cap);
        r.cap = cap;
    }
    if (r.nnz + nnz > r.cap_nnz) {
        const int64_t cap = cutsGrownCapacity(r.cap_nnz, r.nnz + nnz, 64);
        cutsResize(vc, &r.idx, cap);
        cutsResize(vc, &r.val, cap);
        r.cap_nnz = cap;
    }
}

// Opens a row: its terms follow with rowsTerm, then rowsClose.
void rowsOpen(VR_context *vc, CglpRows &r, int32_t side, int32_t equal, int32_t from, double h, int64_t terms)
{
    rowsReserve(vc, r, 1, terms);
    r.start[r.count] = r.nnz;
    r.h[r.count] = h;
    r.side[r.count] = side;
    r.equal[r.count] = equal;
    r.from[r.count] = from;
}
void rowsTerm(CglpRows &r, int32_t j, double v)
{
    r.idx[r.nnz] = j;
    r.val[r.nnz] = v;
    ++r.nnz;
}
void rowsClose(CglpRows &r)
{
    ++r.count;
    r.start[r.count] = r.nnz;
}

// The pair of g·x >= h: the same inequality on both sides.
void rowsPair(VR_context *vc, CglpRows &r, int32_t equal, int32_t from, double h, const int32_t *idx, const double *val,
              int64_t terms)
{
    for (int32_t side = 0; side < 2; ++side) {
        rowsOpen(vc, r, side, equal, from, h, terms);
        for (int64_t p = 0; p < terms; ++p) rowsTerm(r, idx[p], val[p]);
        rowsClose(r);
    }
}

}  // namespace

// ---- candidate set-up ---------------------------------------------------------

void liftProjectBounds(const VR_context *vc, const int *types, double *lo, double *up)
{
    // Integer columns hold integer values: their bounds round inwards (a
    // bound of 0.5 is 1 for every integer point), which keeps the shift of
    // an at-bound integer column integral and so its strengthening valid.
    constexpr double kRoundTol = 1e-9;
    for (int32_t j = 0; j < vc->pre_num_vars; ++j) {
        lo[j] = vc->pre_var_lobnds[j];
        up[j] = vc->pre_var_upbnds[j];
        const bool integer = types != nullptr && (types[j] == VRN_VARTYPE_INTEGER || types[j] == VRN_VARTYPE_BINARY);
        if (!integer) continue;
        if (finiteLower(vc, lo[j])) lo[j] = std::ceil(lo[j] - kRoundTol);
        if (finiteUpper(vc, up[j])) up[j] = std::floor(up[j] + kRoundTol);
    }
}

double liftProjectBoundValue(const VR_context *vc, const LiftProjectWork &w, int32_t j, const double *x, int32_t *sign)
{
    const bool atLower = finiteLower(vc, w.lo[j]) && std::fabs(x[j] - w.lo[j]) <= kNearBound;
    if (atLower || !finiteUpper(vc, w.up[j])) {
        *sign = 1;
        return w.lo[j];
    }
    *sign = -1;
    return w.up[j];
}

int64_t liftProjectBasisRows(const VR_context *vc)
{
    return 2 + 2 * static_cast<int64_t>(vc->pre_num_cons) + 4 * static_cast<int64_t>(vc->pre_num_vars);
}

int64_t liftProjectBasisLength(const VR_context *vc)
{
    return liftProjectBasisRows(vc) + static_cast<int64_t>(vc->pre_num_vars) + 2;
}

namespace {

// Entries of each solver row in the solver Jacobian.
void indexRows(VR_context *vc, LiftProjectWork &w)
{
    const int32_t m = vc->pre_num_cons;
    cutsResize(vc, &w.row_start, static_cast<int64_t>(m) + 1);
    std::fill_n(w.row_start, m + 1, int64_t{0});
    for (int64_t p = 0; p < vc->pre_jac_nnz; ++p) ++w.row_start[vc->pre_jac_index_cons[p] + 1];
    for (int32_t i = 0; i < m; ++i) w.row_start[i + 1] += w.row_start[i];
    cutsResize(vc, &w.row_entry, std::max<int64_t>(vc->pre_jac_nnz, 1));
    int64_t *fill = nullptr;
    cutsResize(vc, &fill, static_cast<int64_t>(m) + 1);
    std::copy(w.row_start, w.row_start + m + 1, fill);
    for (int64_t p = 0; p < vc->pre_jac_nnz; ++p) w.row_entry[fill[vc->pre_jac_index_cons[p]]++] = p;
    cutsRelease(&fill);
}

// A solver row with coefficients from the Jacobian (value at the point the
// Jacobian holds): g = s ∇c_i, h = s bound, for the side s.
void addRowForms(VR_context *vc, LiftProjectWork &w, int32_t i, int32_t from)
{
    const double lo = vc->pre_con_lobnds[i], up = vc->pre_con_upbnds[i];
    const int64_t b = w.row_start[i], e = w.row_start[i + 1];
    const bool hasLo = finiteLower(vc, lo), hasUp = finiteUpper(vc, up);
    const bool equal = hasLo && hasUp && lo == up;
    for (int32_t sense = 0; sense < 2; ++sense) {
        // sense 0: c_i >= lo; sense 1: -c_i >= -up (skipped for an equality).
        if (sense == 0 ? !hasLo : (!hasUp || equal)) continue;
        const double sg = sense == 0 ? 1.0 : -1.0;
        for (int32_t side = 0; side < 2; ++side) {
            rowsOpen(vc, w.rows, side, equal ? 1 : 0, from, sg * (sense == 0 ? lo : up), e - b);
            for (int64_t q = b; q < e; ++q) {
                const int64_t p = w.row_entry[q];
                rowsTerm(w.rows, vc->pre_jac_index_vars[p], sg * vc->pre_jac_values[p]);
            }
            rowsClose(w.rows);
        }
    }
}

}  // namespace

void liftProjectBuildRows(VR_context *vc, LiftProjectWork &w, int k, int c, const int *status, const int *row_marks)
{
    w.rows.count = 0;
    w.rows.nnz = 0;
    // Disjunction: -x_k >= -c on the first side, x_k >= c + 1 on the second.
    const int32_t kk = k;
    double one = -1.0;
    rowsOpen(vc, w.rows, 0, 0, kCglpFromDisjunction, -static_cast<double>(c), 1);
    rowsTerm(w.rows, kk, one);
    rowsClose(w.rows);
    one = 1.0;
    rowsOpen(vc, w.rows, 1, 0, kCglpFromDisjunction, static_cast<double>(c) + 1.0, 1);
    rowsTerm(w.rows, kk, one);
    rowsClose(w.rows);
    // Active linear rows.
    for (int32_t i = 0; row_marks != nullptr && i < vc->pre_num_cons; ++i)
        if (row_marks[i] == LP_ROW_LINEAR) addRowForms(vc, w, i, kCglpFromRow);
    // Bounds of the variables that are not at a bound.
    for (int32_t j = 0; j < vc->pre_num_vars; ++j) {
        if (status[j] == LP_VAR_AT_BOUND) continue;
        const double e1 = 1.0, em1 = -1.0;
        if (finiteLower(vc, w.lo[j])) rowsPair(vc, w.rows, 0, kCglpFromBound, w.lo[j], &j, &e1, 1);
        if (finiteUpper(vc, w.up[j])) rowsPair(vc, w.rows, 0, kCglpFromBound, -w.up[j], &j, &em1, 1);
    }
}

void clpRowBlockFree(ClpRowBlock &b)
{
    cutsRelease(&b.start);
    cutsRelease(&b.col);
    cutsRelease(&b.val);
    cutsRelease(&b.lo);
    cutsRelease(&b.up);
}

void liftProjectLpRows(VR_context *vc, const LiftProjectWork &w, int64_t first, const double *x, const int *status,
                       ClpRowBlock &b)
{
    const CglpRows &r = w.rows;
    const int32_t n = vc->pre_num_vars;
    const int64_t rows = r.count - first;
    const int64_t cap = r.start[r.count] - r.start[first] + 2 * rows;
    cutsResize(vc, &b.start, rows + 1);
    cutsResize(vc, &b.col, std::max<int64_t>(cap, 1));
    cutsResize(vc, &b.val, std::max<int64_t>(cap, 1));
    cutsResize(vc, &b.lo, std::max<int64_t>(rows, 1));
    cutsResize(vc, &b.up, std::max<int64_t>(rows, 1));
    int64_t q = 0;
    for (int64_t i = first; i < r.count; ++i) {
        b.start[i - first] = static_cast<int32_t>(q);
        const double sg = r.side[i] == 0 ? 1.0 : -1.0;
        double h = r.h[i], gx = 0.0;
        for (int64_t p = r.start[i]; p < r.start[i + 1]; ++p) {
            const int32_t j = r.idx[p];
            if (status[j] == LP_VAR_AT_BOUND) {
                int32_t sigma = 0;
                h -= r.val[p] * liftProjectBoundValue(vc, w, j, x, &sigma);
                continue;
            }
            gx += r.val[p] * x[j];
            b.col[q] = j;
            b.val[q] = sg * r.val[p];
            ++q;
        }
        b.col[q] = n;
        b.val[q] = -sg * h;
        ++q;
        if (!r.equal[i] && r.from[i] != kCglpFromDisjunction) {
            b.col[q] = n + 1;
            b.val[q] = 1.0;
            ++q;
        }
        const double rhs = r.side[i] == 0 ? 0.0 : h - gx;
        b.lo[i - first] = rhs;
        b.up[i - first] = r.equal[i] ? rhs : DBL_MAX;
    }
    b.start[rows] = static_cast<int32_t>(q);
}

namespace {

// Loads the CGLP over the rows of the store into a new model; 0, or 1 when
// Clp refused it.
int loadModel(VR_context *vc, LiftProjectWork &w, const double *x, const int *status)
{
    const int32_t n = vc->pre_num_vars, cols = n + 2;
    ClpRowBlock b;
    liftProjectLpRows(vc, w, 0, x, status, b);
    const int64_t rows = w.rows.count, nnz = b.start[rows];
    // Compressed columns from the compressed rows.
    cutsResize(vc, &w.col_start, static_cast<int64_t>(cols) + 1);
    std::fill_n(w.col_start, cols + 1, int64_t{0});
    for (int64_t p = 0; p < nnz; ++p) ++w.col_start[b.col[p] + 1];
    for (int32_t j = 0; j < cols; ++j) w.col_start[j + 1] += w.col_start[j];
    cutsResize(vc, &w.col_row, std::max<int64_t>(nnz, 1));
    cutsResize(vc, &w.col_val, std::max<int64_t>(nnz, 1));
    int64_t *fill = nullptr;
    cutsResize(vc, &fill, static_cast<int64_t>(cols) + 1);
    std::copy(w.col_start, w.col_start + cols + 1, fill);
    for (int64_t i = 0; i < rows; ++i)
        for (int32_t p = b.start[i]; p < b.start[i + 1]; ++p) {
            const int64_t d = fill[b.col[p]]++;
            w.col_row[d] = static_cast<int32_t>(i);
            w.col_val[d] = b.val[p];
        }
    cutsRelease(&fill);
    cutsResize(vc, &w.col_lo, cols);
    cutsResize(vc, &w.col_up, cols);
    cutsResize(vc, &w.col_obj, cols);
    for (int32_t j = 0; j < n; ++j) {
        const bool fixed = status[j] == LP_VAR_AT_BOUND;
        w.col_lo[j] = fixed ? 0.0 : -DBL_MAX;
        w.col_up[j] = fixed ? 0.0 : DBL_MAX;
        w.col_obj[j] = 0.0;
    }
    w.col_lo[n] = 0.0;
    w.col_up[n] = DBL_MAX;
    w.col_obj[n] = 0.0;
    w.col_lo[n + 1] = 0.0;
    w.col_up[n + 1] = DBL_MAX;
    w.col_obj[n + 1] = 1.0;
    w.model = Clp_newModel();
    if (w.model == nullptr) {
        clpRowBlockFree(b);
        return 1;
    }
    const int rc = Clp_loadProblem(w.model, cols, static_cast<int>(rows), w.col_start, w.col_row, w.col_val, w.col_lo,
                                   w.col_up, w.col_obj, b.lo, b.up);
    clpRowBlockFree(b);
    if (rc == kOutOfMemory) vrn_unwind(vc, VR_RC_OUT_OF_MEMORY);
    return rc == 0 ? 0 : 1;
}

// Appends the rows [first, count) of the store to the model.
void appendRows(VR_context *vc, LiftProjectWork &w, int64_t first, const double *x, const int *status)
{
    ClpRowBlock b;
    liftProjectLpRows(vc, w, first, x, status, b);
    const int rc = clpGuarded([&] {
        Clp_addRows(w.model, static_cast<int>(w.rows.count - first), b.lo, b.up, b.start, b.col, b.val);
        return 0;
    });
    clpRowBlockFree(b);
    if (rc == kOutOfMemory) vrn_unwind(vc, VR_RC_OUT_OF_MEMORY);
}

// One LP solve: 0 optimal, 1 otherwise.
int solvePass(VR_context *vc, LiftProjectWork &w, int pass, int *row_basis)
{
    Clp_setMaximumSeconds(w.model, clpSecondsLeft(vc));
    Clp_setLogLevel(w.model, -1);
    Clp_setPrimalTolerance(w.model, kClpTolerance);
    Clp_setDualTolerance(w.model, kClpTolerance);
    int rc = 0;
    // The kept basis: row statuses, then from liftProjectBasisRows on the
    // column statuses. Every candidate's CGLP has the same rows and columns
    // before outer approximations (only the disjunction's two rows differ in
    // their terms), so the previous candidate's optimal basis is a basis
    // here. Clp takes a start only as a whole: with the row statuses alone
    // it begins as from nothing.
    const int64_t colsAt = liftProjectBasisRows(vc);
    const int rows = Clp_getNumRows(w.model), cols = Clp_getNumCols(w.model);
    const bool fits = row_basis != nullptr && rows <= colsAt && colsAt + cols <= liftProjectBasisLength(vc);
    if (pass == 1) {
        // The first candidate finds no kept basis (all 0): Clp starts from
        // its own.
        const bool kept = fits && std::any_of(row_basis, row_basis + rows, [](int s) { return s != 0; });
        if (kept) {
            for (int i = 0; i < rows; ++i) Clp_setRowStatus(w.model, i, row_basis[i]);
            for (int j = 0; j < cols; ++j) Clp_setColumnStatus(w.model, j, row_basis[colsAt + j]);
        }
        rc = Clp_initialDualSolve(w.model);
        w.first_solve_iterations = Clp_getIterationCount(w.model);
    } else {
        rc = Clp_dual(w.model, 0);
    }
    if (rc == kOutOfMemory) vrn_unwind(vc, VR_RC_OUT_OF_MEMORY);
    if (rc < 0 || Clp_status(w.model) != 0) return 1;
    if (pass == 1 && fits) {
        for (int i = 0; i < rows; ++i) row_basis[i] = Clp_getRowStatus(w.model, i);
        for (int j = 0; j < cols; ++j) row_basis[colsAt + j] = Clp_getColumnStatus(w.model, j);
    }
    return 0;
}

}  // namespace

void liftProjectCutFromDuals(const VR_context *vc, const LiftProjectWork &w, int k, const double *x, const int *status,
                             const int *types, const double *u, double *alpha, double *beta)
{
    const int32_t n = vc->pre_num_vars;
    const CglpRows &r = w.rows;
    double *alt = w.alpha_first;  // α' of the first side (disjunction row aside)
    std::fill_n(alpha, n, 0.0);
    std::fill_n(alt, n, 0.0);
    double b = 0.0;
    for (int64_t i = 0; i < r.count; ++i) {
        const double ui = u[i];
        if (ui == 0.0) continue;
        double h = r.h[i];
        for (int64_t p = r.start[i]; p < r.start[i + 1]; ++p) {
            const int32_t j = r.idx[p];
            double g = r.val[p];
            if (status[j] == LP_VAR_AT_BOUND) {
                int32_t sigma = 1;
                h -= g * liftProjectBoundValue(vc, w, j, x, &sigma);
                g *= sigma;
            }
            if (r.side[i] == 1)
                alpha[j] -= g * ui;
            else if (r.from[i] != kCglpFromDisjunction)
                alt[j] -= g * ui;
        }
        if (r.side[i] == 1) b -= h * ui;
    }
    // u_0 and u_1: the disjunction rows (rows 0 and 1). A column at a bound
    // takes the weaker side's coefficient, min(α'_j, α_j): on x'_j >= 0 the
    // cut then holds on both sides. An integer one instead takes the best
    // of the monoidal strengthening, max over integer m of
    // min(α'_j + u_0 m, α_j - u_1 m), reached at the floor or the ceiling
    // of the crossing m = (α_j - α'_j) / (u_0 + u_1); m = 0 is the plain
    // choice, so it is never weaker. Its shifted value is integral (the
    // bounds were rounded inwards). On a column in y both sides agree.
    const double u0 = u[0], u1 = u[1], uSum = u0 + u1;
    const bool strengthen = uSum > 1e-8 && std::fabs(uSum) > 0x1p-26;
    for (int32_t j = 0; j < n; ++j) {
        if (status[j] != LP_VAR_AT_BOUND) continue;
        const bool integer =
            j != k && types != nullptr && (types[j] == VRN_VARTYPE_INTEGER || types[j] == VRN_VARTYPE_BINARY);
        if (integer && strengthen) {
            const double mj = (alpha[j] - alt[j]) / uSum;
            alpha[j] = std::max(alt[j] + u0 * std::floor(mj), alpha[j] - u1 * std::ceil(mj));
        } else {
            alpha[j] = std::min(alt[j], alpha[j]);
        }
    }
    // At-bound columns back from x' to x.
    for (int32_t j = 0; j < n; ++j) {
        if (status[j] != LP_VAR_AT_BOUND) continue;
        int32_t sigma = 1;
        const double bnd = liftProjectBoundValue(vc, w, j, x, &sigma);
        if (sigma > 0) {
            b += alpha[j] * bnd;
        } else {
            b -= alpha[j] * bnd;
            alpha[j] = -alpha[j];
        }
    }
    *beta = b;
}

namespace {

// The disjunct points of the primal solution: x⁰ = y / λ, x¹ = (x̄ - y) /
// (1 - λ); at-bound variables at their bound; x̄ where a weight vanishes.
void disjunctPoints(const VR_context *vc, const LiftProjectWork &w, const double *x, const int *status, double *x0,
                    double *x1)
{
    const int32_t n = vc->pre_num_vars;
    const double *sol = Clp_primalColumnSolution(w.model);
    const double lam = sol[n];
    for (int32_t j = 0; j < n; ++j) {
        if (status[j] == LP_VAR_AT_BOUND) {
            int32_t sigma = 0;
            x0[j] = x1[j] = liftProjectBoundValue(vc, w, j, x, &sigma);
            continue;
        }
        x0[j] = lam > 1e-12 ? sol[j] / lam : x[j];
        x1[j] = 1.0 - lam > 1e-12 ? (x[j] - sol[j]) / (1.0 - lam) : x[j];
    }
}

// Constraint values and Jacobian of the solver problem at the solver point
// p, into the instance's solver arrays; a failed evaluation is tried once
// more with p clipped into the bounds. 0, or 1 when both failed.
int evaluateAt(VR_context *vc, double *p)
{
    const int32_t n = vc->pre_num_vars;
    for (int attempt = 0; attempt < 2; ++attempt) {
        if (attempt == 1)
            for (int32_t j = 0; j < n; ++j)
                p[j] = std::min(std::max(p[j], vc->pre_var_lobnds[j]), vc->pre_var_upbnds[j]);
        std::copy(p, p + n, vc->pre_x);
        const int32_t state = vc->s.eval_state, code = vc->s.return_code;
        vc->s.eval_state = VRN_STATE_EVAL_GA;
        vrnSpaceToUser(vc);
        const int ok = callbackForFCGA(vc, vc->app_x, nullptr, &vc->obj_value, vc->con_values, vc->objgrad,
                                       vc->jac_values, nullptr, nullptr, vc->user_params);
        vc->s.eval_state = VRN_STATE_EVAL_GA;
        vrnSpaceToSolver(vc);
        vc->s.eval_state = state;
        vc->s.return_code = code;
        if (ok == 1) return 0;
    }
    return 1;
}

// The outer-approximation rows of the active nonlinear rows: the first side
// from the values at x⁰, the second from those at x¹. 0, or 1 when an
// evaluation failed.
int addOuterApproximations(VR_context *vc, LiftProjectWork &w, const double *x, const int *status, const int *row_marks)
{
    const int32_t m = vc->pre_num_cons;
    disjunctPoints(vc, w, x, status, w.point0, w.point1);
    const int64_t first = w.rows.count;
    for (int32_t pass = 0; pass < 2; ++pass) {
        double *pt = pass == 0 ? w.point0 : w.point1;
        if (evaluateAt(vc, pt) != 0) return 1;
        for (int32_t i = 0; i < m; ++i) {
            if (row_marks[i] != LP_ROW_NONLINEAR) continue;
            const double lo = vc->pre_con_lobnds[i], up = vc->pre_con_upbnds[i];
            // One finite side only: a linearisation holds on the convex
            // side of a row, which for a two-sided row is not known here.
            if (finiteLower(vc, lo) == finiteUpper(vc, up)) continue;
            const bool lower = finiteLower(vc, lo);
            const double sg = lower ? 1.0 : -1.0;
            double gx = 0.0;
            for (int64_t q = w.row_start[i]; q < w.row_start[i + 1]; ++q) {
                const int64_t p = w.row_entry[q];
                gx += vc->pre_jac_values[p] * pt[vc->pre_jac_index_vars[p]];
            }
            // g(x) >= lo linearised: ∇g·x >= lo - g(p) + ∇g·p (sign sg for
            // an upper bound).
            const double h = sg * ((lower ? lo : up) - vc->pre_con_values[i] + gx);
            rowsOpen(vc, w.rows, pass, 0, kCglpFromOuter, h, w.row_start[i + 1] - w.row_start[i]);
            for (int64_t q = w.row_start[i]; q < w.row_start[i + 1]; ++q) {
                const int64_t p = w.row_entry[q];
                rowsTerm(w.rows, vc->pre_jac_index_vars[p], sg * vc->pre_jac_values[p]);
            }
            rowsClose(w.rows);
        }
    }
    if (w.rows.count > first) appendRows(vc, w, first, x, status);
    return 0;
}

}  // namespace

void clean_newLPstuff(LiftProjectWork &w)
{
    if (w.model != nullptr) Clp_deleteModel(w.model);
    w.model = nullptr;
    cutsRelease(&w.col_start);
    cutsRelease(&w.col_row);
    cutsRelease(&w.col_val);
    cutsRelease(&w.col_lo);
    cutsRelease(&w.col_up);
    cutsRelease(&w.col_obj);
}

void clean_processLiftProject(LiftProjectWork &w)
{
    clean_newLPstuff(w);
    CglpRows &r = w.rows;
    cutsRelease(&r.start);
    cutsRelease(&r.idx);
    cutsRelease(&r.val);
    cutsRelease(&r.h);
    cutsRelease(&r.side);
    cutsRelease(&r.equal);
    cutsRelease(&r.from);
    r = CglpRows{};
}

void liftProjectWorkMake(VR_context *vc, LiftProjectWork &w, const int *types)
{
    const int64_t n = std::max<int32_t>(vc->pre_num_vars, 1);
    cutsResize(vc, &w.lo, n);
    cutsResize(vc, &w.up, n);
    cutsResize(vc, &w.alpha, n);
    cutsResize(vc, &w.alpha_first, n);
    cutsResize(vc, &w.point0, n);
    cutsResize(vc, &w.point1, n);
    liftProjectBounds(vc, types, w.lo, w.up);
    indexRows(vc, w);
}

void liftProjectWorkFree(LiftProjectWork &w)
{
    clean_processLiftProject(w);
    cutsRelease(&w.lo);
    cutsRelease(&w.up);
    cutsRelease(&w.alpha);
    cutsRelease(&w.alpha_first);
    cutsRelease(&w.point0);
    cutsRelease(&w.point1);
    cutsRelease(&w.row_start);
    cutsRelease(&w.row_entry);
}

int liftProjectCandidate(VR_context *vc, LiftProjectWork &w, int k, int c, const double *x, const int *types,
                         const int *status, int *row_basis, const int *row_marks)
{
    liftProjectBuildRows(vc, w, k, c, status, row_marks);
    bool nonlinear = false;
    for (int32_t i = 0; row_marks != nullptr && i < vc->pre_num_cons; ++i)
        nonlinear = nonlinear || row_marks[i] == LP_ROW_NONLINEAR;
    int result = 0;
    if (loadModel(vc, w, x, status) != 0) {
        clean_processLiftProject(w);
        return 1;
    }
    double previous = 0.0;
    for (int pass = 1;; ++pass) {
        if (solvePass(vc, w, pass, row_basis) != 0) {
            result = 1;
            break;
        }
        const double objective = Clp_objectiveValue(w.model);
        const double progress = pass == 1 ? DBL_MAX : objective - previous;
        previous = objective;
        if (pass >= kMaxPasses || progress < kProgressTol || !nonlinear) {
            const double *u = Clp_dualRowSolution(w.model);
            double beta = 0.0;
            liftProjectCutFromDuals(vc, w, k, x, status, types, u, w.alpha, &beta);
            if (sparsify_GGMI(vc, w.alpha, &beta) == 0) cutStoreAppend(vc, VRN_CUTSTORE_LIFTPROJECT, w.alpha, beta);
            break;
        }
        if (addOuterApproximations(vc, w, x, status, row_marks) != 0) {
            result = 1;
            break;
        }
    }
    clean_processLiftProject(w);
    return result;
}
