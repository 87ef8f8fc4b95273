// Fields of the problem structure (linear, quadratic, conic, callbacks).
// The structure lives in the model object (model/model.h) and its stores; the
// instance holds no further fields of its own for it.
#pragma once

#define VRN_MODEL_STRUCTURE_FIELDS
#define VRN_MODEL_STRUCTURE_SOLVE_FIELDS
