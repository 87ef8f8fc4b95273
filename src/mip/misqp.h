// The mixed-integer SQP method: the whole problem goes to the continuous
// solve with the active-set SQP algorithm, which keeps the integer
// variables integral itself; this record only switches the options of that
// nested solve and puts them back.
#pragma once

#include <cstdio>

#include "core/context.h"

struct MinlpType;

struct MisqpType {
    VR_context *vc;
    MinlpType *run;
    int32_t debug;
    std::FILE *debug_file;
    double *var_lobnds, *var_upbnds;  // the run's working bounds (not owned)
    int32_t mark;                     // -1; no method step reads it yet
};

// The record, kept in run->misqp at once; unwinds with -503 when memory
// runs out.
MisqpType *MISQPconstruct(VR_context *vc, int debug, std::FILE *debugFile, MinlpType *run, double *lo, double *up);
// Frees the record and clears run->misqp. Null is allowed.
void MISQPdestruct(MisqpType *misqp);
// The nested solve on the same instance through the run's held-lock entry,
// with algorithm SQP, no data or derivative check, and the mixed-integer
// time limits and without a CSV row of its own; algorithm, datacheck,
// derivcheck, presolve, maxtime_cpu, maxtime_real and out_csvinfo are the
// user's again afterwards. The instance mutex stays
// held and solve_called set throughout, so no other thread's call on the
// instance runs inside it. c receives the constraint (or residual) values.
// Returns the nested solve's result.
int MISQPsolve(MisqpType *misqp, double *x, double *lambda, int evalStatus, double *obj, double *c, double *objGrad,
               double *jac, double *hess, double *hessVector, void *userParams);
