// Solve of the MA27 form: a forward pass with the unit factor in pivot
// order, then a backward pass with D^-1 and U in reverse order. A block is
// gathered into the work vector when its order reaches the threshold of the
// controls for its pivot count; smaller blocks are applied straight through
// their index lists.
#include "core/context.h"
#include "core/output.h"
#include "factor/ma27.h"
#include "factor/ma27_internal.h"

namespace ma27 {
namespace {

long long ll(hslint x) { return static_cast<long long>(x); }

// One block record: c columns, p pivots, column list cols[0..c-1].
struct Block {
    hslint c, p;
    const hslint *cols;
    hslint next;  // 0-based position of the following record in iw
};

Block readBlock(const hslint *iw, hslint pos)
{
    if (iw[pos] < 0)
        return {-iw[pos], 1, iw + pos + 1, pos + 1 - iw[pos]};
    return {iw[pos], iw[pos + 1], iw + pos + 2, pos + 2 + iw[pos]};
}

hslint absIndex(hslint v) { return v < 0 ? -v : v; }

// The right-hand side entries of a block's columns, either gathered in W or
// read through the index list.
struct Entries {
    double *w;    // gathered when not null
    double *rhs;  // 1-based through cols otherwise
    const hslint *cols;
    double &operator[](hslint k) const  // k = 1..c
    {
        return w != nullptr ? w[k - 1] : rhs[absIndex(cols[k - 1]) - 1];
    }
};

// Forward pass. Returns the number of values read (the last value position).
hslint forward(hslint n, const double *a, const hslint *iw, double *w, double *rhs, hslint *iw1,
               hslint nblk, const hslint *icntl)
{
    hslint pos = 1, val = 0, pivots = 0;
    for (hslint b = 0; b < nblk && pivots < n; ++b) {
        iw1[b] = pos;
        Block blk = readBlock(iw, pos);
        const hslint c = blk.c, p = blk.p;
        const bool gather = c >= icntl[5 + (p < 10 ? p : 10) - 1];
        Entries x{gather ? w : nullptr, rhs, blk.cols};
        if (gather)
            for (hslint k = 1; k <= c; ++k)
                w[k - 1] = rhs[absIndex(blk.cols[k - 1]) - 1];
        for (hslint k = 1; k <= p; ++k) {
            if (blk.cols[k - 1] > 0) {
                ++val;  // diagonal slot
                double xk = x[k];
                for (hslint j = k + 1; j <= c; ++j)
                    x[j] += a[val++] * xk;
                ++pivots;
                continue;
            }
            // 2x2: row k holds e11, e12, then columns k+2..c; row k+1 e22, then
            // columns k+2..c.
            const hslint row0 = val, row1 = val + (c - k + 1);
            double x0 = x[k], x1 = x[k + 1];
            for (hslint j = k + 2; j <= c; ++j)
                x[j] += x0 * a[row0 + 2 + (j - k - 2)] + x1 * a[row1 + 1 + (j - k - 2)];
            val = row1 + (c - k);
            ++k;
            pivots += 2;
        }
        if (gather)
            for (hslint k = 1; k <= c; ++k)
                rhs[absIndex(blk.cols[k - 1]) - 1] = w[k - 1];
        pos = blk.next;
    }
    return val;
}

void backward(const double *a, const hslint *iw, double *w, double *rhs, const hslint *iw1,
              hslint nblk, hslint lastValue, const hslint *icntl)
{
    hslint end = lastValue;  // values of the blocks before this one end here
    for (hslint b = nblk - 1; b >= 0; --b) {
        Block blk = readBlock(iw, iw1[b]);
        const hslint c = blk.c, p = blk.p;
        const hslint start = end - p * (2 * c - p + 1) / 2;  // 0-based first value
        end = start;
        const bool gather = c >= icntl[15 + (p < 10 ? p : 10) - 1];
        Entries x{gather ? w : nullptr, rhs, blk.cols};
        if (gather)
            for (hslint k = 1; k <= c; ++k)
                w[k - 1] = rhs[absIndex(blk.cols[k - 1]) - 1];
        auto row = [&](hslint k) { return start + (k - 1) * (2 * c - k + 2) / 2; };
        for (hslint k = p; k >= 1; --k) {
            if (k == 1 || blk.cols[k - 2] > 0) {
                const hslint r = row(k);
                double sum = a[r] * x[k];
                for (hslint j = k + 1; j <= c; ++j)
                    sum += a[r + (j - k)] * x[j];
                x[k] = sum;
                continue;
            }
            const hslint r0 = row(k - 1), r1 = row(k);
            double e11 = a[r0], e12 = a[r0 + 1], e22 = a[r1];
            double w0 = x[k - 1], w1 = x[k];
            double s0 = e11 * w0 + e12 * w1, s1 = e12 * w0 + e22 * w1;
            for (hslint j = k + 1; j <= c; ++j) {
                s0 += a[r0 + (j - k + 1)] * x[j];
                s1 += a[r1 + (j - k)] * x[j];
            }
            x[k - 1] = s0;
            x[k] = s1;
            --k;
        }
        if (gather)
            for (hslint k = 1; k <= c; ++k)
                rhs[absIndex(blk.cols[k - 1]) - 1] = w[k - 1];
    }
}

void printRhs(VR_context *ctx, const double *rhs, hslint k1)
{
    vrn_printf(ctx, "RHS");
    for (hslint k = 0; k < k1; ++k)
        vrn_printf(ctx, " %e", rhs[k]);
    vrn_printf(ctx, "\n");
}

}  // namespace
}  // namespace ma27

using namespace ma27;

int vrn_ma27cd_(const hslint *N, const double *A, const hslint *LA, const hslint *IW,
                const hslint *LIW, double *W, const hslint *MAXFRT, double *RHS, hslint *IW1,
                const hslint *NSTEPS, const hslint *ICNTL, hslint *INFO, VR_context *ctx)
{
    const hslint n = *N;
    INFO[0] = VRN_MA27_OK;
    const hslint k1 = listed(ICNTL, n, 10);
    if (diagnostics(ICNTL)) {
        vrn_printf(ctx, "\n\nENTERING MA27CD WITH N=%lld LA=%lld LIW=%lld MAXFRT=%lld NSTEPS=%lld\n",
                   ll(n), ll(*LA), ll(*LIW), ll(*MAXFRT), ll(*NSTEPS));
        printFactor(ctx, ICNTL, A, IW, false);
        printRhs(ctx, RHS, k1);
    }
    const hslint nblk = IW[0] < 0 ? -IW[0] : IW[0];
    if (nblk == 0) {
        for (hslint i = 0; i < n; ++i)
            RHS[i] = 0.0;
    } else {
        hslint last = forward(n, A, IW, W, RHS, IW1, nblk, ICNTL);
        backward(A, IW, W, RHS, IW1, nblk, last, ICNTL);
    }
    if (diagnostics(ICNTL)) {
        vrn_printf(ctx, "\n\nLEAVING MA27CD WITH\n");
        if (n > 0)
            printRhs(ctx, RHS, k1);
    }
    return 0;
}
