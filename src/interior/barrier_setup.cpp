#include <cfloat>
#include <cmath>
#include <new>

#include "core/alloc.h"
#include "core/context.h"
#include "core/output.h"
#include "core/util_compare.h"
#include "interior/barrier.h"
#include "interior/barrier_work.h"
#include "interior/kkt.h"

namespace {

constexpr double kFixedTol = 4.440892098500626e-16;

void destroyBarrierWork(VR_context *vc, VrnAlgorithmWork *base)
{
    BarrierWork *w = static_cast<BarrierWork *>(base);
    barrierKKTfree(vc, w);
    double **dbl[] = {&w->varLo,      &w->varUp,      &w->rowLo,      &w->rowUp,      &w->fixedValue,
                      &w->boundValue, &w->z,          &w->zTrial,     &w->grad,       &w->jacValues,
                      &w->consValues, &w->consTrial,  &w->boundDiff,  &w->lambda,     &w->lambdaWork,
                      &w->lambdaStep, &w->rowNorms2,  &w->slackSigma, &w->slackRatio, &w->slackSteps,
                      &w->hessStep,   &w->gradSaved,  &w->gradWork};
    for (double **p : dbl) vrn_free_double(p);
    int32_t **ints[] = {&w->colMap,  &w->rowCon, &w->rowSide,  &w->fixedVar,  &w->boundVar,    &w->boundIsLower,
                        &w->varFlags, &w->jacRow, &w->jacCol,  &w->colCount, &w->hessColCount};
    for (int32_t **p : ints) vrn_free_int(p);
    vrn_free_long(&w->colStart);
    vrn_free_long(&w->hessColStart);
    w->~BarrierWork();
    void *raw = w;
    vrn_free(&raw);
}

bool isFixed(double lo, double up, double bndrange)
{
    if (lo <= -bndrange && up >= bndrange) return false;
    return equalFloats(lo, up, kFixedTol) != 0;
}

}  // namespace

BarrierWork *barrierWork(VR_context *vc)
{
    if (vc->barrier_work == nullptr) {
        void *raw = nullptr;
        vrn_malloc(vc, &raw, static_cast<int64_t>(sizeof(BarrierWork)));
        BarrierWork *w = new (raw) BarrierWork{};
        w->destroy = &destroyBarrierWork;
        vc->barrier_work = w;
    }
    return static_cast<BarrierWork *>(vc->barrier_work);
}

void barrierDimensions(VR_context *vc, BarrierWork *w)
{
    const double big = vc->opt.bndrange;
    w->n = vc->pre_num_vars;
    w->m = vc->pre_num_cons;
    int32_t numEq = 0, numIneq = 0, numCone = 0;
    for (int32_t i = 0; i < w->m; ++i) {
        const int32_t k = vc->pre_con_bnd_type[i];
        if (k == BAR_KIND_EQUAL) ++numEq;
        else if (k == BAR_KIND_CONE) ++numCone;
        else ++numIneq;
    }
    int32_t numFixed = 0, numBnds = 0;
    for (int32_t j = 0; j < w->n; ++j) {
        const double lo = vc->pre_var_lobnds[j], up = vc->pre_var_upbnds[j];
        if (lo <= -big && up >= big) continue;
        if (isFixed(lo, up, big)) {
            ++numFixed;
            continue;
        }
        if (lo > -big) ++numBnds;
        if (up < big) ++numBnds;
    }
    const int32_t nP = w->numPenRows, nR = w->numRelax, nQ = w->numConicAux, nC = w->numConicQuad;
    const int32_t nK = w->numConeVars;
    w->numX = w->n + nP + nR + nQ;
    w->numXPen = w->n + nP;
    w->numSlacks = numIneq;
    w->numExtraVars = numBnds + nP + nC + 2 * nR;
    w->numS = w->numSlacks + w->numExtraVars;
    w->numSPlain = w->numS - nP - 2 * nR;
    w->dim = w->numX + w->numS + nK;
    w->numEq = numEq;
    w->numRows = numEq + w->numSlacks + nK + nQ;
    w->numExtraRows = numFixed;
    w->numConsTotal = w->numRows + w->numExtraRows + w->numExtraVars;
    w->switchDim = numBnds + numFixed + numEq + nK + numIneq + numCone + (nC > 0 ? nQ + nC : 0);
    w->nnzEq = w->nnzIneq = w->nnzEqLin = w->nnzIneqLin = 0;
    for (int64_t p = 0; p < vc->pre_jac_nnz; ++p) {
        const int32_t c = vc->pre_jac_index_cons[p];
        const int32_t k = vc->pre_con_bnd_type[c];
        const bool lin = vc->pre_con_types != nullptr && vc->pre_con_types[c] == 1;
        if (k == BAR_KIND_EQUAL) {
            ++w->nnzEq;
            if (lin) ++w->nnzEqLin;
        } else if (k != BAR_KIND_CONE && k != BAR_KIND_CONIC_QUAD) {
            ++w->nnzIneq;
            if (lin) ++w->nnzIneqLin;
        }
    }
    w->nnz = w->nnzEq + w->nnzIneq + numFixed + w->numExtraVars + nR + w->numS + nK + 2 * nQ;
    vc->bar_num_cons_total = w->numConsTotal;
}

void barrierAllocate(VR_context *vc, BarrierWork *w)
{
    const int64_t D = w->dim, M = w->numConsTotal;
    vrn_malloc_int(vc, &w->colMap, w->m);
    vrn_malloc_int(vc, &w->rowSide, M);
    vrn_malloc_int(vc, &w->rowCon, M);
    vrn_malloc_int(vc, &w->fixedVar, w->numExtraRows);
    vrn_malloc_int(vc, &w->boundVar, w->numExtraVars);
    vrn_malloc_int(vc, &w->boundIsLower, w->numExtraVars);
    vrn_malloc_int(vc, &w->jacRow, w->nnz);
    vrn_malloc_int(vc, &w->jacCol, w->nnz);
    vrn_malloc_int(vc, &w->colCount, D);
    vrn_malloc_long(vc, &w->colStart, D + 1);
    vrn_malloc_int(vc, &w->hessColCount, D);
    vrn_malloc_long(vc, &w->hessColStart, D + 1);
    vrn_malloc_double(vc, &w->varLo, w->numX);
    vrn_malloc_double(vc, &w->varUp, w->numX);
    vrn_malloc_double(vc, &w->zTrial, D);
    vrn_malloc_double(vc, &w->grad, D);
    vrn_malloc_double(vc, &w->z, D);
    vrn_malloc_double(vc, &vc->bar_vec_trial, D > vc->pre_num_vars ? D : vc->pre_num_vars);
    vrn_malloc_double(vc, &w->hessStep, D);
    if (vc->hessopt_used == BAR_HESS_PRODUCT_FINDIFF) {
        vrn_malloc_double(vc, &w->gradSaved, w->n);
        vrn_malloc_double(vc, &w->gradWork, w->n);
    }
    vrn_malloc_double(vc, &w->rowLo, w->numRows);
    vrn_malloc_double(vc, &w->rowUp, w->numRows);
    vrn_malloc_double(vc, &w->consTrial, M);
    vrn_malloc_double(vc, &w->consValues, M);
    vrn_malloc_double(vc, &w->boundDiff, M);
    vrn_malloc_double(vc, &w->lambda, M);
    vrn_malloc_double(vc, &w->lambdaWork, M);
    vrn_malloc_double(vc, &w->lambdaStep, M);
    vrn_malloc_double(vc, &w->rowNorms2, M);
    vrn_malloc_double(vc, &w->fixedValue, w->numExtraRows);
    vrn_malloc_double(vc, &w->boundValue, w->numExtraVars);
    vrn_malloc_double(vc, &w->slackSteps, w->numS);
    vrn_malloc_double(vc, &w->slackRatio, w->numS);
    vrn_malloc_double(vc, &w->slackSigma, w->numS);
    vrn_malloc_double(vc, &w->jacValues, w->nnz);
    vrn_malloc_int(vc, &w->varFlags, w->numX);
}

void barrierInitChar(VR_context *vc, BarrierWork *w)
{
    const double big = vc->opt.bndrange;
    const int32_t n = w->n;
    // x block bounds.
    for (int32_t j = 0; j < w->numX; ++j) {
        if (j < n) {
            w->varLo[j] = vc->pre_var_lobnds[j];
            w->varUp[j] = vc->pre_var_upbnds[j];
        } else if (j < w->numXPen) {
            w->varLo[j] = 0.0;
            w->varUp[j] = DBL_MAX;
        } else if (j < w->numXPen + w->numRelax) {
            w->varLo[j] = -w->relaxBound;
            w->varUp[j] = w->relaxBound;
        } else {
            w->varLo[j] = -DBL_MAX;
            w->varUp[j] = DBL_MAX;
        }
    }
    // Rows of the solver constraints.
    for (int32_t r = 0; r < w->numConsTotal; ++r) w->rowCon[r] = -1;
    int32_t nextEq = 0, nextIneq = w->numEq, nextCone = w->numEq + w->numSlacks;
    for (int32_t i = 0; i < w->m; ++i) {
        const int32_t k = vc->pre_con_bnd_type[i];
        const int32_t r = k == BAR_KIND_EQUAL ? nextEq++ : k == BAR_KIND_CONE ? nextCone++ : nextIneq++;
        w->colMap[i] = r;
        w->rowCon[r] = i;
    }
    for (int32_t r = 0; r < w->numRows; ++r) {
        w->rowLo[r] = -DBL_MAX;
        w->rowUp[r] = DBL_MAX;
    }
    const double delta = w->conBoundShift;
    for (int32_t i = 0; i < w->m; ++i) {
        const int32_t r = w->colMap[i];
        const double sc = vc->opt.scale != 0 && vc->con_scale_factors != nullptr ? vc->con_scale_factors[i] : 1.0;
        const double lo = vc->pre_con_lobnds[i], up = vc->pre_con_upbnds[i];
        switch (vc->pre_con_bnd_type[i]) {
        case BAR_KIND_LOWER: w->rowLo[r] = lo - delta * sc; w->rowUp[r] = up; break;
        case BAR_KIND_UPPER: w->rowLo[r] = lo; w->rowUp[r] = up + delta * sc; break;
        case BAR_KIND_RANGE: w->rowLo[r] = lo - delta * sc; w->rowUp[r] = up + delta * sc; break;
        case BAR_KIND_CONE: w->rowUp[r] = 0.0; break;
        case BAR_KIND_CONIC_QUAD: w->rowUp[r] = delta * sc; break;
        default: w->rowLo[r] = lo; w->rowUp[r] = up; break;
        }
    }
    // Fixed-variable rows and bound rows of the solver variables.
    int32_t f = 0, b = 0;
    for (int32_t j = 0; j < n; ++j) {
        const double lo = vc->pre_var_lobnds[j], up = vc->pre_var_upbnds[j];
        if (lo <= -big && up >= big) continue;
        if (isFixed(lo, up, big)) {
            w->fixedVar[f] = j;
            w->fixedValue[f++] = up;
            continue;
        }
        if (lo > -big) {
            w->boundVar[b] = j;
            w->boundIsLower[b] = 1;
            w->boundValue[b++] = lo;
        }
        if (up < big) {
            w->boundVar[b] = j;
            w->boundIsLower[b] = 0;
            w->boundValue[b++] = up;
        }
    }
    for (int32_t p = 0; p < w->numPenRows; ++p, ++b) {
        w->boundVar[b] = n + p;
        w->boundIsLower[b] = 1;
        w->boundValue[b] = 0.0;
    }
    for (int32_t r = 0; r < w->numRelax; ++r) {
        w->boundVar[b] = w->numXPen + r;
        w->boundIsLower[b] = 1;
        w->boundValue[b++] = -w->relaxBound;
        w->boundVar[b] = w->numXPen + r;
        w->boundIsLower[b] = 0;
        w->boundValue[b++] = w->relaxBound;
    }
    // Row sides.
    for (int32_t r = 0; r < w->numConsTotal; ++r) w->rowSide[r] = BAR_SIDE_LOWER;
    for (int32_t r = w->numEq; r < w->numRows; ++r)
        w->rowSide[r] = w->rowLo[r] > -big ? BAR_SIDE_LOWER : w->rowUp[r] < big ? BAR_SIDE_UPPER : BAR_SIDE_LOWER;
    const int32_t firstBound = w->numRows + w->numExtraRows;
    for (int32_t j = 0; j < w->numExtraVars; ++j)
        w->rowSide[firstBound + j] = w->boundIsLower[j] ? BAR_SIDE_LOWER : BAR_SIDE_UPPER;
}

void barrierInitSlacks(VR_context *vc, BarrierWork *w, const double *c, double floor, double *z)
{
    const double big = vc->opt.bndrange;
    int32_t k = w->numX;
    for (int32_t i = 0; i < w->m; ++i) {
        const int32_t kind = vc->pre_con_bnd_type[i];
        if (kind == BAR_KIND_EQUAL || kind == BAR_KIND_CONE) continue;
        const double lo = vc->pre_con_lobnds[i], up = vc->pre_con_upbnds[i];
        double s = floor;
        if (lo > -big) s = std::fmax(floor, c[i] - lo);
        else if (up < big) s = std::fmax(floor, up - c[i]);
        z[k++] = s;
    }
    const int32_t base = w->numX + w->numSlacks + w->numConeVars;
    for (int32_t j = 0; j < w->numExtraVars; ++j) {
        const double v = z[w->boundVar[j]], bnd = w->boundValue[j];
        z[base + j] = std::fmax(floor, w->boundIsLower[j] ? v - bnd : bnd - v);
    }
}

void barrierUpdateIterate(VR_context *vc, BarrierWork *w, const double *step, double *point)
{
    for (int32_t j = 0; j < w->numX; ++j) point[j] += step[j];
    const int32_t coneLo = w->numX + w->numSlacks, coneHi = coneLo + w->numConeVars;
    for (int32_t j = w->numX; j < w->dim; ++j) {
        if (j >= coneLo && j < coneHi) {
            point[j] += step[j];
            continue;
        }
        point[j] *= step[j] + 1.0;
        if (point[j] <= 0.0 && vc->opt.debug == 1)
            vrn_printf(vc, "ERROR: non-positive slack! xTrial[%d]=%g\n", j, point[j]);
        if (!(point[j] >= w->slackFloor)) point[j] = w->slackFloor;
    }
}

int barrierInitialize(VR_context *vc)
{
    BarrierWork *w = barrierWork(vc);
    vc->s.eval_state = VRN_STATE_SOLVING;
    barrierDimensions(vc, w);
    barrierAllocate(vc, w);
    w->objWeight = 1.0;
    w->complWeight = 1.0;
    w->tau = 0.995;
    w->muMin = 3e-16;
    w->slackFloor = 5e-16;
    if (w->mu <= 0.0) w->mu = vc->bar_initmu_used > 0.0 ? vc->bar_initmu_used : 0.1;
    w->muPrev = w->mu;
    barrierInitChar(vc, w);
    barrierJacInit(vc, w);
    for (int32_t j = 0; j < w->n; ++j) w->z[j] = vc->pre_x[j];
    // The start values must be defined; the objective is reported first.
    if (!std::isfinite(vc->pre_obj_value)) {
        vc->s.eval_error = 0;
        vc->s.return_code = VR_RC_EVAL_ERR;
        vc->s.eval_state = VRN_STATE_DONE;
        vrn_printf(vc, "ERROR: Objective function undefined at the initial point.\n");
        vrn_printf(vc, "       Please choose an initial point where the objective is defined.\n");
        return -1;
    }
    for (int32_t i = 0; i < w->m; ++i) {
        if (std::isfinite(vc->pre_con_values[i])) continue;
        vc->s.eval_error = 0;
        vc->s.return_code = VR_RC_EVAL_ERR;
        vc->s.eval_state = VRN_STATE_DONE;
        if (vc->con_names != nullptr && vc->pre_con_app_index != nullptr && vc->con_names[vc->pre_con_app_index[i]])
            vrn_printf(vc, "\nERROR: Constraint %s is undefined at the initial point.\n",
                       vc->con_names[vc->pre_con_app_index[i]]);
        else
            vrn_printf(vc, "\nERROR: Constraint c[%d] is undefined at the initial point.\n", i);
        vrn_printf(vc, "       Please choose an initial point where all functions are defined.\n");
        return -1;
    }
    barrierInitSlacks(vc, w, vc->pre_con_values, vc->bar_init_shift > 0.0 ? vc->bar_init_shift : 1e-2, w->z);
    barrierFormFC(vc, w, w->z, vc->pre_con_values, vc->pre_obj_value, w->mu, &w->fobj, &w->fval, w->consValues);
    double maxRow = 0.0;
    for (int32_t r = 0; r < w->numConsTotal; ++r) maxRow = std::fmax(maxRow, std::fabs(w->consValues[r]));
    w->maxRow0 = maxRow;
    const int rc = barrierFormGA(vc, w, w->z, vc->pre_objgrad, vc->pre_jac_values, w->mu, w->grad, w->jacValues);
    vc->s.return_code = rc;
    if (rc < 0) {
        vc->s.eval_state = VRN_STATE_DONE;
        return -1;
    }
    w->gradNorm0 = w->gradNorm;
    double s2 = 0.0;
    for (int32_t r = 0; r < w->numConsTotal; ++r) s2 += w->consValues[r] * w->consValues[r];
    w->consNorm = w->consNormPrev = std::sqrt(s2);
    return 0;
}
