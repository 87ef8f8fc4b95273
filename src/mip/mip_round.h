// The rounding step machine of the serial mixed-integer methods: it turns
// a fractional node solution into an integer point by a constraint-aware
// rounding, tests the point and, as mip_rounding asks, accepts it as it is
// or solves the fixed-integer problem at its integer values. ROUNDstart
// restarts it for a point; ROUNDnext performs the next steps until it
// answers a point (0) or that there is nothing (more) to do (-1).
#pragma once

#include <cstdint>
#include <cstdio>

struct VR_context;
struct MinlpType;
struct MinlpNodeType;
struct MinlpLinConsType;

// Steps of ROUNDnext.
enum MinlpRoundStep : int32_t {
    ROUND_EVAL_FUNCTIONS = 0,  // functions at the saved point
    ROUND_EVAL_GRADIENTS = 1,  // gradient and Jacobian there
    ROUND_ROUND = 2,           // round, evaluate the rounded point
    ROUND_DECIDE = 3,          // accept, solve or give up
    ROUND_SOLVE = 4,           // the fixed-integer problem
    ROUND_DONE = 5,
};

struct MinlpRoundType {
    VR_context *vc;
    int32_t step;  // MinlpRoundStep
    int32_t debug;
    std::FILE *debug_file;
    double *saved_x;             // [num_vars] the point being rounded
    int32_t num_int_infeasible;  // integer variables not integral in it, taken at start
    // work of the rounding rule
    int32_t *int_values;  // [num_vars]
    double *push;         // [num_vars] push direction of the near-active rows
    double *row_norms;    // [num_cons]
};

// A record with its arrays, step 0. Unwinds with -503, leaving nothing.
MinlpRoundType *ROUNDconstruct(VR_context *vc, int32_t debug, std::FILE *debugFile);
// Null is allowed.
void ROUNDdestruct(MinlpRoundType *round);
// Saves x [num_vars], counts its fractional integer variables, step 0.
void ROUNDstart(const double *x, MinlpRoundType *round);
// Copies the saved point back into x.
void ROUNDrestorePoint(const MinlpRoundType *round, double *x);
// The next steps of the machine. x [num_vars] holds the saved point on the
// first call and the produced point on 0; obj, c [num_cons], objGrad
// [num_vars] and jac [jac_nnz] are work and results; lambda, iterations and
// the four error figures are filled for a produced point (a point accepted
// without a solve: the feasibility error, 0, DBL_MAX, DBL_MAX). The
// fixed-integer problem is built at `node` with the run's working bounds
// and the root cut rows. A produced point has every integer and binary
// variable at an integer value within the run's working bounds. 0 a point,
// -1 nothing (more).
int ROUNDnext(MinlpRoundType *round, MinlpType *run, MinlpNodeType *node, MinlpLinConsType *cutRows, double *x,
              double *lambda, double *obj, double *c, double *objGrad, double *jac, int *iterations, double *absFeas,
              double *relFeas, double *absOpt, double *relOpt);
// The rounding rule on the saved point into x: integral values kept, near
// ones (within 0.01) to the nearer integer, the others pushed by the rows
// that are active or nearly so at the point (c, jac: constraint values and
// Jacobian values there), then clamped into [lo, up] rounded inward to
// integers.
void roundToIntegers(MinlpRoundType *round, const double *lo, const double *up, const double *c, const double *jac,
                     double *x);
