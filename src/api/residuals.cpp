// Residuals of a least-squares problem: appending them and their constants.
#include <algorithm>
#include <cstdint>

#include "api/definition_forms.h"
#include "model/model.h"

namespace {

constexpr const char *kBadSize = "ERROR: VR_add_rsds given a bad problem size.\n";

// VR_add_rsds and VR_add_rsd: `single` skips the count checks. Residuals
// cannot be appended after a solve.
int addResiduals(VR_context *vc, int32_t nR, int32_t *indexRsds, bool single)
{
    const char *name = "VR_add_rsds";
    if (const int rc = vrEnter(vc, name)) return rc;
    if (vr_api_check(vc, 0, 0, 0, 0, name)) return -515;
    if (vr_restart_check(vc, name)) return -515;
    if (!single) {
        if (nR == 0) {
            vc->model->rsds_added = 1;
            return 0;
        }
        if (nR < 0) return vrRefuse(vc, -526, "%s", kBadSize);
    }
    return vrLockedCall(vc, [&] {
        VRMOD *m = vc->model;
        // The two counts agree; the larger one keeps a mismatch from shrinking
        // the arrays.
        const int64_t wanted = static_cast<int64_t>(std::max(m->model_num_rsds, vc->num_rsds)) + nR;
        if (wanted > INT32_MAX) return vrRefuse(vc, -526, "%s", kBadSize);
        const VrBuiltinLoops loops(vc);
        const int32_t old = vc->num_rsds;
        const auto n = static_cast<int32_t>(wanted);
        vrGrowArray(vc, &vc->rsd_values, old, n, 0.0);
        vrGrowArray(vc, &vc->rsd_constants, old, n, 0.0);
        vrGrowArray(vc, &vc->rsd_types, old, n, -1);
        // The counts change only once every array has its new size.
        m->rsds_added = 1;
        m->model_num_rsds = n;
        vc->num_rsds = n;
        if (indexRsds)
            for (int32_t k = 0; k < nR; ++k) indexRsds[k] = old + k;
        return 0;
    });
}

int addConstants(VR_context *vc, int32_t n, const int32_t *idx, const double *values, bool single)
{
    VrSetterForm f{};
    f.name = "VR_add_rsd_constants";
    f.restart = VrRestart::None;
    f.valueParam = "constants";
    f.values = values;
    return vrValueSetter(vc, kVrResiduals, f, n, idx, values, single, vrNoPrepare,
                         [&](const VrEntries &e, int32_t i, int32_t j, double v) {
                             if (!vrFinite(v))
                                 return e.refuse(-531, "ERROR: constants[%d] corresponding to residual %d is undefined.\n",
                                                 i, j);
                             vc->rsd_constants[j] += v;
                             return 0;
                         });
}

}  // namespace

int VR_add_rsds(VR_context *vc, int nR, int *indexRsds) { return addResiduals(vc, nR, indexRsds, false); }
int VR_add_rsd(VR_context *vc, int *indexRsd) { return addResiduals(vc, 1, indexRsd, true); }

int VR_get_number_rsds(VR_context *vc, int *nR)
{
    // Reads the count without the sticky or call-order checks; an invalid
    // instance or an absent output is refused rather than dereferenced.
    if (vrn_magic_check(vc, 0, "VR_get_number_rsds")) return -516;
    if (nR == nullptr) return vrRefuseGetter(vc, -517, "ERROR: Parameter nR passed to %s() is NULL.\n", "VR_get_number_rsds");
    *nR = vc->num_rsds;
    return 0;
}

int VR_add_rsd_constants(VR_context *vc, int nR, const int *indexRsds, const double *constants)
{
    return addConstants(vc, nR, indexRsds, constants, false);
}
int VR_add_rsd_constant(VR_context *vc, int indexRsd, double constant)
{
    return addConstants(vc, 1, &indexRsd, &constant, true);
}
int VR_add_rsd_constants_all(VR_context *vc, const double *constants)
{
    return vrAllForm(vc, "VR_add_rsd_constants_all", kVrResiduals, VrRestart::None, true,
                     [&](int32_t n, const int32_t *l) { return VR_add_rsd_constants(vc, n, l, constants); });
}
