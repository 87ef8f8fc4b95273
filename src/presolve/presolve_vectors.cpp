// Growable arrays of the presolve logs.
#include "presolve/presolve_vectors.h"

#include <cstring>

#include "core/alloc.h"

namespace {

// One body for the four families: the allocator pair and the fill routine
// are the only differences between them.
template <class Vec, class T, class Alloc, class Fill>
Vec *construct(VR_context *vc, int64_t n, T init, Alloc alloc, Fill fill)
{
    // The struct is allocated first and its items second. With n of 0 no array is requested, so
    // items stays null with count and capacity 0, and the first append allocates.
    Vec *v = nullptr;
    vrn_malloc(vc, reinterpret_cast<void **>(&v), static_cast<int64_t>(sizeof(Vec)));
    v->items = nullptr;
    v->count = n;
    v->capacity = n;
    if (n > 0) {
        try {
            alloc(vc, &v->items, n);
        } catch (const VrnUnwind &) {
            // The caller has no pointer to the struct yet, so it must be freed here before the
            // unwind continues, or it would leak.
            vrn_free(reinterpret_cast<void **>(&v));
            throw;
        }
        fill(vc, n, init, v->items);
    }
    return v;
}

// Accepts null. The items go before the struct, because the pointer to them lives inside it.
template <class Vec, class Free>
void destruct(Vec *v, Free freeItems)
{
    if (v == nullptr) return;
    freeItems(&v->items);
    vrn_free(reinterpret_cast<void **>(&v));
}

// A cap of 0 only lowers the recorded capacity: the array stays attached to the vector and is
// released by destruct.
template <class Vec, class Alloc>
void reallocItems(VR_context *vc, Vec *v, int64_t cap, Alloc alloc)
{
    if (cap > 0) alloc(vc, &v->items, cap);
    v->capacity = cap;
}

// Capacity runs 1, 2, 4, 8 from an empty vector, so five appends allocate four times. The new
// capacity is recorded only once the allocator has returned, so an unwind leaves count and
// capacity as they were.
template <class Vec, class T, class Alloc>
void pushBack(VR_context *vc, Vec *v, T item, Alloc alloc)
{
    if (v->count >= v->capacity) {
        const int64_t cap = v->capacity <= 0 ? 1 : 2 * v->capacity;
        alloc(vc, &v->items, cap);
        v->capacity = cap;
    }
    v->items[v->count++] = item;
}

// These adapters give the four set routines one argument order for construct: ciset takes the
// value before the array, cdset takes it last.
void fillInt(VR_context *vc, int64_t n, int32_t x, int32_t *p) { ciset(vc, static_cast<int32_t>(n), x, p, 1); }
void fillDbl(VR_context *vc, int64_t n, double x, double *p) { cdset(vc, static_cast<int32_t>(n), p, 1, x); }
void fillNnz(VR_context *vc, int64_t n, int64_t x, int64_t *p) { ciset_nnzint(vc, n, x, p, 1); }
void fillVal(VR_context *vc, int64_t n, VValue x, VValue *p) { cvvalset(vc, n, x, p, 1); }

}  // namespace

IntVector *IntVectorConstruct(VR_context *vc, int64_t n, int32_t init)
{
    return construct<IntVector>(vc, n, init, vrn_malloc_int, fillInt);
}
DblVector *DblVectorConstruct(VR_context *vc, int64_t n, double init)
{
    return construct<DblVector>(vc, n, init, vrn_malloc_double, fillDbl);
}
NNZIntVector *NNZIntVectorConstruct(VR_context *vc, int64_t n, int64_t init)
{
    return construct<NNZIntVector>(vc, n, init, vrn_malloc_nnzint, fillNnz);
}
VValueVector *VValueVectorConstruct(VR_context *vc, int64_t n, VValue init)
{
    return construct<VValueVector>(vc, n, init, vrn_malloc_vvalue, fillVal);
}

void IntVectorDestruct(IntVector *v) { destruct(v, vrn_free_int); }
void DblVectorDestruct(DblVector *v) { destruct(v, vrn_free_double); }
void NNZIntVectorDestruct(NNZIntVector *v) { destruct(v, vrn_free_nnzint); }
void VValueVectorDestruct(VValueVector *v) { destruct(v, vrn_free_vvalue); }

void IntVectorRealloc(VR_context *vc, IntVector *v, int64_t cap) { reallocItems(vc, v, cap, vrn_malloc_int); }
void DblVectorRealloc(VR_context *vc, DblVector *v, int64_t cap) { reallocItems(vc, v, cap, vrn_malloc_double); }
void NNZIntVectorRealloc(VR_context *vc, NNZIntVector *v, int64_t cap)
{
    reallocItems(vc, v, cap, vrn_malloc_nnzint);
}
void VValueVectorRealloc(VR_context *vc, VValueVector *v, int64_t cap)
{
    reallocItems(vc, v, cap, vrn_malloc_vvalue);
}

void IntVectorPushBack(VR_context *vc, IntVector *v, int32_t item) { pushBack(vc, v, item, vrn_malloc_int); }
void DblVectorPushBack(VR_context *vc, DblVector *v, double item) { pushBack(vc, v, item, vrn_malloc_double); }
void NNZIntVectorPushBack(VR_context *vc, NNZIntVector *v, int64_t item)
{
    pushBack(vc, v, item, vrn_malloc_nnzint);
}
void VValueVectorPushBack(VR_context *vc, VValueVector *v, VValue item)
{
    pushBack(vc, v, item, vrn_malloc_vvalue);
}

// memcpy moves the bits without breaking the aliasing rules, and no numeric conversion takes
// place, so a double stored as an item and read back keeps its sign of zero and NaN payload.
VValue vvalueFromDouble(double d)
{
    VValue v;
    std::memcpy(&v, &d, sizeof v);
    return v;
}
double vvalueToDouble(VValue v)
{
    double d;
    std::memcpy(&d, &v, sizeof d);
    return d;
}
