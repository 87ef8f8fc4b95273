// The rounding step machine. A fractional value is pushed towards the side
// that the rows active at the point favour: a row at its lower bound asks
// for more of every variable with a positive coefficient, a row at its
// upper bound for less. Values within 0.01 of an integer simply go to it.
#include "mip/mip_round.h"

#include <cfloat>
#include <cmath>
#include <cstdio>

#include "core/alloc.h"
#include "core/context.h"
#include "core/util_compare.h"
#include "eval/eval.h"
#include "eval/measures.h"
#include "mip/mip_build.h"
#include "mip/mip_node.h"
#include "mip/mip_run.h"

namespace {

// A row counts as active when its value lies within this share of its
// bound (at least 1 in magnitude) on the inside, or anywhere outside.
constexpr double kNearActive = 0.01;
// Distances to an integer below this round to the nearer integer whatever
// the rows say.
constexpr double kNearInteger = 0.01;
// A rounded point this feasible needs no solve when mip_rounding allows it.
constexpr double kAcceptFeasible = 1e-8;
// Under nlp_sometimes a rounded point this close is still worth a solve.
constexpr double kSolveFeasible = 1e-4;
// Node solve codes above this found a point.
constexpr int kFirstInfeasibleCode = -200;

bool isIntegerType(int32_t t) { return t == 1 || t == 2; }

// The nearer of floor and ceil; floor on a tie.
double nearer(double p)
{
    const double f = std::floor(p), g = std::ceil(p);
    return g - p < p - f ? g : f;
}

// The integer values of [lo, up] for an integer variable: its bounds
// rounded inward, a bound within mip_integer_tol of an integer snapping to
// it. An integer variable is never moved to a non-integral bound.
void integerRange(double tol, double lo, double up, double *ilo, double *iup)
{
    *ilo = std::ceil(lo - tol);
    *iup = std::floor(up + tol);
}

int evaluateFunctions(VR_context *vc, const double *x, double *obj, double *c)
{
    return callbackForFC(vc, 1, x, nullptr, obj, c, nullptr, nullptr, nullptr, nullptr, vc->user_params);
}

}  // namespace

MinlpRoundType *ROUNDconstruct(VR_context *vc, int32_t debug, std::FILE *debugFile)
{
    void *raw = nullptr;
    vrn_malloc(vc, &raw, static_cast<int64_t>(sizeof(MinlpRoundType)));
    auto *round = static_cast<MinlpRoundType *>(raw);
    round->vc = vc;
    round->step = ROUND_EVAL_FUNCTIONS;
    round->debug = debug;
    round->debug_file = debugFile;
    try {
        vrn_malloc_double(vc, &round->saved_x, vc->num_vars);
        vrn_malloc_int(vc, &round->int_values, vc->num_vars);
        vrn_malloc_double(vc, &round->push, vc->num_vars);
        vrn_malloc_double(vc, &round->row_norms, vc->num_cons);
    } catch (const VrnUnwind &) {
        ROUNDdestruct(round);
        throw;
    }
    return round;
}

void ROUNDdestruct(MinlpRoundType *round)
{
    if (round == nullptr) return;
    vrn_free_double(&round->saved_x);
    vrn_free_int(&round->int_values);
    vrn_free_double(&round->push);
    vrn_free_double(&round->row_norms);
    void *raw = round;
    vrn_free(&raw);
}

void ROUNDstart(const double *x, MinlpRoundType *round)
{
    const VR_context *vc = round->vc;
    for (int32_t j = 0; j < vc->num_vars; ++j) round->saved_x[j] = x[j];
    round->num_int_infeasible = MINLPBcountIntInfeasVars(vc, round->saved_x);
    round->step = ROUND_EVAL_FUNCTIONS;
}

void ROUNDrestorePoint(const MinlpRoundType *round, double *x)
{
    for (int32_t j = 0; j < round->vc->num_vars; ++j) x[j] = round->saved_x[j];
}

void roundToIntegers(MinlpRoundType *round, const double *lo, const double *up, const double *c, const double *jac,
                     double *x)
{
    const VR_context *vc = round->vc;
    const int32_t n = vc->num_vars, m = vc->num_cons;
    const double *p = round->saved_x;
    const double inf = vc->opt.bndrange;
    const double tol = vc->opt.mip_integer_tol;
    MINLPBgetIntegerValues(vc, p, round->int_values);

    // The rows' pull on each variable, each row scaled to unit length so
    // that a row's weight does not depend on how it was written.
    for (int32_t i = 0; i < m; ++i) round->row_norms[i] = 0.0;
    for (int32_t j = 0; j < n; ++j) round->push[j] = 0.0;
    const bool rows = m > 0 && c != nullptr && jac != nullptr && !(vc->is_lsq && vc->num_rsds >= 1);
    if (rows) {
        for (int64_t k = 0; k < vc->jac_nnz; ++k) round->row_norms[vc->jac_index_cons[k]] += jac[k] * jac[k];
        for (int32_t i = 0; i < m; ++i) round->row_norms[i] = std::sqrt(round->row_norms[i]);
        for (int64_t k = 0; k < vc->jac_nnz; ++k) {
            const int32_t i = vc->jac_index_cons[k], j = vc->jac_index_vars[k];
            const double rowLo = vc->con_lobnds[i], rowUp = vc->con_upbnds[i];
            const double w = round->row_norms[i] > 0.0 ? jac[k] / round->row_norms[i] : jac[k];
            if (rowLo > -inf && c[i] - rowLo <= kNearActive * std::fmax(1.0, std::fabs(rowLo))) round->push[j] += w;
            if (rowUp < inf && rowUp - c[i] <= kNearActive * std::fmax(1.0, std::fabs(rowUp))) round->push[j] -= w;
        }
    }

    for (int32_t j = 0; j < n; ++j) {
        x[j] = p[j];
        if (!isIntegerType(vc->var_types[j])) continue;
        if (round->int_values[j] != kMinlpNotIntegral) {
            x[j] = round->int_values[j];
        } else {
            const double f = std::floor(p[j]), g = std::ceil(p[j]);
            if (std::fmin(p[j] - f, g - p[j]) < kNearInteger)
                x[j] = nearer(p[j]);
            else if (round->push[j] > 0.0)
                x[j] = g;
            else if (round->push[j] < 0.0)
                x[j] = f;
            else
                x[j] = nearer(p[j]);
        }
        double ilo = 0.0, iup = 0.0;
        integerRange(tol, lo[j], up[j], &ilo, &iup);
        if (ilo > iup) continue;  // no integer inside: the point stays integral and infeasible
        x[j] = std::fmin(std::fmax(x[j], ilo), iup);
    }
}

int ROUNDnext(MinlpRoundType *round, MinlpType *run, MinlpNodeType *node, MinlpLinConsType *cutRows, double *x,
              double *lambda, double *obj, double *c, double *objGrad, double *jac, int *iterations, double *absFeas,
              double *relFeas, double *absOpt, double *relOpt)
{
    VR_context *vc = round->vc;
    const int32_t rule = vc->opt.mip_rounding;
    if (rule == VR_MIP_ROUND_NONE) return -1;
    for (;;) {
        switch (round->step) {
        case ROUND_EVAL_FUNCTIONS:
            round->step = ROUND_EVAL_GRADIENTS;
            if (evaluateFunctions(vc, round->saved_x, obj, c) < 0) return -1;
            break;
        case ROUND_EVAL_GRADIENTS:
            round->step = ROUND_ROUND;
            if (evaluateGA(vc, round->saved_x, nullptr, obj, c, objGrad, jac, nullptr, nullptr, nullptr, nullptr,
                           nullptr, vc->user_params) < 0)
                return -1;
            break;
        case ROUND_ROUND:
            roundToIntegers(round, run->var_lobnds, run->var_upbnds, c, jac, x);
            round->step = ROUND_DECIDE;
            if (evaluateFunctions(vc, x, obj, c) < 0) return -1;
            break;
        case ROUND_DECIDE: {
            const double e = getFeasErrApp(vc, x, c, nullptr, nullptr, nullptr);
            if (round->debug == 1 && round->debug_file != nullptr) {
                std::fprintf(round->debug_file,
                             "Rounding heuristic computed a point where\n  f(x) = %24.16e, |c| = %16.8e\n", *obj, e);
                std::fflush(round->debug_file);
            }
            // A point accepted without a solve must be integral: an integer
            // variable without an integer inside its bounds leaves it to the
            // fixed-integer problem, which refuses it.
            const bool integral = MINLPBcountIntInfeasVars(vc, x) == 0;
            bool solve = false;
            if (e <= kAcceptFeasible && rule >= VR_MIP_ROUND_HEURISTIC && integral) {
                *absFeas = e;
                *relFeas = 0.0;
                *absOpt = DBL_MAX;
                *relOpt = DBL_MAX;
                if (iterations != nullptr) *iterations = 0;
                // Accepted once: the next call has nothing more to do.
                round->step = ROUND_DONE;
                return 0;
            }
            if (e <= kAcceptFeasible)
                solve = true;
            else if (rule == VR_MIP_ROUND_HEURISTIC)
                solve = false;
            else if (rule == VR_MIP_ROUND_NLP_ALWAYS)
                solve = true;
            else
                solve = e <= kSolveFeasible;
            if (!solve || !integral) {
                round->step = ROUND_DONE;
                return -1;
            }
            if (MINLPBcheckBeforeNewVorano(run, "BB rounding MINLP(y_k)") < 0) {
                round->step = ROUND_DONE;
                return -1;
            }
            MINLPBgetIntegerValues(vc, x, round->int_values);
            if (NODEinitAppFixedInt(vc, cutRows, run->var_lobnds, run->var_upbnds, round->int_values, node) < 0) {
                round->step = ROUND_DONE;
                return -1;
            }
            round->step = ROUND_SOLVE;
            break;
        }
        case ROUND_SOLVE: {
            const int rc = MINLPBsolveNode(run, node, x, lambda, obj, c, iterations, absFeas, relFeas, absOpt, relOpt);
            round->step = ROUND_DONE;
            return rc > kFirstInfeasibleCode ? 0 : -1;
        }
        default: return -1;
        }
    }
}
