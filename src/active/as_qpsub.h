// QP subproblems of the SQP step, solved in a child instance.
//
// The step LP of an SQP pass becomes a QP once the Hessian of the Lagrangian
// is added: minimise 1/2 x^T H x + g^T x subject to row bounds on A x and
// column bounds on x, with A and H in zero-based coordinate form (H one
// triangle). The QP is solved by a separate instance of this library (the
// child) made from the active-set instance (the parent) for this one QP,
// loaded through the public interface, solved, read back and freed before
// QPsolve returns, on every path. The child sees the objective as a callback
// that applies H, the rows as linear structure; its new-point hook
// (qpCallbackNP) watches the child for signs of non-convexity and moves a
// diagonal shift of H (qp.hessShift), which carries over from one QP to
// the next in a solve.
//
// A child's return code is mapped to the status word of the LP path
// (slqpQPStatusWord): a QP that did not end solved is never used as a step.
#pragma once

#include <mutex>

#include <cstdint>

#include "vorano.h"

struct VR_context;

// What the child hands to every callback as its user pointer. None of the
// caller's arrays is owned; hessBase and hx are the record's own.
struct QPWrapperType {
    VR_context *parent = nullptr;
    int32_t debug = 0, outlev = 0;
    int32_t n = 0, m = 0;
    const double *g = nullptr;
    int64_t nnzA = 0;
    const int32_t *Acol = nullptr, *Arow = nullptr;
    const double *Aval = nullptr;
    int64_t nnzH = 0;
    const int32_t *Hrow = nullptr, *Hcol = nullptr;
    double *Hval = nullptr;
    // The unshifted values of the first qp.hessEntries Hessian entries (as
    // the QP was handed over), from which the hook recomputes the shifted
    // diagonal; a work vector of n for H x.
    double *hessBase = nullptr;
    double *hx = nullptr;
    // A failure the callbacks could not report through the child: the code
    // with which QPsolve unwinds once the child is freed (-600 for an
    // unsupported Hessian option, -503 when memory ran out), else 0.
    int32_t pendingCode = 0;
    // The child holds the parent's integer variables (the mixed-integer SQP
    // mode outside its restarts): it solves a mixed-integer QP.
    int32_t mixedInteger = 0;
    // The child's copies (the tasks of a mixed-integer search run several
    // at once) call the callbacks with this one record: its work vector hx
    // and pendingCode are used under this lock.
    std::mutex lock;
};

// The QP Hessian in coordinate form from the KKT Hessian block of h entries
// (hrow, hcol, or hcol64 narrowed when the active-set systems run on
// PARDISO) for ncols LP columns of which the first n0 are step columns.
// form 1: the h entries, then (j, j, 1e-8) for j = n0 .. ncols - 1, into
//   outRow, outCol, outVal (total = h + ncols - n0 entries).
// form 2: the full symmetric matrix in compressed columns, 64-bit starts
//   outStart [ncols + 1], row indices in outRow, values in outVal: input
//   entries placed in their order, an off-diagonal one in both its columns,
//   the further columns' 1e-8 after all of them (outRow/outVal hold
//   2h + ncols - n0 entries at most).
void QPformHess(VR_context *vc, int form, int n0, int64_t h, const int32_t *hrow, const int32_t *hcol,
                const int64_t *hcol64, const double *hval, int ncols, int64_t total, int32_t *outRow, int32_t *outCol,
                int64_t *outStart, double *outVal);

// Solves the QP in a child instance (solver 1). x is the start point on entry
// and the child's solution on return; basis [n + m] (all 3, basic), rowDual
// [m] and colDual [n] are outputs, the multipliers the negatives of the
// child's. Returns the child's return code unchanged (the outputs are still
// written); -600 when the child cannot be made; the code of a public call
// that fails while loading; 0 for solver 2 (nothing solved), -1 for an
// unknown solver. Unwinds with -503 (memory) or -600 (an internal error of a
// callback) after the child is freed. Resets qp.shiftRaises to 0 and
// qp.shiftLowered to 1. Hval holds the shifted diagonal afterwards.
int QPsolve(VR_context *vc, int solver, int n, const double *g, const double *xlo, const double *xup, int m,
            const double *clo, const double *cup, int64_t nnzA, const int32_t *Acol, const int32_t *Arow,
            const double *Aval, int64_t nnzH, const int32_t *Hrow, const int32_t *Hcol, double *Hval, int32_t *basis,
            int32_t *iterations, double *x, double *rowDual, double *colDual);

// Makes the record and the child (kind QP subproblem, output discarded) with
// the child options of a QP solve; frees any record or child the pointers
// still hold first. 1 on success, 0 when the child cannot be made (nothing
// is left allocated then).
int createNewVoranoQP(VR_context *parent, QPWrapperType **rec, VR_context **child, int n, int m, const double *g,
                      int64_t nnzA, const int32_t *Acol, const int32_t *Arow, const double *Aval, int64_t nnzH,
                      const int32_t *Hrow, const int32_t *Hcol, double *Hval);
// Frees the child and the record the pointers hold (either may be null) and
// clears them.
void destroyVoranoQP(QPWrapperType **rec, VR_context **child);

// Loads the QP into the child: objType 1 (linear, feasibility mode) or 2
// (quadratic), hessCount Hessian entries declared. 0, or the return code of
// the first public call that fails.
int loadVoranoQP(VR_context *parent, VR_context *child, QPWrapperType *rec, int objType, int n, const double *xlo,
                 const double *xup, int m, const double *clo, const double *cup, int64_t nnzA, const int32_t *Acol,
                 const int32_t *Arow, int64_t hessCount, const int32_t *Hrow, const int32_t *Hcol, const double *x0);

// The callbacks installed on the child.
int qpCallbackFC(VR_context *child, VRCB *cb, const EvalRequest *req, const EvalResult *res, void *user);
int qpCallbackGA(VR_context *child, VRCB *cb, const EvalRequest *req, const EvalResult *res, void *user);
int qpCallbackH(VR_context *child, VRCB *cb, const EvalRequest *req, const EvalResult *res, void *user);
int qpCallbackNP(VR_context *child, const double *x, const double *lambda, void *user);
int qpPuts(const char *text, void *user);

// The QP solvers no caller asks for: solver 1 is an internal error (unwinds
// with -600), 2 reports that it is not built and returns 0, others -1.
int QPdegSolve(VR_context *vc, int solver);
int QPinitialize();
void gradientProjCauchy();

// The status word of a child's return code, in the LP path's terms
// (lp.status): 0 solved (0 and -100..-103), 4 infeasible (-200..-205),
// 5 unbounded (-300, -301), 2 iteration, time or evaluation limit
// (-400..-416), 3 anything else.
int32_t slqpQPStatusWord(int rc);

// One QP solve of an SQP pass on the step LP (borrowed arrays of the LP
// step module): cols LP columns of which the first n0 are step columns,
// rows LP rows; the KKT Hessian block (zero-based, hessNnz entries) or none.
// directDeriv, when given, stands in for the directional derivative of the
// merit function at x_k along the step (meritDirectDeriv on the model at the
// iterate otherwise).
struct SlqpQpStep {
    int32_t cols = 0, rows = 0, n0 = 0;
    const double *cost = nullptr, *colLo = nullptr, *colUp = nullptr, *rowLo = nullptr, *rowUp = nullptr;
    int64_t nnzA = 0;
    const int32_t *Acol = nullptr, *Arow = nullptr;
    const double *Aval = nullptr;
    int64_t hessNnz = 0;
    const int32_t *hessRow = nullptr, *hessCol = nullptr;
    const int64_t *hessCol64 = nullptr;
    const double *hessVal = nullptr;
    int32_t *basis = nullptr;
    double *x = nullptr, *rowDuals = nullptr, *colDuals = nullptr;
    int32_t iterations = 0;
    double (*directDeriv)(VR_context *vc, const double *d) = nullptr;
};

enum SlqpQpOutcome : int {
    SLQP_QP_STEP = 0,       // the QP step stands (qp.statusWord 0, descent or feasibility phase)
    SLQP_QP_FALL_BACK = 1,  // no descent, or the QP failed: the pass takes the LP path; x as on entry
    SLQP_QP_STOP = 2,       // the solve ends: return_code -504 and eval_state 5
};

// Solves the QP of the pass (QPformHess for the Hessian options 1, 2, 3 and
// 7, none in the feasibility phase or for 6; in the feasibility phase the
// step columns cut to [-1000, 1000]), stores the child's code in
// lp.qpStatus and its word in qp.statusWord, and tests the step. -503 of the
// child unwinds, -504 stops the solve. A QP that did not end solved leaves x
// as it was and falls back, as does a step that is no descent direction
// outside the feasibility phase and the mixed-integer mode. Falling back
// clears merit.sqpPass and eqpStep.sqpTry and puts back the penalty of the pass's
// start (merit.penaltyPrev); the LP solve then initialises the LP again and
// steers from its first solve.
SlqpQpOutcome slqpQPStep(VR_context *vc, SlqpQpStep &qp);

// The QP of an SQP pass (merit.sqpPass set) in place of the step LP: the LP's
// columns, rows and matrix of the work record, the Hessian block the
// iteration formed (the KKT system's H + 1e-8 I, zero-based), the LP
// solution as start point and result. 1 when the pass is done with its
// subproblem (the QP step stands, or the solve stops with return_code set);
// 0 when the LP path must follow: the LP is then initialised again (penalty
// mode of the LP in force for an LP problem or with a penalised QP, else
// all rows penalised), one steering solve counted, and *mode is the update
// mode of the LP solve that follows.
int slqpSolveQPPass(VR_context *vc, int *mode);
