// The node subproblem builders of the serial mixed-integer engines. Every
// continuous problem solved at a node (relaxation, fixed-integer NLP,
// strong-branching probe, feasibility pump, MPEC reformulation, the hybrid
// method's LP and the fixed-integer feasibility problem) is a nested
// instance of the instance that holds the user's problem (the parent):
// createNewVorano makes or reuses it with an EvalWrapperType (eval/eval.h)
// as its user pointer, copies problem and options and adjusts the options;
// the builders then add variables, rows, bounds, objective and start point
// through the public interface. The node owns the result.
//
// Builders answer 1, or a negative code: -600 for a failed build, -503
// when memory ran out (and -204 / -205 from the relaxation builder). A
// failed builder leaves the partly built instance in the node, which the
// next builder or NODEfreeVC releases. Nothing thrown leaves a builder.
#pragma once

#include <cstdint>

struct VR_context;
struct MinlpNodeType;
struct MinlpLinConsType;
struct EvalWrapperType;

// Seconds the mixed-integer run of vc has used so far on its CPU clock and
// on its real clock (0 for a clock the run has not started). A nested
// solve of the run may use only what is left of mip_maxtime_cpu and
// mip_maxtime_real.
double minlpRunCpuSeconds(const VR_context *vc);
double minlpRunRealSeconds(const VR_context *vc);

// Makes (or, for a warm-started node, keeps) the node's instance of n_sub
// variables and m_sub rows and the node's arrays at those sizes. 1 ready, 0
// when the instance cannot be created. Out of memory unwinds (-503).
int createNewVorano(VR_context *vc, int nSub, int mSub, int64_t jacNnz, int64_t hessNnz, int rootOutput,
                    MinlpNodeType *node);

// The standard node relaxation: bounds tightened along the path, the GUB
// rows of the path and, with withCuts, pool cuts as rows or bounds.
int NODEinitAppRelaxation(VR_context *vc, MinlpLinConsType *cutRows, const double *xLo, const double *xUp,
                          MinlpNodeType *node, int withCuts);
// The NLP with every integer and binary variable fixed to intValues; a
// value that is the marker of a non-integral point (kMinlpNotIntegral)
// refuses the build (-600) before anything changes.
int NODEinitAppFixedInt(VR_context *vc, MinlpLinConsType *cutRows, const double *xLo, const double *xUp,
                        const int *intValues, MinlpNodeType *node);
// The strong-branching probe; xLo and xUp are tightened in place along the
// path.
int NODEinitSBranch(VR_context *vc, MinlpLinConsType *cutRows, double *xLo, double *xUp, MinlpNodeType *node);
int NODEinitFeasPump(VR_context *vc, MinlpLinConsType *cutRows, const double *xLo, const double *xUp,
                     const double *start, const double *target, MinlpNodeType *node);
int NODEinitMPEC(VR_context *vc, MinlpLinConsType *cutRows, const double *xLo, const double *xUp, MinlpNodeType *node);
int NODEinitFeasFixedInt(VR_context *vc, MinlpLinConsType *cutRows, const double *xLo, const double *xUp,
                         const int *intValues, MinlpNodeType *node);
int NODEinitHQGRelaxation(VR_context *vc, MinlpLinConsType *oaRows, MinlpLinConsType *cutRows, const double *xLo,
                          const double *xUp, MinlpNodeType *node);
// No subproblem: the node's instance and arrays are set to null (not
// freed); with withPools and a parent, a pool of generated cuts sized by the
// parent's local-cut counter. Returns 0.
int NODEinitNoRelax(VR_context *vc, MinlpNodeType *node, int withPools);
// Installs a stored instance and its arrays into the node (borrowed: the
// node never frees them) and marks it warm-started.
void NODEinitForWarmStart(VR_context *instance, EvalWrapperType *wrapper, double *X, double *Y, double *C, double *G,
                          double *J, double *H, double *HV, double *callbackX, double *callbackY, MinlpNodeType *node);

// ---- The node's relaxation results ----

// Solves the node's instance and reads the results back (x and constraint
// values of the user's size; multipliers constraints first). Returns the
// solve's code unchanged.
int NODEsolveRelaxation(MinlpNodeType *node, double *x, double *lambda, double *obj, double *c, void *callerTag,
                        int *iterations, double *absFeas, double *relFeas, double *absOpt, double *relOpt,
                        double *seconds);
// Reads what `solved` (the node's instance, or a solve made from it with
// the same variables and rows) ended with into the node's X, Y and C and
// the outputs, in the user's layout as NODEsolveRelaxation gives them;
// null outputs are skipped.
void NODEreadResults(MinlpNodeType *node, VR_context *solved, double *x, double *lambda, double *obj, double *c,
                     int *iterations, double *absFeas, double *relFeas, double *absOpt, double *relOpt);
// Stores x and the objective as the node's relaxation solution, with the
// variable and constraint statuses of its instance. Out of memory unwinds.
void NODEsetRelaxationSol(const double *x, MinlpNodeType *node, double obj);
// The user's node callback (mip_node_callback of vc) on the node's
// instance and arrays: 0, or -504 / -500 with their messages.
int NODEcallback(VR_context *vc, MinlpNodeType *node, void *unused);
// Output routine of every node instance (user pointer: its wrapper).
int minlpPuts(const char *text, void *wrapper);
