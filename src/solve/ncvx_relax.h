// Convex relaxation of non-convex quadratic problems, solved in a child
// instance whose solution starts the real solve. Every non-convex
// quadratic term is lifted into a new variable w = x_i x_j, linked to its
// variables by McCormick inequalities (linear formulation), by a penalty
// row (penalty formulation), or by either depending on whether its
// variables are bounded (hybrid); convex parts stay quadratic outside the
// linear formulation. The cvxquad formulation splits a non-convex form by
// its eigenvalues instead: the positive part stays quadratic and each
// negative eigenvalue lambda (eigenvector v) becomes lambda s with
// s >= (v^T x)^2 stated as a second-order cone.
#pragma once

#include <cstdint>

struct VR_context;

// Builds the relaxation chosen by the working ncvx_qcqp_init
// (auto_setting_a: 1 linear, 2 hybrid, 3 penalty, 4 cvxquad; -1 is taken
// as hybrid),
// solves it and, when the child ends with 0, copies its first num_vars
// primal values into x and returns 1. Returns 0 and leaves x alone
// otherwise (no model, value 0, a problem with nonlinear callbacks or
// cones, a child that cannot be made or does not end with 0). Prints
// nothing.
int ncvxqp_solveRelaxation(VR_context *vc, double *x);

// The child's output routine: the text goes to the link's stream only when
// the link, its outmode copy, its stream and the instance's outlev allow;
// the relaxation opens no stream, so it writes nothing.
struct RelaxLink {
    VR_context *vc;
    void *stream;  // FILE *, never opened by the relaxation
    int32_t outmode;
};
int cvxRelaxPuts(const char *text, void *link);

// Test seam: the objective value of the last relaxation solved to 0 (NaN
// before any).
double vrnTestLastRelaxationValue();
