// What the files of the {0,1/2}-Chvatal-Gomory separator share: the
// integer system, its reduction modulo 2 (the parity problem), the
// weakening programme, cuts from row combinations, the odd-cycle search and
// the tabu search.
//
// A {0,1/2} cut is half the sum of a set of rows (each divided by its
// greatest common divisor, at-least rows negated) whose odd coefficients
// are made even by adding variable bounds (weakening), with the odd
// right-hand side rounded down. x violates it exactly when the slack of
// the chosen rows plus the slack of the added bounds is below 1; the
// violation is then (1 - that total) / 2.
//
// Combined rows are summed in 64-bit integers; a cut whose terms or
// right-hand side leave the 32-bit range is dropped. The arrays of the
// parity problem and the results come from the instance's allocator (out
// of memory unwinds, -503); the graphs, the search state and the cut lists
// live in standard containers (std::bad_alloc, which the caller's trap
// turns into -503 as well).
#pragma once

#include <cstdint>
#include <random>
#include <vector>

#include "cuts/knapsack_internal.h"

struct VR_context;

// The integer system handed to the separator: rows in compressed form.
struct ZhIlp {
    int m = 0, n = 0, nnz = 0;
    const int *beg = nullptr, *cnt = nullptr, *ind = nullptr, *val = nullptr;
    const int *lb = nullptr, *ub = nullptr, *rhs = nullptr;
    const char *sense = nullptr;  // 'L' at most, 'G' at least, 'E' equal
    const double *x = nullptr;
};

// Weakening kinds of a variable.
enum : short { kZhWeakNone = -1, kZhWeakEven = 0, kZhWeakOdd = 1, kZhWeakBoth = 2 };

// The system modulo 2 at the point.
struct ZhParity {
    int m = 0, n = 0, num_odd = 0;
    CutsArray<int32_t> mtbeg, mtcnt, mtind;  // odd columns of each kept row
    CutsArray<int16_t> mrhs;                 // parity of rhs / gcd, fixed odd columns folded in
    CutsArray<double> slack;                 // rhs - a x (negated for 'G')
    CutsArray<int16_t> row_to_delete;
    CutsArray<int16_t> col_to_delete;        // fixed at a bound
    CutsArray<int32_t> gcd;
    CutsArray<int16_t> possible_weak;        // kZhWeak*
    CutsArray<int16_t> type_even_weak, type_odd_weak;  // 0 lower, 1 upper
    CutsArray<double> loss_even_weak, loss_odd_weak, min_loss_by_weak;
    const double *xstar = nullptr;
};

// A weakening: per variable, the bound added (0 lower, 1 upper).
struct ZhWeak {
    std::vector<int32_t> var;
    std::vector<int16_t> type;
};

// A cut sum cval x <= crhs (sense always 'L') with the rows combined.
struct ZhCut {
    std::vector<int32_t> constr_list;
    std::vector<int32_t> cind, cval;
    int32_t crhs = 0;
    char csense = 'L';
    double violation = 0.0;  // cval x - crhs
};
using ZhCutList = std::vector<ZhCut>;

constexpr int kZhMostCuts = 100;
constexpr double kZhSlackLimit = 0.9999;
constexpr double kZhLeastViolation = 0.0011;

// Builds the parity problem of ilp into *p. Returns 0, or 1 when x
// violates a row (slack below -1e-6, or above 1e-6 on an equality).
int get_parity_ilp(VR_context *vc, const ZhIlp &ilp, ZhParity *p);

// The cheapest weakening of `count` variables (in the order given) that
// leaves the right-hand side of parity rhs_parity even (kind 0) or odd
// (kind 1), starting from `slack`. Returns 0 only an even result, 1 only
// odd, 2 both, -1 none; the totals go to *even_loss and *odd_loss, the
// weakenings to *even / *odd when not null. odd_only skips the even
// result; prune stops at -1 once both totals exceed 0.9999 and builds only
// results of total at most 0.9999.
short best_weakening(int count, const int32_t *vars, short rhs_parity, double *even_loss, double *odd_loss,
                     double slack, ZhWeak *even, ZhWeak *odd, bool odd_only, bool prune, const ZhParity &p);

// A combined row (64-bit sums) over the n variables.
struct ZhRow {
    std::vector<int64_t> coef;
    int64_t rhs = 0;
};

// The sum of the listed rows, each divided by its gcd and negated when
// 'G'. With check_slack, returns false (row untouched) when the rows'
// slacks add up to more than 0.9999.
bool get_ori_cut_coef(int count, const int32_t *rows, ZhRow *row, bool check_slack, const ZhParity &p,
                      const ZhIlp &ilp);

// Turns the combined row into the best {0,1/2} cut in place. Returns 1
// with *violation the expected violation, 0 when it gives no violated
// cut, -1 when the weakening leaves an odd coefficient or an even
// right-hand side (*error set). prune as in best_weakening.
int best_cut(ZhRow *row, double *violation, bool prune, short *error, const ZhParity &p, const ZhIlp &ilp);

// The cut of a finished combined row (its nonzero terms in increasing
// variable order), with its violation computed at x. False when a term or
// the right-hand side leaves the 32-bit range.
bool zhMakeCut(const ZhRow &row, const std::vector<int32_t> &rows, const ZhIlp &ilp, ZhCut *cut);
// Appends the cut unless the list holds an equal one (same terms and
// right-hand side). Returns true when appended.
bool zhAppendCut(ZhCutList *list, ZhCut &&cut);

// Stage 2: shortest odd cycles in the separation graph, one cut per cycle
// of weight below 1 that is violated by more than 0.0011.
ZhCutList basic_separation(VR_context *vc, const ZhParity &p, const ZhIlp &ilp);

// Counters of one tabu search, for inspection.
struct ZhTabuStats {
    int iterations = 0;
    int restarts = 0;
};
// Stage 3: the tabu search over row combinations, drawing from rng.
ZhCutList tabu_012(VR_context *vc, const ZhParity &p, const ZhIlp &ilp, std::mt19937_64 &rng,
                   ZhTabuStats *stats = nullptr);

// The prohibition period after an increase (capped at m - 2) and after a
// decrease (never below 3).
int zhIncreasePeriod(int period, int m);
int zhDecreasePeriod(int period);

// The memory of the tabu search: row combinations seen and the iteration
// at which each was last seen, in 10000 chained buckets keyed by the sum
// of the squared row indices.
class ZhHashMemory {
public:
    explicit ZhHashMemory(int m);
    // The iteration at which the combination was last seen, or -1.
    int find(const int16_t *in_rows) const;
    // Records the combination as seen at iteration it.
    void touch(const int16_t *in_rows, int it);
    void clear();

private:
    struct Element {
        std::vector<int16_t> flags;
        int it;
        int next;
    };
    int key(const int16_t *in_rows) const;
    int find_element(const int16_t *in_rows) const;
    int m_;
    std::vector<int> heads_;
    std::vector<Element> elements_;
};

// The reaction of the prohibition period to the current combination, at
// the start of an iteration: seen again within 2m - 2 iterations raises
// the period; otherwise the combination is recorded and, more than
// decrease_gap iterations after the last change, the period falls.
void memory_reaction(int m, int it, ZhHashMemory *memory, const int16_t *in_rows, int *prohib_period,
                     int *last_prohib_period_mod, int decrease_gap);
