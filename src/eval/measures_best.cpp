// The best point of a solve: kept by the solve driver, the restarts and the
// start-point heuristics, and given back when a later point is worse.
#include "core/alloc.h"
#include "core/context.h"
#include "linalg/vector_util.h"
#include "eval/measures.h"

namespace {

// Saves one point of the solve, with its multipliers, function data and error figures, in the
// context and copies it back on request. vrnAllocBestSolution has to make the arrays first, and
// the problem sizes must stay the same until vrnFreeBestSolution, because every copy takes its
// length from them. copyIf skips an array when either side is null or the count is not positive.
void copyIf(VR_context *vc, int64_t count, const double *from, double *to)
{
    if (from != nullptr && to != nullptr && count > 0) cdcopy_nnzint(vc, count, from, 1, to, 1);
}

}  // namespace

// Overwrites without comparing, so the caller decides which point is best. A null array keeps its
// older contents while the three scalars still change.
void storeBestSolution(VR_context *vc, const double *x, const double *lambda, const double *c, const double *objGrad,
                       const double *jac, double feasErr, double kktErr, double obj)
{
    const int64_t n = vc->num_vars, m = vc->num_cons;
    vc->best_obj = obj;
    copyIf(vc, n, x, vc->best_x);
    copyIf(vc, m + n, lambda, vc->best_lambda);
    copyIf(vc, m, c, vc->best_c);
    copyIf(vc, n, objGrad, vc->best_objgrad);
    copyIf(vc, vc->jac_nnz, jac, vc->best_jac);
    vc->best_feas_error = feasErr;
    vc->best_opt_error = kktErr;
}

// Null outputs are skipped, so a caller can fetch just the parts it needs.
void restoreBestSolution(VR_context *vc, double *feasErr, double *kktErr, double *obj, double *x, double *lambda,
                         double *c, double *objGrad, double *jac)
{
    const int64_t n = vc->num_vars, m = vc->num_cons;
    if (obj) *obj = vc->best_obj;
    copyIf(vc, n, vc->best_x, x);
    copyIf(vc, m + n, vc->best_lambda, lambda);
    copyIf(vc, m, vc->best_c, c);
    copyIf(vc, n, vc->best_objgrad, objGrad);
    copyIf(vc, vc->jac_nnz, vc->best_jac, jac);
    if (feasErr) *feasErr = vc->best_feas_error;
    if (kktErr) *kktErr = vc->best_opt_error;
}

void vrnAllocBestSolution(VR_context *vc)
{
    const int64_t n = vc->num_vars, m = vc->num_cons;
    vrn_malloc_double(vc, &vc->best_x, n);
    vrn_malloc_double(vc, &vc->best_lambda, m + n);
    vrn_malloc_double(vc, &vc->best_c, m);
    vrn_malloc_double(vc, &vc->best_objgrad, n);
    vrn_malloc_double(vc, &vc->best_jac, vc->jac_nnz);
}

void vrnFreeBestSolution(VR_context *vc)
{
    vrn_free_double(&vc->best_x);
    vrn_free_double(&vc->best_lambda);
    vrn_free_double(&vc->best_c);
    vrn_free_double(&vc->best_objgrad);
    vrn_free_double(&vc->best_jac);
}
