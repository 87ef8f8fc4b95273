// Feasibility and optimality measures, the sign convention of multipliers,
// and the best-point store.
//
// Multipliers are one array of m + n doubles: constraint multipliers first,
// then one bound multiplier per variable. For a minimisation an active lower
// bound has a multiplier <= 0 and an active upper bound one >= 0; a
// maximisation reverses both. Bound kinds are VrnBndType values (0 free,
// 1 lower only, 2 upper only, 3 range, 4 equal); a bound is finite when its
// magnitude is below the option bndrange. The Jacobian is in coordinate form
// with 64-bit counts. None of these routines takes a lock.
#pragma once

#include <cstdint>

struct VR_context;

// Largest violation of constraint bounds, variable bounds and pairs, with the
// three parts; the application form reads the user's arrays, the solver form
// the presolved problem's, the plain form the arrays given.
double getFeasErrApp(VR_context *vc, const double *x, const double *c, double *varErr, double *conErr,
                     double *compErr);
double getFeasErrPre(VR_context *vc, const double *x, const double *c, double *varErr, double *conErr,
                     double *compErr);
double getFeasErr(VR_context *vc, int32_t n, int32_t m, int32_t numPairs, const int32_t *pair1, const int32_t *pair2,
                  const double *x, const double *xLo, const double *xUp, const double *c, const double *cLo,
                  const double *cUp, double *varErr, double *conErr, double *compErr);
// The same violations summed: varSum + conSum.
double getFeaserr1(VR_context *vc, int32_t n, int32_t m, const double *x, const double *xLo, const double *xUp,
                   const double *c, const double *cLo, const double *cUp, double *varSum, double *conSum);
// 1 when the point is feasible (per-item tolerances when the user gave any,
// else feasErr <= tol), 0 otherwise; NaN is never feasible.
int isFeasible(VR_context *vc, int32_t n, int32_t m, const double *x, const double *xLo, const double *xUp,
               double feasErr, double tol, const double *c, const double *cLo, const double *cUp);
// The tolerance of one application constraint or variable.
double getConFeasTol(VR_context *vc, int32_t i);
double getVarFeasTol(VR_context *vc, int32_t i);
// The tolerance common to all items: min(feastol * feas_error_scale, feastol_abs).
double vrnCommonFeasTol(const VR_context *vc);

// Largest magnitude of the Lagrangian gradient g + J^T lambda + z; g is left
// in `work` (n). The ninth argument is not read.
double getDualFeas(VR_context *vc, int32_t n, int32_t m, int64_t nnz, const int32_t *jacCons, const int32_t *jacVars,
                   const double *jacValues, const double *objGrad, const double *lambda, const double *unused,
                   double *work);
double getAppDualFeas(VR_context *vc);
// The optimality error max(dual error, complementarity error); bound
// multipliers that cannot be right are repaired in `lambda`.
double getOpterr(VR_context *vc, int32_t maximise, int32_t n, int32_t m, int64_t nnz, double *lambda,
                 const double *jacValues, const int32_t *jacVars, const int32_t *jacCons, const double *objGrad,
                 const int32_t *conKind, const double *cLo, const double *cUp, const int32_t *varKind,
                 const double *xLo, const double *xUp, const double *x, const double *c, double *work,
                 double *dualErr, double *compErr);
double getCompError(VR_context *vc, int32_t unused, int32_t n, int32_t m, const double *lambda, const int32_t *conKind,
                    const double *cLo, const double *cUp, const int32_t *varKind, const double *xLo,
                    const double *xUp, const double *x, const double *c);
double getAppCompErr(VR_context *vc);
// Projects the multipliers onto the minimisation convention, in place.
void checkLambdaSign(VR_context *vc, int32_t m, const int32_t *conKind, const double *cLo, const double *cUp,
                     const double *c, int32_t n, const int32_t *varKind, const double *xLo, const double *xUp,
                     const double *x, double *lambda);
int32_t getNbViolatedDualsSigns(VR_context *vc, int32_t maximise, int32_t n, int32_t m, const double *lambda,
                                const int32_t *conKind, const double *cLo, const double *cUp, const int32_t *varKind,
                                const double *xLo, const double *xUp, const double *x, const double *c);
int32_t getAppNbViolatedDualsSigns(VR_context *vc);

// The best-point store; null arrays are skipped.
void storeBestSolution(VR_context *vc, const double *x, const double *lambda, const double *c, const double *objGrad,
                       const double *jac, double feasErr, double kktErr, double obj);
void restoreBestSolution(VR_context *vc, double *feasErr, double *kktErr, double *obj, double *x, double *lambda,
                         double *c, double *objGrad, double *jac);

// The store's arrays, sized by num_vars, num_cons and jac_nnz (the solve
// entry makes them), and their release with the solve's work.
void vrnAllocBestSolution(VR_context *vc);
void vrnFreeBestSolution(VR_context *vc);
