/*
 * Loads the CPLEX library at run time, keeps two pairs of environment and problem in the instance,
 * and solves linear programs through them. slqpCreateCplexModels has to come first: it binds the
 * entry points and creates both pairs, after which cplexdriver solves the step LP on the first
 * pair and cplexSolveLp2 another LP on the second. The step problem stays loaded between calls, so
 * cplexdriver sends only changed data when the mode allows it and lp_ext_shape still matches. Both
 * solvers share the scratch arrays of lpExtArrays, so neither may rely on what these held before.
 */
#include "active/lp_cplex.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "active/active_work.h"
#include "active/lp_extlib.h"
#include "core/context.h"
#include "core/output.h"

// The table travels to and from the instance as raw bytes, so a member added without a matching
// slot has to stop the build. sizeof does not evaluate its operand, so the null pointer is never
// followed.
static_assert(sizeof(CplexFunctions) == sizeof(static_cast<VR_context *>(nullptr)->cplex_functions),
              "one instance slot per entry point");

namespace {

// CPLEX parameter numbers.
constexpr int kParDataCheck = 1056, kParPresolve = 1030, kParIterationLimit = 1020, kParFeasibility = 1016,
              kParOptimality = 1014, kParLpMethod = 1062;

// Lookup order (the slot order differs).
constexpr const char *kLookupNames[] = {"CPXLcloseCPLEX", "CPXLfreeprob",    "CPXLopenCPLEX",   "CPXLgeterrorstring",
                                        "CPXLcreateprob", "CPXLsetintparam", "CPXLsetdblparam", "CPXLlpopt",
                                        "CPXLsolution",   "CPXLgetitcnt",    "CPXLgetbase",     "CPXLgetstat",
                                        "CPXLcopylp",     "CPXLchgcoeflist", "CPXLchgobj",      "CPXLchgrhs",
                                        "CPXLchgbds",     "CPXLgetx",        "CPXLdelsetcols"};
// cplex_bind_check takes the addresses in exactly the order of these names, so a name inserted
// above needs its lpSetSlot line at the same position.
constexpr int kNumEntries = sizeof(kLookupNames) / sizeof(kLookupNames[0]);

// The first one that loads is used. The count 3 that cplex_bind_check hands to lpOpenLibrary has
// to follow the length of this list.
constexpr const char *kDefaultNames[] = {"libcplex12100.so", "libcplex1290.so", "libcplex1280.so"};


// The setup's failures go to standard error whenever outlev >= 1.
void setupMessage(const VR_context *vc, const char *text)
{
    if (vc->opt.outlev >= 1) std::fputs(text, stderr);
}

// Gives the value for CPLEX's LP method parameter: 1 primal simplex, 2 dual simplex, 4 barrier.
// The option decides when it names one of these, otherwise the mode does. The driver passes the
// mode after its own correction, so a cost-only update that turned into a full load gets 2, not 1.
int lpMethod(const VR_context *vc, int32_t mode)
{
    switch (vc->opt.act_lpalg) {
    case VR_ACT_LPALG_PRIMAL: return 1;
    case VR_ACT_LPALG_DUAL: return 2;
    case VR_ACT_LPALG_BARRIER: return 4;
    default: return mode == 2 ? 1 : 2;  // only the cost changed: the last basis stays primal feasible
    }
}

}  // namespace

CplexFunctions cplexFunctions(const VR_context *vc)
{
    CplexFunctions table;
    std::memcpy(&table, vc->cplex_functions, sizeof(table));
    return table;
}

void cplex_bind_check(VR_context *vc)
{
    // The table is committed in one piece, so one filled slot shows that the others are filled
    // too. Index 2 has to remain the position of CPXLopenCPLEX in CplexFunctions.
    if (vc->cplex_functions[2] != nullptr) return;  // the CPXLopenCPLEX slot
    void *library = lpOpenLibrary(vc, vc->opt.cplexlibname, kDefaultNames, 3, "CPLEX");
    void *found[kNumEntries] = {};
    lpLookupEntries(vc, library, kLookupNames, kNumEntries, found);
    CplexFunctions t{};
    // k follows kLookupNames, not the members of the table: found[7] is CPXLlpopt, which belongs
    // in slot 12. Assigning by member name does the reordering.
    int k = 0;
    lpSetSlot(t.CPXLcloseCPLEX, found[k++]);
    lpSetSlot(t.CPXLfreeprob, found[k++]);
    lpSetSlot(t.CPXLopenCPLEX, found[k++]);
    lpSetSlot(t.CPXLgeterrorstring, found[k++]);
    lpSetSlot(t.CPXLcreateprob, found[k++]);
    lpSetSlot(t.CPXLsetintparam, found[k++]);
    lpSetSlot(t.CPXLsetdblparam, found[k++]);
    lpSetSlot(t.CPXLlpopt, found[k++]);
    lpSetSlot(t.CPXLsolution, found[k++]);
    lpSetSlot(t.CPXLgetitcnt, found[k++]);
    lpSetSlot(t.CPXLgetbase, found[k++]);
    lpSetSlot(t.CPXLgetstat, found[k++]);
    lpSetSlot(t.CPXLcopylp, found[k++]);
    lpSetSlot(t.CPXLchgcoeflist, found[k++]);
    lpSetSlot(t.CPXLchgobj, found[k++]);
    lpSetSlot(t.CPXLchgrhs, found[k++]);
    lpSetSlot(t.CPXLchgbds, found[k++]);
    lpSetSlot(t.CPXLgetx, found[k++]);
    lpSetSlot(t.CPXLdelsetcols, found[k++]);
    // Committed whole: an instance never holds a part-bound table.
    std::memcpy(vc->cplex_functions, &t, sizeof(t));
}

// Both pairs are built by the same loop. When the second one fails, the first stays in the
// instance, where lpOutsideRelease finds it.
int slqpCreateCplexModels(VR_context *vc)
{
    cplex_bind_check(vc);
    const CplexFunctions cpx = cplexFunctions(vc);
    char text[1024];
    int status = 0;
    struct Pair {
        cpxenv **env;
        cpxlp **prob;
        const char *name, *openFailed, *createFailed;
    };
    const Pair pairs[2] = {{&vc->cplex_env, &vc->cplex_prob, "cplexlp", "\nCould not open CPLEX environment.\n",
                            "Failed to create CPLEX model.\n"},
                           {&vc->cplex_env2, &vc->cplex_prob2, "cplexlp2", "\nCould not open CPLEX environment2.\n",
                            "Failed to create CPLEX model2.\n"}};
    auto &aw = asWork(vc);
    for (int k = 0; k < 2; ++k) {
        const Pair &p = pairs[k];
        // Pairs left from an earlier set-up are released before new ones take their place. A
        // problem belongs to its environment, so it has to be freed before that is closed.
        if (*p.prob != nullptr) cpx.CPXLfreeprob(*p.env, p.prob);
        if (*p.env != nullptr) cpx.CPXLcloseCPLEX(p.env);
        *p.env = cpx.CPXLopenCPLEX(&status);
        if (*p.env == nullptr) {
            setupMessage(vc, p.openFailed);
            text[0] = '\0';
            // There is no environment to ask, hence the null one. A status without a text gives
            // null, and then only the general message is printed.
            const char *why = cpx.CPXLgeterrorstring(nullptr, status, text);
            if (why != nullptr) setupMessage(vc, why);
            return lpSetupFailed(vc);
        }
        *p.prob = cpx.CPXLcreateprob(*p.env, &status, p.name);
        if (*p.prob == nullptr) {
            setupMessage(vc, p.createFailed);
            return lpSetupFailed(vc);
        }
        // Once is enough, since the arrays are shared and sized for the step LP. cplexSolveLp2
        // makes its own call and enlarges them if its LP is bigger.
        if (k == 0) lpExtArrays(vc, aw.shape.lpStepCols, aw.shape.lpStepRows, vc->pre_num_vars);
    }
    return 0;
}

// Settles the mode, loads or updates the problem, solves it, then translates CPLEX's status and
// basis codes into those of the active-set method. rowLo serves as the right-hand side of the
// rows. colIndex, the column of each nonzero, is read only in mode 3.
void cplexdriver(VR_context *vc, int32_t cols, int32_t rows, int32_t neq, int32_t *status, double *objective, double *x,
                 double *rowDuals, double *colDuals, int mode, double *rowLo, double *cost, const int64_t *colStart,
                 const int32_t *colCount, int32_t *rowIndex, double *values, double *colLo, double *colUp,
                 double * /*rowRange*/, int64_t nnz, int32_t *basis, int32_t *iterations, const int32_t *colIndex,
                 int32_t numStep, double *slacks)
{
    if (vc->cplex_functions[2] == nullptr) {
        // Never bound (a set-up that failed to bind ends the solve before any
        // LP): an error, and no call through an empty table.
        *status = 3;
        *iterations = 0;
        return;
    }
    const CplexFunctions cpx = cplexFunctions(vc);
    cpxenv *env = vc->cplex_env;
    cpxlp *lp = vc->cplex_prob;
    lpExtArrays(vc, cols, rows, numStep);
    // A problem of another shape (the LP gained or lost its elastic columns)
    // cannot take a partial update: load it in full.
    if (mode != 0 && (vc->lp_ext_shape[0] != cols || vc->lp_ext_shape[1] != rows)) mode = 0;
    int rc;
    if (mode == 0) {
        // Parameters stay with the environment, so they are set only along with a full load; a
        // partial update is solved under the values of the last load.
        rc = cpx.CPXLsetintparam(env, kParDataCheck, 0);
        lpReportCall(vc, rc, "Failure to turn on/off data checking, error %d.\n", rc);
        rc = cpx.CPXLsetintparam(env, kParPresolve, vc->opt.act_lppresolve == 1 ? 1 : 0);
        lpReportCall(vc, rc, "Failure to turn off presolve, error %d.\n", rc);
        // Without a user limit, 50 columns give max(1000, 500) = 1000 iterations and 500 columns
        // give 5000. The product is formed in 64 bits and cut to the 32-bit range just below.
        const int64_t limit = vc->opt.simplex_maxit > 0 ? vc->opt.simplex_maxit
                                                        : std::max<int64_t>(1000, 10 * static_cast<int64_t>(cols));
        rc = cpx.CPXLsetintparam(env, kParIterationLimit, static_cast<CPXINT>(std::min<int64_t>(limit, 2147483647)));
        lpReportCall(vc, rc, "Failure to set simplex iteration limit: %d.\n", rc);
        double feasTol = vc->opt.act_lpfeastol;
        // The cap of 1e-10 lies below the lower end of the clamp, so a subproblem ends at 1e-9: an
        // option of 1e-6 becomes 1e-10 here and 1e-9 on the next line.
        if (vc->is_subproblem) feasTol = std::min(feasTol, 1e-10);
        feasTol = std::clamp(feasTol, 1e-9, 1e-4);
        rc = cpx.CPXLsetdblparam(env, kParFeasibility, feasTol);
        lpReportCall(vc, rc, "Failure to set feasibility tolerance: %d.\n", rc);
        rc = cpx.CPXLsetdblparam(env, kParOptimality, 1e-8);
        lpReportCall(vc, rc, "Failure to set optimality tolerance:  %d.\n", rc);
    }
    char *sense = vc->lp_ext_rowsense;
    for (int32_t i = 0; i < rows; ++i) sense[i] = i < neq ? 'E' : 'G';
    if (mode == 0) {
        rc = cpx.CPXLcopylp(env, lp, cols, rows, 1, cost, rowLo, sense, colStart, colCount, rowIndex, values, colLo,
                            colUp, nullptr);  // no ranges: every row is 'E' or 'G'
        lpReportCall(vc, rc, "Failed to copy problem. %d\n", rc);
        // A copy that failed leaves the problem to be loaded again.
        if (rc == 0) {
            // Cleared only once the load has succeeded. After a failure the zero shape matches no
            // real LP, so the next call falls back to mode 0 whatever partial mode it asks for.
            asWork(vc).iter.lpReload = 0;
            vc->lp_ext_shape[0] = cols;
            vc->lp_ext_shape[1] = rows;
        } else {
            vc->lp_ext_shape[0] = vc->lp_ext_shape[1] = 0;
        }
    } else {
        // One identity list serves rows (right-hand sides) and columns (costs, bounds), hence the
        // longer of the two: 3 rows and 5 columns need 0 to 4.
        int32_t *index = vc->lp_ext_index;
        for (int32_t i = 0; i < std::max(rows, cols); ++i) index[i] = i;
        rc = cpx.CPXLchgobj(env, lp, cols, index, cost);
        lpReportCall(vc, rc, "Failed to change problem objective.\n");
        if (mode == 3) {
            // Only the listed positions are overwritten and other coefficients keep their old
            // value, so the lists have to include an entry that became zero.
            rc = cpx.CPXLchgcoeflist(env, lp, nnz, rowIndex, colIndex, values);
            lpReportCall(vc, rc, "Failed to change matrix coefficients.\n");
            rc = cpx.CPXLchgrhs(env, lp, rows, index, rowLo);
            lpReportCall(vc, rc, "Failed to change rhs.\n");
        }
        if (mode == 1 || mode == 3) {
            char *kind = vc->lp_ext_bndtype;
            // Only the step columns get new bounds; elastic columns keep those of the last load.
            // The kind array says which bound an entry sets, so it is refilled between the two
            // calls.
            std::fill(kind, kind + numStep, 'L');
            rc = cpx.CPXLchgbds(env, lp, numStep, index, kind, colLo);
            lpReportCall(vc, rc, "Failed to change lower bound.\n");
            std::fill(kind, kind + numStep, 'U');
            rc = cpx.CPXLchgbds(env, lp, numStep, index, kind, colUp);
            lpReportCall(vc, rc, "Failed to change upper bound.\n");
        }
    }
    // Set on each call, not just on a load, because the choice depends on the mode and the second
    // solve below may have left the primal method behind.
    const int method = lpMethod(vc, mode);
    rc = cpx.CPXLsetintparam(env, kParLpMethod, method);
    lpReportCall(vc, rc, "Failure to set LP algorithm %d.\n", rc);
    rc = cpx.CPXLlpopt(env, lp);
    lpReportCall(vc, rc, "Failed to optimize LP (status = %d).\n", rc);
    int lpstat = 0;
    rc = cpx.CPXLsolution(env, lp, &lpstat, objective, x, rowDuals, slacks, colDuals);
    lpReportCall(vc, rc, "CPLEX Failed to obtain solution: status=%d\n", rc);

    int stat = cpx.CPXLgetstat(env, lp);
    if (vc->is_lp && stat == 4) {
        // Infeasible or unbounded: the primal method tells which.
        rc = cpx.CPXLsetintparam(env, kParLpMethod, 1);
        lpReportCall(vc, rc, "Failure to set LP algorithm %d.\n", rc);
        rc = cpx.CPXLlpopt(env, lp);
        lpReportCall(vc, rc, "Failed to optimize LP (status = %d).\n", rc);
        stat = cpx.CPXLgetstat(env, lp);
    }
    // CPLEX reports 1 for optimal, 2 unbounded, 3 infeasible, 10 and 11 for the iteration and time
    // limits. The limits have to be tested before the range from 12 up. What remains becomes 1,
    // such as 0 (no solution) or a 4 when the instance is not an LP.
    if (stat == 1)
        *status = 0;
    else if (stat == 3)
        *status = 4;
    else if (stat == 2) {
        *status = 5;
        if (vc->is_lp) asWork(vc).lp.unbounded = 1;
    } else if (stat == 10 || stat == 11)
        *status = 2;
    else if (stat >= 12)
        *status = 3;
    else
        *status = 1;

    *iterations = static_cast<int32_t>(std::min<CPXCNT>(cpx.CPXLgetitcnt(env, lp), INT32_MAX));
    // Columns come first and rows follow in the same array: with 5 columns, row 0 is basis[5].
    rc = cpx.CPXLgetbase(env, lp, basis, basis + cols);
    lpReportCall(vc, rc, "Failed to obtain solution.\n");
    // Without a basis there is nothing to translate; status and iterations are already set by now.
    if (rc != 0) return;
    for (int32_t j = 0; j < cols; ++j) {
        // CPLEX counts 0 at lower, 1 basic, 2 at upper, 3 free superbasic, while the callers want
        // 0, 3, 1, 2 for these. Reading and writing through the table in one step keeps a code
        // from being translated twice.
        static constexpr int32_t kCol[4] = {0, 3, 1, 2};
        if (basis[j] >= 0 && basis[j] <= 3) basis[j] = kCol[basis[j]];
    }
    // For rows only the code for basic differs. The minimum keeps the loop within the rows of this
    // LP, and rows past act_num_rows keep CPLEX's own codes.
    const int32_t asRows = std::min(vc->act_num_rows, rows);
    for (int32_t i = 0; i < asRows; ++i)
        if (basis[cols + i] == 1) basis[cols + i] = 3;
}

// Loads the whole problem and sets its parameters on each call, so it needs no mode and no
// recorded shape. The second pair has to exist already. It overwrites lp_ext_rowsense, which
// cplexdriver fills again before use.
int cplexSolveLp2(VR_context *vc, int32_t cols, int32_t rows, const double *cost, const double *rhs,
                  const int64_t *colStart, const int32_t *colCount, const int32_t *rowIndex, const double *values,
                  const double *colLo, const double *colUp, double *solution)
{
    const CplexFunctions cpx = cplexFunctions(vc);
    cpxenv *env = vc->cplex_env2;
    cpxlp *lp = vc->cplex_prob2;
    lpExtArrays(vc, cols, rows, 0);
    int rc = cpx.CPXLsetintparam(env, kParDataCheck, 1);
    lpReportCall(vc, rc, "Failure to turn on data checking, error %d.\n", rc);
    // With 30 rows and 80 columns the default is 160 iterations; with 30 rows and 20 columns it is
    // 100.
    const int64_t limit = vc->opt.simplex_maxit > 0
                              ? vc->opt.simplex_maxit
                              : std::max<int64_t>(100, 2 * static_cast<int64_t>(std::max(rows, cols)));
    rc = cpx.CPXLsetintparam(env, kParIterationLimit, static_cast<CPXINT>(std::min<int64_t>(limit, 2147483647)));
    lpReportCall(vc, rc, "Failure to set simplex iteration limit: %d.\n", rc);
    rc = cpx.CPXLsetdblparam(env, kParFeasibility, 1e-9);
    lpReportCall(vc, rc, "Failure to set feasibility tolerance: %d.\n", rc);
    rc = cpx.CPXLsetdblparam(env, kParOptimality, 1e-9);
    lpReportCall(vc, rc, "Failure to set optimality tolerance:  %d.\n", rc);
    rc = cpx.CPXLsetintparam(env, kParLpMethod, 2);
    lpReportCall(vc, rc, "Failure to set LP algorithm %d.\n", rc);
    char *sense = vc->lp_ext_rowsense;
    std::fill(sense, sense + rows, 'E');
    rc = cpx.CPXLcopylp(env, lp, cols, rows, 1, cost, rhs, sense, colStart, colCount, rowIndex, values, colLo, colUp,
                        nullptr);
    lpReportCall(vc, rc, "Failed to copy problem. %d\n", rc);
    rc = cpx.CPXLlpopt(env, lp);
    lpReportCall(vc, rc, "Failed to optimize LP.\n");
    const int stat = cpx.CPXLgetstat(env, lp);
    // The range of CPXLgetx includes its end, so an LP without columns would ask for 0 to -1; that
    // call is skipped and counts as a success.
    rc = cols > 0 ? cpx.CPXLgetx(env, lp, solution, 0, cols - 1) : 0;
    lpReportCall(vc, rc, "Failed to obtain solution.\n");
    return stat;
}
