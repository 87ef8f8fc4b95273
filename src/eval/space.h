// The solver space and the user's space. The algorithms iterate on the
// solver problem (the instance's pre_* words: kept items only, range rows
// split, minimising, scaled); the evaluation wrappers (eval/eval.h) work on
// the user's problem. Around every evaluation an algorithm maps its iterate
// into the user's terms (vrnSpaceToUser), runs a wrapper, and maps the
// results back (vrnSpaceToSolver); these entry points, and the few other
// maps an algorithm needs, are the only road between the two spaces.
//
// The maps themselves belong to the presolve, which sits above this folder
// (it uses the scaling and measures here). They reach the algorithms through
// one table row of function pointers (VrnSpaceMap) that the presolve defines
// and the solve driver installs in the instance (space_map) before it runs
// an algorithm, so no algorithm includes the presolve. A test that drives an
// algorithm's routines directly installs the row the same way. Calling an
// entry point with no row installed is an internal error: it unwinds with
// VR_RC_INTERNAL_ERROR instead of evaluating at a stale point.
#pragma once

#include <cstdint>

struct VR_context;

struct VrnSpaceMap {
    // Solver iterate -> user's point: pre_x, pre_lambda (and pre_hess_vec_work
    // under a Hessian-vector request) into app_x, lambda (hess_vector),
    // unscaled, in the user's sense of the objective. By eval_state.
    void (*toUser)(VR_context *vc);
    // A wrapper's results in the user's terms (obj_value, con_values, objgrad,
    // jac_values, hess_values, hess_vector, app_x, lambda) into the solver
    // problem, minimising and scaled. By eval_state; after a failed
    // evaluation it also repairs eliminated values.
    void (*toSolver)(VR_context *vc);
    // A solver objective value in the user's terms.
    double (*objToUser)(VR_context *vc, double objSolver);
    // The user's Hessian values (hess_values) into the solver Hessian's
    // groups (pre_hess_values), unscaled and unsigned.
    void (*hessToSolver)(VR_context *vc);
    // Bound kinds and counts of the solver variables after their bounds
    // changed (pre_var_bnd_type, pre_num_fixed_vars, ...).
    void (*boundInfo)(VR_context *vc);
    // Whether the presolve eliminated variables through rows (singleton
    // columns, substitutions), whose values a failed evaluation can leave
    // stale.
    bool (*eliminatesThroughRows)(const VR_context *vc);
};

// The entry points, each through the installed row.
void vrnSpaceToUser(VR_context *vc);
void vrnSpaceToSolver(VR_context *vc);
double vrnSpaceObjToUser(VR_context *vc, double objSolver);
void vrnSpaceHessToSolver(VR_context *vc);
void vrnSpaceBoundInfo(VR_context *vc);
bool vrnSpaceEliminatesThroughRows(VR_context *vc);
