// The plug-in's per-handle record. The host holds the record's address as
// its handle, and the solver receives the same address as the user pointer
// of every callback the plug-in registers.
#pragma once

#include <cstdint>

#include "vorano.h"

#define VRL_HIDDEN __attribute__((visibility("hidden")))

struct clinkutilsState;

struct vrlLink {
    clinkutilsState *errorState;  // pending error, made with the record
    void *model;                  // the host's model object (not ours)
    void *environment;            // from the model object (not ours)
    void *options;                // option object, made on first ready step, freed with the record
    void *dictionary;             // from the model object when names are wanted (not ours)
    VR_context *solver;           // made by the ready step, released by the solve step
    VRCB *callback;               // evaluation-callback record, owned by the solver instance
    char logLine[256];            // unfinished line of the solver's output
    std::uint8_t hasObjective;
    std::uint8_t useHessVecProducts;
    std::uint8_t useFullHessian;
    int *scratchIndex;  // n entries, only during the solve step
    int *scratchFlags;
    double *scratchValues;
    double setupTime;  // seconds, differences of the host's job clock
    double solveTime;
    double funcEvalTime;
    double gradEvalTime;
    double hessEvalTime;
    double hessVecTime;
    // Lengths of the objective-gradient and Jacobian patterns registered
    // with the solver, which size the arrays its gradient requests carry.
    int objGradCount;
    std::int64_t jacobianCount;
};

// Buffer length of every text exchanged with the host's interfaces.
inline constexpr int kVrlTextLen = 256;

// Model transfer and solve; they answer the pending error kind.
VRL_HIDDEN int vrlModelCreate(vrlLink *link);
VRL_HIDDEN int vrlSolve(vrlLink *link);
// The timing report printed after a solve when "output_time" is set.
VRL_HIDDEN void vrlPrintTimes(const vrlLink *link);

// Output, new-point and node callbacks registered with the solver.
VRL_HIDDEN int vrlCallbackLog(const char *text, void *user);
VRL_HIDDEN int vrlCallbackNewPoint(VR_context *vc, const double *x, const double *lambda, void *user);
VRL_HIDDEN int vrlCallbackMipNode(VR_context *vc, const double *x, const double *lambda, void *user);

// Evaluation callbacks: the nonlinear parts through the host's model object.
VRL_HIDDEN int vrlModelEvalFun(VR_context *vc, VRCB *cb, const EvalRequest *request, const EvalResult *result,
                               void *user);
VRL_HIDDEN int vrlModelEvalGrad(VR_context *vc, VRCB *cb, const EvalRequest *request, const EvalResult *result,
                                void *user);
VRL_HIDDEN int vrlModelEvalHess(VR_context *vc, VRCB *cb, const EvalRequest *request, const EvalResult *result,
                                void *user);

// The six exports, under their plain names.
extern "C" {
__attribute__((visibility("default"))) void vrlInitialize();
__attribute__((visibility("default"))) void vrlFinalize();
__attribute__((visibility("default"))) int vrlCreate(void **handle, char *msg);
__attribute__((visibility("default"))) void vrlFree(void **handle);
__attribute__((visibility("default"))) int vrlReadyAPI(void *handle, void *model);
__attribute__((visibility("default"))) int vrlCallSolver(void *handle);
}
