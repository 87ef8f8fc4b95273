/*
 * Logs solver points. writeNewPoint takes the iterate or the incumbent from the context, opens the
 * file and hands a VrnNewPoint to writeNewPointTo, which only formats. The point borrows the
 * context's arrays and owns nothing.
 */
#include "core/newpoint.h"

#include "core/context.h"
#include "core/output.h"

namespace {

constexpr const char *kNewPointName = "vorano_newpoint.log";
// Passed as the buffer length, so snprintf stores at most 13 characters, exactly "Vorano 14.1.0".
constexpr int kReleaseLength = 14;

}  // namespace

int writeNewPointTo(FILE *f, const VrnNewPoint &pt)
{
    // Negative counts become 0 for the loops; the release line prints them as given.
    const int n = pt.numVars > 0 ? pt.numVars : 0;
    const int m = pt.numCons > 0 ? pt.numCons : 0;
    if (pt.releaseLine) {
        char release[kReleaseLength + 1] = {};
        VRN_get_release(kReleaseLength, release);
        std::fprintf(f, "%s, n=%d, m=%d\n", release, pt.numVars, pt.numCons);
    }
    std::fprintf(f, "Iter=%d, obj=%19.11e\n", pt.iter, pt.obj);
    if (pt.x) {
        for (int i = 0; i < n; ++i) {
            const char *name = pt.names ? pt.names[i] : nullptr;
            if (name)
                std::fprintf(f, "%15s=%19.11e\n", name, pt.x[i]);
            else
                std::fprintf(f, "X[%d]=%19.11e\n", i, pt.x[i]);
        }
    }
    if (pt.lambda) {
        for (int i = 0; i < m + n; ++i) std::fprintf(f, "L[%d]=%19.11e\n", i, pt.lambda[i]);
    }
    return std::ferror(f) ? -1 : 0;
}

int writeNewPoint(VR_context *vc, int, int incumbent) noexcept
{
    if (vc == nullptr) return 0;
    const int mode = vc->opt.newpoint;
    if (mode != 1 && mode != 2) return 0;
    FILE *f = nullptr;
    try {
        f = openOutputFile(vc, kNewPointName, 0, mode == 2 ? 1 : 0);
    } catch (...) {
        // Lets a throwing open take the same path as a null file, which keeps the noexcept
        // promise.
        f = nullptr;
    }
    if (f == nullptr) {
        if (vc->num_iters == 0) vrn_printf(vc, "WARNING: Could not open '%s' for writing\n", kNewPointName);
        return 1;
    }
    VrnNewPoint pt{};
    pt.iter = vc->num_iters;
    pt.numVars = vc->num_vars;
    pt.numCons = vc->num_cons;
    pt.names = vc->var_names;
    pt.releaseLine = mode == 2 && vc->num_iters == 0;
    if (incumbent) {
        pt.obj = vc->incumbent_obj;
        // lambda stays null from the value initialization, so no multiplier lines follow.
        pt.x = vc->incumbent_x;
    } else {
        pt.obj = vc->obj_value;
        pt.x = vc->app_x;
        pt.lambda = vc->lambda;
    }
    writeNewPointTo(f, pt);
    std::fclose(f);
    return 0;
}
