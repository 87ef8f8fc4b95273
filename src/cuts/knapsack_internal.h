// Pieces shared by the knapsack cover files.
#pragma once

#include <cstdint>

#include "cuts/cuts_alloc.h"

// An instance-allocated array released when it goes out of scope, on an
// unwind too.
template <class T>
struct CutsArray {
    T *p = nullptr;
    CutsArray() = default;
    CutsArray(const CutsArray &) = delete;
    CutsArray &operator=(const CutsArray &) = delete;
    ~CutsArray() { cutsRelease(&p); }
};
