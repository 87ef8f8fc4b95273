/*
 * Runs linear and quadratic programs through the Xpress library, which is loaded at run time and
 * called through function pointers kept as raw slots in the instance. Binding comes first, then
 * library initialisation and problem creation, then any solve; each function copies the slots into
 * a typed table before it calls the library. The step problem lives across calls, so the driver
 * either loads it in full or changes parts of it, and a recorded shape decides whether a partial
 * change is possible. The multiplier problem is loaded afresh on every call. A warm copy carries
 * the step problem, its shape and its controls to another instance.
 */
#include "active/lp_xpress.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "active/active_work.h"
#include "active/lp_extlib.h"
#include "core/alloc.h"
#include "core/context.h"
#include "core/output.h"
#include "core/timers.h"
#include "linalg/clp_layer.h"

// The table and the slots are copied into each other byte by byte, so their sizes must agree. This
// catches a missing or extra entry but not a changed order, on which the tests of slot 2 depend.
static_assert(sizeof(XpressFunctions) == sizeof(static_cast<VR_context *>(nullptr)->xpress_functions),
              "one instance slot per entry point");

namespace {

// Xpress control and attribute numbers.
constexpr int kCtlOutputLog = 8035, kCtlPresolve = 8011, kCtlDefaultAlg = 8023, kCtlIterationLimit = 8007,
              kCtlFeasibility = 7003, kCtlOptimality = 7006, kCtlMaxTime = 8020;
constexpr int kAttrIterations = 1009, kAttrLpStatus = 1010, kAttrObjective = 2001;

// The position of a name here is its index in f[] in xpress_bind_check, not its slot: XPRSinit is
// f[8] but slot 2. A name inserted in the middle shifts every later f[] index.
constexpr const char *kLookupNames[] = {
    "XPRSloadlp64",       "XPRSloadqp64",       "XPRSchgmcoef64", "XPRSsetintcontrol64",
    "XPRSgetintattrib64", "XPRSchgmqobj64",     "XPRScreateprob", "XPRSdestroyprob",
    "XPRSinit",           "XPRSfree",           "XPRScopyprob",   "XPRScopycontrols",
    "XPRSlpoptimize",     "XPRSgetdblattrib",   "XPRSgetlpsol",   "XPRSgetlicerrmsg",
    "XPRSsetdblcontrol",  "XPRSsetcheckedmode", "XPRSgetbasis",   "XPRSloadbasis",
    "XPRSchgobj",         "XPRSchgbounds",      "XPRSchgrhs",     "XPRSchgmcoef",
    "XPRSgetqobj",        "XPRSdelcols"};
constexpr int kNumLookups = sizeof(kLookupNames) / sizeof(kLookupNames[0]);

constexpr const char *kDefaultNames[] = {"libxprs.so"};


}  // namespace

// Returns a copy, so a table fetched before a bind stays empty; callers fetch it after
// xpress_bind_check.
XpressFunctions xpressFunctions(const VR_context *vc)
{
    XpressFunctions table;
    std::memcpy(&table, vc->xpress_functions, sizeof(table));
    return table;
}

void xpress_bind_check(VR_context *vc)
{
    // One slot can stand for the whole table because the slots are written together at the end,
    // after every lookup has succeeded.
    if (vc->xpress_functions[2] != nullptr) return;  // the XPRSinit slot
    void *library = lpOpenLibrary(vc, vc->opt.xpresslibname, kDefaultNames, 1, "XPRESS");
    void *f[kNumLookups] = {};
    // A missing entry unwinds from here, so the assignments below need no null tests.
    lpLookupEntries(vc, library, kLookupNames, kNumLookups, f);
    XpressFunctions t{};
    lpSetSlot(t.XPRSloadlp64, f[0]);
    lpSetSlot(t.XPRSloadqp64, f[1]);
    // f[2], XPRSchgmcoef64, must exist; the slot keeps XPRSchgmcoef (f[23]).
    lpSetSlot(t.XPRSsetintcontrol64, f[3]);
    lpSetSlot(t.XPRSgetintattrib64, f[4]);
    lpSetSlot(t.XPRSchgmqobj64, f[5]);
    lpSetSlot(t.XPRScreateprob, f[6]);
    lpSetSlot(t.XPRSdestroyprob, f[7]);
    lpSetSlot(t.XPRSinit, f[8]);
    lpSetSlot(t.XPRSfree, f[9]);
    lpSetSlot(t.XPRScopyprob, f[10]);
    lpSetSlot(t.XPRScopycontrols, f[11]);
    lpSetSlot(t.XPRSlpoptimize, f[12]);
    lpSetSlot(t.XPRSgetdblattrib, f[13]);
    lpSetSlot(t.XPRSgetlpsol, f[14]);
    lpSetSlot(t.XPRSgetlicerrmsg, f[15]);
    lpSetSlot(t.XPRSsetdblcontrol, f[16]);
    lpSetSlot(t.XPRSsetcheckedmode, f[17]);
    lpSetSlot(t.XPRSgetbasis, f[18]);
    lpSetSlot(t.XPRSloadbasis, f[19]);
    lpSetSlot(t.XPRSchgobj, f[20]);
    lpSetSlot(t.XPRSchgbounds, f[21]);
    lpSetSlot(t.XPRSchgrhs, f[22]);
    lpSetSlot(t.XPRSchgmcoef, f[23]);
    lpSetSlot(t.XPRSgetqobj, f[24]);
    lpSetSlot(t.XPRSdelcols, f[25]);
    // Committed whole: an instance never holds a part-bound table.
    std::memcpy(vc->xpress_functions, &t, sizeof(t));
}

int slqpCreateXpressModels(VR_context *vc)
{
    // The kept problem still holds its loaded LP and controls, so the solve can go on with partial
    // updates.
    if (vc->warm_start_mode == 2 && vc->xpress_prob != nullptr) return 0;
    xpress_bind_check(vc);
    const XpressFunctions xp = xpressFunctions(vc);
    const bool talk = vc->opt.outlev > 0;
    // The flag is set after a successful XPRSinit, so a failed initialisation is tried again by
    // the next set-up, while a repeated set-up does not initialise twice.
    if (!vc->xpress_initialised) {
        if (xp.XPRSinit(nullptr) != 0) {
            if (talk) {
                char message[1024];
                // Keeps the text printable even if the library writes no message.
                message[0] = '\0';
                xp.XPRSgetlicerrmsg(message, sizeof(message));
                std::fprintf(stderr, "Failed to initialize XPRESS library (licence).\n%s\n", message);
            }
            return lpSetupFailed(vc);
        }
        vc->xpress_initialised = 1;
    }
    // Addresses of the instance's fields, so that the loop can destroy, clear and replace each
    // problem in place.
    xo_prob_struct **probs[2] = {&vc->xpress_prob, &vc->xpress_prob2};
    const char *failed[2] = {"Failed to create XPRESS model.\n", "Failed to create XPRESS model2.\n"};
    auto &aw = asWork(vc);
    for (int k = 0; k < 2; ++k) {
        // The field is cleared as soon as the old problem is gone; a failed creation below then
        // leaves null there and not a dangling handle.
        if (*probs[k] != nullptr) {
            xp.XPRSdestroyprob(*probs[k]);
            *probs[k] = nullptr;
        }
        xo_prob_struct *prob = nullptr;
        const int rc = xp.XPRScreateprob(&prob);
        if (rc != 0 || prob == nullptr) {
            // A handle returned together with an error is not stored in the instance, so it has to
            // be released here.
            if (prob != nullptr && rc != 0) xp.XPRSdestroyprob(prob);
            if (talk) std::fputs(failed[k], stderr);
            return lpSetupFailed(vc);
        }
        *probs[k] = prob;
        if (k == 0) lpExtArrays(vc, aw.shape.lpStepCols, aw.shape.lpStepRows, vc->pre_num_vars);
    }
    return 0;
}

// Mode 0 sets the controls and loads the problem; the other modes rely on the controls of an
// earlier load. All modes then share the time limit, the optimisation and the reading of results.
// Library errors are reported and the run goes on, so the caller judges the outcome by *status.
void xpressdriver(VR_context *vc, int32_t cols, int32_t rows, int32_t neq, int32_t *status, double *objective,
                  double *x, double *rowDuals, double *colDuals, int mode, double *rowLo, double *cost,
                  const int64_t *colStart, const int32_t *colCount, int32_t *rowIndex, double *values, double *colLo,
                  double *colUp, double * /*rowRange: unread*/, int64_t nnz, int32_t *basis, int32_t *iterations,
                  const int32_t *colIndex, int32_t numStep, double *slacks)
{
    if (vc->xpress_functions[2] == nullptr) {
        // Never bound (a set-up that failed to bind ends the solve before any
        // LP): an error, and no call through an empty table.
        *status = 3;
        *iterations = 0;
        return;
    }
    const XpressFunctions xp = xpressFunctions(vc);
    xo_prob_struct *prob = vc->xpress_prob;
    lpExtArrays(vc, cols, rows, numStep);
    // A problem of another shape (the LP gained or lost its elastic columns)
    // cannot take a partial update: load it in full.
    if (mode != 0 && (vc->lp_ext_shape[0] != cols || vc->lp_ext_shape[1] != rows)) mode = 0;
    int rc;
    if (mode == 0) {
        // This call takes no problem handle: it applies to the library as a whole, unlike the
        // controls below.
        rc = xp.XPRSsetcheckedmode(0);
        lpReportCall(vc, rc, "Failure to turn off data checking, error %d.\n", rc);
        rc = xp.XPRSsetintcontrol64(prob, kCtlOutputLog, 0);
        lpReportCall(vc, rc, "Failure to turn on screen indicator, error %d.\n", rc);
        rc = xp.XPRSsetintcontrol64(prob, kCtlPresolve, vc->opt.act_lppresolve == 1 ? 1 : 0);
        lpReportCall(vc, rc, "Failure to turn off presolve, error %d.\n", rc);
        rc = xp.XPRSsetintcontrol64(prob, kCtlDefaultAlg, 2);
        lpReportCall(vc, rc, "Failure to set LP algorithm %d.\n", rc);
        // Without a positive simplex_maxit the limit grows with the columns: 50 columns give 1000,
        // 300 give 3000. The product is formed in 64 bits so that it cannot overflow int32_t.
        const int64_t limit = vc->opt.simplex_maxit > 0 ? vc->opt.simplex_maxit
                                                        : std::max<int64_t>(1000, 10 * static_cast<int64_t>(cols));
        rc = xp.XPRSsetintcontrol64(prob, kCtlIterationLimit, limit);
        lpReportCall(vc, rc, "Failure to set simplex iteration limit: %d.\n", rc);
        double feasTol = vc->opt.act_lpfeastol;
        // Subproblems get at most 1e-10: an option of 1e-6 is tightened to 1e-10, while 1e-12
        // stays.
        if (vc->is_subproblem) feasTol = std::min(feasTol, 1e-10);
        rc = xp.XPRSsetdblcontrol(prob, kCtlFeasibility, feasTol);
        lpReportCall(vc, rc, "Failure to set feasibility tolerance: %d.\n", rc);
        rc = xp.XPRSsetdblcontrol(prob, kCtlOptimality, 1e-8);
        lpReportCall(vc, rc, "Failure to set optimality tolerance:  %d.\n", rc);
    }
    char *rowType = vc->lp_ext_rowsense;
    // With neq = 2 and rows = 5 this gives E, E, G, G, G; the equalities must therefore come first
    // in the caller's rows.
    for (int32_t i = 0; i < rows; ++i) rowType[i] = i < neq ? 'E' : 'G';
    if (mode == 0) {
        // With sqpEnabled the same rows and columns are loaded together with the Hessian entries
        // as a QP. The null argument is the row ranges, which rows of type E and G do not need.
        if (asWork(vc).iter.sqpEnabled)
            rc = xp.XPRSloadqp64(prob, "lp", cols, rows, rowType, rowLo, nullptr, cost, colStart, colCount, rowIndex,
                                 values, colLo, colUp, vc->pre_hess_nnz, vc->pre_hess_index_vars1,
                                 vc->pre_hess_index_vars2, vc->pre_hess_values);
        else
            rc = xp.XPRSloadlp64(prob, "lp", cols, rows, rowType, rowLo, nullptr, cost, colStart, colCount, rowIndex,
                                 values, colLo, colUp);
        lpReportCall(vc, rc, "Failed to copy problem. %d\n", rc);
        // A load that failed leaves the problem to be loaded again.
        if (rc == 0) {
            asWork(vc).iter.lpReload = 0;
            // The shape is recorded for the check at the top, which lets a later call change this
            // problem in part.
            vc->lp_ext_shape[0] = cols;
            vc->lp_ext_shape[1] = rows;
        } else {
            // A shape of 0 by 0 differs from that of any real LP, so a later call in mode 1, 2 or
            // 3 is turned into mode 0.
            vc->lp_ext_shape[0] = vc->lp_ext_shape[1] = 0;
        }
    } else if (asWork(vc).iter.sqpEnabled) {
        // The step problem held the QP: every LP solve after it reloads the LP.
        rc = xp.XPRSloadlp64(prob, "lp", cols, rows, rowType, rowLo, nullptr, cost, colStart, colCount, rowIndex,
                             values, colLo, colUp);
        // The recorded shape already equals cols and rows here, since any other shape would have
        // turned mode into 0.
        lpReportCall(vc, rc, "Failed to load LP problem. %d\n", rc);
    } else {
        int32_t *index = vc->lp_ext_index;
        // An identity list that serves columns and rows alike, hence the larger of the two counts:
        // 3 rows and 5 columns need 0 to 4.
        for (int32_t i = 0; i < std::max(rows, cols); ++i) index[i] = i;
        rc = xp.XPRSchgobj(prob, cols, index, cost);
        lpReportCall(vc, rc, "Failed to change problem objective.\n");
        if (mode == 3) {
            // Entries are addressed by row and column pairs, not by column starts. The bound entry
            // point takes a 32-bit count, so nnz must fit an int.
            rc = xp.XPRSchgmcoef(prob, static_cast<int>(nnz), rowIndex, colIndex, values);
            lpReportCall(vc, rc, "Failed to change matrix coefficients.\n");
            rc = xp.XPRSchgrhs(prob, rows, index, rowLo);
            lpReportCall(vc, rc, "Failed to change rhs.\n");
        }
        if (mode == 1 || mode == 3) {
            char *kind = vc->lp_ext_bndtype;
            // Through the identity list the first numStep columns are changed; the columns after
            // them keep the bounds of the last load. The type array is filled again for the upper
            // bounds.
            std::fill(kind, kind + numStep, 'L');
            rc = xp.XPRSchgbounds(prob, numStep, index, kind, colLo);
            lpReportCall(vc, rc, "Failed to change lower bound.\n");
            std::fill(kind, kind + numStep, 'U');
            rc = xp.XPRSchgbounds(prob, numStep, index, kind, colUp);
            lpReportCall(vc, rc, "Failed to change upper bound.\n");
        }
    }
    // Time limit: the whole seconds left (at least one), negative so that
    // the library stops at the limit whatever it has found.
    const double left = vc->opt.maxtime_real - getElapsedTime(vc->timers, VRN_WT_SOLVE) + 0.5;
    // The 0.5 added above rounds to the nearest second: 12.7 seconds left become 13, and an
    // overrun of 3 seconds becomes 1. The cap at 9.2e18 keeps a huge time limit within int64_t,
    // where the cast would otherwise be undefined.
    const int64_t seconds = std::max<int64_t>(1, static_cast<int64_t>(std::min(left, 9.2e18)));
    rc = xp.XPRSsetintcontrol64(prob, kCtlMaxTime, -seconds);
    lpReportCall(vc, rc, "Failure to set max time limit, error %d.\n", rc);

    const char *flags = nullptr;
    switch (vc->opt.act_lpalg) {
    // A change of cost alone leaves a primal feasible basis feasible, so mode 2 suits the primal
    // simplex. Changed bounds or right-hand sides can break that, and the dual simplex is taken.
    case VR_ACT_LPALG_DEFAULT: flags = mode == 2 ? "p" : "d"; break;
    case VR_ACT_LPALG_PRIMAL: flags = "p"; break;
    case VR_ACT_LPALG_DUAL: flags = "d"; break;
    case VR_ACT_LPALG_BARRIER: flags = "b"; break;
    default: break;  // no optimisation: the results are whatever the problem held
    }
    if (flags != nullptr) {
        rc = xp.XPRSlpoptimize(prob, flags);
        if (rc != 0 && vc->opt.debug == 1 && vc->opt.outlev >= 1) {
            std::fprintf(stderr, "Failed to setLP algorithm (status = %d).\n", rc);
            std::fprintf(stderr, "Failed to optimize LP (status = %d).\n", rc);
        }
    }
    // Stays 0 if the query fails, which the switch below turns into status 3.
    XPRSint64 lpStatus = 0;
    rc = xp.XPRSgetintattrib64(prob, kAttrLpStatus, &lpStatus);
    if (rc != 0 && vc->opt.debug == 1)
        vrn_printf(vc, "Failed to obtain LP solution status.\n");
    else if (lpStatus != 1 && vc->opt.debug == 1)
        vrn_printf(vc, "XPRS LP/QP solution status = %d\n", static_cast<int>(lpStatus));
    rc = xp.XPRSgetdblattrib(prob, kAttrObjective, objective);
    lpReportCall(vc, rc, "Failed to obtain LP objective.\n");
    rc = xp.XPRSgetlpsol(prob, x, slacks, rowDuals, colDuals);
    if (rc != 0) {
        std::fprintf(stderr, "Failed to obtain solution. (status=%d)\n", rc);
        vrn_printf(vc, "Failed to obtain solution. (status=%d)\n", rc);
    }
    // The two numberings differ, and 2 and 4 trade places: the library's 2 (infeasible) becomes 4,
    // and its 4 (unfinished) becomes 2.
    switch (lpStatus) {
    case 1: *status = 0; break;
    case 2: *status = 4; break;
    case 5:
        *status = 5;
        if (vc->is_lp) asWork(vc).lp.unbounded = 1;
        break;
    case 4: *status = 2; break;
    default: *status = 3; break;
    }
    // Read in 64 bits and capped at INT32_MAX for the caller's 32-bit counter; a failed query
    // reports 0.
    XPRSint64 its = 0;
    rc = xp.XPRSgetintattrib64(prob, kAttrIterations, &its);
    lpReportCall(vc, rc, "Failed to obtain LP iteration count.\n");
    *iterations = static_cast<int32_t>(std::min<XPRSint64>(its, INT32_MAX));
    // The library takes the row array first, while the caller keeps columns first: with 4 columns
    // and 2 rows, the columns fill basis[0..3] and the rows basis[4..5].
    rc = xp.XPRSgetbasis(prob, basis + cols, basis);
    lpReportCall(vc, rc, "Failed to obtain basis: status=%d\n", rc);
    // Without a fresh basis the array may still hold the caller's own codes, and translating those
    // would corrupt them, for example 3 (basic) into 2.
    if (rc != 0) return;
    for (int32_t j = 0; j < cols; ++j) {
        // Indexed by the library's code: 0 at lower stays 0, 1 basic becomes 3, 2 at upper becomes
        // 1, 3 superbasic becomes 2. Values outside 0 to 3 are left as they are.
        static constexpr int32_t kCol[4] = {0, 3, 1, 2};
        if (basis[j] >= 0 && basis[j] <= 3) basis[j] = kCol[basis[j]];
    }
    const int32_t asRows = std::min(vc->act_num_rows, rows);
    // Rows are reduced to two states: basic and superbasic become 3, and a row at either bound
    // becomes 0. Rows from act_num_rows on keep the library's codes.
    for (int32_t i = 0; i < asRows; ++i) basis[cols + i] = basis[cols + i] == 1 || basis[cols + i] == 3 ? 3 : 0;
}

void vrWarmCopyLpState(VR_context *source, VR_context *target)
{
    if (source->clp_model != nullptr) {
        // The target owns its model, so the old one is freed before the pointer is overwritten by
        // the copy.
        vrnclp::Clp_deleteModel(target->clp_model);
        target->clp_model = vrnclp::Clp_copyModel(source->clp_model);
        // The copy starts the target's LP; the target has solved none on it.
        target->clp_model_solved = 0;
        if (target->clp_model == nullptr) vrn_unwind(target, -503);
    }
    if (source->xpress_prob == nullptr) return;
    xpress_bind_check(target);
    const XpressFunctions xp = xpressFunctions(target);
    // Cleared before the steps that may return early. After such a return slqpCreateXpressModels
    // finds no problem to reuse and creates one, even with warm_start_mode 2.
    target->xpress_prob = nullptr;
    if (!target->xpress_initialised) {
        if (xp.XPRSinit(nullptr) != 0) return;  // the copy loads its LP in full
        target->xpress_initialised = 1;
    }
    xo_prob_struct *prob = nullptr;
    if (xp.XPRScreateprob(&prob) != 0 || prob == nullptr) {
        if (prob != nullptr) xp.XPRSdestroyprob(prob);
        return;
    }
    target->xpress_prob = prob;
    // Without the shape, the target's first partial update would fail the driver's shape check and
    // become a full load.
    target->lp_ext_shape[0] = source->lp_ext_shape[0];
    target->lp_ext_shape[1] = source->lp_ext_shape[1];
    xp.XPRScopyprob(prob, source->xpress_prob, "");
    // The driver sets tolerances and the iteration limit in mode 0 only, so a target that starts
    // with a partial update needs them from the source.
    xp.XPRScopycontrols(prob, source->xpress_prob);
}

// Needs a successful slqpCreateXpressModels first, since it uses the table and xpress_prob2
// without testing them. Controls and data are set on every call, so no result depends on an
// earlier one being loaded.
int xpressSolveLp2(VR_context *vc, int32_t cols, int32_t rows, const double *cost, const double *rhs,
                   const int64_t *colStart, const int32_t *colCount, const int32_t *rowIndex, const double *values,
                   const double *colLo, const double *colUp, double *solution)
{
    const XpressFunctions xp = xpressFunctions(vc);
    xo_prob_struct *prob = vc->xpress_prob2;
    lpExtArrays(vc, cols, rows, 0);
    int rc = xp.XPRSsetcheckedmode(0);
    lpReportCall(vc, rc, "Failure to turn off data checking, error %d.\n", rc);
    rc = xp.XPRSsetintcontrol64(prob, kCtlOutputLog, 0);
    lpReportCall(vc, rc, "Failure to turn on screen indicator, error %d.\n", rc);
    rc = xp.XPRSsetintcontrol64(prob, kCtlDefaultAlg, 2);
    lpReportCall(vc, rc, "Failure to set LP algorithm %d.\n", rc);
    // For example, 30 rows and 80 columns give 160 iterations, and 10 rows and 20 columns give the
    // minimum of 100.
    const int64_t limit = vc->opt.simplex_maxit > 0
                              ? vc->opt.simplex_maxit
                              : std::max<int64_t>(100, 2 * static_cast<int64_t>(std::max(rows, cols)));
    rc = xp.XPRSsetintcontrol64(prob, kCtlIterationLimit, limit);
    lpReportCall(vc, rc, "Failure to set simplex iteration limit: %d.\n", rc);
    rc = xp.XPRSsetdblcontrol(prob, kCtlFeasibility, 1e-10);
    lpReportCall(vc, rc, "Failure to set feasibility tolerance: %d.\n", rc);
    rc = xp.XPRSsetdblcontrol(prob, kCtlOptimality, 1e-10);
    lpReportCall(vc, rc, "Failure to set optimality tolerance:  %d.\n", rc);
    char *rowType = vc->lp_ext_rowsense;
    std::fill(rowType, rowType + rows, 'E');
    rc = xp.XPRSloadlp64(prob, "lp2", cols, rows, rowType, rhs, nullptr, cost, colStart, colCount, rowIndex, values,
                         colLo, colUp);
    lpReportCall(vc, rc, "Failed to copy problem. %d\n", rc);
    rc = xp.XPRSlpoptimize(prob, "");
    lpReportCall(vc, rc, "Failed to optimize LP.\n");
    XPRSint64 lpStatus = 0;
    rc = xp.XPRSgetintattrib64(prob, kAttrLpStatus, &lpStatus);
    lpReportCall(vc, rc, "Failed to obtain LP solution status.\n");
    // The null arguments leave out slacks, row duals and reduced costs; the caller receives the
    // primal values alone.
    rc = xp.XPRSgetlpsol(prob, solution, nullptr, nullptr, nullptr);
    lpReportCall(vc, rc, "Failed to obtain solution.\n");
    // This is the library's own numbering, not the driver's: optimal is 1 here but 0 in
    // xpressdriver's *status.
    return static_cast<int>(lpStatus);
}
