// VR_add_con_L2norm: adds ||A x + b||_2 to the body of one constraint, which
// with linear terms, a constant and a finite upper bound makes a second-order
// cone constraint.
#include <cmath>
#include <cstdlib>

#include "model/cone_store.h"
#include "model/model.h"
#include "api/structure_frame.h"
#include "core/output.h"
#include "vorano.h"

namespace {

constexpr const char *kName = "VR_add_con_L2norm";

// Both paths report a bad b through this: addCone while it copies the constants, and the
// matrix-free path before it calls scaledNorm. The index i is the position in the caller's
// constants array.
int refuseConstant(VR_context *vc, int i)
{
    return vrRefuse(vc, -507, "ERROR: L2 norm value constants[%d] is undefined.\n", i);
}

// ||b||_2 scaled by the largest magnitude, so that no finite b overflows.
double scaledNorm(const double *b, int n)
{
    // For b = {3, -4} the largest magnitude is 4, the ratios are 0.75 and -1, their squares sum to
    // 1.5625, and 4 * 1.25 gives 5. The caller must rule out NaN first, because fmax ignores a NaN
    // operand.
    double largest = 0.0;
    for (int i = 0; i < n; ++i) largest = std::fmax(largest, std::fabs(b[i]));
    // An all-zero b would otherwise divide 0 by 0 below and return NaN.
    if (largest == 0.0) return 0.0;
    double sum = 0.0;
    for (int i = 0; i < n; ++i) {
        // Each ratio lies in [-1, 1], so its square stays at most 1 even where b[i] * b[i] would
        // overflow, as it does for 1e200.
        const double r = b[i] / largest;
        sum += r * r;
    }
    return largest * std::sqrt(sum);
}

// Steps under the mutex: append a record, then fill it. A refusal leaves the
// appended record unfilled (indexCon -1), which no evaluation reads.
int addCone(VR_context *vc, int indexCon, int nCoords, int64_t nnz, const int *indexCoords, const int *indexVars,
            const double *coefs, const double *constants)
{
    VRMOD *m = vc->model;
    // When realloc fails, the old block stays valid and cone_list keeps pointing to it. When it
    // succeeds, the old pointer is dead, so the new one is stored before anything else can return.
    auto *list = static_cast<VRCONIC **>(
        std::realloc(m->cone_list, (static_cast<size_t>(m->num_cones) + 1) * sizeof(VRCONIC *)));
    if (list != nullptr) m->cone_list = list;
    VRCONIC *cone = list != nullptr ? VRCONICconstruct(vc, m, nCoords, nnz) : nullptr;
    if (cone == nullptr)
        return vrRefuse(vc, -503, "ERROR: Unable to allocate memory to hold L2 norm structure in %s().\n", kName);
    // The count rises only once the slot holds a record, so a failed construction leaves a longer
    // list but the same num_cones. From here on the model's list holds the record, which is why
    // the early returns below do not free it.
    m->cone_list[m->num_cones] = cone;
    m->num_cones += 1;

    for (int i = 0; i < nCoords; ++i) {
        // A null constants array means b = 0, giving the plain norm of A x.
        const double b = constants != nullptr ? constants[i] : 0.0;
        if (!std::isfinite(b)) return refuseConstant(vc, i);
        cone->constants[i] = b;
    }
    for (int64_t k = 0; k < nnz; ++k) {
        const int row = indexCoords[k];
        const int var = indexVars[k];
        if (row < 0 || row >= nCoords)
            return vrRefuse(vc, -510,
                            "ERROR: L2 norm matrix row/coordinate index %d in indexCoords[%lld] outside of range.\n"
                            "       The index should be less than %d and non-negative.\n",
                            row, static_cast<long long>(k), nCoords);
        if (var < 0 || var >= vc->num_vars)
            return vrRefuse(vc, -528,
                            "ERROR: L2 norm matrix column/variable index %d in indexVars[%lld] outside of range.\n"
                            "       The index should be less than %d and non-negative.\n",
                            var, static_cast<long long>(k), vc->num_vars);
        if (!std::isfinite(coefs[k]))
            return vrRefuse(vc, -507,
                            "ERROR: L2 norm matrix coefficient %lld corresponding to\n"
                            "       coordinate index=%d, variable index=%d, is undefined.\n",
                            static_cast<long long>(k), row, var);
        // Entries keep the caller's order. Two entries with the same row and variable are neither
        // refused nor merged here.
        cone->indexCoords[k] = row;
        cone->indexVars[k] = var;
        cone->coefs[k] = coefs[k];
    }
    cone->nCoords = nCoords;
    cone->indexCon = indexCon;
    cone->nnz = nnz;
    // Set after the last check, so a refused call leaves the constraint at type -1 or 1 and it can
    // still take this structure. Once the type is 3, a second norm on the same constraint is
    // refused.
    vc->con_types[indexCon] = 3;
    return 0;
}

}  // namespace

int VR_add_con_L2norm(VR_context *vc, int indexCon, int nCoords, int64_t nnz, const int *indexCoords,
                      const int *indexVars, const double *coefs, const double *constants)
{
    if (const int rc = vrStructEnter(vc, kName, true, true, false, VrStructRestart::NotAfterSolve)) return rc;
    // This comes before the null and range checks, so the three matrix arrays may be null when nnz
    // is 0.
    if (nnz == 0) {
        // No matrix: the norm of b is a constant term of the constraint.
        if (nCoords < 1 || constants == nullptr) return 0;
        vrn_printf(vc, "WARNING: The matrix passed to %s() is empty.  Adding constant structure.\n", kName);
        for (int i = 0; i < nCoords; ++i)
            if (!std::isfinite(constants[i])) return refuseConstant(vc, i);
        // Constants {3, 4} add 5 to the constraint. No cone record is made and the type is not set
        // to 3 on this path.
        return VR_add_con_constant(vc, indexCon, scaledNorm(constants, nCoords));
    }
    if (nnz < 0) return vrRefuseNegativeCount(vc, kName);
    if (nCoords < 1)
        return vrRefuse(vc, -526, "ERROR: The number of coordinates nCoords passed to %s() must be positive.\n",
                        kName);
    if (indexCon < 0 || indexCon >= vc->num_cons)
        return vrRefuse(vc, -510,
                        "ERROR: Constraint index %d passed to %s() outside of range.\n"
                        "       The index should be less than %d and non-negative.\n",
                        indexCon, kName, vc->num_cons);
    if (indexCoords == nullptr) return vrRefuseNullParam(vc, "indexCoords", kName);
    if (indexVars == nullptr) return vrRefuseNullParam(vc, "indexVars", kName);
    if (coefs == nullptr) return vrRefuseNullParam(vc, "coefs", kName);
    const int type = vc->con_types[indexCon];
    if (type != -1 && type != 1)
        return vrRefuse(vc, -507,
                        "ERROR: Currently L2 norm structure may only be added to constraints\n"
                        "       with linear or constant structure.\n");
    return vrLockedCall(vc, [&] {
        return addCone(vc, indexCon, nCoords, nnz, indexCoords, indexVars, coefs, constants);
    });
}
