// Stand-in for the CPLEX callable library's 64-bit-index entry points
// (cplexl.h), a loadable module over Clp. Built without an entry when
// OMIT_CPXLdelsetcols is defined (for the binding's lookup failure).
#include "cplex/cplexl.h"

#include "lpstandin/standin_lp.h"

#include <cstdio>
#include <cstring>
#include <new>

// Exports C functions that open an environment, build and edit an LP, solve it with Clp and report
// the result in CPLEX's codes. Solver settings collect in the environment and reach the Clp model
// only when a solve starts, while matrix data, the model and the last solve status live in the
// problem. A caller opens an environment, creates a problem, copies an LP into it, optimizes, then
// reads status, values or basis; a negative last status makes the readers answer that there is no
// solution, or zero. The macro gives entry points unmangled names and default visibility, so a
// run-time symbol lookup can find them.
#define STANDIN_EXPORT extern "C" __attribute__((visibility("default")))

// Settings written by the two parameter setters. CPXLlpopt reads them afresh on each call, so a
// change takes effect at the next solve, for whichever problem is passed with this environment.
struct cpxenv {
    int dataCheck = 0, presolve = 1, method = 0;
    // The default is the largest 32-bit int and the setter takes a 32-bit value, so the narrowing
    // cast in CPXLlpopt loses nothing.
    int64_t iterationLimit = 2147483647;
    double feasibilityTol = 1e-6, optimalityTol = 1e-6;
};

struct cpxlp {
    lpstandin::Problem problem;
};

namespace {

constexpr int kNoMemory = 1001, kBadArgument = 1003, kNoProblem = 1009, kNoSolution = 1217;
// Returned in addition to the codes listed in the header; 32201 arises only from a requested
// failure of CPXLopenCPLEX.
constexpr int kNoEnvironment = 1002, kLicence = 32201;

// Gives null if either handle is null, so entries built on it report a missing environment as
// 1009, not 1002.
lpstandin::Problem *problemOf(CPXCENVptr env, CPXLPptr lp)
{
    return env != nullptr && lp != nullptr ? &lp->problem : nullptr;
}

// Translates Clp's final status into a CPLEX solution status. Callers rule out a negative status
// first, since it would otherwise fall into the default and read as 12.
int cplexStatus(const lpstandin::Problem &p)
{
    switch (p.lastStatus) {
    case 0: return 1;
    case 1: return 3;
    case 2: return p.lastWasPrimal ? 2 : 4;  // a dual simplex proves no primal feasibility
    // Clp uses status 3 for both iteration and time stops, so the model is asked which limit was
    // hit.
    case 3: return const_cast<ClpSimplex &>(p.model).hitMaximumIterations() ? 10 : 11;
    default: return 12;
    }
}

}  // namespace

STANDIN_EXPORT CPXENVptr CPXLopenCPLEX(int *status_p)
{
    // Tested before the allocation, so a requested failure leaves nothing to free.
    if (lpstandin::failureRequested("CPXLopenCPLEX")) {
        if (status_p) *status_p = kLicence;
        return nullptr;
    }
    auto *env = new (std::nothrow) cpxenv();
    if (status_p) *status_p = env != nullptr ? 0 : kNoMemory;
    return env;
}

// Clears the caller's handle, so a second close through it returns 1002 instead of deleting twice.
// Problems are not tied to the environment and are not freed here; CPXLfreeprob needs a non-null
// environment, so free them first.
STANDIN_EXPORT int CPXLcloseCPLEX(CPXENVptr *env_p)
{
    if (env_p == nullptr || *env_p == nullptr) return kNoEnvironment;
    delete *env_p;
    *env_p = nullptr;
    return 0;
}

STANDIN_EXPORT CPXLPptr CPXLcreateprob(CPXCENVptr env, int *status_p, const char *probname)
{
    cpxlp *lp = nullptr;
    int status = 0;
    // The returned problem is null exactly when the status is nonzero, so a caller may test
    // either.
    if (env == nullptr)
        status = kNoEnvironment;
    else if (lpstandin::failureRequested("CPXLcreateprob"))
        status = kNoMemory;
    else {
        lp = new (std::nothrow) cpxlp();
        if (lp == nullptr) status = kNoMemory;
        if (lp != nullptr && probname != nullptr) lp->problem.name = probname;
    }
    if (status_p) *status_p = status;
    return lp;
}

STANDIN_EXPORT int CPXLfreeprob(CPXCENVptr env, CPXLPptr *lp_p)
{
    if (env == nullptr) return kNoEnvironment;
    if (lp_p == nullptr || *lp_p == nullptr) return kNoProblem;
    delete *lp_p;
    *lp_p = nullptr;
    return 0;
}

STANDIN_EXPORT const char *CPXLgeterrorstring(CPXCENVptr, int errcode, char *buffer)
{
    const char *text = nullptr;
    switch (errcode) {
    case kNoMemory: text = "Out of memory"; break;
    case kNoEnvironment: text = "No environment exists"; break;
    case kBadArgument: text = "Bad argument to Callable Library routine"; break;
    case kNoProblem: text = "No problem exists"; break;
    case kNoSolution: text = "No solution exists"; break;
    case kLicence: text = "No license found (stand-in)"; break;
    default: return nullptr;
    }
    // A null buffer yields null even for a known code, as the text is returned only through the
    // caller's memory.
    if (buffer == nullptr) return nullptr;
    // The size includes the terminating zero. The number is padded to five places, so 1001 gets
    // one extra space and 32201 none.
    std::snprintf(buffer, 1024, "CPLEX Error %5d: %s.\n", errcode, text);
    return buffer;
}

STANDIN_EXPORT int CPXLsetintparam(CPXENVptr env, int whichparam, CPXINT newvalue)
{
    if (env == nullptr) return kNoEnvironment;
    switch (whichparam) {
    case 1056: env->dataCheck = newvalue; return 0;
    case 1030: env->presolve = newvalue; return 0;
    case 1020:
        // A refused value leaves the earlier limit in force; zero is accepted.
        if (newvalue < 0) return kBadArgument;
        env->iterationLimit = newvalue;
        return 0;
    // Stored without a check; CPXLlpopt maps values it does not know to the dual simplex.
    case 1062: env->method = newvalue; return 0;
    default: return kBadArgument;
    }
}

STANDIN_EXPORT int CPXLsetdblparam(CPXENVptr env, int whichparam, double newvalue)
{
    if (env == nullptr) return kNoEnvironment;
    if (whichparam == 1016 || whichparam == 1014) {
        // Both ends of the range 1e-9 to 1e-1 are allowed.
        if (newvalue < 1e-9 || newvalue > 1e-1) return kBadArgument;
        (whichparam == 1016 ? env->feasibilityTol : env->optimalityTol) = newvalue;
        return 0;
    }
    return kBadArgument;
}

STANDIN_EXPORT int CPXLcopylp(CPXCENVptr env, CPXLPptr lp, CPXINT numcols, CPXINT numrows, int objsense,
                              const double *objective, const double *rhs, const char *sense, const CPXNNZ *matbeg,
                              const CPXINT *matcnt, const CPXINT *matind, const double *matval, const double *lb,
                              const double *ub, const double *rngval)
{
    lpstandin::Problem *p = problemOf(env, lp);
    if (p == nullptr) return kNoProblem;
    if (numcols < 0 || numrows < 0 || matbeg == nullptr || matcnt == nullptr) return kBadArgument;
    std::vector<char> types(sense, sense + numrows);
    // Optional arrays get defaults: right-hand sides and objective 0, lower bounds 0, upper bounds
    // 1e20, which counts as infinite.
    std::vector<double> rhsCopy(numrows, 0.0);
    if (rhs != nullptr) rhsCopy.assign(rhs, rhs + numrows);
    std::vector<double> zeroObj(numcols, 0.0), lo(numcols, 0.0), up(numcols, 1e20);
    if (lb != nullptr) lo.assign(lb, lb + numcols);
    if (ub != nullptr) up.assign(ub, ub + numcols);
    // Selects how rngval is read for 'R' rows: with rhs 4 and rngval 3 the row runs from 4 to 7.
    // It is set before load, which receives those ranges.
    p->style = lpstandin::RangeStyle::AboveRhs;
    return p->load(numcols, numrows, objsense, objective != nullptr ? objective : zeroObj.data(), rhsCopy.data(),
                   types.data(), rngval, matbeg, matcnt, matind, matval, lo.data(), up.data()) == 0
               ? 0
               : kBadArgument;
}

STANDIN_EXPORT int CPXLchgobj(CPXCENVptr env, CPXLPptr lp, CPXINT cnt, const CPXINT *indices, const double *values)
{
    lpstandin::Problem *p = problemOf(env, lp);
    if (p == nullptr) return kNoProblem;
    return p->changeObjective(cnt, indices, values) == 0 ? 0 : kBadArgument;
}

STANDIN_EXPORT int CPXLchgcoeflist(CPXCENVptr env, CPXLPptr lp, CPXNNZ numcoefs, const CPXINT *rowlist,
                                   const CPXINT *collist, const double *vallist)
{
    lpstandin::Problem *p = problemOf(env, lp);
    if (p == nullptr) return kNoProblem;
    return p->changeCoefficients(numcoefs, rowlist, collist, vallist) == 0 ? 0 : kBadArgument;
}

STANDIN_EXPORT int CPXLchgrhs(CPXCENVptr env, CPXLPptr lp, CPXINT cnt, const CPXINT *indices, const double *values)
{
    lpstandin::Problem *p = problemOf(env, lp);
    if (p == nullptr) return kNoProblem;
    return p->changeRhs(cnt, indices, values) == 0 ? 0 : kBadArgument;
}

STANDIN_EXPORT int CPXLchgbds(CPXCENVptr env, CPXLPptr lp, CPXINT cnt, const CPXINT *indices, const char *lu,
                              const double *bd)
{
    lpstandin::Problem *p = problemOf(env, lp);
    if (p == nullptr) return kNoProblem;
    return p->changeBounds(cnt, indices, lu, bd) == 0 ? 0 : kBadArgument;
}

STANDIN_EXPORT int CPXLlpopt(CPXCENVptr env, CPXLPptr lp)
{
    lpstandin::Problem *p = problemOf(env, lp);
    if (p == nullptr || !p->loaded) return kNoProblem;
    ClpSimplex &m = p->model;
    m.setMaximumIterations(static_cast<int>(env->iterationLimit));
    m.setPrimalTolerance(env->feasibilityTol);
    m.setDualTolerance(env->optimalityTol);
    const char method = env->method == 1 ? 'p' : env->method == 4 ? 'b' : 'd';
    // Zero means only that the solve ran. An infeasible, unbounded or interrupted LP also returns
    // 0, and its outcome must be read from CPXLgetstat or CPXLsolution.
    return p->optimize(method) < 0 ? kBadArgument : 0;
}

STANDIN_EXPORT int CPXLgetstat(CPXCENVptr env, CPXLPptr lp)
{
    lpstandin::Problem *p = problemOf(env, lp);
    // Zero stands for both a missing problem and one without a solve result; no solution status
    // uses that value.
    if (p == nullptr || p->lastStatus < 0) return 0;
    return cplexStatus(*p);
}

STANDIN_EXPORT int CPXLsolution(CPXCENVptr env, CPXLPptr lp, int *lpstat_p, double *objval_p, double *x, double *pi,
                                double *slack, double *dj)
{
    lpstandin::Problem *p = problemOf(env, lp);
    if (p == nullptr) return kNoProblem;
    if (p->lastStatus < 0) return kNoSolution;
    const ClpSimplex &m = p->model;
    const int n = m.numberColumns(), rows = m.numberRows();
    // Each output is optional and skipped when null. The caller sizes x and dj by columns and pi
    // by rows.
    if (lpstat_p) *lpstat_p = cplexStatus(*p);
    if (objval_p) *objval_p = m.objectiveValue();
    if (x) std::memcpy(x, m.getColSolution(), sizeof(double) * n);
    if (pi) std::memcpy(pi, m.getRowPrice(), sizeof(double) * rows);
    if (dj) std::memcpy(dj, m.getReducedCost(), sizeof(double) * n);
    if (slack) p->slacks(slack);
    return 0;
}

STANDIN_EXPORT CPXCNT CPXLgetitcnt(CPXCENVptr env, CPXLPptr lp)
{
    lpstandin::Problem *p = problemOf(env, lp);
    return p != nullptr && p->lastStatus >= 0 ? p->model.numberIterations() : 0;
}

STANDIN_EXPORT int CPXLgetbase(CPXCENVptr env, CPXLPptr lp, int *cstat, int *rstat)
{
    lpstandin::Problem *p = problemOf(env, lp);
    if (p == nullptr) return kNoProblem;
    if (p->lastStatus < 0) return kNoSolution;
    p->basis(cstat, rstat);
    return 0;
}

STANDIN_EXPORT int CPXLgetx(CPXCENVptr env, CPXLPptr lp, double *x, CPXINT begin, CPXINT end)
{
    lpstandin::Problem *p = problemOf(env, lp);
    if (p == nullptr) return kNoProblem;
    if (p->lastStatus < 0) return kNoSolution;
    // The range includes end, so 0 to 4 copies five values. An end of begin - 1 is a valid empty
    // range: it returns 0 and leaves x untouched.
    if (begin < 0 || end >= p->model.numberColumns() || begin > end + 1) return kBadArgument;
    if (end >= begin) std::memcpy(x, p->model.getColSolution() + begin, sizeof(double) * (end - begin + 1));
    return 0;
}

#ifndef OMIT_CPXLdelsetcols
STANDIN_EXPORT int CPXLdelsetcols(CPXCENVptr env, CPXLPptr lp, CPXINT *delstat)
{
    lpstandin::Problem *p = problemOf(env, lp);
    if (p == nullptr) return kNoProblem;
    std::vector<int> gone;
    const int n = p->model.numberColumns();
    // Rewrites delstat in place while collecting the columns to drop. Entries 0, 1, 0, 1 become 0,
    // -1, 1, -1 and gone holds 1 and 3; a value other than 1 keeps its column. The column count is
    // taken before the deletion shrinks the model.
    for (int j = 0, kept = 0; j < n; ++j) {
        if (delstat[j] == 1) {
            gone.push_back(j);
            delstat[j] = -1;
        } else {
            delstat[j] = kept++;
        }
    }
    return p->deleteColumns(static_cast<int>(gone.size()), gone.data()) == 0 ? 0 : kBadArgument;
}
#endif
