// The CPLEX callable library as LP back end of the active-set method
// (act_lpsolver 2): its binding at run time into the instance's table, the
// environments and problems of the set-up, and the LP driver.
#pragma once

#include <cstdint>

#include "cplex/cplexl.h"

struct VR_context;

// The entry points, in the slot order of the instance's cplex_functions.
struct CplexFunctions {
    decltype(&::CPXLcloseCPLEX) CPXLcloseCPLEX;
    decltype(&::CPXLfreeprob) CPXLfreeprob;
    decltype(&::CPXLopenCPLEX) CPXLopenCPLEX;
    decltype(&::CPXLgeterrorstring) CPXLgeterrorstring;
    decltype(&::CPXLcreateprob) CPXLcreateprob;
    decltype(&::CPXLsetintparam) CPXLsetintparam;
    decltype(&::CPXLsetdblparam) CPXLsetdblparam;
    decltype(&::CPXLcopylp) CPXLcopylp;
    decltype(&::CPXLchgobj) CPXLchgobj;
    decltype(&::CPXLchgcoeflist) CPXLchgcoeflist;
    decltype(&::CPXLchgrhs) CPXLchgrhs;
    decltype(&::CPXLchgbds) CPXLchgbds;
    decltype(&::CPXLlpopt) CPXLlpopt;
    decltype(&::CPXLsolution) CPXLsolution;
    decltype(&::CPXLgetitcnt) CPXLgetitcnt;
    decltype(&::CPXLgetbase) CPXLgetbase;
    decltype(&::CPXLgetx) CPXLgetx;
    decltype(&::CPXLgetstat) CPXLgetstat;
    decltype(&::CPXLdelsetcols) CPXLdelsetcols;
};

// vc's table (all null while unbound).
CplexFunctions cplexFunctions(const VR_context *vc);

// Binds the library once per instance: by the option cplexlibname, else
// (or when it does not load) "libcplex12100.so", "libcplex1290.so",
// "libcplex1280.so". Every entry is looked up into a table of its own first;
// the instance's table changes only when all were found. A load or lookup
// failure is printed and unwinds with -501; the next call tries again.
void cplex_bind_check(VR_context *vc);

// Set-up of the LP back end: binds the library, opens the environment and
// creates the problem "cplexlp", allocates the back end's arrays, then the
// second environment and problem "cplexlp2". 0, or -1 with return_code -501
// and eval_state 5 (the failure printed on standard error when outlev >= 1).
// A binding failure unwinds with -501.
int slqpCreateCplexModels(VR_context *vc);

// The LP driver on cplex_env and cplex_prob (arguments as the other LP back ends
// take them; see active/lp_xpress.h for the shared meaning). Failing calls
// are reported when debug is 1 and outlev > 0 and do not stop the driver.
void cplexdriver(VR_context *vc, int32_t cols, int32_t rows, int32_t neq, int32_t *status, double *objective, double *x,
                 double *rowDuals, double *colDuals, int mode, double *rowLo, double *cost, const int64_t *colStart,
                 const int32_t *colCount, int32_t *rowIndex, double *values, double *colLo, double *colUp,
                 double *rowRange, int64_t nnz, int32_t *basis, int32_t *iterations, const int32_t *colIndex,
                 int32_t numStep, double *slacks);

// The multiplier LP on cplex_env2 and cplex_prob2: data checking on, the
// iteration limit simplex_maxit (else max(100, 2 max(rows, cols))), both
// tolerances 1e-9, dual simplex; every row an equality with right-hand side
// rhs; minimised; the primal values of all columns into `solution`. Failing
// calls are reported as the driver reports them. Returns the library's
// solution status (1 optimal; 0 when none was found).
int cplexSolveLp2(VR_context *vc, int32_t cols, int32_t rows, const double *cost, const double *rhs,
                  const int64_t *colStart, const int32_t *colCount, const int32_t *rowIndex, const double *values,
                  const double *colLo, const double *colUp, double *solution);
