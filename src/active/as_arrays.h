// The records the active-set linear systems and steps keep in the work
// record: made on first use, their arrays grown and released (allocation
// failure unwinds with -503), a stored triangle handed to the solver.
#pragma once

#include <algorithm>
#include <cstdint>
#include <new>

#include "active/active_work.h"
#include "core/alloc.h"
#include "factor/linsys.h"

namespace asarrays {

// p holds at least count entries afterwards (at least one).
template <class T>
void grow(VR_context *vc, T *&p, int64_t count)
{
    void *raw = p;
    vrn_malloc(vc, &raw, std::max<int64_t>(count, 1) * static_cast<int64_t>(sizeof(T)));
    p = static_cast<T *>(raw);
}

template <class T>
void release(T *&p)
{
    void *raw = p;
    vrn_free(&raw);
    p = nullptr;
}

// The record held in `field` of the work record, made (with the work record
// itself) on first use.
template <class R>
R *recordOf(VR_context *vc, R *ActiveWork::*field)
{
    ActiveWork *w = activeWork(vc);
    if (!w) {
        vrnMallocForActive(vc, 0, 0);
        w = activeWork(vc);
    }
    if (!(w->*field)) {
        void *raw = nullptr;
        vrn_malloc(vc, &raw, static_cast<int64_t>(sizeof(R)));
        w->*field = new (raw) R();
    }
    return w->*field;
}

// The stored upper triangle of a system record (order N, primal block n).
template <class R>
VrnLinsysMatrix matrixOf(const R &a)
{
    VrnLinsysMatrix m;
    m.n = a.N;
    m.numPrimal = a.n;
    m.nnz = a.nnz;
    m.rowStart = a.rowStart;
    m.cols = a.cols;
    m.rows = a.rows;
    m.values = a.values;
    return m;
}

}  // namespace asarrays
