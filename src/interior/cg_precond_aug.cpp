/*
 * Solves with the negated inverse of Y Y^T without ever forming that product, by factoring the
 * sparse bordered matrix around the dense rows Y. The structure is built once from the sizes; each
 * factorisation then copies the current Y into it, and each solve works on that factor and refines
 * against the stored values. Matrix, solver and work vectors live in one record, so the calls go
 * make, factor, solve, release, and solves sharing a record overwrite each other's work vectors.
 */
#include "interior/cg_precond_aug.h"

#include <algorithm>
#include <cmath>
#include <new>

#include "core/alloc.h"
#include "core/context.h"
#include "factor/linsys.h"
#include "interior/cg_precond.h"
#include "vorano.h"

namespace {

constexpr double kRefineStop = 1e-6;
constexpr double kTinyPivot = 1e-15;

}  // namespace

// dim is n + m. The analyse flag outlives a call: it starts true, drops once an analysis succeeds,
// and is raised again by the retries.
struct CgPrecondAug {
    int32_t n = 0, m = 0, dim = 0;
    VrnLinsysMatrix mat;
    VrnLinsys *solver = nullptr;
    bool analyse = true;
    int32_t numFactors = 0, numForms = 0;
    double *sol = nullptr, *rhs = nullptr, *best = nullptr, *resid = nullptr;  // [dim]
};

namespace {

// Walks the entries in exactly the order in which cgPrecondAugMake laid out the pattern, so the
// two loops must change together. Y is row-major, so the entries for x-variable j are n apart.
void placeValues(CgPrecondAug *a, const CgPrecond *p)
{
    const double *Y = cgPrecondDenseRows(p);
    int64_t e = 0;
    for (int32_t j = 0; j < a->n; ++j) {
        a->mat.values[e++] = 1.0;
        for (int32_t k = 0; k < a->m; ++k) a->mat.values[e++] = Y[static_cast<int64_t>(k) * a->n + j];
    }
    ++a->numForms;
}

// out = K x over the stored upper triangle.
void multiply(const CgPrecondAug *a, const double *x, double *out)
{
    std::fill(out, out + a->dim, 0.0);
    for (int64_t q = 0; q < a->mat.nnz; ++q) {
        const int32_t r = a->mat.rows[q] - 1, c = a->mat.cols[q] - 1;
        const double v = a->mat.values[q];
        out[r] += v * x[c];
        // An off-diagonal entry stands for its mirror image too; the diagonal must count once.
        if (r != c) out[c] += v * x[r];
    }
}

double maxAbs(const double *v, int32_t n)
{
    double s = 0.0;
    for (int32_t i = 0; i < n; ++i) s = std::max(s, std::fabs(v[i]));
    return s;
}

}  // namespace

bool cgPrecondAugMake(VR_context *vc, const CgPrecond *p, CgPrecondAug **out)
{
    const int32_t n = cgPrecondOrder(p), m = cgPrecondNumDense(p);
    if (n <= 0 || m <= 0) return false;
    void *raw = nullptr;
    vrn_malloc(vc, &raw, static_cast<int64_t>(sizeof(CgPrecondAug)));
    CgPrecondAug *a = new (raw) CgPrecondAug{};
    *out = a;
    a->n = n;
    a->m = m;
    a->dim = n + m;
    VrnLinsysMatrix &mat = a->mat;
    mat.n = a->dim;
    mat.numPrimal = n;
    // The cast comes first so that the product is formed in 64 bits.
    mat.nnz = static_cast<int64_t>(n) * (1 + m);
    vrn_malloc_long(vc, &mat.rowStart, a->dim + 1);
    vrn_malloc_int(vc, &mat.cols, mat.nnz);
    vrn_malloc_int(vc, &mat.rows, mat.nnz);
    vrn_malloc_double(vc, &mat.values, mat.nnz);
    for (double **v : {&a->sol, &a->rhs, &a->best, &a->resid}) vrn_malloc_double(vc, v, a->dim);
    int64_t e = 0;
    for (int32_t j = 0; j < a->dim; ++j) {
        mat.rowStart[j] = e + 1;
        // The last m rows hold no entries, as their zero block is not stored. With n = 2 and m = 1
        // the one-based row starts are 1, 3, 5, 5.
        if (j >= n) continue;
        mat.rows[e] = j + 1;
        mat.cols[e++] = j + 1;
        for (int32_t k = 0; k < m; ++k) {
            mat.rows[e] = j + 1;
            mat.cols[e++] = n + k + 1;
        }
    }
    mat.rowStart[a->dim] = e + 1;
    VrnLinsysSettings settings;
    settings.pivotTol = vc->opt.linsolver_pivottol;
    int rc = vrnLinsysConstruct(vc, VR_LINSOLVER_MA57, settings, &a->solver);
    if (rc == VRN_LS_OK) rc = vrnLinsysInit(vc, a->solver, mat);
    if (rc != VRN_LS_OK) {
        cgPrecondAugFree(vc, out);
        return false;
    }
    return true;
}

void cgPrecondAugFree(VR_context *vc, CgPrecondAug **pa)
{
    CgPrecondAug *a = pa != nullptr ? *pa : nullptr;
    if (a == nullptr) return;
    vrnLinsysDestroy(vc, &a->solver);
    vrn_free_long(&a->mat.rowStart);
    vrn_free_int(&a->mat.cols);
    vrn_free_int(&a->mat.rows);
    for (double **v : {&a->mat.values, &a->sol, &a->rhs, &a->best, &a->resid}) vrn_free_double(v);
    // The record was built by placement new in raw storage, so it is destroyed by hand before that
    // storage is released.
    a->~CgPrecondAug();
    void *raw = a;
    vrn_free(&raw);
    *pa = nullptr;
}

bool cgPrecondAugFactor(VR_context *vc, CgPrecondAug *a, const CgPrecond *p, double feasError, double optError)
{
    // Pattern and vectors are sized for the n and m seen at creation, so a preconditioner with
    // other sizes needs a new record.
    if (cgPrecondNumDense(p) != a->m || cgPrecondOrder(p) != a->n || !cgPrecondReady(p)) return false;
    placeValues(a, p);
    // With a larger error of 1e-2 the product is 1e-10 and the cap 1e-12 applies; with 1e-6 it is
    // 1e-14 and is used.
    vrnLinsysSetZeroPivotTol(a->solver, std::min(1e-8 * std::max(feasError, optError), 1e-12));
    bool singularRetried = false, pivotRetried = false;
    // Each retry flag is set once, so a call factors at most three times.
    for (;;) {
        if (a->analyse) {
            if (vrnLinsysAnalyse(vc, a->solver, a->mat) != VRN_LS_OK) return false;
            a->analyse = false;
        }
        const int rc = vrnLinsysFactor(vc, a->solver, a->mat, a->dim + 1);
        ++a->numFactors;
        if (rc != VRN_LS_OK) return false;
        const VrnLinsysFactorInfo &fi = vrnLinsysInfo(a->solver);
        if ((fi.singular || fi.pivotFailure) && !singularRetried) {
            // Once more from the analysis with a tiny pivot threshold.
            singularRetried = true;
            if (vrnLinsysPivotThreshold(a->solver) <= 0.0) vrnLinsysSetPivotThreshold(a->solver, kTinyPivot);
            placeValues(a, p);
            a->analyse = true;
            continue;
        }
        if ((fi.signChange || fi.pivotFailure) && !pivotRetried) {
            pivotRetried = true;
            vrnLinsysEnablePivoting(a->solver);
            // Keeps a threshold that is already larger than the tiny one.
            vrnLinsysSetPivotThreshold(a->solver, std::max(vrnLinsysPivotThreshold(a->solver), kTinyPivot));
            a->analyse = true;
            continue;
        }
        return fi.valid;
    }
}

bool cgPrecondAugSolve(VR_context *vc, CgPrecondAug *a, const double *rw, double *w, int32_t maxRefine)
{
    std::fill(w, w + a->m, 0.0);
    std::fill(a->rhs, a->rhs + a->n, 0.0);
    std::copy(rw, rw + a->m, a->rhs + a->n);
    std::copy(a->rhs, a->rhs + a->dim, a->sol);
    if (vrnLinsysSolve(vc, a->solver, a->mat, a->sol) != VRN_LS_OK) return false;
    // The floor of 1 makes the test absolute for small right-hand sides.
    const double scale = std::max(1.0, maxAbs(a->rhs, a->dim));
    auto residual = [&]() {
        multiply(a, a->sol, a->resid);
        for (int32_t i = 0; i < a->dim; ++i) a->resid[i] = a->rhs[i] - a->resid[i];
        return maxAbs(a->resid, a->dim) / scale;
    };
    double err = residual(), bestErr = err;
    std::copy(a->sol, a->sol + a->dim, a->best);
    for (int32_t pass = 0; pass < maxRefine && err > kRefineStop; ++pass) {
        // The residual is overwritten by its correction. A failed solve here only ends the
        // refinement, and the best solution so far still counts as success.
        if (vrnLinsysSolve(vc, a->solver, a->mat, a->resid) != VRN_LS_OK) break;
        for (int32_t i = 0; i < a->dim; ++i) a->sol[i] += a->resid[i];
        err = residual();
        if (err < bestErr) {
            bestErr = err;
            std::copy(a->sol, a->sol + a->dim, a->best);
        }
    }
    // Only the lower part is wanted. For Y = 2 and rw = 8 the solution is (4, -2), so w = -2 = -8
    // / 4.
    std::copy(a->best + a->n, a->best + a->dim, w);
    return true;
}

int32_t cgPrecondAugFactorCount(const CgPrecondAug *a) { return a != nullptr ? a->numFactors : 0; }
