// Parallel linear rows: duplicate equalities and one-sided rows that bound
// the same side remain once (the tightest); two one-sided rows that bound
// one scaled expression from opposite sides with one value become a single
// equality. Bounds are compared after the row constants and the fixed
// variables have been moved to the right-hand side.
#include <cfloat>
#include <cmath>
#include <vector>

#include "core/context.h"
#include "core/output.h"
#include "core/util_compare.h"
#include "model/problem_checks.h"
#include "presolve/presolve_arrays.h"
#include "presolve/presolve_driver.h"
#include "presolve/presolve_entries.h"
#include "presolve/presolve_primitives.h"
#include "presolve/presolve_problem.h"
#include "presolve/presolve_record.h"
#include "presolve/presolve_reductions.h"
#include "presolve/presolve_sparse.h"

namespace {

// Coefficients of this size or smaller are not used as divisors in the grouping, so a tiny leading
// entry cannot inflate a ratio; a row whose ref is that small matches no other row.
constexpr double kTinyRef = 1e-6;
// Absolute, not relative, tolerance on the difference of two scaled coefficients or two scaled
// right-hand sides.
constexpr double kSameRatio = 1e-10;
constexpr double kEqualBoundsTol = 2.220446049250313e-16;  // 2^-52
constexpr int32_t kModeDuplicates = 1;
constexpr int32_t kModeImpliedEq = 2;

bool verbose(const VR_context *vc) { return vc->opt.presolve_dbg >= VR_PRESOLVEDBG_VERBOSE; }

}  // namespace

// The outputs are copies indexed by constraint, so the implied bounds themselves stay unshifted.
// kind is -1 for removed rows, free rows and ranges with two different finite bounds. With 2x + 3y
// + 4 <= 10 and x fixed at 1, up becomes 10 - 4 - 2 = 4.
void updateBounds(VR_context *vc, Presolve *ps, double *up, double *lo, int32_t *kind)
{
    const int32_t m = vc->num_cons;
    const double range = vc->opt.bndrange;
    const SparseStorage *R = ps->rowJac;
    for (int32_t i = 0; i < m; ++i) {
        up[i] = vc->con_implied_upbnds[i];
        lo[i] = vc->con_implied_bnds[i];
        kind[i] = -1;
        if (vc->con_removed[i] != 0) continue;
        const double constant = vc->con_constants != nullptr ? vc->con_constants[i] : 0.0;
        if (up[i] < range) {
            // Tested before the constant comes off up: lo is shifted further down, so a later test
            // would compare a shifted bound with an unshifted one.
            if (lo[i] <= -range)
                kind[i] = VRN_BND_UPPER;
            else if (equalFloats(lo[i], up[i], kEqualBoundsTol))
                kind[i] = VRN_BND_EQUAL;
            up[i] -= constant;
        }
        if (lo[i] > -range) {
            if (up[i] >= range) kind[i] = VRN_BND_LOWER;
            lo[i] -= constant;
        }
        for (int64_t p = R->rowRange[i].start; p < R->rowRange[i].end; ++p) {
            const int32_t j = R->indices[p];
            // A variable removed for another reason than fixing has no constant value that could
            // be moved to the right-hand side.
            if (j < 0 || vc->var_removed[j] == 0 || presolveVarFixedKind(vc->var_removed_how[j]) == 0) continue;
            const double shift = R->values[p] * vc->app_xLoPresolve[j];
            // An infinite bound is left alone, so that it goes on reading as infinite.
            if (up[i] < range) up[i] -= shift;
            if (lo[i] > -range) lo[i] -= shift;
        }
    }
}

namespace {

// The candidate rows of one pass in compressed columns over their live
// variables, numbered in order of first appearance.
struct Candidates {
    // conOf turns a candidate number into a constraint index. rowOf holds candidate numbers, not
    // constraint indices; column k takes the slots colStart[k] to colStart[k + 1] - 1 of rowOf and
    // val.
    std::vector<int32_t> conOf;
    std::vector<int64_t> colStart;
    std::vector<int32_t> rowOf;
    std::vector<double> val;
    int32_t nCols = 0;
};

// Works in three sweeps: pick the rows, count the entries of each column, place the entries. c
// must arrive empty, because conOf and nCols are extended and not reset.
void buildCandidates(VR_context *vc, Presolve *ps, bool equalities, Candidates &c)
{
    const int32_t m = vc->num_cons;
    const SparseStorage *R = ps->rowJac;
    for (int32_t i = 0; i < m; ++i) {
        if (vc->con_types[i] != VR_CONTYPE_LINEAR || vc->con_removed[i] != 0) continue;
        const int32_t k = vc->con_struct_types[i];
        if (equalities ? k == VRN_BND_EQUAL : (k == VRN_BND_LOWER || k == VRN_BND_UPPER)) c.conOf.push_back(i);
    }
    std::vector<int32_t> colOf(static_cast<size_t>(vc->num_vars), -1);
    std::vector<int64_t> count;
    for (int32_t con : c.conOf)
        for (int64_t p = R->rowRange[con].start; p < R->rowRange[con].end; ++p) {
            const int32_t j = R->indices[p];
            if (j < 0 || vc->var_removed[j] != 0) continue;
            if (colOf[j] < 0) {
                colOf[j] = c.nCols++;
                count.push_back(0);
            }
            ++count[colOf[j]];
        }
    c.colStart.assign(static_cast<size_t>(c.nCols) + 1, 0);
    // Prefix sums: counts of 2 and 3 give the starts 0, 2 and 5, the last being the total number
    // of entries.
    for (int32_t k = 0; k < c.nCols; ++k) c.colStart[k + 1] = c.colStart[k] + count[k];
    c.rowOf.resize(static_cast<size_t>(c.colStart[c.nCols]));
    c.val.resize(c.rowOf.size());
    // Next free slot of each column; a copy, because colStart has to stay intact for the readers.
    std::vector<int64_t> fill(c.colStart.begin(), c.colStart.end() - 1);
    for (int32_t r = 0; r < static_cast<int32_t>(c.conOf.size()); ++r) {
        const int32_t con = c.conOf[r];
        for (int64_t p = R->rowRange[con].start; p < R->rowRange[con].end; ++p) {
            const int32_t j = R->indices[p];
            // This filter must equal that of the counting sweep, or fill would run out of the
            // slots of its column.
            if (j < 0 || vc->var_removed[j] != 0) continue;
            const int64_t at = fill[colOf[j]]++;
            c.rowOf[at] = r;
            c.val[at] = R->values[p];
        }
    }
}

// The first coefficient of a live variable in row con.
double firstLiveCoef(const VR_context *vc, const SparseStorage *R, int32_t con)
{
    for (int64_t p = R->rowRange[con].start; p < R->rowRange[con].end; ++p) {
        const int32_t j = R->indices[p];
        if (j >= 0 && vc->var_removed[j] == 0) return R->values[p];
    }
    // No live variable is left. Callers have to expect this zero before they divide.
    return 0.0;
}

}  // namespace

// Refines groups column by column. group[r] is 0 for a row not met yet, -1 for a row without a
// partner and positive otherwise; ref[r] is the row's first coefficient. Rows keep a common number
// while they occur in the same columns with the same coefficient / ref. For 2x + 4y and 3x + 6y
// the refs are 2 and 3, and column y gives 4/2 = 6/3 = 2, so they stay together. Returns one more
// than the highest number given, or -1 with *failedCon set when two bounds contradict each other.
int32_t groupDuplicateLinearRows(VR_context *vc, int32_t eqPass, int32_t, int32_t R, int32_t C, const int64_t *colStart,
                                 const int32_t *rowOf, const int32_t *conOf, const double *val, const double *up,
                                 const double *lo, int32_t *group, int32_t mode, const int32_t *kind,
                                 int32_t *failedCon)
{
    std::vector<double> ref(static_cast<size_t>(R), 0.0);
    for (int32_t r = 0; r < R; ++r) group[r] = 0;
    // base is the number for rows that start in the current column, smaller numbers are groups
    // from earlier columns, and next is for the groups split off in this column.
    int32_t base = 1, next = 2;
    auto big = [](double v) { return std::fabs(v) > kTinyRef; };
    for (int32_t c = 0; c < C; ++c) {
        for (int64_t p = colStart[c]; p < colStart[c + 1]; ++p) {
            const int32_t r = rowOf[p];
            const double v = val[p];
            if (group[r] == 0) {
                group[r] = base;
                ref[r] = v;
            } else if (group[r] > 0 && group[r] < base) {
                // Rows already moved in this column carry a number above base and do not get here.
                // Rows of group g without an entry in this column keep g and so part from those
                // that have one.
                const int32_t g = group[r];
                bool matched = false;
                for (int64_t q = p + 1; q < colStart[c + 1]; ++q) {
                    const int32_t s = rowOf[q];
                    const double w = val[q];
                    if (group[s] == g && big(ref[s]) && big(ref[r]) && big(w) && big(v) &&
                        std::fabs(w / ref[s] - v / ref[r]) < kSameRatio) {
                        group[s] = next;
                        matched = true;
                    }
                }
                // Without a partner the row is out for good, since -1 fails the tests in later
                // columns.
                group[r] = matched ? next++ : -1;
            }
        }
        // next is still unused here. Numbers given out in this column lie below the new base and
        // count as old groups from now on.
        base = next;
        next = base + 1;
    }
    // Takes the finite side of a one-sided row, as already shifted by updateBounds.
    auto rhs = [&](int32_t r) {
        const int32_t k = kind[conOf[r]];
        return (k == VRN_BND_EQUAL && eqPass) || k == VRN_BND_UPPER ? up[conOf[r]] : lo[conOf[r]];
    };
    // A negative ref turns a bound round: x + y <= 4 and -x - y >= -3 both limit x + y from above,
    // so they count as the same side.
    auto sameSide = [&](int32_t r, int32_t r2) {
        const int32_t k = kind[conOf[r]], k2 = kind[conOf[r2]];
        if (k == k2) return k == VRN_BND_EQUAL || ref[r] * ref[r2] > 0.0;
        return ((k == VRN_BND_LOWER && k2 == VRN_BND_UPPER) || (k == VRN_BND_UPPER && k2 == VRN_BND_LOWER)) &&
               ref[r] * ref[r2] < 0.0;
    };
    // Whether row r bounds z = row / ref from below.
    auto fromBelow = [&](int32_t r) {
        const int32_t k = kind[conOf[r]];
        return (k == VRN_BND_LOWER && ref[r] > 0.0) || (k == VRN_BND_UPPER && ref[r] < 0.0);
    };
    for (int32_t r = 0; r < R; ++r) {
        // The row has no entry in the columns, so there is nothing to compare.
        if (group[r] == 0) {
            group[r] = -1;
            continue;
        }
        // Second stage: the groups of parallel rows are split again by their bounds. Numbers above
        // base were given out in this stage and are finished.
        if (group[r] <= 0 || group[r] >= base) continue;
        const int32_t g = group[r];
        bool matched = false;
        for (int32_t r2 = r + 1; r2 < R; ++r2) {
            if (group[r2] != g || !big(ref[r]) || !big(ref[r2])) continue;
            const double d = rhs(r2) / ref[r2], e = rhs(r) / ref[r];
            const bool same = sameSide(r, r2);
            if (mode == kModeDuplicates) {
                // Inequalities on the same side are grouped whatever their bounds, because
                // markTightestForDuplicateRows picks the one to keep. Equalities must also agree
                // in the scaled right-hand side, so x + y = 1 and x + y = 2 are not merged.
                const bool equality = kind[conOf[r]] == VRN_BND_EQUAL || kind[conOf[r2]] == VRN_BND_EQUAL;
                if (same && (std::fabs(d - e) < kSameRatio || !equality)) {
                    group[r2] = next;
                    matched = true;
                }
            } else if (!same) {
                const double below = fromBelow(r) ? e : d, above = fromBelow(r) ? d : e;
                // For x + y >= 2 and 2x + 2y <= 3, below is 2 and above is 1.5, so no point
                // satisfies both. A gap smaller than presolve_tol is not reported.
                if (above + vc->opt.presolve_tol <= below) {
                    vrn_printf(vc, "ERROR: Inconsistent constraint bounds deduced from presolve.\n");
                    *failedCon = conOf[r2];
                    return -1;
                }
                // With 2x + 2y <= 4 instead, both ratios are 2 and the two rows pin x + y to 2.
                if (std::fabs(d - e) < kSameRatio) {
                    group[r2] = next;
                    matched = true;
                }
            }
        }
        group[r] = matched ? next++ : -1;
    }
    return next;
}

// Compares bound / first live coefficient within each group. For x + y <= 4 and 2x + 2y <= 6 the
// ratios are 4 and 3; both limit from above, so the smaller wins and the second row is kept. On a
// tie the earlier row stays.
void markTightestForDuplicateRows(VR_context *vc, int32_t R, int32_t nGroups, const int32_t *groupSize,
                                  const int32_t *conOf, const SparseStorage *rows, const int32_t *kind,
                                  const double *up, const double *lo, const int32_t *group, int32_t *keep)
{
    std::vector<int32_t> choice(static_cast<size_t>(nGroups), -1);
    std::vector<double> bestRatio(static_cast<size_t>(nGroups), 0.0);
    for (int32_t r = 0; r < R; ++r) {
        keep[r] = 0;
        const int32_t g = group[r];
        if (g <= 0 || groupSize[g] < 2) continue;
        const int32_t con = conOf[r];
        const double a = firstLiveCoef(vc, rows, con);
        const double b = kind[con] == VRN_BND_LOWER ? lo[con] : up[con];
        const bool below =
            (kind[con] == VRN_BND_LOWER && a >= kTinyRef) || (kind[con] == VRN_BND_UPPER && a <= -kTinyRef);
        const bool above =
            (kind[con] == VRN_BND_LOWER && a <= -kTinyRef) || (kind[con] == VRN_BND_UPPER && a >= kTinyRef);
        // Equality rows leave here, and so do rows whose coefficient is zero or tiny, before the
        // division.
        if (!below && !above) continue;
        const double ratio = b / a;
        if (choice[g] < 0 || (below && ratio > bestRatio[g]) || (above && ratio < bestRatio[g])) {
            choice[g] = r;
            bestRatio[g] = ratio;
        }
    }
    for (int32_t g = 0; g < nGroups; ++g)
        if (choice[g] >= 0) keep[choice[g]] = 1;
}

namespace {

// The candidates, their shifted bounds and groups of one pass. False when
// there is nothing to compare.
struct Pass {
    Candidates c;
    std::vector<double> up, lo;
    std::vector<int32_t> kind, group, size;
    int32_t nGroups = 0;
};

// False also stands for contradictory bounds; the caller tells the cases apart by *failedCon,
// which it sets to -1 beforehand. up, lo and kind are indexed by constraint, group by candidate
// and size by group number.
bool groupPass(VR_context *vc, Presolve *ps, bool equalities, int32_t mode, Pass &pass, int32_t *failedCon)
{
    buildCandidates(vc, ps, equalities, pass.c);
    const int32_t R = static_cast<int32_t>(pass.c.conOf.size());
    // With a single live column in all, the rows merely bound one variable and are not compared.
    if (R < 2 || pass.c.nCols < 2) return false;
    const size_t m = static_cast<size_t>(vc->num_cons);
    pass.up.resize(m);
    pass.lo.resize(m);
    pass.kind.resize(m);
    updateBounds(vc, ps, pass.up.data(), pass.lo.data(), pass.kind.data());
    pass.group.resize(static_cast<size_t>(R));
    pass.nGroups =
        groupDuplicateLinearRows(vc, equalities ? 1 : 0, equalities ? 0 : 1, R, pass.c.nCols, pass.c.colStart.data(),
                                 pass.c.rowOf.data(), pass.c.conOf.data(), pass.c.val.data(), pass.up.data(),
                                 pass.lo.data(), pass.group.data(), mode, pass.kind.data(), failedCon);
    if (pass.nGroups < 0) return false;
    pass.size.assign(static_cast<size_t>(pass.nGroups), 0);
    for (int32_t g : pass.group)
        if (g > 0) ++pass.size[g];
    return true;
}

}  // namespace

// In the equality pass keep stays zero and rows are dropped from the front: a group of 3 shrinks
// to 2, then 1, and the last row survives. In the inequality pass the marked row is passed over
// wherever it stands.
int32_t detectDuplicateLinearRows(VR_context *vc, Presolve *ps, int32_t eqPass, int32_t)
{
    Pass pass;
    int32_t failed = -1;
    if (!groupPass(vc, ps, eqPass != 0, kModeDuplicates, pass, &failed)) return 0;
    const int32_t R = static_cast<int32_t>(pass.c.conOf.size());
    std::vector<int32_t> keep(static_cast<size_t>(R), 0);
    if (eqPass == 0)
        markTightestForDuplicateRows(vc, R, pass.nGroups, pass.size.data(), pass.c.conOf.data(), ps->rowJac,
                                     pass.kind.data(), pass.up.data(), pass.lo.data(), pass.group.data(), keep.data());
    int32_t removed = 0;
    for (int32_t r = 0; r < R; ++r) {
        const int32_t g = pass.group[r];
        if (g <= 0 || pass.size[g] < 2 || keep[r] != 0) continue;
        const int32_t con = pass.c.conOf[r];
        // Sets the flag alone: no operation goes on the stack for a duplicate, in contrast to an
        // implied equality.
        vc->con_removed[con] = 1;
        if (verbose(vc)) vrn_printf(vc, "      ->Removing duplicate constraint %s\n", psConLabel(vc, con).text);
        --pass.size[g];
        ++ps->nDuplicateCons;
        ++removed;
    }
    return removed;
}

int32_t detectDuplicateLinearCons(VR_context *vc, Presolve *ps, int32_t)
{
    if (verbose(vc)) vrn_printf(vc, "  ->Entering duplicate rows check.\n");
    PsTimer timer(vc, PSV_TIMER_DUPLICATES);
    const int32_t eq = detectDuplicateLinearRows(vc, ps, 1, 0);
    if (verbose(vc)) vrn_printf(vc, "    ->Number of duplicate rows (linear equality) removed = %d\n", eq);
    const int32_t ineq = detectDuplicateLinearRows(vc, ps, 0, 1);
    if (verbose(vc)) vrn_printf(vc, "    ->Number of duplicate rows (linear inequality) removed = %d\n", ineq);
    return ineq;
}

// Turns a pair such as 2x + 2y <= 4 and x + y >= 2 into one equality: the first row is dropped,
// its partner gets equal bounds. Returns the number of pairs, or the infeasibility code after the
// failing row has been recorded.
int32_t detectImpliedLinearEqs(VR_context *vc, Presolve *ps)
{
    PsTimer timer(vc, PSV_TIMER_IMPLIED_EQ);
    if (verbose(vc)) vrn_printf(vc, "  ->Entering implied equalities check.\n");
    Pass pass;
    int32_t failed = -1;
    const bool grouped = groupPass(vc, ps, false, kModeImpliedEq, pass, &failed);
    // Must come before the test of grouped, which is false in this case too.
    if (failed >= 0) {
        presolveSetError(ps, PSV_ERROR_CONSTRAINT, failed, VR_RC_INFEAS_CON_BOUNDS, 0.0);
        return VR_RC_INFEAS_CON_BOUNDS;
    }
    if (!grouped) return 0;
    const int32_t R = static_cast<int32_t>(pass.c.conOf.size());
    PSVImpliedEq_destruct(ps->impliedEq);
    ps->impliedEq = nullptr;
    // R entries suffice, as each pair uses up two candidates.
    psFresh(vc, ps->impliedEq, R);
    int32_t made = 0;
    for (int32_t r = 0; r < R; ++r) {
        const int32_t g = pass.group[r];
        if (g <= 0 || pass.size[g] < 2) continue;
        int32_t k = -1;
        for (int32_t s = 0; s < R && k < 0; ++s)
            if (s != r && pass.group[s] == g) k = s;
        if (k < 0) continue;
        const int32_t dropped = pass.c.conOf[r], kept = pass.c.conOf[k];
        if (verbose(vc))
            vrn_printf(vc, "    ->Grouping implied equality: drop %s, set %s as equality\n",
                       psConLabel(vc, dropped).text, psConLabel(vc, kept).text);
        presolveRemoveConstraint(vc, dropped, CON_REMOVED_IMPLIED_EQ);
        vc->con_removed_how[kept] = CON_MADE_EQUALITY;
        // Copies the unshifted implied bound, not the one in pass, because updateBounds takes off
        // constants and fixed variables anew at each call.
        if (pass.kind[kept] == VRN_BND_LOWER)
            vc->con_implied_upbnds[kept] = vc->con_implied_bnds[kept];
        else
            vc->con_implied_bnds[kept] = vc->con_implied_upbnds[kept];
        // Both rows leave the group, so neither can be paired a second time.
        pass.size[g] -= 2;
        pass.group[r] = pass.group[k] = -1;
        // With 2x + 2y dropped and x + y kept, a is 2, b is 1 and the stored ratio is 0.5: a
        // multiplier of the kept row counts half on the dropped one.
        const double a = firstLiveCoef(vc, ps->rowJac, dropped), b = firstLiveCoef(vc, ps->rowJac, kept);
        PSVImpliedEq &e = ps->impliedEq[made];
        e = PSVImpliedEq{dropped,
                         kept,
                         pass.kind[dropped],
                         pass.kind[kept],
                         a * b >= 0.0 ? 1 : 0,
                         a != 0.0 ? std::fabs(b / a) : 1.0};
        // made advances even when the stack refuses the entry, while nImpliedEq counts the
        // accepted ones.
        if (PSVStackAddOperation(ps->stack, PSV_IMPLIED_EQ, made, &e) == 0) {
            ++ps->nImpliedEq;
        } else if (verbose(vc)) {
            vrn_printf(vc, "    !ERROR in adding detected implied equalities to the presolve stack");
        }
        ++made;
    }
    if (verbose(vc)) vrn_printf(vc, "    ->Number of implied (linear) equalities = %d\n", made);
    return made;
}

// The equality may carry a multiplier of either sign, but the kept row on its own is one-sided. A
// fitting sign stays; otherwise the multiplier moves to the dropped row. When minimizing with x +
// y >= 2 kept, mu = 3, ratio 0.5 and equal signs, the dropped row gets 1.5 and the kept row 0.
void postProcessImpliedEqs(VR_context *vc, const PSVImpliedEq *e, double *, double *lambda)
{
    const double mu = lambda[e->kept];
    bool fits;
    // Maximizing reverses the admissible signs; a zero multiplier fits both kinds.
    if (vc->obj_goal == VR_OBJGOAL_MAXIMIZE)
        fits = (e->keptKind == VRN_BND_LOWER && mu >= 0.0) || (e->keptKind == VRN_BND_UPPER && mu <= 0.0);
    else
        fits = (e->keptKind == VRN_BND_UPPER && mu >= 0.0) || (e->keptKind == VRN_BND_LOWER && mu <= 0.0);
    if (fits) {
        lambda[e->dropped] = 0.0;
        return;
    }
    lambda[e->dropped] = (e->sameSign == 1 ? mu : -mu) * e->ratio;
    lambda[e->kept] = 0.0;
}
