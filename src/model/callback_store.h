// Evaluation-callback records.
//
// One record per VR_add_eval_callback or VR_add_lsq_eval_callback call,
// owned by the model object's record list (never removed) and handed to the
// user as the handle through which patterns, routines and settings are set.
//
// Pattern entries of a record are appended to the model's entry stores
// (kind 3). The position maps start out as positions in those stores and
// are re-pointed by the solve preparation: jacEntryPos becomes jacValuePos,
// the application Jacobian position (the store drops the callback entries
// until the next preparation re-creates them from it); rsdJacPos and hessPos
// are re-pointed in place to the application residual-Jacobian and Hessian
// positions. A Jacobian or Hessian map that comes out as the identity is
// freed (vrCbJacValuePos, vrCbHessPos read it then).
#pragma once

#include <cstdint>

#include "core/context.h"

struct VRMOD;

// Gradient options of a record (values of the option gradopt).
enum VrnCbGradopt : int32_t {
    VRN_CB_GRADOPT_UNSET = 0,
    VRN_CB_GRADOPT_EXACT = 1,
    VRN_CB_GRADOPT_FORWARD = 2,
    VRN_CB_GRADOPT_CENTRAL = 3,
    VRN_CB_GRADOPT_USER_FORWARD = 4,
    VRN_CB_GRADOPT_USER_CENTRAL = 5,
};

// 1 when the user supplies the first derivatives (gradopt 1, 4 or 5).
inline bool vrnCbExactGradients(int32_t gradopt) { return gradopt == 1 || gradopt == 4 || gradopt == 5; }

struct VRCB {
    int32_t listIndex;           // position in the model's record list
    int32_t gradopt;             // VrnCbGradopt
    int32_t evalObj;             // funcCallback evaluates the objective
    int32_t gradSet;             // VR_set_cb_grad has run (also when it failed)
    int64_t nV;                  // objective-gradient pattern
    int32_t *objGradIndexVars;   // [nV]; null: the identity 0, 1, ..., nV - 1
    int32_t nC;                  // constraints of the record
    int32_t *indexCons;          // [nC]; null: the identity 0, 1, ..., nC - 1
    int64_t nnzJ;                // Jacobian pattern
    int64_t *jacEntryPos;        // [nnzJ] positions in the Jacobian entry store; null once prepared
    int64_t *jacValuePos;        // [nnzJ] positions in the application Jacobian; null: the identity
    int32_t nR;                  // residuals of the record
    int32_t *indexRsds;          // [nR]
    int32_t rsdJacSet;           // VR_set_cb_rsd_jac has run
    int64_t rsdJacNnz;           // residual-Jacobian pattern
    int64_t *rsdJacPos;          // [rsdJacNnz]
    int32_t hessSet;             // VR_set_cb_hess has run
    int64_t nnzH;                // Hessian pattern
    int64_t *hessPos;            // [nnzH]; null once prepared when the identity
    // VrnCbDirect bits: the results whose map into the caller's full array
    // is the identity on the array's first entries, or another permutation
    // of them, so that a routine can write them there itself. Set by each
    // solve preparation, copied with the record.
    int32_t directResults;
    // Per-variable arrays, grown with the variables by VR_add_vars.
    int32_t *varDepends;         // [num_vars] or null: 1 for the variables of the patterns
    double *xRelStepSizes;       // [num_vars] or null: 0 means the general step size
    // Result arrays handed to the routines by calls outside a parallel
    // region, kept between calls (not copied with the record).
    double *callWork;
    int64_t callWorkLen;
    // Marks of the entries a moved result has put in place (VRN_CB_MOVED_*),
    // one bit each, kept the same way.
    int64_t *moveWork;
    int64_t moveWorkLen;
    VR_eval_callback *funcCallback;
    VR_eval_callback *gradCallback;
    VR_eval_callback *hessCallback;
    VR_eval_callback *rsdCallback;
    VR_eval_callback *rsdJacCallback;
    void *userParams;
};

// The application Jacobian and Hessian positions of a prepared record's
// pattern entry i: a preparation that finds a map to be the identity drops
// it.
inline int64_t vrCbJacValuePos(const VRCB *cb, int64_t i)
{
    return cb->jacValuePos != nullptr ? cb->jacValuePos[i] : i;
}
inline int64_t vrCbHessPos(const VRCB *cb, int64_t i) { return cb->hessPos != nullptr ? cb->hessPos[i] : i; }
// The variable of a record's objective-gradient entry i and its constraint
// i: a registration that lists them in their own order keeps no list.
inline int32_t vrCbGradVar(const VRCB *cb, int64_t i)
{
    return cb->objGradIndexVars != nullptr ? cb->objGradIndexVars[i] : static_cast<int32_t>(i);
}
inline int32_t vrCbCon(const VRCB *cb, int32_t i) { return cb->indexCons != nullptr ? cb->indexCons[i] : i; }

// Whether a map holds 0, 1, ..., n - 1 (false for none or no entries).
template <class T>
bool vrCbIsIdentity(const T *map, int64_t n)
{
    if (map == nullptr || n <= 0) return false;
    for (int64_t i = 0; i < n; ++i)
        if (map[i] != static_cast<T>(i)) return false;
    return true;
}

// The results of a record that need no position map (directResults).
enum VrnCbDirect : int32_t {
    VRN_CB_DIRECT_GRAD = 1,  // objGradIndexVars[i] == i
    VRN_CB_DIRECT_CONS = 2,  // indexCons[i] == i
    VRN_CB_DIRECT_JAC = 4,   // jacValuePos[i] == i
    VRN_CB_DIRECT_HESS = 8,  // hessPos[i] == i
    // The map is some other permutation of 0, ..., count - 1: the routine
    // writes there too, and its entries are then moved into place.
    VRN_CB_MOVED_JAC = 16,   // jacValuePos
    VRN_CB_MOVED_HESS = 32,  // hessPos
};

// Sets directResults from the record's current maps (after a solve
// preparation has re-pointed them; a dropped map is the identity).
void VRCBnoteDirectResults(VRCB *cb);

// A new zero-filled record whose listIndex is the model's record count; it
// is not appended. Null when out of memory (nothing unwinds).
VRCB *VRCBconstruct(VR_context *vc, VRMOD *model);
// Frees every array of the record and the record; null does nothing.
void VRCBdestruct(VRCB *cb);
// Copies every count, flag and array of source into target (a fresh record);
// routines and userParams are shared. varDepends and xRelStepSizes have
// num_vars entries of vc. Allocations unwind to vc. Null source: nothing.
void VRCBcopy(VR_context *vc, const VRCB *source, VRCB *target);

// 1 when cb is one of the records of vc's model. The handle is compared,
// never read, so a foreign or stale pointer is safe to test.
bool vrCbBelongsTo(const VR_context *vc, const VRCB *cb);
