// Solve with iterative refinement for the MA57 form, with the componentwise
// backward errors of Arioli, Demmel and Duff and, on request, the two
// matching condition numbers and a forward error estimate from Hager's
// 1-norm estimator (Higham's form, by reverse communication).
//
// Backward errors split the rows in two classes: rows where |b| + |A||x| is
// safely above rounding (class 1, measured against |b| + |A||x|) and rows
// where it is not (class 2, measured against |A||x| + |A|_i |x|_inf).
#include <algorithm>
#include <cmath>

#include "core/util_compare.h"
#include "factor/ma57.h"
#include "factor/ma57_factor.h"
#include "linalg/blas_kernels.h"

namespace {

constexpr double kEps = 2.220446049250313e-16;      // 2^-52
// Scales the threshold that splits the rows in backwardErrors. With n = 100, a row is in class 1
// when |b| + |A||x| exceeds 2.2e-11 times (|b| + row sum of |A| times the norm of x).
constexpr double kCtauEps = 2.220446049250313e-13;  // 1000 eps
// A bound only: mc71ad_ tries at most four unit vectors, so it reaches kase 0 by the twelfth call.
constexpr int kEstimatorCalls = 40;

// Caller's arrays plus the running error state of one call. It owns no array but the ICNTL copy.
// WORK(1..N) and IWORK(1..N) serve both as solve scratch and as results of the last sweep, so the
// order of calls matters.
struct Refine {
    hslint n, ne;
    const double *a;
    const int32_t *irn, *jcn;
    const double *fact;
    const hslint *lfact;
    const hslint *ifact;
    const hslint *lifact;
    const double *b;
    double *x, *resid, *work;
    hslint *iwork;
    hslint icntl[ma57::kLenIcntl];
    VR_context *vc;
    double omega[2] = {0.0, 0.0};
    double xnorm = 0.0;

    bool inRange(hslint k) const
    {
        // Indices are 1-based. An entry with either index outside 1..N is left out of all products
        // and row sums here.
        return irn[k] >= 1 && irn[k] <= n && jcn[k] >= 1 && jcn[k] <= n;
    }
    // v := A^-1 v with scratch and block positions of its own.
    void solve(double *v, double *scratch, hslint *blocks) const
    {
        // v is overwritten by the solution. The local info keeps the status of inner solves out of
        // the caller's INFO.
        const hslint job = 1, nrhs = 1;
        hslint info[ma57::kLenInfo] = {};
        vrn_ma57cd_(&job, &n, fact, lfact, ifact, lifact, &nrhs, v, &n, scratch, &n, blocks, icntl,
                    info, vc);
    }
    // resid -= A x over the entries.
    void subtractProduct() const
    {
        for (hslint k = 0; k < ne; ++k) {
            if (!inRange(k)) continue;
            const hslint i = irn[k] - 1, j = jcn[k] - 1;
            resid[i] -= a[k] * x[j];
            // An off-diagonal entry is stored once and stands for both (i,j) and (j,i); a diagonal
            // one must count once only.
            if (i != j) resid[j] -= a[k] * x[i];
        }
    }
    // One residual pass: r = b - A x, t = |A||x| in WORK(1..N), and on the
    // first pass the row sums of |A| in WORK(2N+1..3N); XNORM.
    void sweep(bool first)
    {
        double *t = work, *rows = work + 2 * n;
        std::copy(b, b + n, resid);
        std::fill(t, t + n, 0.0);
        // A does not change between passes, so the row sums are built once. WORK(2N+1..3N) must
        // then stay untouched until the norm of A has been taken from it.
        if (first) std::fill(rows, rows + n, 0.0);
        for (hslint k = 0; k < ne; ++k) {
            if (!inRange(k)) continue;
            const hslint i = irn[k] - 1, j = jcn[k] - 1;
            resid[i] -= a[k] * x[j];
            t[i] += std::fabs(a[k] * x[j]);
            // Duplicates add up by modulus: 3 and -1 at the same position give 4 here, although
            // the residual sees 2.
            if (first) rows[i] += std::fabs(a[k]);
            if (i == j) continue;
            resid[j] -= a[k] * x[i];
            t[j] += std::fabs(a[k] * x[i]);
            if (first) rows[j] += std::fabs(a[k]);
        }
        xnorm = 0.0;
        for (hslint i = 0; i < n; ++i) xnorm = std::max(xnorm, std::fabs(x[i]));
    }
    // Both backward errors and the row classes (in IWORK) of the last sweep.
    void backwardErrors()
    {
        const double *t = work, *rows = work + 2 * n;
        omega[0] = omega[1] = 0.0;
        for (hslint i = 0; i < n; ++i) {
            const double tau = static_cast<double>(n) * kCtauEps * (std::fabs(b[i]) + xnorm * rows[i]);
            if (std::fabs(b[i]) + t[i] > tau) {
                iwork[i] = 1;
                omega[0] = std::max(omega[0], std::fabs(resid[i]) / (std::fabs(b[i]) + t[i]));
            } else {
                iwork[i] = 2;
                // tau is zero when both b(i) and the row's bound are zero; the quotient would be
                // 0/0, so the row adds nothing.
                if (tau > 0.0)
                    omega[1] = std::max(omega[1], std::fabs(resid[i]) / (t[i] + xnorm * rows[i]));
            }
        }
    }
    double om() const { return omega[0] + omega[1]; }
};

// Single refinement step (ICNTL(9) = 1).
void singleStep(Refine &r, hslint job)
{
    const hslint n = r.n;
    // JOB 0 and 1 start from a fresh solve, JOB 2 from the caller's x, and JOB 3 and 4 from the
    // caller's x and residual.
    if (job <= 1) {
        std::copy(r.b, r.b + n, r.x);
        std::copy(r.b, r.b + n, r.resid);
        r.solve(r.x, r.work, r.iwork);
    } else if (job == 2) {
        std::copy(r.b, r.b + n, r.resid);
    }
    if (job <= 2) {
        r.subtractProduct();
        // JOB 0 stops with the plain solution and its true residual; no correction is applied.
        if (job == 0) return;
    }
    // The residual turns into the correction in place. RESID therefore returns the correction for
    // JOB 1 to 3, while JOB 4 computes the residual afresh below.
    r.solve(r.resid, r.work, r.iwork);
    for (hslint i = 0; i < n; ++i) r.x[i] += r.resid[i];
    if (job == 4) {
        std::copy(r.b, r.b + n, r.resid);
        r.subtractProduct();
    }
}

// Refinement with error analysis (ICNTL(9) > 1, JOB 0 or 2); returns the
// step count and sets INFO(1) = -8 when the steps run out.
hslint refine(Refine &r, hslint job, hslint maxSteps, double decrease, hslint *info)
{
    const hslint n = r.n;
    // WORK(N+1..2N) is free here: the sweep uses the thirds on either side of it, and the solves
    // only the first.
    double *saved = r.work + n;
    if (job == 0) {
        std::copy(r.b, r.b + n, r.x);
        r.solve(r.x, r.work, r.iwork);
    }
    r.sweep(true);
    r.backwardErrors();
    // Already at rounding level: no step is taken and the count is 0.
    if (r.om() <= kEps) return 0;
    std::copy(r.x, r.x + n, saved);
    double oldOmega = r.om(), savedOmega[2] = {r.omega[0], r.omega[1]};
    hslint steps = 1;
    for (;;) {
        // This solve wipes |A||x| and the row classes, as they share its scratch, and turns RESID
        // into the correction. The sweep and backwardErrors must follow to rebuild all three for
        // the new x.
        r.solve(r.resid, r.work, r.iwork);
        for (hslint i = 0; i < n; ++i) r.x[i] += r.resid[i];
        r.sweep(false);
        r.backwardErrors();
        // True once the sum is too small to change 1.0, that is up to about 1.1e-16.
        if (r.om() + 1.0 <= 1.0) return steps;
        // Too little progress ends the loop, but a slightly better x is kept. With an old error of
        // 1e-10 and decrease 0.5, 6e-11 stops and keeps the new x, 2e-10 stops and goes back, and
        // 4e-11 continues.
        if (r.om() > oldOmega * decrease) {
            if (r.om() > oldOmega) {
                // Worse than before: the previous iterate stands.
                std::copy(saved, saved + n, r.x);
                r.omega[0] = savedOmega[0];
                r.omega[1] = savedOmega[1];
            }
            return steps;
        }
        std::copy(r.x, r.x + n, saved);
        savedOmega[0] = r.omega[0];
        savedOmega[1] = r.omega[1];
        oldOmega = r.om();
        // Reached only while the error still falls fast enough, so x holds the newest and best
        // iterate even though the error code is set.
        if (++steps > maxSteps) {
            info[0] = ma57::kErrNoConvergence;
            return steps;
        }
    }
}

// COND(1), COND(2) and the error estimate. The estimator's vectors (V in
// WORK(3N+1..4N), signs in IWORK(N+1..2N)) are kept apart from the scratch
// of the solves between its calls (WORK(4N+1..5N), IWORK(1..N)): a solve
// would otherwise overwrite the state the estimator resumes from.
void conditionNumbers(Refine &r, double *rinfo, hslint *info)
{
    const hslint n = r.n;
    double *w1 = r.work, *w2 = r.work + n, *z = r.work + 2 * n, *v = r.work + 3 * n;
    double *scratch = r.work + 4 * n;
    const double *t = r.work, *rows = r.work + 2 * n;
    hslint *isgn = r.iwork + n;
    bool present[2] = {false, false};
    for (hslint i = 0; i < n; ++i) {
        // w1 shares storage with t, and z with rows. Each t(i) must be read before w1(i) is
        // written, and all of rows before the first estimator call.
        const double ti = t[i];
        if (r.iwork[i] == 1) {
            w1[i] = std::fabs(r.b[i]) + ti;
            w2[i] = 0.0;
            present[0] = true;
        } else {
            w2[i] = ti + r.xnorm * rows[i];
            w1[i] = 0.0;
            present[1] = true;
        }
    }
    double cond[2] = {0.0, 0.0}, error = 0.0;
    for (int k = 0; k < 2; ++k) {
        // A class without rows has only zero weights; its condition number stays 0.
        if (!present[k]) continue;
        const double *w = k == 0 ? w1 : w2;
        hslint kase = 0, keep71[5] = {0, 0, 0, 0, 0};
        for (int call = 1; call <= kEstimatorCalls; ++call) {
            // Estimates the 1-norm of diag(w) A^-1. Since A is symmetric, this equals the largest
            // component of |A^-1| w, the quantity wanted.
            mc71ad_(&n, &kase, z, &cond[k], v, isgn, keep71, r.vc);
            if (kase == 0) break;
            if (call == kEstimatorCalls) {
                info[0] = ma57::kErrNormEstimate;
                break;
            }
            if (kase == 1) {
                // The row classes in IWORK(1..N) may be overwritten now, because w1 and w2 already
                // carry them.
                r.solve(z, scratch, r.iwork);
                for (hslint i = 0; i < n; ++i) z[i] *= w[i];
            } else {
                // The transposed product: the same two factors in reverse order, with no
                // transposed solve needed.
                for (hslint i = 0; i < n; ++i) z[i] *= w[i];
                r.solve(z, scratch, r.iwork);
            }
        }
        if (r.xnorm > 0.0) cond[k] /= r.xnorm;
        // Forward error relative to the norm of x: a condition number of 1e4 with a backward error
        // of 1e-15 adds 1e-11.
        error += cond[k] * r.omega[k];
    }
    rinfo[10] = cond[0];
    rinfo[11] = cond[1];
    rinfo[12] = error;
}

}  // namespace

// Estimates the 1-norm of a matrix B seen only through products. The caller starts with kase 0,
// then replaces z by Bz when kase is 1 and by B'z when it is 2, and calls again until kase is 0.
// z, v, isgn and keep71 must survive between calls; keep71 holds the resume point, iteration count
// and last two unit indices.
void mc71ad_(const hslint *n_, hslint *kase, double *z, double *est, double *v, hslint *isgn,
             hslint *keep71, VR_context *instance)
{
    const hslint n = *n_;
    if (n < 1) {
        *kase = -1;
        return;
    }
    if (*kase == 0) {
        std::fill(z, z + n, 1.0 / static_cast<double>(n));
        *kase = 1;
        keep71[0] = 1;
        keep71[1] = keep71[2] = keep71[3] = 0;
        return;
    }
    hslint jump = keep71[0], iter = keep71[1], j = keep71[2], jlast = keep71[3];
    // An unknown resume point is treated as the first one.
    if (jump < 2 || jump > 5) jump = 1;
    auto sign = [](double x) { return x >= 0.0 ? 1.0 : -1.0; };
    auto largest = [&]() { return static_cast<hslint>(cidamax(instance, static_cast<int>(n), z, 1)) + 1; };
    auto unit = [&](hslint at) {
        std::fill(z, z + n, 0.0);
        z[at - 1] = 1.0;
    };
    bool final = false;
    switch (jump) {
    case 1:
        if (n == 1) {
            v[0] = z[0];
            *est = std::fabs(v[0]);
            *kase = 0;
            break;
        }
        for (hslint i = 0; i < n; ++i) {
            z[i] = sign(z[i]);
            isgn[i] = roundToInteger(z[i]);
        }
        *kase = 2;
        jump = 2;
        break;
    case 2:
        j = largest();
        iter = 2;
        unit(j);
        *kase = 1;
        jump = 3;
        break;
    case 3: {
        std::copy(z, z + n, v);
        bool same = true;
        // The signs match those of the previous round, so another transposed product would only
        // repeat it.
        for (hslint i = 0; i < n && same; ++i) same = roundToInteger(sign(z[i])) == isgn[i];
        if (same) {
            final = true;
            break;
        }
        for (hslint i = 0; i < n; ++i) {
            z[i] = sign(z[i]);
            isgn[i] = roundToInteger(z[i]);
        }
        *kase = 2;
        jump = 4;
        break;
    }
    case 4:
        jlast = j;
        j = largest();
        // The last unit vector already reaches the largest component, so no other column promises
        // more; otherwise the fifth iteration is the limit.
        if (std::fabs(z[jlast - 1]) == std::fabs(z[j - 1]) || iter >= 5) {
            final = true;
            break;
        }
        ++iter;
        unit(j);
        *kase = 1;
        jump = 3;
        break;
    default: {  // 5
        double sum = 0.0;
        for (hslint i = 0; i < n; ++i) sum += std::fabs(z[i]);
        // The alternating vector has 1-norm 3n/2, so this quotient is also a lower bound for the
        // norm. For n = 3 it is 1, -1.5, 2, with modulus sum 4.5.
        const double temp = 2.0 * sum / (3.0 * static_cast<double>(n));
        if (temp > *est) {
            std::copy(z, z + n, v);
            *est = temp;
        }
        *kase = 0;
        break;
    }
    }
    if (final) {
        double sum = 0.0;
        for (hslint i = 0; i < n; ++i) sum += std::fabs(v[i]);
        *est = sum;
        double alt = 1.0;
        for (hslint i = 0; i < n; ++i) {
            // n = 1 has finished in the first case, so the divisor is not zero.
            z[i] = alt * (1.0 + static_cast<double>(i) / static_cast<double>(n - 1));
            alt = -alt;
        }
        *kase = 1;
        jump = 5;
    }
    keep71[0] = jump;
    keep71[1] = iter;
    keep71[2] = j;
    keep71[3] = jlast;
}

int vrn_ma57dd_(const hslint *job_, const hslint *n_, const hslint *ne_, const double *a,
                const int32_t *irn, const int32_t *jcn, const double *fact, const hslint *lfact,
                const hslint *ifact, const hslint *lifact, const double *rhs, double *x,
                double *resid, double *work, hslint *iwork, const hslint *icntl, const double *cntl,
                hslint *info, double *rinfo, VR_context *instance)
{
    using namespace ma57;
    const hslint job = *job_, n = *n_, ne = *ne_;
    const hslint maxSteps = icntl[kIcntlRefineSteps - 1];
    info[0] = kOk;
    auto fail = [&](hslint code, hslint detail) {
        info[0] = code;
        info[1] = detail;
        return 0;
    };
    if (n < 1) return fail(kErrN, n);
    if (ne < 0) return fail(kErrNE, ne);
    if (maxSteps < 1) return fail(kErrRefineSteps, maxSteps);
    if (job < 0 || job > 4) return fail(kErrJob, job);
    // Refinement with error analysis computes its own residuals, so the jobs that bring one in,
    // and JOB 1, are refused.
    if (maxSteps > 1 && job != 0 && job != 2) return fail(kErrJob, job);
    if (ne == 0) {
        std::fill(x, x + n, 0.0);
        // For a single step with JOB 3 the residual is the caller's input and is left as it is.
        if (!(maxSteps == 1 && job == 3)) std::fill(resid, resid + n, 0.0);
        info[kInfoRefineSteps - 1] = 0;
        std::fill(rinfo + 5, rinfo + 13, 0.0);
        return 0;
    }
    Refine r{n, ne, a, irn, jcn, fact, lfact, ifact, lifact, rhs, x, resid, work, iwork, {}, instance};
    std::copy(icntl, icntl + kLenIcntl, r.icntl);
    // Changed in the copy only, for the inner solves; the caller's ICNTL stays as given.
    r.icntl[kIcntlMonitorStream - 1] = -1;
    if (maxSteps == 1) {
        singleStep(r, job);
        return 0;
    }
    const hslint steps = refine(r, job, maxSteps, cntl[kCntlRefineDecrease - 1], info);
    double anorm = 0.0, rmax = 0.0;
    for (hslint i = 0; i < n; ++i) {
        // The row sums from the first sweep are still here. This must come before
        // conditionNumbers, which uses the same words for the estimator's vector.
        anorm = std::max(anorm, work[2 * n + i]);
        rmax = std::max(rmax, std::fabs(resid[i]));
    }
    rinfo[5] = r.omega[0];
    rinfo[6] = r.omega[1];
    rinfo[7] = anorm;
    rinfo[8] = r.xnorm;
    // With a zero norm of A or x, the unscaled residual is reported instead of dividing by zero.
    rinfo[9] = anorm * r.xnorm > 0.0 ? rmax / (anorm * r.xnorm) : rmax;
    info[kInfoRefineSteps - 1] = steps;
    // Skipped after a failed refinement, so RINFO(11..13) are then not written.
    if (info[0] >= 0 && icntl[kIcntlErrorEstimates - 1] > 0) conditionNumbers(r, rinfo, info);
    return 0;
}
