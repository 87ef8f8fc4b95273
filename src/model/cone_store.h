// Second-order cone (L2-norm) terms: ||A x + b||_2 added to the body of one
// constraint, one record per VR_add_con_L2norm call, kept in the model
// object's cone list in the order they were added.
#pragma once

#include <cstdint>

#include "core/context.h"

struct VRMOD;

struct VRCONIC {
    VR_context *instance;
    VRMOD *model_owner;
    int32_t nCoords;       // rows of A, length of b; 0 until filled
    int64_t nnz;           // nonzeros of A; 0 until filled
    int32_t indexCon;      // the constraint; -1 until filled
    int32_t *indexCoords;  // [nnz] row of each nonzero
    int32_t *indexVars;    // [nnz] variable of each nonzero
    double *coefs;         // [nnz]
    double *constants;     // [nCoords] b (zeros when none was given)
};

// A new record with room for nnz nonzeros and nCoords constants, counts 0 and
// indexCon -1 (the caller fills it). Null when out of memory (nothing
// unwinds).
VRCONIC *VRCONICconstruct(VR_context *vc, VRMOD *model, int32_t nCoords, int64_t nnz);
// Frees the arrays and the record; null is ignored.
void VRCONICdestruct(VRCONIC *cone);
// Copies counts, constraint and every array src has into dst (a record made
// with VRCONICconstruct(vc, model, 0, 0)); allocations unwind to vc.
void VRCONICcopy(VR_context *vc, const VRCONIC *src, VRCONIC *dst);
// c[indexCon] += ||A x + b||_2 for every filled record. The work vector is
// taken from vc's allocator (a failure unwinds to the caller's frame).
void VRCONICevalFC(VR_context *vc, const double *x, const double *unused, double *c);
