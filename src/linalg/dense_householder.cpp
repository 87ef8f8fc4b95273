// Householder reflectors: generation (cdlarfp), application of one reflector
// (cdlarf) and of a block reflector (cdlarft, cdlarfb), and the trimming scans
// (ciladlr, ciladlc).
#include <algorithm>
#include <cmath>
#include <cstdint>

#include "linalg/blas_kernels.h"
#include "linalg/dense_qr.h"
#include "linalg/dense_internal.h"

using vrn_dense::el;

namespace {

constexpr double kOne = 1.0;
constexpr double kMinusOne = -1.0;
constexpr double kZero = 0.0;
constexpr int kIntOne = 1;

// Safe minimum over machine epsilon (1e-308 / 2^-52) and its inverse: the
// thresholds of the rescaling loop of cdlarfp.
constexpr double kSmallNum = 4.5035996273704956e-293;
constexpr double kBigNum = 2.220446049250313e292;

// sqrt(a^2 + b^2) without needless overflow: w*sqrt(1 + (z/w)^2) with w the
// larger and z the smaller magnitude, w when z is 0.
double hypotSafe(double a, double b)
{
    double xa = std::fabs(a), xb = std::fabs(b);
    double w = std::max(xa, xb), z = std::min(xa, xb);
    if (z == 0.0)
        return w;
    double r = z / w;
    return w * std::sqrt(1.0 + r * r);
}

}  // namespace

namespace vrn_dense {

int lastNonzeroRow(int m, int n, const double *A, int lda)
{
    if (m <= 0 || n <= 0)
        return 0;
    if (el(A, lda, m, 1) != 0.0 || el(A, lda, m, n) != 0.0)
        return m;
    int result = 0;
    for (int j = 1; j <= n; ++j) {
        int i = m;
        while (i >= 1 && el(A, lda, i, j) == 0.0)
            --i;
        result = std::max(result, i);
    }
    return result;
}

int lastNonzeroCol(int m, int n, const double *A, int lda)
{
    if (m <= 0 || n <= 0)
        return 0;
    if (el(A, lda, 1, n) != 0.0 || el(A, lda, m, n) != 0.0)
        return n;
    for (int j = n; j >= 1; --j)
        for (int i = 1; i <= m; ++i)
            if (el(A, lda, i, j) != 0.0)
                return j;
    return 0;
}

void applyReflector(VR_context *vc, int side, int m, int n, const double *v, int incv, double tau,
                    double *C, int ldc, double *work)
{
    if (tau == 0.0)
        return;
    // Trailing zero entries of v do not take part.
    int lastv = side == 1 ? m : n;
    int64_t i = incv > 0 ? static_cast<int64_t>(lastv - 1) * incv : 0;
    while (lastv > 0 && v[i] == 0.0) {
        --lastv;
        i -= incv;
    }
    if (lastv == 0)
        return;
    double minusTau = -tau;
    if (side == 1) {
        // C(1:lastv, 1:lastc) := C - tau*v*(C^T*v)^T.
        int lastc = lastNonzeroCol(lastv, n, C, ldc);
        cdgemv(vc, 2, &lastv, &lastc, &kOne, C, &ldc, v, &incv, &kZero, work, &kIntOne);
        cdger(vc, &lastv, &lastc, &minusTau, v, &incv, work, &kIntOne, C, &ldc);
    } else {
        // C(1:lastc, 1:lastv) := C - tau*(C*v)*v^T.
        int lastc = lastNonzeroRow(m, lastv, C, ldc);
        cdgemv(vc, 1, &lastc, &lastv, &kOne, C, &ldc, v, &incv, &kZero, work, &kIntOne);
        cdger(vc, &lastc, &lastv, &minusTau, work, &kIntOne, v, &incv, C, &ldc);
    }
}

}  // namespace vrn_dense

int ciladlr(const int *M, const int *N, const double *A, const int *LDA)
{
    return vrn_dense::lastNonzeroRow(*M, *N, A, *LDA);
}

int ciladlc(const int *M, const int *N, const double *A, const int *LDA)
{
    return vrn_dense::lastNonzeroCol(*M, *N, A, *LDA);
}

int cdlarfp(VR_context *vc, const int *N, double *ALPHA, double *X, const int *INCX, double *TAU)
{
    int n = *N, incx = *INCX;
    if (n < 1) {
        *TAU = 0.0;
        return 0;
    }
    int nm1 = n - 1;
    double xnorm = cdnrm2(vc, nm1, X, incx);
    double alpha = *ALPHA;

    if (xnorm == 0.0) {
        // H is the identity for alpha >= 0; otherwise H = -I flips alpha.
        if (alpha >= 0.0) {
            *TAU = 0.0;
        } else {
            *TAU = 2.0;
            for (int64_t j = 0; j < nm1; ++j)
                X[j * incx] = 0.0;
            *ALPHA = -alpha;
        }
        return 0;
    }

    double beta = std::copysign(hypotSafe(alpha, xnorm), alpha);
    int rescalings = 0;
    if (std::fabs(beta) < kSmallNum) {
        // beta may be inaccurate: scale x (and alpha, beta) up until it is not.
        do {
            ++rescalings;
            cdscal(vc, nm1, kBigNum, X, incx);
            beta *= kBigNum;
            alpha *= kBigNum;
        } while (std::fabs(beta) < kSmallNum);
        xnorm = cdnrm2(vc, nm1, X, incx);
        beta = std::copysign(hypotSafe(alpha, xnorm), alpha);
    }

    double tau;
    alpha += beta;
    if (beta < 0.0) {
        beta = -beta;
        tau = -alpha / beta;
    } else {
        alpha = xnorm * (xnorm / alpha);
        tau = alpha / beta;
        alpha = -alpha;
    }
    cdscal(vc, nm1, kOne / alpha, X, incx);
    for (int j = 0; j < rescalings; ++j)
        beta *= kSmallNum;
    *TAU = tau;
    *ALPHA = beta;
    return 0;
}

int cdlarf(VR_context *vc, int SIDE, const int *M, const int *N, const double *V, const int *INCV,
           const double *TAU, double *C, const int *LDC, double *WORK)
{
    (void)SIDE;
    vrn_dense::applyReflector(vc, 1, *M, *N, V, *INCV, *TAU, C, *LDC, WORK);
    return 0;
}

int cdlarft(VR_context *vc, int DIRECT, int STOREV, const int *N, const int *K, const double *V,
            const int *LDV, const double *TAU, double *T, const int *LDT)
{
    (void)DIRECT;
    (void)STOREV;
    int n = *N, k = *K, ldv = *LDV, ldt = *LDT;
    if (n == 0)
        return 0;
    int prevLastv = n;
    for (int i = 1; i <= k; ++i) {
        prevLastv = std::max(i, prevLastv);
        double tau = TAU[i - 1];
        if (tau == 0.0) {
            // H(i) is the identity.
            for (int j = 1; j <= i; ++j)
                el(T, ldt, j, i) = 0.0;
            continue;
        }
        // Skip the trailing zero entries of v(i).
        int lastv = n;
        while (lastv >= i + 1 && el(V, ldv, lastv, i) == 0.0)
            --lastv;
        if (lastv < i + 1)
            lastv = i;
        // T(1:i-1, i) := -tau(i) * V(i:j, 1:i-1)^T * V(i:j, i), with the unit
        // entry V(i, i) taken apart.
        for (int j = 1; j <= i - 1; ++j)
            el(T, ldt, j, i) = -tau * el(V, ldv, i, j);
        int j = std::min(lastv, prevLastv);
        int rows = j - i, cols = i - 1;
        double minusTau = -tau;
        cdgemv(vc, 2, &rows, &cols, &minusTau, &el(V, ldv, i + 1, 1), &ldv, &el(V, ldv, i + 1, i),
               &kIntOne, &kOne, &el(T, ldt, 1, i), &kIntOne);
        // T(1:i-1, i) := T(1:i-1, 1:i-1) * T(1:i-1, i).
        cdtrmv(vc, 1, 1, 2, &cols, T, &ldt, &el(T, ldt, 1, i), &kIntOne);
        el(T, ldt, i, i) = tau;
        prevLastv = i > 1 ? std::max(prevLastv, lastv) : lastv;
    }
    return 0;
}

int cdlarfb(VR_context *vc, int SIDE, int TRANS, int DIRECT, int STOREV, const int *M, const int *N,
            const int *K, const double *V, const int *LDV, const double *T, const int *LDT, double *C,
            const int *LDC, double *WORK, const int *LDWORK)
{
    (void)DIRECT;
    (void)STOREV;
    int m = *M, n = *N, k = *K, ldc = *LDC, ldw = *LDWORK;
    if (m <= 0 || n <= 0)
        return 0;
    int transT = TRANS == 1 ? 2 : 1;
    if (SIDE == 1) {
        // H*C or H^T*C with C = (C1; C2): W := C^T*V = C1^T*V1 + C2^T*V2 in WORK.
        int lastv = std::max(k, ciladlr(M, K, V, LDV));
        int lastc = vrn_dense::lastNonzeroCol(lastv, n, C, ldc);
        for (int j = 1; j <= k; ++j)
            cdcopy(vc, lastc, &el(C, ldc, j, 1), ldc, &el(WORK, ldw, 1, j), 1);
        cdtrmm(vc, 2, 2, 1, 1, &lastc, K, &kOne, V, LDV, WORK, LDWORK);
        int rest = lastv - k;
        if (rest > 0)
            cdgemm(vc, 2, 1, &lastc, K, &rest, &kOne, &el(C, ldc, k + 1, 1), LDC, &el(V, *LDV, k + 1, 1),
                   LDV, &kOne, WORK, LDWORK);
        // W := W*T^T or W*T.
        cdtrmm(vc, 2, 1, transT, 2, &lastc, K, &kOne, T, LDT, WORK, LDWORK);
        // C := C - V*W^T.
        if (rest > 0)
            cdgemm(vc, 1, 2, &rest, &lastc, K, &kMinusOne, &el(V, *LDV, k + 1, 1), LDV, WORK, LDWORK,
                   &kOne, &el(C, ldc, k + 1, 1), LDC);
        cdtrmm(vc, 2, 2, 2, 1, &lastc, K, &kOne, V, LDV, WORK, LDWORK);
        for (int j = 1; j <= k; ++j)
            for (int i = 1; i <= lastc; ++i)
                el(C, ldc, j, i) -= el(WORK, ldw, i, j);
    } else {
        // C*H or C*H^T with C = (C1 C2): W := C*V = C1*V1 + C2*V2 in WORK.
        int lastv = std::max(k, ciladlr(N, K, V, LDV));
        int lastc = vrn_dense::lastNonzeroRow(m, lastv, C, ldc);
        for (int j = 1; j <= k; ++j)
            cdcopy(vc, lastc, &el(C, ldc, 1, j), 1, &el(WORK, ldw, 1, j), 1);
        cdtrmm(vc, 2, 2, 1, 1, &lastc, K, &kOne, V, LDV, WORK, LDWORK);
        int rest = lastv - k;
        if (rest > 0)
            cdgemm(vc, 1, 1, &lastc, K, &rest, &kOne, &el(C, ldc, 1, k + 1), LDC, &el(V, *LDV, k + 1, 1),
                   LDV, &kOne, WORK, LDWORK);
        // W := W*T or W*T^T.
        cdtrmm(vc, 2, 1, TRANS, 2, &lastc, K, &kOne, T, LDT, WORK, LDWORK);
        // C := C - W*V^T.
        if (rest > 0)
            cdgemm(vc, 1, 2, &lastc, &rest, K, &kMinusOne, WORK, LDWORK, &el(V, *LDV, k + 1, 1), LDV,
                   &kOne, &el(C, ldc, 1, k + 1), LDC);
        cdtrmm(vc, 2, 2, 2, 1, &lastc, K, &kOne, V, LDV, WORK, LDWORK);
        for (int j = 1; j <= k; ++j)
            for (int i = 1; i <= lastc; ++i)
                el(C, ldc, i, j) -= el(WORK, ldw, i, j);
    }
    return 0;
}
