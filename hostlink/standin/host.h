// The stand-in modelling system: the host side of the plug-in's world, for
// tests and examples only (never linked into the plug-in). Three libraries
// under the file names the plug-in's loader opens:
//   libtcordclib64.dylib  core: model object (interface version 27) and
//                          environment (version 8), plus the host calls below
//   libtcfdclib64.dylib   option object (version 4)
//   libtlxmdclib64.dylib  dictionary (version 2)
// Each answers the loader's version check for its own version only and its
// signature check only for the entries it serves, with its own codes.
//
// Conventions, as the plug-in relies on them:
//  * Rows: row i is  g_i(x) <type> rhs_i,  g_i = sum_j a_ij x_j
//    + sum_k q_k x_{s_k} x_{t_k} + e_i(x)  (linear terms, quadratic terms,
//    an expression). The objective is f = c0 + the same three parts, with
//    sense 0 minimise, 1 maximise.
//  * Quadratic matrices handed out (tmdGetObjQMat, tmdGetRowQMat) hold one
//    triangle (first index >= second) of Q with g = ... + 1/2 x'Qx: a term
//    q x_s x_t gives Q_st = q off the diagonal and Q_ss = 2q on it, so the
//    plug-in halves the diagonal to get back the coefficients of x_s^2.
//  * Order of a row: 1 linear, 2 quadratic (only while the plug-in asks for
//    quadratic rows by Q matrix, tmdUseQSet 1), 3 general nonlinear (an
//    expression, or quadratic terms when Q matrices are not asked for).
//  * Sparse entries: flag 0 is a constant coefficient (the linear
//    coefficient); flag 2 a variable of the nonlinear part of an order-3
//    row, whose whole derivative (its linear coefficient included) comes
//    from the evaluation calls. The nonlinear value of an order-3 row is g_i
//    minus its flag-0 terms.
//  * Hessian of the Lagrangian (tmdHessLagValue, tmdHessLagVec), over the
//    order-3 parts only (quadratic rows handed out by Q stay out):
//        H = objWeight * d2f - conWeight * sum_i lambda_i d2g_i
//    with lambda indexed by row: the host's Lagrangian subtracts the rows
//    weighted by its marginals. The plug-in passes the solver's
//    multipliers (the marginals negated) with conWeight -1, which gives
//    the solver's  sigma d2f + sum_i lambda_i d2g_i.
//  * Marginals: the host's marginals are the solver's multipliers negated;
//    the plug-in writes them back that way and the stand-in stores them as
//    given.
//  * Infinity: bounds without a value come out as the numbers set with
//    tmdPinfSet and tmdMinfSet (±1e300 before that).
//  * Indices are zero-based, or one-based after tmdIndexBaseSet(1).
#pragma once

#ifdef __cplusplus
extern "C" {
#endif

#define STANDIN_HOST_API __attribute__((visibility("default")))

// Environment: options of the job by name (values given as text; ResLim,
// IterLim, OptCA, OptCR, NodeLim, Threads, ThreadsRaw, Integer1 and
// NameSysDir have defaults), its log and status lines, its clock. The
// option TerminateAfter=k is the stand-in's own: the stop request rises
// after k looks at it, as if the user asked to stop during the solve.
STANDIN_HOST_API void *standinEnvCreate(void);
STANDIN_HOST_API void standinEnvFree(void **env);
STANDIN_HOST_API void standinEnvSetOption(void *env, const char *name, const char *value);
// 1 when `value` suits the job option `name`: the options that hold a
// number (all of the above but NameSysDir) take only a number, the others
// any text; 0 otherwise.
STANDIN_HOST_API int standinEnvOptionValid(const char *name, const char *value);
// Echo every log line to the standard output (the driver does).
STANDIN_HOST_API void standinEnvEcho(void *env, int on);
// Lines written to the log, and those copied to the status output.
STANDIN_HOST_API int standinEnvLogCount(void *env);
STANDIN_HOST_API const char *standinEnvLogLine(void *env, int i);
STANDIN_HOST_API int standinEnvStatusCount(void *env);
STANDIN_HOST_API const char *standinEnvStatusLine(void *env, int i);
STANDIN_HOST_API void standinEnvClearLog(void *env);
// A manual clock: seconds since the job started, as given (tests).
STANDIN_HOST_API void standinEnvSetClock(void *env, double seconds);
// The user asks the job to stop.
STANDIN_HOST_API void standinEnvSetTerminate(void *env, int on);
// The option object handed to the environment by the plug-in, if any.
STANDIN_HOST_API void *standinEnvOptions(void *env);

// Model object read from a JSON model file (format: standin/model.h); null
// with a message in msg (256 characters) when the file cannot be used.
STANDIN_HOST_API void *standinModelLoad(const char *path, void *env, char *msg);
STANDIN_HOST_API void *standinModelParse(const char *json, void *env, char *msg);
STANDIN_HOST_API void standinModelFree(void **model);
// Head-and-tail entry k (NaN when never written).
STANDIN_HOST_API double standinModelHeadTail(void *model, int k);
// Model and solve status (0 until written).
STANDIN_HOST_API int standinModelStat(void *model);
STANDIN_HOST_API int standinModelSolveStat(void *model);
// How often the plug-in wrote its solution through the host's fixer.
STANDIN_HOST_API int standinModelFixerCalls(void *model);
// How often it wrote its solution directly (tmdSetSolution).
STANDIN_HOST_API int standinModelSolutionCalls(void *model);
// Makes the model object miscount: the nonlinear entries it reports for
// the row (a row index in the host's base) and in total are off by `by`.
STANDIN_HOST_API void standinModelMisreport(void *model, int row, int by);
// ... only the total of the rows' nonlinear entries, or only the count of
// the objective's (tmdObjNLNZEx), is off by `by`.
STANDIN_HOST_API void standinModelMisreportTotal(void *model, int by);
STANDIN_HOST_API void standinModelMisreportObjective(void *model, int by);
// ... or the largest Q matrix of a row it reports (tmdMaxQNZ64) is off.
STANDIN_HOST_API void standinModelMisreportMaxQ(void *model, int by);
// Writes what the model holds after a solve (statuses, head-and-tail,
// solution writes and fixer calls, levels and marginals of variables and rows) to the
// standard output.
STANDIN_HOST_API void standinModelReport(void *model);

#ifdef __cplusplus
}
#endif
