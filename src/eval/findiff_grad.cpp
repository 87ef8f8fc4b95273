// Finite-difference gradients of the callback records that have no
// gradient routine: the step rule and the forward and central differences
// over the variables, serially or in an OpenMP parallel loop.
//
// Threads: each variable j writes only its own gradient entry, the
// Jacobian entries of column j and its own entries of the error-control
// rows, so the result does not depend on the number of threads. Nothing
// thrown inside the parallel region leaves it: a failure is recorded in
// shared flags and turned into the result on the calling thread.
#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>
#include <new>

#include <omp.h>

#include "model/callback_eval.h"
#include "model/callback_store.h"
#include "model/model.h"
#include "core/output.h"
#include "core/time_limit.h"
#include "core/threads.h"
#include "core/util_work.h"
#include "core/util_compare.h"
#include "eval/eval.h"

namespace {

constexpr double kEps = 2.220446049250313e-16;
constexpr double kEqualBoundTol = 4.440892098500626e-16;
constexpr int64_t kVariablesPerClockReading = 8;

double noiseLevel(const VR_context *vc) { return vc->s.fd_noise_level > 0.0 ? vc->s.fd_noise_level : kEps; }
double noiseCurvature(const VR_context *vc)
{
    return vc->s.fd_noise_curvature > 0.0 ? vc->s.fd_noise_curvature : 1.0;
}

double recordStep(const VRCB *cb, int j)
{
    return cb != nullptr && cb->xRelStepSizes != nullptr ? cb->xRelStepSizes[j] : 0.0;
}

// The bounds a difference step of x_j stays inside: the ones set for the
// differences, or the variable bounds when the solve made none (they would
// be a copy of them).
double finDiffLoBnd(const VR_context *vc, int64_t j)
{
    return vc->findiff_lobnds != nullptr ? vc->findiff_lobnds[j] : vc->app_xLoBnds[j];
}
double finDiffUpBnd(const VR_context *vc, int64_t j)
{
    return vc->findiff_upbnds != nullptr ? vc->findiff_upbnds[j] : vc->app_xUpBnds[j];
}

// Turns the forward step h so that x + h stays within [lo, up] where the
// bound kind has that side; halves it when neither direction fits.
double keepInsideBounds(int32_t kind, double lo, double up, double xj, double h)
{
    const bool unequalFixed = kind == 4 && !equalFloats(lo, up, kEqualBoundTol);
    const bool upper = kind == 2 || kind == 3 || unequalFixed;
    const bool lower = kind == 1 || kind == 3 || unequalFixed;
    if (upper && h > 0.0 && xj + h > up) {
        if (kind == 2 || xj - h >= lo) {
            h = -h;
        } else {
            h = std::min(h, up - lo);
            while (h > 0.0) {
                if (xj + h <= up) break;
                if (xj - h >= lo) {
                    h = -h;
                    break;
                }
                h *= 0.5;
            }
        }
    }
    if (lower && h < 0.0 && xj + h < lo) {
        if (kind == 1 || xj - h <= up) {
            h = -h;
        } else {
            h = std::max(h, lo - up);
            while (h < 0.0) {
                if (xj - h <= up) {
                    h = -h;
                    break;
                }
                if (xj + h >= lo) break;
                h *= 0.5;
            }
        }
    }
    return h;
}

// A work array kept in the finite-difference work between calls, grown
// only when a call needs more.
template <class T>
struct Kept {
    T *p = nullptr;
    int64_t len = 0;
    T *get(VR_context *vc, int64_t n) { return vrnKeptWork(vc, &p, &len, n); }
    // Cleared for the first n entries.
    T *cleared(VR_context *vc, int64_t n)
    {
        T *a = get(vc, n);
        std::fill(a, a + std::max<int64_t>(n, 1), T{});
        return a;
    }
    void release()
    {
        VrnWorkAlloc<T>::put(&p);
        len = 0;
    }
};

// The record's Jacobian (or residual-Jacobian) entries grouped by variable,
// in record order within each variable, and the multiplicity of each
// variable in its objective-gradient pattern.
struct Columns {
    int64_t *start;
    int64_t *pos;
    int64_t *row;
    int32_t *objCount;
};

// One thread's copies: the point, the constraint values of the two points
// of a difference, and the work array of the candidate test.
struct ThreadWork {
    Kept<double> xw, cP, cB, work;
    Kept<double> results;  // the user routine's result array
};

}  // namespace

// The arrays of a gradient evaluation, kept between calls so that a solve
// that differences its gradients in every iteration allocates nothing once
// the first evaluation has grown them.
struct VrnFinDiffWork {
    Kept<double> c0;
    Kept<int64_t> start, pos, row, fill;
    Kept<int32_t> objCount;
    ThreadWork *threads = nullptr;  // [numThreads]
    int32_t numThreads = 0;
    Kept<double> dual;  // the error control's Lagrangian gradient
};

void vrnFinDiffWorkFree(VR_context *vc)
{
    VrnFinDiffWork *w = vc->fd_work;
    if (w == nullptr) return;
    for (Kept<double> *k : {&w->c0, &w->dual}) k->release();
    for (Kept<int64_t> *k : {&w->start, &w->pos, &w->row, &w->fill}) k->release();
    w->objCount.release();
    for (int32_t t = 0; t < w->numThreads; ++t)
        for (Kept<double> *k :
             {&w->threads[t].xw, &w->threads[t].cP, &w->threads[t].cB, &w->threads[t].work, &w->threads[t].results})
            k->release();
    void *raw = w->threads;
    vrn_free(&raw);
    w->~VrnFinDiffWork();
    raw = w;
    vrn_free(&raw);
    vc->fd_work = nullptr;
}

namespace {

VrnFinDiffWork *finDiffWork(VR_context *vc)
{
    if (vc->fd_work == nullptr) {
        void *raw = nullptr;
        vrn_malloc(vc, &raw, static_cast<int64_t>(sizeof(VrnFinDiffWork)));
        vc->fd_work = new (raw) VrnFinDiffWork{};
    }
    return vc->fd_work;
}

}  // namespace

double *vrnFinDiffDualWork(VR_context *vc, int64_t n) { return finDiffWork(vc)->dual.get(vc, n); }

namespace {

// Room for `threads` threads' copies of nx point and m row entries, made on
// the calling thread before the parallel region.
void reserveThreads(VR_context *vc, VrnFinDiffWork *w, const VRCB *cb, int threads, int32_t nx, int32_t m)
{
    if (threads > w->numThreads) {
        void *raw = w->threads;
        vrn_malloc(vc, &raw, static_cast<int64_t>(threads) * static_cast<int64_t>(sizeof(ThreadWork)));
        w->threads = static_cast<ThreadWork *>(raw);
        for (int32_t t = w->numThreads; t < threads; ++t) new (&w->threads[t]) ThreadWork{};
        w->numThreads = threads;
    }
    for (int32_t t = 0; t < threads; ++t) {
        ThreadWork &tw = w->threads[t];
        tw.xw.get(vc, nx);
        for (Kept<double> *k : {&tw.cP, &tw.cB, &tw.work}) k->get(vc, m);
        if (threads > 1) tw.results.get(vc, VRCBresultLength(cb));
    }
}

Columns buildColumns(VR_context *vc, VrnFinDiffWork *w, const VRCB *cb, bool lsq, int32_t n)
{
    const int64_t nnz = lsq ? cb->rsdJacNnz : cb->nnzJ;
    const int64_t *map = lsq ? cb->rsdJacPos : cb->jacValuePos;
    auto positions = [&](int64_t i) -> int64_t { return lsq ? map[i] : vrCbJacValuePos(cb, i); };
    Columns cols{w->start.cleared(vc, n + 1), w->pos.get(vc, nnz), w->row.get(vc, nnz), w->objCount.cleared(vc, n)};
    int64_t *fill = w->fill.cleared(vc, n);
    auto varOf = [&](int64_t p) -> int64_t { return lsq ? vc->rsd_jac_index_vars[p] : vc->jac_index_vars[p]; };
    auto rowOf = [&](int64_t p) -> int64_t { return lsq ? vc->rsd_jac_index_rsds[p] : vc->jac_index_cons[p]; };
    for (int64_t i = 0; i < nnz; ++i) cols.start[varOf(positions(i)) + 1] += 1;
    for (int32_t j = 0; j < n; ++j) cols.start[j + 1] += cols.start[j];
    for (int64_t i = 0; i < nnz; ++i) {
        const int64_t p = positions(i);
        const int64_t v = varOf(p);
        const int64_t at = cols.start[v] + fill[v]++;
        cols.pos[at] = p;
        cols.row[at] = rowOf(p);
    }
    if (!lsq)
        for (int64_t i = 0; i < cb->nV; ++i) cols.objCount[vrCbGradVar(cb, i)] += 1;
    return cols;
}

// Everything one pass over the variables shares.
struct Pass {
    VR_context *vc;
    VRCB *cb;
    void *userParams;
    bool lsq;
    bool tracking;
    int32_t n;  // variables differenced
    int32_t m;  // constraints or residuals
    const double *x;
    double f0;
    const double *c0;
    double *objGrad;
    double *jac;
    int32_t *marks;
    Columns *cols;
    VrnFinDiffWork *work;
    bool threaded = false;  // the pass runs in a parallel region
    double *bestX;
    double *bestObj;
    double *bestC;
    std::atomic<bool> failed{false};
    std::atomic<bool> evalErr{false};
    std::atomic<bool> timeUp{false};
    std::atomic<int> unwound{0};
};

// The record's Lagrangian value: its objective share plus the multiplier-
// weighted sum of its constraint values.
double recordLagrangian(const VR_context *vc, const VRCB *cb, double f, const double *c)
{
    double v = cb->evalObj ? f : 0.0;
    if (!vc->is_lsq && vc->lambda != nullptr)
        for (int32_t i = 0; i < cb->nC; ++i) v += vc->lambda[vrCbCon(cb, i)] * c[vrCbCon(cb, i)];
    return v;
}

// Largest violation of the constraint and variable bounds at a completed
// point (application values).
double violation(const VR_context *vc, const double *x, const double *c)
{
    double v = 0.0;
    for (int32_t i = 0; i < vc->num_cons; ++i)
        v = std::max({v, vc->con_lobnds[i] - c[i], c[i] - vc->con_upbnds[i]});
    for (int32_t j = 0; j < vc->num_vars; ++j)
        v = std::max({v, vc->app_xLoBnds[j] - x[j], x[j] - vc->app_xUpBnds[j]});
    return v;
}

// Keeps a feasible point with a better objective in the caller's store;
// obj and c are complete (model parts included).
void considerCandidate(Pass &p, const double *x, double obj, const double *c)
{
    VR_context *vc = p.vc;
    if (violation(vc, x, c) > vc->opt.feastol) return;
    const bool better = vc->obj_goal == 1 ? obj > *p.bestObj : obj < *p.bestObj;
    if (!better) return;
    *p.bestObj = obj;
    std::memcpy(p.bestX, x, static_cast<size_t>(vc->num_vars) * sizeof(double));
    if (p.bestC != nullptr && p.m > 0) std::memcpy(p.bestC, c, static_cast<size_t>(p.m) * sizeof(double));
}

// A visited point: the record's values f and c are completed with the model
// parts in `work` first.
void testCandidate(Pass &p, const double *x, double f, const double *c, double *work)
{
    if (p.m > 0) std::memcpy(work, c, static_cast<size_t>(p.m) * sizeof(double));
    double obj = f;
    addFCstructures(p.vc, x, &obj, work);
    considerCandidate(p, x, obj, work);
}

void testCandidateShared(Pass &p, const double *x, double f, const double *c, double *work)
{
    int code = 0;
#pragma omp critical(best)
    {
        try {
            testCandidate(p, x, f, c, work);
        } catch (const VrnUnwind &u) {
            code = u.code;
        } catch (...) {
            code = VR_RC_OUT_OF_MEMORY;
        }
    }
    if (code != 0) throw VrnUnwind{code};
}

// The differences for variable j.
void finiteDiffOnePass(Pass &p, ThreadWork &t, int32_t j)
{
    if (p.failed.load(std::memory_order_relaxed)) return;
    Columns &cols = *p.cols;
    const int64_t first = cols.start[j], last = cols.start[j + 1];
    if (first == last && cols.objCount[j] == 0) return;  // the record does not use x_j

    VR_context *vc = p.vc;
    double *xw = t.xw.p;
    const double xj = p.x[j];
    const bool integer = vc->opt.mip_relaxable == VR_MIP_RELAXABLE_NONE && vc->var_types != nullptr &&
                         (vc->var_types[j] == 1 || vc->var_types[j] == 2);
    const double lo = finDiffLoBnd(vc, j);
    const double up = finDiffUpBnd(vc, j);
    bool forward;
    double h;
    if (!integer) {
        forward = p.cb->gradopt == VRN_CB_GRADOPT_FORWARD;
        h = getFinDiffDelta(vc, p.cb, j, p.x, 1, forward ? 1 : 0);
    } else if (xj + 1.0 <= up) {
        h = 1.0;
        forward = xj - 1.0 < lo;
    } else {
        forward = true;
        h = xj - 1.0 >= lo ? -1.0 : 0.0;
    }
    // No room for a step (an integer variable whose neighbours both lie
    // outside its bounds, or a range that halving could not fit): the
    // entries of x_j stay 0 rather than dividing by a zero step.
    if (h == 0.0) return;

    auto eval = [&](double *c, double &f) {
        return callbackForFinDiffFC(vc, p.cb, 0, xw, nullptr, &f, c, nullptr, nullptr, nullptr, nullptr, p.userParams,
                                    p.threaded ? t.results.p : nullptr);
    };
    auto fail = [&](int rc) {
        xw[j] = xj;
        if (rc == VR_RC_EVAL_ERR) p.evalErr = true;
        p.failed = true;
    };

    double fA = p.f0, fB = 0.0, delta = 0.0;
    const double *cA = p.c0;
    double *cB = t.cB.p;
    if (!forward) {
        double fP = 0.0;
        xw[j] = xj + h;
        const double plus = xw[j];
        int rc = eval(t.cP.p, fP);
        if (rc == 0) {
            if (p.tracking && integer) testCandidateShared(p, xw, fP, t.cP.p, t.work.p);
            xw[j] = xj;
            const double h2 = integer ? -1.0 : getFinDiffDelta(vc, p.cb, j, p.x, -1, 0);
            xw[j] = xj + h2;
            const double minus = xw[j];
            rc = eval(cB, fB);
            if (rc == 0) {
                fA = fP;
                cA = t.cP.p;
                delta = integer ? -2.0 : minus - plus;
            }
        }
        xw[j] = xj;
        if (rc != 0) {
            if (rc != VR_RC_EVAL_ERR || integer) return fail(rc);
            forward = true;  // an undefined side point: difference forward instead
            h = getFinDiffDelta(vc, p.cb, j, p.x, 1, 1);
            if (h == 0.0) return;
        }
    }
    if (forward) {
        for (;;) {
            xw[j] = xj + h;
            const int rc = eval(cB, fB);
            if (rc == 0) break;
            if (rc == VR_RC_EVAL_ERR && !integer && std::fabs(h) > kEps) {
                h *= 0.5;
                continue;
            }
            return fail(rc);
        }
        if (p.tracking && integer) testCandidateShared(p, xw, fB, cB, t.work.p);
        xw[j] = xj;
        delta = h;
        if (vc->s.fd_state != 0 && vc->fd_lagr_values != nullptr && vc->fd_steps != nullptr) {
            const int64_t r = p.cb->listIndex;
            vc->fd_lagr_values[r * (p.n + 1) + j] = recordLagrangian(vc, p.cb, fB, cB);
            vc->fd_steps[r * p.n + j] = h;
        }
    }

    if (!p.lsq) {
        const double g = (fB - fA) / delta;
        for (int32_t k = 0; k < cols.objCount[j]; ++k) p.objGrad[j] += g;
    }
    for (int64_t e = first; e < last; ++e) {
        const int64_t row = cols.row[e];
        if (p.marks != nullptr) std::atomic_ref<int32_t>(p.marks[row]).store(1, std::memory_order_relaxed);
        p.jac[cols.pos[e]] += (cB[row] - cA[row]) / delta;
    }
}

// Variables lo .. hi-1 (static share of one thread) on the thread's own
// copies. A failure inside is recorded, never thrown out.
void runShare(Pass &p, int thread, int32_t lo, int32_t hi)
{
    try {
        // The copies start as a fresh pass needs them: the point, and rows
        // the record does not write at zero.
        ThreadWork &t = p.work->threads[thread];
        std::memcpy(t.xw.p, p.x, static_cast<size_t>(p.vc->num_vars) * sizeof(double));
        for (Kept<double> *k : {&t.cP, &t.cB, &t.work}) std::fill(k->p, k->p + p.m, 0.0);
        // One or two evaluations a variable: the solve's time limit is
        // read every few variables, so a large pass stops in time.
        VrnTimePoll clock(p.vc, kVariablesPerClockReading);
        for (int32_t j = lo; j < hi && !p.failed.load(std::memory_order_relaxed); ++j) {
            if (clock.due()) {
                p.timeUp = true;
                p.failed = true;
                return;
            }
            finiteDiffOnePass(p, t, j);
        }
    } catch (const VrnUnwind &u) {
        p.unwound = u.code;
        p.failed = true;
    } catch (const std::bad_alloc &) {
        p.unwound = VR_RC_OUT_OF_MEMORY;
        p.failed = true;
    } catch (...) {
        p.unwound = VR_RC_INTERNAL_ERROR;
        p.failed = true;
    }
}

// Runs the pass in `threads` threads; returns the number the region got.
int runThreads(Pass &p, int threads)
{
    if (threads <= 1) {
        runShare(p, 0, 0, p.n);
        return 1;
    }
    int got = 1;
#pragma omp parallel num_threads(threads)
    {
        const int nt = omp_get_num_threads();
        const int id = omp_get_thread_num();
        if (id == 0) got = nt;
        // Contiguous blocks in thread order, as a static schedule gives.
        const int64_t n = p.n;
        const int32_t lo = static_cast<int32_t>(n * id / nt);
        const int32_t hi = static_cast<int32_t>(n * (id + 1) / nt);
        runShare(p, id, lo, hi);
    }
    return got;
}

}  // namespace

double getFinDiffDelta(VR_context *vc, const VRCB *cb, int j, const double *x, int direction, int forward)
{
    const double xj = x[j];
    const double rel = vc->opt.findiff_relstepsize;
    double h;
    if (forward != 0)
        h = rel != 0.0 ? rel : std::sqrt(noiseLevel(vc) / noiseCurvature(vc));
    else
        h = rel != 0.0 ? rel : std::pow(noiseLevel(vc), 0.333333);
    if (const double own = recordStep(cb, j); own != 0.0) h = own;
    if (std::fabs(xj) > 1.0) h *= std::fabs(xj);
    if (forward == 0) return direction == 1 ? h : -h;
    if (vc->var_honorbnds != nullptr && vc->var_honorbnds[j] == 1 && vc->var_struct_types != nullptr)
        h = keepInsideBounds(vc->var_struct_types[j], finDiffLoBnd(vc, j), finDiffUpBnd(vc, j), xj, h);
    return h;
}

int computeFinDiffGACallback(VR_context *vc, VRCB *cb, const double *x, double *objGrad, double *jac, double *bestX,
                             double *bestObj, double *bestC, void *userParams)
{
    const bool lsq = vc->is_lsq != 0 && vc->num_rsds > 0;
    const int32_t n = lsq ? vc->rsd_num_vars : vc->num_vars;
    const int32_t m = lsq ? vc->num_rsds : vc->num_cons;
    VRMOD *model = vc->model;
    const bool tracking = vc->is_mip != 0 && vc->opt.mip_relaxable == VR_MIP_RELAXABLE_NONE && model != nullptr &&
                          model->num_cb_records == 1 && bestX != nullptr && bestObj != nullptr;
    const bool errorControl = vc->s.fd_state != 0 && vc->fd_lagr_values != nullptr;
    double *lagrRow = errorControl ? vc->fd_lagr_values + static_cast<int64_t>(cb->listIndex) * (n + 1) : nullptr;
    if (lagrRow != nullptr) std::memset(lagrRow, 0, static_cast<size_t>(n + 1) * sizeof(double));

    VrnFinDiffWork *w = finDiffWork(vc);
    double *c0 = w->c0.cleared(vc, m);
    double f0 = 0.0;
    const int rc = callbackForFinDiffFC(vc, cb, 0, x, nullptr, &f0, c0, nullptr, nullptr, nullptr, nullptr, userParams);
    if (rc < 0) {
        if (rc == VR_RC_EVAL_ERR) vc->s.return_code = VR_RC_EVAL_ERR;
        vc->s.eval_state = VRN_STATE_DONE;
        return 0;
    }
    if (lagrRow != nullptr) lagrRow[n] = recordLagrangian(vc, cb, f0, c0);

    Columns cols = buildColumns(vc, w, cb, lsq, n);
    Pass p;
    p.vc = vc;
    p.cb = cb;
    p.userParams = userParams;
    p.lsq = lsq;
    p.tracking = tracking;
    p.n = n;
    p.m = m;
    p.x = x;
    p.f0 = f0;
    p.c0 = c0;
    p.objGrad = objGrad;
    p.jac = jac;
    p.marks = lsq ? vc->fd_rsd_index : vc->fd_grad_index;
    p.cols = &cols;
    p.work = w;
    p.bestX = bestX;
    p.bestObj = bestObj;
    p.bestC = bestC;

    if (tracking) {
        double *ref = lsq ? vc->rsd_values : vc->con_values;
        // Without rows (or residuals) there are no values to keep.
        if (m > 0) std::memcpy(ref, c0, static_cast<size_t>(m) * sizeof(double));
        vc->obj_value = f0;
        addFCstructures(vc, x, &vc->obj_value, ref);
        considerCandidate(p, x, vc->obj_value, ref);
    }

    const int threads =
        vrnCapThreads(vc->opt.findiff_numthreads > 0 ? vc->opt.findiff_numthreads : vc->num_threads);
    reserveThreads(vc, w, cb, threads, vc->num_vars, m);
    p.threaded = threads > 1;
    const int got = runThreads(p, threads);
    if (vc->fd_thread_msg_done == 0) {
        if (got > 1)
            vrn_printf(vc, "Vorano performing finite-difference gradient computation in parallel with %i threads.\n",
                       got);
        else
            vrn_printf(vc, "Vorano performing finite-difference gradient computation with 1 thread.\n");
        vc->fd_thread_msg_done = 1;
    }
    if (!p.failed) return 1;
    if (p.timeUp) {
        vc->s.return_code = solveTimeLimitCode(vc);
    } else if (p.unwound != 0) {
        vc->s.return_code = p.unwound;
    } else if (p.evalErr) {
        vc->s.return_code = VR_RC_EVAL_ERR;
    }
    vc->s.eval_state = VRN_STATE_DONE;
    return 0;
}
