// All-or-nothing preparation of the model's stores.
//
// The preparation (api/problem_load.h) sorts, merges and replaces the
// model's entry stores, the linear and quadratic stores, the callback
// records' position maps and the instance's problem arrays in place. When
// an allocation fails part-way, the instance must stay as it was before the
// call, so that a later VR_update or VR_solve starts again from a
// consistent model.
//
// VrPrepareUndo keeps the blocks of everything the preparation may touch
// aside and gives the live records duplicates to work on (views re-pointed
// at the same offsets). commit() releases the kept blocks; without it the
// destructor (also on the unwinding path) frees whatever the records hold
// then and puts back the records and their blocks as they were. Only the
// parts the preparation will rebuild are duplicated: the Hessian structure
// (`hessian`), the Jacobian, residual Jacobian and objective gradient
// (`derivatives`); the constants always. With `jacobianInPlace` the
// Jacobian entry store is not duplicated: the preparation of a model never
// prepared before builds its new arrays beside it and swaps them in as its
// last step, so until then the store is only grown.
#pragma once

#include "core/context.h"

struct VRMOD;

class VrPrepareUndo {
public:
    // Unwinds with -503 when the duplicates cannot be made; nothing has
    // changed then.
    VrPrepareUndo(VR_context *vc, VRMOD *model, bool hessian, bool derivatives, bool jacobianInPlace);
    ~VrPrepareUndo();
    VrPrepareUndo(const VrPrepareUndo &) = delete;
    VrPrepareUndo &operator=(const VrPrepareUndo &) = delete;
    void commit();

private:
    struct State;
    State *state_ = nullptr;
};
