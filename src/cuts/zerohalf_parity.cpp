// The parity problem of the {0,1/2} separator, the weakening programme and
// the turning of a row combination into a cut.
#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <map>
#include <utility>

#include "cuts/zerohalf_internal.h"

namespace {

// Reduces integer rows modulo 2, prices the variable bounds that can repair odd coefficients, and
// turns a chosen sum of rows into a cut. get_parity_ilp has to succeed first, since the later
// steps read the ZhParity it fills. From there a row set passes through get_ori_cut_coef, which
// sums the full rows, best_cut, which weakens the sum with the help of best_weakening and halves
// it, zhMakeCut, which packs it into 32 bits, and zhAppendCut, which keeps the list free of
// duplicates.
constexpr double kFixedTol = 1e-6;
constexpr double kRowTol = 1e-6;
// Marks a parity not reachable so far. Losses only add to it, so it stays above kUnprunedLimit and
// is not reported as a result even without pruning.
constexpr double kNoTotal = 1e9;
constexpr double kUnprunedLimit = 999999999.9999;
// The separator's stand-in for an absent bound: never a bound to weaken by.
constexpr int kAbsentBound = 1000000000;

// Compares with 0 because the remainder takes the sign of v: -3 % 2 is -1, not 1.
bool odd(int64_t v) { return v % 2 != 0; }

// A zero argument returns the other one, so zero coefficients leave the running divisor alone and
// a row of zeros ends at 0.
int64_t euclid(int64_t a, int64_t b)
{
    while (b != 0) {
        const int64_t r = a % b;
        a = b;
        b = r;
    }
    return a;
}

// The weakening of variable j by one bound (type 0 lower, 1 upper): its
// kind follows the bound's parity.
void singleBound(ZhParity *p, int j, int type, int bound, double loss)
{
    // Only the type and loss of the kind found are written, so possible_weak must be consulted
    // before the fields of either parity are used.
    if (!odd(bound)) {
        p->possible_weak.p[j] = kZhWeakEven;
        p->type_even_weak.p[j] = static_cast<int16_t>(type);
        p->loss_even_weak.p[j] = loss;
    } else {
        p->possible_weak.p[j] = kZhWeakOdd;
        p->type_odd_weak.p[j] = static_cast<int16_t>(type);
        p->loss_odd_weak.p[j] = loss;
    }
}

// The kinds of weakening that variable j admits at x.
void classifyVariable(ZhParity *p, int j, int l, int u, double x)
{
    const bool hasUpper = u < kAbsentBound, hasLower = l > -kAbsentBound;
    p->possible_weak.p[j] = kZhWeakNone;
    // At a bound: fixed there, weakened by it at no loss.
    const bool atUpper = hasUpper && x > u - kFixedTol;
    // The upper bound is tested first and therefore wins when both bounds coincide.
    if (atUpper || (hasLower && x < l + kFixedTol)) {
        p->col_to_delete.p[j] = 1;
        p->min_loss_by_weak.p[j] = 0.0;
        singleBound(p, j, atUpper ? 1 : 0, atUpper ? u : l, 0.0);
        return;
    }
    p->col_to_delete.p[j] = 0;
    // An absent bound is never within reach, however close x comes to the
    // stand-in value.
    const double du = u - x, dl = x - l;
    // A bound more than 1 away costs more than the whole slack a violated cut may have, so it is
    // not offered.
    const bool farUp = !hasUpper || du > 1.0, farLow = !hasLower || dl > 1.0;
    p->min_loss_by_weak.p[j] = std::min(du, dl);
    auto single = [&](int type, int bound, double loss) { singleBound(p, j, type, bound, loss); };
    if (farUp && farLow) return;
    if (farUp) {
        single(0, l, dl);
    } else if (farLow) {
        single(1, u, du);
    } else if (odd(l) != odd(u)) {
        // With bounds 0 and 1 and x = 0.4, the even weakening uses the lower bound at loss 0.4 and
        // the odd one the upper bound at loss 0.6.
        p->possible_weak.p[j] = kZhWeakBoth;
        const bool lowerEven = !odd(l);
        p->type_even_weak.p[j] = lowerEven ? 0 : 1;
        p->loss_even_weak.p[j] = lowerEven ? dl : du;
        p->type_odd_weak.p[j] = lowerEven ? 1 : 0;
        p->loss_odd_weak.p[j] = lowerEven ? du : dl;
    } else if (du >= dl) {
        // Bounds of equal parity, both within 1 of x, lie 2 apart with x midway, so either loss is
        // about 1.
        single(0, l, dl);
    } else {
        single(1, u, du);
    }
}

}  // namespace

// After a return of 1 the problem is only partly filled: rows from the violated one onward and
// num_odd are not set by this call.
int get_parity_ilp(VR_context *vc, const ZhIlp &ilp, ZhParity *p)
{
    const int m = ilp.m, n = ilp.n;
    p->m = m;
    p->n = n;
    p->xstar = ilp.x;
    for (auto *a : {&p->mtbeg, &p->mtcnt, &p->gcd}) cutsResize(vc, &a->p, std::max(m, 1));
    cutsResize(vc, &p->mtind.p, std::max(ilp.nnz, 1));
    for (auto *a : {&p->mrhs, &p->row_to_delete}) cutsResize(vc, &a->p, std::max(m, 1));
    cutsResize(vc, &p->slack.p, std::max(m, 1));
    for (auto *a : {&p->col_to_delete, &p->possible_weak, &p->type_even_weak, &p->type_odd_weak})
        cutsResize(vc, &a->p, std::max(n, 1));
    for (auto *a : {&p->loss_even_weak, &p->loss_odd_weak, &p->min_loss_by_weak}) cutsResize(vc, &a->p, std::max(n, 1));

    // Must precede the rows, which look up the fixed columns and their parities while they are
    // reduced.
    for (int j = 0; j < n; ++j) classifyVariable(p, j, ilp.lb[j], ilp.ub[j], ilp.x[j]);

    int next = 0;
    for (int i = 0; i < m; ++i) {
        const int b = ilp.beg[i], c = ilp.cnt[i];
        // The right-hand side takes part in the divisor, so dividing the row stays exact: 2x + 4y
        // <= 6 becomes x + 2y <= 3, with x its only odd column and parity 1.
        int64_t g = std::llabs(static_cast<int64_t>(ilp.rhs[i]));
        double ax = 0.0;
        for (int t = b; t < b + c; ++t) {
            g = euclid(std::llabs(static_cast<int64_t>(ilp.val[t])), g);
            ax += ilp.val[t] * ilp.x[ilp.ind[t]];
        }
        double s = ilp.rhs[i] - ax;
        if (ilp.sense[i] == 'G') s = -s;
        if (s < -kRowTol || (ilp.sense[i] == 'E' && s > kRowTol)) return 1;
        p->slack.p[i] = s;
        p->mtbeg.p[i] = next;
        p->mtcnt.p[i] = 0;
        if (g == 0) {
            // Nothing but zeros: the row carries no information.
            p->gcd.p[i] = 1;
            p->mrhs.p[i] = 0;
            p->row_to_delete.p[i] = 1;
            continue;
        }
        p->gcd.p[i] = static_cast<int32_t>(g);
        // Slacks of combined rows add up and none is below -1e-6, so a row that already exceeds
        // the limit is of no use to the search.
        p->row_to_delete.p[i] = s > kZhSlackLimit ? 1 : 0;
        int16_t parity = odd(ilp.rhs[i] / g) ? 1 : 0;
        for (int t = b; t < b + c; ++t) {
            if (!odd(ilp.val[t] / g)) continue;
            const int j = ilp.ind[t];
            // A fixed column is weakened at no loss, so it leaves the row and flips the parity if
            // its bound is odd: x + 3y <= 4 with y fixed at 1 keeps column x and turns parity 0
            // into 1.
            if (p->col_to_delete.p[j] == 0)
                p->mtind.p[next + p->mtcnt.p[i]++] = j;
            else if (p->possible_weak.p[j] == kZhWeakOdd)
                parity ^= 1;
        }
        p->mrhs.p[i] = parity;
        next += p->mtcnt.p[i];
        if (p->mtcnt.p[i] == 0) p->row_to_delete.p[i] = 1;
    }

    // Rows of the same parity and odd columns: the one of smaller slack
    // stays, the later one on equal slack.
    std::map<std::pair<int16_t, std::vector<int32_t>>, int> seen;
    for (int i = 0; i < m; ++i) {
        if (p->row_to_delete.p[i]) continue;
        // Columns are compared in the order the row lists them, so equal sets in a different order
        // count as different rows.
        std::vector<int32_t> cols(p->mtind.p + p->mtbeg.p[i], p->mtind.p + p->mtbeg.p[i] + p->mtcnt.p[i]);
        auto [it, inserted] = seen.try_emplace({p->mrhs.p[i], std::move(cols)}, i);
        if (inserted) continue;
        const int k = it->second;
        // The map then points to the survivor, against which later rows are measured: of slacks
        // 0.3, 0.1 and 0.1 the third row stays.
        if (p->slack.p[k] > p->slack.p[i] || p->slack.p[k] == p->slack.p[i]) {
            p->row_to_delete.p[k] = 1;
            it->second = i;
        } else {
            p->row_to_delete.p[i] = 1;
        }
    }
    p->num_odd = 0;
    for (int i = 0; i < m; ++i)
        if (!p->row_to_delete.p[i]) p->num_odd += p->mtcnt.p[i];
    return 0;
}

// A dynamic programme over the variables that keeps the least total for each parity of the
// right-hand side. Take parity 1, slack 0, a first variable with losses 0.4 even and 0.6 odd, and
// a second with only 0.3 odd. The totals (even, odd) go from (none, 0) to (0.6, 0.4) to (0.7,
// 0.9). The odd result, 0.9, uses the odd bound of both variables.
short best_weakening(int count, const int32_t *vars, short rhs_parity, double *even_loss, double *odd_loss,
                     double slack, ZhWeak *even, ZhWeak *odd_result, bool odd_only, bool prune, const ZhParity &p)
{
    // Per variable and target parity: the bound used and whether the step
    // flipped the parity (the previous total was of the other parity).
    struct Step {
        // Both arrays are indexed by the parity reached after the step, not the one before it.
        int16_t type[2];
        bool flipped[2];
    };
    std::vector<Step> steps(static_cast<size_t>(count));
    double total[2];
    total[rhs_parity] = slack;
    total[1 - rhs_parity] = kNoTotal;
    const double limit = prune ? kZhSlackLimit : kUnprunedLimit;
    for (int k = 0; k < count; ++k) {
        const int j = vars[k];
        Step &st = steps[static_cast<size_t>(k)];
        const double le = p.loss_even_weak.p[j], lo = p.loss_odd_weak.p[j];
        switch (p.possible_weak.p[j]) {
        case kZhWeakEven:
            total[0] += le;
            total[1] += le;
            st.type[0] = st.type[1] = p.type_even_weak.p[j];
            st.flipped[0] = st.flipped[1] = false;
            break;
        case kZhWeakOdd:
            // An odd bound changes the parity of the right-hand side, so each total moves to the
            // other parity before the loss is added.
            std::swap(total[0], total[1]);
            total[0] += lo;
            total[1] += lo;
            st.type[0] = st.type[1] = p.type_odd_weak.p[j];
            st.flipped[0] = st.flipped[1] = true;
            break;
        case kZhWeakBoth: {
            // On a tie the even weakening wins.
            const double e0 = total[0] + le, e1 = total[1] + lo;
            const double o0 = total[1] + le, o1 = total[0] + lo;
            const bool evenForEven = e0 <= e1, evenForOdd = o0 <= o1;
            st.type[0] = evenForEven ? p.type_even_weak.p[j] : p.type_odd_weak.p[j];
            st.flipped[0] = !evenForEven;
            st.type[1] = evenForOdd ? p.type_even_weak.p[j] : p.type_odd_weak.p[j];
            st.flipped[1] = !evenForOdd;
            // Written only after the four candidates are known, because both new totals depend on
            // both old ones.
            total[0] = evenForEven ? e0 : e1;
            total[1] = evenForOdd ? o0 : o1;
            break;
        }
        default:
            *even_loss = total[0];
            *odd_loss = total[1];
            // A variable without a usable bound would keep its odd coefficient, so no weakening
            // exists; the totals reported are those before it.
            return -1;
        }
        // Losses are not negative, so totals above the limit cannot come back under it.
        if (prune && total[0] > kZhSlackLimit && total[1] > kZhSlackLimit) {
            *even_loss = total[0];
            *odd_loss = total[1];
            return -1;
        }
    }
    *even_loss = total[0];
    *odd_loss = total[1];
    auto trace = [&](int parity, ZhWeak *out) {
        if (out == nullptr) return;
        out->var.assign(vars, vars + count);
        out->type.assign(static_cast<size_t>(count), 0);
        // Runs backwards because a step knows only its own choice; after a flip, the earlier steps
        // are read for the other parity.
        for (int k = count - 1; k >= 0; --k) {
            const Step &st = steps[static_cast<size_t>(k)];
            out->type[static_cast<size_t>(k)] = st.type[parity];
            if (st.flipped[parity]) parity = 1 - parity;
        }
    };
    const bool haveEven = !odd_only && total[0] <= limit;
    const bool haveOdd = total[1] <= limit;
    if (haveEven) trace(0, even);
    if (haveOdd) trace(1, odd_result);
    if (haveEven && haveOdd) return 2;
    if (haveEven) return 0;
    if (haveOdd) return 1;
    return -1;
}

// A 'G' row 2x + 4y >= 6 with divisor 2 enters as -x - 2y <= -3. Rows of zeros were given divisor
// 1, so the divisions are defined for them as well.
bool get_ori_cut_coef(int count, const int32_t *rows, ZhRow *row, bool check_slack, const ZhParity &p,
                      const ZhIlp &ilp)
{
    if (check_slack) {
        double total = 0.0;
        for (int k = 0; k < count; ++k) total += p.slack.p[rows[k]];
        if (total > kZhSlackLimit) return false;
    }
    row->coef.assign(static_cast<size_t>(ilp.n), 0);
    row->rhs = 0;
    for (int k = 0; k < count; ++k) {
        const int i = rows[k];
        const int64_t g = p.gcd.p[i];
        const int64_t sign = ilp.sense[i] == 'G' ? -1 : 1;
        for (int t = ilp.beg[i]; t < ilp.beg[i] + ilp.cnt[i]; ++t)
            row->coef[static_cast<size_t>(ilp.ind[t])] += sign * (ilp.val[t] / g);
        row->rhs += sign * (ilp.rhs[i] / g);
    }
    return true;
}

// On 0 the row is unchanged; on -1 it has been weakened but not halved and must not be used as a
// cut. For 3x + 2y <= 4 with x at most 1 and x = y = 0.8, the slack is 0 and the upper bound of x
// costs 0.2. The weakened row 4x + 2y <= 5 gives 2x + y <= 2, violated by (1 - 0.2) / 2 = 0.4.
int best_cut(ZhRow *row, double *violation, bool prune, short *error, const ZhParity &p, const ZhIlp &ilp)
{
    std::vector<int32_t> oddCols;
    double ax = 0.0;
    for (int j = 0; j < ilp.n; ++j) {
        const int64_t c = row->coef[static_cast<size_t>(j)];
        // The full row is scanned, so odd columns fixed at a bound appear here although the parity
        // rows dropped them; their weakening has loss 0.
        if (odd(c)) oddCols.push_back(j);
        ax += static_cast<double>(c) * ilp.x[j];
    }
    const double s = static_cast<double>(row->rhs) - ax;
    if (s > kZhSlackLimit) return 0;
    double evenTotal = 0.0, oddTotal = 0.0;
    ZhWeak weak;
    const short kind = best_weakening(static_cast<int>(oddCols.size()), oddCols.data(), odd(row->rhs) ? 1 : 0,
                                      &evenTotal, &oddTotal, s, nullptr, &weak, true, prune, p);
    if (kind != 1) return 0;
    *violation = (1.0 - oddTotal) / 2.0;
    for (size_t k = 0; k < weak.var.size(); ++k) {
        const int j = weak.var[k];
        // An upper bound adds x <= u, a lower bound adds -x <= -l; either way the odd coefficient
        // becomes even.
        if (weak.type[k] == 1) {
            row->coef[static_cast<size_t>(j)] += 1;
            row->rhs += ilp.ub[j];
        } else {
            row->coef[static_cast<size_t>(j)] -= 1;
            row->rhs -= ilp.lb[j];
        }
    }
    for (int64_t c : row->coef)
        if (odd(c)) {
            *error = 1;
            return -1;
        }
    if (!odd(row->rhs)) {
        *error = 1;
        return -1;
    }
    // Exact, since the check above found the coefficients even.
    for (int64_t &c : row->coef) c /= 2;
    // Subtracting 1 first rounds down for negative values too: -3 gives -2, where -3 / 2 would
    // give -1.
    row->rhs = (row->rhs - 1) / 2;
    return 1;
}

// When it returns false the cut may be partly filled and should be discarded. The increasing
// variable order gives equal cuts equal vectors, which zhAppendCut relies on.
bool zhMakeCut(const ZhRow &row, const std::vector<int32_t> &rows, const ZhIlp &ilp, ZhCut *cut)
{
    auto fits = [](int64_t v) { return v >= INT32_MIN && v <= INT32_MAX; };
    if (!fits(row.rhs)) return false;
    cut->cind.clear();
    cut->cval.clear();
    double ax = 0.0;
    for (int j = 0; j < ilp.n; ++j) {
        const int64_t c = row.coef[static_cast<size_t>(j)];
        if (c == 0) continue;
        if (!fits(c)) return false;
        cut->cind.push_back(j);
        cut->cval.push_back(static_cast<int32_t>(c));
        ax += static_cast<double>(c) * ilp.x[j];
    }
    cut->crhs = static_cast<int32_t>(row.rhs);
    cut->csense = 'L';
    cut->constr_list = rows;
    cut->violation = ax - static_cast<double>(row.rhs);
    return true;
}

// The rows behind a cut are not compared, so the same inequality reached from other rows is
// dropped and the first one found stays. A rejected cut is not moved from.
bool zhAppendCut(ZhCutList *list, ZhCut &&cut)
{
    for (const ZhCut &c : *list)
        if (c.crhs == cut.crhs && c.csense == cut.csense && c.cind == cut.cind && c.cval == cut.cval) return false;
    list->push_back(std::move(cut));
    return true;
}
