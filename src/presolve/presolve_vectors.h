// Growable arrays {items, count, capacity} for the presolve's append-only
// logs. Appending doubles the capacity (1 from an empty vector), so a run of
// appends costs amortised constant time; nothing ever shrinks. Allocation
// goes through the instance's typed allocators and unwinds with -503.
#pragma once

#include <cstdint>

#include "linalg/vector_util.h"

struct VR_context;

struct IntVector {
    int32_t *items;
    int64_t count;
    int64_t capacity;
};
struct DblVector {
    double *items;
    int64_t count;
    int64_t capacity;
};
struct NNZIntVector {
    int64_t *items;
    int64_t count;
    int64_t capacity;
};
struct VValueVector {
    VValue *items;
    int64_t count;
    int64_t capacity;
};

// n items, all equal to init; count = capacity = n.
IntVector *IntVectorConstruct(VR_context *vc, int64_t n, int32_t init);
DblVector *DblVectorConstruct(VR_context *vc, int64_t n, double init);
NNZIntVector *NNZIntVectorConstruct(VR_context *vc, int64_t n, int64_t init);
VValueVector *VValueVectorConstruct(VR_context *vc, int64_t n, VValue init);

void IntVectorDestruct(IntVector *v);
void DblVectorDestruct(DblVector *v);
void NNZIntVectorDestruct(NNZIntVector *v);
void VValueVectorDestruct(VValueVector *v);

// Resizes the item array to cap items (kept up to the smaller size); count
// is left as it is.
void IntVectorRealloc(VR_context *vc, IntVector *v, int64_t cap);
void DblVectorRealloc(VR_context *vc, DblVector *v, int64_t cap);
void NNZIntVectorRealloc(VR_context *vc, NNZIntVector *v, int64_t cap);
void VValueVectorRealloc(VR_context *vc, VValueVector *v, int64_t cap);

void IntVectorPushBack(VR_context *vc, IntVector *v, int32_t item);
void DblVectorPushBack(VR_context *vc, DblVector *v, double item);
void NNZIntVectorPushBack(VR_context *vc, NNZIntVector *v, int64_t item);
void VValueVectorPushBack(VR_context *vc, VValueVector *v, VValue item);

// The 8-byte item as a double or as an integer, bit for bit.
VValue vvalueFromDouble(double d);
double vvalueToDouble(VValue v);
