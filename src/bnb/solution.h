// A candidate point of the mixed-integer problem, as the tasks of the
// branch and bound and of the multistart find it, with the order that keeps
// the best of them at the head of a solution pool (tasks/solution_pool.h).
//
// Rules of the record:
//   - A solution belongs to the problem of `vc`, the user's instance, also
//     when its values were read from a sub-instance; `vc` is not owned.
//   - It is not changed after construction, except by compute_feasibility;
//     so it is shared between tasks and pools through std::shared_ptr
//     without a lock.
//   - Its objective is always finite. A point whose objective is NaN or
//     infinite, or whose evaluation failed, still makes a solution, but an
//     infeasible one whose objective is the worst finite value in the
//     objective's sense (+DBL_MAX when minimising, -DBL_MAX when
//     maximising): it can never head a pool, and the order below stays a
//     strict weak order.
//   - Order (operator<, true when this one is better): feasible before
//     infeasible; then the better objective (smaller when minimising,
//     larger when maximising, by obj_goal of this solution's vc); at equal
//     objectives the lexicographically smaller point (a proper prefix is
//     smaller; a NaN component ranks after every number). The tag takes no
//     part.
//   - store is the one way a solution reaches the user's instance; only the
//     engine's clock thread and the code after a machine run call it.
#pragma once

#include <string>
#include <vector>

#include "tasks/solution_pool.h"

struct VR_context;

namespace vorano {

class Solution : public treesearch::AbstractSolution {
public:
    // Copies num_vars values of x and num_cons of constraint_values (null:
    // zeros) of vc's problem, keeps the numbers and the tag, then judges
    // feasibility.
    Solution(VR_context *vc, const double *x, const double *constraint_values, double objective,
             double feasibility_error, double optimality_error, double optimality_error_scale, const std::string &tag);
    // From the last solve of `sub`, a sub-instance of vc: objective, point,
    // constraint values, absolute feasibility and optimality errors and the
    // optimality error's scale, read through the public getters; feasibility
    // is judged against vc: the feasibility error is at least the largest
    // violation of vc's variable bounds, whatever bounds sub had. A failing
    // getter throws std::runtime_error
    // "Failed to construct solution (<getter>) (<tag>)".
    Solution(VR_context *vc, VR_context *sub, const std::string &tag);
    // From a point: the objective and constraints are evaluated at x on vc,
    // the feasibility error is the largest bound, constraint and
    // complementarity violation. An evaluation that fails gives an
    // infeasible solution.
    Solution(VR_context *vc, const double *x, const std::string &tag);
    ~Solution() override;

    // Judges `feasible` again: every integer or binary variable within its
    // bounds is within mip_integer_tol of an integer (values outside their
    // bounds are left to the bound test), and the point is feasible within
    // the instance's tolerances. A non-finite objective is never feasible.
    void compute_feasibility();
    // True when this solution is better than `other` (a Solution; anything
    // else throws std::bad_cast).
    bool operator<(const treesearch::AbstractSolution &other) const override;
    // Writes the solution into vc: on a mixed-integer instance the
    // incumbent (have_incumbent, incumbent_obj, incumbent_x), and nothing
    // more unless `final`; on another instance the multistart's
    // ms_feasible_found. Then (final, or not mixed-integer) the final
    // point: obj_value, app_x, con_values, feas_error, opt_error and
    // opt_error_scale. Fails (-503) only by the instance's allocation unwind.
    void store(VR_context *vc, bool final) const;

    VR_context *vc;                         // the user's instance; not owned
    std::vector<double> x;                  // one value per variable
    std::vector<double> constraint_values;  // one value per constraint
    double objective;
    double feasibility_error;       // absolute
    double optimality_error;        // absolute; 0 when not given
    double optimality_error_scale;  // 1 when not given
    bool feasible;                  // integral and feasible for vc's problem
    std::string tag;                // origin, such as "INIT" or "DBG"

private:
    // The point and constraint values, the numbers at 0 (scale 1),
    // infeasible until judged.
    Solution(VR_context *vc, std::vector<double> x, std::vector<double> constraint_values, const std::string &tag);
    // Replaces a non-finite objective by the worst finite one and marks the
    // values undefined.
    void make_objective_finite();

    // False when the evaluation failed or the objective was not finite:
    // the solution then stays infeasible whatever compute_feasibility finds.
    bool values_defined_ = true;
};

// objective(incumbent) - bound, negated when maximising; the largest
// double without an incumbent.
double compute_absolute_gap(const VR_context *vc, const Solution *incumbent, double bound);
// First match: a closed search (bound +infinity when minimising, -infinity
// when maximising) 0; no incumbent +infinity; objective equal to the bound
// 0; an infinite bound +infinity; else the absolute gap over
// max(1, |objective|).
double compute_relative_gap(const VR_context *vc, const Solution *incumbent, double bound);

}  // namespace vorano
