// Evaluation through the callback records: each function builds one request
// and one result, calls the routine of every concerned record, adds the
// record's partial results into the caller's full arrays through the
// record's position maps, and folds the routines' return codes.
//
// The caller (the evaluation wrappers of a solve) zeroes the full arrays
// first and adds the linear, quadratic and conic parts itself afterwards.
// The first record to fill an array whose map to it is the identity on its
// first entries (VRCB::directResults) has its routine write there itself;
// so has one whose Jacobian or Hessian map is another permutation of those
// entries, which are then moved into place. Every other result is added
// (the products always are). The position maps
// must have been set by a solve preparation.
// No lock is taken and no state is kept, so calls from several threads may
// run at once; whether user routines may run concurrently is the caller's
// decision. Allocation failures unwind to the caller's frame.
//
// Return codes fold over the records: -504 when any routine asked to stop,
// else -500 when any failed (a negative value other than -502 and -504, a
// missing routine, or an exception escaping the routine), else -502 when any
// could not evaluate at the point, else 0. Every record is called even after
// a failure, and its partial results are added whatever it returned.
#pragma once

#include <cstdint>

#include "core/context.h"

struct VRMOD;

// Folds one routine result into the running flags (exposed for the tests of
// the fold table).
struct VrnEvalFold {
    bool stop = false;
    bool failure = false;
    bool evalError = false;
    void add(int rc);
    int result() const;
};

// Kind 1 (or 12 for records with exact gradients under the option
// eval_fcga 1, which then also fill objGradFC and jacFC): objOut += obj of
// records with evalObj, cOut[indexCons[i]] += c[i].
int VRCBevalFC(VR_context *vc, VRMOD *model, const double *x, double *objOut, double *cOut, double *objGradFC,
               double *jacFC);
// Kind 1 for one record (finite differences). work: null, or the caller's
// array of at least VRCBresultLength(cb) entries for the routine's results
// (a thread of a parallel pass, which cannot share the record's kept one).
int VRCBevalFC_one(VR_context *vc, VRCB *cb, const double *x, double *objOut, double *cOut, double *work = nullptr);
// Kind 2, records with exact gradients (gradopt 1, 4, 5) only.
int VRCBevalGA(VR_context *vc, VRMOD *model, const double *x, double *objGradOut, double *jacOut);
// Kinds 3 and 8 fill hessOut through hessPos; kinds 7 and 9 add the products
// into hessVecOut (num_vars entries). Any other kind: -500, nothing called.
int VRCBevalH(VR_context *vc, VRMOD *model, int kind, const double *x, const double *lambda, const double *sigma,
              const double *vec, double *hessOut, double *hessVecOut);
// Kind 10: rsdOut[indexRsds[i]] += rsd[i].
int VRCBevalR(VR_context *vc, VRMOD *model, const double *x, double *rsdOut);
int VRCBevalR_one(VR_context *vc, VRCB *cb, const double *x, double *rsdOut, double *work = nullptr);
// Entries of the result array of VRCBevalFC_one and VRCBevalR_one.
int64_t VRCBresultLength(const VRCB *cb);
// Kind 11, records with exact gradients only: rsdJacOut[rsdJacPos[i]] += rsdJac[i].
int VRCBevalRJ(VR_context *vc, VRMOD *model, const double *x, double *rsdJacOut);
