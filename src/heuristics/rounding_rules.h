// The rounding rules: from a point x of an instance (normally a node
// relaxation's solution) a candidate point in which every integer and
// binary variable holds an integral value and every continuous variable
// keeps its value from x. The four trivial points ignore x.
//
// Rules of the family:
//   - Free functions over the instance and plain arrays: they keep no state,
//     never change x, and never judge their candidate (the caller evaluates
//     it, or fixes its integers and solves the rest).
//   - The instance is read (num_vars, var_types, app_xLoBnds, app_xUpBnds,
//     mip_integer_tol); only the coefficient pass evaluates through it
//     (objective, constraints and first derivatives at x), so callers hand
//     it an instance of their own when they run on a worker thread.
//   - Each result has num_vars values; num_vars 0 gives an empty vector,
//     which callers read as "no candidate". A coefficient pass whose
//     evaluation fails gives no candidate either (an empty vector), rather
//     than a point whose open variables were never set.
//   - Roundings: near(v) is the nearest integer, ties to even, computed
//     with the calling thread's rounding mode set to round-to-nearest just
//     before (and left so); down(v) = floor(v + tol) and up(v) =
//     ceil(v - tol) round with the tolerance tol = mip_integer_tol.
//   - The initial pass of the RoundedPoint rules settles continuous
//     variables (x_i), integers below their rounded lower bound (one unit
//     above floor(x_i + tol), towards the bound, not onto it), above their
//     rounded upper bound (one unit below ceil(x_i - tol)) and integers
//     within tol of an integer; the rule's passes then give the others
//     (the open variables) their values, in index order.
//   - Bounds and values are used as they come (infinite or huge bounds,
//     values outside the bounds); nothing is reported.
#pragma once

#include <vector>

struct VR_context;

namespace vorano {

// The working record of one rule: a candidate value per variable (0.0
// until set) and whether it is final (1) or still open (0).
struct RoundedPoint {
    std::vector<double> values;
    std::vector<unsigned char> rounded;
};

// The initial pass for x.
RoundedPoint make_rounded_point(const VR_context *vc, const double *x);

// Passes over the open variables of a RoundedPoint, in index order; each
// makes final every variable it gives a value.
// near(x_i) when |x_i - near(x_i)| <= threshold (or the difference is NaN).
void round_pass_fractional(const VR_context *vc, const double *x, RoundedPoint &point, double threshold);
// ceil(x_i), and floor(x_i), without tolerance.
void round_pass_up(const VR_context *vc, const double *x, RoundedPoint &point);
void round_pass_down(const VR_context *vc, const double *x, RoundedPoint &point);
// Deterministic alternation: s starts as the sum of the open indices (64
// bits); each open i gets up(x_i) when s is even, down(x_i) when odd, then
// s += i.
void round_pass_random(const VR_context *vc, const double *x, RoundedPoint &point);
// Away from y: |y_i - x_i| < threshold stays open; y_i > x_i gives
// down(x_i), y_i < x_i up(x_i), otherwise (equal, NaN) near(x_i).
void round_pass_line_search(const VR_context *vc, const double *x, const double *y, RoundedPoint &point,
                            double threshold);
// Scores from the rows near their bounds at x (the normalised Jacobian
// coefficients, added for a row at its lower side, taken away at its
// upper side): up(x_k) for a positive score, down(x_k) for a negative one,
// near(x_k) for 0. Evaluates at x through vc; returns 0, or the code of
// the evaluation that failed (the open variables then stay open).
int round_pass_coefficient(VR_context *vc, const double *x, RoundedPoint &point);

// The rules. With L_i = floor(lo_i + tol), U_i = ceil(up_i - tol) for every
// variable: 0 (1) when L_i <= 0 (1) <= U_i, else U_i when U_i is below it,
// else L_i; and L_i, U_i themselves.
std::vector<double> trivial_point_0(const VR_context *vc);
std::vector<double> trivial_point_1(const VR_context *vc);
std::vector<double> trivial_point_lower_bound(const VR_context *vc);
std::vector<double> trivial_point_upper_bound(const VR_context *vc);
// The directional rules take no RoundedPoint: integers below (above) their
// rounded bounds move one unit as in the initial pass, the others get
// floor(x_i) (ceil(x_i)) without tolerance.
std::vector<double> round_point_down(const VR_context *vc, const double *x);
std::vector<double> round_point_up(const VR_context *vc, const double *x);
// Initial pass, then: fractional (1.5, so near() for every open variable);
// coefficient; random; fractional (t) and up; fractional (t) and down;
// fractional (0.2) and coefficient; fractional (0.2) and random.
std::vector<double> round_point_fractional(const VR_context *vc, const double *x);
std::vector<double> round_point_coefficient(VR_context *vc, const double *x);
std::vector<double> round_point_random(const VR_context *vc, const double *x);
std::vector<double> round_point_fractional_up(const VR_context *vc, const double *x, double threshold);
std::vector<double> round_point_fractional_down(const VR_context *vc, const double *x, double threshold);
std::vector<double> round_point_fractional_coefficient(VR_context *vc, const double *x);
std::vector<double> round_point_fractional_random(const VR_context *vc, const double *x);
// Initial pass, then line search from y (threshold 0: nothing stays open);
// and line search (0.4), fractional (0.2), coefficient.
std::vector<double> round_point_line_search(const VR_context *vc, const double *x, const double *y);
std::vector<double> round_point_line_search_fractional_coefficient(VR_context *vc, const double *x, const double *y);

// Which rule node processing serves a rounding tag with ("TRV0" ... "LFCR");
// x is the relaxation point, y the root relaxation's point for the two
// line-search rules. A tag without a rule ("PRDG", "GRDG", any other)
// gives no candidate.
std::vector<double> round_point_by_tag(VR_context *vc, const char *tag, const double *x, const double *y);

}  // namespace vorano
