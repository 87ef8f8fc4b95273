// Estimate of the relative noise of the objective by the difference-table
// method: the objective along a random direction at equally spaced points;
// where the columns of differences agree in size and alternate in sign,
// they show the noise instead of the function's smooth change.
#include <algorithm>
#include <cmath>
#include <cstring>

#include "model/callback_store.h"
#include "model/model.h"
#include "core/output.h"
#include "core/util_misc.h"
#include "core/util_work.h"
#include "linalg/blas_kernels.h"
#include "eval/eval.h"
#include "eval/fdnoise.h"

namespace {

constexpr double kEps = 2.220446049250313e-16;
constexpr double kFirstStep = 1.4901161193847656e-8;
constexpr int kMaxPoints = 20;
constexpr int kMinPoints = 5;
constexpr double kSqrt3 = 1.7320508075688772;
// obj_type of a general nonlinear objective.
constexpr int32_t kGeneralObjective = 0;

enum Status { kFailed = 0, kFound = 1, kVaries = -1 };

// The objective along x + t v, from the records that evaluate it (the last
// such record's value is kept).
struct Line {
    Line(VR_context *vc, const double *x) : vc(vc), x(x), xt(vc, vc->num_vars), c(vc, vc->num_cons) {}
    // 0 or the failure code.
    int operator()(double t, const double *v, double *f)
    {
        const int32_t n = vc->num_vars;
        for (int32_t j = 0; j < n; ++j) xt[j] = x[j] + t * v[j];
        *f = 0.0;
        VRMOD *model = vc->model;
        for (int32_t r = 0; model != nullptr && r < model->num_cb_records; ++r) {
            VRCB *cb = model->cb_records[r];
            if (!cb->evalObj) continue;
            double fr = 0.0;
            const int rc = callbackForFinDiffFC(vc, cb, 0, xt.data(), nullptr, &fr, c.data(), nullptr, nullptr,
                                                nullptr, nullptr, vc->user_params);
            if (rc < 0) return rc;
            *f = fr;
        }
        return 0;
    }
    VR_context *vc;
    const double *x;
    VrnWork<double> xt;
    VrnWork<double> c;
};

// Turns the direction so that a step of s stays within the bounds where it
// can; false when a variable leaves no room.
bool fitDirection(const VR_context *vc, const double *x, double s, double *v)
{
    for (int32_t j = 0; j < vc->num_vars; ++j) {
        const double lo = vc->app_xLoTight != nullptr ? vc->app_xLoTight[j] : vc->app_xLoBnds[j];
        const double up = vc->app_xUpTight != nullptr ? vc->app_xUpTight[j] : vc->app_xUpBnds[j];
        const double plus = x[j] + s * v[j], minus = x[j] - s * v[j];
        if (plus > up && minus >= lo)
            v[j] = -v[j];
        else if (plus < lo && minus < up)
            v[j] = -v[j];
        else if (!(lo < x[j] && x[j] < up && lo <= plus && plus <= up))
            return false;
    }
    return true;
}

// The table of differences: column 0 the values, column k + 1 the
// differences of adjacent entries of column k.
struct Table {
    double t[kMaxPoints][kMaxPoints] = {};
    void add(int i, double f)
    {
        t[i][0] = f;
        for (int k = 0; k < i; ++k) t[i - 1 - k][k + 1] = t[i - k][k] - t[i - 1 - k][k];
    }
};

// The test on k points: kFound with *sigma, kVaries, or kFailed (go on).
Status testTable(const Table &T, int k, double *sigma)
{
    double levels[kMaxPoints] = {};
    int signChanges[kMaxPoints] = {};
    double gamma = 1.0;
    for (int j = 0; j < k; ++j) {
        const int len = k - j;
        double sq = 0.0;
        for (int r = 0; r < len; ++r) sq += T.t[r][j] * T.t[r][j];
        levels[j] = std::sqrt(gamma * sq / len);
        for (int r = 0; r + 1 < len; ++r)
            if (T.t[r][j] * T.t[r + 1][j] < 0.0) ++signChanges[j];
        gamma *= 0.5 * (j + 1) / (2.0 * j + 1.0);
        if (j == 0) {
            double lo = T.t[0][0], hi = T.t[0][0];
            for (int r = 1; r < len; ++r) {
                lo = std::min(lo, T.t[r][0]);
                hi = std::max(hi, T.t[r][0]);
            }
            if ((hi - lo) / std::max(std::fabs(hi), std::fabs(lo)) > 0.1) return kVaries;
        }
    }
    for (int j = 1; j <= k - 4; ++j) {
        const double mn = *std::min_element(levels + j, levels + j + 4);
        const double mx = *std::max_element(levels + j, levels + j + 4);
        if (0.5 * mn > mx - mn && signChanges[j] >= 3) {
            *sigma = levels[j];
            return kFound;
        }
    }
    return kFailed;
}

// Curvature of the objective seen in the table's second differences.
void estimateCurvature(VR_context *vc, const Table &T, int last, double h, double noise)
{
    double sum = 0.0;
    int count = 0;
    for (int j = 0; j <= last - 3; ++j) {
        const double d2 = T.t[j][2], d1a = T.t[j][1], d1b = T.t[j + 1][1];
        const double fa = std::fabs(T.t[j][0]), fb = std::fabs(T.t[j + 1][0]), fc = std::fabs(T.t[j + 2][0]);
        if (std::fabs(d2) > 100.0 * std::max(kEps, noise) && 0.1 * std::max(fa, fb) > std::fabs(d1a) &&
            0.1 * std::max(fb, fc) > std::fabs(d1b)) {
            ++count;
            sum += std::fabs(d2) / (h * h);
        }
    }
    if (count == 0) return;
    double avg = sum / count;
    if (T.t[0][0] > 1.0) avg /= T.t[0][0];
    if (avg > 1.0) vc->s.fd_noise_curvature = avg;
}

int objectiveRecords(const VR_context *vc)
{
    return vc->model != nullptr ? vc->model->num_cb_records : 0;
}

}  // namespace

int estimateNoiseLevel(VR_context *vc, const double *x, int32_t *evalsUsed)
{
    if (vc->is_lsq != 0) return 0;
    if (vc->obj_type != kGeneralObjective) {
        vc->s.fd_noise_level = kEps;
        *evalsUsed = 0;
        return 1;
    }
    const int32_t n = vc->num_vars;
    const int32_t start = vc->num_fc_evals;
    double h = kFirstStep;
    int nf = kMaxPoints;
    Table T;
    int i = 0;
    Status status = kFailed;
    double sigma = 0.0;
    Line line(vc, x);
    VrnWork<double> v(vc, n), v0(vc, n);
    {
        int32_t state = 0;
        for (int32_t j = 0; j < n; ++j) v0[j] = genRanNum(&state);
        const double norm = cdnrm2(vc, n, v0.data(), 1);
        for (int32_t j = 0; j < n; ++j) v0[j] *= norm;
    }
    int last = 0;  // index of the last point in the table
    bool newDirection = true;
    while (true) {
        if (newDirection) {
            std::memcpy(v.data(), v0.data(), static_cast<size_t>(n) * sizeof(double));
            if (!fitDirection(vc, x, 10.0 * h, v.data())) break;
            newDirection = false;
        }
        double f = 0.0;
        if (line(i * h, v.data(), &f) != 0) {
            status = kFailed;
            break;
        }
        T.add(i, f);
        last = i;
        if (i == 1 && std::fabs(T.t[1][0] - T.t[0][0]) < 2.0 * kEps) {
            h *= 50.0;
            if (h > 1.0) break;
            nf -= 1;
            newDirection = true;
            continue;
        }
        if (i + 1 >= kMinPoints) {
            status = testTable(T, i + 1, &sigma);
            if (status == kFound) break;
        }
        if (status == kVaries || i >= 10) {
            h *= 0.01;
            if (h < 1e-15) break;
            nf -= i;
            i = 1;
            status = kFailed;
            newDirection = true;
            continue;
        }
        if (++i >= nf) break;
    }

    const double f0 = T.t[0][0];
    double level = kEps;
    if (status == kFound) {
        double rel = kSqrt3 * sigma;
        if (f0 > 1.0) rel /= f0;
        level = std::max(kEps, rel);
    }
    vc->s.fd_noise_level = level;
    const int records = objectiveRecords(vc);
    if (records > 1) vc->num_fc_evals = start + (vc->num_fc_evals - start) / records;
    *evalsUsed = vc->num_fc_evals - start;
    vc->s.fd_noise_curvature = 1.0;
    if (vc->opt.findiff_estnoise == VR_FINDIFF_ESTNOISE_WITHCURV && last + 1 > 3)
        estimateCurvature(vc, T, last, h, level);
    vc->s.ms_maxsolves_used = vc->num_iters;
    // The iteration-time line belongs to the interior-point debug files;
    // before the first iteration the outcome goes to the log.
    if (vc->opt.debug == VR_DEBUG_PROBLEM && vc->opt.outlev > VR_OUTLEV_NONE && vc->num_iters == 0) {
        if (status == kFound) {
            vrn_printf(vc, "Relative error bound estimation successful for the objective.\n");
            vrn_printf(vc, "Relative error <= %10.4e (curvature factor=%10.4e).\n", level, vc->s.fd_noise_curvature);
        } else {
            vrn_printf(vc, "Relative error bound estimation failed.\n");
        }
    }
    return status;
}
