// The linear and quadratic terms and the constants of a model as the next
// solve preparation will see them, whatever state the stores are in (never
// prepared, prepared, or changed since the last solve). For code that reads
// the structure of a problem without preparing it: the MPS writer and the
// local search's own model. Nothing here allocates through the instance;
// the lists are standard vectors (std::bad_alloc when out of memory).
#pragma once

#include <cstdint>
#include <vector>

#include "core/context.h"

struct VrnLinearTerm {
    int32_t var;
    int32_t con;  // -1 for the objective
    double coef;
};

struct VrnQuadTerm {
    int32_t owner;  // -1 for the objective, else the constraint
    int32_t var1;
    int32_t var2;
    double coef;  // Hessian form: a diagonal term c x^2 is held as 2c
};

// The objective's linear terms (con -1) in stored order, less the pending
// deletions of terms present at the last solve, then the constraint terms
// in stored order: before the first preparation the linear entries of the
// Jacobian entry store (the callbacks' pattern entries between them are
// left out); after it the terms of the last solve less the pending
// deletions, then the terms added since. Duplicates stay separate terms.
std::vector<VrnLinearTerm> vrLinearTerms(const VR_context *vc);
// The quadratic terms in stored order: before the first preparation
// between the callbacks' Hessian pattern entries, after it the objective's
// terms first, then each constraint's.
std::vector<VrnQuadTerm> vrQuadraticTerms(const VR_context *vc);
// The objective's constant with a pending replacement and addition applied.
double vrObjConstant(const VR_context *vc);
// Constraint k's constant with its pending replacement and addition applied.
double vrConConstant(const VR_context *vc, int32_t k);
