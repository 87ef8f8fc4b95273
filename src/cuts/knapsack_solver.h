// The exact 0-1 knapsack solver of the cover separation: maximise sum p_i x_i
// subject to sum w_i x_i <= c, x_i in {0, 1}, by dynamic programming over a
// core of items around the break item (the COMBO algorithm: partial sorting
// by efficiency, an expanding core with bound tests on the states and on the
// items taken into it, and backtracking of the solution through the last 64
// items added). Profits, weights, sums and bounds are doubles; every
// comparison that steers the search uses a relative tolerance of 1e-10.
//
// The solver reorders the item array in place; every item carries the index
// of the variable it stands for. It keeps no state between calls and prints
// nothing. Its memory comes from the instance it is given: exhaustion
// unwinds with VrnUnwind{-503} (cuts/cuts_alloc.h); an internal
// inconsistency (a full interval stack or state list, a solution that cannot
// be traced back) makes combo_wrapped return -1.
#pragma once

#include <cstdint>

struct VR_context;

struct KnapsackItem {
    double profit;
    double weight;
    int32_t x;    // -1 not set by the solver, 0 left out, 1 packed
    int32_t var;  // variable the item stands for
};

// The optimal total profit truncated toward zero, or -1: for c <= 0, for a
// negative weight or profit, for an answer whose packed weight exceeds c
// (every flag is then 1) and for an internal failure. Items of profit 0 or
// of weight above c get flag 0 and take no part; items of weight 0 get flag
// 1 and their profit counts. With define_solution set every other item gets
// its flag of an optimal packing; without it only the screened ones do.
// lb and ub bound the optimum of the remaining items (ub 0: none known);
// the cover separation passes -1 and 1e10. With relaxation_flag 0 the
// surrogate relaxation would tighten the bound: it is not built, and both
// values solve the same way.
int64_t combo_wrapped(VR_context *vc, KnapsackItem *items, int n, int define_solution, int relaxation_flag,
                      double c, double lb, double ub);

// Sizes of the solver's working blocks; the defaults are what every call of
// combo_wrapped uses (a test passes smaller ones to reach the failure paths).
struct KnapsackLimits {
    int32_t intervals = 200;      // stacked intervals of unsorted items
    int64_t states = 1500000;     // states of the dynamic programming
    int64_t heuristic_states = 10000;  // list size at which the improvement heuristic runs
};
int64_t comboWrappedLimited(VR_context *vc, KnapsackItem *items, int n, int define_solution, double c, double lb,
                            double ub, const KnapsackLimits &limits);
