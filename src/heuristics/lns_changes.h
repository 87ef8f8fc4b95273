// The changes the neighbourhood searches make to a fresh copy of the user's
// mixed-integer problem before they solve it as a small sub-MIP:
//   - RENS fixes every integer and binary variable that is already within
//     0.01 of an integer at a relaxation point;
//   - RINS fixes those on which a relaxation point and a reference integer
//     point (the incumbent, or the user's MIP start) agree;
//   - local branching adds one row that keeps the integer variables at a
//     distance of 1 to `radius` from a reference point, with two deviation
//     variables and an equality row for a general integer strictly inside
//     its bounds;
//   - mutation fixes a random half of the integer variables at a solution's
//     values, drawn from a generator seeded with the caller's seed.
// Plus the options each sub-MIP runs with.
//
// Rules of the family:
//   - Free functions over a plain instance and arrays: no engine, no state.
//     `types` are the variable types of the user's problem (0 continuous, 1
//     integer, 2 binary), n values; the instance's own types are not read.
//     Points have n values.
//   - RENS, RINS and mutation write the fixed bounds straight into the
//     instance's bound arrays (app_xLoBnds, app_xUpBnds); the instance is
//     fresh (never solved), so its next solve reads them as they are.
//   - Nearest-integer roundings (RINS, mutation) set the calling thread's
//     rounding mode to round-to-nearest and round ties to even.
//   - Local branching builds its row through the public setters; a refused
//     call throws std::runtime_error with the text of its step (std::
//     bad_alloc when memory ran out). Weights: 1 for a binary, 1/(ub - lb)
//     for a general integer. A variable at its lower bound adds w·(x_j - lb),
//     one at its upper bound w·(ub - x_j): the constant parts go into the
//     row's bounds, so the row measures a distance whatever the bounds are.
//     A general integer whose bounds are equal, or one with an infinite
//     bound (its weight would be infinite or zero), takes no part.
#pragma once

#include <cstdint>
#include <vector>

struct VR_context;

namespace vorano {

// floor(v + 0.01) == ceil(v - 0.01): v is within 0.01 of an integer (RENS).
bool rens_near_integer(double v);
// |v - nearbyint(v)| <= 0.01 (RINS).
bool rins_near_integer(double v);

// RENS: for each integer or binary j whose start value v is near an integer
// lo (rens_near_integer), lower := max(lower, lo), upper := min(upper, lo).
void rens_fix_bounds(VR_context *sub, const int32_t *types, int32_t n, const double *start);
// RINS: for each integer or binary j with rins_near_integer(r_j) and
// nearbyint(reference_j) == nearbyint(r_j), both bounds := that integer.
void rins_fix_bounds(VR_context *sub, const int32_t *types, int32_t n, const double *relaxation,
                     const double *reference);

// What the local-branching construction added.
struct LocalBranchingRow {
    int32_t row = -1;                 // index of the distance row
    double lower = 0.0, upper = 0.0;  // its bounds
    int32_t deviations = 0;           // deviation variables added (two per integer inside its bounds)
};
// Adds the local-branching row around `reference` (n values) to sub,
// with the deviation variables and equality rows, and sets the row's
// bounds to 1 - (constants) and radius - (constants). Binaries always take
// part, general integers when include_integers; tol: mip_integer_tol of the
// user's problem (a reference within tol of a bound is at that bound).
LocalBranchingRow add_local_branching_row(VR_context *sub, const int32_t *types, int32_t n,
                                          const std::vector<double> &reference, long long radius, bool include_integers,
                                          double tol);

// Mutation: one draw of a std::mt19937_64 seeded with `seed` per integer or
// binary variable, in index order; a draw whose lowest bit is 0 fixes the
// variable at nearbyint(x_j). Returns the fixed variables in order.
std::vector<int32_t> mutation_fix_bounds(VR_context *sub, const int32_t *types, int32_t n, const double *x,
                                         unsigned long long seed);

// The options of a sub-MIP, in order, through VR_set_int_param (results
// not read):
//   RENS and RINS: mip_branchrule most fractional, mip_restart off,
//     mip_heuristic_feaspump off, mip_heuristic_misqp off, mip_maxnodes,
//     mip_terminate feasible, mip_rootalg := root_algorithm;
//   local branching and mutation: mip_branchrule most fractional,
//     mip_restart off, mip_clique, mip_knapsack, mip_mir and mip_zerohalf
//     off, mip_heuristic_feaspump off, mip_heuristic_misqp off,
//     mip_heuristic_lns 0, mip_maxnodes.
void set_relaxation_search_options(VR_context *sub, long long max_nodes, int32_t root_algorithm);
void set_improvement_search_options(VR_context *sub, long long max_nodes);

}  // namespace vorano
