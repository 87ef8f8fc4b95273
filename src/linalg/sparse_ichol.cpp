// Limited-memory incomplete Cholesky factorisation with a diagonal shift.
// Arrays count from 1 in the interface; the code indexes them as a[i - 1].
#include "linalg/sparse_ichol.h"

#include <algorithm>
#include <cmath>
#include <utility>

namespace {

// Largest shift tried, in the scaled space where every entry of the matrix is
// at most 1 in magnitude. A shift of n already makes the scaled matrix
// diagonally dominant, for which the incomplete factorisation exists; this
// cap only stops a search that rounding or bad data keeps from succeeding.
constexpr double kMaxShift = 1e20;
constexpr double kDefaultShiftLow = 1e-3;
// The lower bound is divided by this factor, at most twice, while the
// factorisation keeps succeeding at the bound.
constexpr double kShiftReduction = 512.0;
constexpr int kMaxReductions = 3;
// Kept row lists longer than this are sorted by heap sort.
constexpr int kInsertionSortMax = 20;

}  // namespace

int dicfs_(int *pn, int *pnnz, double *a, double *adiag, int64_t *acolptr, int *arowind, double *l,
           double *ldiag, int64_t *lcolptr, int *lrowind, int *p, double *alpha, int *iwa,
           double *wa1, double *wa2)
{
    const int n = *pn;
    const int nnz = *pnnz;
    if (n <= 0)
        return 0;
    if (!std::isfinite(*alpha))
        return -1;
    for (int i = 0; i < n; i++)
        if (!std::isfinite(adiag[i]))
            return -1;
    for (int k = 0; k < nnz; k++)
        if (!std::isfinite(a[k]))
            return -1;

    // Column norms of the whole symmetric matrix.
    for (int i = 0; i < n; i++)
        wa1[i] = adiag[i] * adiag[i];
    for (int j = 1; j <= n; j++)
        for (int64_t ip = acolptr[j - 1]; ip < acolptr[j]; ip++) {
            const int k = arowind[ip - 1];
            const double sq = a[ip - 1] * a[ip - 1];
            wa1[j - 1] += sq;
            wa1[k - 1] += sq;
        }
    for (int i = 0; i < n; i++)
        wa1[i] = std::sqrt(wa1[i]);

    // Symmetric scaling by the inverse square roots of the column norms.
    for (int i = 0; i < n; i++)
        wa2[i] = wa1[i] > 0.0 ? 1.0 / std::sqrt(wa1[i]) : 1.0;

    double alphaLow = *alpha > 0.0 ? *alpha : kDefaultShiftLow;

    // Initial shift: enough to make every scaled diagonal entry non-negative,
    // and at least the lower bound when a shift is needed at all.
    double shift = 0.0;
    for (int i = 0; i < n; i++) {
        if (adiag[i] == 0.0)
            shift = alphaLow;
        else
            shift = std::max(shift, -adiag[i] * wa2[i] * wa2[i]);
    }
    if (shift > 0.0)
        shift = std::max(shift, alphaLow);

    int reductions = 1;
    for (;;) {
        // Scaled, shifted copy of A in L's arrays.
        for (int j = 0; j <= n; j++)
            lcolptr[j] = acolptr[j];
        for (int k = 0; k < nnz; k++)
            lrowind[k] = arowind[k];
        for (int j = 0; j < n; j++)
            ldiag[j] = adiag[j] * wa2[j] * wa2[j] + shift;
        for (int j = 1; j <= n; j++)
            for (int64_t ip = acolptr[j - 1]; ip < acolptr[j]; ip++)
                l[ip - 1] = a[ip - 1] * wa2[j - 1] * wa2[arowind[ip - 1] - 1];

        int info = 0;
        dicf_(pn, pnnz, l, ldiag, lcolptr, lrowind, p, &info, iwa, iwa + n, iwa + 2 * n, wa1);

        if (info < 0) {
            const double next = std::max(2.0 * shift, alphaLow);
            if (!(next <= kMaxShift)) {
                *alpha = shift;
                return -2;
            }
            shift = next;
            continue;
        }
        if (shift == alphaLow && reductions < kMaxReductions) {
            alphaLow /= kShiftReduction;
            shift = alphaLow;
            reductions++;
            continue;
        }
        break;
    }

    // Undo the scaling: L = W^-1 L', W = diag(wa2).
    for (int i = 0; i < n; i++)
        ldiag[i] /= wa2[i];
    bool finite = true;
    for (int i = 0; i < n; i++)
        finite = finite && std::isfinite(ldiag[i]);
    for (int64_t ip = 1; ip < lcolptr[n]; ip++) {
        l[ip - 1] /= wa2[lrowind[ip - 1] - 1];
        finite = finite && std::isfinite(l[ip - 1]);
    }
    *alpha = shift;
    return finite ? 0 : -1;
}

void dicf_(int *pn, int *pnnz, double *a, double *diag, int64_t *colptr, int *rowind, int *pp,
           int *info, int *indr, int *indf, int *list, double *w)
{
    const int n = *pn;
    const int64_t nnz = *pnnz;
    const int64_t pmem = std::max(*pp, 0);
    const int64_t np = static_cast<int64_t>(n) * pmem;

    // Move A to the back of the arrays so that L can grow from the front.
    for (int j = 0; j <= n; j++)
        colptr[j] += np;
    for (int64_t k = nnz; k >= 1; k--) {
        rowind[np + k - 1] = rowind[k - 1];
        a[np + k - 1] = a[k - 1];
    }

    for (int j = 0; j < n; j++) {
        list[j] = 0;
        indf[j] = 0;
        w[j] = 0.0;
    }

    // list[] holds, for each row r, the head of the chain of earlier columns
    // whose current first entry lies in row r; the chain continues through
    // list[column]. A column is linked only after its own row has been
    // processed, so one array serves as heads and links.
    // indf[] likewise serves twice: for a row below the current column it
    // flags that the row is in the column's list; for an earlier column k it
    // holds k's current entry (colptr keeps the column ends).
    int64_t next = 1;  // first free position of L
    for (int j = 1; j <= n; j++) {
        const int64_t isj = colptr[j - 1];
        const int64_t iej = colptr[j] - 1;
        int nlj = 0;
        for (int64_t ip = isj; ip <= iej; ip++) {
            const int i = rowind[ip - 1];
            w[i - 1] = a[ip - 1];
            indr[nlj++] = i;
            indf[i - 1] = 1;
        }
        const int64_t entriesA = iej - isj + 1;

        if (!(diag[j - 1] > 0.0)) {
            *info = -j;
            return;
        }
        diag[j - 1] = std::sqrt(diag[j - 1]);
        colptr[j - 1] = next;  // column j of L starts here

        // Update column j with every earlier column k that has l(j, k).
        int k = list[j - 1];
        while (k != 0) {
            int64_t isk = indf[k - 1];
            const int64_t iek = colptr[k] - 1;
            const double ljk = a[isk - 1];
            const int newk = list[k - 1];
            isk++;
            if (isk < iek) {
                indf[k - 1] = static_cast<int>(isk);
                const int r = rowind[isk - 1];
                list[k - 1] = list[r - 1];
                list[r - 1] = k;
            }
            k = newk;
            for (int64_t ip = isk; ip <= iek; ip++) {
                const int i = rowind[ip - 1];
                if (indf[i - 1] != 0) {
                    w[i - 1] -= ljk * a[ip - 1];
                } else {
                    indf[i - 1] = 1;
                    indr[nlj++] = i;
                    w[i - 1] = -ljk * a[ip - 1];
                }
            }
        }

        for (int t = 0; t < nlj; t++)
            w[indr[t] - 1] /= diag[j - 1];

        // Keep the largest entries: as many as column j of A holds, plus p.
        int q = static_cast<int>(std::min<int64_t>(entriesA + pmem, nlj));
        if (q < nlj) {
            int kth = nlj - q + 1;
            dsel2_(&nlj, w, indr, &kth);
        }
        int *kept = indr + (nlj - q);
        if (q > kInsertionSortMax)
            ihsort_(&q, kept);
        else
            insort_(&q, kept);

        for (int t = 0; t < q; t++) {
            const int i = kept[t];
            a[next + t - 1] = w[i - 1];
            rowind[next + t - 1] = i;
            diag[i - 1] -= w[i - 1] * w[i - 1];
        }
        for (int t = 0; t < nlj; t++)
            indf[indr[t] - 1] = 0;
        if (q >= 2) {
            const int r = kept[0];
            indf[j - 1] = static_cast<int>(next);
            list[j - 1] = list[r - 1];
            list[r - 1] = j;
        }
        next += q;
    }
    colptr[n] = next;
    *info = 0;
}

void dsel2_(int *pn, double *x, int *keys, int *pk)
{
    const int n = *pn;
    const int k = *pk - 1;
    if (n <= 1 || k < 0 || k >= n)
        return;
    auto mag = [&](int pos) { return std::fabs(x[keys[pos] - 1]); };

    int lo = 0, hi = n - 1;
    while (lo < hi) {
        // Partition value: the median magnitude of five spread positions.
        const int span = hi - lo;
        double m5[5] = {mag(lo), mag(lo + span / 4), mag(lo + span / 2), mag(lo + 3 * (span / 4)),
                        mag(hi)};
        for (int s = 1; s < 5; s++)
            for (int t = s; t > 0 && m5[t] < m5[t - 1]; t--)
                std::swap(m5[t], m5[t - 1]);
        const double pivot = m5[2];

        // Three-way partition: [lo, lt) below, [lt, gt] equal, (gt, hi] above.
        // The equal block holds the partition element itself, so every round
        // shrinks the range.
        int lt = lo, i = lo, gt = hi;
        while (i <= gt) {
            const double v = mag(i);
            if (v < pivot)
                std::swap(keys[lt++], keys[i++]);
            else if (v > pivot)
                std::swap(keys[i], keys[gt--]);
            else
                i++;
        }
        if (k < lt)
            hi = lt - 1;
        else if (k > gt)
            lo = gt + 1;
        else
            return;
    }
}

void insort_(int *pn, int *keys)
{
    const int n = *pn;
    for (int s = 1; s < n; s++) {
        const int v = keys[s];
        int t = s;
        for (; t > 0 && keys[t - 1] > v; t--)
            keys[t] = keys[t - 1];
        keys[t] = v;
    }
}

namespace {

void siftDown(int *keys, int root, int end)
{
    for (;;) {
        int child = 2 * root + 1;
        if (child >= end)
            return;
        if (child + 1 < end && keys[child + 1] > keys[child])
            child++;
        if (keys[root] >= keys[child])
            return;
        std::swap(keys[root], keys[child]);
        root = child;
    }
}

}  // namespace

void ihsort_(int *pn, int *keys)
{
    const int n = *pn;
    if (n <= 1)
        return;
    for (int root = n / 2 - 1; root >= 0; root--)
        siftDown(keys, root, n);
    for (int end = n - 1; end > 0; end--) {
        std::swap(keys[0], keys[end]);
        siftDown(keys, 0, end);
    }
}

void dstrsol_(int *pn, double *l, double *ldiag, int64_t *jptr, int *indr, double *r, int *task)
{
    const int n = *pn;
    if (n <= 0)
        return;
    if (*task == 1) {
        for (int j = 1; j <= n; j++) {
            const double t = r[j - 1] / ldiag[j - 1];
            for (int64_t ip = jptr[j - 1]; ip < jptr[j]; ip++)
                r[indr[ip - 1] - 1] -= l[ip - 1] * t;
            r[j - 1] = t;
        }
    } else if (*task == 2) {
        r[n - 1] /= ldiag[n - 1];
        for (int j = n - 1; j >= 1; j--) {
            double s = 0.0;
            for (int64_t ip = jptr[j - 1]; ip < jptr[j]; ip++)
                s += l[ip - 1] * r[indr[ip - 1] - 1];
            r[j - 1] = (r[j - 1] - s) / ldiag[j - 1];
        }
    }
}
