// Shapes and work storage of an active-set solve (see active_work.h).
#include "active/active_work.h"

#include <algorithm>
#include <new>
#include <vector>

#include "active/as_augsys.h"
#include "active/as_debug.h"
#include "active/as_eqp.h"
#include "active/as_kkt.h"
#include "active/lp_cplex.h"
#include "active/lp_xpress.h"
#include "core/alloc.h"
#include "core/context.h"
#include "linalg/clp_layer.h"

namespace {

// Compared with pre_con_bnd_type in slqpSetShapes: a constraint of this type takes two one-sided
// rows, so its Jacobian entries are counted twice.
constexpr int32_t kBndRange = 3;

int64_t maxOf(int64_t a, int64_t b) { return a > b ? a : b; }

template <class T>
void release(T *&p)
{
    // vrn_free takes the address of a void pointer, so it works on this copy; p itself has to be
    // nulled separately, or a later release would free the block again.
    void *raw = p;
    vrn_free(&raw);
    p = nullptr;
}

template <class T, size_t K>
void releaseAll(T *(&ps)[K])
{
    for (T *&p : ps) release(p);
}

// Every array of the record, in one place, so that allocation and release
// cannot drift apart. `f(pointer, count, zeroed)`.
template <class F>
void forEachArray(ActiveWork &w, VR_context *vc, const F &f)
{
    // The counts come from the record's lengths, not from the current problem, so
    // vrnMallocForActive raises those lengths before it walks this list.
    const int64_t n = w.n, m = w.m, nc = w.nc, s = w.nnzA, cols = w.lpCols, rows = w.lpRows;
    const int64_t nm = maxOf(n, m), fLen = s + m + vc->pre_num_eq_cons;
    f(w.varOrder, n, false);
    for (double **p : {&w.xTrial, &w.grad, &w.l1Grad, &w.dTotal, &w.dCauchy, &w.dNormal, &w.dEqp, &w.dSeg, &w.dSoc,
                       &w.dWork, &w.wsRowNorms})
        f(*p, n, false);
    f(w.hessVec, n, false);
    f(w.scaledStep, n, false);
    f(w.colStartA, n + 1, false);
    f(w.aFill, n, false);
    f(w.rowCon, m, false);
    // This array hangs on the instance rather than the record, yet it is grown and freed with the
    // record's arrays.
    f(vc->act_row_ws, m, true);
    f(w.violSet, m, true);
    f(w.newViol, m, false);
    f(w.wsPos, m, false);
    f(w.rowCount, m, false);
    for (double **p : {&w.cTrial, &w.linLp, &w.linCauchy}) f(*p, m, false);
    for (double **p : {&w.l1Work, &w.rowStep, &w.rowSegment}) f(*p, m, false);
    f(w.conRow, nc, false);
    f(w.lpRowLo, nm, false);
    f(w.lpRowUp, nm, false);
    f(w.cLin, maxOf(n, rows), false);
    f(w.stepIdx, m + n, false);
    f(w.stepLens, m + n, false);
    f(w.cgB1, m + n, true);
    f(w.optWork, m + n, true);
    for (double **p : {&w.lambdaPre, &w.lambdaPlain, &w.lambdaLp, &w.lambdaTrial}) f(*p, n + nc, false);
    f(w.aRows, s, false);
    f(w.aCols, s, false);
    f(w.aValues, s, false);
    f(w.wsRows, s + n, false);
    f(w.wsCols, s + n, false);
    f(w.wsValues, s + n, false);
    f(w.lpBasis, cols + rows, false);
    f(w.lpCost, cols, false);
    f(w.lpColLo, cols, false);
    f(w.lpColUp, cols, false);
    f(w.lpSolution, cols + m + 1, false);
    f(w.lpColDuals, cols + rows + 1, false);
    f(w.lpRowDuals, rows + 1, false);
    // The larger of two needs: with n = 10, m = 8, s = 19 and one equality, fLen is 28 and 3n + s
    // is 49, so 49 entries are made.
    const int64_t lpEntries = maxOf(fLen, 3 * n + s);
    f(w.lpRowIndex, lpEntries, false);
    f(w.lpRowIndex2, lpEntries, false);
    f(w.lpValues, lpEntries, false);
    f(w.lpColStart, maxOf(cols + 1, m + 3 * n + 4), false);
    f(w.lpColStart2, cols, false);
    f(w.lpColFill, maxOf(cols, m + 3 * n + 3), false);
    f(w.lambdaRhs, 2 * n + m, false);
    // The instance arrays the crossover start fills.
    f(vc->act_var_ws, n, false);
    f(vc->act_state_vec, n, false);
    f(vc->act_b4, m, false);
    f(vc->act_b6, m, false);
    for (double **p : {&w.modelHv, &w.modelWorkN}) f(*p, n, false);
    for (double **p : {&w.modelRows, &w.modelWorkM1, &w.modelWorkM2}) f(*p, m, false);
    f(w.modelRhs, 2 * n + m, false);
    // LP step.
    f(w.jacColCount, n, false);
    f(w.lpFill, cols, false);
    f(w.lpColCount, cols, false);
    f(w.lpXSave, cols + m + 1, false);
    f(w.lpXBest, cols + m + 1, false);
    f(w.lpBasisSave, cols + rows, false);
    f(w.lpBasisBest, cols + rows, false);
    f(w.xPrev, n, false);
    f(w.lpElastic, m, false);
    // debug tables.
    f(w.trMark, n, true);
}

// The optional arrays: sizes by the options in force (zero: not made).
template <class F>
void forEachOptional(ActiveWork &w, VR_context *vc, const F &f)
{
    // The three quasi-Newton choices share these arrays; with any other Hessian option the counts
    // are zero and Grower skips them.
    const bool qn = vc->hessopt_used == VR_HESSOPT_BFGS || vc->hessopt_used == VR_HESSOPT_SR1 ||
                    vc->hessopt_used == VR_HESSOPT_LBFGS;
    f(w.qnGrad, qn ? w.n : 0, false);
    f(w.qnJac, qn ? vc->pre_jac_nnz : 0, false);
    const bool dense = w.shape.linsolver == VR_LINSOLVER_DENSEQR;
    const bool sqp = vc->algorithm_used == VR_ALG_ACT_SQP;
    // The dense QR solver needs no sparse triplets, so both systems get zero entries; the KKT
    // arrays are further limited to the SQP algorithm.
    const int64_t v = dense ? 0 : w.shape.augEntriesMax, k = dense || !sqp ? 0 : w.shape.kktEntriesMax;
    f(w.augValues, v, false);
    f(w.kktValues, k, false);
    f(w.augRows, v, false);
    f(w.augCols, v, false);
    f(w.kktRows, k, false);
    f(w.kktCols, k, false);
    const bool misqp = w.shape.misqp != 0;
    f(w.misqpBestX, misqp ? vc->num_vars : 0, false);
    f(w.misqpBestC, misqp ? vc->num_cons : 0, false);
    f(w.qnX, qn ? w.n : 0, false);
    for (double **v : {&w.qnStep, &w.qnGradChange, &w.qnGradNew, &w.qnGradOld}) f(*v, qn ? w.n : 0, false);
    f(w.gradTrial, w.n, false);
    f(w.aTrial, w.nnzA, false);
    f(w.userCons, vc->num_cons, false);
}

// The count is ignored on purpose: an optional array made under earlier options is still freed
// when the options now in force would give it a count of zero.
struct Freer {
    template <class T>
    void operator()(T *&p, int64_t, bool) const
    {
        release(p);
    }
};

// Everything the record holds but its words.
void releaseStorage(VR_context *vc, ActiveWork *w)
{
    slqpDebugFilesRelease(vc);
    asAugSystemDestroy(vc, &w->aug);
    asKktSystemDestroy(vc, &w->kkt);
    asEqpWorkDestroy(vc, &w->eqp);
    qnLbfgsRelease(&w->lbfgs);
    forEachArray(*w, vc, Freer{});
    forEachOptional(*w, vc, Freer{});
    vrnclp::Clp_deleteModel(vc->clp_model);
    vrnclp::Clp_deleteModel(vc->clp_model2);
    // The model pointers are cleared so that slqpCreateLpModels makes a new first model instead of
    // reusing a deleted one.
    vc->clp_model = vc->clp_model2 = nullptr;
    vc->clp_model_solved = 0;
}

void destroyActiveWork(VR_context *vc, VrnAlgorithmWork *base)
{
    auto *w = static_cast<ActiveWork *>(base);
    // The parts' releases may read the record's words: it stays reachable
    // until they are done, so that no read makes a new one.
    VrnAlgorithmWork *const slot = vc->active_work;
    vc->active_work = w;
    try {
        releaseStorage(vc, w);
    } catch (...) {
        vc->active_work = slot == base ? nullptr : slot;
        throw;
    }
    // If the slot held this record it is emptied; if it held null or something else on entry, that
    // value is put back.
    vc->active_work = slot == base ? nullptr : slot;
    // The record was built by placement new in vrn_malloc memory, so the destructor is called by
    // hand and the block goes back through vrn_free rather than delete.
    w->~ActiveWork();
    void *raw = w;
    vrn_free(&raw);
}

// Grows one array to `count` entries (at least one), clearing it when asked.
struct Grower {
    VR_context *vc;
    template <class T>
    void operator()(T *&p, int64_t count, bool zeroed) const
    {
        // A zero count leaves the pointer as it is, so an array that the present options do not
        // use keeps its earlier storage.
        if (count <= 0) return;
        void *raw = p;
        const bool fresh = raw == nullptr;
        vrn_malloc(vc, &raw, count * static_cast<int64_t>(sizeof(T)));
        p = static_cast<T *>(raw);
        // A reused array may hold flags of an earlier solve, so all count entries are cleared, not
        // just the added tail; a new block is taken as vrn_malloc delivers it.
        if (zeroed && !fresh) std::fill(p, p + count, T{});
    }
};

// The record, holding a set-up from now on.
ActiveWork *makeWork(VR_context *vc)
{
    ActiveWork &w = activeWorkMake(vc);
    // Set before any array exists; it drops back to 0 when activeWorkReleaseStorage constructs the
    // record anew.
    w.held = 1;
    return &w;
}

}  // namespace

// The cast does not check what kind of work is in the slot; activeWorkReleaseStorage compares the
// destroy pointer before it relies on this.
ActiveWork *activeWork(VR_context *vc) { return static_cast<ActiveWork *>(vc->active_work); }

ActiveWork &activeWorkMake(VR_context *vc)
{
    if (vc->active_work) return *static_cast<ActiveWork *>(vc->active_work);
    void *raw = nullptr;
    vrn_malloc(vc, &raw, static_cast<int64_t>(sizeof(ActiveWork)));
    // Construction gives every array pointer its null initial value, which Grower and release
    // depend on to tell a missing array from an existing one.
    auto *w = new (raw) ActiveWork();
    // The pointer also serves as the record's kind mark, which activeWorkReleaseStorage tests.
    w->destroy = destroyActiveWork;
    vc->active_work = w;
    return *w;
}

void activeWorkClearRun(VR_context *vc)
{
    // The cast limits the assignment to the ActiveRunWords base, so the arrays, their lengths, the
    // held flag and the rebuild counts survive.
    if (ActiveWork *w = activeWork(vc)) static_cast<ActiveRunWords &>(*w) = ActiveRunWords{};
}

void activeWorkReleaseStorage(VR_context *vc)
{
    if (vc->active_work == nullptr) return;
    // Work of another kind in the slot (a stand-in) has no words to keep.
    if (vc->active_work->destroy != destroyActiveWork) {
        vrnDestroyAlgorithmWork(vc, &vc->active_work);
        return;
    }
    ActiveWork *w = activeWork(vc);
    // Copying into the base type keeps only the words; the rebuild counts are a member of
    // ActiveWork itself and need their own copy.
    const ActiveRunWords words = *w;
    const AsRebuildCounts rebuild = w->rebuild;
    // The record's words go on; all else starts afresh, as in a new record.
    // A release that unwinds leaves the rest to the destroy.
    releaseStorage(vc, w);
    // Rebuilding in the same memory keeps vc->active_work and other pointers to the record valid,
    // while array pointers and lengths return to null and zero together.
    w->~ActiveWork();
    new (w) ActiveWork();
    w->destroy = destroyActiveWork;
    static_cast<ActiveRunWords &>(*w) = words;
    w->rebuild = rebuild;
}

// Has to run before vrnMallocForActive, which takes act_num_rows and the shape words set here as
// its array lengths.
void slqpSetShapes(VR_context *vc)
{
    ActiveWork &sw = asWork(vc);
    AsShapes &sh = sw.shape;
    const int32_t n = vc->pre_num_vars, nc = vc->pre_num_cons, nEq = vc->pre_num_eq_cons;
    const int32_t nIneq = vc->pre_num_ineq_cons, nRng = vc->pre_num_range_cons, nCc = vc->pre_num_compcons;
    const bool sqp = vc->algorithm_used == VR_ALG_ACT_SQP;
    sh.misqp = vc->is_mip && sqp ? 1 : 0;

    int32_t ls = vc->linsolver_used;
    if (ls == VR_LINSOLVER_HYBRID || ls == VR_LINSOLVER_MA97 || ls == VR_LINSOLVER_MA86) {
        if (ls != VR_LINSOLVER_HYBRID) vc->linsolver_used = VR_LINSOLVER_HYBRID;
        // The shape gets the concrete solver while linsolver_used keeps or receives the hybrid
        // value: n = 9999 gives MA27, n = 10000 gives MA57.
        ls = n >= 10000 ? VR_LINSOLVER_MA57 : VR_LINSOLVER_MA27;
    }
    sh.linsolver = ls;

    sh.lpExtraBlocks = 0;
    int64_t rangeNnz = 0;
    for (int64_t k = 0; k < vc->pre_jac_nnz; ++k)
        if (vc->pre_con_bnd_type[vc->pre_jac_index_cons[k]] == kBndRange) ++rangeNnz;
    sh.jacRangeEntries = rangeNnz;
    // A range constraint is already counted once in nc, so nRng adds its second row. With nc = 5,
    // one range and two complementarity pairs there are 8 rows.
    vc->act_num_rows = nc + nRng + nCc;
    sh.ineqRows = nIneq + nRng + nCc;
    // Each complementarity row brings two entries and each range row repeats its constraint's
    // entries: 12 Jacobian entries, two pairs and 3 range entries give 12 + 4 + 3 = 19.
    sh.jacEntries = vc->pre_jac_nnz + 2 * static_cast<int64_t>(nCc) + rangeNnz;
    sh.jacEntriesUsed = sh.jacEntries;
    sw.ws.violTol = 1e-8;  // threshold of the violated sets

    // Elastic columns: which rows the LP penalises.
    const int32_t qpPen = vc->opt.act_qppenalty;
    const bool crossover = vc->eval_fail_state != 0;
    // An LP takes this branch whatever the other settings. The automatic choice drops the elastic
    // columns from 1000 constraints on, but only for a continuous SQP with eval_fail_state at
    // zero.
    if (vc->is_lp || (sqp && !sh.misqp && !crossover &&
                      (qpPen == VR_ACT_QPPENALTY_NONE || (qpPen == VR_ACT_QPPENALTY_AUTO && nc >= 1000)))) {
        sh.lpPenaltyMode = 0;
        sh.lpEqElastic = sh.lpIneqElastic = 0;
        sh.qpPenalised = vc->is_lp ? 1 : 0;
    } else if (!crossover && vc->opt.act_lppenalty == VR_ACT_LPPENALTY_NONLINEAR) {
        sh.lpPenaltyMode = 2;
        sh.lpEqElastic = vc->pre_num_nonlin_eq;
        // Only nonlinear inequalities are counted here, but range and complementarity rows are
        // included whether linear or not.
        sh.lpIneqElastic = nRng + nCc + vc->pre_num_nonlin_ineq;
        sh.qpPenalised = 1;
    } else {
        sh.lpPenaltyMode = 1;
        sh.lpEqElastic = nEq;
        sh.lpIneqElastic = nIneq + nRng + nCc;
        sh.qpPenalised = 1;
    }
    // An equality can be missed on either side and needs two elastic columns, an inequality only
    // one: 2 equalities and 4 inequality rows give 8. Each such column holds a single matrix
    // entry, so the same number is added to lpEntries.
    const int32_t elastic = 2 * sh.lpEqElastic + sh.lpIneqElastic;
    sh.lpStepCols = n + (sh.lpPenaltyMode != 0 ? elastic : 0);
    sh.lpStepRows = vc->act_num_rows;
    sh.lpEntries = sh.jacEntries + (sh.lpPenaltyMode != 0 ? elastic : 0);

    // Variables without a diagonal Hessian entry get one in the KKT system.
    int32_t missing = 0;
    const int32_t h = vc->hessopt_used;
    if (sqp && (h == VR_HESSOPT_EXACT || h == VR_HESSOPT_LBFGS || h == VRN_HESSOPT_GAUSS_NEWTON) && n > 0) {
        // A flag per variable, not a counter, so repeated diagonal entries count once: with n = 4
        // and diagonals at 0 and 2, missing becomes 2.
        std::vector<char> has(static_cast<size_t>(n), 0);
        for (int64_t k = 0; k < vc->pre_hess_nnz; ++k)
            if (vc->pre_hess_index_vars1[k] == vc->pre_hess_index_vars2[k]) has[vc->pre_hess_index_vars1[k]] = 1;
        missing = static_cast<int32_t>(std::count(has.begin(), has.end(), 0));
    }
    sh.hessDiagMissing = missing;

    // The sums are formed in 64 bits, since the products can pass the int32 range. With n = 10, 19
    // Jacobian entries, 2 missing diagonals and 15 Hessian entries, V = 49 and K = 56; with 8
    // rows, W = 28.
    const int64_t V = sh.jacEntries + 3 * static_cast<int64_t>(n);
    const int64_t K = sh.jacEntries + missing + vc->pre_hess_nnz + 2 * static_cast<int64_t>(n);
    const int64_t W = 2 * static_cast<int64_t>(n) + vc->act_num_rows;
    sh.augEntriesMax = V;
    sh.kktEntriesMax = K;
    sh.augDimMax = static_cast<int32_t>(W);
    sh.dualDim = static_cast<int32_t>(W);
    // Small problems land on the floor: W = 28 and V = 49 give 183, so the length is 100000, and
    // the grown length, half as much again, is 150000.
    sh.augFactorLen = maxOf(3 * W + 2 * V + 1, 100000);
    sh.augFactorLenGrown = maxOf(sh.augFactorLen + sh.augFactorLen / 2, 100000);
    sh.kktFactorLen = maxOf(3 * W + 2 * K + 1, 100000);
    sh.kktFactorLenGrown = maxOf(sh.kktFactorLen + sh.kktFactorLen / 2, 100000);
    sh.qrRows = std::max(vc->act_num_rows, n);
    sh.qrWorkLen = 66 * static_cast<int64_t>(sh.qrRows) + 64;
}

void vrnMallocForActive(VR_context *vc, int32_t n, int32_t nc)
{
    ActiveWork *w = makeWork(vc);
    // Only the lengths of this copy are read back after a failure. Its pointers must not be
    // restored, because growing may already have moved the arrays.
    const ActiveWork before = *w;
    const int64_t m = vc->act_num_rows;
    // Lengths only grow: a smaller solve keeps the larger arrays.
    w->n = maxOf(w->n, n);
    w->m = maxOf(w->m, m);
    w->nc = maxOf(w->nc, nc);
    w->nnzA = maxOf(w->nnzA, w->shape.jacEntries);
    w->lpRows = maxOf(w->lpRows, w->shape.lpStepRows);
    // The step LP has at most n + n_eq + m columns; the multiplier LP writes
    // m + 3n columns into the same arrays, which is more whenever 2n > n_eq.
    const int64_t stepCols = n + static_cast<int64_t>(vc->pre_num_eq_cons) + m;
    const int64_t multCols = m + 3 * static_cast<int64_t>(n);
    w->lpCols = maxOf(w->lpCols, maxOf(stepCols, multCols));
    try {
        // Runs after all lengths are raised, because both walks read their counts from the record.
        forEachArray(*w, vc, Grower{vc});
        forEachOptional(*w, vc, Grower{vc});
    } catch (...) {
        // Arrays grown so far stay larger: every array still holds at least
        // the lengths recorded before.
        w->n = before.n;
        w->m = before.m;
        w->nc = before.nc;
        w->nnzA = before.nnzA;
        w->lpCols = before.lpCols;
        w->lpRows = before.lpRows;
        throw;
    }
}

int slqpCreateLpModels(VR_context *vc)
{
    vc->warm_copy_lp_state = &vrWarmCopyLpState;  // a warm copy carries the step LP
    vc->clp_model_solved = 0;                     // the model, if kept, holds an earlier solve's LP
    // The outside libraries return before makeWork, so on these paths this function neither sets
    // held nor touches the Clp models.
    if (vc->opt.act_lpsolver == VR_ACT_LPSOLVER_CPLEX) return slqpCreateCplexModels(vc);
    if (vc->opt.act_lpsolver == VR_ACT_LPSOLVER_XPRESS) return slqpCreateXpressModels(vc);
    makeWork(vc);  // the models go with the work
    if (!vc->clp_model) vc->clp_model = vrnclp::Clp_newModel();
    vrnclp::Clp_deleteModel(vc->clp_model2);
    // Tried only when the first model exists, so one test below covers both failures. A first
    // model that was made stays on the instance, where releaseStorage deletes it.
    vc->clp_model2 = vc->clp_model ? vrnclp::Clp_newModel() : nullptr;
    if (vc->clp_model && vc->clp_model2) return 0;
    slqpDebugPrintf(vc, "\nCould not create CLP model.\n");
    vc->s.return_code = VR_RC_LP_SOLVER_ERR;
    vc->s.eval_state = VRN_STATE_DONE;
    return -1;
}
