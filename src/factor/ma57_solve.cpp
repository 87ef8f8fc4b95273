// Solve phase of the MA57 form: A X = B with the factors, or one factor of A
// alone (JOB 2: the unit lower triangle, 3: the block diagonal, 4: the
// transposed triangle).
//
// Blocks with more than four pivots whose front is wider than ICNTL(13) are
// gathered into WORK and handled by the dense kernels; the others are worked
// on in place in RHS through their index lists.
#include <algorithm>
#include <cstdlib>

#include "factor/ma57.h"
#include "linalg/blas_kernels.h"

namespace {

// One solve: the factor, the right-hand sides and the work arrays, 0-based
// pointers with 1-based accessors.
struct SolveData {
    VR_context *vc;
    const double *fact;
    const hslint *ifact;
    hslint nrhs;
    double *rhs;
    hslint lrhs;
    double *work;
    hslint lwb;
    hslint *iwork;
    hslint icntl13;

    double F(hslint i) const { return fact[i - 1]; }
    const double *Fp(hslint i) const { return fact + i - 1; }
    hslint I(hslint i) const { return ifact[i - 1]; }
    double &R(hslint var, hslint col) const { return rhs[var - 1 + (col - 1) * lrhs]; }
    double &W(hslint k, hslint col) const { return work[k - 1 + (col - 1) * lwb]; }
    // Absolute variable of entry k (1-based) of the record at p.
    hslint var(hslint p, hslint k) const { return std::llabs(I(p + 1 + k)); }
    bool dense(hslint nrows, hslint ncols) const { return nrows > 4 && ncols > icntl13; }
};

// Offset of the diagonal word of pivot i (1-based) within a packed triangle
// of `nrows` rows.
hslint diagOffset(hslint nrows, hslint i) { return (i - 1) * (nrows + 1) - (i - 1) * i / 2; }

void triangularSolve(const SolveData &s, int trans, hslint nrows, hslint apos, hslint col)
{
    const int n = static_cast<int>(nrows), inc = 1;
    cdtpsv(s.vc, 2, trans, 1, &n, s.Fp(apos), &s.W(1, col), &inc);
}

// Rectangle product: rows NROWS+1..NCOLS of WORK += R * pivot rows (forward),
// or pivot rows += R^T * the other rows (backward); R at FACT(apos) with
// leading dimension NCOLS - NROWS.
void rectangleProduct(const SolveData &s, bool backward, hslint nrows, hslint ncols, hslint apos)
{
    const int m = static_cast<int>(ncols - nrows), k = static_cast<int>(nrows);
    const int ld = m, ldw = static_cast<int>(s.lwb), inc = 1;
    const double one = 1.0;
    double *piv = &s.W(1, 1);
    double *rest = &s.W(nrows + 1, 1);
    if (s.nrhs == 1) {
        if (!backward)
            cdgemv(s.vc, 1, &m, &k, &one, s.Fp(apos), &ld, piv, &inc, &one, rest, &inc);
        else
            cdgemv(s.vc, 2, &m, &k, &one, s.Fp(apos), &ld, rest, &inc, &one, piv, &inc);
        return;
    }
    const int nr = static_cast<int>(s.nrhs);
    if (!backward)
        cdgemm(s.vc, 1, 1, &m, &nr, &k, &one, s.Fp(apos), &ld, piv, &ldw, &one, rest, &ldw);
    else
        cdgemm(s.vc, 2, 1, &k, &nr, &m, &one, s.Fp(apos), &ld, rest, &ldw, &one, piv, &ldw);
}

// A block of one right-hand side small enough that its variables' places
// are gathered once: the common block of a sparse factor, where looking the
// places up again for every entry costs more than the arithmetic.
constexpr hslint kGatherMax = 32;

struct SmallBlock {
    hslint nrows, w;
    hslint at[kGatherMax];  // 0-based place in RHS of each of the block's columns

    SmallBlock(const SolveData &s, hslint iwpos, hslint nrows_, hslint ncols) : nrows(nrows_), w(ncols - nrows_)
    {
        for (hslint k = 0; k < ncols; ++k) at[k] = s.var(iwpos, k + 1) - 1;
    }
};

// Forward pass of one small block (as the loops of ma57qd_ for one column).
void forwardSmall(const SolveData &s, const SmallBlock &b, hslint apos)
{
    double *x = s.rhs;
    const hslint nrows = b.nrows, w = b.w;
    const double *t = s.Fp(apos);
    for (hslint i = 0; i < nrows; ++i) {
        const double xi = x[b.at[i]];
        ++t;  // the diagonal word
        for (hslint jj = i + 1; jj < nrows; ++jj, ++t) x[b.at[jj]] -= *t * xi;
    }
    const double *r0 = s.Fp(apos + nrows * (nrows + 1) / 2);
    const hslint *rest = b.at + nrows;
    hslint i = 0;
    for (; i + 1 < nrows; i += 2) {
        const double x1 = x[b.at[i]], x2 = x[b.at[i + 1]];
        const double *s1 = r0 + i * w, *s2 = s1 + w;
        for (hslint k = 0; k < w; ++k) x[rest[k]] += x1 * s1[k] + x2 * s2[k];
    }
    for (; i < nrows; ++i) {
        const double xi = x[b.at[i]];
        const double *seg = r0 + i * w;
        for (hslint k = 0; k < w; ++k) x[rest[k]] += xi * seg[k];
    }
}

// Backward pass of one small block after its diagonal (as the loops of
// ma57rd_ for one column): the rectangle, then the transposed triangle.
void backwardSmall(const SolveData &s, const SmallBlock &b, hslint apos, hslint tstart)
{
    double *x = s.rhs;
    const hslint nrows = b.nrows, w = b.w;
    double rest[kGatherMax];
    for (hslint k = 0; k < w; ++k) rest[k] = x[b.at[nrows + k]];
    for (hslint i = 0; i < nrows; ++i) {
        const double *seg = s.Fp(apos + i * w);
        double acc = x[b.at[i]];
        for (hslint k = 0; k < w; ++k) acc += rest[k] * seg[k];
        x[b.at[i]] = acc;
    }
    for (hslint i = nrows; i >= 1; --i) {
        const double *d = s.Fp(tstart + diagOffset(nrows, i));
        double acc = x[b.at[i - 1]];
        for (hslint jj = i + 1; jj <= nrows; ++jj) acc -= x[b.at[jj - 1]] * d[jj - i];
        x[b.at[i - 1]] = acc;
    }
}

// Forward pass with the unit lower triangle, for any number of columns (with
// one column it takes the rectangle two pivot rows at a time and uses the
// matrix-vector kernel). Records the block positions in IWORK.
void ma57qd_(const SolveData &s)
{
    const hslint nblk = s.I(3);
    hslint apos = 1, iwpos = 4;
    for (hslint b = 1; b <= nblk; ++b) {
        s.iwork[b - 1] = iwpos;
        const hslint ncols = s.I(iwpos), nrows = s.I(iwpos + 1);
        const hslint tri = nrows * (nrows + 1) / 2, w = ncols - nrows;
        if (s.dense(nrows, ncols)) {
            for (hslint j = 1; j <= s.nrhs; ++j) {
                for (hslint k = 1; k <= ncols; ++k) s.W(k, j) = s.R(s.var(iwpos, k), j);
                triangularSolve(s, 1, nrows, apos, j);
            }
            if (w > 0) rectangleProduct(s, false, nrows, ncols, apos + tri);
            for (hslint j = 1; j <= s.nrhs; ++j)
                for (hslint k = 1; k <= ncols; ++k) s.R(s.var(iwpos, k), j) = s.W(k, j);
        } else if (s.nrhs == 1 && ncols <= kGatherMax) {
            forwardSmall(s, SmallBlock(s, iwpos, nrows, ncols), apos);
        } else {
            for (hslint j = 1; j <= s.nrhs; ++j) {
                hslint t = apos;
                for (hslint i = 1; i <= nrows; ++i) {
                    const double x = s.R(s.var(iwpos, i), j);
                    ++t;  // the diagonal word
                    for (hslint jj = i + 1; jj <= nrows; ++jj, ++t)
                        s.R(s.var(iwpos, jj), j) -= s.F(t) * x;
                }
                const hslint r0 = apos + tri;
                hslint i = 1;
                if (s.nrhs == 1) {
                    // Two pivot rows of the rectangle at a time.
                    for (; i + 1 <= nrows; i += 2) {
                        const double x1 = s.R(s.var(iwpos, i), j), x2 = s.R(s.var(iwpos, i + 1), j);
                        const double *s1 = s.Fp(r0 + (i - 1) * w), *s2 = s1 + w;
                        for (hslint k = 1; k <= w; ++k)
                            s.R(s.var(iwpos, nrows + k), j) += x1 * s1[k - 1] + x2 * s2[k - 1];
                    }
                }
                for (; i <= nrows; ++i) {
                    const double x = s.R(s.var(iwpos, i), j);
                    const double *seg = s.Fp(r0 + (i - 1) * w);
                    for (hslint k = 1; k <= w; ++k) s.R(s.var(iwpos, nrows + k), j) += x * seg[k - 1];
                }
            }
        }
        apos += tri + nrows * w;
        iwpos += ncols + 2;
    }
}

// Diagonal then backward pass, walking the blocks in reverse through the
// positions in IWORK. With `withDiagonal` false only the backward pass runs.
void ma57rd_(const SolveData &s, bool withDiagonal)
{
    const hslint nblk = s.I(3);
    hslint apos = s.I(1), apos2 = s.I(2);
    for (hslint b = nblk; b >= 1; --b) {
        const hslint iwpos = s.iwork[b - 1];
        const hslint ncols = s.I(iwpos), nrows = s.I(iwpos + 1);
        const hslint tri = nrows * (nrows + 1) / 2, w = ncols - nrows;
        apos -= nrows * w;  // the rectangle
        const hslint tstart = apos - tri;
        auto pivotIndex = [&](hslint i) { return s.I(iwpos + 1 + i); };
        if (s.dense(nrows, ncols)) {
            for (hslint j = 1; j <= s.nrhs; ++j) {
                for (hslint k = nrows + 1; k <= ncols; ++k) s.W(k, j) = s.R(s.var(iwpos, k), j);
                if (!withDiagonal) {
                    for (hslint k = 1; k <= nrows; ++k) s.W(k, j) = s.R(s.var(iwpos, k), j);
                    continue;
                }
                for (hslint i = 1; i <= nrows; ++i)
                    s.W(i, j) = s.R(s.var(iwpos, i), j) * s.F(tstart + diagOffset(nrows, i));
            }
            if (withDiagonal) {
                hslint t = -1;
                for (hslint i = nrows; i >= 1; --i) {
                    if (pivotIndex(i) >= 0) continue;
                    for (hslint j = 1; j <= s.nrhs; ++j)
                        s.W(i, j) += s.R(s.var(iwpos, i + t), j) * s.F(apos2);
                    if (t == 1) apos2 -= 1;
                    t = -t;
                }
            }
            if (w > 0) rectangleProduct(s, true, nrows, ncols, apos);
            for (hslint j = 1; j <= s.nrhs; ++j) {
                triangularSolve(s, 2, nrows, tstart, j);
                for (hslint i = 1; i <= nrows; ++i) s.R(s.var(iwpos, i), j) = s.W(i, j);
            }
        } else {
            if (withDiagonal) {
                for (hslint i = nrows; i >= 1; --i) {
                    const double d = s.F(tstart + diagOffset(nrows, i));
                    if (pivotIndex(i) > 0) {
                        for (hslint j = 1; j <= s.nrhs; ++j) s.R(s.var(iwpos, i), j) *= d;
                        continue;
                    }
                    // Second member of a 2x2 pivot; its first member is i - 1.
                    const double d1 = s.F(tstart + diagOffset(nrows, i - 1)), e = s.F(apos2);
                    for (hslint j = 1; j <= s.nrhs; ++j) {
                        double &x1 = s.R(s.var(iwpos, i - 1), j);
                        double &x2 = s.R(s.var(iwpos, i), j);
                        const double y1 = d1 * x1 + e * x2, y2 = e * x1 + d * x2;
                        x1 = y1;
                        x2 = y2;
                    }
                    apos2 -= 1;
                    --i;
                }
            }
            if (s.nrhs == 1 && ncols <= kGatherMax) {
                backwardSmall(s, SmallBlock(s, iwpos, nrows, ncols), apos, tstart);
                apos = tstart;
                continue;
            }
            for (hslint j = 1; j <= s.nrhs; ++j) {
                for (hslint i = 1; i <= nrows; ++i) {
                    const double *seg = s.Fp(apos + (i - 1) * w);
                    double acc = s.R(s.var(iwpos, i), j);
                    for (hslint k = 1; k <= w; ++k) acc += s.R(s.var(iwpos, nrows + k), j) * seg[k - 1];
                    s.R(s.var(iwpos, i), j) = acc;
                }
                for (hslint i = nrows; i >= 1; --i) {
                    const hslint d = tstart + diagOffset(nrows, i);
                    double acc = s.R(s.var(iwpos, i), j);
                    for (hslint jj = i + 1; jj <= nrows; ++jj)
                        acc -= s.R(s.var(iwpos, jj), j) * s.F(d + jj - i);
                    s.R(s.var(iwpos, i), j) = acc;
                }
            }
        }
        apos = tstart;
    }
}

// Block diagonal alone, forward over the blocks.
void ma57sd_(const SolveData &s)
{
    const hslint nblk = s.I(3);
    hslint apos = 1, apos2 = s.I(1), iwpos = 4;
    for (hslint b = 1; b <= nblk; ++b) {
        const hslint ncols = s.I(iwpos), nrows = s.I(iwpos + 1);
        for (hslint i = 1; i <= nrows; ++i) {
            const double d = s.F(apos + diagOffset(nrows, i));
            if (s.I(iwpos + 1 + i) > 0) {
                for (hslint j = 1; j <= s.nrhs; ++j) s.R(s.var(iwpos, i), j) *= d;
                continue;
            }
            const double d2 = s.F(apos + diagOffset(nrows, i + 1)), e = s.F(apos2);
            for (hslint j = 1; j <= s.nrhs; ++j) {
                double &x1 = s.R(s.var(iwpos, i), j);
                double &x2 = s.R(s.var(iwpos, i + 1), j);
                const double y1 = d * x1 + e * x2, y2 = e * x1 + d2 * x2;
                x1 = y1;
                x2 = y2;
            }
            apos2 += 1;
            ++i;
        }
        apos += nrows * (nrows + 1) / 2 + nrows * (ncols - nrows);
        iwpos += ncols + 2;
    }
}

// Backward pass alone: the block positions come from a first sweep, so no
// forward pass is needed before it.
void ma57td_(const SolveData &s)
{
    hslint iwpos = 4;
    for (hslint b = 0; b < s.I(3); ++b) {
        s.iwork[b] = iwpos;
        iwpos += s.I(iwpos) + 2;
    }
    ma57rd_(s, false);
}

}  // namespace

int vrn_ma57cd_(const hslint *job_, const hslint *n_, const double *fact, const hslint *lfact_,
                const hslint *ifact, const hslint *, const hslint *nrhs_, double *rhs,
                const hslint *lrhs_, double *work, const hslint *lwork_, hslint *iwork,
                const hslint *icntl, hslint *info, VR_context *instance)
{
    using namespace ma57;
    const hslint n = *n_, nrhs = *nrhs_, lrhs = *lrhs_, lwork = *lwork_;
    info[0] = kOk;
    if (n < 1) {
        info[0] = kErrN;
        info[1] = n;
        return 0;
    }
    if (nrhs < 1) {
        info[0] = kErrNrhs;
        info[1] = nrhs;
        return 0;
    }
    if (lrhs < n) {
        info[0] = kErrLrhs;
        info[1] = lrhs;
        return 0;
    }
    if (lwork < n * nrhs) {
        info[0] = kErrLwork;
        info[1] = n * nrhs;
        return 0;
    }
    const hslint job = std::min<hslint>(std::max<hslint>(*job_, 1), 4);
    SolveData s{instance, fact,  ifact, nrhs, rhs, lrhs, work, lwork / nrhs, iwork,
                icntl[kIcntlSolveBlas - 1]};
    // A failed factorisation leaves a factor of no blocks: the right-hand
    // sides stay as they are, scale factors or not.
    if (ifact[2] <= 0) return 0;
    const bool scaled = icntl[kIcntlScaling - 1] == 1;
    const double *scale = fact + *lfact_ - n - 1;  // s(i) = scale[i - 1]
    auto applyScale = [&](bool divide) {
        for (hslint j = 0; j < nrhs; ++j)
            for (hslint i = 0; i < n; ++i) {
                double &x = rhs[i + j * lrhs];
                x = divide ? x / scale[i] : x * scale[i];
            }
    };
    if (scaled) applyScale(job >= 4);
    if (job <= 2) {
        ma57qd_(s);
        if (job == 1) ma57rd_(s, true);
    } else if (job == 3) {
        ma57sd_(s);
    } else {
        ma57td_(s);
    }
    if (scaled) applyScale(job == 2);
    return 0;
}
