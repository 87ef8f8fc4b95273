// The Xpress optimizer library as LP back end of the active-set method
// (act_lpsolver 3): its binding at run time into the instance's table, the
// problems of the set-up and of an instance copy, and the LP driver.
#pragma once

#include <cstdint>

#include "xpress/xprs.h"

struct VR_context;

// The entry points, in the slot order of the instance's xpress_functions.
// The matrix-change slot holds XPRSchgmcoef (XPRSchgmcoef64 must be found
// all the same); XPRSloadbasis and XPRSgetqobj are bound and not called.
struct XpressFunctions {
    decltype(&::XPRScreateprob) XPRScreateprob;
    decltype(&::XPRSdestroyprob) XPRSdestroyprob;
    decltype(&::XPRSinit) XPRSinit;
    decltype(&::XPRSfree) XPRSfree;
    decltype(&::XPRScopyprob) XPRScopyprob;
    decltype(&::XPRScopycontrols) XPRScopycontrols;
    decltype(&::XPRSloadlp64) XPRSloadlp64;
    decltype(&::XPRSloadqp64) XPRSloadqp64;
    decltype(&::XPRSlpoptimize) XPRSlpoptimize;
    decltype(&::XPRSgetintattrib64) XPRSgetintattrib64;
    decltype(&::XPRSgetdblattrib) XPRSgetdblattrib;
    decltype(&::XPRSgetlpsol) XPRSgetlpsol;
    decltype(&::XPRSgetlicerrmsg) XPRSgetlicerrmsg;
    decltype(&::XPRSsetintcontrol64) XPRSsetintcontrol64;
    decltype(&::XPRSsetdblcontrol) XPRSsetdblcontrol;
    decltype(&::XPRSsetcheckedmode) XPRSsetcheckedmode;
    decltype(&::XPRSgetbasis) XPRSgetbasis;
    decltype(&::XPRSloadbasis) XPRSloadbasis;
    decltype(&::XPRSchgobj) XPRSchgobj;
    decltype(&::XPRSchgmqobj64) XPRSchgmqobj64;
    decltype(&::XPRSchgbounds) XPRSchgbounds;
    decltype(&::XPRSchgrhs) XPRSchgrhs;
    decltype(&::XPRSchgmcoef) XPRSchgmcoef;
    decltype(&::XPRSgetqobj) XPRSgetqobj;
    decltype(&::XPRSdelcols) XPRSdelcols;
};

// vc's table (all null while unbound).
XpressFunctions xpressFunctions(const VR_context *vc);

// Binds the library once per instance: by the option xpresslibname, else (or
// when it does not load) "libxprs.so". All 26 entries are looked up into a
// table of its own first; the instance's table changes only when all were
// found. A load or lookup failure is printed and unwinds with -501; the next
// call tries again.
void xpress_bind_check(VR_context *vc);

// Set-up of the LP back end, unless the instance reuses its models
// (warm_start_mode 2) and holds a problem: binds the library, initialises it
// and creates the step problem, allocates the back end's arrays, creates the
// multiplier problem. 0, or -1 with return_code -501 and eval_state 5 (the
// failure printed on standard error when outlev > 0). A binding failure
// unwinds with -501.
int slqpCreateXpressModels(VR_context *vc);

// The LP driver on xpress_prob (the form of VrnLpDriver, active/lp_solve.h).
// Arguments: cols, rows (the first neq rows
// are equalities, the others ">=" rows); out status (0 optimal, 2 limit, 3
// error, 4 infeasible, 5 unbounded), objective, x [cols], row duals [rows],
// column duals [cols]; update mode (0 load, 1 cost and step-column bounds,
// 2 cost, 3 cost, matrix, right-hand sides and step-column bounds); the row
// lower bounds as right-hand sides, cost, 64-bit column starts, column
// counts, row indices and values of the nnz entries, column bounds, the
// row upper bounds of the Clp form (read by neither: the rows are 'E' or
// 'G', so there are no ranges), basis codes in and out (columns, then rows:
// 0 at lower, 1 at upper, 2 superbasic, 3 basic), out iterations, the
// column index of every entry, the number of step columns whose bounds
// modes 1 and 3 change, out row slacks.
void xpressdriver(VR_context *vc, int32_t cols, int32_t rows, int32_t neq, int32_t *status, double *objective,
                  double *x, double *rowDuals, double *colDuals, int mode, double *rowLo, double *cost,
                  const int64_t *colStart, const int32_t *colCount, int32_t *rowIndex, double *values, double *colLo,
                  double *colUp, double *rowRange, int64_t nnz, int32_t *basis, int32_t *iterations,
                  const int32_t *colIndex, int32_t numStep, double *slacks);

// The LP state a warm copy of an instance carries (the instance's
// warm_copy_lp_state hook, set by slqpCreateLpModels): a copy of the
// source's Clp step model when it has one
// (-503 when memory runs out); when the source holds an Xpress step problem, the
// target binds the library, initialises it, creates its own problem and
// copies the source's problem (under an empty name) and controls into it.
// When the initialisation or the creation fails the target holds no problem
// and loads its LP in full. A binding failure unwinds with -501.
void vrWarmCopyLpState(VR_context *source, VR_context *target);

// The multiplier LP on xpress_prob2 ("lp2"): checked mode and output off, the
// dual simplex as default, the iteration limit simplex_maxit (else max(100,
// 2 max(rows, cols))), both tolerances 1e-10; every row an equality with
// right-hand side rhs; the primal values of all columns into `solution`.
// Failing calls are reported as the driver reports them. Returns the
// library's LP status (1 optimal; 0 when none was found).
int xpressSolveLp2(VR_context *vc, int32_t cols, int32_t rows, const double *cost, const double *rhs,
                   const int64_t *colStart, const int32_t *colCount, const int32_t *rowIndex, const double *values,
                   const double *colLo, const double *colUp, double *solution);
