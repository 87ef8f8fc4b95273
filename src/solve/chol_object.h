// A dense Cholesky object of the solver, not yet given a factorisation:
// it holds its instance and a state word, and factor and solve do nothing.
// Nothing in the solver uses it; it exists so that callers can be written
// against a stable construct/factor/solve/destruct shape.
#pragma once

#include "core/context.h"

struct CholObject {
    VR_context *vc;
    int32_t state;
};

// A zero-filled record owned by vc's allocator; unwinds with -503 when the
// allocation fails.
CholObject *CHOLconstruct(VR_context *vc);
// Frees the record; a null record is accepted.
void CHOLdestruct(CholObject *record);
// No action; 0.
int CHOLfactor(CholObject *record);
// No action; 0.
int CHOLsolve(CholObject *record);
