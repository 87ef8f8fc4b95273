// Normal steps of the composite step: a dogleg between the Cauchy step of
// 1/2 ||c + A v||^2 and the minimum-norm step A v = -c inside the radius
// 0.8 Delta, with (restricted variant) every scaled slack step kept at or
// above -tau/2.
#include <algorithm>
#include <cmath>

#include "core/context.h"
#include "interior/augsys.h"
#include "interior/barrier.h"
#include "interior/barrier_pairs.h"
#include "linalg/barrier_vec.h"
#include "interior/barrier_work.h"
#include "interior/composite.h"
#include "interior/dense_qr_route.h"

namespace {

constexpr double kEps = 2.220446049250313e-16;
constexpr double kTinyG2 = 7.458340731200208e-155;
constexpr double kRadToDeg = 57.296;
constexpr double kNormalFraction = 0.8;

// The steepest-descent direction of the residual takes the bound-keeping
// route (rows kept out of the step) in feasible mode with equality or
// fixed rows, with honoured constraint bounds in feasible mode, with every
// bound honoured, or under the penalty scheme.
bool plainRoute(const VR_context *vc, const BarrierWork *w)
{
    if (w->feasible.started && (w->numEq + w->numExtraRows > 0 || vc->con_honorbnds_given)) return false;
    if (vc->honorbnds_used == 1 && w->numConsTotal > 0) return false;
    return w->penActive == 0 && vc->is_mpec == 0;
}

// The complementarity pairs as one more row of A: gradient m (each member's
// partner value), value rm (the sum of the products), and p, the projection
// of m onto the null space of A, which borders the minimum-norm solves.
struct PairRow {
    const double *m;
    double rm;
    const double *p;
    double s;  // -(p . m), pushed away from 0
};

struct Residual {
    double norm;   // ||c + A v|| (with the pair row, sqrt(||c + A v||^2 + (v.m + rm)^2))
    double vpred;  // ||c|| - norm
};

Residual residualAfter(VR_context *vc, BarrierWork *w, const double *v, double cNorm, const PairRow *row = nullptr)
{
    double *r = w->cg->rowWork;
    barrierMulA(vc, w, v, r);
    for (int32_t i = 0; i < w->numConsTotal; ++i) r[i] += w->consValues[i];
    double n = barrierNorm2(r, w->numConsTotal);
    if (row != nullptr) n = std::hypot(n, barrierDot(v, row->m, w->dim) + row->rm);
    return {n, cNorm - n};
}

// x gains the multiple of p that makes x . m = target; A x is unchanged.
void borderRow(const PairRow &row, double *x, double target, int32_t n)
{
    const double f = -(target - barrierDot(x, row.m, n)) / row.s;
    for (int32_t j = 0; j < n; ++j) x[j] += f * row.p[j];
}

// min(1, min over slack entries with d_j < -h of -h / d_j), at least 0.
double slackCut(const BarrierWork *w, const double *d, double h)
{
    double z = 1.0;
    for (int32_t j = w->numX; j < w->dim; ++j)
        if (d[j] < -h) z = std::min(z, -h / d[j]);
    return std::max(z, 0.0);
}

void recordAngle(double &angle, const double *vN, const double *vC, int32_t n, double vc2, double vN2)
{
    double cosv = vc2 > 0.0 && vN2 > 0.0 ? barrierDot(vN, vC, n) / std::sqrt(vc2 * vN2) : 1.0;
    cosv = std::max(-1.0, std::min(1.0, cosv));
    angle = std::max(angle, std::acos(std::fabs(cosv)) * kRadToDeg);
}

// The dogleg fraction t of the segment vC -> vN that meets the radius Dn.
double doglegFraction(const double *vC, const double *vN, int32_t n, double vc2, double vN2, double Dn)
{
    if (vN2 <= Dn * Dn) return 1.0;
    const double b = barrierDot(vN, vC, n), e = vc2 + vN2 - 2.0 * b;
    if (e <= 0.0 || Dn * Dn - vc2 <= 0.0) return 0.0;
    const double k = b - vc2;
    return (std::sqrt((Dn * Dn - vc2) * e + k * k) - k) / e;
}

// The minimum-norm step is solved afresh unless the last composite step was
// rejected and it can be reused (the cg algorithm, or a repeated rejection).
bool reuseMinNorm(const VR_context *vc, const BarrierWork *w)
{
    return w->stepRejected && (vc->algorithm_used == VR_ALG_BAR_CG || w->search.trust.rejectCount >= 1);
}

// Where one restricted normal step is written: the step of the run's rows
// goes to the composite part, the step with the pair row to its own
// vectors (so the first step survives) with local measures.
struct NormalOut {
    double *v, *vMn;
    double norm2, vpred, resid, angle;
    int32_t status;
};

void zeroOut(NormalOut &o, int32_t D, int32_t status, double cNorm)
{
    std::fill(o.v, o.v + D, 0.0);
    o.norm2 = 0.0;
    o.vpred = 0.0;
    o.status = status;
    o.resid = cNorm;
}

void zeroStep(BarrierWork *w, int32_t status, double cNorm)
{
    BarrierCg *cg = w->cg;
    std::fill(cg->normal, cg->normal + w->dim, 0.0);
    w->search.normalNorm2 = 0.0;
    w->search.merit.predCons = 0.0;
    cg->normalStatus = status;
    cg->normalResid = cNorm;
}

void restrictedStep(VR_context *vc, BarrierWork *w, NormalOut &o, const PairRow *row)
{
    BarrierCg *cg = w->cg;
    const int32_t D = w->dim, M = w->numConsTotal;
    const double Dn = kNormalFraction * w->search.trust.radius, h = 0.5 * w->tau;
    const double *c = w->consValues;
    double *a = cg->a, *vC = cg->vc, *vN = o.vMn, *u = cg->u, *v = o.v;
    o.status = BAR_NORMAL_NONE;
    double cc = barrierDot(c, c, M);
    if (row != nullptr) cc += row->rm * row->rm;
    const double cNorm = std::sqrt(cc);

    // Steepest-descent direction a, g2 = ||gradient||^2, q = ||A a||^2.
    double g2, q;
    if (row == nullptr && plainRoute(vc, w)) {
        barrierMulAT(vc, w, c, a);
        g2 = barrierDot(a, a, D);
        barrierMulA(vc, w, a, cg->rowWork2);
        q = barrierDot(cg->rowWork2, cg->rowWork2, M);
    } else {
        double *rc = cg->rowWork2, *gv = cg->dimWork;
        formCauchyRHS(vc, w, c, rc, gv);
        double gm = 0.0;
        if (row != nullptr) {
            for (int32_t j = 0; j < D; ++j) gv[j] += row->rm * row->m[j];
            gm = barrierDot(gv, row->m, D);
        }
        g2 = barrierDot(gv, gv, D);
        q = barrierDot(rc, rc, M);
        double *sol = cg->hv;
        barrierMinNormSolve(vc, w, rc, sol);
        for (int32_t j = 0; j < D; ++j) a[j] = -sol[j];
        if (row != nullptr) {
            // The pair row joins A a = -rc as m . a = gv . m.
            borderRow(*row, a, gm, D);
            q += gm * gm;
        }
    }
    const double na = barrierNorm2(a, D);
    if (na < kEps) {
        zeroOut(o, D, BAR_NORMAL_NO_DIRECTION, cNorm);
        std::fill(vN, vN + D, 0.0);
        return;
    }
    // Cauchy step vC = -beta a.
    double beta, vc2;
    bool onBoundary = false;
    if (na * g2 > Dn * q) {
        beta = Dn / na;
        vc2 = Dn * Dn;
        onBoundary = true;
    } else {
        beta = q > 0.0 ? g2 / q : 0.0;
        vc2 = beta * beta * na * na;
    }
    for (int32_t j = 0; j < D; ++j) vC[j] = -beta * a[j];
    // Minimum-norm step A vN = -c (and, with the pair row, m . vN = -rm).
    if (!reuseMinNorm(vc, w)) {
        for (int32_t i = 0; i < M; ++i) cg->rowWork2[i] = -c[i];
        barrierMinNormSolve(vc, w, cg->rowWork2, vN);
        if (row != nullptr) borderRow(*row, vN, -row->rm, D);
    }
    const double vN2 = barrierDot(vN, vN, D);

    double sigmaN = 0.0, rN = cc, rCand = 0.0;
    int32_t candStatus = BAR_NORMAL_CAUCHY;
    bool cutCauchy = true;
    if (!(vc2 > vN2)) {
        recordAngle(o.angle, vN, vC, D, vc2, vN2);
        sigmaN = std::min(1.0, slackCut(w, vN, h));
        if (vN2 > 0.0) sigmaN = std::min(sigmaN, Dn / std::sqrt(vN2));
        rN = (1.0 - sigmaN) * (1.0 - sigmaN) * cc;
        if (std::fabs(sigmaN - 1.0) <= 1e-15) {
            std::copy(vN, vN + D, v);
            o.status = BAR_NORMAL_NEWTON;
            o.norm2 = vN2;
            cutCauchy = false;
            goto decrease;
        }
        if (!onBoundary) {
            const double t = doglegFraction(vC, vN, D, vc2, vN2, Dn);
            for (int32_t j = 0; j < D; ++j) u[j] = vN[j] - vC[j];
            double lower = 0.0, upper = t;
            bool blocked = false;
            for (int32_t j = w->numX; j < D && !blocked; ++j) {
                const double inside = vC[j] >= -h;
                if (inside && u[j] < 0.0)
                    upper = std::min(upper, -(vC[j] + h) / u[j]);
                else if (!inside && u[j] > 0.0)
                    lower = std::max(lower, -(vC[j] + h) / u[j]);
                else if (!inside)
                    blocked = true;
            }
            if (!blocked && lower <= upper) {
                cutCauchy = false;
                for (int32_t j = 0; j < D; ++j) v[j] = vC[j] + upper * u[j];
                candStatus = t > upper ? BAR_NORMAL_DOGLEG_CUT : BAR_NORMAL_DOGLEG;
                rCand = (1.0 - upper) * (1.0 - upper) * (cc - beta * g2);
            }
        }
    }
    if (cutCauchy) {
        const double z = slackCut(w, vC, h);
        for (int32_t j = 0; j < D; ++j) v[j] = z * vC[j];
        candStatus = z < 1.0 ? BAR_NORMAL_CAUCHY_CUT : BAR_NORMAL_CAUCHY;
        rCand = cc - 2.0 * z * beta * g2 + q * (beta * z) * (beta * z);
    }
    // The scaled minimum-norm step when it leaves the smaller residual.
    if (rCand > rN) {
        for (int32_t j = 0; j < D; ++j) v[j] = sigmaN * vN[j];
        o.status = BAR_NORMAL_NEWTON_SCALED;
        cutCauchy = false;
    } else {
        o.status = candStatus;
    }
    o.norm2 = barrierDot(v, v, D);

decrease : {
    Residual r = residualAfter(vc, w, v, cNorm, row);
    if (r.vpred > 0.0) {
        o.vpred = r.vpred;
        o.resid = r.norm;
        return;
    }
    o.status = BAR_NORMAL_CAUCHY_FALLBACK;
    if (!cutCauchy) {
        const double z = slackCut(w, vC, h);
        for (int32_t j = 0; j < D; ++j) v[j] = z * vC[j];
        o.norm2 = barrierDot(v, v, D);
        r = residualAfter(vc, w, v, cNorm, row);
    }
    if (r.vpred <= 0.0) {
        zeroOut(o, D, BAR_NORMAL_NO_DECREASE, cNorm);
        return;
    }
    o.vpred = r.vpred;
    o.resid = r.norm;
}
}

// s = -(p . m) kept away from 0 by the augmented system's regularisation
// (at least 1e-8).
double borderDenominator(const VR_context *vc, double s)
{
    const double reg = std::max(vc->aug_system != nullptr ? vrnAugRegValue(vc->aug_system) : 0.0, 1e-8);
    if (s >= 0.0 && s < 1e-9) return s + reg;
    if (s < 0.0 && s > -1e-9) return s - reg;
    return s;
}

}  // namespace

void normalStepRestricted(VR_context *vc, BarrierWork *w)
{
    BarrierCg *cg = w->cg;
    NormalOut o{cg->normal,      cg->normalMn,    w->search.normalNorm2, w->search.merit.predCons,
                cg->normalResid, cg->normalAngle, cg->normalStatus};
    restrictedStep(vc, w, o, nullptr);
    w->search.normalNorm2 = o.norm2;
    w->search.merit.predCons = o.vpred;
    cg->normalResid = o.resid;
    cg->normalAngle = o.angle;
    cg->normalStatus = o.status;
}

void normalStepRestrictedPairs(VR_context *vc, BarrierWork *w)
{
    BarrierCg *cg = w->cg;
    if (cg->pairNormal == nullptr || !barrierHasPairs(w)) return;
    const int32_t D = w->dim;
    double *m = cg->pairPartner, *p = cg->pairProj;
    std::fill(m, m + D, 0.0);
    for (int32_t k = 0; k < vc->pre_num_compcons; ++k) {
        const int32_t i = vc->pre_ccon_index1[k], j = vc->pre_ccon_index2[k];
        m[i] += w->z[j];
        m[j] += w->z[i];
    }
    // p = the part of m in the null space of A: [I A^T; A -D] [p; y] = [m; 0].
    std::fill(cg->rowWork, cg->rowWork + w->numConsTotal, 0.0);
    if (barrierRowSolve(vc, w, p, cg->rowWork2, m, cg->rowWork, 0) != 0) std::fill(p, p + D, 0.0);
    const PairRow row{m, barrierPairValue(vc, w, w->z), p, borderDenominator(vc, -barrierDot(p, m, D))};
    NormalOut o{cg->pairNormal, cg->pairNormalMn, 0.0, 0.0, 0.0, 0.0, BAR_NORMAL_NONE};
    restrictedStep(vc, w, o, &row);
    cg->consNormPairs = std::sqrt(barrierDot(w->consValues, w->consValues, w->numConsTotal) + row.rm * row.rm);
    cg->normalResidPairs = o.resid;
}

void normalStepFree(VR_context *vc, BarrierWork *w)
{
    BarrierCg *cg = w->cg;
    const int32_t D = w->dim, M = w->numConsTotal;
    const double Dn = kNormalFraction * w->search.trust.radius;
    const double *c = w->consValues;
    double *a = cg->a, *vC = cg->vc, *vN = cg->normalMn, *v = cg->normal;
    cg->normalStatus = BAR_NORMAL_NONE;
    const double cc = barrierDot(c, c, M), cNorm = std::sqrt(cc);
    barrierMulAT(vc, w, c, a);
    const double g2 = barrierDot(a, a, D);
    if (g2 < kTinyG2) {
        zeroStep(w, BAR_NORMAL_NO_DIRECTION, cNorm);
        std::fill(vN, vN + D, 0.0);
        return;
    }
    const double na = std::sqrt(g2);
    barrierMulA(vc, w, a, cg->rowWork2);
    const double q = barrierDot(cg->rowWork2, cg->rowWork2, M);
    bool fallbackIsCauchy = true;
    if (Dn * q <= g2 * na || !std::isfinite(g2 / q)) {
        // The Cauchy point lies on the boundary.
        for (int32_t j = 0; j < D; ++j) v[j] = -(Dn / na) * a[j];
        std::copy(v, v + D, vC);
        std::fill(vN, vN + D, 0.0);
        cg->normalStatus = BAR_NORMAL_CAUCHY;
    } else {
        const double beta = q > 0.0 ? g2 / q : 0.0;
        for (int32_t j = 0; j < D; ++j) vC[j] = -beta * a[j];
        if (!w->stepRejected) {
            for (int32_t i = 0; i < M; ++i) cg->rowWork2[i] = -c[i];
            barrierMinNormSolve(vc, w, cg->rowWork2, vN);
        }
        const double vc2 = barrierDot(vC, vC, D), vN2 = barrierDot(vN, vN, D);
        if (vc2 >= vN2) {
            std::copy(vC, vC + D, v);
            cg->normalStatus = BAR_NORMAL_CAUCHY;
        } else {
            recordAngle(cg->normalAngle, vN, vC, D, vc2, vN2);
            fallbackIsCauchy = false;
            if (std::fabs(std::min(1.0, Dn / std::sqrt(vN2)) - 1.0) <= 1e-8) {
                std::copy(vN, vN + D, v);
                cg->normalStatus = BAR_NORMAL_NEWTON;
            } else {
                const double t = doglegFraction(vC, vN, D, vc2, vN2, Dn);
                for (int32_t j = 0; j < D; ++j) v[j] = (1.0 - t) * vC[j] + t * vN[j];
                cg->normalStatus = BAR_NORMAL_DOGLEG;
            }
        }
    }
    Residual r = residualAfter(vc, w, v, cNorm);
    if (r.vpred <= 0.0) {
        cg->normalStatus = BAR_NORMAL_CAUCHY_FALLBACK;
        if (!fallbackIsCauchy) {
            std::copy(vC, vC + D, v);
            r = residualAfter(vc, w, v, cNorm);
        }
        if (r.vpred <= 0.0) {
            zeroStep(w, BAR_NORMAL_NO_DECREASE, cNorm);
            return;
        }
    }
    cg->normalResid = r.norm;
    w->search.merit.predCons = r.vpred;
    w->search.normalNorm2 = barrierDot(v, v, D);
}

double normalStepFreeTruncate(VR_context *vc, BarrierWork *w, double *d)
{
    BarrierCg *cg = w->cg;
    const int32_t D = w->dim;
    double theta = 1.0;
    for (int32_t j = w->numX; j < D; ++j)
        if (d[j] < -w->tau) theta = std::min(theta, -w->tau / d[j]);
    if (theta < 1.0) {
        for (int32_t j = 0; j < D; ++j) {
            d[j] *= theta;
            cg->normal[j] *= theta;
            cg->tangential[j] *= theta;
        }
        const double cNorm = barrierNorm2(w->consValues, w->numConsTotal);
        const Residual r = residualAfter(vc, w, cg->normal, cNorm);
        cg->normalResid = r.norm;
        w->search.merit.predCons = r.vpred;
        w->search.normalNorm2 = barrierDot(cg->normal, cg->normal, D);
    }
    return theta;
}
