// The Jordan algebra of the second-order cone, cone by cone over the cone
// tables of a BarrierCones record.
//
// For one cone x = (x_0, x_1), head x_0 and tail x_1:
//   det(x) = x_0^2 - |x_1|^2,   e = (1, 0, ..., 0),   R x = (x_0, -x_1),
//   x o y  = (<x, y>, y_0 x_1 + x_0 y_1)          (Jordan product),
//   x^-1   = R x / det(x),
//   Q(a) v = 2 <a, v> a - det(a) R v              (quadratic representation),
// and with the spectral values l1,2 = x_0 +- |x_1| and directions
// c1,2 = (1, +-u) / 2, u = x_1 / |x_1|:
//   x^(1/2) = sqrt(l1) c1 + sqrt(l2) c2,   x^(-1/2) = c1 / sqrt(l1) + c2 / sqrt(l2).
//
// Every vector argument is a cone vector (soc_num_vars entries, cone i from
// soc_starts[i]) unless said otherwise; per-cone results have num_soc_cons
// entries. Inputs of the roots, inverses, scaling and step rules must lie
// in the interior of their cones (det > 0, x_0 > 0); outside it the results
// are not finite. Temporaries are ConeTemp (below). Each per-cone loop runs
// on an OpenMP team of soc_team_size threads when soc_parallel is set, else
// on the calling thread; each cone writes only its own entries.
#pragma once

#include <cstdint>

struct VR_context;
struct BarrierCones;

// A zero-filled temporary of n doubles for a cone routine. On the calling
// thread it is taken from the cones' block made with the conic barrier's
// work (coneTempLength entries), so the routines that run in every
// iteration allocate nothing; inside a parallel region, or when the block
// is used up, it is an array of its own from the instance's allocator
// (-503 unwinds). Temporaries end in the reverse order of their making, as
// scoped objects do.
class ConeTemp {
public:
    ConeTemp(VR_context *vc, const BarrierCones &c, int64_t n);
    ~ConeTemp();
    ConeTemp(const ConeTemp &) = delete;
    ConeTemp &operator=(const ConeTemp &) = delete;
    double *data() { return p_; }
    double &operator[](int64_t i) { return p_[i]; }

private:
    const BarrierCones *pool_ = nullptr;  // the block's owner, null for an array of its own
    int64_t mark_ = 0;
    double *p_ = nullptr;
};

// Entries of the block for n cone coordinates in N cones: enough for the
// deepest nesting of temporaries the routines make (the corrector's right-
// hand side around a scaled product and its inverse).
int64_t coneTempLength(int64_t n, int64_t N);

// out[i] = det(x_i).
void SOConeDet(VR_context *vc, const BarrierCones &c, const double *x, double *out);
// out = x^-1 cone by cone; out must not be x.
void SOConeInv(VR_context *vc, const BarrierCones &c, const double *x, double *out);
// out = x^(1/2) (flag 0) or x^(-1/2) (flag 1); out must not be x.
void SOConeSqrt(VR_context *vc, const BarrierCones &c, const double *x, double *out, int flag);
inline void SOConeSqrtRoot(VR_context *vc, const BarrierCones &c, const double *x, double *out)
{
    SOConeSqrt(vc, c, x, out, 0);
}
inline void SOConeSqrtInvRoot(VR_context *vc, const BarrierCones &c, const double *x, double *out)
{
    SOConeSqrt(vc, c, x, out, 1);
}
// out = x o y.
void SOConeProduct(VR_context *vc, const BarrierCones &c, const double *x, const double *y, double *out);
// out = Q(x) v.
void SOConeQuadXv(VR_context *vc, const BarrierCones &c, const double *x, const double *v, double *out);

// The Nesterov-Todd scaling point of z = soc_x and lambda = soc_lambda:
// soc_x_sqrt = z^(1/2), soc_w = w = Q(z^(1/2)) (Q(z^(1/2)) lambda)^(-1/2),
// soc_w_det = det(w), soc_w_sqrt = w^(1/2). Then Q(w) lambda = z and
// Q(w^-1) z = lambda. Nothing without cones.
void SOConeScalingPoint(VR_context *vc, BarrierCones &c);
// Products with the scaling matrices of the last scaling point:
// P2Inv = Q(w), P2 = Q(w^-1) = Q(w)^-1, PInv = Q(w^(1/2)), P = Q(w^(-1/2)).
void SOConeMultiplyToP2Inv(VR_context *vc, const BarrierCones &c, const double *v, double *out);
void SOConeMultiplyToP2(VR_context *vc, const BarrierCones &c, const double *v, double *out);
void SOConeMultiplyToPInv(VR_context *vc, const BarrierCones &c, const double *v, double *out);
void SOConeMultiplyToP(VR_context *vc, const BarrierCones &c, const double *v, double *out);
// out = M x, x indexed by solver variable (serial).
void SOConeMultiplyToM(VR_context *vc, const BarrierCones &c, const double *x, double *out);

// Largest step to the cone boundary, times the fraction tau, at most 1.
// Rule I: from q = Q(x^(-1/2)) dx, x + a dx stays inside while 1 + a q_0 >= a |q_1|.
void SOConeMaxSteplength(VR_context *vc, const BarrierCones &c, const double *x, const double *dx, double tau,
                         double *alpha);
// Rule II: the positive root of det(x + a dx) with its constant term scaled
// by tau (tau^2 when squared is nonzero).
void SOConeMaxSteplengthII(VR_context *vc, const BarrierCones &c, const double *x, const double *dx, double tau,
                           double *alpha, int squared);
// Rule III: rule I with q = x^-1 o dx.
void SOConeMaxSteplengthIII(VR_context *vc, const BarrierCones &c, const double *x, const double *dx, double tau,
                            double *alpha);
// Shrinks both step lengths (by 1/2, then 1/4) while a cone of the trial
// pair would have sqrt(det(x_t) det(z_t)) below 0.01 (1 - min(alpha_p, alpha_d)) mu.
void SOConeSteplengthCenterCut(VR_context *vc, const BarrierCones &c, const double *x, const double *dx, double *alphaP,
                               const double *z, const double *dz, double *alphaD, double mu);

// Cone vectors outside their cone (v_0 < 0 or det < 0) are put on its boundary.
void SOConeSetInfeasibleToZero(VR_context *vc, const BarrierCones &c, double *v);
// Cone vectors with det < margin^2 are lifted to det = margin^2 with v_0 > 0.
void SOConeShiftByMargin(VR_context *vc, const BarrierCones &c, double *v, double margin);

// *err = max(*err, largest |<z_i, lambda_i>|), z = soc_x, lambda the cone
// multipliers (a cone vector).
void updateSOConeCompErr(VR_context *vc, const BarrierCones &c, const double *coneLambda, double *err);
// *err = max(*err, largest |<x_i, lambda_i> - mu|).
void updateSOConeCompErrBarr(VR_context *vc, const BarrierCones &c, const double *coneX, const double *coneLambda,
                             double *err, double mu);
// r -= M^T lambda over the first numVars entries of r; *out = largest |r_j|.
void updateSOConeDualFeas(VR_context *vc, const BarrierCones &c, const double *coneLambda, double *r, int32_t numVars,
                          double *out);
