// The text that frames a solve in the log: the banner, the table of problem
// characteristics, the iteration log of the continuous algorithms and the
// hints printed after the final message. Everything goes through vrn_printf.
#pragma once

#include <cstdint>
#include <cstdio>

#include "core/solve_summary.h"

struct VR_context;

// The problem-summary counters. printHead rewrites them from the user's
// problem on every solve; the solve reports write them.
//   num_vars_lo_only    finite lower bound only
//   num_vars_up_only    finite upper bound only
//   num_vars_lo_up      two finite, unequal bounds
//   num_vars_fixed      two finite bounds, equal
//   num_vars_free       no finite bound
//   num_lin_eq          linear equalities
//   num_var_kinds_a     linear inequalities (one- and two-sided)
//   num_quad_eq         quadratic equalities
//   num_quad_ineq       quadratic inequalities (one- and two-sided)
//   num_gen_eq          general nonlinear equalities
//   num_gen_ineq        general nonlinear inequalities (one- and two-sided)
//   num_nl_eq           num_quad_eq + num_gen_eq
//   num_nl_ineq         num_quad_ineq + num_gen_ineq
//   num_eq_cons         num_lin_eq + num_nl_eq
//   num_ranged_cons     two-sided inequalities of every kind
//   num_nl_ranged_cons  two-sided quadratic and general inequalities
//   num_int_vars        integer variables (type 1), mixed-integer problems
//   num_bin_vars        binary variables (type 2), mixed-integer problems
#define VRN_PROBLEM_SUMMARY_COUNTERS(X)                                                         \
    X(num_vars_lo_only) X(num_vars_up_only) X(num_vars_lo_up) X(num_vars_fixed) X(num_vars_free) \
    X(num_lin_eq) X(num_var_kinds_a) X(num_quad_eq) X(num_quad_ineq) X(num_gen_eq)               \
    X(num_gen_ineq) X(num_nl_eq) X(num_nl_ineq) X(num_eq_cons) X(num_ranged_cons)                \
    X(num_nl_ranged_cons) X(num_int_vars) X(num_bin_vars)

#define VRN_SUMMARY_INT32_FIELD(name) int32_t name;

// The counters of one problem, plus the two-sided counts of the quadratic
// and general kinds that the table needs for its one-sided lines.
struct VrnProblemSummary {
    VRN_PROBLEM_SUMMARY_COUNTERS(VRN_SUMMARY_INT32_FIELD)
    int32_t num_quad_ranged;
    int32_t num_gen_ranged;
};

// Facts about the problem and the finished solve that the hints, the
// iteration lines and the final report read, gathered in one place.
struct VrnProblemInfo {
    int32_t is_lp;
    int32_t is_qp;
    int32_t is_qcqp;
    int32_t convexity;           // 1 convex, -1 non-convex, 0 not known
    int32_t is_mpec;             // complementarity constraints present
    int32_t num_cones;           // cone constraints given by the user
    int32_t num_soc_cons_found;  // cone constraints the interior point found
    int32_t conic_barrier_built;  // the hint may recommend keeping cones as cones
    int32_t pre_obj_type;        // objective type of the solver problem
    int32_t pre_num_eq_cons;     // equality rows of the solver problem
    int32_t pre_num_ineq_cons;   // inequality rows of the solver problem
    double obj_scale;            // the objective's scale factor (1 when unscaled)
};

// --- What the header reads from fields owned by other parts -------------
// The user's problem of the instance.
VrnProblemView vrnApplicationProblem(const VR_context *vc);
// The solver problem of the current solve (all zero before one is built).
VrnProblemView vrnSolverProblem(const VR_context *vc);
// The facts above for the instance as it stands.
VrnProblemInfo vrnProblemInfo(const VR_context *vc);

// Counts the variables and constraints of `problem` into *out. A bound is
// finite when it lies strictly inside (-bndrange, bndrange); two finite
// bounds are equal when they agree to a relative 2^-51. With countIntegers,
// binary and integer variables are counted from var_types (removed ones
// included). Constraint kinds 1 and -1 count as linear, 2 as quadratic,
// every other kind as general.
void vrnCountProblem(const VrnProblemView &problem, double bndrange, bool countIntegers,
                     VrnProblemSummary *out);

// Prints the banner.
void printBanner(VR_context *vc);
// Computes the problem-summary counters of the instance and, unless the
// instance is a re-solve or outlev is 0, prints the problem characteristics.
void printHead(VR_context *vc);
// The same over given problems (printHead passes the instance's own).
void printHeadFor(VR_context *vc, const VrnProblemView &user, const VrnProblemView &solver);

// Iteration-log header and its first row. `level` is the caller's outlev,
// `obj` the objective in the solver's scaling and sign.
void printIterHead(VR_context *vc, int level, int iter, double obj, double feasError);
void printIterHeadWith(VR_context *vc, const VrnProblemInfo &info, int level, int iter, double obj,
                       double feasError);
// One iteration row; counts = {iteration, function evaluations}. Step codes
// 1 and 4 print a row; any other code prints the short row only at level 2
// once the solve has finished (eval_state 5).
void printIter(VR_context *vc, int level, const uint32_t counts[2], uint32_t cgIters, int stepCode,
               double obj, double feasError, double optimalityError, double stepNorm);
void printIterWith(VR_context *vc, const VrnProblemInfo &info, int level, const uint32_t counts[2],
                   uint32_t cgIters, int stepCode, double obj, double feasError,
                   double optimalityError, double stepNorm);

// Prints the hints that apply to the finished solve (return code taken from
// the instance's return_code).
void printHints(VR_context *vc);
// The same for given facts and the solve's return code.
void printHintsWith(VR_context *vc, const VrnProblemInfo &info, int returnCode);

// Writes the build line to a stream and flushes it.
void printBuildInfo(FILE *file);
