// Call shapes of the 64-bit-index entry points of the CPLEX callable library
// that the active-set method binds at run time (src/active/lp_cplex.*), and
// of our stand-in for them (cplexl_standin.cpp, a loadable module over Clp;
// the system itself never links it).
//
// What the stand-in gives: environments and problems; parameters 1056 (data
// checking, accepted), 1030 (presolve, accepted: Clp solves without one),
// 1020 iteration limit, 1016 feasibility and 1014 optimality tolerance,
// 1062 LP method (1 primal, 2 dual, 4 barrier, others dual); copy of an LP
// with senses 'E', 'G', 'L', 'R' (range rhs .. rhs + rngval); objective,
// coefficient, right-hand side and bound changes, column deletion; solution
// statuses 1 optimal, 2 unbounded, 3 infeasible, 4 infeasible or unbounded
// (a dual simplex that found no dual feasible point), 10 iteration limit, 11
// time limit, 12 other stops; basis codes 0 at lower, 1 basic, 2 at upper,
// 3 free or superbasic. Entry results: 0, or 1001 no memory, 1003 bad
// argument, 1009 no problem, 1217 no solution. Bounds of magnitude 1e20 are
// infinite.
#pragma once

#include <cstdint>

extern "C" {

typedef struct cpxenv *CPXENVptr;
typedef const struct cpxenv *CPXCENVptr;
typedef struct cpxlp *CPXLPptr;
typedef int32_t CPXINT;
typedef int64_t CPXNNZ;
typedef int64_t CPXCNT;

CPXENVptr CPXLopenCPLEX(int *status_p);
int CPXLcloseCPLEX(CPXENVptr *env_p);
CPXLPptr CPXLcreateprob(CPXCENVptr env, int *status_p, const char *probname);
int CPXLfreeprob(CPXCENVptr env, CPXLPptr *lp_p);
// Writes at most 1024 bytes to buffer; null for an unknown code.
const char *CPXLgeterrorstring(CPXCENVptr env, int errcode, char *buffer);
int CPXLsetintparam(CPXENVptr env, int whichparam, CPXINT newvalue);
int CPXLsetdblparam(CPXENVptr env, int whichparam, double newvalue);
int CPXLcopylp(CPXCENVptr env, CPXLPptr lp, CPXINT numcols, CPXINT numrows, int objsense, const double *objective,
               const double *rhs, const char *sense, const CPXNNZ *matbeg, const CPXINT *matcnt, const CPXINT *matind,
               const double *matval, const double *lb, const double *ub, const double *rngval);
int CPXLchgobj(CPXCENVptr env, CPXLPptr lp, CPXINT cnt, const CPXINT *indices, const double *values);
int CPXLchgcoeflist(CPXCENVptr env, CPXLPptr lp, CPXNNZ numcoefs, const CPXINT *rowlist, const CPXINT *collist,
                    const double *vallist);
int CPXLchgrhs(CPXCENVptr env, CPXLPptr lp, CPXINT cnt, const CPXINT *indices, const double *values);
int CPXLchgbds(CPXCENVptr env, CPXLPptr lp, CPXINT cnt, const CPXINT *indices, const char *lu, const double *bd);
int CPXLlpopt(CPXCENVptr env, CPXLPptr lp);
int CPXLsolution(CPXCENVptr env, CPXLPptr lp, int *lpstat_p, double *objval_p, double *x, double *pi, double *slack,
                 double *dj);
CPXCNT CPXLgetitcnt(CPXCENVptr env, CPXLPptr lp);
int CPXLgetbase(CPXCENVptr env, CPXLPptr lp, int *cstat, int *rstat);
int CPXLgetx(CPXCENVptr env, CPXLPptr lp, double *x, CPXINT begin, CPXINT end);
int CPXLgetstat(CPXCENVptr env, CPXLPptr lp);
// Deletes the columns whose delstat entry is 1; delstat then holds the new
// index of every column (-1 for a deleted one).
int CPXLdelsetcols(CPXCENVptr env, CPXLPptr lp, CPXINT *delstat);
}
