// The feasibility pump's steps on a plain instance (heuristics/pump_steps.h).
#include "heuristics/pump_steps.h"

#include <cfloat>
#include <cmath>
#include <new>
#include <stdexcept>
#include <string>

#include "core/context.h"
#include "eval/eval.h"
#include "vorano.h"

namespace vorano {

namespace {

// Type values other than 1 and 2 count as continuous. pump_flip uses the same two values as array
// indices, so a new integer kind would have to be handled in both places.
bool is_integer_kind(const int32_t *types, int32_t j) { return types[j] == 1 || types[j] == 2; }

// 2^-64: one 64-bit output as a fraction of the unit interval.
constexpr double kTwoToMinus64 = 5.42101086242752217e-20;

// The message of a failed call while the distance rows are added.
[[noreturn]] void fail(const char *what, const char *function, int32_t j, int rc)
{
    // Memory running out is the caller's to report as such.
    if (rc == VR_RC_OUT_OF_MEMORY) throw std::bad_alloc();
    throw std::runtime_error(std::string("Failed to add Feasibility Pump extra ") + what + "; function: '" + function +
                             "'; variable: '" + std::to_string(j) + "'; vorano_return_code: '" + std::to_string(rc) +
                             "'.'");
}

}  // namespace

int pump_move_direction(const VR_context *continuous, const int32_t *types, const double *relaxed,
                        const std::vector<double> &point, int32_t j)
{
    if (!is_integer_kind(types, j)) return 0;
    const double t = continuous->opt.mip_integer_tol;
    // Before a solve there are no tightened bounds: the bounds stand alone.
    const double *loTight = continuous->app_xLoTight != nullptr ? continuous->app_xLoTight : continuous->app_xLoBnds;
    const double *upTight = continuous->app_xUpTight != nullptr ? continuous->app_xUpTight : continuous->app_xUpBnds;
    // The tolerance absorbs noise in the bounds. With 1e-6, a lower bound of 0.9999995 becomes
    // floor(1.0000005) = 1 instead of 0, and an upper bound of 2.0000005 becomes ceil(1.9999995) =
    // 2 instead of 3.
    const double lo = std::fmax(std::floor(continuous->app_xLoBnds[j] + t), std::floor(loTight[j] + t));
    const double hi = std::fmin(std::ceil(continuous->app_xUpBnds[j] - t), std::ceil(upTight[j] - t));
    const double rounded = point[static_cast<size_t>(j)];
    const double target = relaxed[j];
    // The rounded bounds are whole numbers, so 0.5 separates a fixed variable (difference 0) from
    // one with room for a step. The negated form also returns 0 when the difference is NaN.
    if (!(hi - lo >= 0.5) || rounded == target) return 0;
    if (rounded > target) return rounded - 1.0 >= lo ? -1 : 0;
    return rounded + 1.0 <= hi ? 1 : 0;
}

int32_t pump_flip(const VR_context *continuous, const int32_t *types, const double *relaxed, std::vector<double> &point)
{
    const int32_t n = static_cast<int32_t>(point.size());
    // Slot 0 stays unused, because a continuous variable has direction 0 and is skipped before its
    // type serves as an index.
    int32_t best[3] = {-1, -1, -1};  // by type: general integer (1), binary (2)
    double distance[3] = {-1.0, -1.0, -1.0};
    for (int32_t j = 0; j < n; ++j) {
        if (pump_move_direction(continuous, types, relaxed, point, j) == 0) continue;
        const double d = std::fabs(point[static_cast<size_t>(j)] - relaxed[j]);
        const int32_t kind = types[j];
        // Starting the distances at -1 lets the first movable variable of a kind win, and the
        // strict comparison keeps the lower index on a tie.
        if (d > distance[kind]) {
            distance[kind] = d;
            best[kind] = j;
        }
    }
    // Binaries win whatever the distances: a movable binary 0.3 away is chosen over a general
    // integer 0.9 away.
    const int32_t j = best[2] >= 0 ? best[2] : best[1];
    // The scan changed nothing in the point, so this second call gives the same nonzero direction
    // as the first.
    if (j >= 0) point[static_cast<size_t>(j)] += pump_move_direction(continuous, types, relaxed, point, j);
    return j;
}

int32_t pump_restart(const VR_context *continuous, const int32_t *types, const double *relaxed,
                     std::mt19937_64 &generator, std::vector<double> &point)
{
    int32_t moves = 0;
    const int32_t n = static_cast<int32_t>(point.size());
    for (int32_t j = 0; j < n; ++j) {
        const int direction = pump_move_direction(continuous, types, relaxed, point, j);
        // This test has to precede the draw. A draw for an unmovable variable would shift the
        // random sequence for every variable after it.
        if (direction == 0) continue;
        const double rho = static_cast<double>(generator()) * kTwoToMinus64 - 0.3;
        const double d = std::fabs(point[static_cast<size_t>(j)] - relaxed[j]);
        // A negative rho counts as 0, so a distance above 0.5 moves the variable whatever was
        // drawn. With u = 2^63, rho is 0.2: a distance of 0.4 gives 0.6 and moves, while 0.25
        // gives 0.45 and stays.
        if (d + std::fmax(rho, 0.0) > 0.5) {
            point[static_cast<size_t>(j)] += direction;
            ++moves;
        }
    }
    return moves;
}

int32_t add_pump_distance_rows(VR_context *continuous, const int32_t *types, int32_t n,
                               const std::vector<double> &point)
{
    int32_t k = 0;
    for (int32_t j = 0; j < n; ++j) {
        if (types[j] != 1) continue;
        // Nothing is undone when a later call throws: variables and rows added up to then remain
        // in the instance.
        int p = -1, m = -1, row = -1;
        if (int rc = VR_add_vars(continuous, 1, &p); rc != 0) fail("variable", "VR_add_vars", j, rc);
        if (int rc = VR_add_vars(continuous, 1, &m); rc != 0) fail("variable", "VR_add_vars", j, rc);
        // Without these bounds p and m could fall together without limit while p - m stayed the
        // same, and their sum would no longer measure a distance.
        for (int v : {p, m})
            if (int rc = VR_set_var_lobnd(continuous, v, 0.0); rc != 0)
                fail("variable lower bound", "VR_set_var_lobnd", j, rc);
        if (int rc = VR_add_con(continuous, &row); rc != 0) fail("constraint", "VR_add_con", j, rc);
        const double target = point[static_cast<size_t>(j)];
        // Equal lower and upper bounds make the row an equation. For a rounded value of 3 and x_j
        // = 5 it demands p - m = 2, whose smallest sum is p = 2, m = 0; for x_j = 1 it is p = 0, m
        // = 2.
        if (int rc = VR_set_con_lobnd(continuous, row, target); rc != 0)
            fail("constraint lower bound", "VR_set_con_lobnd", j, rc);
        if (int rc = VR_set_con_upbnd(continuous, row, target); rc != 0)
            fail("constraint upper bound", "VR_set_con_upbnd", j, rc);
        const std::pair<int, double> terms[] = {{j, 1.0}, {p, -1.0}, {m, 1.0}};
        for (const auto &[v, a] : terms)
            if (int rc = VR_add_con_linear_term(continuous, row, v, a); rc != 0)
                fail("constraint term", "VR_add_con_linear_term", j, rc);
        ++k;
    }
    return k;
}

void pump_distance_sizes(EvalWrapperType &wrapper, int32_t k)
{
    // Sizes are computed from the parent's, so repeating the call with the same k changes nothing.
    // With 10 variables, 4 rows and k = 3 they become 16 and 7.
    wrapper.sub_num_vars = wrapper.parent_num_vars + 2 * k;
    wrapper.sub_num_cons = wrapper.parent_num_cons + k;
    // The cast makes the product 64-bit before it is added.
    wrapper.sub_jac_nnz = wrapper.parent_jac_nnz + 3 * static_cast<int64_t>(k);
    // The added rows are linear and bring no second derivatives.
    wrapper.sub_hess_nnz = wrapper.parent_hess_nnz;
}

}  // namespace vorano
