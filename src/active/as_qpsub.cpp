/*
 * Solves the step subproblem of an SQP pass as a quadratic program by handing it to a child solver
 * context. slqpSolveQPPass gathers the LP arrays, slqpQPStep forms the Hessian and judges the
 * result, and QPsolve creates, loads, solves and frees the child. The child calls back for
 * objective values, gradients and Hessians, which come from a record that borrows the parent's
 * arrays; a mutex in the record guards its scratch product. A new-point callback shifts the
 * Hessian diagonal between iterations. Failures inside callbacks wait in the record and unwind the
 * parent once the child is gone.
 */
#include "active/as_qpsub.h"

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstring>
#include <new>

#include "active/active_work.h"
#include "active/as_kkt.h"
#include "active/as_merit.h"
#include "active/as_misqp.h"
#include "active/lp_solve.h"
#include "active/lp_step.h"
#include "active/as_debug.h"
#include "core/alloc.h"
#include "core/context.h"
#include "core/instance.h"
#include "core/options_copy.h"
#include "core/output.h"
#include "core/timers.h"
#include "linalg/quasi_newton_lbfgs.h"
#include "linalg/sparse_products.h"

namespace {

constexpr double kBoundClamp = 1e20;
// Diagonal entry for the columns beyond the solver variables, which have no Hessian of their own:
// a tiny positive curvature that hardly changes the objective.
constexpr double kFurtherColumnDiag = 1e-8;
constexpr int32_t kFeasibilityPhase = 2;

// Read from the parent on every use. In this phase the quadratic term is dropped: products are
// zero, no Hessian entries are declared and the child is loaded with objective type 1 instead of
// 2.
bool feasibilityMode(const VR_context *parent) { return asWork(parent).lp.steerPhase == kFeasibilityPhase; }

// The enclosing run, or the parent itself, asked every solve to stop.
bool stopRequested(const VR_context *parent)
{
    // Here user_params points to a pointer to the enclosing run. Its flag may be written by
    // another thread while this one reads it, hence the atomic load; the const_cast is there
    // because atomic_ref needs a non-const object, and nothing is stored through it.
    if ((parent->sub_multialg != 0 || parent->sub_tuner != 0) && parent->user_params != nullptr) {
        const VR_context *run = *static_cast<VR_context *const *>(parent->user_params);
        if (run != nullptr && std::atomic_ref<int32_t>(const_cast<int32_t &>(run->time_limit_hit)).load() != 0)
            return true;
    }
    if (parent->sub_ms_mip != 0 && parent->root_context != nullptr && parent->root_context->time_limit_hit != 0)
        return true;
    return parent->time_limit_hit != 0;
}

// The options whose matrix exists as explicit coordinate entries. hessVec and slqpQPStep both
// branch on this test and must agree: an option accepted here is multiplied through Hrow, Hcol and
// Hval, which slqpQPStep builds under the same condition.
bool exactLikeHessian(int32_t hessopt)
{
    return hessopt == VR_HESSOPT_EXACT || hessopt == VR_HESSOPT_BFGS || hessopt == VR_HESSOPT_SR1 ||
           hessopt == VRN_HESSOPT_GAUSS_NEWTON;
}

// out = H v over the QP's columns, by the parent's Hessian option. False for
// an option the SQP path never runs with (the record then holds -600).
bool hessVec(QPWrapperType *r, const double *v, double *out)
{
    VR_context *p = r->parent;
    const int32_t n = r->n;
    if (feasibilityMode(p)) {
        std::fill(out, out + n, 0.0);
        return true;
    }
    if (exactLikeHessian(p->hessopt_used)) {
        multiplyHv(p, 0, n, r->nnzH, r->Hval, r->Hrow, r->Hcol, v, out);
        return true;
    }
    if (p->hessopt_used == VR_HESSOPT_LBFGS) {
        // The limited-memory matrix covers the solver variables only; the product is set to zero
        // in the further columns, whereas the explicit form gives them the small diagonal from
        // QPformHess.
        const int32_t n0 = std::min(n, p->pre_num_vars);
        // Before the first pair (or the store) the matrix is the identity.
        ActiveWork *w = activeWork(p);
        if (w != nullptr && w->lbfgs.k > 0 && w->lbfgs.n == n0)
            getbv(p, &w->lbfgs, v, out, qnLbfgsFlags(p));
        else
            std::copy(v, v + n0, out);
        std::fill(out + n0, out + n, 0.0);
        return true;
    }
    vrn_printf(p, "ERROR: THIS SQP HESSOPT NOT YET IMPLEMENTED!!!\n");
    r->pendingCode = VR_RC_INTERNAL_ERROR;
    return false;
}

// q(x) = 1/2 x^T H x + g^T x with H x in r->hx.
double qpValue(const QPWrapperType *r, const double *x)
{
    double q = 0.0;
    // Needs hx computed at this same x. With one column, H = 3, g = 1 and x = 2, hx is 6 and the
    // sum is 2 (3 + 1) = 8, the same as 1/2 * 3 * 4 + 2.
    for (int32_t j = 0; j < r->n; ++j) q += x[j] * (0.5 * r->hx[j] + r->g[j]);
    return q;
}

// Runs a callback body, turning an unwinding of the parent (memory) into the
// record's pending code: nothing may cross the child's callback frame.
template <class Body>
int guarded(QPWrapperType *r, Body body)
{
    // The caught code stays in pendingCode while the child winds down on the callback error;
    // QPsolve reads it after the solve and unwinds the parent from there.
    try {
        return body();
    } catch (const VrnUnwind &u) {
        r->pendingCode = u.code;
    } catch (...) {
        r->pendingCode = VR_RC_INTERNAL_ERROR;
    }
    return VR_RC_CALLBACK_ERR;
}

// A request no routine of the child should make: said on standard output,
// which the child's own output (discarded) would hide.
int wrongRequest(const char *which, int type)
{
    std::printf("*** %s incorrectly called with eval type %d\n", which, type);
    std::fflush(stdout);
    return VR_RC_CALLBACK_ERR;
}

// An objective callback: the request kind, the record and the stop test
// first, then H x at the request's point into the record and body(record).
template <class Body>
int objectiveCallback(const EvalRequest *req, void *user, int kind, const char *name, Body body)
{
    if (req->type != kind) return wrongRequest(name, req->type);
    auto *r = static_cast<QPWrapperType *>(user);
    if (r == nullptr) return VR_RC_CALLBACK_ERR;
    if (stopRequested(r->parent)) return VR_RC_USER_TERMINATION;
    // r->hx is one buffer shared by all callbacks of the child, so the lock must span both the
    // product and the body that reads it. The stop test comes before it, so a stopped run need not
    // wait for another thread's product.
    const std::lock_guard<std::mutex> hold(r->lock);
    return guarded(r, [&] {
        if (!hessVec(r, req->x, r->hx)) return VR_RC_CALLBACK_ERR;
        body(r);
        return 0;
    });
}

// The return code is dropped in both setters, so a refused option does not stop the set-up of the
// child.
void setInt(VR_context *c, const char *name, int value) { (void)VR_set_int_param_by_name(c, name, value); }
void setDouble(VR_context *c, const char *name, double value) { (void)VR_set_double_param_by_name(c, name, value); }

bool started(const VrnTimeStamp &t) { return t.sec != 0 || t.usec != 0; }

// A time limit of the child: what the parent has left of its own, never more
// than its option (a spent limit stays just above zero, so the child's first
// check ends it).
double remaining(double limit, double elapsed) { return std::max(1e-6, std::min(limit, limit - elapsed)); }

// The mixed-integer settings of the child in the mixed-integer SQP mode:
// the parent's non-default ones, the strategies in force in the parent, and
// a plain branch and bound without its own log, multistart or MISQP
// heuristic.
void setMipChildOptions(VR_context *p, VR_context *c)
{
    (void)copyNondefaultMipOptions(p, c);
    const VrnParams &o = p->opt;
    const struct {
        const char *name;
        int32_t value;
    } inForce[] = {{"mip_numthreads", o.mip_numthreads},
                   {"mip_branchrule", o.mip_branchrule},
                   {"mip_selectrule", o.mip_selectrule},
                   {"mip_rounding", o.mip_rounding},
                   {"mip_rootalg", o.mip_rootalg},
                   {"mip_lpalg", o.mip_lpalg},
                   {"mip_nodealg", o.mip_nodealg},
                   {"mip_heuristic", o.mip_heuristic},
                   {"mip_pseudoinit", o.mip_pseudoinit},
                   {"mip_mir", o.mip_mir},
                   {"mip_clique", o.mip_clique},
                   {"mip_zerohalf", o.mip_zerohalf},
                   {"mip_liftproject", o.mip_liftproject},
                   {"mip_knapsack", o.mip_knapsack},
                   {"mip_heuristic_strategy", o.mip_heuristic_strategy},
                   {"mip_heuristic_feaspump", o.mip_heuristic_feaspump},
                   {"mip_heuristic_mpec", o.mip_heuristic_mpec},
                   {"mip_heuristic_diving", o.mip_heuristic_diving},
                   {"mip_heuristic_lns", o.mip_heuristic_lns},
                   {"mip_outinterval", o.mip_outinterval},
                   {"mip_gomory", o.mip_gomory}};
    // The last write wins: these values replace what the copy of the non-default options set, and
    // the fixed settings below replace some of these in turn, such as mip_numthreads, which ends
    // at 1.
    for (const auto &opt : inForce) setInt(c, opt.name, opt.value);
    setInt(c, "mip_outlevel", VR_MIP_OUTLEVEL_NONE);
    setInt(c, "mip_outsub", 0);
    setInt(c, "mip_debug", 0);
    // Caps the search at 10000 nodes: a parent limit of 500 stays 500, 50000 becomes 10000, and
    // zero or a negative value also gives 10000.
    setInt(c, "mip_maxnodes", o.mip_maxnodes > 0 ? std::min(o.mip_maxnodes, 10000) : 10000);
    setInt(c, "mip_method", VR_MIP_METHOD_BB);
    setInt(c, "mip_relaxable", VR_MIP_RELAXABLE_ALL);
    setInt(c, "mip_terminate", VR_MIP_TERMINATE_OPTIMAL);
    setInt(c, "mip_multistart", VR_MIP_MULTISTART_OFF);
    setInt(c, "ms_enable", VR_MULTISTART_NO);
    setInt(c, "mip_heuristic_misqp", VR_MIP_HEUR_MISQP_OFF);
    // The child's new-point routine adapts the QP's Hessian shift from the
    // points of every solve, and in the branch and bound every node's
    // relaxation reports its points: with several threads the shift would
    // follow the order in which nodes happen to run, so the search runs on
    // one thread to give the same answer every time.
    setInt(c, "mip_numthreads", 1);
}

void setChildOptions(VR_context *p, VR_context *c, int m)
{
    setInt(c, "linsolver", p->opt.linsolver);
    setInt(c, "numthreads", p->opt.numthreads);
    setInt(c, "blas_numthreads", p->opt.blas_numthreads);
    setInt(c, "linsolver_numthreads", p->opt.linsolver_numthreads);
    setInt(c, "blasoption", p->blasoption_used);
    // Must run before the time limits are set below, since a mip_maxtime value copied from the
    // parent would otherwise overwrite the remaining time worked out here.
    if (asWork(p).shape.misqp) setMipChildOptions(p, c);
    // A clock the parent never started has used nothing.
    const TimerBlock *t = p->timers;
    const double cpu = t != nullptr && started(t->cpu_start[0]) ? static_cast<double>(getElapsedTimeCPU(t, 0)) : 0.0;
    const double wall = t != nullptr && started(t->wall_start[0]) ? static_cast<double>(getElapsedTime(t, 0)) : 0.0;
    const double cpuLimit = remaining(p->opt.maxtime_cpu, cpu), wallLimit = remaining(p->opt.maxtime_real, wall);
    setDouble(c, "maxtime_cpu", cpuLimit);
    setDouble(c, "mip_maxtime_cpu", std::min(p->opt.mip_maxtime_cpu, cpuLimit));
    setDouble(c, "maxtime_real", wallLimit);
    setDouble(c, "mip_maxtime_real", std::min(p->opt.mip_maxtime_real, wallLimit));
    setInt(c, "outlev", 4);
    setInt(c, "datacheck", 0);
    setInt(c, "derivcheck", 0);
    // Allows requests for the Hessian without the objective part. qpCallbackH answers these with
    // zeros, because the rows of the QP are linear and add no curvature.
    setInt(c, "hessian_no_f", 1);
    setInt(c, "algorithm", p->act_qpalg_used);
    // Limited-memory matrices have no explicit entries, so the child must work with products.
    // loadVoranoQP reads this option back to decide which columns are linear, so it has to be set
    // before loading.
    setInt(c, "hessopt", p->hessopt_used == VR_HESSOPT_LBFGS ? VR_HESSOPT_PRODUCT : VR_HESSOPT_EXACT);
    setDouble(c, "feastol", 1e-8);
    setDouble(c, "feastol_abs", 1e-8);
    setInt(c, "scale", 0);
    setInt(c, "bar_refinement", 1);
    setInt(c, "maxit", 100);
    setInt(c, "bar_maxcrossit", 1);
    // A tenth of the parent's larger error, kept between 1e-8 and 1e-6, so the QP is solved more
    // tightly as the parent converges: an error of 1e-3 gives 1e-6, 1e-6 gives 1e-7 and 1e-9 gives
    // 1e-8.
    setDouble(c, "opttol_abs", std::max(1e-8, std::min(1e-6, 0.1 * std::max(p->feas_error, p->opt_error))));
    setInt(c, "bar_linsys", m > 0 ? VR_BAR_LINSYS_COMPACT1 : VR_BAR_LINSYS_COMPACT2);
    if (asWork(p).shape.qpPenalised != 0) setInt(c, "bar_switchrule", 0);
    setInt(c, "convex", 0);
    // The start passed to the child is used as a warm start only from the parent's second
    // iteration on, and not in the mixed-integer SQP mode.
    if (asWork(p).shape.misqp == 0 && p->num_iters > 0) {
        setInt(c, "honorbnds", 0);
        setInt(c, "bar_initpt", 2);
        setInt(c, "strat_warm_start", 1);
    }
    // newpoint stays at its default: the new-point step of the child's
    // algorithm runs after every accepted iteration because the hook is
    // installed, and no new-point file is written.
}

// Parent-owned arrays of one QPsolve, freed on every path.
struct QpBuffers {
    double *lo = nullptr, *up = nullptr, *clo = nullptr, *cup = nullptr, *mult = nullptr, *x0 = nullptr;
    ~QpBuffers()
    {
        for (double **p : {&lo, &up, &clo, &cup, &mult, &x0}) vrn_free_double(p);
    }
};

// Holds the child and its record for one QPsolve.
struct QpChild {
    QPWrapperType *rec = nullptr;
    VR_context *child = nullptr;
    ~QpChild() { destroyVoranoQP(&rec, &child); }
};

// Copies bounds while limiting their size on the open side: a lower bound of -1e30 becomes -1e20
// and an upper bound of 1e30 becomes 1e20, while finite bounds inside that range pass unchanged.
// The array belongs to the caller's QpBuffers, so it is freed even if a later allocation unwinds.
// A count of zero still allocates one entry.
void clampInto(VR_context *vc, double **out, const double *in, int32_t count, bool lower)
{
    vrn_malloc_double(vc, out, std::max(count, 1));
    for (int32_t k = 0; k < count; ++k)
        (*out)[k] = lower ? std::max(in[k], -kBoundClamp) : std::min(in[k], kBoundClamp);
}

// The directional derivative of the merit function at the iterate along
// the step columns of d, with the penalty in force.
double meritSlopeAlong(VR_context *vc, const double *d)
{
    const AsModel mdl = slqpModelAtIterate(vc);
    return meritDirectDeriv(vc, mdl, d, mdl.wM1);
}

// The pass gives up its SQP try: the LP solve takes over with the penalty
// of the pass's start.
void fallBackToLp(VR_context *vc)
{
    auto &aw = asWork(vc);
    aw.merit.sqpPass = 0;
    aw.eqpStep.sqpTry = 0;
    vc->merit_penalty = aw.merit.penaltyPrev;
}

}  // namespace

// Writes the Hessian over all ncols columns, the further ones getting only a small diagonal. Form
// 1 gives coordinate entries and ignores outStart, needing room for h + ncols - n0. Form 2 gives
// the full symmetric matrix by columns and expects each off-diagonal pair once in the input, since
// it mirrors every such entry; it may need 2h + ncols - n0. Any other form writes nothing.
void QPformHess(VR_context *vc, int form, int n0, int64_t h, const int32_t *hrow, const int32_t *hcol,
                const int64_t *hcol64, const double *hval, int ncols, int64_t total, int32_t *outRow, int32_t *outCol,
                int64_t *outStart, double *outVal)
{
    (void)total;
    const bool pardiso = asWork(vc).shape.linsolver == VR_LINSOLVER_MKLPARDISO && hcol64 != nullptr;
    // With MKL PARDISO and 64-bit column indices present, those are read and narrowed to 32 bits,
    // and hcol is not touched.
    auto second = [&](int64_t k) { return pardiso ? static_cast<int32_t>(hcol64[k]) : hcol[k]; };
    if (form == 1) {
        // The given entries must come first and keep their order: the record counts its leading
        // hessEntries entries as the ones the new-point callback may shift, which leaves the
        // diagonal of the further columns alone.
        for (int64_t k = 0; k < h; ++k) {
            outRow[k] = hrow[k];
            outCol[k] = second(k);
            outVal[k] = hval[k];
        }
        int64_t k = h;
        for (int32_t j = n0; j < ncols; ++j, ++k) {
            outRow[k] = outCol[k] = j;
            outVal[k] = kFurtherColumnDiag;
        }
        return;
    }
    if (form != 2) return;
    // Column counts, then the starts; an off-diagonal entry counts in both
    // of its columns.
    std::fill(outStart, outStart + ncols + 1, int64_t{0});
    // Counts are stored one place to the right so that the running sum turns them into starts in
    // place. Entries (0,0), (0,1), (1,1) with n0 = 2 and ncols = 3 count 2, 2 and 1, giving starts
    // 0, 2, 4, 5.
    for (int64_t k = 0; k < h; ++k) {
        const int32_t i = hrow[k], j = second(k);
        outStart[j + 1] += 1;
        if (i != j) outStart[i + 1] += 1;
    }
    for (int32_t j = n0; j < ncols; ++j) outStart[j + 1] += 1;
    for (int32_t j = 0; j < ncols; ++j) outStart[j + 1] += outStart[j];
    struct Next {
        int64_t *at = nullptr;
        ~Next() { vrn_free_long(&at); }
    } next;
    vrn_malloc_long(vc, &next.at, std::max(ncols, 1));
    // A separate cursor per column is advanced while placing, so outStart still holds the starts
    // at the end. Entries keep input order within a column and duplicates stay separate.
    std::copy(outStart, outStart + ncols, next.at);
    auto place = [&](int32_t col, int32_t row, double v) {
        const int64_t at = next.at[col]++;
        outRow[at] = row;
        outVal[at] = v;
    };
    for (int64_t k = 0; k < h; ++k) {
        const int32_t i = hrow[k], j = second(k);
        place(j, i, hval[k]);
        if (i != j) place(i, j, hval[k]);
    }
    for (int32_t j = n0; j < ncols; ++j) place(j, j, kFurtherColumnDiag);
    if (outCol != nullptr)
        for (int32_t j = 0; j < ncols; ++j)
            for (int64_t k = outStart[j]; k < outStart[j + 1]; ++k) outCol[k] = j;
}

void destroyVoranoQP(QPWrapperType **rec, VR_context **child)
{
    // The child goes first, because its callbacks hold the record as their user pointer. The
    // record's borrowed matrix and gradient arrays are not freed here; they belong to the caller.
    if (child != nullptr && *child != nullptr) VR_free(child);
    if (rec != nullptr && *rec != nullptr) {
        vrn_free_double(&(*rec)->hessBase);
        vrn_free_double(&(*rec)->hx);
        delete *rec;
        *rec = nullptr;
    }
}

// Builds the record and an empty child with its options set; returns 1, or 0 when the record or
// the child could not be made. What the two pointers held before is destroyed first, which lets
// QPsolve call it again in its retry. The arrays g, A and H are borrowed, not copied, and must
// outlive the child; Hval is also written to, by the new-point callback.
int createNewVoranoQP(VR_context *parent, QPWrapperType **rec, VR_context **child, int n, int m, const double *g,
                      int64_t nnzA, const int32_t *Acol, const int32_t *Arow, const double *Aval, int64_t nnzH,
                      const int32_t *Hrow, const int32_t *Hcol, double *Hval)
{
    destroyVoranoQP(rec, child);
    auto *r = new (std::nothrow) QPWrapperType;
    if (r == nullptr) return 0;
    *rec = r;
    r->parent = parent;
    r->debug = parent->opt.debug;
    r->outlev = parent->opt.outlev;
    r->n = n;
    r->m = m;
    r->g = g;
    r->nnzA = nnzA;
    r->Acol = Acol;
    r->Arow = Arow;
    r->Aval = Aval;
    r->nnzH = nnzH;
    r->Hrow = Hrow;
    r->Hcol = Hcol;
    r->Hval = Hval;
    // The number of leading entries that may be shifted, bounded by 0 and nnzH. With 10 parent
    // entries and 2 further columns nnzH is 12 and the base is 10. slqpQPStep must set hessEntries
    // before the solve.
    const int64_t base = std::min(std::max<int64_t>(asWork(parent).qp.hessEntries, 0), nnzH);
    try {
        vrn_malloc_double(parent, &r->hx, std::max(n, 1));
        vrn_malloc_double(parent, &r->hessBase, std::max<int64_t>(base, 1));
    } catch (const VrnUnwind &) {
        destroyVoranoQP(rec, child);
        throw;
    }
    // Unshifted copy of the parent's entries. Each new shift is added to these values, not to
    // Hval, so successive shifts replace one another instead of adding up.
    if (base > 0) std::copy(Hval, Hval + base, r->hessBase);
    *child = vrnNewSubproblem(parent, qpPuts, r, r, VRN_SUB_QP);
    if (*child == nullptr) {
        destroyVoranoQP(rec, child);
        return 0;
    }
    setChildOptions(parent, *child, m);
    return 1;
}

// Loads the QP into the child, stopping at the first call that fails and returning its code.
// Variables and constraints are added before their bounds, and the callback is registered before
// its parameters and derivatives, since each later call refers to what the earlier one made.
int loadVoranoQP(VR_context *parent, VR_context *child, QPWrapperType *rec, int objType, int n, const double *xlo,
                 const double *xup, int m, const double *clo, const double *cup, int64_t nnzA, const int32_t *Acol,
                 const int32_t *Arow, int64_t hessCount, const int32_t *Hrow, const int32_t *Hcol, const double *x0)
{
    int rc;
    if ((rc = VR_add_vars(child, n, nullptr)) != 0) return rc;
    if ((rc = VR_set_var_lobnds_all(child, xlo)) != 0) return rc;
    if ((rc = VR_set_var_upbnds_all(child, xup)) != 0) return rc;
    // Every column enters only linearly, except those the Hessian touches
    // (all of them when the child takes products).
    struct Props {
        int32_t *v = nullptr;
        ~Props() { vrn_free_int(&v); }
    } props;
    vrn_malloc_int(parent, &props.v, std::max(n, 1));
    std::fill(props.v, props.v + n, 1);
    if (objType == 2) {
        int hessopt = 0;
        (void)VR_get_int_param_by_name(child, "hessopt", &hessopt);
        if (hessopt == VR_HESSOPT_EXACT) {
            // An off-diagonal entry makes both of its columns nonlinear. Marking just one would
            // tell the child that the other enters linearly although it appears in a product.
            for (int64_t k = 0; k < hessCount; ++k) props.v[Hrow[k]] = props.v[Hcol[k]] = 0;
        } else {
            std::fill(props.v, props.v + n, 0);
        }
    }
    if ((rc = VR_set_var_properties_all(child, props.v)) != 0) return rc;
    if ((rc = VR_set_var_primal_init_values_all(child, x0)) != 0) return rc;
    if (m > 0) {
        if ((rc = VR_add_cons(child, m, nullptr)) != 0) return rc;
        if ((rc = VR_set_con_lobnds_all(child, clo)) != 0) return rc;
        if ((rc = VR_set_con_upbnds_all(child, cup)) != 0) return rc;
    }
    if ((rc = VR_set_obj_goal(child, VR_OBJGOAL_MINIMIZE)) != 0) return rc;
    if (rec->mixedInteger) {
        // The step columns keep the kinds of the solver variables; the
        // further columns are continuous.
        struct Kinds {
            int32_t *v = nullptr;
            ~Kinds() { vrn_free_int(&v); }
        } kinds;
        vrn_malloc_int(parent, &kinds.v, std::max(n, 1));
        std::fill(kinds.v, kinds.v + n, 0);
        const int32_t *b = parent->pre_var_work_b;
        // Kinds 1 and 2 are passed on and anything else becomes 0. Without a kinds array, or for
        // columns past the solver variables, the entry stays 0.
        for (int32_t j = 0; b != nullptr && j < std::min(n, parent->pre_num_vars); ++j)
            kinds.v[j] = b[j] == 1 || b[j] == 2 ? b[j] : 0;
        if ((rc = VR_set_var_types_all(child, kinds.v)) != 0) return rc;
    }
    if (nnzA > 0 && (rc = VR_add_con_linear_struct(child, nnzA, Arow, Acol, rec->Aval)) != 0) return rc;
    VRCB *cb = nullptr;
    // The callback is registered for the objective and no constraints: the rows are fully
    // described by the linear structure above, so the callbacks never evaluate them.
    if ((rc = VR_add_eval_callback(child, 1, 0, nullptr, qpCallbackFC, &cb)) != 0) return rc;
    if ((rc = VR_set_cb_user_params(child, cb, rec)) != 0) return rc;
    if ((rc = VR_set_cb_grad(child, cb, VR_DENSE, nullptr, 0, nullptr, nullptr, qpCallbackGA)) != 0) return rc;
    // hessCount is 0 in the feasibility phase and for products. It has to match the number of
    // entries qpCallbackH writes for a Hessian request.
    if ((rc = VR_set_cb_hess(child, cb, hessCount, Hrow, Hcol, qpCallbackH)) != 0) return rc;
    if ((rc = VR_set_newpt_callback(child, qpCallbackNP, rec)) != 0) return rc;
    child->obj_type = objType;
    return 0;
}

int QPsolve(VR_context *vc, int solver, int n, const double *g, const double *xlo, const double *xup, int m,
            const double *clo, const double *cup, int64_t nnzA, const int32_t *Acol, const int32_t *Arow,
            const double *Aval, int64_t nnzH, const int32_t *Hrow, const int32_t *Hcol, double *Hval, int32_t *basis,
            int32_t *iterations, double *x, double *rowDual, double *colDual)
{
    auto &aw = asWork(vc);
    // Each QP starts its record of shift changes afresh, with the last change counted as a
    // lowering, so that the first sign of trouble counts as a raise. The shift value itself is not
    // reset here.
    aw.qp.shiftRaises = 0;
    aw.qp.shiftLowered = 1;
    if (solver == 2) {
        vrn_printf(vc, "qpOASES SOLVER not enabled.\n");
        return 0;
    }
    if (solver != 1) {
        vrn_printf(vc, "BAD QP SOLVER!\n");
        return -1;
    }
    QpBuffers b;
    clampInto(vc, &b.lo, xlo, n, true);
    clampInto(vc, &b.up, xup, n, false);
    clampInto(vc, &b.clo, clo, m, true);
    clampInto(vc, &b.cup, cup, m, false);
    // Holds the child's multipliers in its own order: the m constraints first, then the n
    // variables.
    vrn_malloc_double(vc, &b.mult, std::max(m + n, 1));
    const bool feas = feasibilityMode(vc);
    // The mixed-integer SQP mode solves a mixed-integer QP outside its
    // restarts. Its method may not be built: the child then refuses before
    // any work, and this QP and the later ones of the solve are solved
    // continuous, their integer steps rounded below.
    bool mixedInteger = aw.shape.misqp != 0 && aw.iter.misqpRelaxMark == 0 && aw.qp.mipChildRefused == 0;
    if (mixedInteger) {
        vrn_malloc_double(vc, &b.x0, std::max(n, 1));
        std::copy(x, x + n, b.x0);
    }
    // Declared after b and so destroyed before it: on an early return or an unwinding the child
    // goes before the arrays it was loaded from.
    QpChild q;
    int rc = 0;
    for (;;) {
        if (!createNewVoranoQP(vc, &q.rec, &q.child, n, m, g, nnzA, Acol, Arow, Aval, nnzH, Hrow, Hcol, Hval))
            return VR_RC_INTERNAL_ERROR;
        q.rec->mixedInteger = mixedInteger ? 1 : 0;
        rc = loadVoranoQP(vc, q.child, q.rec, feas ? 1 : 2, n, b.lo, b.up, m, b.clo, b.cup, nnzA, Acol, Arow,
                          feas ? 0 : nnzH, Hrow, Hcol, x);
        if (rc != 0) return rc;
        rc = VR_solve(q.child);
        if (!(mixedInteger && rc == VR_RC_BAD_PARAMINPUT)) break;
        aw.qp.mipChildRefused = 1;
        mixedInteger = false;
        std::copy(b.x0, b.x0 + n, x);
    }
    int status = 0;
    double objective = 0.0;
    (void)VR_get_solution(q.child, &status, &objective, x, b.mult);
    // For a mixed-integer child the iteration count is not read and *iterations keeps the caller's
    // value.
    if (!mixedInteger) {
        int iters = 0;
        if (VR_get_number_iters(q.child, &iters) == 0) *iterations = iters;
    }
    // Works on the solver variables alone and receives the caller's own bounds, not the clamped
    // copies.
    if (aw.shape.misqp) misqpCheckVars(vc, 1, vc->pre_num_vars, vc->pre_var_work_b, xlo, xup, x);
    // The child's multipliers change sign on the way out, for columns and rows alike: a child
    // multiplier of 2 is returned as a dual of -2. Column entries start at m in mult.
    for (int32_t j = 0; j < n; ++j) colDual[j] = -b.mult[m + j];
    for (int32_t i = 0; i < m; ++i) rowDual[i] = -b.mult[i];
    // This route reads no basis from the child, so every row and column gets the same status word.
    std::fill(basis, basis + n + m, 3);
    // The code is read before the record is freed, and the unwinding happens after, so nothing of
    // the child is left when control leaves through the exception. Outputs are already written by
    // then.
    const int pending = q.rec->pendingCode;
    destroyVoranoQP(&q.rec, &q.child);
    if (pending != 0) vrn_unwind(vc, pending);
    return rc;
}

// Output routine of the child: the text is dropped, so the child's output level has no visible
// effect for the user.
int qpPuts(const char *text, void *user)
{
    (void)text;
    (void)user;
    return 0;
}

int qpCallbackFC(VR_context *child, VRCB *cb, const EvalRequest *req, const EvalResult *res, void *user)
{
    (void)child;
    (void)cb;
    return objectiveCallback(req, user, EVALFC, "callbackEvalFC",
                             [&](const QPWrapperType *r) { *res->obj = qpValue(r, req->x); });
}

int qpCallbackGA(VR_context *child, VRCB *cb, const EvalRequest *req, const EvalResult *res, void *user)
{
    (void)child;
    (void)cb;
    // H x is computed again at the request's point instead of reusing the product of an earlier
    // value request, as the shared buffer may by now hold another point's product.
    return objectiveCallback(req, user, EVALGA, "callbackEvalGA", [&](const QPWrapperType *r) {
        for (int32_t j = 0; j < r->n; ++j) res->objGrad[j] = r->hx[j] + r->g[j];
    });
}

int qpCallbackH(VR_context *child, VRCB *cb, const EvalRequest *req, const EvalResult *res, void *user)
{
    (void)child;
    (void)cb;
    const int t = req->type;
    if (t != EVALH && t != EVALH_NO_F && t != EVALHV && t != EVALHV_NO_F) return wrongRequest("callbackEvalH", t);
    auto *r = static_cast<QPWrapperType *>(user);
    if (r == nullptr) return VR_RC_CALLBACK_ERR;
    if (stopRequested(r->parent)) return VR_RC_USER_TERMINATION;
    // As many Hessian entries as the child declared: none in the feasibility
    // mode and for products.
    const int64_t declared = feasibilityMode(r->parent) || r->parent->hessopt_used == VR_HESSOPT_LBFGS ? 0 : r->nnzH;
    const std::lock_guard<std::mutex> hold(r->lock);
    return guarded(r, [&] {
        switch (t) {
        case EVALH: std::copy(r->Hval, r->Hval + declared, res->hess); break;
        case EVALH_NO_F: std::fill(res->hess, res->hess + declared, 0.0); break;
        case EVALHV:
            // Products are expected only where hessVec needs no explicit entries, or in the
            // feasibility phase, where they are zero. Another Hessian option here means that the
            // child's hessopt and the parent's disagree, so the solve ends with an internal error.
            if (!feasibilityMode(r->parent) && r->parent->hessopt_used != VR_HESSOPT_LBFGS) {
                vrn_printf(r->parent, "ERROR: THIS SQP HESSOPT NOT YET IMPLEMENTED!!!\n");
                r->pendingCode = VR_RC_INTERNAL_ERROR;
                return VR_RC_CALLBACK_ERR;
            }
            // Written straight into the result, so the product in r->hx is left as it was.
            if (!hessVec(r, req->vec, res->hessVec)) return VR_RC_CALLBACK_ERR;
            break;
        default: std::fill(res->hessVec, res->hessVec + r->n, 0.0); break;
        }
        return 0;
    });
}

// Runs after the child's accepted iterations and adapts the diagonal shift of the QP's Hessian. It
// raises the shift when the child's algorithm signals trouble with curvature and lowers it
// otherwise, then rewrites the diagonal and brings the child's objective and gradient in line. The
// shift lives in the parent's work, so it is shared by the QPs of a solve.
int qpCallbackNP(VR_context *child, const double *x, const double *lambda, void *user)
{
    (void)lambda;
    auto *r = static_cast<QPWrapperType *>(user);
    if (r == nullptr) return VR_RC_CALLBACK_ERR;
    VR_context *p = r->parent;
    if (stopRequested(p)) return VR_RC_USER_TERMINATION;
    // It borrows the parent's state words for the parent's routine.
    const std::lock_guard<std::mutex> hold(r->lock);
    const int32_t savedCode = p->s.return_code;
    const int32_t savedState = p->s.eval_state;
    // BFGS and limited-memory BFGS matrices are kept positive definite by
    // their updates; only the others are shifted.
    if (p->hessopt_used == VR_HESSOPT_BFGS || p->hessopt_used == VR_HESSOPT_LBFGS) return 0;
    // The signal is a positive bar_reg_delta in the direct barrier algorithm, or the CG status 3
    // in VR_ALG_ACT_CG. With another algorithm it stays false, so the shift can then only shrink
    // or stay.
    bool sign = false;
    if (child->algorithm_used == VR_ALG_BAR_DIRECT)
        sign = child->s.bar_reg_delta > 0.0;
    else if (child->algorithm_used == VR_ALG_ACT_CG)
        sign = asWork(child).eqpStep.cgStatus == 3;
    double &shift = asWork(p).qp.hessShift;
    bool changed = false;
    if (sign) {
        // Near a solution the first raise starts at the parent's error: with e = 1e-5 the shift
        // becomes 1e-5 and a further raise gives 6e-5. Otherwise a shift of at most 1e-15 jumps to
        // 1e-4 and a larger one grows sixfold.
        const double e = std::max(p->feas_error, p->opt_error);
        if (e < 0.001 && asWork(p).qp.shiftRaises == 0)
            shift = std::max(e, 1e-15);
        else
            shift = shift <= 1e-15 ? 1e-4 : 6.0 * shift;
        // Counts raises that follow a lowering, not every raise: raise, raise, lower, raise counts
        // 2. Once the count reaches 7 the shift is no longer lowered, which ends the alternation
        // between too little and too much.
        if (asWork(p).qp.shiftLowered != 0) asWork(p).qp.shiftRaises += 1;
        asWork(p).qp.shiftLowered = 0;
        changed = true;
    } else if (shift > 0.0 && asWork(p).qp.shiftRaises <= 6) {
        shift *= 0.1;
        asWork(p).qp.shiftLowered = 1;
        changed = true;
    } else {
        asWork(p).qp.shiftLowered = 0;
    }
    if (changed && !feasibilityMode(p)) {
        // Only the leading parent entries are visited. In the feasibility phase the shift value
        // may change but the matrix is left alone, since it is not used there.
        const int64_t base = std::min(std::max<int64_t>(asWork(p).qp.hessEntries, 0), r->nnzH);
        for (int64_t k = 0; k < base; ++k)
            if (r->Hrow[k] == r->Hcol[k]) r->Hval[k] = shift + r->hessBase[k];
    }
    int rc = 0;
    if (changed) {
        // The child goes on with values that match the changed Hessian.
        rc = guarded(r, [&] {
            if (!hessVec(r, x, r->hx)) return VR_RC_CALLBACK_ERR;
            child->obj_value = qpValue(r, x);
            // The gradient is refreshed only if the child has the array and its variables match
            // the QP's columns one for one; otherwise the loop could write past the end.
            if (child->objgrad != nullptr && child->num_vars == r->n)
                for (int32_t j = 0; j < r->n; ++j) child->objgrad[j] = r->hx[j] + r->g[j];
            return 0;
        });
    }
    // A stop noted in the parent during the product must be read before the saved words go back,
    // or restoring them would erase it.
    const bool stop = p->s.return_code == VR_RC_USER_TERMINATION;
    p->s.return_code = savedCode;
    p->s.eval_state = savedState;
    if (rc != 0) return rc;
    return stop ? VR_RC_USER_TERMINATION : 0;
}

int QPdegSolve(VR_context *vc, int solver)
{
    if (solver == 1) {
        vrn_printf(vc, "ERROR: Vorano not available to solve anti-degeneracy QP.\n");
        vrn_unwind(vc, VR_RC_INTERNAL_ERROR);
    }
    if (solver == 2) {
        vrn_printf(vc, "qpOASES SOLVER not enabled.\n");
        return 0;
    }
    vrn_printf(vc, "BAD QP SOLVER!\n");
    return -1;
}

int QPinitialize() { return 0; }

void gradientProjCauchy() {}

// Reduces the child's return code to the status words the steering reads. The codes of a group run
// downwards, so each range is tested from its upper end to its lower. Reaching a limit gives 2
// even with a feasible point, and codes outside the groups give 3; slqpQPStep takes a step only
// for 0.
int32_t slqpQPStatusWord(int rc)
{
    if (rc == VR_RC_OPTIMAL || (rc <= VR_RC_NEAR_OPT && rc >= VR_RC_FEAS_FTOL)) return 0;
    if (rc <= VR_RC_INFEASIBLE && rc >= VR_RC_INFEAS_VAR_BOUNDS) return 4;
    if (rc == VR_RC_UNBOUNDED || rc == VR_RC_UNBOUNDED_OR_INFEAS) return 5;
    if (rc <= VR_RC_ITER_LIMIT_FEAS && rc >= VR_RC_MIP_NODE_LIMIT_INFEAS) return 2;
    return 3;
}

// Solves one QP and decides what the pass does with it: take the step, stop, or fall back to the
// LP. qp.x is the start on entry and the solution on return. The caller's bounds are copied before
// they are tightened, so its arrays stay as they were.
SlqpQpOutcome slqpQPStep(VR_context *vc, SlqpQpStep &qp)
{
    const int32_t cols = qp.cols, rows = qp.rows;
    const bool feas = feasibilityMode(vc);
    struct Work {
        double *lo = nullptr, *up = nullptr, *hval = nullptr, *x0 = nullptr;
        int32_t *hrow = nullptr, *hcol = nullptr;
        ~Work()
        {
            for (double **p : {&lo, &up, &hval, &x0}) vrn_free_double(p);
            vrn_free_int(&hrow);
            vrn_free_int(&hcol);
        }
    } w;
    vrn_malloc_double(vc, &w.lo, std::max(cols, 1));
    vrn_malloc_double(vc, &w.up, std::max(cols, 1));
    vrn_malloc_double(vc, &w.x0, std::max(cols, 1));
    std::copy(qp.colLo, qp.colLo + cols, w.lo);
    std::copy(qp.colUp, qp.colUp + cols, w.up);
    std::copy(qp.x, qp.x + cols, w.x0);
    int64_t nnzH = 0;
    if (feas) {
        // The feasibility problem has no curvature to limit the step, so the step columns are
        // boxed: bounds of -1e20 and 5 become -1000 and 5. Further columns keep their bounds.
        for (int32_t j = 0; j < std::min(qp.n0, cols); ++j) {
            w.lo[j] = std::max(w.lo[j], -1000.0);
            w.up[j] = std::min(w.up[j], 1000.0);
        }
    } else if (exactLikeHessian(vc->hessopt_used)) {
        // With 10 entries, 6 columns and 4 solver variables this is 10 + 2 = 12. For the
        // limited-memory option no arrays are formed and nnzH stays 0, since the child asks for
        // products.
        nnzH = qp.hessNnz + std::max(cols - qp.n0, 0);
        vrn_malloc_int(vc, &w.hrow, std::max<int64_t>(nnzH, 1));
        vrn_malloc_int(vc, &w.hcol, std::max<int64_t>(nnzH, 1));
        vrn_malloc_double(vc, &w.hval, std::max<int64_t>(nnzH, 1));
        QPformHess(vc, 1, qp.n0, qp.hessNnz, qp.hessRow, qp.hessCol, qp.hessCol64, qp.hessVal, cols, nnzH, w.hrow,
                   w.hcol, nullptr, w.hval);
    }
    auto &aw = asWork(vc);
    // Must be set before QPsolve, which sizes the unshifted copy of the Hessian by it.
    aw.qp.hessEntries = feas ? 0 : qp.hessNnz;
    const int rc =
        QPsolve(vc, 1, cols, qp.cost, w.lo, w.up, rows, qp.rowLo, qp.rowUp, qp.nnzA, qp.Acol, qp.Arow, qp.Aval, nnzH,
                w.hrow, w.hcol, w.hval, qp.basis, &qp.iterations, qp.x, qp.rowDuals, qp.colDuals);
    aw.lp.qpStatus = rc;
    aw.qp.statusWord = slqpQPStatusWord(rc);
    // Memory failure unwinds and a user stop marks the parent as done; both are tested before the
    // status word, which would turn them into a plain fall-back to the LP.
    if (rc == VR_RC_OUT_OF_MEMORY) vrn_unwind(vc, VR_RC_OUT_OF_MEMORY);
    if (rc == VR_RC_USER_TERMINATION) {
        vc->s.return_code = VR_RC_USER_TERMINATION;
        vc->s.eval_state = VRN_STATE_DONE;
        return SLQP_QP_STOP;
    }
    if (aw.qp.statusWord != 0) {
        // Whatever the child left is no step: the pass goes on from where it
        // stood, on the LP path.
        std::copy(w.x0, w.x0 + cols, qp.x);
        fallBackToLp(vc);
        return SLQP_QP_FALL_BACK;
    }
    if (feas) return SLQP_QP_STEP;
    // The step has to lower the merit function to first order: a slope of zero or more sends the
    // pass to the LP. The mixed-integer mode accepts the step whatever its slope, and the
    // feasibility phase has already returned.
    const double D = qp.directDeriv != nullptr ? qp.directDeriv(vc, qp.x) : meritSlopeAlong(vc, qp.x);
    if (D >= 0.0 && aw.shape.misqp == 0) {
        fallBackToLp(vc);
        return SLQP_QP_FALL_BACK;
    }
    return SLQP_QP_STEP;
}

// Runs the QP in the arrays of the step LP, so its solution, duals and basis land where the LP's
// would. Returns 1 when the pass is finished with the subproblem, which includes a user stop, so
// the caller must look at the return code too; returns 0 when the LP must be solved next, with
// *mode saying how to load it.
int slqpSolveQPPass(VR_context *vc, int *mode)
{
    ActiveWork *w = activeWork(vc);
    SlqpQpStep qp;
    qp.cols = w->shape.lpStepCols;
    qp.rows = w->shape.lpStepRows;
    qp.n0 = vc->pre_num_vars;
    qp.cost = w->lpCost;
    qp.colLo = w->lpColLo;
    qp.colUp = w->lpColUp;
    qp.rowLo = w->lpRowLo;
    qp.rowUp = w->lpRowUp;
    qp.nnzA = w->shape.lpEntries;
    qp.Acol = w->lpRowIndex2;
    qp.Arow = w->lpRowIndex;
    qp.Aval = w->lpValues;
    const AsKktSystem *kkt = slqpKKTsystem(vc);
    // The Hessian entries are taken only from a system that holds the Hessian alone with
    // zero-based indices; in any other layout they could not be passed on as they stand.
    if (kkt != nullptr && kkt->hessianOnly && kkt->zeroBased) {
        qp.hessNnz = kkt->hessNnz;
        qp.hessRow = kkt->rows;
        qp.hessCol = kkt->cols;
        qp.hessVal = kkt->values;
    }
    qp.basis = w->lpBasis;
    qp.x = w->lpSolution;
    qp.rowDuals = w->lpRowDuals;
    qp.colDuals = w->lpColDuals;
    const SlqpQpOutcome r = [&] {
        // The profiling switch lives inside the lambda, so it ends with the QP step and does not
        // cover the bookkeeping below.
        AsProfileSwitch timed(vc, AS_PROF_LP, AS_PROF_QP);
        return slqpQPStep(vc, qp);
    }();
    w->lp.passQpSolves += 1;
    w->stats.qpSolves += 1;
    w->stats.qpIters += qp.iterations;
    if (r != SLQP_QP_FALL_BACK) {
        // The steering reads the subproblem's outcome as it reads an LP's.
        w->lp.status = w->qp.statusWord;
        return 1;
    }
    // slqpQPStep has already cleared the SQP flags and restored the penalty, so the LP is set up
    // from the state at the start of the pass. A linear problem or a penalised QP keeps its
    // penalty mode; otherwise all rows are penalised.
    w->lp.steerAgain = 1;
    LPinitialize(vc, vc->is_lp || w->shape.qpPenalised ? w->shape.lpPenaltyMode : VR_ACT_LPPENALTY_ALL);
    w->lp.steerCount = 1;
    *mode = w->iter.lpReload ? VRN_LP_LOAD : VRN_LP_COST_MATRIX;
    return 0;
}
