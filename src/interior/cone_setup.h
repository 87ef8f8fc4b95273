// Second-order cones of the solver problem: their identification, the cone
// tables of the conic barrier, and the quadratic reformulation of L2-norm
// constraints.
//
// Two sources give cones:
//  - the L2-norm structures of the model (VR_add_con_L2norm): constraint i
//    reads a^T x + |A x + b| + c_i <= u_i, the cone (u_i - c_i - a^T x, A x + b);
//  - quadratic constraints of cone shape with no linear terms, no lower
//    bound, upper bound 0 and no constant: sum of squares <= a square
//    (standard) or <= a product of two non-negative variables (rotated).
// Kept as cones, they become the cone tables of BarrierCones and the solver
// constraints get bound kind 5. Otherwise the L2-norm structures are
// rewritten with auxiliary variables y = (y_h, y_t): y_h = u - c - a^T x
// and y_t = A x + b are defined by linear rows, and the constraint becomes
// |y_t|^2 - y_h^2 <= 0 with y_h >= 0 (constraint kind 2, bound kind 6 for
// the run); quadratic cone-shaped constraints stay as they are.
//
// Status results: 0, VR_RC_* codes -507 (a constraint with two L2-norm
// structures or a finite lower bound; no message) and -204 (an L2-norm
// constraint without linear terms whose induced upper bound is negative:
// the cone is empty), both with return_code, eval_state 5 and api_error set.
#pragma once

#include <cstdint>

struct VR_context;
struct BarrierCones;

// One identified cone, transient. The head is z_0 = rhs + sum lin_coefs[k]
// x[lin_vars[k]]; tail coordinate c is consts[c] (0 when null) + the sum of
// coefs[k] x[vars[k]] over the entries with coords[k] = c. Every array is
// owned by the record.
struct SOConeConsRecord {
    int32_t kind;  // SOConeKind
    int32_t con;   // solver constraint
    int32_t dim;   // 1 + tail coordinates
    int32_t nnz;   // tail entries
    int32_t nlin;  // head entries
    int32_t *lin_vars;
    int32_t *vars;
    int32_t *coords;
    double *coefs;
    double *consts;
    double *lin_coefs;
    double rhs;
};

// Finds the cones of the solver problem, prints
// "\nVorano identified %d second order cone constraint(s) (after the presolve).\n"
// when there are any, and builds the cone tables (conicEnable nonzero) or,
// when the model holds L2-norm structures, the quadratic reformulation.
// -1 without a model object; 0, -507 or -204 otherwise.
int identifySOConeCons(VR_context *vc, BarrierCones *c, int32_t conicEnable, int32_t *numFound);
// The cone record of application constraint appCon when its quadratic
// terms have cone shape (result 1), else 0.
int translateQuadToSOConeConsNewAPI(VR_context *vc, int32_t appCon, SOConeConsRecord *out);
// The cone tables from n records; frees the records' arrays.
int setSOConeConsStuff(VR_context *vc, BarrierCones *c, int32_t n, SOConeConsRecord *records);
// Counts of the cone tables to 0; the arrays of the first count records freed.
void clearSOConeCnts(BarrierCones *c, SOConeConsRecord *records, int32_t count);
void freeSOConeConsRecord(SOConeConsRecord *r);
// KKT nonzeros of the scaling blocks (soc_p2_nnz).
void SOConeP2Nnz(BarrierCones *c);
// Whether the scaling blocks enter the KKT matrix expanded (two extra rows
// per cone) rather than as dense triangles, for cones of the given dims.
int32_t SOConeKktExpanded(int32_t numCones, const int32_t *dims);
// Test seam: 0 or 1 makes every following identification in this process
// take dense or expanded scaling blocks whatever the cone sizes; -1 (the
// default) gives the choice back to SOConeKktExpanded.
void SOConeForceKktExpanded(int32_t expanded);
// Whether the per-cone loops run on an OpenMP team, and its size, for
// conicNumThreads (option conic_numthreads), numCones cones and a runtime
// team of teamSize threads; inParallel / nestedOk describe the caller.
void SOConeThreadChoice(int32_t conicNumThreads, int32_t numCones, int32_t teamSize, bool inParallel, bool nestedOk,
                        int32_t *parallel, int32_t *team);
// Per-start work of the conic barrier: the scaling arrays, e of every cone,
// the cone block (coneX) and cone multipliers (coneLambda) set to e, and the
// thread choice, then adjustOptionsSOConeCons.
int initSOConeConsStuff(VR_context *vc, BarrierCones *c, double *coneX, double *coneLambda);
// The settings a run with cones takes for the rest of the solve: at most 0
// consecutive CG steps where 10 were in force, no "maybe" second-order
// corrections, the moderate switching rule where the aggressive one was in
// force, and, where the user left them automatic, the full Mehrotra rule
// (fullmpc) and 5 correctors.
void adjustOptionsSOConeCons(VR_context *vc);
// Puts back the constraint kinds, bound kinds and head lower bounds of the
// cone tables and frees them.
int freeSOConeConsStuff(VR_context *vc, BarrierCones *c);

// The reformulation tables of every L2-norm structure; 0, -507 or -204.
int setConicAsQuadratic(VR_context *vc, BarrierCones *c);
// Start values of the auxiliary variables y (x the x block, y its last
// bar_num_conic_aux entries): random 1 draws each head in (1, 2] and each
// tail entry in [-1e-6, 1e-6); random 0 sets y = 0.1 (M_q x + h_q).
void initSocqVars(VR_context *vc, const BarrierCones *c, const double *x, double *y, int random);
// Puts back the constraint kinds (3) and bound kinds (2) and frees the tables.
int freeConicAsQuadratic(VR_context *vc, BarrierCones *c);

struct BarrierWork;
// The cone state of a run of the interior point (w->cones, made afresh):
// identification on a fresh start with direct steps and the exact Hessian,
// else the quadratic reformulation of the L2-norm structures; the cone and
// auxiliary counts of the work. 0, or -507 or -204 from the identification
// or the reformulation.
int barrierConesSetup(VR_context *vc, BarrierWork *w, bool fresh);
