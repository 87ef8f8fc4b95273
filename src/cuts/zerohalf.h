// Zero-half cuts (family 3): {0,1/2}-Chvatal-Gomory cuts, half of a sum of
// integral rows with the odd right-hand side rounded down.
//   - At a node, the rows of the separation row list that are integral in
//     all their data become an integer system that the {0,1/2} separator
//     searches for cuts violated at the node's point (odd cycles, then a
//     tabu search); the cuts go to the node's pool as local cuts.
//   - At the root, single rows of the user's linear constraints whose
//     coefficients are all even and whose right-hand side is odd (after
//     division by their common divisor) give half the row, right-hand side
//     rounded down, to the linear-constraints manager.
// Rows are read net of the constraint's constant, and coefficients that
// are integral within 1e-15 are taken at their nearest integer.
//
// Out of memory unwinds (-503); what was added to the pool or the manager
// before stays.
#pragma once

#include <cstdint>
#include <cstdio>

struct VR_context;
struct MinlpCutPoolType;
struct MinlpLinConsType;
struct SeparationRows;

// Node separation over the row list at x. vc supplies the options, the
// user's variables and the statistics (word 1 of the zero-half record
// counts the cuts added); node allocates. A nonzero no_separation prepares
// the system without searching; a nonzero forced ignores the skip rule.
// multipliers and extra are not read. Returns 0.
int VR_cuts_callback_zero_half(VR_context *vc, VR_context *node, const double *x, const double *multipliers,
                               void *extra, MinlpCutPoolType *pool, int no_separation, SeparationRows *rows,
                               int forced);

// Whether row r of the list enters the node's integer system at x: a
// bound below 1e9 in magnitude on one side, or equal integer parts of the
// two; integral coefficients on integer or binary variables only, each
// with a bound of magnitude at most 1e9; of the rows behind the user's
// constraints only the last 2000; accepted by filterConstraints and
// satisfied at x.
bool zeroHalfRowUsable(VR_context *vc, SeparationRows *rows, int r, const double *x);

// Root derivation from the user's linear constraints of vc whose terms are
// all on integer or binary variables with integral coefficients (the first
// 10000 such rows). jacobian_values holds the coefficient of every Jacobian
// nonzero; debug and debug_file are not read. *examined: rows tried;
// *cuts: rows lc gained (also the zero-half record's root cuts). A
// mixed-integer time limit ends it early with the counts so far.
void CUTSaddZeroHalf(VR_context *vc, const double *jacobian_values, int debug, FILE *debug_file,
                     MinlpLinConsType *lc, int *examined, int *cuts);

// The single-row step of the root derivation for one side of user row
// `row` (side 1 the lower bound, else the upper), whose terms are
// vars/values from starts[k] on (terms_per_row indexed by row). Returns 1
// when a cut went to lc, else 0.
int generateZhCUT(VR_context *vc, MinlpLinConsType *lc, int debug, FILE *debug_file, const int *terms_per_row,
                  const int *vars, const double *values, const int *starts, int side, int row, int k);

// The {0,1/2} separator on the integer system of m rows over n variables
// (row i: cnt[i] terms from beg[i] of ind/val, right-hand side rhs[i],
// sense 'L', 'G' or 'E'; variable bounds lb/ub, a magnitude of 1e9 meaning
// no bound) at the point x. The tabu search draws from a generator seeded
// with `seed`: the same system, point and seed give the same cuts.
// Returns 1 with *ncuts cuts sum cval x <= crhs in compressed rows
// (*cut_terms terms; arrays allocated through vc, released by the caller
// with vrn_free), 0 when there is none, -1 when x violates a row.
int sep_012_cut(VR_context *vc, int m, int n, int terms, const int *beg, const int *cnt, const int *ind,
                const int *val, const int *lb, const int *ub, const int *rhs, const char *sense, const double *x,
                uint64_t seed, int *ncuts, int *cut_terms, int **cbeg, int **ccnt, int **cind, int **cval, int **crhs,
                char **csense);
