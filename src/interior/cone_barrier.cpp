/*
 * Carries the second-order cone terms of the barrier problem: residual rows, log-determinant term,
 * gradient, Jacobian entries and curvature, plus the moves that keep the cone block of z interior.
 * The cone variables sit in z after the x and slack blocks, and their rows follow the equality and
 * slack rows, so the routines offset into shared full-length vectors. coneBarrierRows leaves M x +
 * h in boundDiff, which coneResetBlocks later reads from the work record, so the rows must be
 * current before a reset. Likewise coneBarrierHv relies on a scaling point computed beforehand.
 */
#include "interior/cone_barrier.h"

#include <cmath>
#include <limits>

#include "interior/barrier_work.h"
#include "interior/cone_algebra.h"
#include "interior/cones.h"

namespace {

bool hasCones(const BarrierWork *w) { return w->numCones > 0 && w->cones != nullptr; }
int32_t coneVar0(const BarrierWork *w) { return w->numX + w->numSlacks; }
int32_t coneRow0(const BarrierWork *w) { return w->numEq + w->numSlacks; }

}  // namespace

double coneBarrierRows(VR_context *vc, const BarrierWork *w, const double *z, double mu, double *cb,
                       double *boundDiff)
{
    if (!hasCones(w)) return 0.0;
    const BarrierCones &c = *w->cones;
    const int32_t Nc = w->numConeVars, r0 = coneRow0(w);
    const double *t = z + coneVar0(w);
    double *u = boundDiff + r0;
    // z is passed whole because its leading entries are the x block that M's columns index.
    SOConeMultiplyToM(vc, c, z, u);
    for (int32_t k = 0; k < Nc; ++k) {
        u[k] += c.soc_consts[k];
        cb[r0 + k] = u[k] - t[k];
    }
    return coneBarrierTerm(vc, w, z, mu);
}

double coneBarrierTerm(VR_context *vc, const BarrierWork *w, const double *z, double mu)
{
    if (!hasCones(w)) return 0.0;
    const BarrierCones &c = *w->cones;
    const double *t = z + coneVar0(w);
    ConeTemp det(vc, c, c.num_soc_cons);
    SOConeDet(vc, c, t, det.data());
    double term = 0.0;
    for (int32_t i = 0; i < c.num_soc_cons; ++i) {
        // The head needs its own test: (-2, 1) has determinant 3 yet lies in the opposite cone.
        // The negated comparisons also send NaN to infinity.
        if (!(det[i] > 0.0) || !(t[c.soc_starts[i]] > 0.0)) return std::numeric_limits<double>::infinity();
        term -= 0.5 * mu * std::log(det[i]);
    }
    return term;
}

// Structure and values can be filled in separate calls; both walk the entries in the same order,
// so position e matches across the arrays.
int64_t coneMatrixEntries(const BarrierWork *w, int32_t *rows, int32_t *cols, double *vals, int64_t e)
{
    if (!hasCones(w)) return e;
    const BarrierCones &c = *w->cones;
    const int32_t r0 = coneRow0(w);
    for (int64_t q = 0; q < c.soc_nnz; ++q, ++e) {
        if (rows != nullptr) rows[e] = r0 + c.mu_p2[q];
        if (cols != nullptr) cols[e] = c.mu_p1[q];
        if (vals != nullptr) vals[e] = c.soc_cone_index[q];
    }
    return e;
}

void coneBarrierGradient(VR_context *vc, const BarrierWork *w, const double *z, double mu, double *grad)
{
    if (!hasCones(w)) return;
    const int32_t v0 = coneVar0(w);
    SOConeInv(vc, *w->cones, z + v0, grad + v0);
    for (int32_t k = 0; k < w->numConeVars; ++k) grad[v0 + k] *= -mu;
}

void coneBarrierHv(VR_context *vc, const BarrierWork *w, const double *v, double *out)
{
    if (!hasCones(w)) return;
    const int32_t v0 = coneVar0(w);
    SOConeMultiplyToP2(vc, *w->cones, v + v0, out + v0);
}

namespace {

// Takes d as the cone's dimension: (3, 1, 2) gives 9 - 5 = 4, and d = 1 gives the squared head.
double det(const double *v, int32_t d)
{
    double tail = 0.0;
    for (int32_t k = 1; k < d; ++k) tail += v[k] * v[k];
    return v[0] * v[0] - tail;
}

}  // namespace

void coneStartBlock(VR_context *vc, const BarrierWork *w, double *z, double margin)
{
    if (!hasCones(w)) return;
    const BarrierCones &c = *w->cones;
    double *t = z + coneVar0(w);
    SOConeMultiplyToM(vc, c, z, t);
    for (int32_t k = 0; k < w->numConeVars; ++k) t[k] += c.soc_consts[k];
    SOConeShiftByMargin(vc, c, t, margin);
}

void coneKeepInterior(VR_context *vc, const BarrierWork *w, double *z, double margin)
{
    if (!hasCones(w)) return;
    SOConeShiftByMargin(vc, *w->cones, z + coneVar0(w), margin);
}

double coneLargestExcess(const BarrierWork *w, const double *v)
{
    if (!hasCones(w)) return 0.0;
    const BarrierCones &c = *w->cones;
    double q = 0.0;
    // The sign is flipped so violation is positive: (1, 2) has determinant -3 and contributes 3.
    for (int32_t i = 0; i < c.num_soc_cons; ++i) q = std::fmax(q, -det(v + c.soc_starts[i], c.soc_work[i]));
    return q;
}

void coneLiftHeads(const BarrierWork *w, double *v, double lift)
{
    if (!hasCones(w)) return;
    const BarrierCones &c = *w->cones;
    for (int32_t i = 0; i < c.num_soc_cons; ++i) {
        double &head = v[c.soc_starts[i]];
        // Raises the determinant by lift^2 and drops the head's sign: head -3 with lift 4 becomes
        // 5.
        head = std::sqrt(head * head + lift * lift);
    }
}

double coneSmallestHead(const BarrierWork *w, const double *v, double m)
{
    if (!hasCones(w)) return m;
    const BarrierCones &c = *w->cones;
    for (int32_t i = 0; i < c.num_soc_cons; ++i) m = std::fmin(m, v[c.soc_starts[i]]);
    return m;
}

void coneResetBlocks(VR_context *, BarrierWork *w, double *z, double *phi, double *cb)
{
    if (!hasCones(w) || w->consSq == nullptr) return;
    const BarrierCones &c = *w->cones;
    const int32_t v0 = coneVar0(w), r0 = coneRow0(w);
    for (int32_t i = 0; i < c.num_soc_cons; ++i) {
        const int32_t o = c.soc_starts[i], d = c.soc_work[i];
        const double *u = w->boundDiff + r0 + o;
        double *t = z + v0 + o;
        const double W = det(u, d), K = det(t, d);
        // Strictly inside: u_0 > |u_1|.
        if (!(u[0] > 0.0) || !(W > 0.0) || !(W > K)) continue;
        *phi += 0.5 * w->mu * (std::log(K) - std::log(W));
        for (int32_t k = 0; k < d; ++k) {
            t[k] = u[k];
            cb[r0 + o + k] = 0.0;
            // The old square must leave the running sum before its entry is zeroed.
            w->consSqnorm -= w->consSq[r0 + o + k];
            w->consSq[r0 + o + k] = 0.0;
        }
    }
}
