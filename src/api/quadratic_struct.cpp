// The public functions of the quadratic structure: adding quadratic terms of
// the objective and the constraints before a first solve.
//
// Every element is checked in order (owner, first index, second index,
// coefficient). A term whose second index is negative is a linear term and is
// added to the linear store at once; any other term is stored in Hessian
// form in the model's Hessian entry store. The quadratic counts advance only
// once the whole call was accepted.
#include <cmath>

#include "model/entry_store.h"
#include "model/linear_store.h"
#include "model/model.h"
#include "model/quad_store.h"
#include "api/structure_frame.h"
#include "core/util_work.h"
#include "vorano.h"

namespace {

// The single-term functions pass kAddCon and kAddObj too, so they run under the name of the list
// form; only VR_add_con_quadratic_struct_one has a name of its own.
constexpr const char *kAddCon = "VR_add_con_quadratic_struct";
constexpr const char *kAddConOne = "VR_add_con_quadratic_struct_one";
constexpr const char *kAddObj = "VR_add_obj_quadratic_struct";

int refuseVar1(VR_context *vc, int32_t index, int64_t k)
{
    return vrRefuse(vc, -528,
                    "ERROR: Variable index %d in indexVars1[%lld] outside of range.\n"
                    "       The index should be less than %d and non-negative.\n",
                    index, static_cast<long long>(k), vc->num_vars);
}

int refuseVar2(VR_context *vc, int32_t index, int64_t k)
{
    // Unlike the message for the first index, this one does not ask for a non-negative value,
    // because a negative second index is legal and marks a linear term.
    return vrRefuse(vc, -528,
                    "ERROR: Variable index %d in indexVars2[%lld] outside of range.\n"
                    "       The index should be less than %d.\n",
                    index, static_cast<long long>(k), vc->num_vars);
}

// Stores term (owner, i, j, a) in Hessian form at position at.
void storeTerm(VRMOD *m, int64_t at, int32_t owner, int32_t i, int32_t j, double a)
{
    m->hess_entry_cons[at] = owner;
    // The smaller index goes first, so a pair lands in the same triangle whichever way round the
    // caller gives it: (4, 1) and (1, 4) are both stored as (1, 4). Duplicates are not merged
    // here; each term gets its own entry.
    m->hess_entry_vars1[at] = i < j ? i : j;
    m->hess_entry_vars2[at] = i < j ? j : i;
    // The second derivative of a*x*x is 2a, while that of a*x*y is a. A term 3*x0*x0 is therefore
    // stored with 6, and 3*x0*x1 with 3.
    m->hess_entry_coefs[at] = i == j ? 2.0 * a : a;
    if (m->hess_entry_pos != nullptr) m->hess_entry_pos[at] = 0;
    m->hess_entry_kinds[at] = VRN_ENTRY_QUADRATIC;
}

}  // namespace

// Works in two passes: the first counts the entries to be stored so that the store can be grown
// once, the second checks the terms and writes them. The caller must have excluded null arrays and
// must hold the lock.
int vrQuadAddConTerms(VR_context *vc, int64_t nnz, const int32_t *cons, const int32_t *vars1,
                      const int32_t *vars2, const double *coefs, const char *)
{
    int64_t q = 0;
    // This test has to match the one that decides on storing below, or the grown store and the
    // entries written would disagree. A NaN compares unequal to zero and is counted, but the
    // second pass then refuses it.
    for (int64_t k = 0; k < nnz; ++k)
        if (vars2[k] >= 0 && coefs[k] != 0.0) ++q;

    VRMOD *m = vc->model;
    VRQUAD *s = m->quad;
    // New entries go in from the current count upwards. The count itself moves only at the end, so
    // entries written before a refusal lie past it and the next call writes over them.
    const int64_t base = m->hess_entry_nnz;
    vrGrowHessEntryStore(vc, m, base + q);
    vrQuadEnsureConArrays(s);
    int64_t at = base;
    for (int64_t k = 0; k < nnz; ++k) {
        const int32_t c = cons[k];
        const int32_t i = vars1[k];
        const int32_t j = vars2[k];
        const double a = coefs[k];
        if (c < 0 || c >= vc->num_cons)
            return vrRefuse(vc, -510,
                            "ERROR: Constraint index %d in indexCons[%lld] outside of range.\n"
                            "       The index should be less than %d and non-negative.\n",
                            c, static_cast<long long>(k), vc->num_cons);
        if (i < 0 || i >= vc->num_vars) return refuseVar1(vc, i, k);
        if (j >= vc->num_vars) return refuseVar2(vc, j, k);
        if (!std::isfinite(a))
            return vrRefuse(vc, -507,
                            "ERROR: Constraint quadratic coefficient %lld corresponding to\n"
                            "       constraint index=%d, variable1 index=%d, variable2 index=%d is undefined.\n",
                            static_cast<long long>(k), c, i, j);
        // Zeros are dropped only after the checks, so a bad index is refused even when its
        // coefficient is zero.
        if (a == 0.0) continue;
        if (j < 0) {
            // A linear term; its addition can only fail for memory, which
            // unwinds, but its code is passed on all the same.
            if (const int rc = vrLinAddConTerms(vc, 1, &c, &i, &a, "VR_add_con_linear_struct")) return rc;
            continue;
        }
        storeTerm(m, at++, c, i, j, a);
        s->quad_con_has_terms[c] = 1;
        // Only types -1 and 1 are changed to 2; a constraint with another type keeps it.
        if (vc->con_types[c] == -1 || vc->con_types[c] == 1) vc->con_types[c] = 2;
    }
    // The total and the constraint share advance by the same q, and the entry store's count moves
    // with them. With linear or zero terms alone, q is 0 and nothing changes.
    if (q > 0) {
        s->quad_nnz += q;
        s->quad_con_nnz += q;
        m->hess_entry_nnz += q;
    }
    return 0;
}

// Follows the same two passes as vrQuadAddConTerms, with the objective as the single owner and its
// own code for an undefined coefficient.
int vrQuadAddObjTerms(VR_context *vc, int64_t nnz, const int32_t *vars1, const int32_t *vars2,
                      const double *coefs, const char *)
{
    int64_t q = 0;
    // Zero coefficients are counted here because the loop below stores them as well, unlike the
    // constraint version.
    for (int64_t k = 0; k < nnz; ++k)
        if (vars2[k] >= 0) ++q;

    VRMOD *m = vc->model;
    VRQUAD *s = m->quad;
    const int64_t base = m->hess_entry_nnz;
    vrGrowHessEntryStore(vc, m, base + q);
    int64_t at = base;
    for (int64_t k = 0; k < nnz; ++k) {
        const int32_t i = vars1[k];
        const int32_t j = vars2[k];
        const double a = coefs[k];
        if (i < 0 || i >= vc->num_vars) return refuseVar1(vc, i, k);
        if (j >= vc->num_vars) return refuseVar2(vc, j, k);
        if (!std::isfinite(a))
            return vrRefuse(vc, -529,
                            "ERROR: Objective quadratic coefficient %lld corresponding to\n"
                            "       variable1 index=%d, variable2 index=%d is undefined.\n",
                            static_cast<long long>(k), i, j);
        if (j < 0) {
            if (const int rc = vrLinAddObjTerms(vc, 1, &i, &a, "VR_add_obj_linear_struct")) return rc;
            continue;
        }
        // Owner -1 marks an entry of the objective, which cannot clash with a constraint index
        // since those start at 0.
        storeTerm(m, at++, -1, i, j, a);
        *s->quad_obj_has_terms = 1;
    }
    if (q > 0) {
        s->quad_nnz += q;
        s->quad_obj_nnz += q;
        m->hess_entry_nnz += q;
        m->quad_obj_added = 1;
        if (vc->obj_type == -1 || vc->obj_type == 1) vc->obj_type = 2;
    }
    return 0;
}

int VR_add_con_quadratic_struct(VR_context *vc, int64_t nnz, const int *indexCons, const int *indexVars1,
                                const int *indexVars2, const double *coefs)
{
    if (const int rc = vrStructEnter(vc, kAddCon, true, true, false, VrStructRestart::NotAfterSolve)) return rc;
    // An empty call succeeds before the pointers are looked at, so null arrays are accepted with a
    // count of 0.
    if (nnz == 0) return 0;
    if (nnz < 0) return vrRefuseNegativeCount(vc, kAddCon);
    if (indexCons == nullptr) return vrRefuseNullParam(vc, "indexCons", kAddCon);
    if (indexVars1 == nullptr) return vrRefuseNullParam(vc, "indexVars1", kAddCon);
    if (indexVars2 == nullptr) return vrRefuseNullParam(vc, "indexVars2", kAddCon);
    if (coefs == nullptr) return vrRefuseNullParam(vc, "coefs", kAddCon);
    return vrLockedCall(
        vc, [&] { return vrQuadAddConTerms(vc, nnz, indexCons, indexVars1, indexVars2, coefs, kAddCon); });
}

int VR_add_con_quadratic_struct_one(VR_context *vc, int64_t nnz, int indexCon, const int *indexVars1,
                                    const int *indexVars2, const double *coefs)
{
    if (const int rc = vrStructEnter(vc, kAddConOne, true, true, false, VrStructRestart::NotAfterSolve)) return rc;
    // No lock is taken at this level, because VR_add_con_quadratic_struct takes it itself. The
    // count is tested before the work array is sized from it.
    return vrTrappedCall(vc, [&] {
        if (nnz == 0) return 0;
        if (nnz < 0) return vrRefuseNegativeCount(vc, kAddConOne);
        VrnWork<int32_t> list(vc, nnz);
        // The list form wants one owner per term, so the single constraint index is repeated nnz
        // times. The caller's arrays are passed on untested, and the list form refuses null ones.
        for (int64_t k = 0; k < nnz; ++k) list[k] = indexCon;
        return VR_add_con_quadratic_struct(vc, nnz, list.data(), indexVars1, indexVars2, coefs);
    });
}

int VR_add_con_quadratic_term(VR_context *vc, int indexCon, int indexVar1, int indexVar2, double coef)
{
    if (const int rc = vrStructEnter(vc, kAddCon, true, true, false, VrStructRestart::NotAfterSolve)) return rc;
    // The by-value arguments serve as arrays of length one, which stay alive for the whole call. A
    // negative indexVar2 makes this a linear term, as in the list form.
    return vrLockedCall(
        vc, [&] { return vrQuadAddConTerms(vc, 1, &indexCon, &indexVar1, &indexVar2, &coef, kAddCon); });
}

int VR_add_obj_quadratic_struct(VR_context *vc, int64_t nnz, const int *indexVars1, const int *indexVars2,
                                const double *coefs)
{
    if (const int rc = vrStructEnter(vc, kAddObj, true, false, false, VrStructRestart::NotAfterSolve)) return rc;
    if (nnz == 0) return 0;
    if (nnz < 0) return vrRefuseNegativeCount(vc, kAddObj);
    if (indexVars1 == nullptr) return vrRefuseNullParam(vc, "indexVars1", kAddObj);
    if (indexVars2 == nullptr) return vrRefuseNullParam(vc, "indexVars2", kAddObj);
    if (coefs == nullptr) return vrRefuseNullParam(vc, "coefs", kAddObj);
    // The null checks are done by now, which matters because vrQuadAddObjTerms reads the arrays
    // straight away in its counting pass.
    return vrLockedCall(vc, [&] { return vrQuadAddObjTerms(vc, nnz, indexVars1, indexVars2, coefs, kAddObj); });
}

int VR_add_obj_quadratic_term(VR_context *vc, int indexVar1, int indexVar2, double coef)
{
    if (const int rc = vrStructEnter(vc, kAddObj, true, false, false, VrStructRestart::NotAfterSolve)) return rc;
    return vrLockedCall(vc, [&] { return vrQuadAddObjTerms(vc, 1, &indexVar1, &indexVar2, &coef, kAddObj); });
}
