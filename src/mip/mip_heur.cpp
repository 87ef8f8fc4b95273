// The search for a first integer-feasible point. Each iteration rounds the
// current relaxed point; a rounded point that is already feasible goes
// straight to the fixed-integer problem, otherwise the pump (or the MPEC
// problem) moves the relaxed point towards integrality and the loop rounds
// again. A rounding that repeats one of the last 100 rounded points would
// make the pump cycle, so it is perturbed by one step per repeat.
#include "mip/mip_heur.h"

#include <cfloat>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "core/alloc.h"
#include "core/context.h"
#include "core/output.h"
#include "core/sort.h"
#include "core/util_compare.h"
#include "eval/eval.h"
#include "eval/measures.h"
#include "mip/mip_build.h"
#include "mip/mip_node.h"
#include "mip/mip_run.h"

namespace {

// A rounded point this close to feasible is worth its fixed-integer problem.
constexpr double kRoundedFeasible = 1e-4;
// A pump or MPEC point this close to integral is rounded and fixed.
constexpr double kIntegralEnough = 1e-4;
// The score of a variable that cannot be moved.
constexpr double kNoMoveScore = 100.0;
// Two rounded values are the same when they agree to the last bit.
constexpr double kSameValue = 0x1p-52;

bool isIntegerType(int32_t t) { return t == 1 || t == 2; }

bool leastSquares(const VR_context *vc) { return vc->is_lsq && vc->num_rsds >= 1; }

// The integer values an integer variable may take within [lo, up]: the
// bounds rounded inward, within mip_integer_tol of an integer snapping to it.
void integerRange(double tol, double lo, double up, double *ilo, double *iup)
{
    *ilo = std::ceil(lo - tol);
    *iup = std::floor(up + tol);
}

// Rounds p into r: integral values to their integer, others to the nearer
// of floor and ceil (floor on a tie), then into the integer range of the
// bounds. Continuous variables keep p.
void roundPoint(const VR_context *vc, const double *lo, const double *up, const double *p, double *r)
{
    const double tol = vc->opt.mip_integer_tol;
    for (int32_t j = 0; j < vc->num_vars; ++j) {
        r[j] = p[j];
        if (!isIntegerType(vc->var_types[j])) continue;
        int32_t k = 0;
        if (isNumberIntegral(&k, tol, p[j])) {
            r[j] = k;
        } else {
            const double f = std::floor(p[j]), g = std::ceil(p[j]);
            r[j] = g - p[j] >= p[j] - f ? f : g;
        }
        double ilo = 0.0, iup = 0.0;
        integerRange(tol, lo[j], up[j], &ilo, &iup);
        if (ilo <= iup) r[j] = std::fmin(std::fmax(r[j], ilo), iup);
    }
}

bool sameIntegers(const VR_context *vc, const double *a, const double *b)
{
    for (int32_t j = 0; j < vc->num_vars; ++j)
        if (isIntegerType(vc->var_types[j]) && equalFloats(a[j], b[j], kSameValue) == 0) return false;
    return true;
}

// Distance of an MPEC point from integrality: the largest distance of a
// binary variable from 0 or 1.
double mpecDistance(const VR_context *vc, const double *x)
{
    double d = 0.0;
    for (int32_t j = 0; j < vc->num_vars; ++j)
        if (vc->var_types[j] == 2) d = std::fmax(d, std::fmin(std::fabs(x[j]), std::fabs(1.0 - x[j])));
    return d;
}

void copyPoint(int32_t n, const double *src, double *dst)
{
    std::memcpy(dst, src, sizeof(double) * static_cast<size_t>(n));
}

// Whether d can move one step down / up within [l, u].
bool canDown(double d, double l) { return !(d - 1.0 < l); }
bool canUp(double d, double u) { return !(d + 1.0 > u); }

// Leaves the search for good: state 7, answer -2.
int fail(MinlpHeurType *heur)
{
    heur->state = HEUR_FINISHED;
    return -2;
}

}  // namespace

MinlpHeurType *HEURconstruct(VR_context *vc, int32_t debug, std::FILE *debugFile, int32_t outlevel, int32_t goal,
                             int32_t outsub, int32_t /*warmStart*/, int32_t linear, int32_t numInteger,
                             int32_t numBinary, int32_t cutsActive)
{
    void *raw = nullptr;
    vrn_malloc(vc, &raw, static_cast<int64_t>(sizeof(MinlpHeurType)));
    auto *heur = static_cast<MinlpHeurType *>(raw);
    heur->vc = vc;
    heur->state = HEUR_START;
    heur->slot = -1;
    heur->num_slots = kHeurHistorySlots;
    heur->num_general = numInteger;
    heur->num_binary = numBinary;
    heur->warm_start = 0;
    heur->outlevel = outlevel;
    heur->debug = debug;
    heur->debug_file = debugFile;
    const int32_t n = vc->num_vars;
    try {
        vrn_malloc_double(vc, &heur->current_x, n);
        raw = nullptr;
        vrn_malloc(vc, &raw, static_cast<int64_t>(sizeof(double *)) * heur->num_slots);
        heur->history = static_cast<double **>(raw);
        vrn_malloc_double(vc, &heur->con_values, vc->num_cons);
        if (leastSquares(vc)) vrn_malloc_double(vc, &heur->rsd_values, vc->num_rsds);
        vrn_malloc_double(vc, &heur->flip_score, n);
        vrn_malloc_int(vc, &heur->flip_order, n);
        vrn_malloc_int(vc, &heur->int_values, n);
        heur->node = NODEconstruct(vc, -1, debug, debugFile, linear);
        NODEallocateForUse(vc, heur->node, nullptr, goal, outsub, cutsActive);
    } catch (const VrnUnwind &) {
        HEURdestruct(heur, cutsActive);
        throw;
    }
    return heur;
}

void HEURdestruct(MinlpHeurType *heur, int32_t cutsActive)
{
    if (heur == nullptr) return;
    NODEdestruct(heur->node, 1, cutsActive);
    vrn_free_double(&heur->current_x);
    if (heur->history != nullptr) {
        for (int32_t k = 0; k < heur->num_slots; ++k) vrn_free_double(&heur->history[k]);
        void *raw = heur->history;
        vrn_free(&raw);
    }
    vrn_free_double(&heur->con_values);
    vrn_free_double(&heur->rsd_values);
    vrn_free_double(&heur->flip_score);
    vrn_free_int(&heur->flip_order);
    vrn_free_int(&heur->int_values);
    void *raw = heur;
    vrn_free(&raw);
}

MinlpNodeType *HEURgetNode(const MinlpHeurType *heur) { return heur->node; }
int32_t HEURgetIter(const MinlpHeurType *heur) { return heur->iter; }

// Scores each integer variable by how near its one-step move lands to the
// relaxed value, and moves the first movable one from *position on in that
// order. A variable that can go both ways moves towards the relaxed value.
void flipRoundedElements(MinlpHeurType *heur, const double *lo, const double *up, int32_t *position)
{
    const VR_context *vc = heur->vc;
    const int32_t n = vc->num_vars;
    double *d = heur->history[heur->slot];
    const double *c = heur->current_x;
    for (int32_t j = 0; j < n; ++j) {
        heur->flip_order[j] = j;
        double score = kNoMoveScore;
        if (isIntegerType(vc->var_types[j])) {
            const bool down = canDown(d[j], lo[j]), upward = canUp(d[j], up[j]);
            if (!down && upward)
                score = std::fabs(c[j] - (d[j] + 1.0));
            else if (!upward && down)
                score = std::fabs(c[j] - (d[j] - 1.0));
            else if (upward && down)
                score = d[j] <= c[j] ? std::fabs(c[j] - (d[j] + 1.0)) : std::fabs(c[j] - (d[j] - 1.0));
        }
        heur->flip_score[j] = score;
    }
    if (n > 1) quicksort(heur->flip_score, heur->flip_order, 0, n - 1);
    for (int32_t k = *position; k < n; ++k) {
        const int32_t j = heur->flip_order[k];
        if (!isIntegerType(vc->var_types[j])) continue;
        const bool down = canDown(d[j], lo[j]), upward = canUp(d[j], up[j]);
        double moved = d[j];
        if (!down && upward)
            moved = d[j] + 1.0;
        else if (!upward && down)
            moved = d[j] - 1.0;
        else if (upward && down)
            moved = d[j] <= c[j] ? d[j] + 1.0 : d[j] - 1.0;
        if (moved == d[j]) continue;
        d[j] = moved;
        *position = k + 1;
        return;
    }
    *position = n;
}

int HEURnext(MinlpHeurType *heur, MinlpType *run, MinlpNodeType * /*node*/, MinlpLinConsType *cutRows, double *x,
             double *lambda, int /*evalStatus*/, double *obj, double *c, double * /*objGrad*/, double * /*jac*/,
             double * /*hess*/, double * /*hessVector*/, void *userParams, double *absFeas, double *relFeas,
             double *absOpt, double *relOpt)
{
    VR_context *vc = heur->vc;
    const int32_t n = vc->num_vars;
    const double *lo = run->var_lobnds, *up = run->var_upbnds;
    MinlpNodeType *own = heur->node;
    std::FILE *dbg = heur->debug_file;
    for (;;) {
        switch (heur->state) {
        case HEUR_START:
            copyPoint(n, x, heur->current_x);
            vrn_printf(vc, "Vorano searching for integer feasible point using heuristic\n");
            heur->state = HEUR_ROUND;
            break;
        case HEUR_ROUND: {
            heur->slot = (heur->slot + 1) % heur->num_slots;
            ++heur->iter;
            double *&r = heur->history[heur->slot];
            if (r == nullptr) vrn_malloc_double(vc, &r, n);
            roundPoint(vc, lo, up, heur->current_x, r);
            if (heur->iter > 1) {
                int32_t position = 0;
                for (int32_t k = 0; k < heur->num_slots; ++k) {
                    const double *other = heur->history[k];
                    // Slots are made when first filled: a null one holds nothing yet.
                    if (k == heur->slot || other == nullptr) continue;
                    if (sameIntegers(vc, r, other)) flipRoundedElements(heur, lo, up, &position);
                }
            }
            copyPoint(n, r, x);
            double *values = leastSquares(vc) ? heur->rsd_values : heur->con_values;
            const int rc = callbackForFC(vc, 1, x, nullptr, &heur->rounded_obj, values, nullptr, nullptr, nullptr,
                                         nullptr, userParams);
            if (rc < 0) return fail(heur);
            heur->state = HEUR_CHECK_ROUNDED;
            break;
        }
        case HEUR_CHECK_ROUNDED: {
            const double e = getFeasErrApp(vc, x, heur->con_values, nullptr, nullptr, nullptr);
            if (dbg != nullptr) {
                std::fprintf(dbg,
                             "Rounding heuristic solution computed a point where\n  f(x) = %24.16e, |c| = %16.8e\n",
                             heur->rounded_obj, e);
                std::fflush(dbg);
            }
            if (e <= kRoundedFeasible) {
                *absFeas = e;
                *relFeas = 0.0;
                *absOpt = DBL_MAX;
                *relOpt = DBL_MAX;
                NODEfreeVC(own);
                heur->state = HEUR_BUILD_FIXED;
            } else {
                heur->state = HEUR_BUILD_SUB;
            }
            break;
        }
        case HEUR_BUILD_SUB: {
            if (MINLPBcheckBeforeNewVorano(run, "Heuristic Subproblem") != 0) return fail(heur);
            int rc = -1;
            if (vc->opt.mip_heuristic_feaspump == VR_MIP_HEUR_FEASPUMP_ON)
                rc = NODEinitFeasPump(vc, cutRows, lo, up, heur->current_x, heur->history[heur->slot], own);
            else if (vc->opt.mip_heuristic_mpec == VR_MIP_HEUR_MPEC_ON && heur->num_general == 0 &&
                     heur->num_binary > 0)
                rc = NODEinitMPEC(vc, cutRows, lo, up, own);
            if (rc < 0) return fail(heur);
            heur->state = HEUR_SOLVE_SUB;
            break;
        }
        case HEUR_SOLVE_SUB: {
            const int rc = MINLPBsolveNode(run, own, x, lambda, obj, c, nullptr, absFeas, relFeas, absOpt, relOpt);
            copyPoint(n, x, heur->current_x);
            heur->num_frac = MINLPBcountIntInfeasVars(vc, x);
            const bool pump = own->is_feas_pump != 0;
            const double distance = pump ? std::fabs(*obj) : mpecDistance(vc, x);
            if (rc < -199 || rc > 0) {
                if (heur->outlevel > 0)
                    vrn_printf(vc, "   iter = %6d: Iinf = %6d, Infeasible\n", heur->iter, heur->num_frac);
                NODEfreeVC(own);
                heur->state = HEUR_ROUND;
                return -1;
            }
            if (distance <= kIntegralEnough) {
                roundPoint(vc, lo, up, heur->current_x, x);
                NODEsetRelaxationSol(x, own, *obj);
                NODEfreeVC(own);
                heur->state = HEUR_BUILD_FIXED;
                break;
            }
            if (heur->outlevel > 0)
                vrn_printf(vc, "   iter = %6d: Iinf = %6d, FeasError = %11.3e\n", heur->iter, heur->num_frac,
                           std::fmax(*absFeas, distance));
            NODEfreeVC(own);
            heur->state = HEUR_ROUND;
            return -1;
        }
        case HEUR_BUILD_FIXED:
            if (MINLPBcheckBeforeNewVorano(run, "Heuristic Fixed Int") != 0) return fail(heur);
            MINLPBgetIntegerValues(vc, x, heur->int_values);
            NODEsetWarmStarted(own, 0);
            if (NODEinitAppFixedInt(vc, cutRows, lo, up, heur->int_values, own) < 0) return fail(heur);
            heur->state = HEUR_SOLVE_FIXED;
            break;
        case HEUR_SOLVE_FIXED: {
            const int rc = MINLPBsolveNode(run, own, x, lambda, obj, c, nullptr, absFeas, relFeas, absOpt, relOpt);
            NODEfreeVC(own);
            if (rc < -499) return fail(heur);
            if ((rc >= -499 && rc <= -403) || (rc >= -399 && rc <= -200)) {
                heur->state = HEUR_ROUND;
                return -1;
            }
            if (heur->outlevel > 0)
                vrn_printf(vc, "*  iter = %6d: Iinf = %6d, FeasError = %11.3e, Obj = %11.3e\n", heur->iter,
                           heur->num_frac, *absFeas, *obj);
            if (vc->opt.mip_heuristic_terminate == VR_MIP_HEUR_TERMINATE_FEASIBLE) {
                if (heur->iter == 1)
                    vrn_printf(vc, "Vorano found integer feasible point in 1 heuristic iteration\n");
                else
                    vrn_printf(vc, "Vorano found integer feasible point in %d heuristic iterations\n", heur->iter);
                heur->state = HEUR_FINISHED;
            } else {
                heur->state = HEUR_ROUND;
            }
            return 0;
        }
        default: return -1;
        }
    }
}
