// The learning test's logistic models: one per cluster with enough start
// points inside and outside it, fitted by a nested unconstrained solve of
// the regularised logistic loss with the limited-memory quasi-Newton
// Hessian.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <new>

#include "core/instance.h"
#include "solve/msdrv_cluster.h"
#include "vorano.h"

namespace {

// The output routine's user pointer of a training solve; no log is ever
// attached, so the training solves print nothing.
struct MSTrainingLink {
    VR_context *parent;
    // Null in each link that fitOne builds, which is what makes MSTrainingPuts return early.
    std::FILE *log;
    // Holds the parent's outmode as it was when the link was made; 0 turns the output off.
    int32_t enabled;
};

int MSTrainingPuts(const char *text, void *user)
{
    const auto *link = static_cast<const MSTrainingLink *>(user);
    if (link == nullptr || link->enabled == 0 || link->log == nullptr || link->parent == nullptr ||
        link->parent->opt.outlev == 0)
        return 0;
    std::fputs(text, link->log);
    std::fflush(link->log);
    return 0;
}

// Objective only: the null gradient skips the second pass over the samples. The probabilities in
// the shared training data are still overwritten.
int callbackEvalF(VR_context *, VRCB *, const EvalRequest *req, const EvalResult *res, void *user)
{
    *res->obj = msTrainingObjective(*static_cast<MSTrainingData *>(user), req->x, nullptr);
    return 0;
}

int callbackEvalG(VR_context *, VRCB *, const EvalRequest *req, const EvalResult *res, void *user)
{
    // The loss is thrown away, but its pass has to run: the gradient uses the probabilities at
    // this very x, and the last objective call may have been at another point.
    msTrainingObjective(*static_cast<MSTrainingData *>(user), req->x, res->objGrad);
    return 0;
}

// One training solve; its code, or 1 when the solve could not be set up
// (the refit ends then).
int fitOne(VR_context *vc, MSTrainingData &data, std::vector<double> &w)
{
    // The sub-instance keeps pointers to this local, so it must be freed before the function
    // returns, as each path below does.
    MSTrainingLink link{vc, nullptr, vc->opt.outmode};
    VR_context *sub = vrnNewSubproblem(vc, MSTrainingPuts, &link, &link, VRN_SUB_MS_TRAINING);
    if (sub == nullptr) return 1;
    VRCB *cb = nullptr;
    const int d = data.dim;
    // The order matters: the callback handle cb is filled by the second call and used by the two
    // after it. The first failure skips the rest.
    if (VR_add_vars(sub, d, nullptr) != 0 || VR_add_eval_callback(sub, 1, 0, nullptr, callbackEvalF, &cb) != 0 ||
        VR_set_cb_user_params(sub, cb, &data) != 0 ||
        VR_set_cb_grad(sub, cb, VR_DENSE, nullptr, 0, nullptr, nullptr, callbackEvalG) != 0) {
        VR_free(&sub);
        return 1;
    }
    VR_set_obj_goal(sub, VR_OBJGOAL_MINIMIZE);
    // No second derivatives are registered, so the Hessian has to be built up from gradients.
    VR_set_int_param(sub, VR_PARAM_HESSOPT, VR_HESSOPT_LBFGS);
    VR_set_int_param(sub, VR_PARAM_MAXIT, 500);
    VR_set_int_param(sub, VR_PARAM_OUTLEV, VR_OUTLEV_ITER_VERBOSE);
    VR_set_double_param(sub, VR_PARAM_MAXTIMEREAL, vc->opt.maxtime_real);
    // The loss is smooth and strongly convex (the weight term): a tight stop
    // costs a few iterations and gives the minimiser to about 1e-9 rather
    // than the 1e-6 of the default tolerances.
    VR_set_double_param(sub, VR_PARAM_OPTTOL, 1e-10);
    VR_set_double_param(sub, VR_PARAM_OPTTOLABS, 1e-10);
    const int rc = VR_solve(sub);
    // Read whatever the code is; the caller decides from rc whether the weights count. w must
    // already hold d elements.
    VR_get_var_primal_values_all(sub, w.data());
    VR_free(&sub);
    return rc;
}

}  // namespace

// Fills data.probs on the way, so one data object cannot serve two evaluations at once. With w = 0
// each p is 0.5 and the loss is num_samples x ln 2, about 0.693 per sample.
double msTrainingObjective(MSTrainingData &data, const double *w, double *grad)
{
    const int32_t d = data.dim;
    double loss = 0.0;
    for (int32_t i = 0; i < data.num_samples; ++i) {
        const double *xi = &data.features[static_cast<size_t>(i) * d];
        double s = 0.0;
        for (int32_t j = 0; j < d; ++j) s += xi[j] * w[j];
        const double p = 1.0 / (1.0 + std::exp(-s));
        data.probs[i] = p;
        const double y = data.targets[i];
        // Only the logarithm that counts is taken. With y = 1 and p rounded to 1, the full formula
        // would add 0 x log(0), a NaN.
        loss += y > 0.5 ? -y * std::log(p) : -(1.0 - y) * std::log(1.0 - p);
    }
    double ww = 0.0;
    for (int32_t j = 0; j < d; ++j) ww += w[j] * w[j];
    loss += 0.5 * data.weight * ww;
    if (grad != nullptr) {
        for (int32_t j = 0; j < d; ++j) grad[j] = data.weight * w[j];
        for (int32_t i = 0; i < data.num_samples; ++i) {
            const double *xi = &data.features[static_cast<size_t>(i) * d];
            // The derivative of a sample's loss with respect to s is p - y: a member at p = 0.5
            // gives -0.5, which pushes its score up.
            const double r = data.probs[i] - data.targets[i];
            for (int32_t j = 0; j < d; ++j) grad[j] += r * xi[j];
        }
    }
    return loss;
}

void MSCluster_updateRegressionModels(VR_context *vc, MSCluster *r)
{
    if (r->models.empty() || r->n == 0) return;
    const int32_t R = r->R;
    const int32_t d = 2 * R + 2;
    const int32_t N = std::min(r->num_finals, r->capacity);
    const int32_t K = r->num_clusters;
    // Indexed by the label itself, which starts at 1. A label outside 1..K is not counted, yet its
    // point stays a sample and counts as outside every cluster.
    std::vector<int32_t> counts(static_cast<size_t>(K) + 1, 0);
    for (int32_t j = 0; j < N; ++j)
        if (r->labels[j] >= 1 && r->labels[j] <= K) ++counts[r->labels[j]];
    // Takes the index c from 0, for label c + 1. With min_cluster_size 5 and N = 12, a cluster of
    // 8 fails because only 4 points lie outside it.
    auto eligible = [&](int32_t c) {
        return counts[c + 1] >= r->min_cluster_size && N - counts[c + 1] >= r->min_cluster_size;
    };
    bool any = false;
    for (int32_t c = 0; c < K && !any; ++c) any = eligible(c);
    // Leaves before num_models is reset, so the models of an earlier fit stay in use.
    if (!any) return;

    MSTrainingData data;
    data.dim = d;
    data.num_samples = N;
    data.weight = 0.1;
    data.features.assign(static_cast<size_t>(N) * d, 0.0);
    data.targets.assign(static_cast<size_t>(N), 0.0);
    data.probs.assign(static_cast<size_t>(N), 0.0);
    std::vector<double> zero(static_cast<size_t>(R), 0.0);
    for (int32_t j = 0; j < N; ++j) {
        const double *x = r->start_x[j].empty() ? zero.data() : r->start_x[j].data();
        msFeatures(R, x, r->start_feas[j], r->start_obj[j], nullptr, &data.features[static_cast<size_t>(j) * d]);
    }
    std::vector<double> scale(static_cast<size_t>(d), 1.0);
    for (int32_t f = 0; f < d; ++f) {
        double m = 0.0;
        for (int32_t j = 0; j < N; ++j) m = std::max(m, std::fabs(data.features[static_cast<size_t>(j) * d + f]));
        // Columns are only ever shrunk: a largest magnitude of 250 divides the column by 250,
        // while one of 0.3 keeps scale 1.
        if (m > 1.0) {
            scale[f] = m;
            for (int32_t j = 0; j < N; ++j) data.features[static_cast<size_t>(j) * d + f] /= m;
        }
    }

    r->num_models = 0;
    for (int32_t c = 0; c < K && r->num_models < r->max_models; ++c) {
        if (!eligible(c)) continue;
        MSRegressionModel &model = r->models[r->num_models];
        model.dim = d;
        model.label = c + 1;
        model.w.assign(static_cast<size_t>(d), 0.0);
        // One scale serves all the models and is stored in the first only. The weights belong to
        // scaled features, so features must be divided by it before they are used with any model.
        if (r->num_models == 0) r->models[0].feature_scale = scale;
        for (int32_t j = 0; j < N; ++j) data.targets[j] = r->labels[j] == c + 1 ? 1.0 : 0.0;
        const int rc = fitOne(vc, data, model.w);
        if (rc == 1) return;
        // Code -400 keeps the model, -500 does not. A rejected fit leaves num_models alone, so the
        // next eligible cluster overwrites its slot and the models stay contiguous.
        if (rc >= -499) ++r->num_models;
    }
}
