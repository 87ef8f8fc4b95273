// Small helpers shared by the tasks of the branch and bound and of the
// multistart: the classes of a subproblem's return code, integrality tests
// and measures on a point, the variable-type switch of a relaxation, fixing
// the integer variables, point copies, the number format of the progress
// tables, the default number of multistart solves, random start points and
// the lazy-constraint check after a subproblem solve.
//
// Rules: each function acts on its arguments alone (the instance is read,
// or written where the name says so) and takes no lock. Integrality rounds
// with vr_round, ties to even. A point value outside its variable's bounds
// counts as integral: the bound test judges it. Return codes are named
// VR_RC_*; a code that the classes below do not know is a fault of the
// caller and throws std::logic_error.
#pragma once

#include <cstddef>
#include <memory>
#include <random>
#include <vector>

struct VR_context;

namespace vorano {

class Cut;

// A solve that ended with this code left a usable feasible point: 0,
// -100 to -103 and the feasible limits -400 to -402.
bool is_feasible(int return_code);
// A solve that ended with this code gave a result that may be used (also
// a proof of infeasibility or unboundedness): 0, -100 to -103, -200 to
// -205, -300 and -301. Both throw std::logic_error "Unhandled return code
// after relaxation: '<code>'." for a code outside 0, -100 to -103, -200 to
// -205, -300, -301, -400 to -402, -410 to -412, -500 to -518, -520 to
// -532 and -600.
bool is_valid(int return_code);

// Variable j is integer or binary.
bool is_binary_or_integer(const VR_context *vc, long long j);
// x rounded to the nearest integer, ties to even; sets the calling thread's
// rounding mode to round-to-nearest first.
double vr_round(double x);
// |x_j - vr_round(x_j)| at app_x.
double fractionality(const VR_context *vc, long long j);
// x_j outside [lo_j, up_j], or within mip_integer_tol of an integer (x:
// app_x, or the given point).
bool is_integral(const VR_context *vc, long long j);
bool is_integral(const VR_context *vc, const double *x, long long j);
// Integer or binary variables within their bounds that are not integral.
long long compute_number_of_integer_infeasibilities(const VR_context *vc, const double *x);
long long compute_number_of_integer_infeasibilities(const VR_context *vc);
// Sum of the fractionalities of the variables that count above.
double compute_fractionality(const VR_context *vc, const double *x);
double compute_fractionality(const VR_context *vc);
// a_j == b_j exactly for every integer or binary j (a NaN is unequal; a
// vector too short for j is unequal).
bool integer_equal(VR_context *vc, const std::vector<double> &a, const std::vector<double> &b);
// Integer or binary j: ceil(lo - tol) == floor(up + tol) with tol =
// mip_integer_tol; other j: lo == up.
bool is_fixed(const VR_context *vc, long long j);
// Every variable continuous (a relaxation), and back to the types of the
// mixed-integer problem (mip_var_types). They write vc's var_types.
void set_variables_type_continuous(const VR_context *vc);
void set_variables_type_orig(const VR_context *vc);
// Fixes each integer or binary variable j at x_j (both bounds) and sets
// every x_j as start value, through the public setters; their return codes
// are not read.
void fix_binary_and_integer_variable_bounds(VR_context *vc, const double *x);
// Copies of x[0..n-1] (n = num_vars for the second), empty when x is null.
std::unique_ptr<double[]> copy(VR_context *vc, const double *x, size_t n);
std::unique_ptr<double[]> copy(VR_context *vc, const double *x);
// The number in a progress table: "%#.6g" when 0.1 < |x| < 1e6, else
// "%.5e".
void get_buffer(double x, char (*buffer)[100]);
// ms_maxsolves when above 0, else min(10 num_vars, 100).
long long number_of_multi_start_solves(const VR_context *vc);
// A random start point around x: one value per variable, drawn uniformly
// from the tightened bounds (the bounds when none are tightened) clipped
// to bndrange and narrowed around x_i by ms_maxbndrange and
// ms_startptrange; a variable whose bounds are equal takes its upper bound
// without a draw. Each draw takes one output u of the engine:
// lo + (u 2^-64)(up - lo), kept below up. A window around x_i that misses
// the bounds (x_i far outside them) is not used: the draw takes the clipped
// bounds. The point depends on the engine's state alone.
std::unique_ptr<double[]> generate_initial_point(const VR_context *vc, const double *x, std::mt19937_64 &engine);
// After the caller solved `sub` (a sub-instance of `user`) with return_code:
// true when the point stands. When the code is feasible and `user` has a
// lazy-constraint callback, the callback runs on sub (timed into
// lazy_constraint_time) and sub is prepared again (VR_update; a failure
// throws std::runtime_error "check_lazy_constraints: 'VR_update'; return
// code: <code>."). Each constraint it added becomes a cut of type
// LazyConstraint appended to lazy_constraints, and the answer is false
// (the caller solves again); false too when constraints went away.
bool check_lazy_constraints(VR_context *user, VR_context *sub, int return_code, double &lazy_constraint_time,
                            std::vector<std::shared_ptr<const Cut>> &lazy_constraints);
// The same into a task's dynamic data (VoranoTask::DynamicData, or any
// record with those two members).
template <class DynamicData>
bool check_lazy_constraints(VR_context *user, VR_context *sub, int return_code, DynamicData &data)
{
    return check_lazy_constraints(user, sub, return_code, data.lazy_constraint_time, data.lazy_constraints);
}

}  // namespace vorano

// A copy of the vector's contents, empty when it holds none.
std::unique_ptr<double[]> copy(VR_context *vc, const std::vector<double> &v);
