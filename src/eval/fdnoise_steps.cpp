// Per-variable steps of forward differences matched to the noise of the
// objective. For f smooth, 3 f(x) - 4 f(x + t e_j) + f(x + 4t e_j) is about
// 6 t^2 f''; a step is good when that second-order term stands a little
// above the noise (between 1.5 and 6 times 8 noise), so that truncation and
// noise errors of the difference are of one size.
#include <cmath>

#include "model/callback_store.h"
#include "model/model.h"
#include "core/alloc.h"
#include "core/util_work.h"
#include "eval/eval.h"
#include "eval/fdnoise.h"

namespace {

constexpr double kStepFactor = 1.1547005383792517;  // 2 / sqrt(3)
constexpr double kLowRatio = 1.5;
constexpr double kHighRatio = 6.0;
constexpr int kMaxTrials = 10;

// The objective at x, summed over the records that evaluate it. 0 or the
// failure code of an evaluation.
int objectiveAt(VR_context *vc, const double *x, double *c, double *f)
{
    *f = 0.0;
    VRMOD *model = vc->model;
    for (int32_t r = 0; model != nullptr && r < model->num_cb_records; ++r) {
        VRCB *cb = model->cb_records[r];
        if (!cb->evalObj) continue;
        double fr = 0.0;
        const int rc =
            callbackForFinDiffFC(vc, cb, 0, x, nullptr, &fr, c, nullptr, nullptr, nullptr, nullptr, vc->user_params);
        if (rc < 0) return rc;
        *f += fr;
    }
    return 0;
}

}  // namespace

int adjustRelSteplength(VR_context *vc, const double *x, int32_t *evalsUsed, double **steps, double noise,
                        double *defaultStep)
{
    const double tDefault = kStepFactor * std::sqrt(noise);
    *defaultStep = tDefault;
    *evalsUsed = 0;
    if (vc->opt.gradopt != VR_GRADOPT_FORWARD || *steps != nullptr) return 0;

    const int32_t n = vc->num_vars;
    const int32_t start = vc->num_fc_evals;
    vrn_malloc_double(vc, steps, n);
    VrnWork<double> xt(vc, n), c(vc, vc->num_cons > 0 ? vc->num_cons : 1);
    for (int32_t j = 0; j < n; ++j) xt[j] = x[j];

    auto fail = [&]() {
        vrn_free_double(steps);
        return 0;
    };
    double f0 = 0.0;
    if (objectiveAt(vc, x, c.data(), &f0) != 0) return fail();

    int count = 0;
    for (int32_t j = 0; j < n; ++j) {
        double t = tDefault, lower = 0.0, upper = 0.0;
        bool accepted = false;
        for (int trial = 0; trial < kMaxTrials && !accepted; ++trial) {
            double f1 = 0.0, f4 = 0.0;
            xt[j] = x[j] + t;
            if (objectiveAt(vc, xt.data(), c.data(), &f1) != 0) return fail();
            xt[j] = x[j] + 4.0 * t;
            if (objectiveAt(vc, xt.data(), c.data(), &f4) != 0) return fail();
            xt[j] = x[j];
            const double ratio = std::fabs(3.0 * f0 - 4.0 * f1 + f4) / (8.0 * noise);
            if (ratio >= kLowRatio && ratio <= kHighRatio) {
                accepted = true;
                break;
            }
            if (ratio < kLowRatio)
                lower = t;
            else
                upper = t;
            if (upper == 0.0)
                t *= 5.0;
            else if (lower != 0.0)
                t = 0.5 * (lower + upper);
            else
                t *= 0.2;
        }
        (*steps)[j] = accepted ? t : tDefault;
        if (accepted) ++count;
    }
    const int records = vc->model != nullptr ? vc->model->num_cb_records : 0;
    if (records > 1) vc->num_fc_evals = start + (vc->num_fc_evals - start) / records;
    *evalsUsed = vc->num_fc_evals - start;
    return count;
}
