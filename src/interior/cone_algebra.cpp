/*
 * Computes with second-order cones on long vectors that hold the cones one after another: cone i
 * owns soc_work[i] entries from soc_starts[i], its head first and its tail after it. The work
 * rests on two per-cone quantities, the determinant x_0^2 - |tail|^2 and the quadratic form Q(a)
 * v. SOConeScalingPoint turns soc_x and soc_lambda into soc_w, its determinants and its root; the
 * P products only read these, so it must run first and again whenever either vector changes. The
 * step rules, the repairs of the head entry and the residual updates work on vectors passed in by
 * the caller, with scratch space from ConeTemp.
 */
#include "interior/cone_algebra.h"

#include <omp.h>

#include <algorithm>
#include <cmath>

#include "core/output.h"
#include "core/alloc.h"
#include "interior/cones.h"

namespace {

// Double precision machine epsilon. SOConeSqrt compares a tail norm with it directly, not relative
// to the head, before dividing by that norm.
constexpr double kEps = 2.220446049250313e-16;

// Runs f(i) for every cone, on the team when the set-up asked for one. The
// bodies only compute on their own cone's entries (no allocation, nothing
// that can unwind).
template <class F>
void forEachCone(const BarrierCones &c, F &&f)
{
    // A body may write only to its own cone's slots. That is what lets the cones run in any order
    // without locks and give the same numbers as the serial loop.
    const int32_t N = c.num_soc_cons;
    if (c.soc_parallel == 1 && N > 1) {
#pragma omp parallel for num_threads(std::max(c.soc_team_size, 1)) schedule(static)
        for (int32_t i = 0; i < N; ++i) f(i);
    } else {
        for (int32_t i = 0; i < N; ++i) f(i);
    }
}

double dot(const double *x, const double *y, int32_t d)
{
    double s = 0.0;
    for (int32_t k = 0; k < d; ++k) s += x[k] * y[k];
    return s;
}

double tailNorm(const double *x, int32_t d)
{
    double s = 0.0;
    for (int32_t k = 1; k < d; ++k) s += x[k] * x[k];
    return std::sqrt(s);
}

// The determinant is the product of the two eigenvalues x_0 + |tail| and x_0 - |tail|. For (5, 4)
// that is 9 * 1 = 9; a cone of dimension 1 gives x_0 squared.
double detOf(const double *x, int32_t d)
{
    double s = x[0] * x[0];
    for (int32_t k = 1; k < d; ++k) s -= x[k] * x[k];
    return s;
}

// out = Q(a) v for one cone, with D = det(a) given:
// out = D v + 2 <a, v> a, then out_0 -= 2 D v_0.
void quadRep(const double *a, double D, const double *v, double *out, int32_t d)
{
    // The inner product is taken before anything is written, but v[0] is read again after out[0]
    // is set, so out must not be v. With a = (2, 1), D = 3 and v = (1, 0), b is 2 and out becomes
    // (11 - 6, 4) = (5, 4), the square of a.
    const double b = dot(a, v, d);
    for (int32_t k = 0; k < d; ++k) out[k] = D * v[k] + 2.0 * b * a[k];
    out[0] -= 2.0 * D * v[0];
}

// out = Q(a_i) v over every cone, D_i from det(i).
template <class Det>
void quadRepAll(const BarrierCones &c, const double *a, Det &&det, const double *v, double *out)
{
    forEachCone(c, [&](int32_t i) {
        const int32_t s = c.soc_starts[i], d = c.soc_work[i];
        quadRep(a + s, det(i), v + s, out + s, d);
    });
}

// a = x^-1 from the determinants D (per cone).
void inverseFrom(const BarrierCones &c, const double *x, const double *D, double *out)
{
    forEachCone(c, [&](int32_t i) {
        const int32_t s = c.soc_starts[i], d = c.soc_work[i];
        // The inverse is (x_0, -tail) / D, so D must not be zero, which excludes the cone's
        // boundary. For (2, 1), D = 3 gives (2/3, -1/3).
        out[s] = x[s] / D[i];
        const double f = -1.0 / D[i];
        for (int32_t k = 1; k < d; ++k) out[s + k] = x[s + k] * f;
    });
}

// Rules I and III share their update: q is the direction in the cone's own
// scaling, x + a dx stays inside while 1 + a q_0 >= a |q_1|.
double stepFromScaled(const BarrierCones &c, const double *x, const double *dx, const double *q, double tau)
{
    double alpha = 1.0;
    for (int32_t i = 0; i < c.num_soc_cons; ++i) {
        const int32_t s = c.soc_starts[i], d = c.soc_work[i];
        // The head may lose at most the fraction tau of its value. With x = (2, 0), dx = (-4, 0)
        // and tau = 0.9 this allows 0.9 * 2 / 4 = 0.45. The tail test below finds the same there:
        // q = (-2, 0), g = 2 and tau / g = 0.45.
        if (dx[s] < 0.0) alpha = std::min(alpha, -tau * x[s] / dx[s]);
        const double g = tailNorm(q + s, d) - q[s];
        if (g > 0.0) alpha = std::min(alpha, std::min(tau / g, 1.0));
    }
    return alpha;
}

}  // namespace

ConeTemp::ConeTemp(VR_context *vc, const BarrierCones &c, int64_t n)
{
    n = std::max<int64_t>(n, 1);
    // The pool is a stack whose fill mark tempUsed is shared and unsynchronised, so it is used
    // only outside parallel regions. Inside one, or when the block is absent or too full, the
    // vector gets its own allocation.
    if (omp_in_parallel() == 0 && c.tempBlock != nullptr && c.tempLen - c.tempUsed >= n) {
        pool_ = &c;
        mark_ = c.tempUsed;
        p_ = c.tempBlock + mark_;
        c.tempUsed += n;
        std::fill(p_, p_ + n, 0.0);
    } else {
        vrn_malloc_double(vc, &p_, n);
    }
}

ConeTemp::~ConeTemp()
{
    // Resetting to the saved mark also drops whatever was taken later, so pool vectors must end in
    // the reverse order of their creation. Scoped locals do this by themselves.
    if (pool_ != nullptr)
        pool_->tempUsed = mark_;
    else
        vrn_free_double(&p_);
}

// Room for eight vectors of the cone variables and eight with one entry per cone: n = 10 and N = 3
// give 80 + 24 = 104. SOConeMaxSteplengthIII, for example, holds two of the first kind and,
// through SOConeInv, one of the second. A shortfall costs only an allocation in ConeTemp.
int64_t coneTempLength(int64_t n, int64_t N) { return 8 * std::max<int64_t>(n, 1) + 8 * std::max<int64_t>(N, 1); }

void SOConeDet(VR_context *, const BarrierCones &c, const double *x, double *out)
{
    forEachCone(c, [&](int32_t i) { out[i] = detOf(x + c.soc_starts[i], c.soc_work[i]); });
}

void SOConeInv(VR_context *vc, const BarrierCones &c, const double *x, double *out)
{
    ConeTemp D(vc, c, c.num_soc_cons);
    SOConeDet(vc, c, x, D.data());
    // Clearing out happens before x is read, so the two must be different vectors.
    std::fill(out, out + c.soc_num_vars, 0.0);
    inverseFrom(c, x, D.data(), out);
}

// Takes the root through the spectral decomposition: the part for eigenvalue x_0 + r goes to p,
// the part for x_0 - r to out, and their sum is the result. For (5, 4) the roots are A = 3 and B =
// 1, the parts (1.5, 1.5) and (0.5, -0.5), the result (2, 1). Each cone of x must lie in the cone
// for the roots to be real, and strictly inside for flag 1, which inverts them and gives the
// inverse root.
void SOConeSqrt(VR_context *vc, const BarrierCones &c, const double *x, double *out, int flag)
{
    ConeTemp p(vc, c, c.soc_num_vars);
    double *pp = p.data();
    forEachCone(c, [&](int32_t i) {
        const int32_t s = c.soc_starts[i], d = c.soc_work[i];
        const double r = tailNorm(x + s, d);
        double A = std::sqrt(x[s] + r), B = std::sqrt(x[s] - r);
        if (flag == 1) {
            A = 1.0 / A;
            B = 1.0 / B;
        }
        pp[s] = A / 2.0;
        out[s] = B / 2.0;
        if (r > kEps) {
            for (int32_t k = 1; k < d; ++k) {
                pp[s + k] = x[s + k] * (0.5 / r) * A;
                out[s + k] = x[s + k] * (-1.0 / r) * 0.5 * B;
            }
        } else {
            // No tail direction: take u = (1, 0, ..., 0).
            for (int32_t k = 1; k < d; ++k) pp[s + k] = out[s + k] = 0.0;
            // A cone of dimension 1 has no tail slot, and writing one would hit the next cone's
            // head. With equal roots A and B the two entries cancel in the final sum.
            if (d > 1) {
                pp[s + 1] = A / 2.0;
                out[s + 1] = -B / 2.0;
            }
        }
    });
    for (int32_t k = 0; k < c.soc_num_vars; ++k) out[k] += pp[k];
}

void SOConeProduct(VR_context *, const BarrierCones &c, const double *x, const double *y, double *out)
{
    forEachCone(c, [&](int32_t i) {
        const int32_t s = c.soc_starts[i], d = c.soc_work[i];
        // The head is kept aside and stored last because the tail loop still needs x[s] and y[s].
        // This lets out be x or y itself.
        const double head = dot(x + s, y + s, d);
        for (int32_t k = 1; k < d; ++k) out[s + k] = y[s] * x[s + k] + x[s] * y[s + k];
        out[s] = head;
    });
}

void SOConeQuadXv(VR_context *, const BarrierCones &c, const double *x, const double *v, double *out)
{
    quadRepAll(
        c, x, [&](int32_t i) { return detOf(x + c.soc_starts[i], c.soc_work[i]); }, v, out);
}

// Builds w = Q(r) (Q(r) lambda)^(-1/2) with r the root of x, the Nesterov-Todd point, for which
// Q(w) lambda = x. In a cone of dimension 1 with x = 4 and lambda = 1: r = 2, the first product is
// 4, its inverse root 1/2, and w = 4 * 1/2 = 2, so w^2 * lambda = 4. Both x and lambda must be
// strictly inside their cones.
void SOConeScalingPoint(VR_context *vc, BarrierCones &c)
{
    if (c.num_soc_cons == 0) return;
    const int32_t n = c.soc_num_vars;
    SOConeSqrtRoot(vc, c, c.soc_x, c.soc_x_sqrt);
    const double *r = c.soc_x_sqrt;
    const auto detR = [&](int32_t i) { return detOf(r + c.soc_starts[i], c.soc_work[i]); };
    quadRepAll(c, r, detR, c.soc_lambda, c.soc_w);
    // Up to here soc_w holds only the intermediate Q(r) lambda. Its inverse root needs a vector of
    // its own, since the product that overwrites soc_w may not read its input from there.
    ConeTemp t(vc, c, n);
    SOConeSqrtInvRoot(vc, c, c.soc_w, t.data());
    quadRepAll(c, r, detR, t.data(), c.soc_w);
    SOConeDet(vc, c, c.soc_w, c.soc_w_det);
    SOConeSqrtRoot(vc, c, c.soc_w, c.soc_w_sqrt);
}

void SOConeMultiplyToP2Inv(VR_context *, const BarrierCones &c, const double *v, double *out)
{
    quadRepAll(
        c, c.soc_w, [&](int32_t i) { return c.soc_w_det[i]; }, v, out);
}

// Applies Q(w^-1), the inverse of the product in SOConeMultiplyToP2Inv. The determinant of an
// inverse is the reciprocal, hence 1 / soc_w_det.
void SOConeMultiplyToP2(VR_context *vc, const BarrierCones &c, const double *v, double *out)
{
    ConeTemp a(vc, c, c.soc_num_vars), D(vc, c, c.num_soc_cons);
    SOConeDet(vc, c, c.soc_w, D.data());
    inverseFrom(c, c.soc_w, D.data(), a.data());
    quadRepAll(
        c, a.data(), [&](int32_t i) { return 1.0 / c.soc_w_det[i]; }, v, out);
}

void SOConeMultiplyToPInv(VR_context *, const BarrierCones &c, const double *v, double *out)
{
    // Q of the root of w, so applying it twice equals SOConeMultiplyToP2Inv. The determinant of a
    // root is the root of the determinant, which saves computing it from soc_w_sqrt.
    quadRepAll(
        c, c.soc_w_sqrt, [&](int32_t i) { return std::sqrt(c.soc_w_det[i]); }, v, out);
}

void SOConeMultiplyToP(VR_context *vc, const BarrierCones &c, const double *v, double *out)
{
    ConeTemp a(vc, c, c.soc_num_vars), D(vc, c, c.num_soc_cons);
    SOConeDet(vc, c, c.soc_w_sqrt, D.data());
    inverseFrom(c, c.soc_w_sqrt, D.data(), a.data());
    quadRepAll(
        c, a.data(), [&](int32_t i) { return 1.0 / std::sqrt(c.soc_w_det[i]); }, v, out);
}

void SOConeMultiplyToM(VR_context *, const BarrierCones &c, const double *x, double *out)
{
    // A sparse product from triplets: mu_p2 is the row among the cone entries, mu_p1 the column in
    // x. Entries that share a row add up, so out must start at zero.
    std::fill(out, out + c.soc_num_vars, 0.0);
    for (int64_t k = 0; k < c.soc_nnz; ++k) out[c.mu_p2[k]] += c.soc_cone_index[k] * x[c.mu_p1[k]];
}

void SOConeMaxSteplength(VR_context *vc, const BarrierCones &c, const double *x, const double *dx, double tau,
                         double *alpha)
{
    const int32_t n = c.soc_num_vars;
    ConeTemp u(vc, c, n), q(vc, c, n);
    // Q(x^(-1/2)) maps x to (1, 0, ..., 0) and dx to q, which reduces the cone condition to the
    // simple test in stepFromScaled. x must be strictly inside its cones.
    SOConeSqrtInvRoot(vc, c, x, u.data());
    SOConeQuadXv(vc, c, u.data(), dx, q.data());
    *alpha = stepFromScaled(c, x, dx, q.data(), tau);
}

void SOConeMaxSteplengthII(VR_context *vc, const BarrierCones &c, const double *x, const double *dx, double tau,
                           double *alpha, int squared)
{
    const int32_t N = c.num_soc_cons;
    const double t = squared != 0 ? tau * tau : tau;
    ConeTemp dD(vc, c, N), D(vc, c, N);
    SOConeDet(vc, c, dx, dD.data());
    SOConeDet(vc, c, x, D.data());
    double a = 1.0;
    for (int32_t i = 0; i < N; ++i) {
        const int32_t s = c.soc_starts[i], d = c.soc_work[i];
        if (dx[s] < 0.0) a = std::min(a, -t * x[s] / dx[s]);
        if (dD[i] >= 0.0) continue;
        // det(x + a dx) with its constant scaled: dD a^2 + b a + t D.
        double b = x[s] * dx[s];
        for (int32_t k = 1; k < d; ++k) b -= x[s + k] * dx[s + k];
        b *= 2.0;
        // With dD negative and D positive the two roots have opposite signs, and the formula below
        // picks the positive one. There det(x + a dx) equals (1 - t) D. For x = (2, 0), dx = (0,
        // 1), tau = 0.25 and squared set: t = 1/16, disc = 1 and a = 0.5, a quarter of the step 2
        // that reaches the boundary.
        const double disc = b * b - 4.0 * dD[i] * (t * D[i]);
        if (disc > 0.0)
            a = std::min(a, (-b - std::sqrt(disc)) / (2.0 * dD[i]));
        else
            vrn_printf(vc, "no root to give the max steplength!");
    }
    *alpha = a;
}

void SOConeMaxSteplengthIII(VR_context *vc, const BarrierCones &c, const double *x, const double *dx, double tau,
                            double *alpha)
{
    const int32_t n = c.soc_num_vars;
    ConeTemp inv(vc, c, n), q(vc, c, n);
    SOConeInv(vc, c, x, inv.data());
    // Uses the product of x^-1 with dx in place of Q(x^(-1/2)) dx, so this rule takes no cone
    // roots.
    SOConeProduct(vc, c, inv.data(), dx, q.data());
    *alpha = stepFromScaled(c, x, dx, q.data(), tau);
}

void SOConeSteplengthCenterCut(VR_context *vc, const BarrierCones &c, const double *x, const double *dx, double *alphaP,
                               const double *z, const double *dz, double *alphaD, double mu)
{
    const int32_t n = c.soc_num_vars, N = c.num_soc_cons;
    const double ap = *alphaP, ad = *alphaD;
    // The threshold shrinks as the steps grow: ap = 0.5, ad = 0.8 and mu = 0.1 give 0.01 * 0.5 *
    // 0.1 = 0.0005, and two full steps give zero.
    const double m = 0.01 * (1.0 - std::min(ap, ad)) * mu;
    ConeTemp xt(vc, c, n), zt(vc, c, n), dX(vc, c, N), dZ(vc, c, N);
    // Whether every cone of the trial pair at factor s stays centred; a
    // negative product (not a number under the root) never counts.
    const auto centred = [&](double s) {
        for (int32_t k = 0; k < n; ++k) {
            xt[k] = x[k] + s * ap * dx[k];
            zt[k] = z[k] + s * ad * dz[k];
        }
        SOConeDet(vc, c, xt.data(), dX.data());
        SOConeDet(vc, c, zt.data(), dZ.data());
        for (int32_t i = 0; i < N; ++i)
            if (std::sqrt(dX[i] * dZ[i]) < m) return false;
        return true;
    };
    double s = 1.0;
    // The last factor, 0.25, is taken without a test of its own. Both steps shrink by the same
    // factor, which keeps their ratio.
    if (!centred(1.0)) s = centred(0.5) ? 0.5 : 0.25;
    *alphaP = ap * s;
    *alphaD = ad * s;
}

void SOConeSetInfeasibleToZero(VR_context *vc, const BarrierCones &c, double *v)
{
    ConeTemp D(vc, c, c.num_soc_cons);
    SOConeDet(vc, c, v, D.data());
    forEachCone(c, [&](int32_t i) {
        double &v0 = v[c.soc_starts[i]];
        // v0^2 - D is the squared tail norm, so the head becomes |tail| and the cone lands on its
        // boundary with the tail unchanged. For (1, 3, 4), D = -24 and the new head is 5.
        if (v0 < 0.0 || D[i] < 0.0) v0 = std::sqrt(v0 * v0 - D[i]);
    });
}

void SOConeShiftByMargin(VR_context *vc, const BarrierCones &c, double *v, double margin)
{
    ConeTemp D(vc, c, c.num_soc_cons);
    SOConeDet(vc, c, v, D.data());
    const double m2 = margin * margin;
    forEachCone(c, [&](int32_t i) {
        // A vector of the opposite cone (v_0 < 0) has a positive
        // determinant too, yet lies outside: it is lifted as well.
        double &v0 = v[c.soc_starts[i]];
        // The new head makes the determinant exactly margin^2. For (1, 3, 4) and margin 2 it is
        // sqrt(4 + 24 + 1) = sqrt(29), and 29 - 25 = 4.
        if (m2 > D[i] || v0 < 0.0) v0 = std::sqrt(m2 - D[i] + v0 * v0);
    });
}

void updateSOConeCompErr(VR_context *, const BarrierCones &c, const double *coneLambda, double *err)
{
    if (c.num_soc_cons == 0) return;
    double e = 0.0;
    for (int32_t i = 0; i < c.num_soc_cons; ++i) {
        const int32_t s = c.soc_starts[i];
        e = std::max(e, std::fabs(dot(c.soc_x + s, coneLambda + s, c.soc_work[i])));
    }
    *err = std::max(*err, e);
}

void updateSOConeCompErrBarr(VR_context *, const BarrierCones &c, const double *coneX, const double *coneLambda,
                             double *err, double mu)
{
    if (c.num_soc_cons == 0) return;
    double e = 0.0;
    for (int32_t i = 0; i < c.num_soc_cons; ++i) {
        const int32_t s = c.soc_starts[i];
        e = std::max(e, std::fabs(dot(coneX + s, coneLambda + s, c.soc_work[i]) - mu));
    }
    *err = std::max(*err, e);
}

void updateSOConeDualFeas(VR_context *, const BarrierCones &c, const double *coneLambda, double *r, int32_t numVars,
                          double *out)
{
    if (c.num_soc_cons == 0) return;
    // Subtracts the transposed cone product from r in place, so a second call on the same r would
    // subtract it twice. Here mu_p1 is the target and mu_p2 the source, the reverse of
    // SOConeMultiplyToM.
    for (int64_t k = 0; k < c.soc_nnz; ++k) r[c.mu_p1[k]] -= c.soc_cone_index[k] * coneLambda[c.mu_p2[k]];
    // The norm is taken afresh over all of r and replaces out, unlike the complementarity errors,
    // which only raise theirs. Without cones, out and r keep their values.
    double best = 0.0;
    for (int32_t j = 0; j < numVars; ++j) best = std::max(best, std::fabs(r[j]));
    *out = best;
}
