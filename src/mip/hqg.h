// The hybrid Quesada-Grossman method (mip_method 2): one branch-and-bound
// tree over a linear master problem, an outer approximation of the user's
// problem over its n variables and one more column, the objective variable.
// A node solves the master with its bounds; an integral master solution
// fixes the integer variables of the nonlinear problem, whose solution may
// become the incumbent and whose linearizations join the master before the
// node is solved again; an infeasible fixed problem is replaced by a
// feasibility problem whose violated rows join instead. Fractional master
// solutions are rounded (mip_rounding) and branched on. The method runs on
// the run's tree after the root relaxation and the heuristics (mip_run.h).
#pragma once

#include <cstdint>
#include <cstdio>

#include "core/context.h"

struct MinlpType;
struct MinlpTreeType;
struct MinlpNodeType;
struct MinlpLinConsType;
struct MinlpPseudoCostsType;
struct MinlpRoundType;

// States of HQGsolve.
enum HqgState : int32_t {
    HQG_START = 0,           // root point loaded, functions evaluated
    HQG_ROOT_GRADIENTS = 1,  // gradients at the root point, master built
    HQG_ROOT_ROWS = 2,       // outer-approximation rows at the root point
    HQG_SELECT = 3,
    HQG_MASTER_BUILD = 4,
    HQG_MASTER_SOLVE = 5,
    HQG_COUNT = 6,  // fractional count of the master solution
    HQG_FIXED_SOLVE = 7,
    HQG_FIXED_GRADIENTS = 8,
    HQG_FIXED_ROWS = 9,
    HQG_FEAS_SOLVE = 10,
    HQG_FEAS_GRADIENTS = 11,
    HQG_FEAS_ROWS = 12,
    HQG_ROUND = 14,
    HQG_BRANCH = 15,
    HQG_SKIP = 16,
    HQG_DONE = 17,
};

struct HqgType {
    VR_context *vc;
    MinlpType *run;
    int32_t state;  // HqgState
    int32_t debug;
    std::FILE *debug_file;
    MinlpTreeType *tree;                 // the run's
    MinlpNodeType *node;                 // the current node
    MinlpLinConsType *cut_rows;          // the run's root cut rows
    MinlpPseudoCostsType *pseudo_costs;  // the run's, or null
    MinlpRoundType *round;               // owned
    double *var_lobnds, *var_upbnds;     // the run's working bounds
    int32_t rounding;                    // a rounding of the current point is under way
    int32_t frac_count;                  // of the current node's master solution, -1 when none
    MinlpLinConsType *master;            // owned: n + 1 columns, the last the objective variable
    int32_t num_nonlinear_cons;
    int64_t nonlinear_jac_nnz;
    int32_t beat_incumbent;  // the last fixed problem improved on the incumbent
    int32_t cuts_active;
    int32_t *int_values;  // [num_vars] the integer values the fixed problems use
    int64_t *row_start;   // [num_cons + 1] the Jacobian nonzeros of each row ...
    int64_t *row_terms;   // [jac_nnz]      ... as indices into the Jacobian
    // The final status a node gets when branching on it finds nothing left
    // to branch on (every integer variable fixed at the node).
    int32_t leaf_status;
};

// The record, kept in run->hqg (state 0, fractional count -1, the run's
// cuts-active flag). Unwinds with -503 when memory runs out.
HqgType *HQGconstruct(VR_context *vc, int debug, std::FILE *debugFile, MinlpType *run, MinlpTreeType *tree,
                      MinlpPseudoCostsType *pseudoCosts, MinlpLinConsType *cutRows, double *lo, double *up);
// Frees the rounding record, the master and the record, and clears
// run->hqg. Null is allowed.
void HQGdestruct(HqgType *hqg);
// The method's resumable state machine (hqg_solve.cpp). 0 when the gap
// tolerances were met; -403 / -413 when the tree is exhausted; limit and
// failure codes otherwise. A positive code from a node solve returns with
// the state kept.
int HQGsolve(HqgType *hqg, double *x, double *lambda, int evalStatus, double *obj, double *c, double *objGrad,
             double *jac, double *hess, double *hessVector, void *userParams);

// The master at the point x with constraint values c, objective obj and
// derivatives objGrad / jac: for a linear objective its row (below), then
// every linear row of the user's problem with its bounds less its constant
// term. Stored in hqg->master; the nonlinear rows are counted.
MinlpLinConsType *initializeHQGM(VR_context *vc, HqgType *hqg, const double *x, const double *c, const double *objGrad,
                                 const double *jac, double obj);
// Outer-approximation rows at x: the objective row unless the objective is
// linear (g.x - eta <= g.x - f when minimising, >= when maximising), and
// the linearization of every nonlinear row whose multiplier is nonzero,
// with the row's bounds shifted by J.x - c.
void addValidIneqs(HqgType *hqg, const double *x, const double *lambda, const double *c, double obj,
                   const double *objGrad, const double *jac);
// The rows after a feasibility problem: the linearization of every
// nonlinear row that x violates (c > upper or c < lower), no objective row.
void addValidIneqsViolated(HqgType *hqg, const double *x, const double *c, const double *jac);

// Test seam: while set, the rows of feasibility problems are not added to
// the master, so the master meets the same integer values again.
void HQGwithholdFeasibilityRows(bool withhold);
bool HQGfeasibilityRowsWithheld();
