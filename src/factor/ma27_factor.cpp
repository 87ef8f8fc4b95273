// Numerical factorisation of the MA27 form. The entries are sorted in place
// into rows in pivot order at the end of IW and A; the multifrontal
// elimination then builds the factor from the front of both arrays while a
// stack of contribution blocks lives between the factor and the unconsumed
// input. Pivots are 1x1 or 2x2 blocks chosen by a threshold test (or taken
// in order when the matrix is declared definite). When a front does not fit
// even after the stack is compressed onto the consumed input, the workspace's
// array is grown and the step goes on in the new array.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <type_traits>

#include "core/alloc.h"
#include "core/context.h"
#include "core/output.h"
#include "factor/ma27.h"
#include "factor/ma27_internal.h"
#include "factor/stop_poll.h"

namespace ma27 {
namespace {

long long ll(hslint x) { return static_cast<long long>(x); }

void errorHeader(VR_context *ctx, hslint code)
{
    vrn_printf(ctx, "**** ERROR return from ma27bd() **** INFO(1)=%lld\n", ll(code));
}

// Sorts the entries into rows in pivot order, each row headed by its
// variable negated with the summed diagonal, and moves the M sorted words
// and values to the ends of IW and A. False after error -3 or -4.
bool sortEntries(hslint n, hslint nz, hslint &M, V<double> a, hslint la, const int32_t *irn,
                 const int32_t *icn, V<hslint> iw, hslint liw, V<const hslint> perm,
                 V<hslint> rows, const hslint *icntl, hslint *info, VR_context *ctx)
{
    info[0] = 0;
    info[1] = 0;
    for (hslint q = 1; q <= n; ++q) {
        rows[q] = 1;
        // The last n values of A collect the diagonal sums. The caller has checked that la is at
        // least n + nz, so these places lie above the entries and clearing them loses no input.
        a[la - n + q] = 0.0;
    }
    M = n;
    for (hslint k = 1; k <= nz; ++k) {
        int32_t i = irn[k - 1], j = icn[k - 1];
        if (i < 1 || j < 1 || i > n || j > n) {
            info[0] = VRN_MA27_WARN_IGNORED;
            info[1] += 1;
            if (icntl[1] > 0) {
                if (info[1] == 1)
                    vrn_printf(ctx,
                               "*** WARNING MESSAGE FROM SUBROUTINE MA27BD  *** INFO(1) = %lld",
                               ll(info[0]));
                if (info[1] <= 10)
                    vrn_printf(ctx, "%lldTH NON-ZERO (IN ROW %d AND COLUMN %d) IGNORED\n", ll(k),
                               i, j);
            }
            iw[k] = 0;
        } else if (i == j) {
            a[la - n + i] += a[k];
            iw[k] = 0;
        } else {
            // A negated row index marks an entry not yet placed; ignored and diagonal entries
            // leave 0. The entry counts for whichever of its two variables comes first in pivot
            // order, so it does not matter in which triangle it was given.
            iw[k] = -i;
            ++rows[std::min(perm[i], perm[j])];
            ++M;
        }
    }
    // The space is checked before anything is written beyond the entries.
    if (M > liw) {
        info[0] = VRN_MA27_ERR_LIW;
        info[1] = M;
        return false;
    }
    if (M + n > la) {
        info[0] = VRN_MA27_ERR_LA;
        info[1] = M + n;
        return false;
    }
    // Row ends (one past the last slot); diagonal slots are included only
    // when the rows fit within the entries as they stand.
    const bool withDiagonal = nz >= M || M == n;
    hslint end = 0;
    for (hslint q = 1; q <= n; ++q) {
        end += withDiagonal ? rows[q] : rows[q] - 1;
        rows[q] = end + 1;
    }
    if (M != n) {
        for (hslint k = 1; k <= nz; ++k) {
            if (iw[k] >= 0)
                continue;
            hslint i = -iw[k], j = icn[k - 1];
            double val = a[k];
            iw[k] = 0;
            // Follows one chain of displaced entries: writing slot t may evict an unplaced entry,
            // recognised by its negative word, and that entry is placed next. Its column is still
            // found in ICN at t, as an unplaced entry has not left its original position. A word
            // of 0 ends the chain. Each turn places one entry, so nz turns are enough.
            for (hslint step = 0; step < nz; ++step) {
                hslint r = std::min(perm[i], perm[j]);
                hslint later = perm[i] < perm[j] ? j : i;
                hslint t = --rows[r];
                hslint oldWord = iw[t];
                double oldVal = a[t];
                iw[t] = later;
                a[t] = val;
                if (oldWord >= 0)
                    break;
                i = -oldWord;
                j = icn[t - 1];
                val = oldVal;
            }
        }
    }
    // rows(q) is now the first off-diagonal slot of row q.
    if (!withDiagonal) {
        // Each row gains a slot in front, last row first.
        for (hslint q = n, nextFirst = M - n + 1; q >= 1; --q) {
            // Row q moves up by q places. Working from the last row down, and from high to low
            // within a row, keeps words still to be moved from being overwritten. Example: n = 3
            // in natural order with entries (1,2) and (2,3) gives M = 5; the words 2 and 3 move to
            // places 2 and 4, and the result is -1, 2, -2, 3, -3.
            hslint first = rows[q];
            for (hslint t = nextFirst - 1; t >= first; --t) {
                iw[t + q] = iw[t];
                a[t + q] = a[t];
            }
            nextFirst = first;
            rows[q] = first + q;
        }
    }
    for (hslint v = 1; v <= n; ++v) {
        hslint slot = rows[perm[v]] - 1;
        // The negative word lets the assembly see where a row starts. The slot is at most M <= la
        // - n, so no diagonal sum is overwritten before it is read.
        iw[slot] = -v;
        a[slot] = a[la - n + v];
    }
    std::memmove(&iw[liw - M + 1], &iw[1], static_cast<size_t>(M) * sizeof(hslint));
    std::memmove(&a[la - M + 1], &a[1], static_cast<size_t>(M) * sizeof(double));
    return true;
}

// The packed upper triangle of a front of order f, rows 1..f.
struct Front {
    double *v;
    hslint f;
    // Offset that makes base(r) + c a 0-based index into the triangle packed by rows. For f = 4,
    // base(2) = 2, so (2,2) is at 4, just after the four values of row 1. It holds for c >= r
    // only: operator() swaps its arguments to meet that, and the eliminations keep their columns
    // in range themselves.
    hslint base(hslint r) const { return (r - 1) * (2 * f - r + 2) / 2 - r; }
    double &operator()(hslint r, hslint c) const
    {
        if (r > c)
            std::swap(r, c);
        return v[base(r) + c];
    }
};

struct Counters {
    hslint npiv = 0, neig = 0, ntwo = 0, nblk = 0, ncmpbr = 0, ncmpbi = 0, refSign = 0;
};

// Symmetric interchange of rows and columns i < j of the front, including
// the columns of the pivot rows already chosen, and of their indices.
// Either may be the larger.
void interchange(const Front &F, hslint *rec, hslint i, hslint j)
{
    if (i == j)
        return;
    if (i > j)
        std::swap(i, j);
    // Only the upper triangle is stored, so the swap has three parts; between i and j, row i
    // trades with column j. F(i, j) maps onto itself and stays where it is.
    for (hslint k = 1; k < i; ++k)
        std::swap(F(k, i), F(k, j));
    for (hslint k = i + 1; k < j; ++k)
        std::swap(F(i, k), F(k, j));
    for (hslint k = j + 1; k <= F.f; ++k)
        std::swap(F(i, k), F(j, k));
    std::swap(F(i, i), F(j, j));
    std::swap(rec[i - 1], rec[j - 1]);
}

// Eliminates a 1x1 pivot d at position r in place: the diagonal becomes 1/d, each a(r,j) becomes
// the multiplier -a(r,j)/d, and the trailing triangle is updated. The caller must have ruled out a
// zero pivot. Example: d = 4 and a(r,j) = 2 give the multiplier -0.5 and lower the diagonal of row
// j by 1.
void eliminate1(const Front &F, hslint r, Counters &cnt)
{
    const hslint f = F.f, br = F.base(r);
    vrnFactorPoll((f - r) * (f - r));
    double *v = F.v;
    double inv = 1.0 / v[br + r];
    v[br + r] = inv;
    if (inv < 0.0)
        ++cnt.neig;
    for (hslint j = r + 1; j <= f; ++j) {
        const hslint bj = F.base(j);
        double m = -v[br + j] * inv;
        for (hslint k = j; k <= f; ++k)
            v[bj + k] += m * v[br + k];
        // Stored only after row j is updated, since the first term of that update still needs the
        // old a(r,j). Later rows read only columns beyond j of row r.
        v[br + j] = m;
    }
    ++cnt.npiv;
}

// Eliminates rows r and r + 1 as one block: its inverse replaces the block and two rows of
// multipliers replace the pivot rows. With alpha = gamma = 0 and beta = 2, delta is -4 and the
// inverse has 0 on the diagonal and 0.5 off it. delta is not zero here, because pivotThreshold
// asks for a theta above rmax.
void eliminate2(const Front &F, hslint r, Counters &cnt)
{
    const hslint f = F.f, b0 = F.base(r), b1 = F.base(r + 1);
    vrnFactorPoll(2 * (f - r) * (f - r));
    double *v = F.v;
    double alpha = v[b0 + r], beta = v[b0 + r + 1], gamma = v[b1 + r + 1];
    double delta = alpha * gamma - beta * beta;
    double e11 = gamma / delta, e12 = -beta / delta, e22 = alpha / delta;
    v[b0 + r] = e11;
    v[b0 + r + 1] = e12;
    v[b1 + r + 1] = e22;
    if (delta < 0.0)
        cnt.neig += 1;
    else if (delta > 0.0 && gamma < 0.0)
        cnt.neig += 2;
    for (hslint j = r + 2; j <= f; ++j) {
        const hslint bj = F.base(j);
        double arj = v[b0 + j], ar1j = v[b1 + j];
        double m1 = -(e11 * arj + e12 * ar1j);
        double m2 = -(e12 * arj + e22 * ar1j);
        for (hslint k = j; k <= f; ++k)
            v[bj + k] += m1 * v[b0 + k] + m2 * v[b1 + k];
        v[b0 + j] = m1;
        v[b1 + j] = m2;
    }
    cnt.npiv += 2;
}

// Definite mode: the fully summed rows in order. Returns the pivots taken,
// or -1 after error -5 or -6.
hslint pivotDefinite(const Front &F, hslint s, double u, double tau, Counters &cnt,
                     const hslint *icntl, hslint *info, VR_context *ctx)
{
    for (hslint r = 1; r <= s; ++r) {
        double d = F(r, r);
        hslint ordinal = cnt.npiv + 1;
        if (std::fabs(d) <= tau) {
            info[0] = VRN_MA27_ERR_ZERO_PIVOT;
            info[1] = ordinal;
            return -1;
        }
        hslint sign = d < 0.0 ? -1 : 1;
        if (cnt.refSign == 0) {
            cnt.refSign = sign;
        } else if (sign != cnt.refSign) {
            info[1] = info[0] != VRN_MA27_WARN_SIGN ? 1 : info[1] + 1;
            info[0] = VRN_MA27_WARN_SIGN;
            if (icntl[1] > 0 && info[1] <= 10)
                vrn_printf(ctx,
                           "*** WARNING MESSAGE FROM SUBROUTINE MA27BD  *** INFO(1) = %lld\n"
                           "PIVOT %lld HAS DIFFERENT SIGN FROM THE PREVIOUS ONE)\n",
                           ll(info[0]), ll(ordinal));
            // The comparison is with the previous pivot, so the reference follows the change: the
            // signs +, -, - give one warning, not two. With u < 0 the first change is an error
            // instead.
            cnt.refSign = -cnt.refSign;
            if (u < 0.0) {
                info[0] = VRN_MA27_ERR_SIGN_CHANGE;
                info[1] = ordinal;
                return -1;
            }
        }
        eliminate1(F, r, cnt);
    }
    return s;
}

// Threshold mode: passes over the fully summed rows looking for stable 1x1
// or 2x2 pivots. Returns the pivots taken.
hslint pivotThreshold(const Front &F, hslint *rec, hslint s, double u, double tau, Counters &cnt)
{
    const hslint f = F.f;
    hslint p = 0;
    // A rejected candidate can become acceptable once others are eliminated, so the rows are
    // scanned again until a pass finds nothing. Each pass that leads to another has taken at least
    // one pivot, hence s passes are enough. Rows left over stay behind the p pivots, where the
    // caller takes the contribution block from.
    for (hslint pass = 1; pass <= s && p < s; ++pass) {
        bool found = false;
        hslint i = p + 1;
        while (i <= s) {
            double amax = 0.0;
            hslint jm = 0;
            for (hslint j = i + 1; j <= s; ++j) {
                double x = std::fabs(F(i, j));
                if (x > amax) {
                    amax = x;
                    jm = j;
                }
            }
            // rmax covers all that remains of row i: the fully summed part, the columns beyond s
            // and, through column i, the candidates passed over earlier, which lie at p + 1 .. i -
            // 1.
            double rmax = amax;
            for (hslint j = s + 1; j <= f; ++j)
                rmax = std::max(rmax, std::fabs(F(i, j)));
            for (hslint k = p + 1; k < i; ++k)
                rmax = std::max(rmax, std::fabs(F(k, i)));
            double aii = std::fabs(F(i, i));
            // With u above 0 this keeps each multiplier below 1/u in size. For u = 0.1, rmax = 5
            // and a small tau, a diagonal of 0.6 passes and one of 0.5 does not, as the test is
            // strict.
            if (aii > std::max(tau, u * rmax)) {
                interchange(F, rec, i, p + 1);
                eliminate1(F, p + 1, cnt);
                ++p;
                found = true;
                ++i;
                continue;
            }
            if (amax > tau) {
                double ajj = std::fabs(F(jm, jm));
                double delta = F(i, i) * F(jm, jm) - amax * amax;
                // The largest absolute row sum of the block's inverse is (amax + max(aii, ajj)) /
                // |delta|, so rows smaller than theta keep the multipliers below 1/u. Two zero
                // diagonals with amax = 2 and u = 0.1 give theta = 4 / 0.2 = 20. A zero delta
                // gives theta = 0 and is refused.
                double theta = std::fabs(delta) / (u * (amax + std::max(aii, ajj)));
                double tmax = 0.0;
                for (hslint k = jm + 1; k <= f; ++k)
                    tmax = std::max(tmax, std::fabs(F(jm, k)));
                for (hslint k = p + 1; k < jm; ++k)
                    if (k != i)
                        tmax = std::max(tmax, std::fabs(F(k, jm)));
                if (rmax < theta && tmax < theta) {
                    interchange(F, rec, i, p + 1);
                    interchange(F, rec, jm, p + 2);
                    eliminate2(F, p + 1, cnt);
                    // The negated index marks the first row of a 2x2 block in the record; the
                    // second row's index stays positive.
                    rec[p] = -rec[p];
                    p += 2;
                    ++cnt.ntwo;
                    found = true;
                    i += 2;
                    continue;
                }
            }
            ++i;
        }
        if (!found)
            break;
    }
    return p;
}

// The multifrontal elimination over the steps of the analysis.
class Elimination {
public:
    Elimination(VR_context *ctx, Ma27Workspace *ws, hslint n, hslint M, const hslint *ikeep,
                hslint nsteps, hslint *iw1, hslint *icntl, const double *cntl, hslint *info)
        : ctx_(ctx), ws_(ws), n_(n), M_(M), ikeep_(ikeep), nsteps_(nsteps), iw1_(view(iw1)),
          icntl_(icntl), cntl_(cntl), info_(info)
    {
    }

    // False after error -5 or -6.
    bool run(hslint &maxfrt);

private:
    // The views and lengths are copies of the workspace's fields. Growth changes those, so it must
    // be followed by a refresh, and pointers taken earlier into the grown array must not be used
    // again.
    void refresh()
    {
        iw_ = view(ws_->iw);
        a_ = view(ws_->a);
        liw_ = ws_->liw;
        la_ = ws_->la;
    }
    void compressIW();
    void compressA();
    template <class T>
    hslint grow(T **array, hslint *length, hslint code, hslint kind, hslint required,
                hslint top);
    void growIW(hslint required);
    void growA(hslint required);
    hslint newLength(hslint required) const
    {
        hslint div = ctx_->s.ls_growth_div > 0 ? ctx_->s.ls_growth_div : 4;
        return required + required / div;
    }
    void insert(hslint x, hslint from, hslint &head, hslint &f);

    VR_context *ctx_;
    Ma27Workspace *ws_;
    hslint n_, M_;
    const hslint *ikeep_;
    hslint nsteps_;
    V<hslint> iw1_;
    hslint *icntl_;
    const double *cntl_;
    hslint *info_;
    V<hslint> iw_{};
    V<double> a_{};
    hslint liw_ = 0, la_ = 0;
    // Integer and real stacks [top, bottom] and the unconsumed input.
    hslint iTop_ = 0, iBottom_ = 0, iInput_ = 0, rTop_ = 0, rBottom_ = 0, rInput_ = 0;
    Counters cnt_;
};

// Moves a stack [top, bottom] up onto the consumed input, which starts
// just above `input`; counts a compression when anything moved.
template <class T>
void compressStack(V<T> v, hslint &top, hslint &bottom, hslint input, hslint &count)
{
    if (bottom == input - 1)
        return;
    hslint shift = input - 1 - bottom;
    for (hslint t = bottom; t >= top; --t)
        v[t + shift] = v[t];
    top += shift;
    bottom += shift;
    ++count;
}

void Elimination::compressIW() { compressStack(iw_, iTop_, iBottom_, iInput_, cnt_.ncmpbi); }

void Elimination::compressA() { compressStack(a_, rTop_, rBottom_, rInput_, cnt_.ncmpbr); }

// Growth: the array becomes R + R / ls_growth_div long and the tail from
// the stack top moves to its end; the vacated words are cleared. Returns
// the distance the tail moved.
template <class T>
hslint Elimination::grow(T **array, hslint *length, hslint code, hslint kind, hslint required,
                         hslint top)
{
    // INFO and ICNTL(29..30) describe the growth before the allocation is tried, so they stay as
    // its record if that call does not come back. The kind and the code are reset below once the
    // tail is in place.
    info_[0] = code;
    info_[1] = required;
    icntl_[28] = *length;
    icntl_[29] = kind;
    const hslint old = *length, len = newLength(required);
    if constexpr (std::is_same_v<T, double>)
        vrn_malloc_double(ctx_, array, len);
    else
        vrn_malloc_hslint(ctx_, array, len);
    *length = len;
    // The old words are read through the new pointer, so the allocation call has to keep the
    // contents. The tail from top holds both the stack and the unconsumed input; moving it as a
    // whole keeps their distance, and the callers then add the same shift to all three positions.
    V<T> v = view(*array);
    const hslint shift = len - old;
    for (hslint t = old; t >= top; --t)
        v[t + shift] = v[t];
    for (hslint t = top; t < top + shift; ++t)
        v[t] = T(0);
    icntl_[29] = VRN_MA27_GROWN_NONE;
    info_[0] = VRN_MA27_OK;
    return shift;
}

void Elimination::growIW(hslint required)
{
    hslint shift = grow(&ws_->iw, &ws_->liw, VRN_MA27_ERR_LIW, VRN_MA27_GROWN_IW, required, iTop_);
    refresh();
    iTop_ += shift;
    iBottom_ += shift;
    iInput_ += shift;
}

void Elimination::growA(hslint required)
{
    hslint shift = grow(&ws_->a, &ws_->la, VRN_MA27_ERR_LA, VRN_MA27_GROWN_A, required, rTop_);
    refresh();
    rTop_ += shift;
    rBottom_ += shift;
    rInput_ += shift;
}

// Inserts x into the front list (kept in pivot order through IW1) at the
// first place, searching from `from` (0: the head), where the next variable
// comes later in the order.
void Elimination::insert(hslint x, hslint from, hslint &head, hslint &f)
{
    // The list ends with n + 1 and not with 0, so a nonzero IW1 entry means that the variable is
    // in the front, even for the last one.
    const hslint end = n_ + 1;
    hslint prev = from, next = from == 0 ? head : iw1_[from];
    while (next != end && ikeep_[next - 1] < ikeep_[x - 1]) {
        prev = next;
        next = iw1_[next];
    }
    iw1_[x] = next;
    if (prev == 0)
        head = x;
    else
        iw1_[prev] = x;
    ++f;
}

bool Elimination::run(hslint &maxfrt)
{
    refresh();
    const double u = std::clamp(cntl_[0], -0.5, 0.5), tau = cntl_[2];
    maxfrt = 0;
    for (hslint v = 1; v <= n_; ++v)
        iw1_[v] = 0;
    // IW(1) is kept for the block count, so the records start at q = 2. P is the next free real
    // place. A(P..cleared) is zero whenever a step begins, so a front clears only what lies
    // beyond. assembled counts the variables whose input rows have been taken in.
    hslint q = 2, P = 1, cleared = 0, assembled = 0;
    iBottom_ = liw_ - M_;
    iTop_ = iInput_ = iBottom_ + 1;
    rBottom_ = la_ - M_;
    rTop_ = rInput_ = rBottom_ + 1;
    V<const hslint> perm{ikeep_};

    for (hslint k = 1; k <= nsteps_; ++k) {
        vrnFactorPoll(64);
        const hslint e = ikeep_[n_ + k - 1], na = ikeep_[2 * n_ + k - 1];
        // Symbolic assembly: the front's variables in pivot order.
        hslint head = n_ + 1, f = 0, s = e;
        hslint bpos = iTop_;
        for (hslint b = 0; b < na; ++b) {
            hslint c = iw_[bpos], from = 0;
            for (hslint t = 1; t <= c; ++t) {
                hslint x = iw_[bpos + t];
                if (iw1_[x] != 0)
                    continue;
                insert(x, from, head, f);
                from = x;
                // A variable whose position belongs to an earlier step was left unpivoted there.
                // It is fully summed and counts in s on top of the step's own e. Such variables
                // precede all others in pivot order, so the first s places of the front are the
                // fully summed ones.
                if (perm[x] <= assembled)
                    ++s;
            }
            bpos += c + 1;
        }
        for (hslint r = 0, ip = iInput_; r < e; ++r) {
            hslint v = -iw_[ip++];
            if (iw1_[v] == 0)
                insert(v, 0, head, f);
            for (; ip <= liw_ && iw_[ip] > 0; ++ip)
                if (iw1_[iw_[ip]] == 0)
                    insert(iw_[ip], 0, head, f);
        }
        maxfrt = std::max(maxfrt, f);
        // l is the number of pivots delayed to this front and L the size of their rows: f = 4 and
        // l = 1 give 4. T is the size of the top block, 6 for order 3; without children it is 1,
        // and the front must then end below the stack.
        const hslint l = s - e, L = l * (2 * f - l + 1) / 2;
        const hslint T = na > 0 ? iw_[iTop_] * (iw_[iTop_] + 1) / 2 : 1;

        // Integer space for the index record.
        if (!(q + 1 + f < iTop_)) {
            compressIW();
            if (!(q + 1 + f < iTop_))
                growIW(liw_ + f + q + 2 - iTop_);
        }
        iw_[q] = f;
        iw_[q + 1] = 0;
        for (hslint t = 1, x = head; t <= f; ++t) {
            // IW1 changes here from holding links to holding local positions, so the link is read
            // before it is overwritten.
            hslint next = iw1_[x];
            iw_[q + 1 + t] = x;
            iw1_[x] = t;
            x = next;
        }

        // Real space: the front may reach T - 1 positions into the top block.
        const hslint frontEnd = P + f * (f + 1) / 2 - 1;
        // Counted from the ends, a front element has at least as many places behind it as the
        // stacked value it receives. So if the front ends before the top block does, no unread
        // value is overwritten during assembly. That argument needs matching orders, which delayed
        // variables may lack, so their rows must fit wholly below the stack.
        auto fits = [&] { return P + L <= rTop_ && frontEnd < rTop_ + T - 1; };
        if (!fits()) {
            compressA();
            if (!fits())
                growA(la_ + std::max(P + L, frontEnd - T + 2) - rTop_);
        }
        if (frontEnd > cleared) {
            for (hslint t = cleared + 1; t <= std::min(frontEnd, rTop_ - 1); ++t)
                a_[t] = 0.0;
            cleared = frontEnd;
        }

        // Numerical assembly.
        Front F{&a_[P], f};
        for (hslint b = 0; b < na; ++b) {
            hslint c = iw_[iTop_];
            for (hslint i = 1; i <= c; ++i) {
                hslint x = iw1_[iw_[iTop_ + i]];
                for (hslint j = i; j <= c; ++j) {
                    double val = a_[rTop_];
                    a_[rTop_++] = 0.0;
                    F(x, iw1_[iw_[iTop_ + j]]) += val;
                }
            }
            iTop_ += c + 1;
        }
        for (hslint r = 0; r < e; ++r) {
            hslint v = iw1_[-iw_[iInput_++]];
            F(v, v) += a_[rInput_++];
            for (; iInput_ <= liw_ && iw_[iInput_] > 0; ++iInput_)
                F(v, iw1_[iw_[iInput_]]) += a_[rInput_++];
        }
        assembled += e;
        hslint *rec = &iw_[q + 2];
        // Zero must again mean not listed when the next step begins. This has to come before the
        // pivoting, which may negate indices in the record.
        for (hslint t = 0; t < f; ++t)
            iw1_[rec[t]] = 0;

        // Pivots.
        hslint p = 0;
        if (s > 0) {
            p = u <= 0.0 ? pivotDefinite(F, s, u, tau, cnt_, icntl_, info_, ctx_)
                         : pivotThreshold(F, rec, s, u, tau, cnt_);
            if (p < 0) {
                info_[8] = info_[9] = 0;
                info_[11] = cnt_.ncmpbr;
                info_[12] = cnt_.ncmpbi;
                info_[13] = cnt_.ntwo;
                info_[14] = cnt_.neig;
                return false;
            }
        }

        // Block record.
        hslint first = q + 2;
        if (p > 0)
            ++cnt_.nblk;
        // Two or more pivots are recorded as f, p and the f indices. A single pivot is recorded as
        // -f with the indices moved down over the place of p, so the sign of the first word tells
        // the two forms apart. With p = 0 neither q nor P moves, and the next step overwrites the
        // record.
        if (p >= 2) {
            iw_[q + 1] = p;
            q += f + 2;
        } else if (p == 1) {
            iw_[q] = -f;
            for (hslint t = 0; t < f; ++t)
                iw_[q + 1 + t] = iw_[q + 2 + t];
            first = q + 1;
            q += f + 1;
        }
        P += p * (2 * f - p + 1) / 2;

        // Contribution block onto the stack.
        if (p < f && k < nsteps_) {
            const hslint c = f - p;
            if (first + f + c >= iTop_)
                compressIW();
            if (iTop_ - c - 1 < q) {
                // The block would overwrite the record just written.
                compressIW();
                if (iTop_ - c - 1 < q)
                    growIW(liw_ + q + c + 1 - iTop_);
            }
            const hslint top = iTop_ - c - 1;
            std::memmove(&iw_[top + 1], &iw_[first + p], static_cast<size_t>(c) * sizeof(hslint));
            // Written after the indices have moved, as this place may still have held one of them.
            iw_[top] = c;
            iTop_ = top;
            // The reals need no room test: the front ended below what is left of the stack, so the
            // block can only move up, possibly overlapping itself. dst equals P when the block
            // already touches the stack.
            const hslint size = c * (c + 1) / 2, dst = rTop_ - size, oldEnd = P + size - 1;
            if (dst != P)
                std::memmove(&a_[dst], &a_[P], static_cast<size_t>(size) * sizeof(double));
            rTop_ = dst;
            // Restores the zeros from P on for the next front. The places the block now occupies
            // are not zero, so cleared must drop below the new top.
            for (hslint t = P; t <= std::min(oldEnd, rTop_ - 1); ++t)
                a_[t] = 0.0;
            cleared = std::min(cleared, rTop_ - 1);
        }
    }
    iw_[1] = cnt_.ntwo > 0 ? -cnt_.nblk : cnt_.nblk;
    info_[8] = P - 1;
    info_[9] = q - 1;
    info_[11] = cnt_.ncmpbr;
    info_[12] = cnt_.ncmpbi;
    info_[13] = cnt_.ntwo;
    info_[14] = cnt_.neig;
    if (cnt_.npiv < n_) {
        info_[0] = VRN_MA27_WARN_RANK;
        info_[1] = cnt_.npiv;
    }
    return true;
}

void printEntry(VR_context *ctx, hslint n, hslint nz, const double *a, const int32_t *irn,
                const int32_t *icn, hslint la, hslint liw, const hslint *ikeep, hslint nsteps,
                double u, const hslint *icntl)
{
    vrn_printf(ctx,
               "\n\n Entering ma27bd() n=%lld nz=%lld la=%lld liw=%lld nsteps=%lld u=%e\n",
               ll(n), ll(nz), ll(la), ll(liw), ll(nsteps), u);
    if (nz > 0 && a != nullptr) {
        vrn_printf(ctx, "matrix non-zeros\n");
        for (hslint k = 0; k < listed(icntl, nz, 6); ++k)
            vrn_printf(ctx, "%e %d %d\n", a[k], irn[k], icn[k]);
    }
    hslint k9 = listed(icntl, n, 9);
    printList(ctx, "ikeep(.,1)", ikeep, k9, " %lld");
    hslint kk = std::min(k9, nsteps);
    if (kk <= 0)
        return;
    printList(ctx, "ikeep(.,2)", ikeep + n, kk, " %lld");
    printList(ctx, "ikeep(.,3)", ikeep + 2 * n, kk, " %lld");
}

}  // namespace
}  // namespace ma27

using namespace ma27;

// Returns 0 in every case; the outcome is in INFO(1). A, IW, LA and LIW must belong to the
// workspace, so a growth shows in *LA and *LIW, while the A and IW pointers passed in may no
// longer be valid afterwards. IW1 needs n words and serves first as row pointers, then as the
// front list.
int vrn_ma27bd_(const hslint *N, const hslint *NZ, const int32_t *IRN, const int32_t *ICN,
                double *A, hslint *LA, hslint *IW, hslint *LIW, const hslint *IKEEP,
                const hslint *NSTEPS, hslint *MAXFRT, hslint *IW1, hslint *ICNTL,
                const double *CNTL, hslint *INFO, VR_context *ctx, Ma27Workspace *workspace)
{
    const hslint n = *N, nz = *NZ, nsteps = *NSTEPS;
    INFO[0] = VRN_MA27_OK;
    if (diagnostics(ICNTL))
        printEntry(ctx, n, nz, A, IRN, ICN, *LA, *LIW, IKEEP, nsteps, CNTL[0], ICNTL);
    const bool printErrors = ICNTL[0] > 0;
    auto fail = [&](hslint code) {
        INFO[0] = code;
        if (printErrors)
            errorHeader(ctx, code);
        return printErrors;
    };
    if (n < 1 || n > ICNTL[3]) {
        if (fail(VRN_MA27_ERR_N))
            vrn_printf(ctx, "VALUE OF N OUT OF RANGE ... = %lld\n", ll(n));
        return 0;
    }
    if (nz < 0) {
        if (fail(VRN_MA27_ERR_NZ))
            vrn_printf(ctx, "VALUE OF NZ OUT OF RANGE .. = %lld\n", ll(nz));
        return 0;
    }
    if (*LIW < nz) {
        INFO[1] = nz;
        if (fail(VRN_MA27_ERR_LIW))
            vrn_printf(ctx, "LIW TOO SMALL, MUST BE INCREASED FROM %lld TO AT LEAST %lld\n",
                       ll(*LIW), ll(INFO[1]));
        return 0;
    }
    if (*LA < n + nz) {
        INFO[1] = n + nz;
        if (fail(VRN_MA27_ERR_LA))
            vrn_printf(ctx, "LA TOO SMALL, MUST BE INCREASED FROM %lld TO AT LEAST %lld\n",
                       ll(*LA), ll(INFO[1]));
        return 0;
    }
    if (nsteps < 1 || nsteps > n) {
        if (fail(VRN_MA27_ERR_NSTEPS))
            vrn_printf(ctx, "NSTEPS is out of range\n");
        return 0;
    }
    // The arrays may be replaced by longer ones: they must be the workspace's own.
    if (ctx == nullptr || workspace == nullptr || workspace->iw != IW || workspace->a != A ||
        &workspace->liw != LIW || &workspace->la != LA) {
        INFO[1] = 0;
        if (fail(VRN_MA27_ERR_WORKSPACE))
            vrn_printf(ctx, "WORKSPACE MISSING OR NOT HOLDING A AND IW\n");
        return 0;
    }
    // A growth that was cut short by a failed allocation left its mark;
    // this call starts afresh.
    ICNTL[29] = VRN_MA27_GROWN_NONE;

    hslint M = 0;
    if (!sortEntries(n, nz, M, view(A), *LA, IRN, ICN, view(IW), *LIW, V<const hslint>{IKEEP},
                     view(IW1), ICNTL, INFO, ctx)) {
        if (printErrors) {
            errorHeader(ctx, INFO[0]);
            if (INFO[0] == VRN_MA27_ERR_LIW)
                vrn_printf(ctx, "LIW TOO SMALL, MUST BE INCREASED FROM %lld TO AT LEAST %lld\n",
                           ll(*LIW), ll(INFO[1]));
            else
                vrn_printf(ctx, "LA TOO SMALL, MUST BE INCREASED FROM %lld TO AT LEAST %lld\n",
                           ll(*LA), ll(INFO[1]));
        }
        return 0;
    }
    Elimination elim(ctx, workspace, n, M, IKEEP, nsteps, IW1, ICNTL, CNTL, INFO);
    if (!elim.run(*MAXFRT)) {
        if (printErrors) {
            errorHeader(ctx, INFO[0]);
            if (INFO[0] == VRN_MA27_ERR_ZERO_PIVOT)
                vrn_printf(ctx, "ZERO PIVOT AT STAGE %lld WHEN INPUT MATRIX DECLARED DEFINITE\n",
                           ll(INFO[1]));
            else
                vrn_printf(ctx, "CHANGE IN SIGN OF PIVOT ENCOUNTERED WHEN FACTORING ALLEGEDLY "
                                "DEFINITE MATRIX\n");
        }
        return 0;
    }
    if (INFO[0] == VRN_MA27_WARN_RANK && ICNTL[2] > 0)
        vrn_printf(ctx, "*** warning message from ma27b() ***\ninfo(1) = %lld matrix is singular rank=%lld ",
                   ll(INFO[0]), ll(INFO[1]));
    if (diagnostics(ICNTL)) {
        vrn_printf(ctx,
                   "\n LEAVING MA27BD WITH MAXFRT=%lld INFO(1)=%lld NRLBDU=%lld NIRBDU=%lld "
                   "NCMPBR=%lld NCMPBI=%lld NTWO=%lld IERROR=%lld\n",
                   ll(*MAXFRT), ll(INFO[0]), ll(INFO[8]), ll(INFO[9]), ll(INFO[11]), ll(INFO[12]),
                   ll(INFO[13]), ll(INFO[1]));
        // Reads the arrays through the workspace, because a growth may have replaced the ones
        // passed as A and IW.
        printFactor(ctx, ICNTL, workspace->a, workspace->iw, true);
    }
    return 0;
}
