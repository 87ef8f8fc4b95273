// The steps of the feasibility pump that work on a plain instance: the
// perturbations of a rounded point (flip, restart) and the rows that make
// general integer variables part of the pump's distance.
//
// The pump alternates a rounded point x~ (integral in the integer and
// binary variables) and the solution x* of a continuous subproblem that
// minimises the distance to x~. When the rounding of x* repeats, x~ is
// perturbed:
//   - a variable j (integer or binary by `types`, the user's problem's
//     variable types, n = num_vars of the user's problem) is movable when
//     hi(j) - lo(j) >= 0.5, x~(j) != x*(j), and the unit step towards x*(j)
//     stays within [lo(j), hi(j)]; lo(j) and hi(j) are the bounds and the
//     tightened bounds of the continuous subproblem, rounded inwards with
//     its mip_integer_tol, the tighter of each; x* is the relaxed point
//     (its solution, num_vars of the user's problem);
//   - a move changes x~(j) by one unit towards x*(j);
//   - flip moves the movable binary farthest from x* (the first in index
//     order among equals), or, with no movable binary, the movable general
//     integer farthest from x*; nothing when none is movable;
//   - a restart draws, for each movable variable in index order, rho = u
//     2^-64 - 0.3 from one 64-bit output u of the generator (so rho lies in
//     [-0.3, 0.7)), and moves the variable when |x~(j) - x*(j)| + max(rho,
//     0) > 0.5. Only movable variables draw. The result depends on the
//     generator's state alone.
//
// Distance rows: for every general integer j (type 1; binaries are in the
// pump objective already), two continuous variables p_j, m_j >= 0 and the
// row x_j - p_j + m_j = x~(j), so that minimising p_j + m_j adds
// |x_j - x~(j)| to the distance. The evaluation layer sums the variables
// from the user's num_vars to the wrapper's subproblem num_vars into the
// objective (eval/eval.h), so the wrapper's sizes must count them
// (pump_distance_sizes).
//
// Setters that fail throw std::runtime_error with the message of the call
// that failed; nothing else is thrown.
#pragma once

#include <cstdint>
#include <random>
#include <vector>

struct VR_context;
struct EvalWrapperType;

namespace vorano {

// Whether variable j may move, and its direction (+1 or -1); 0 when not.
int pump_move_direction(const VR_context *continuous, const int32_t *types, const double *relaxed,
                        const std::vector<double> &point, int32_t j);
// Flip: at most one entry of point changes. Returns the moved index, or -1.
int32_t pump_flip(const VR_context *continuous, const int32_t *types, const double *relaxed,
                  std::vector<double> &point);
// Restart: perturbs point in place; returns the number of moves.
int32_t pump_restart(const VR_context *continuous, const int32_t *types, const double *relaxed,
                     std::mt19937_64 &generator, std::vector<double> &point);

// Adds the distance variables and rows of the general integers of `types`
// (n entries) for the rounded point to `continuous`, whose first n
// variables are the user's. Returns the number of general integers.
int32_t add_pump_distance_rows(VR_context *continuous, const int32_t *types, int32_t n,
                               const std::vector<double> &point);
// The wrapper's subproblem sizes after k general integers got their
// distance variables and rows (2k variables, k rows, 3k nonzeros).
void pump_distance_sizes(EvalWrapperType &wrapper, int32_t k);

}  // namespace vorano
