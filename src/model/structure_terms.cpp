// The structure readers of model/structure_terms.h.
#include "model/structure_terms.h"

#include <unordered_set>

#include "model/linear_store.h"
#include "model/model.h"
#include "model/quad_store.h"

namespace {

// Collects a model's linear terms, quadratic terms and constants from its stores into plain
// values, without changing the model. The list readers pick entries by kind where a kind array
// exists and by count otherwise; the linear reader first branches on whether a problem was loaded.
// Pending deletions go into hash sets, with a constraint and variable packed into one 64-bit key.
// The casts through uint32_t keep a negative low half from spilling into the high half.
uint64_t pairKey(int32_t a, int32_t b)
{
    return (static_cast<uint64_t>(static_cast<uint32_t>(a)) << 32) | static_cast<uint32_t>(b);
}

}  // namespace

std::vector<VrnLinearTerm> vrLinearTerms(const VR_context *vc)
{
    std::vector<VrnLinearTerm> out;
    const VRMOD *m = vc->model;
    if (m == nullptr || m->lin == nullptr) return out;
    const VRLIN *lin = m->lin;

    std::unordered_set<int32_t> objDeleted;
    for (int64_t k = 0; k < lin->lin_obj_del_nnz; ++k) objDeleted.insert(lin->lin_obj_del_vars[k]);
    for (int64_t k = 0; k < lin->lin_obj_nnz; ++k) {
        const int32_t v = lin->lin_obj_index_vars[k];
        // Deletions apply to loaded terms alone, so a variable deleted and then added again keeps
        // its new term. With loaded variables 3 and 5, a deletion of 3 and a new term on 3, the
        // list holds 5, then the new 3.
        if (k < lin->lin_obj_nnz_loaded && objDeleted.count(v) != 0) continue;
        out.push_back({v, -1, lin->lin_obj_coefs[k]});
    }

    auto take = [&](int64_t k) { out.push_back({m->jac_entry_vars[k], m->jac_entry_cons[k], m->jac_entry_coefs[k]}); };
    if (vc->problem_loaded == 0) {
        if (m->jac_entry_kinds != nullptr) {
            for (int64_t k = 0; k < m->jac_entry_nnz; ++k)
                if (m->jac_entry_kinds[k] == VRN_ENTRY_LINEAR) take(k);
        } else {
            // Without kinds the first lin_con_nnz entries are taken as the linear ones.
            for (int64_t k = 0; k < lin->lin_con_nnz; ++k) take(k);
        }
        return out;
    }
    std::unordered_set<uint64_t> conDeleted;
    for (int64_t k = 0; k < lin->lin_con_del_nnz; ++k)
        conDeleted.insert(pairKey(lin->lin_con_del_cons[k], lin->lin_con_del_vars[k]));
    for (int64_t k = 0; k < lin->lin_con_nnz_loaded; ++k)
        if (conDeleted.count(pairKey(m->jac_entry_cons[k], m->jac_entry_vars[k])) == 0) take(k);
    // Starting at jac_entry_nnz_loaded passes over any entries held between the two loaded counts.
    // The deletion set is not consulted here, so a pair added again survives.
    for (int64_t k = m->jac_entry_nnz_loaded; k < m->jac_entry_nnz; ++k) take(k);
    return out;
}

std::vector<VrnQuadTerm> vrQuadraticTerms(const VR_context *vc)
{
    std::vector<VrnQuadTerm> out;
    const VRMOD *m = vc->model;
    if (m == nullptr || m->quad == nullptr) return out;
    auto take = [&](int64_t k) {
        out.push_back({m->hess_entry_cons[k], m->hess_entry_vars1[k], m->hess_entry_vars2[k], m->hess_entry_coefs[k]});
    };
    if (m->hess_entry_kinds != nullptr) {
        for (int64_t k = 0; k < m->hess_entry_nnz; ++k)
            if (m->hess_entry_kinds[k] == VRN_ENTRY_QUADRATIC) take(k);
    } else {
        for (int64_t k = 0; k < m->quad->quad_nnz; ++k) take(k);
    }
    return out;
}

double vrObjConstant(const VR_context *vc)
{
    const VRMOD *m = vc->model;
    if (m == nullptr || m->obj_constant == nullptr) return 0.0;
    // A replacement drops the stored constant but not the delta: stored 5 with delta 3 gives 8, or
    // 3 when the flag is set.
    const bool replaced = m->obj_constant_replace != nullptr && *m->obj_constant_replace != 0;
    double c = replaced ? 0.0 : *m->obj_constant;
    if (m->obj_constant_delta != nullptr) c += *m->obj_constant_delta;
    return c;
}

double vrConConstant(const VR_context *vc, int32_t k)
{
    const VRMOD *m = vc->model;
    // The base value comes from the context while its pending changes come from the model, so
    // either may be absent. The index k is not range-checked.
    double c = vc->con_constants != nullptr ? vc->con_constants[k] : 0.0;
    if (m != nullptr && m->con_constant_replace != nullptr && m->con_constant_replace[k] != 0) c = 0.0;
    if (m != nullptr && m->con_constant_deltas != nullptr) c += m->con_constant_deltas[k];
    return c;
}
