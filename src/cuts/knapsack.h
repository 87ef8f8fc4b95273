// Knapsack cover cuts (family 2). A linear row whose integer part is a sum
// of binaries is brought into one canonical 0-1 knapsack: sum a_i y_i <= b
// with every a_i > 0, y_i = x_j (flag 0) or 1 - x_j (flag 1, complemented),
// the rest of the row moved into b at its worst case, items in ascending
// weight. From it:
//   - at the root, rows for the linear-constraints manager: one-term rows
//     fixing binaries too heavy for the row, an extended dependent-set cover
//     over all items and a series of suffix covers (no knapsack is solved);
//   - at a node, a most violated cover of the relaxation point found by the
//     exact knapsack solver, lifted up over the other items and one cover
//     item lifted down, handed to the node's pool when violated.
// Every cut is a row sum d_j x_j <= rhs; a term alpha on a complemented
// item becomes -alpha on x_j and alpha leaves the right-hand side.
//
// Out of memory throws VrnUnwind{-503} (cuts/cuts_alloc.h); what was added
// to the manager or the pool before stays.
#pragma once

#include <cstdint>
#include <cstdio>

struct VR_context;
struct MinlpCutPoolType;
struct MinlpLinConsType;
struct SeparationRows;
struct KnapsackItem;

// The canonical knapsack of the row L <= sum coefs[t] x_vars[t] <= U under
// the bounds lower/upper (indexed by variable) and var_types (2 binary);
// bounds at or beyond bndrange are infinite. Returns 0 when the row is no
// knapsack (both sides unbounded once the other terms are moved out), else
// 1 with *count items in item_vars / item_weights / item_flags and the
// capacity *b (times 1 + count 2^-52), or *b = -1 and no items when the row
// cannot be satisfied on its own. The work arrays hold n entries each.
int makeCanonicalKnapsack(const VR_context *vc, int n, const int *vars, const double *coefs, const int *var_types,
                          const double *lower, double L, double U, const double *upper, double *b, int *count,
                          int *item_vars, double *item_weights, int *item_flags, int *status_work,
                          double *weight_work, int *flag_work);

// Root derivation over the user's linear constraints of vc: the fixing rows
// and dependent-set covers of every candidate row (rows with a binary and
// no variable free on both sides, the first 10000) go to lc as family 2.
// jacobian_values holds the coefficient of every Jacobian nonzero. With
// debug 1 the trace lines go to debug_file. *examined: candidate rows;
// *cuts: rows lc gained (also the knapsack record's root cuts). An
// infeasible row prints a warning and ends the derivation; a mixed-integer
// time limit ends it silently.
void CUTSaddKnapsack(VR_context *vc, const double *jacobian_values, int debug, FILE *debug_file,
                     MinlpLinConsType *lc, int *examined, int *cuts);

// The dependent-set covers of n items (ascending weights, capacity b) into
// lc; the work arrays hold n entries each.
void addDepSetCuts_noredcuts(VR_context *vc, int n, const double *weights, const int *vars, const int *flags,
                             int debug, double b, FILE *debug_file, int *row_work, int *column_work,
                             double *value_work, MinlpLinConsType *lc);

// Work arrays of the node derivation, one entry per variable of the options
// instance; made for a separation call and released at its end, on every
// way out. A construction that runs out of memory releases what it made
// before it throws.
struct KnapsackWork {
    int32_t size;
    int32_t *row_vars;
    double *row_coefs;
    int32_t *item_vars;
    double *item_weights;
    int32_t *item_flags;
    int32_t *term_status;
    double *term_weights;
    int32_t *term_flags;
    double *point;  // x with 1 - x_j on complemented item variables
    int32_t *cut_vars[4];   // cover, lifted, final, handed over
    double *cut_coefs[4];
    int32_t *reduced_vars;
    double *reduced_weights;
    int32_t *reduced_cut_vars;
    double *reduced_cut_coefs;
    int32_t *candidate_vars;
    int32_t *candidate_active;
    double *candidate_coefs;
    KnapsackItem *items;
};
void knapsackWorkConstruct(VR_context *vc, KnapsackWork *work, int size);
void knapsackWorkDestroy(KnapsackWork *work);

// Node separation over the linear inequality rows of the node instance
// (below the user's constraint count): skip rule, one cover cut per row at
// most, then the next skip limit. vc supplies options, statistics and the
// variable types; node the rows and bounds. A nonzero caller flag ignores
// the skip rule. Returns 0.
int VR_cuts_callback_knapsack(VR_context *vc, VR_context *node, const double *x, const double *multipliers,
                              void *extra, MinlpCutPoolType *pool, SeparationRows *rows, int caller);
// The cover cut of node row `row` into pool when x violates it by more than
// 0.001. Returns -1 when the row is no knapsack, else 0.
int CUTS_derive_knapsack_covercuts(VR_context *vc, VR_context *node, int row, const double *x, KnapsackWork *work,
                                   MinlpCutPoolType *pool);

// Up-lifting: the cut (m terms, right-hand side rhs) over the knapsack of n
// items with the capacity, extended by every other item whose exact lifting
// coefficient is positive, the best-scoring (x_j alpha_j) first. Writes the
// result to out_*; returns its term count, or -1 when a lifting solve
// failed in a way that leaves the cut unproven (never: a failed solve
// drops the candidate, which keeps the cut valid).
int knapsack_lifting_heuristic(VR_context *node, int n, const int *item_vars, const double *item_weights, int m,
                               double capacity, double rhs, const int *cut_vars, const double *cut_coefs,
                               const double *x, double *out_rhs, int *out_vars, double *out_coefs,
                               KnapsackWork *work);
// Down-lifting step: the cut variable g of largest x_g w_g is fixed at 1,
// the rest lifted up on the reduced knapsack, g lifted back down. Returns
// the term count of the result, or -1 (nothing written) when m <= 0 or the
// knapsack solve that bounds g's coefficient fails: the reduced cut is then
// valid only where g is 1.
int knapsack_separation_algo(VR_context *node, int n, const int *item_vars, const double *item_weights, int m,
                             double capacity, double rhs, const int *cut_vars, const double *cut_coefs,
                             const double *x, double *out_rhs, int *out_vars, double *out_coefs,
                             KnapsackWork *work);
