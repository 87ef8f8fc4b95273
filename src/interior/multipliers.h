// Multipliers of the barrier problem: the least-squares estimate of an
// iterate, the pair safeguards that tie the multipliers of inequality and
// bound rows to their slacks, the raise of bound multipliers where the
// Lagrangian gradient asks for it, the blend of primal and least-squares
// values, small measures, and the map to the solver problem's multipliers.
//
// The routines read the barrier problem through VrnAugLayout (dimensions and
// the barrier Jacobian) and VrnMultState below, a narrow view of the
// iterate: the primal vector (x block, inequality slacks, cone block, bound
// slacks), the barrier gradient and the loop words they depend on.
// Second-order cone blocks are not handled here (numCone must be 0).
#pragma once

#include <cstdint>

#include "interior/augsys.h"

struct VR_context;

struct VrnMultState {
    const double *primal = nullptr;  // [dim] bar_step
    const double *grad = nullptr;    // [dim] barrier gradient at primal
    const int32_t *rowMap = nullptr; // [m] side of each row's slack: 0 lower, 1 upper
    const int32_t *boundVar = nullptr; // [numBound] x entry of each bound row
    double mu = 0.0;
    int32_t algorithm = 1;           // 1 direct, 2 conjugate gradient
    int32_t numBarIters = 0;
    int32_t numIters = 0;
    bool stepIsDirect = false;       // the current step is a direct step
    bool kktTangential = false;
    bool firstUpdate = false;
    int32_t initptUsed = 0;
    double initShift = 0.0;          // the initial-point shift value
};

// Least-squares estimate with the safeguards: lambdaWork receives the new
// multipliers, lambdaEst the estimate with negative pair values set to 0.
// lambdaCur holds the current multipliers (read under the conjugate-gradient
// algorithm). Needs the augmented system factored at this iterate; returns
// 0, VRN_LS_NO_FACTOR or a fatal code. work, when given, holds
// 2 (dim + numConsTotal) cleared entries of workspace (at least four);
// without it the routine takes its own.
int vrnComputeLambdaBar(VR_context *vc, VrnAugSystem *aug, const VrnAugLayout &lay, const VrnMultState &st,
                        const double *lambdaCur, double *lambdaWork, double *lambdaEst, double *work = nullptr);

// The augmented-system solve an estimate runs on: [I J^T; J -D] [v; w] =
// [rv; rw] with up to maxrefine refinement steps; 0, VRN_LS_NO_FACTOR or a
// fatal code.
struct VrnRowSolve {
    int (*solve)(void *ctx, double *v, double *w, const double *rv, const double *rw, int32_t maxrefine) = nullptr;
    void *ctx = nullptr;
};
// The same estimate on any such solve (the dense QR route has no augmented
// system of its own).
int vrnComputeLambdaBarWith(VR_context *vc, const VrnRowSolve &solver, const VrnAugLayout &lay,
                            const VrnMultState &st, const double *lambdaCur, double *lambdaWork, double *lambdaEst,
                            double *work = nullptr);

// Negative pair multipliers become 0.
void vrnReplaceNegByZero(VR_context *vc, const VrnAugLayout &lay, double *lambda);
// Pair multipliers below their floor become mu / s.
void vrnReplaceNegByPrimal(VR_context *vc, const VrnAugLayout &lay, const VrnMultState &st, double *lambda);
// Pair multipliers clamped to [f, 1e10], f the given floor under the direct
// algorithm and 1e-15 otherwise; returns f.
double vrnInitializeLambdaIneq(VR_context *vc, const VrnAugLayout &lay, const VrnMultState &st, double *lambda,
                               double floor);
// All multipliers clamped to [-1e20, 1e20]; under the direct algorithm each
// pair multiplier kept within bounds tied to its slack.
void vrnSafeguardMultipliers(const VrnAugLayout &lay, const VrnMultState &st, double *lambda);
// Bound multipliers raised towards the values that cancel the Lagrangian
// gradient of their variable, at most to mu / t; work has dim entries.
void vrnResetBndMultipliers(const VrnAugLayout &lay, const VrnMultState &st, double *lambda, double *work);
// out = the least-squares multipliers blended towards mu / s so that every
// pair multiplier stays non-negative.
void vrnBarLambdaPrimalToLS(VR_context *vc, const VrnAugLayout &lay, const VrnMultState &st,
                            const double *lsLambda, double *out);

double vrnBarLambdaMaxViol(const VrnAugLayout &lay, const double *lambda);
double vrnGetMaxLambdaVal(const VrnAugLayout &lay, const double *lambda);
double vrnGetMinIneqLambdaVal(const VrnAugLayout &lay, const double *lambda);

// What the map to the solver problem needs of it.
struct VrnPreView {
    int32_t numVars = 0;
    int32_t numCons = 0;
    const int32_t *colMap = nullptr;   // [numCons] barrier row of each solver constraint
    const double *varLo = nullptr;     // [numVars]
    const double *varUp = nullptr;     // [numVars]
    const int32_t *varBndType = nullptr; // [numVars] 0 free, 1 lower, 2 upper, 3 range, 4 fixed
    double bndrange = 1e20;
};

// The solver problem's multipliers out[numCons + numVars] (constraints
// first) from the barrier multipliers; work has m entries.
void vrnBarrierLambdaTransformToPre(const VrnAugLayout &lay, const VrnMultState &st, const VrnPreView &pre,
                                    const double *lambda, double *out, double *work);

// Each pair multiplier whose slack, entry of `second` and own value are all
// at most 0.01 is multiplied by mu^0.4.
void vrnBarrierLambdaScaleWeak(const VrnAugLayout &lay, const VrnMultState &st, const double *second,
                               double *lambda);

// ---- on the interior-point work -------------------------------------------
// The same routines on the barrier problem of the run: the Jacobian and
// iterate of the work object, the augmented system in vc->aug_system, the
// loop words of the work and the instance.
struct BarrierWork;

// The views of the work object the routines above read.
VrnAugLayout barrierAugLayout(const VR_context *vc, const BarrierWork *w);
VrnMultState barrierMultState(const VR_context *vc, const BarrierWork *w);

// New multipliers into w->lambdaWork and the estimate into w->lambdaEst at
// the iterate w->z. Needs the augmented system factored there (nothing is
// done on the first iteration of a convex start). 0, VRN_LS_NO_FACTOR, or a
// fatal code (also left in return_code with eval_state 5).
int computeLambdaBar(VR_context *vc, BarrierWork *w);
void replaceNegByZero(VR_context *vc, BarrierWork *w, double *lambda);
void replaceNegByPrimal(VR_context *vc, BarrierWork *w, const double *z, double *lambda);
double initializeLambdaIneq(VR_context *vc, BarrierWork *w, double *lambda, double floor);
void safeguardMultipliers(VR_context *vc, BarrierWork *w, const double *z, double *lambda);
void resetBndMultipliers(VR_context *vc, BarrierWork *w, double *lambda);
void barLambdaPrimalToLS(VR_context *vc, BarrierWork *w, const double *z, const double *lsLambda, double *out);
double barLambdaMaxViol(const VR_context *vc, const BarrierWork *w, const double *lambda);
double getMaxLambdaVal(const VR_context *vc, const BarrierWork *w, const double *lambda);
double getMinIneqLambdaVal(const VR_context *vc, const BarrierWork *w, const double *lambda);
// The solver problem's multipliers out[pre_num_cons + pre_num_vars]
// (constraints first, the sign convention of the result getters) from the
// barrier multipliers.
void barrierLambdaTransformToPre(VR_context *vc, const BarrierWork *w, const double *lambda, double *out);
void barrierLambdaScaleWeak(VR_context *vc, BarrierWork *w, const double *z, const double *second, double *lambda,
                            double mu);
