/*
 * Decides from the local solutions found so far which random start points deserve a solve and when
 * the run may stop. addSolveInfoToPopulation appends a successful solve to the objectives, point
 * pointers, labels and counts, which share one index, and adds up the rejections met on the way.
 * updateSLClusterData is a separate step that turns those rejections into a new radius once enough
 * solves have joined. applySLClustering reads radius and points without changing them, and
 * terminationRuleHolds compares two estimates built from the labels with a tolerance.
 */
#include "bnb/pms_population.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <limits>
#include <vector>

#include "core/context.h"
#include "core/util_compare.h"
#include "eval/eval.h"

namespace vorano::multistart {

namespace {

// The floor below which two objectives of one distinct minimum may differ.
constexpr double kLeastSaveTol = 1e-4;

// |a - b| over n values; a missing point is infinitely far.
double distance(const double *a, const double *b, int32_t n)
{
    if (a == nullptr || b == nullptr) return std::numeric_limits<double>::infinity();
    // The result is scale times the root of sum: differences 3 and 4 give scale 3 and sum 1, then
    // scale 4 and sum 1.5625, hence 4 * 1.25 = 5. Equal points leave scale at 0 and return 0.
    double scale = 0.0, sum = 1.0;
    // Scaled accumulation as the norm kernel does, so that large bounds
    // do not overflow the square.
    for (int32_t i = 0; i < n; ++i) {
        const double d = std::fabs(a[i] - b[i]);
        if (d == 0.0) continue;
        if (scale < d) {
            sum = 1.0 + sum * (scale / d) * (scale / d);
            scale = d;
        } else {
            sum += (d / scale) * (d / scale);
        }
    }
    return scale * std::sqrt(sum);
}

}  // namespace

int32_t cluster_update_period(const VR_context *vc)
{
    const auto period = static_cast<int32_t>(std::floor(0.1 * vc->opt.ms_maxsolves));
    return std::clamp<int32_t>(period, 10, 20);
}

void multistartCluster::updateRadius(int32_t successful_solves)
{
    const int32_t r = rejections;
    // With a period of 10, 6 rejections halve the radius and 1 to 5 shrink it by a tenth. None
    // multiplies it by 10 up to 50 successful solves and leaves it alone after that.
    if (r > 0.5 * update_period)
        radius *= 0.5;
    else if (r == 0) {
        if (successful_solves <= 5 * update_period) radius *= 10.0;
    } else {
        radius *= 0.9;
    }
    rejections = 0;
}

double multistartTerminate::getMissingMassRatio() const
{
    const auto k = static_cast<double>(labels.size());
    return k > 0 ? singletons / k : 1.0;
}

double multistartTerminate::getExpectedNonobservedSize() const
{
    const auto k = static_cast<double>(labels.size());
    if (k <= 1) return 1.0;
    // Failures enter both sides and pull the estimate towards 1: 2 minima in 10 labels give 0.2,
    // with 10 failures 12 / 20 = 0.6.
    return (distinct_minima + failed_solves) / (failed_solves + k);
}

multistartPopulationData::multistartPopulationData(VR_context *vc, int32_t update_period) : context(vc)
{
    cluster.update_period = update_period;
}

void multistartPopulationData::addSolveInfoToPopulation(double objective, double /*feas_error*/, int return_code,
                                                        const double *start_point, const double *final_point,
                                                        int rejected_points)
{
    if (return_code != 0) {
        terminate.failed_solves += 1;
        return;
    }
    // The objective must be in place before updateTerminateData runs, which reads it at the index
    // of the new label.
    objectives.push_back(objective);
    start_points.push_back(start_point);
    final_points.push_back(final_point);
    successful_solves += 1;
    updateTerminateData();
    solves_since_update += 1;
    cluster.rejections += rejected_points;
}

void multistartPopulationData::updateTerminateData()
{
    std::vector<int32_t> &labels = terminate.labels;
    std::vector<int32_t> &counts = terminate.counts;
    const size_t k = labels.size();
    labels.push_back(-1);
    counts.push_back(1);
    const double tol = std::max(context->opt.ms_savetol, kLeastSaveTol);
    for (size_t i = 0; i < k; ++i) {
        if (labels[i] >= 0 && equalFloatsLarge(objectives[i], objectives[k], tol)) {
            labels[k] = labels[i];
            break;
        }
    }
    // A new minimum still has label -1 here, matches no earlier entry and keeps count 1.
    // Objectives 5, 5, 9 end with labels 0, 0, 1, counts 2, 2, 1 and one singleton.
    for (size_t i = 0; i < k; ++i) {
        if (labels[i] != labels[k]) continue;
        counts[k] += 1;
        counts[i] += 1;
    }
    if (labels[k] < 0) labels[k] = terminate.distinct_minima++;
    terminate.singletons = static_cast<int32_t>(std::count(counts.begin(), counts.end(), 1));
}

void multistartPopulationData::updateSLClusterData()
{
    if (cluster.radius <= 0.0 && successful_solves > 0) {
        // A missing point gives DBL_MAX and not the infinity of distance(), because halving can
        // still shrink a finite radius.
        const double d = start_points.back() != nullptr && final_points.back() != nullptr
                             ? distance(start_points.back(), final_points.back(), context->num_vars)
                             : DBL_MAX;
        // The floor keeps the radius positive when a solve ended where it started; a radius of 0
        // would read as not set.
        cluster.radius = std::max(d, 0.1 * std::sqrt(static_cast<double>(context->num_vars)));
    }
    if (cluster.radius > 0.0 && successful_solves > 0 && solves_since_update >= cluster.update_period) {
        cluster.updateRadius(successful_solves);
        solves_since_update = 0;
    }
}

void multistartPopulationData::applySLClustering(const double *x, bool *reject, VR_context *evaluator) const
{
    *reject = false;
    const int32_t n = context->num_vars;
    std::vector<double> constraints, gradient, jacobian;
    for (int32_t i = 0; i < successful_solves; ++i) {
        if (distance(start_points[i], x, n) <= cluster.radius) {
            *reject = true;
            return;
        }
        if (distance(final_points[i], x, n) > cluster.radius) continue;
        // The arrays are made at the first evaluation. Their extra element keeps them non-empty
        // without constraints, so this test is true just once.
        if (constraints.empty()) {
            constraints.assign(static_cast<size_t>(std::max(evaluator->num_cons, 0)) + 1, 0.0);
            gradient.assign(static_cast<size_t>(std::max(evaluator->num_vars, 0)) + 1, 0.0);
            jacobian.assign(static_cast<size_t>(std::max<int64_t>(evaluator->jac_nnz, 0)) + 1, 0.0);
        }
        double f = 0.0;
        const int rc = callbackForFC(evaluator, 1, x, nullptr, &f, constraints.data(), gradient.data(), jacobian.data(),
                                     nullptr, nullptr, evaluator->user_params);
        if (rc != 0 || std::isnan(f)) continue;
        const bool worse = context->obj_goal == 0 ? objectives[i] < f : f < objectives[i];
        if (worse) {
            *reject = true;
            return;
        }
    }
}

double multistartPopulationData::setTerminationTol() const
{
    if (context->opt.ms_terminaterule_tol > 0.0) return context->opt.ms_terminaterule_tol;
    const double v = static_cast<double>(context->num_vars) + context->num_cons;
    // 10 variables and constraints give 0.316, cut to 0.2; 100 give 0.141; 10000 give 0.02, raised
    // to 0.05. The guard keeps v = 0 out of the logarithm and the division.
    const double rule = v > 1.0 ? std::sqrt(std::log10(v) / v) : 0.0;
    return std::max(0.05, std::min(0.2, rule));
}

bool multistartPopulationData::terminationRuleHolds() const
{
    // Without failures, 20 solves that found 2 minima, one of them once, give 0.1 + 0.05 = 0.15,
    // which meets a tolerance of 0.2.
    return setTerminationTol() >= terminate.getExpectedNonobservedSize() + terminate.getMissingMassRatio();
}

}  // namespace vorano::multistart
