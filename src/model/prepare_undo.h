// All-or-nothing preparation of the model's stores.
//
// The preparation (model/problem_load.h) sorts, merges and replaces the
// model's entry stores, the linear and quadratic stores, the callback
// records' position maps and the instance's problem arrays in place. When
// an allocation fails part-way, the instance must stay as it was before the
// call, so that a later VR_update or VR_solve starts again from a
// consistent model.
//
// VrPrepareUndo keeps the blocks of what the preparation rewrites in place
// aside and gives the live records duplicates to work on (views re-pointed
// at the same offsets). commit() releases the kept blocks; without it the
// destructor (also on the unwinding path) frees whatever the records hold
// then and puts back the records and their blocks as they were. Only what
// the steps named in VrPrepareSteps rewrite in place is duplicated; blocks
// a step only replaces by new ones built beside them (the Hessian entry
// store, objgrad, obj_dep_kinds) are kept as they are and freed at the
// commit, or put back on a rollback.
#pragma once

#include "core/context.h"

struct VRMOD;

// The steps a preparation runs.
struct VrPrepareSteps {
    bool constants;    // pending constant changes are applied
    bool hessian;      // the Hessian structure is built
    bool derivatives;  // the Jacobian, residual Jacobian and gradient are built
    bool rebuilt;      // the Jacobian entry store is rebuilt (re-solve, subproblem)
    // The Jacobian entry store of a model never prepared is not duplicated:
    // its new arrays are built beside it and swapped in as the last step,
    // so until then the store is only grown.
    bool jacobianInPlace;
};

class VrPrepareUndo {
public:
    // Unwinds with -503 when the duplicates cannot be made; nothing has
    // changed then.
    VrPrepareUndo(VR_context *vc, VRMOD *model, const VrPrepareSteps &steps);
    ~VrPrepareUndo();
    VrPrepareUndo(const VrPrepareUndo &) = delete;
    VrPrepareUndo &operator=(const VrPrepareUndo &) = delete;
    void commit();

private:
    struct State;
    State *state_ = nullptr;
};
