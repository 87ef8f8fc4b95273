// The problem summary of a solve: what the solve knows about the problem it
// solves beyond the user's own arrays (the presolved "solver" problem, the
// problem class, option words that the algorithms resolve, the presolve's
// error record). The solve header, the final report, the CSV and JSON
// reports and the result getters read these values and nothing else of the
// parts that produce them.
//
// Life cycle: the instance holds one summary (VR_context::summary). It is
// reset to vrnSummaryNotAvailable() when the instance is created and at the
// start of every VR_solve / VR_update; the solve then fills what it knows.
// Who fills what:
//   api solve entry   num_cones (from the model)
//   presolve          the solver problem (solver.*), var_removed,
//                     pre_obj_goal, pre_num_eq_cons, pre_num_ineq_cons,
//                     the solver Hessian arrays, the reduction counters,
//                     the error record, and the
//                     class flags is_qp, is_qcqp, convexity, is_mpec
//   scaling           obj_scale
//   interior point    num_soc_cons_found, bar_penaltyrule_used,
//                     bar_switchrule_used, linesearch_used
//   active set        act_qpalg_used
// A field nobody fills keeps its "not available" value, which every reader
// handles: counts 0 and arrays null (no solver problem, nothing removed),
// objective type -1 (no objective structure), class flags 0 (not known),
// scale 1, and VRN_NOT_AVAILABLE for resolved option words (readers then
// report the option's own value). The pointers borrow arrays owned by the
// part that filled them; they stay valid until the next solve or the
// release of that part.
#pragma once

#include <cstdint>

// One problem as the solve header (core/solve_header.h) counts it: the
// user's problem or the presolved ("solver") problem. Arrays hold num_vars or num_cons entries. An absent
// bound array means no finite bound on that side; absent con_types means
// every constraint is general; absent var_types means no integer variables;
// absent var_removed means nothing was removed; absent names mean unnamed.
// var_types and var_removed are read from the user's problem only.
struct VrnProblemView {
    int32_t num_vars;
    const double *var_lo;
    const double *var_up;
    const int32_t *var_types;    // 0 continuous, 1 integer, 2 binary
    const int32_t *var_removed;  // per user variable: nonzero when presolve removed it
    char *const *var_names;
    int32_t num_cons;
    const double *con_lo;
    const double *con_up;
    const int32_t *con_types;  // -1 none yet, 0 general, 1 linear, 2 quadratic, 3 conic
    char *const *con_names;
    int32_t num_rsds;
    int32_t num_compcons;
    int32_t obj_type;  // -1 constant, 0 general, 1 linear, 2 quadratic
    int64_t jac_nnz;
    int64_t rsd_jac_nnz;
    int64_t hess_nnz;
};

// The reduction counters of a presolve, in the order the JSON report
// writes them.
struct VrnPresolveCounts {
    int32_t passes;
    int32_t fixed;
    int32_t singletonCons;
    int32_t forcing;
    int32_t singletonDoubletons;
    int32_t singletonVars;
    int32_t varBoundStrengthenings;
    int32_t varCoeffStrengthenings;
    int32_t redundantCons;
    int32_t impliedComps;
    int32_t simpleSubstitutions;
};

// A resolved option word that no part has set for this solve.
constexpr int32_t VRN_NOT_AVAILABLE = INT32_MIN;

struct VrnSolveSummary {
    // The solver problem as the header counts it (var_types and var_names
    // are never set: those are read from the user's problem).
    VrnProblemView solver;
    const int32_t *var_removed;  // per user variable: nonzero when presolve removed it
    int32_t pre_obj_goal;        // 0 minimise, 1 maximise
    int32_t pre_num_eq_cons;     // equality rows of the solver problem
    int32_t pre_num_ineq_cons;   // inequality rows of the solver problem
    // Upper triangle of the solver problem's Hessian (solver.hess_nnz entries).
    const int32_t *pre_hess_index_vars1;
    const int32_t *pre_hess_index_vars2;
    const double *pre_hess_values;
    double obj_scale;  // the objective's scale factor in the solver problem

    // The presolve's reduction counters (present 0: the presolve did not run
    // or reported none).
    int32_t presolve_counts_present;
    VrnPresolveCounts presolve_counts;

    // Problem class.
    int32_t is_qp;
    int32_t is_qcqp;
    int32_t convexity;           // 1 convex, -1 non-convex, 0 not known
    int32_t is_mpec;             // complementarity constraints present
    int32_t num_cones;           // cone constraints given by the user
    int32_t num_soc_cons_found;  // cone constraints the interior point found
    int32_t conic_barrier_built;  // cones can be kept as cones (bar_conic_enable soc)

    // Option words resolved for the solve by the algorithms.
    int32_t bar_penaltyrule_used;
    int32_t bar_switchrule_used;
    int32_t act_qpalg_used;
    int32_t linesearch_used;

    // The presolve's error record: kind of the offending item, its index,
    // the presolve's return code and the violation (present 0: none).
    int32_t presolve_error_present;
    int32_t presolve_error_kind;
    int32_t presolve_error_index;
    int32_t presolve_error_code;
    double presolve_error_viol;
};

// The summary with every field at its "not available" value.
inline VrnSolveSummary vrnSummaryNotAvailable()
{
    VrnSolveSummary s{};
    s.solver.obj_type = -1;
    s.pre_obj_goal = 0;
    s.obj_scale = 1.0;
    s.bar_penaltyrule_used = VRN_NOT_AVAILABLE;
    s.bar_switchrule_used = VRN_NOT_AVAILABLE;
    s.act_qpalg_used = VRN_NOT_AVAILABLE;
    s.linesearch_used = VRN_NOT_AVAILABLE;
    s.presolve_counts_present = 0;
    s.presolve_error_present = 0;
    s.presolve_error_index = -1;
    return s;
}

// A resolved option word, or the option's value when it is not available.
inline int32_t vrnResolvedOr(int32_t resolved, int32_t optionValue)
{
    return resolved == VRN_NOT_AVAILABLE ? optionValue : resolved;
}
