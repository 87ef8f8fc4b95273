// The inverse-basis rows of the barrier path of the Gomory cuts: unit
// solves with the last KKT factor, their corrections, and the balance of
// the estimated basis (see gmi_barrier.h).
#include <algorithm>
#include <cmath>

#include "core/alloc.h"
#include "core/context.h"
#include "core/util_work.h"
#include "eval/gmi_cuts.h"
#include "interior/barrier.h"
#include "interior/barrier_work.h"
#include "interior/gmi_barrier.h"
#include "interior/kkt.h"
#include "linalg/dense_factor.h"

namespace {

// A variable this near a bound (absolute) may be made non-basic first.
constexpr double kNearBound = 0.1;

// One solve with the last KKT factor; the primal and row parts it also
// writes go to scratch of the record.
struct KktSolveData {
    VR_context *vc;
    BarrierWork *w;
    double *x;
    double *y;
};

// Adapts the KKT solve to the GmiUnitSolve callback. The last two arguments ask for no extra
// refinement steps and keep the limited-memory correction, and the null work vectors select the
// shared scratch. A refusal becomes 1 and leaves r as it was.
int kktSolve(void *data, double *r)
{
    auto *d = static_cast<KktSolveData *>(data);
    return barrierKKTsolve(d->vc, d->w, nullptr, d->x, d->y, r, nullptr, nullptr, nullptr, 0, 0) == BAR_KKT_OK ? 0 : 1;
}

// The correction: the unit solves of the positions, M = E^T V, factored.
int makeCorrection(VR_context *vc, const GmiUnitSolve &solve, BasisBalance *bal)
{
    const int32_t c = bal->numCorrect, len = solve.length;
    bal->length = len;
    // The product is formed in 64 bits because 1000 positions times 3,000,000 entries is 3e9,
    // beyond int32_t.
    vrn_malloc_double(vc, &bal->block, static_cast<int64_t>(c) * len);
    vrn_malloc_double(vc, &bal->matrix, static_cast<int64_t>(c) * c);
    vrn_malloc_double(vc, &bal->rhs, c);
    vrn_malloc_int(vc, &bal->pivots, c);
    for (int32_t q = 0; q < c; ++q) {
        double *v = bal->block + static_cast<int64_t>(q) * len;
        std::fill(v, v + len, 0.0);
        v[bal->positions[q]] = 1.0;
        // Leaving here keeps factored at 0, so the next candidate tries the whole correction
        // again.
        if (solve.solve(solve.data, v) != 0) return GMI_ROW_NO_FACTOR;
    }
    // Each unit solve is one row of block, so M[p][q] is entry positions[p] of solve q. With c =
    // 2, len = 5 and positions {1, 4}, M[0][1] is block[1 * 5 + 1] = block[6].
    for (int32_t p = 0; p < c; ++p)
        for (int32_t q = 0; q < c; ++q)
            bal->matrix[static_cast<int64_t>(p) * c + q] =
                bal->block[static_cast<int64_t>(q) * len + bal->positions[p]];
    int info = 0;
    cdgefa(vc, bal->matrix, c, c, bal->pivots, &info);
    // A singular M is recorded here, not returned; the caller tests the sign, and later candidates
    // are refused without another factorisation.
    bal->factored = info == 0 ? 1 : -1;
    return GMI_ROW_OK;
}

bool nearBound(double v, double lo, double up, double inf)
{
    // An infinite bound is skipped. A value outside its bound also counts as near, since the
    // difference is then negative.
    return (lo > -inf && v - lo <= kNearBound) || (up < inf && up - v <= kNearBound);
}

}  // namespace

void basisBalanceRelease(BasisBalance *bal)
{
    if (bal == nullptr) return;
    vrn_free_int(&bal->positions);
    vrn_free_double(&bal->block);
    vrn_free_double(&bal->matrix);
    vrn_free_int(&bal->pivots);
    vrn_free_double(&bal->rhs);
    *bal = BasisBalance{};
}

void basisBalanceAdd(VR_context *vc, BasisBalance *bal, int32_t position)
{
    // A repeated position would give M two equal rows and make it singular.
    for (int32_t q = 0; q < bal->numCorrect; ++q)
        if (bal->positions[q] == position) return;
    vrn_malloc_int(vc, &bal->positions, bal->numCorrect + 1);
    bal->positions[bal->numCorrect++] = position;
}

int gmiInverseBasisRow(VR_context *vc, const GmiUnitSolve &solve, int32_t k, BasisBalance *bal, double *r)
{
    std::fill(r, r + solve.length, 0.0);
    r[k] = 1.0;
    if (solve.solve(solve.data, r) != 0) return GMI_ROW_NO_FACTOR;
    const int32_t c = bal->numCorrect;
    if (c == 0) return GMI_ROW_OK;
    if (bal->factored == 0) {
        const int rc = makeCorrection(vc, solve, bal);
        if (rc != GMI_ROW_OK) return rc;
    }
    // If k is itself a corrected position, its solve equals one column of V and the result is zero
    // throughout, so such a k yields no usable row.
    if (bal->factored < 0) return GMI_ROW_SINGULAR;
    // r[P] is copied out first because the loop below changes r at those positions too. With one
    // position, M = 0.5 and r[P] = 0.2, mu is 0.4 and r[P] becomes 0.2 - 0.4 * 0.5 = 0.
    for (int32_t q = 0; q < c; ++q) bal->rhs[q] = r[bal->positions[q]];
    cdgesl(vc, bal->matrix, c, c, bal->pivots, bal->rhs, 0);
    for (int32_t q = 0; q < c; ++q) {
        const double mu = bal->rhs[q];
        if (mu == 0.0) continue;
        const double *v = bal->block + static_cast<int64_t>(q) * solve.length;
        for (int32_t i = 0; i < solve.length; ++i) r[i] -= mu * v[i];
    }
    return GMI_ROW_OK;
}

bool barrierInverseRowsReady(VR_context *vc)
{
    BarrierWork *w = barrierSolvedWork(vc);
    // With holdsAug set the storage carries the augmented system, whose factor does not give
    // solves with K.
    if (w == nullptr || w->kkt.holdsAug) return false;
    // The dense QR route builds no sparse system, so dim and factorOk say nothing about it.
    return vc->linsolver_used == VR_LINSOLVER_DENSEQR || (w->kkt.dim > 0 && w->kkt.factorOk);
}

int barrierComputeInverseBasisRow(VR_context *vc, int32_t k, BasisBalance *bal, double *r, DependentRows *dep)
{
    BarrierWork *w = barrierSolvedWork(vc);
    if (w == nullptr) return GMI_ROW_NO_FACTOR;
    // Rows may join only before factoring, as block, matrix and rhs are sized by numCorrect. Row
    // positions follow the dim primal entries.
    if (bal->factored == 0 && dep != nullptr)
        for (int32_t l = 0; l < dep->count; ++l) basisBalanceAdd(vc, bal, w->dim + w->colMap[dep->rows[l]]);
    if (bal->numCorrect > kGmiMaxCorrections) return GMI_ROW_SINGULAR;
    VrnWork<double> x(vc, w->dim), y(vc, w->numConsTotal);
    KktSolveData data{vc, w, x.data(), y.data()};
    const GmiUnitSolve solve{kktSolve, &data, w->dim + w->numConsTotal};
    return gmiInverseBasisRow(vc, solve, k, bal, r);
}

int barrierBasisBalance(VR_context *vc, const int32_t *active, int32_t *candidate, int32_t *basic, BasisBalance *bal)
{
    const int32_t n = vc->pre_num_vars, m = vc->pre_num_cons;
    std::fill(basic, basic + n, 0);
    int32_t A = 0, B = 0;
    for (int32_t i = 0; i < m; ++i) A += active[i] != 0;
    // A variable counts once however many active rows hold it: two active rows over {x0, x1} and
    // {x1, x2} give B = 3, A = 2 and one surplus variable.
    for (int64_t e = 0; e < vc->pre_jac_nnz; ++e)
        if (active[vc->pre_jac_index_cons[e]] && !basic[vc->pre_jac_index_vars[e]]) {
            basic[vc->pre_jac_index_vars[e]] = 1;
            ++B;
        }
    bal->kind = B == A ? GMI_BASIS_BALANCED : B < A ? GMI_BASIS_FEWER_BASIC : GMI_BASIS_MORE_BASIC;
    bal->missing = std::abs(B - A);
    if (bal->missing > kGmiMaxCorrections) return -2;
    BarrierWork *w = barrierSolvedWork(vc);
    if (bal->kind == GMI_BASIS_MORE_BASIC) {
        // Surplus basic variables become non-basic: the non-candidates
        // first, then those near a bound.
        const double *x = w != nullptr ? w->z : nullptr, inf = vc->opt.bndrange;
        int32_t left = bal->missing;
        // Dropping non-candidates first costs no cut.
        for (int32_t j = 0; j < n && left > 0; ++j)
            if (basic[j] && !candidate[j]) {
                basic[j] = 0;
                basisBalanceAdd(vc, bal, j);
                --left;
            }
        for (int32_t j = 0; j < n && left > 0 && x != nullptr; ++j)
            if (basic[j] && nearBound(x[j], vc->pre_var_lobnds[j], vc->pre_var_upbnds[j], inf)) {
                basic[j] = 0;
                // The corrected solve of this variable would be zero, so it can no longer serve as
                // a candidate.
                candidate[j] = 0;
                basisBalanceAdd(vc, bal, j);
                --left;
            }
    } else if (bal->kind == GMI_BASIS_FEWER_BASIC && w != nullptr) {
        // Active rows with tiny pivots leave the basis.
        DependentRows rows;
        vrn_malloc_int(vc, &rows.rows, A);
        for (int32_t i = 0; i < m; ++i)
            if (active[i]) rows.rows[rows.count++] = i;
        VrnWork<int32_t> out(vc, bal->missing);
        const int32_t found = determineDependentRows_GGMI(vc, &rows, out.data(), bal->missing);
        for (int32_t f = 0; f < found; ++f) basisBalanceAdd(vc, bal, w->dim + w->colMap[out[f]]);
        dependentRowsRelease(&rows);
    }
    // Fewer positions than missing may have been found; that still returns 0.
    return 0;
}
