// The Clp back end of the active-set LP subproblem (see lp_clp.h).
#include "active/lp_clp.h"
#include "active/lp_clp_model.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "active/active_work.h"
#include "active/as_workingset.h"
#include "active/as_debug.h"
#include "active/gmi_simplex.h"
#include "core/alloc.h"
#include "core/context.h"
#include "core/output.h"
#include "core/timers.h"
#include "linalg/clp_layer.h"

using namespace vrnclp;

namespace {

// Clp's status codes (columns and rows).
enum : int { kFree = 0, kBasic = 1, kAtUpper = 2, kAtLower = 3, kSuperbasic = 4, kFixed = 5 };
// The contract's basis codes.
enum : int32_t { kCodeLower = 0, kCodeUpper = 1, kCodeSuper = 2, kCodeBasic = 3 };

// Clp statuses from the contract's codes; a superbasic code leaves the
// status Clp has. Setting a bound status moves the value onto the bound.
void applyBasis(Clp_Simplex *model, int32_t cols, int32_t rows, const int32_t *basis)
{
    // Indexed by the contract's code: 0 becomes 3, 1 becomes 2 and 3 becomes 1. The -1 at code 2
    // fails the test in both loops, as does a code outside 0 to 3, so such an entry is skipped.
    static constexpr int kToClp[4] = {kAtLower, kAtUpper, -1, kBasic};
    for (int32_t j = 0; j < cols; ++j) {
        const int32_t code = basis[j];
        if (code >= 0 && code <= 3 && kToClp[code] >= 0) Clp_setColumnStatus(model, j, kToClp[code]);
    }
    for (int32_t i = 0; i < rows; ++i) {
        const int32_t code = basis[cols + i];
        if (code >= 0 && code <= 3 && kToClp[code] >= 0) Clp_setRowStatus(model, i, kToClp[code]);
    }
}

// Reads back what applyBasis sets. A free column counts as basic, and a fixed one comes back as at
// lower, so the two statuses do not survive a round trip.
int32_t columnCode(int status)
{
    switch (status) {
    case kFree:
    case kBasic: return kCodeBasic;
    case kAtUpper: return kCodeUpper;
    case kSuperbasic: return kCodeSuper;
    default: return kCodeLower;  // at lower or fixed
    }
}

// A nonbasic row gives 0 at either bound, so the side is not recorded. A superbasic row counts as
// basic, whereas columnCode keeps code 2 for a superbasic column.
int32_t rowCode(int status) { return status == kFree || status == kBasic || status == kSuperbasic ? kCodeBasic : 0; }

int32_t statusWord(int clpStatus)
{
    switch (clpStatus) {
    case 0: return 0;
    case 1: return 4;  // primal infeasible
    case 2: return 1;  // dual infeasible: unbounded
    case 3: return 2;  // iteration or time limit
    default: return 3;
    }
}

// Rows the solver problem gained since the model was loaded (an instance
// that reuses its models after cuts were added): their entries are the
// solver Jacobian's from the model's entry count on. Appended to the model;
// their bounds are rowLo/rowUp from the model's row count on.
void appendNewRows(VR_context *vc, Clp_Simplex *model, int32_t rows, const double *rowLo, const double *rowUp)
{
    // Returning here leaves the row count as it was; clpdriver then sees the mismatch with rows
    // and falls back to a full load.
    if (vc->warm_start_mode != 2 || vc->problem_loaded <= 0) return;
    const int32_t t = Clp_getNumRows(model);
    const int64_t h = Clp_getNumElements(model);
    if (rows <= t) return;
    const int32_t added = rows - t;
    try {
        std::vector<int> starts(static_cast<size_t>(added) + 1, 0), columns;
        std::vector<double> elements;
        std::vector<int64_t> entries;
        // Relies on the new rows' entries standing behind those already loaded. The entries may
        // come in any row order; one whose row is outside t to rows - 1 is dropped.
        for (int64_t k = h; k < vc->pre_jac_nnz; ++k) {
            const int32_t r = vc->pre_jac_index_cons[k];
            if (r < t || r >= rows) {
                if (vc->opt.debug == 1) vrn_printf(vc, "ERROR: Bad row value in LP subproblem!\n");
                continue;
            }
            // Counted one slot to the right so that the running sum below turns counts into
            // starts: two new rows with 2 and 3 entries give 0, 2, 3 and then 0, 2, 5.
            ++starts[static_cast<size_t>(r - t) + 1];
            entries.push_back(k);
        }
        for (int32_t r = 0; r < added; ++r) starts[r + 1] += starts[r];
        columns.resize(entries.size());
        elements.resize(entries.size());
        // Write positions per row, copied so that starts stays intact for Clp_addRows; the last
        // start is only an end mark and is left out.
        std::vector<int> fill(starts.begin(), starts.end() - 1);
        for (int64_t k : entries) {
            const int p = fill[vc->pre_jac_index_cons[k] - t]++;
            columns[p] = vc->pre_jac_index_vars[k];
            elements[p] = vc->pre_jac_values[k];
        }
        Clp_addRows(model, added, rowLo + t, rowUp + t, starts.data(), columns.data(), elements.data());
    } catch (const std::bad_alloc &) {
        // The vectors are already destroyed when the handler runs, so the unwind does not have to
        // release them.
        lpOutOfMemory(vc);
    }
}

void setParameters(VR_context *vc, Clp_Simplex *model, int32_t cols)
{
    Clp_setLogLevel(model, -1);
    // Without a user limit the cap grows with the columns but is at least 1000: 50 columns give
    // 1000, 300 give 3000.
    const int32_t maxit = vc->opt.simplex_maxit > 0 ? vc->opt.simplex_maxit : std::max(1000, 10 * cols);
    Clp_setMaximumIterations(model, maxit);
    Clp_setMaximumSeconds(model, lpClpTimeLimit(vc));
    double primalTol = vc->opt.act_lpfeastol;
    if (vc->is_subproblem) primalTol = std::min(primalTol, 1e-10);
    Clp_setPrimalTolerance(model, primalTol);
    Clp_setDualTolerance(model, vc->is_lp && !vc->is_subproblem ? 1e-7 : 1e-8);
}

}  // namespace

// Changes the caller's arrays in place. Entries below 5e-16 in magnitude become zero, and an upper
// bound below its lower bound is raised onto it, whatever the gap: bounds 1 and 0.5 become 1 and
// 1.
void lpCleanForClp(int64_t cols, int64_t rows, int64_t nnz, double *cost, double *colLo, double *colUp, double *rowLo,
                   double *rowUp, double *values)
{
    constexpr double kTiny = 5e-16;
    auto clean = [](double v) { return std::fabs(v) < kTiny ? 0.0 : v; };
    for (int64_t k = 0; k < nnz; ++k) values[k] = clean(values[k]);
    for (int64_t j = 0; j < cols; ++j) {
        cost[j] = clean(cost[j]);
        colLo[j] = clean(colLo[j]);
        colUp[j] = std::max(colLo[j], clean(colUp[j]));
    }
    for (int64_t r = 0; r < rows; ++r) {
        rowLo[r] = clean(rowLo[r]);
        rowUp[r] = std::max(rowLo[r], clean(rowUp[r]));
    }
}

double lpClpTimeLimit(const VR_context *vc)
{
    double limit = std::min(vc->opt.maxtime_real, vc->opt.maxtime_cpu);
    const TimerBlock *t = vc->timers;
    // A start stamp of zero counts as a timer that has not been started, and the full limit then
    // applies.
    if (t && (t->wall_start[0].sec != 0 || t->wall_start[0].usec != 0))
        limit -= static_cast<double>(getElapsedTimeCPU(t, 0));
    // Keeps the limit positive once the time is used up: a limit of 100 with 30 elapsed gives 70,
    // with 120 elapsed 0.01.
    return std::max(limit, 0.01);
}

bool lpValuesRefused(int64_t cols, int64_t rows, int64_t nnz, const double *cost, const double *colLo,
                     const double *colUp, const double *rowLo, const double *rowUp, const double *values)
{
    // Written as a negated comparison so that NaN, which compares false with everything, is
    // refused together with infinite and too large values.
    auto entryRefused = [](double v) { return !(std::fabs(v) < kClpLargestValue); };
    // An infinite bound is accepted on its own side, minus infinity below and plus infinity above;
    // on the other side no finite value could meet it.
    auto boundsRefused = [](double lo, double up) {
        return std::isnan(lo) || std::isnan(up) || lo == HUGE_VAL || up == -HUGE_VAL;
    };
    for (int64_t j = 0; j < cols; ++j)
        if (entryRefused(cost[j]) || boundsRefused(colLo[j], colUp[j])) return true;
    for (int64_t r = 0; r < rows; ++r)
        if (boundsRefused(rowLo[r], rowUp[r])) return true;
    for (int64_t k = 0; k < nnz; ++k)
        if (entryRefused(values[k])) return true;
    return false;
}

void lpCheckLoad(VR_context *vc, int rc)
{
    // Tested first, because the next line takes any other nonzero code as lack of memory.
    if (rc == kRefusedValue) lpRefusedValues(vc);
    if (rc != 0) lpOutOfMemory(vc);
}

void lpReplaceModel(VR_context *vc, Clp_Simplex *&model)
{
    // The address tells whether the caller passed the step LP's own pointer. Its flag must fall
    // with the model, or lpClpSolvedModel would hand out an empty one.
    if (&model == &vc->clp_model) vc->clp_model_solved = 0;
    Clp_deleteModel(model);
    model = Clp_newModel();
    // A failed allocation leaves the caller's pointer null rather than at the deleted model, and
    // clpdriver makes a new model when it finds null.
    if (!model) lpOutOfMemory(vc);
    asWork(vc).iter.lpReload = 1;
}

void lpReportRefusedValues(VR_context *vc)
{
    if (vc->opt.outlev > 0)
        vrn_printf(vc, "ERROR: The LP subproblem holds a value that is not finite or of magnitude 1e25 or more.\n");
}

void lpRefusedValues(VR_context *vc)
{
    lpReportRefusedValues(vc);
    vrn_unwind(vc, VR_RC_EVAL_ERR);
}

void lpOutOfMemory(VR_context *vc)
{
    if (vc->opt.outlev > 0) vrn_printf(vc, "Not enough memory (LP solver).\n");
    vrn_unwind(vc, VR_RC_OUT_OF_MEMORY);
}

// Mode 0 loads the whole LP, 1 updates costs and column bounds, 2 costs only, and other values
// everything but the shape; 3 first appends new rows. The input arrays are cleaned in place, basis
// is read as a start and overwritten with the final codes, and x needs room for cols +
// act_num_rows + 1 values.
void clpdriver(VR_context *vc, int32_t cols, int32_t rows, int32_t neq, int32_t *status, double *objective, double *x,
               double *rowDuals, double *colDuals, int mode, double *rowLo, double *cost, const int64_t *colStart,
               int32_t *rowIndex, double *values, double *colLo, double *colUp, double *rowUp, int64_t nnz,
               int32_t *basis, int32_t *iterations)
{
    (void)neq;  // the equality rows carry equal bounds
    // Until this solve returns, the model holds no solved LP.
    vc->clp_model_solved = 0;
    Clp_Simplex *model = vc->clp_model;
    if (!model) {
        model = vc->clp_model = Clp_newModel();
        if (!model) lpOutOfMemory(vc);
        mode = 0;
    }
    // Must precede appendNewRows, which hands rowLo and rowUp to the model.
    lpCleanForClp(cols, rows, nnz, cost, colLo, colUp, rowLo, rowUp, values);

    if (mode == 3) appendNewRows(vc, model, rows, rowLo, rowUp);
    // A model of another shape (the LP gained its elastic columns, or the
    // model was made afresh) cannot take a partial update: load it in full.
    if (mode != 0 && (Clp_getNumCols(model) != cols || Clp_getNumRows(model) != rows)) mode = 0;

    // Set on every call, since the time left shrinks from one solve to the next.
    setParameters(vc, model, cols);

    const int32_t m = vc->act_num_rows;
    switch (mode) {
    case 0:
        lpCheckLoad(vc,
                    Clp_loadProblem(model, cols, rows, colStart, rowIndex, values, colLo, colUp, cost, rowLo, rowUp));
        // After an evaluation failure the caller's x and basis are restored. Otherwise warmStartLP
        // fills basis, which is used only with at least cols nonbasic codes: a basis of 5 columns
        // and 3 rows has 3 basic and 5 nonbasic members, so 4 codes would leave too many basic.
        if (vc->eval_fail_state) {
            Clp_setColSolution(model, x);
            applyBasis(model, cols, m, basis);
        } else if (vc->is_lp && vc->opt.strat_warm_start == 1 && !vc->no_init_x &&
                   warmStartLP(vc, vc->act_b4, vc->act_state_vec, vc->pre_var_lobnds, vc->pre_var_upbnds, cols,
                               basis) >= cols) {
            applyBasis(model, cols, m, basis);
        }
        break;
    case 1:
        Clp_chgObjCoefficients(model, cost);
        Clp_chgColumnLower(model, colLo);
        Clp_chgColumnUpper(model, colUp);
        break;
    case 2: Clp_chgObjCoefficients(model, cost); break;
    default:
        Clp_chgObjCoefficients(model, cost);
        Clp_chgRowLower(model, rowLo);
        Clp_chgRowUpper(model, rowUp);
        Clp_chgColumnLower(model, colLo);
        Clp_chgColumnUpper(model, colUp);
        lpCheckLoad(vc, Clp_chgMatrix(model, cols, rows, colStart, rowIndex, values));
        break;
    }

    if (vc->lp_solver_hook) vc->lp_solver_hook(vc, nullptr, nullptr, vc->lp_solver_hook_user_data);
    const bool primal = vc->opt.act_lpalg == VR_ACT_LPALG_PRIMAL;
    // Gomory cuts read the tableau of the final basis: Clp keeps its
    // factorisation through the solve.
    const bool cuts = gmiSimplexWanted(vc);
    if (cuts) Clp_setStartFinishOption(model, 1);
    int rc;
    auto &aw = asWork(vc);
    if (mode == 0) {
        rc = primal ? Clp_initialPrimalSolve(model) : Clp_initialDualSolve(model);
        // A dual-infeasible LP problem gets one primal solve before it is
        // called unbounded.
        if (rc != kOutOfMemory && rc != kException && vc->is_lp && Clp_status(model) == 2) {
            rc = Clp_initialPrimalSolve(model);
            // Set only when the primal solve confirms the dual solve's verdict.
            if (rc != kOutOfMemory && rc != kException && Clp_status(model) == 2) aw.lp.unbounded = 1;
        }
    } else {
        rc = primal ? Clp_primal(model, 0) : Clp_dual(model, 0);
    }

    if (rc == kRefusedValue) {
        // Replaced before the unwind, so that a later solve does not start from the refused data.
        lpReplaceModel(vc, vc->clp_model);
        lpRefusedValues(vc);
    }
    if (rc == kException) {
        // The model may be unusable: start from a fresh one, loaded in full
        // by the next solve.
        lpReplaceModel(vc, vc->clp_model);
        slqpDebugPrintf(vc, "ERROR: Exception in LP solve.\n");
        *status = 3;
        *objective = 0.0;
        *iterations = 0;
        // Only x is cleared on this path; the duals and basis keep the caller's contents, and
        // clp_model_solved stays 0.
        std::fill(x, x + cols + m + 1, 0.0);
        return;
    }
    if (rc == kOutOfMemory) lpOutOfMemory(vc);
    if (mode == 0) aw.iter.lpReload = 0;
    // Says that the simplex returned, not that it found an optimum; the status is read separately.
    vc->clp_model_solved = 1;

    *status = statusWord(Clp_status(model));
    if (*status == 1) slqpDebugPrintf(vc, "***LP subproblem is infeasible!\n");
    if (*status != 0) slqpDebugPrintf(vc, "Error in LP solve: status=%d\n", *status);
    *iterations = Clp_getIterationCount(model);
    *objective = Clp_objectiveValue(model);
    const double *xs = Clp_primalColumnSolution(model), *dj = Clp_dualColumnSolution(model);
    const double *y = Clp_dualRowSolution(model);
    std::copy(xs, xs + cols, x);
    std::copy(dj, dj + cols, colDuals);
    std::copy(y, y + m, rowDuals);
    for (int32_t j = 0; j < cols; ++j) basis[j] = columnCode(Clp_getColumnStatus(model, j));
    for (int32_t i = 0; i < m; ++i) basis[cols + i] = rowCode(Clp_getRowStatus(model, i));
    // Comes last because it may run another dual pass on the model; the results above are already
    // copied out.
    if (cuts) gmiSimplexAfterSolve(vc, model, *status == 0);
}

// The pointer still belongs to the instance and dies with the model, for instance in
// lpReplaceModel. Null means that no solved LP is available.
ClpSimplex *lpClpSolvedModel(VR_context *vc)
{
    if (vc->is_lp == 0 || vc->clp_model_solved == 0 || vc->opt.act_lpsolver != VR_ACT_LPSOLVER_INTERNAL) return nullptr;
    if (vc->algorithm_used != VR_ALG_ACT_CG && vc->algorithm_used != VR_ALG_ACT_SQP) return nullptr;
    Clp_Simplex *h = vc->clp_model;
    if (h == nullptr || h->model == nullptr || Clp_getNumCols(h) < vc->pre_num_vars) return nullptr;
    return h->model;
}
