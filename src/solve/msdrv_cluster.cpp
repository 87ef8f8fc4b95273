/*
 * Filters the candidate start points of a multistart and judges when more solves are unlikely to
 * pay, from a ring of stored starts and their outcomes. A solve stores its start, gets a slot
 * number and hands it back with its final point, which is when clusters and singletons are
 * recounted for the stop test. The skip test compares a candidate with the repository, the stored
 * starts and the fitted models, and adapts the radius as it goes.
 */
#include "solve/msdrv_cluster.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <new>

#include "core/alloc.h"
#include "core/util_compare.h"
#include "core/util_misc.h"
#include "eval/measures.h"
#include "vorano.h"

namespace {

// The feasibility error of a point; without constraint values only the
// bounds count.
double feasOf(VR_context *vc, const double *x, const double *c)
{
    if (c != nullptr || vc->num_cons == 0) return getFeasErrApp(vc, x, c, nullptr, nullptr, nullptr);
    return getFeasErr(vc, vc->num_vars, 0, vc->num_compcons, vc->ccon_index1, vc->ccon_index2, x, vc->app_xLoBnds,
                      vc->app_xUpBnds, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr);
}

double distance(int32_t n, const double *a, const double *b)
{
    if (a == nullptr || b == nullptr) return 0.0;
    double s = 0.0;
    for (int32_t j = 0; j < n; ++j) s += (a[j] - b[j]) * (a[j] - b[j]);
    return std::sqrt(s);
}

// Whether the candidate (x, c, f) is no better than a known point p with
// objective fp and feasibility error gp while lying within the radius.
bool dominatedNear(VR_context *vc, const MSCluster &r, const double *x, const double *c, double f, const double *p,
                   double fp, double gp)
{
    if (distance(r.n, p, x) > r.radius) return false;
    // A candidate without a usable objective (DBL_MAX or NaN) or without constraint values is
    // judged on closeness alone.
    if (!(f < DBL_MAX) || c == nullptr) return true;
    const double g = feasOf(vc, x, c);
    const bool worse = vc->obj_goal == 1 ? f < fp : f > fp;
    const double tol = vc->opt.feastol_abs;
    // A candidate with a worse objective is still kept when p is infeasible and the candidate is
    // no more infeasible than p.
    return worse && (g > gp || (g <= tol && gp <= tol));
}

void adaptRadius(VR_context *vc, MSCluster &r)
{
    const int32_t k = r.adapt_period;
    if (r.radius == DBL_MAX && r.num_rep_points >= 1) {
        // Set once, from the first known feasible point.
        const double *first = r.repository->points[0].data();
        const double d = vc->app_x != nullptr ? distance(r.n, vc->app_x, first) : 0.0;
        // The floor, for example 0.5 with R = 25, keeps the radius from collapsing when the
        // instance's point coincides with the first feasible point.
        r.radius = std::max(d, 0.1 * std::sqrt(static_cast<double>(r.R)));
        return;
    }
    // With k = 10, three or more rejections in a window halve the radius, one or two shrink it by
    // a tenth, and none doubles it while the repository holds at most 50 points.
    if (r.num_tests % k != 0) return;
    if (r.num_rejected > 0.25 * k)
        r.radius *= 0.5;
    else if (r.num_rejected == 0 && r.num_rep_points <= 5 * k)
        r.radius *= 2.0;
    else if (r.num_rejected > 0)
        r.radius *= 0.9;
    r.num_rejected = 0;
}

bool singleLinkageRejects(VR_context *vc, MSCluster &r, const double *x, const double *c, double f)
{
    adaptRadius(vc, r);
    const MSREP &rep = *r.repository;
    for (int i = 0; i < r.num_rep_points; ++i)
        if (dominatedNear(vc, r, x, c, f, rep.points[i].data(), rep.obj[i], rep.feasibleErrorAbsolute[i])) return true;
    // After k - 1 rejections in a window the earlier starts no longer count, so a sampler that
    // keeps being refused faces only the repository points until the next adaptation resets the
    // count.
    if (r.num_rejected < r.adapt_period - 1 && r.num_starts > 1 && r.active) {
        const int32_t stored = std::min(r.num_starts, r.capacity);
        for (int32_t j = 0; j < stored; ++j) {
            const double *p = r.start_x[j].empty() ? nullptr : r.start_x[j].data();
            if (dominatedNear(vc, r, x, c, f, p, r.start_obj[j], r.start_feas[j])) return true;
        }
    }
    return false;
}

bool learningRejects(VR_context *vc, MSCluster &r, const double *x, const double *c, double f)
{
    const double g = c != nullptr || vc->num_cons == 0 ? feasOf(vc, x, c) : DBL_MAX;
    const int32_t d = 2 * r.R + 2;
    std::vector<double> feat(static_cast<size_t>(d));
    msFeatures(r.R, x, g, f, r.models[0].feature_scale.data(), feat.data());
    bool rejected = false;
    for (int32_t m = 0; m < r.num_models; ++m) {
        double s = 0.0;
        for (int32_t j = 0; j < d; ++j) s += r.models[m].w[j] * feat[j];
        const double p = 1.0 / (1.0 + std::exp(-s));
        // Drawn for every model, even after a hit, so a test uses num_models numbers whatever the
        // candidate. The draw also lets some likely repeats through: s = 2 gives p of about 0.88,
        // above a threshold of 0.8, yet u = 0.9 does not reject.
        const double u = genRanNum(&vc->rng_state);
        if (p > r.model_threshold && p > u) rejected = true;
    }
    return rejected;
}

}  // namespace

// With R = 2 and x = (3, -1) the features are 3, -1, 9, 1, g, f. No entry of scale may be zero.
void msFeatures(int32_t R, const double *x, double g, double f, const double *scale, double *out)
{
    for (int32_t j = 0; j < R; ++j) {
        out[j] = x[j];
        out[R + j] = x[j] * x[j];
    }
    out[2 * R] = g;
    out[2 * R + 1] = f;
    if (scale != nullptr)
        for (int32_t j = 0; j < 2 * R + 2; ++j) out[j] /= scale[j];
}

MSCluster *MSCluster_construct(VR_context *vc, MSREP *repository)
{
    MSCluster *r = new (std::nothrow) MSCluster;
    if (r == nullptr) vrn_unwind(vc, VR_RC_OUT_OF_MEMORY);
    const VrnParams &o = vc->opt;
    // A tenth of the solves, held between 3 and 10: 20 solves give 3, 55 give 5, 200 give 10.
    r->adapt_period = std::clamp(static_cast<int32_t>(std::floor(o.ms_maxsolves / 10.0)), 3, 10);
    r->capacity = o.ms_maxsolves > 0 ? o.ms_maxsolves : 100;
    r->active = o.ms_initpt_cluster > 0 || o.ms_terminate == VR_MSTERMINATE_RULEBASED;
    const bool learning = o.ms_initpt_cluster >= VR_MS_INITPT_CLUSTER_ML;
    r->max_models = learning ? std::min(o.ms_maxsolves, 50) : 0;
    r->min_cluster_size = learning ? 10 : 0;
    r->update_interval = learning ? 10 : 32767;
    r->model_threshold = 0.8;
    r->radius = DBL_MAX;
    r->repository = repository;
    r->n = repository != nullptr ? repository->numVars : 0;
    // The learning features use the solver problem's variables; before a
    // presolve has sized it, all of them.
    r->R = vc->pre_num_vars > 0 && vc->pre_num_vars <= r->n ? vc->pre_num_vars : r->n;
    try {
        if (r->active) {
            const size_t k = static_cast<size_t>(r->capacity);
            r->start_x.resize(k);
            for (auto *v : {&r->start_obj, &r->start_feas, &r->final_obj, &r->final_feas, &r->multiplicity})
                v->assign(k, 0.0);
            r->labels.assign(k, -1);
        }
        if (learning) r->models.resize(static_cast<size_t>(std::max(r->max_models, 0)));
    } catch (const std::bad_alloc &) {
        // No one else holds the record yet, so it must be freed before the unwind leaves this
        // function.
        delete r;
        vrn_unwind(vc, VR_RC_OUT_OF_MEMORY);
    }
    return r;
}

void MSCluster_destruct(MSCluster *record) { delete record; }

int MSCluster_storeStartingPointInfo(VR_context *vc, MSCluster *r, const double *x, const double *c, double obj)
{
    if (r->capacity == 0) return -1;
    // With capacity 10 the thirteenth start (num_starts is 12) overwrites slot 2.
    const int32_t slot = r->num_starts % r->capacity;
    if (r->active) {
        if (r->n > 0) r->start_x[slot].assign(x, x + r->n);
        r->start_feas[slot] = feasOf(vc, x, c);
        r->start_obj[slot] = obj;
    }
    ++r->num_starts;
    return slot;
}

void MSCluster_storeFinalPointInfo(VR_context *vc, MSCluster *r, int k, const double * /*x*/, double obj, double feas)
{
    if (!r->active || k < 0 || k >= r->capacity) return;
    r->final_obj[k] = obj;
    r->final_feas[k] = feas;
    r->multiplicity[k] = 1.0;
    // A reused slot forgets the cluster of its earlier start point.
    r->labels[k] = -1;
    const double t = std::max(1e-4, vc->opt.ms_savetol);
    bool matched = false;
    for (int32_t i = 0; i < r->capacity; ++i) {
        if (i == k || r->labels[i] < 0) continue;
        if (equalFloatsLarge(r->final_obj[i], obj, t) == 0) continue;
        // Each match raises both sides: a third final equal to two others takes those from 2 to 3
        // and ends at 3 itself. The new slot takes the label of its first match.
        r->multiplicity[i] += 1.0;
        r->multiplicity[k] += 1.0;
        if (r->labels[k] < 0) r->labels[k] = r->labels[i];
        matched = true;
    }
    ++r->num_finals;
    if (!matched) r->labels[k] = ++r->num_clusters;
    const double feastol = vc->opt.feastol;
    int32_t singles = 0;
    for (int32_t i = 0; i < r->capacity; ++i)
        if (r->multiplicity[i] == 1.0 && r->final_feas[i] < std::max(1.0, r->start_feas[i]) * feastol) ++singles;
    r->num_singletons = singles;
}

int MSCluster_isPointClustered(VR_context *vc, MSCluster *r, const double *x, const double *c, double obj)
{
    ++r->num_tests;
    r->num_rep_points = r->repository != nullptr ? r->repository->num_points : 0;
    // Nothing is skipped before a feasible point is known, but the test has been counted and so
    // moves the radius schedule on.
    if (r->num_rep_points == 0) return 0;
    const int32_t mode = vc->opt.ms_initpt_cluster;
    bool rejected = false;
    if (mode == VR_MS_INITPT_CLUSTER_SL || mode == VR_MS_INITPT_CLUSTER_ALL) {
        rejected = singleLinkageRejects(vc, *r, x, c, obj);
        if (rejected) {
            ++r->num_rejected;
            return 1;
        }
    }
    if ((mode == VR_MS_INITPT_CLUSTER_ML || mode == VR_MS_INITPT_CLUSTER_ALL) && r->num_models > 0)
        return learningRejects(vc, *r, x, c, obj) ? 1 : 0;
    return 0;
}

// For example, 20 solves with 1 singleton, 3 clusters and no infeasible final give 0.05 + 0.15 =
// 0.2, which stops a run whose threshold is 0.25. Unused slots hold a final error of 0 and so do
// not count as infeasible.
int MSCluster_checkTerminationRule(VR_context *vc, MSCluster *r, int solves, double threshold)
{
    if (solves <= 1 || !r->active) return 0;
    const double feastol = vc->opt.feastol;
    int32_t infeasible = 0;
    for (int32_t i = 0; i < r->capacity; ++i)
        if (r->final_feas[i] > std::max(1.0, r->start_feas[i]) * feastol) ++infeasible;
    const double s = static_cast<double>(solves);
    return r->num_singletons / s + (r->num_clusters + infeasible) / s <= threshold ? 1 : 0;
}
