// Stand-in for the Xpress optimizer library's entry points (xprs.h), a
// loadable module over Clp. Built without an entry when OMIT_XPRSchgmcoef64
// is defined (for the binding's lookup failure).
#include "xpress/xprs.h"

#include "lpstandin/standin_lp.h"

#include <coin/ClpQuadraticObjective.hpp>

#include <atomic>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <new>
#include <string>

// C linkage keeps each entry's plain name, which a run-time lookup by name needs, and default
// visibility keeps it exported even when the module is built with hidden symbols.
#define STANDIN_EXPORT extern "C" __attribute__((visibility("default")))

// What an XPRSprob handle points to: XPRScreateprob allocates it and XPRSdestroyprob deletes it.
// The controls are only stored here by the setters; XPRSlpoptimize hands them to the Clp model at
// the start of each solve, so a change takes effect at the next solve.
struct xo_prob_struct {
    lpstandin::Problem problem;
    // The iteration limit starts at the largest 32-bit int because Clp takes an int; a maxTime of
    // 0 means no time limit.
    int64_t outputLog = 1, presolve = 1, defaultAlg = 1, iterationLimit = 2147483647, maxTime = 0;
    double feasibilityTol = 1e-6, optimalityTol = 1e-6;
};

namespace {

constexpr int kNoLicence = 32, kNotInitialised = 91, kFailed = 1;

// Successful XPRSinit calls not yet matched by XPRSfree. Only XPRSfree and XPRScreateprob test it,
// so problems already made stay usable after the count returns to 0.
std::atomic<int> gInitCount{0};
// Guards gLicenceMessage, which XPRSinit writes and XPRSgetlicerrmsg reads.
std::mutex gMessageLock;
std::string gLicenceMessage;

// Copies field by field because the struct also holds the problem, which must stay untouched. A
// control added to xo_prob_struct must be added here too, or XPRScopycontrols will silently leave
// it behind.
void copyControls(xo_prob_struct &to, const xo_prob_struct &from)
{
    to.outputLog = from.outputLog;
    to.presolve = from.presolve;
    to.defaultAlg = from.defaultAlg;
    to.iterationLimit = from.iterationLimit;
    to.maxTime = from.maxTime;
    to.feasibilityTol = from.feasibilityTol;
    to.optimalityTol = from.optimalityTol;
}

// Shared by the LP and QP loads. Null lb, ub or rhs arrays are replaced by full-length defaults:
// lower bounds 0, upper bounds 1e20 (infinite), right-hand sides 0.
int load(XPRSprob prob, const char *probname, int ncols, int nrows, const char *rowtype, const double *rhs,
         const double *range, const double *obj, const XPRSint64 *start, const int *collen, const int *rowind,
         const double *rowcoef, const double *lb, const double *ub)
{
    if (prob == nullptr || ncols < 0 || nrows < 0 || start == nullptr) return kFailed;
    std::vector<double> lo(ncols, 0.0), up(ncols, 1e20), rhsCopy(nrows, 0.0);
    if (lb != nullptr) lo.assign(lb, lb + ncols);
    if (ub != nullptr) up.assign(ub, ub + ncols);
    if (rhs != nullptr) rhsCopy.assign(rhs, rhs + nrows);
    lpstandin::Problem &p = prob->problem;
    // Must be set before the load: a range row spans rhs - range to rhs, so rhs 10 with range 4
    // means 6 to 10.
    p.style = lpstandin::RangeStyle::BelowRhs;
    if (p.load(ncols, nrows, 1, obj, rhsCopy.data(), rowtype, range, start, collen, rowind, rowcoef, lo.data(),
               up.data()) != 0)
        return kFailed;
    p.name = probname != nullptr ? probname : "";
    return 0;
}

// Translates Clp's status to the values of attribute 1010. The numbers do not line up: Clp's 2
// (dual infeasible) becomes 5, unbounded, while Clp's 1 (primal infeasible) becomes 2. The -1
// marks a problem with no solve yet and gives 0.
int xpressLpStatus(const lpstandin::Problem &p)
{
    switch (p.lastStatus) {
    case -1: return 0;
    case 0: return 1;
    case 1: return 2;
    case 2: return 5;
    case 3: return 4;
    default: return 6;
    }
}

}  // namespace

STANDIN_EXPORT int XPRSinit(const char *)
{
    // A simulated licence failure leaves the count unchanged, so it needs no matching XPRSfree.
    // The message stays stored after a later successful call.
    if (lpstandin::failureRequested("XPRSinit")) {
        std::lock_guard<std::mutex> lock(gMessageLock);
        gLicenceMessage = "Xpress stand-in: no licence found (simulated).";
        return kNoLicence;
    }
    ++gInitCount;
    return 0;
}

STANDIN_EXPORT int XPRSfree(void)
{
    // Refusing at 0 keeps the count from going negative, which would make a later XPRSinit
    // insufficient for XPRScreateprob.
    if (gInitCount.load() <= 0) return kNotInitialised;
    --gInitCount;
    return 0;
}

STANDIN_EXPORT int XPRSgetlicerrmsg(char *buffer, int maxbytes)
{
    if (buffer == nullptr || maxbytes <= 0) return kFailed;
    std::lock_guard<std::mutex> lock(gMessageLock);
    // snprintf cuts a long message and still terminates it: with maxbytes 8 the caller gets at
    // most 7 characters and the terminator.
    std::snprintf(buffer, static_cast<size_t>(maxbytes), "%s", gLicenceMessage.c_str());
    return 0;
}

STANDIN_EXPORT int XPRScreateprob(XPRSprob *p_prob)
{
    if (p_prob == nullptr) return kFailed;
    *p_prob = nullptr;
    // The output was set to null first, so a caller that ignores the result still sees no handle
    // on this and the following failure.
    if (gInitCount.load() <= 0) return kNotInitialised;
    if (lpstandin::failureRequested("XPRScreateprob")) return kFailed;
    *p_prob = new (std::nothrow) xo_prob_struct();
    return *p_prob != nullptr ? 0 : kFailed;
}

STANDIN_EXPORT int XPRSdestroyprob(XPRSprob prob)
{
    if (prob == nullptr) return kFailed;
    delete prob;
    return 0;
}

// Copies the model and its row data but not the controls; those need XPRScopycontrols.
STANDIN_EXPORT int XPRScopyprob(XPRSprob dest, XPRSprob src, const char *probname)
{
    if (dest == nullptr || src == nullptr) return kFailed;
    dest->problem.model = src->problem.model;
    dest->problem.rowType = src->problem.rowType;
    dest->problem.rhs = src->problem.rhs;
    dest->problem.range = src->problem.range;
    dest->problem.style = src->problem.style;
    dest->problem.loaded = src->problem.loaded;
    // The copy counts as unsolved even if the source was solved: XPRSgetlpsol and XPRSgetbasis
    // fail on it and attribute 1010 reads 0 until it is optimized.
    dest->problem.lastStatus = -1;
    dest->problem.name = probname != nullptr ? probname : "";
    return 0;
}

STANDIN_EXPORT int XPRScopycontrols(XPRSprob dest, XPRSprob src)
{
    if (dest == nullptr || src == nullptr) return kFailed;
    copyControls(*dest, *src);
    return 0;
}

STANDIN_EXPORT int XPRSloadlp64(XPRSprob prob, const char *probname, int ncols, int nrows, const char *rowtype,
                                const double *rhs, const double *range, const double *obj, const XPRSint64 *start,
                                const int *collen, const int *rowind, const double *rowcoef, const double *lb,
                                const double *ub)
{
    return load(prob, probname, ncols, nrows, rowtype, rhs, range, obj, start, collen, rowind, rowcoef, lb, ub);
}

STANDIN_EXPORT int XPRSloadqp64(XPRSprob prob, const char *probname, int ncols, int nrows, const char *rowtype,
                                const double *rhs, const double *range, const double *obj, const XPRSint64 *start,
                                const int *collen, const int *rowind, const double *rowcoef, const double *lb,
                                const double *ub, XPRSint64 nobjqcoefs, const int *objqcol1, const int *objqcol2,
                                const double *objqcoef)
{
    // The linear part must load first, since the quadratic terms are attached to the columns it
    // creates.
    const int rc = load(prob, probname, ncols, nrows, rowtype, rhs, range, obj, start, collen, rowind, rowcoef, lb, ub);
    if (rc != 0) return rc;
    return prob->problem.loadQuadratic(nobjqcoefs, objqcol1, objqcol2, objqcoef) == 0 ? 0 : kFailed;
}

STANDIN_EXPORT int XPRSlpoptimize(XPRSprob prob, const char *flags)
{
    if (prob == nullptr || !prob->problem.loaded) return kFailed;
    // Algorithms 1 and 2 both end up as the dual simplex.
    char method = prob->defaultAlg == 3 ? 'p' : prob->defaultAlg == 4 ? 'b' : 'd';
    // Flags override the default control. The tests run in a fixed order and the last match wins
    // wherever the letter stands in the string: "pd" and "dp" both give dual, and any "b" gives
    // barrier.
    if (flags != nullptr && std::strchr(flags, 'p')) method = 'p';
    if (flags != nullptr && std::strchr(flags, 'd')) method = 'd';
    if (flags != nullptr && std::strchr(flags, 'b')) method = 'b';
    ClpSimplex &m = prob->problem.model;
    m.setLogLevel(prob->outputLog != 0 ? 1 : 0);
    // The cast loses nothing, because XPRSsetintcontrol64 keeps the limit within 0 to 2147483647.
    m.setMaximumIterations(static_cast<int>(prob->iterationLimit));
    // Clp reads a negative time as no limit, so 0 is passed as -1. Other values count by
    // magnitude: both 30 and -30 give 30 seconds.
    m.setMaximumSeconds(prob->maxTime == 0 ? -1.0 : std::fabs(static_cast<double>(prob->maxTime)));
    m.setPrimalTolerance(prob->feasibilityTol);
    m.setDualTolerance(prob->optimalityTol);
    // The dual simplex alone cannot tell an unbounded problem from an
    // infeasible one; the library reports which, so the stand-in asks the
    // primal method.
    const int status = prob->problem.optimize(method);
    if (status < 0) return kFailed;
    // Status 2 is Clp's dual infeasible. A run that was already primal is not repeated.
    if (status == 2 && !prob->problem.lastWasPrimal) prob->problem.optimize('p');
    return 0;
}

STANDIN_EXPORT int XPRSgetintattrib64(XPRSprob prob, int attrib, XPRSint64 *p_value)
{
    if (prob == nullptr || p_value == nullptr) return kFailed;
    switch (attrib) {
    // Before a solve the count reads 0 rather than failing; the objective in XPRSgetdblattrib does
    // likewise.
    case 1009: *p_value = prob->problem.lastStatus >= 0 ? prob->problem.model.numberIterations() : 0; return 0;
    case 1010: *p_value = xpressLpStatus(prob->problem); return 0;
    case 8020: *p_value = prob->maxTime; return 0;  // the stand-in reads its time control back this way
    default: return kFailed;
    }
}

STANDIN_EXPORT int XPRSgetdblattrib(XPRSprob prob, int attrib, double *p_value)
{
    if (prob == nullptr || p_value == nullptr || attrib != 2001) return kFailed;
    *p_value = prob->problem.lastStatus >= 0 ? prob->problem.model.objectiveValue() : 0.0;
    return 0;
}

STANDIN_EXPORT int XPRSgetlpsol(XPRSprob prob, double *x, double *slack, double *duals, double *djs)
{
    // Unlike the attributes, the solution has no value to report before a solve, so this fails.
    // Each output array is optional; x and djs need one place per column, slack and duals one per
    // row.
    if (prob == nullptr || prob->problem.lastStatus < 0) return kFailed;
    const ClpSimplex &m = prob->problem.model;
    const int n = m.numberColumns(), rows = m.numberRows();
    if (x) std::memcpy(x, m.getColSolution(), sizeof(double) * n);
    if (duals) std::memcpy(duals, m.getRowPrice(), sizeof(double) * rows);
    if (djs) std::memcpy(djs, m.getReducedCost(), sizeof(double) * n);
    if (slack) prob->problem.slacks(slack);
    return 0;
}

STANDIN_EXPORT int XPRSsetintcontrol64(XPRSprob prob, int control, XPRSint64 value)
{
    if (prob == nullptr) return kFailed;
    switch (control) {
    case 8035: prob->outputLog = value; return 0;
    case 8011: prob->presolve = value; return 0;
    case 8023:
        if (value < 1 || value > 4) return kFailed;
        prob->defaultAlg = value;
        return 0;
    case 8007:
        if (value < 0) return kFailed;
        // Clamped to fit Clp's int: 3000000000 is stored as 2147483647.
        prob->iterationLimit = value > 2147483647 ? 2147483647 : value;
        return 0;
    case 8020: prob->maxTime = value; return 0;
    default: return kFailed;
    }
}

STANDIN_EXPORT int XPRSsetdblcontrol(XPRSprob prob, int control, double value)
{
    // Written as a negated comparison so that NaN is rejected along with zero and negative
    // tolerances.
    if (prob == nullptr || !(value > 0.0)) return kFailed;
    if (control == 7003)
        prob->feasibilityTol = value;
    else if (control == 7006)
        prob->optimalityTol = value;
    else
        return kFailed;
    return 0;
}

STANDIN_EXPORT int XPRSsetcheckedmode(int) { return 0; }

STANDIN_EXPORT int XPRSgetbasis(XPRSprob prob, int *rowstat, int *colstat)
{
    if (prob == nullptr || prob->problem.lastStatus < 0) return kFailed;
    // The helper takes columns first, the reverse of this entry's parameter order.
    prob->problem.basis(colstat, rowstat);
    return 0;
}

// Sets the starting statuses for the next solve. The arrays are read to the model's current column
// and row counts, so the problem must be loaded first; a null array leaves that side as it is.
STANDIN_EXPORT int XPRSloadbasis(XPRSprob prob, const int *rowstat, const int *colstat)
{
    if (prob == nullptr) return kFailed;
    ClpSimplex &m = prob->problem.model;
    auto status = [](int code) {
        switch (code) {
        case 1: return ClpSimplex::basic;
        case 2: return ClpSimplex::atUpperBound;
        case 3: return ClpSimplex::superBasic;
        // Code 0 and any unknown code become at lower bound.
        default: return ClpSimplex::atLowerBound;
        }
    };
    if (colstat)
        for (int j = 0; j < m.numberColumns(); ++j) m.setColumnStatus(j, status(colstat[j]));
    if (rowstat)
        for (int i = 0; i < m.numberRows(); ++i) m.setRowStatus(i, status(rowstat[i]));
    return 0;
}

STANDIN_EXPORT int XPRSchgobj(XPRSprob prob, int ncols, const int *colind, const double *objcoef)
{
    if (prob == nullptr) return kFailed;
    return prob->problem.changeObjective(ncols, colind, objcoef) == 0 ? 0 : kFailed;
}

STANDIN_EXPORT int XPRSchgmqobj64(XPRSprob prob, XPRSint64 ncoefs, const int *objqcol1, const int *objqcol2,
                                  const double *objqcoef)
{
    if (prob == nullptr) return kFailed;
    // Uses the same routine as XPRSloadqp64, so the entries follow the same convention, each
    // off-diagonal given once.
    return prob->problem.loadQuadratic(ncoefs, objqcol1, objqcol2, objqcoef) == 0 ? 0 : kFailed;
}

STANDIN_EXPORT int XPRSchgbounds(XPRSprob prob, int nbounds, const int *colind, const char *bndtype,
                                 const double *bndval)
{
    if (prob == nullptr) return kFailed;
    return prob->problem.changeBounds(nbounds, colind, bndtype, bndval) == 0 ? 0 : kFailed;
}

STANDIN_EXPORT int XPRSchgrhs(XPRSprob prob, int nrows, const int *rowind, const double *rhs)
{
    if (prob == nullptr) return kFailed;
    return prob->problem.changeRhs(nrows, rowind, rhs) == 0 ? 0 : kFailed;
}

STANDIN_EXPORT int XPRSchgmcoef(XPRSprob prob, int ncoefs, const int *rowind, const int *colind, const double *rowcoef)
{
    if (prob == nullptr) return kFailed;
    return prob->problem.changeCoefficients(ncoefs, rowind, colind, rowcoef) == 0 ? 0 : kFailed;
}

#ifndef OMIT_XPRSchgmcoef64
STANDIN_EXPORT int XPRSchgmcoef64(XPRSprob prob, XPRSint64 ncoefs, const int *rowind, const int *colind,
                                  const double *rowcoef)
{
    if (prob == nullptr) return kFailed;
    return prob->problem.changeCoefficients(ncoefs, rowind, colind, rowcoef) == 0 ? 0 : kFailed;
}
#endif

STANDIN_EXPORT int XPRSgetqobj(XPRSprob prob, int objqcol1, int objqcol2, double *p_objqcoef)
{
    if (prob == nullptr || p_objqcoef == nullptr) return kFailed;
    *p_objqcoef = 0.0;
    auto *q = dynamic_cast<ClpQuadraticObjective *>(prob->problem.model.objectiveAsObject());
    // A purely linear objective has no quadratic part, so the answer is 0 with success, and the
    // column indices are not checked.
    if (q == nullptr) return 0;
    const CoinPackedMatrix *h = q->quadraticObjective();
    int i = objqcol1, j = objqcol2;
    // Entries are looked up with the smaller index as row and the larger as column, so (5, 2) and
    // (2, 5) both search column 5 for row 2. After the swap, testing i against 0 and j against the
    // column count covers both indices.
    if (i > j) std::swap(i, j);
    if (i < 0 || j >= h->getNumCols()) return kFailed;
    const CoinBigIndex *start = h->getVectorStarts();
    const int *len = h->getVectorLengths(), *idx = h->getIndices();
    const double *val = h->getElements();
    // Sums all matches, so an entry stored in several pieces is returned as its total, and an
    // absent one as 0.
    for (CoinBigIndex k = start[j]; k < start[j] + len[j]; ++k)
        if (idx[k] == i) *p_objqcoef += val[k];
    return 0;
}

STANDIN_EXPORT int XPRSdelcols(XPRSprob prob, int ncols, const int *colind)
{
    if (prob == nullptr) return kFailed;
    return prob->problem.deleteColumns(ncols, colind) == 0 ? 0 : kFailed;
}
