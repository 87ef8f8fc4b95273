// VR_solve and VR_update: the public solve entry. It checks the model the
// user built, resolves the options that depend on it, builds the internal
// problem arrays (model/problem_load.h), classifies the bounds and hands the
// instance to the continuous or the mixed-integer solve.
//
// The entry runs in phases because it calls public functions itself and
// the solves take the instance mutex on their own:
//   set-up       (locked)   flags, timers, Hessian option, model checks
//   patterns     (unlocked) default derivative patterns of the callbacks
//   preparation  (locked)   arrays, gradient options, bound kinds, work
//   solve        (unlocked) VRN_solve or VRN_mip_solve
//   finish       (locked)   bookkeeping, JSON report, update values
#include <cstring>

#include "model/callback_store.h"
#include "api/frame.h"
#include "model/entry_store.h"
#include "model/linear_store.h"
#include "model/model.h"
#include "model/prepare_undo.h"
#include "model/problem_arrays.h"
#include "model/problem_checks.h"
#include "model/problem_load.h"
#include "model/quad_store.h"
#include "model/cone_store.h"
#include "core/alloc.h"
#include "core/options_checks.h"
#include "core/options_debug.h"
#include "core/params.h"
#include "core/output.h"
#include "core/report_json.h"
#include "core/timers.h"
#include "solve/mip_solve_entry.h"
#include "solve/solve_entry.h"
#include "vorano.h"

namespace {

constexpr double kInf = 1.7976931348623157e308;
constexpr const char *kSolve = "VR_solve";

// Timer slots of the solve phases.
enum : int {
    kCpuSolve = 0,
    kCpuMultistart = 1,
    kCpuMip = 2,
    kCpuMultialg = 3,
    kCpuTuner = 4,
    kWallSetUp = 45,
};

bool isModelSubproblem(const VR_context *vc) { return vc->is_subproblem || vc->sub_model || vc->sub_ms_mip; }

bool hasIntegerVariables(const VR_context *vc)
{
    for (int32_t j = 0; j < vc->num_vars; ++j)
        if (vc->var_types[j] == 1 || vc->var_types[j] == 2) return true;
    return false;
}

class SolveRun {
public:
    explicit SolveRun(VR_context *vc) : vc_(vc), m_(vc->model) {}

    int setUp();
    int setPatterns();
    int prepare();
    int solve();
    void finish(int result);

private:
    int refuseUnbuiltMethod();
    void startTimers();
    void resolveHessopt();
    void warnLargeBounds();
    int checkCones();
    int checkLeastSquares();
    void hessoptForCallbacks();
    void loadArrays();
    int resolveGradopts();
    void allocateWork();
    void markDependencies();

    VR_context *vc_;
    VRMOD *m_;
    bool isMip_ = false;
    bool prepare_ = false;
    // This call built the objective gradient (the linear terms) and a
    // cleared Jacobian.
    bool derivativesBuilt_ = false;
};

// Steps up to the model checks; under the mutex.
int SolveRun::setUp()
{
    VR_context *vc = vc_;
    vrMarkNotSolved(vc);
    // The summary starts empty; each part of the solve fills what it knows.
    vc->summary = vrnSummaryNotAvailable();
    vc->summary.num_cones = m_->num_cones;
    if (vc->warm_start_mode != 2) vc->warm_start_mode = 1;
    // Variables and constraints may be appended after a solve without any
    // other change; the arrays this instance built are then too short and
    // are rebuilt for the new sizes.
    if (vc->problem_loaded == -1 && vc->loaded_num_vars > 0 &&
        (vc->num_vars != vc->loaded_num_vars || vc->num_cons != vc->presolve_count_b))
        vc->problem_loaded = 1;

    isMip_ = hasIntegerVariables(vc);
    vc->is_mip = isMip_ ? 1 : 0;
    vc->mip_inited = isMip_ ? 1 : 0;
    const VrnParams &o = vc->opt;
    if (isMip_ && vrnMipMethodOf(o) == VR_MIP_METHOD_MISQP && o.mip_multistart == VR_MIP_MULTISTART_ON && vc->sub_multistart == 0 && vc->sub_ms_mip == 0)
        vc->opt.ms_enable = VR_MULTISTART_YES;

    startTimers();
    resolveHessopt();

    prepare_ = !(vc->sub_multialg || vc->sub_tuner || vc->sub_multistart ||
                 (vc->warm_start_mode == 2 && vc->problem_loaded < 1));
    // The solve reads and writes the multipliers as one array.
    vrLambdaSync(vc);
    if (!prepare_) return 0;

    if ((vc->problem_loaded == 0 || vc->problem_loaded == 1) && vc->lambda_init != nullptr)
        std::memcpy(vc->lambda + vc->num_cons, vc->lambda_init, static_cast<size_t>(vc->num_vars) * sizeof(double));
    warnLargeBounds();
    if (const int rc = checkCones()) return rc;
    if (const int rc = checkLeastSquares()) return rc;
    hessoptForCallbacks();
    return 0;
}

void SolveRun::startTimers()
{
    VR_context *vc = vc_;
    TimerBlock *t = vc->timers;
    for (float &s : t->cpu_sum) s = 0.0f;
    for (float &s : t->wall_sum) s = 0.0f;
    startTimerCPU(t, kCpuSolve);
    startTimer(t, VRN_WT_SOLVE);
    if (isMip_) {
        startTimerCPU(t, kCpuMip);
        startTimer(t, VRN_WT_MIP);
    }
    if (vc->opt.tuner == VR_TUNER_ON) {
        startTimerCPU(t, kCpuTuner);
        startTimer(t, VRN_WT_TUNER);
    }
    if (vc->opt.algorithm == VR_ALG_MULTI) {
        startTimerCPU(t, kCpuMultialg);
        startTimer(t, VRN_WT_MULTIALG);
    }
    if (vc->opt.ms_enable == VR_MULTISTART_YES && vc->sub_multistart == 0) {
        startTimerCPU(t, kCpuMultistart);
        startTimer(t, VRN_WT_MULTISTART);
    }
    if (vc->opt.debug == VR_DEBUG_PROBLEM) startTimer(t, kWallSetUp);
}

void SolveRun::resolveHessopt()
{
    VR_context *vc = vc_;
    if (vc->warm_start_mode != 2) vc->hessopt_used = vc->opt.hessopt;
    const int32_t h = vc->hessopt_used;
    if (h < 0 || h > 7 || (h == 7 && vc->num_rsds == 0)) {
        vrn_printf(vc, "WARNING:  Detected an illegal value for a user option.\n");
        vrn_printf(vc, "          Changing 'hessopt' from %d to auto.\n", h);
        vc->hessopt_used = VR_HESSOPT_AUTO;
    }
    if (vc->num_rsds > 0 && (vc->hessopt_used == VR_HESSOPT_AUTO || vc->hessopt_used == VR_HESSOPT_EXACT))
        vc->hessopt_used = VRN_HESSOPT_GAUSS_NEWTON;
}

// Finite bounds beyond bndrange are treated as infinite by the bound kinds;
// the user is told how many there are.
void SolveRun::warnLargeBounds()
{
    VR_context *vc = vc_;
    const double b = vc->opt.bndrange;
    auto count = [b](int32_t n, const double *lo, const double *up) {
        int32_t c = 0;
        for (int32_t k = 0; k < n; ++k) {
            if (lo[k] > -kInf && lo[k] <= -b) ++c;
            if (up[k] < kInf && up[k] >= b) ++c;
        }
        return c;
    };
    auto warn = [vc](int32_t c, const char *one, const char *many) {
        if (c == 1) {
            vrn_printf(vc, one, c);
            vrn_printf(vc, "         This bound will be treated as infinite in Vorano.\n");
            vrn_printf(vc, "         To impose as a finite bound, increase bndrange user option.\n");
        } else if (c > 1) {
            vrn_printf(vc, many, c);
            vrn_printf(vc, "         These bounds will be treated as infinite in Vorano.\n");
            vrn_printf(vc, "         To impose as finite bounds, increase bndrange user option.\n");
        }
    };
    warn(count(vc->num_vars, vc->app_xLoBnds, vc->app_xUpBnds),
         "WARNING: %d finite variable bound is >= bndrange in magnitude.\n",
         "WARNING: %d finite variable bounds are >= bndrange in magnitude.\n");
    warn(count(vc->num_cons, vc->con_lobnds, vc->con_upbnds),
         "WARNING: %d finite constraint bound is >= bndrange in magnitude.\n",
         "WARNING: %d finite constraint bounds are >= bndrange in magnitude.\n");
}

// L2-norm structure may only join linear structure, in a one-sided
// constraint with a finite upper bound.
int SolveRun::checkCones()
{
    VR_context *vc = vc_;
    const VRQUAD *q = m_->quad;
    for (int32_t k = 0; k < m_->num_cones; ++k) {
        const int32_t c = m_->cone_list[k]->indexCon;
        if (c < 0 || c >= vc->num_cons) continue;
        const bool quadratic = q != nullptr && q->quad_con_has_terms != nullptr && c < q->con_capacity &&
                               q->quad_con_has_terms[c] != 0;
        if (vc->con_types[c] == 0 || quadratic) {
            if (vc->con_names != nullptr && vc->con_names[c] != nullptr)
                vrRefuse(vc, -507, "ERROR: Constraint %s has L2 norm structure, but also has\n", vc->con_names[c]);
            else
                vrRefuse(vc, -507, "ERROR: Constraint c[%d] has L2 norm structure, but also has\n", c);
            vrn_printf(vc, "       quadratic structure or is involved in a callback. Only additional\n");
            vrn_printf(vc, "       linear structure is allowed in constraints with L2 norm structure.\n");
            return -507;
        }
        if (vc->con_lobnds[c] > -vc->opt.bndrange || vc->con_upbnds[c] >= vc->opt.bndrange)
            return vrRefuse(vc, -507,
                            "ERROR: Currently L2 norm structure may only be added to one-sided\n"
                            "       inequality constraints with a finite upper bound.\n");
    }
    return 0;
}

int SolveRun::checkLeastSquares()
{
    VR_context *vc = vc_;
    if (vc->num_rsds <= 0) {
        vc->is_lsq = 0;
        return 0;
    }
    // An earlier preparation of these residuals set the objective type 0
    // itself; a later one (a re-solve, or a retry after running out of
    // memory) must not take it for a user's objective.
    const bool preparedBefore = vc->is_lsq == 1 && vc->obj_type == 0;
    vc->is_lsq = 1;
    if (vc->num_cons > 0)
        return vrRefuse(vc, -507,
                        "ERROR: Both residuals and constraints have been added to the model.\n"
                        "       The current version of Vorano does not support this.\n");
    if (vc->obj_type != -1 && !preparedBefore && vc->is_subproblem == 0 && vc->sub_model == 0)
        return vrRefuse(vc, -529,
                        "ERROR: Both residuals and an objective function have been added to the model.\n"
                        "       The current version of Vorano does not support this.\n");
    vc->obj_type = 0;
    vc->rsd_num_vars = vc->num_vars;
    return 0;
}

// Without a Hessian routine in every callback record the Hessian is
// approximated: L-BFGS for large models, BFGS otherwise.
void SolveRun::hessoptForCallbacks()
{
    VR_context *vc = vc_;
    if (vc->is_lsq || (vc->hessopt_used != VR_HESSOPT_AUTO && vc->hessopt_used != VR_HESSOPT_EXACT)) return;
    bool allHave = true;
    for (int32_t r = 0; r < m_->num_cb_records; ++r)
        if (m_->cb_records[r]->hessCallback == nullptr) allHave = false;
    if (!allHave) {
        const bool large = vc->num_vars > 1000;
        if (vc->hessopt_used == VR_HESSOPT_EXACT) {
            vrn_printf(vc, "WARNING: Hessian option is hessopt=VR_HESSOPT_EXACT, but not all Hessian\n");
            vrn_printf(vc, large ? "         callbacks have been set.  Switching to hessopt=VR_HESSOPT_LBFGS.\n"
                                 : "         callbacks have been set.  Switching to hessopt=VR_HESSOPT_BFGS.\n");
        }
        vc->hessopt_used = large ? VR_HESSOPT_LBFGS : VR_HESSOPT_BFGS;
    } else if (vc->hessopt_used == VR_HESSOPT_AUTO) {
        vc->hessopt_used = VR_HESSOPT_EXACT;
    }
}

// The dense default patterns of records that set none. The setters are
// public calls (they take the mutex themselves). A failure of one of them
// ends the solve with its code; the setter marks its record as set also
// when it fails, so the mark is taken back after running out of memory (the
// setter left the record as it was, and the next solve tries again); any
// other failure is made sticky, since a later solve would run without the
// pattern.
int SolveRun::setPatterns()
{
    VR_context *vc = vc_;
    if (!prepare_) return 0;
    auto failed = [vc](int rc, int32_t *mark) {
        if (rc == VR_RC_OUT_OF_MEMORY)
            *mark = 0;
        else
            vc->api_error = 1;
        return rc;
    };
    for (int32_t r = 0; r < m_->num_cb_records; ++r) {
        VRCB *cb = m_->cb_records[r];
        if (cb->gradSet == 0)
            if (const int rc = VR_set_cb_grad(vc, cb, VR_DENSE, nullptr, VR_DENSE_ROWMAJOR, nullptr, nullptr, nullptr))
                return failed(rc, &cb->gradSet);
    }
    if (vc->is_lsq)
        for (int32_t r = 0; r < m_->num_cb_records; ++r) {
            VRCB *cb = m_->cb_records[r];
            if (cb->rsdJacSet == 0)
                if (const int rc = VR_set_cb_rsd_jac(vc, cb, VR_DENSE_ROWMAJOR, nullptr, nullptr, nullptr))
                    return failed(rc, &cb->rsdJacSet);
        }
    return 0;
}

// The internal arrays, rebuilt as far as the changes since the last solve
// require. Once built they are committed at once (the loaded counts, the
// consumed pending changes and the load state), so that a later solve after
// a failed check neither rebuilds nor re-applies them.
void SolveRun::loadArrays()
{
    VR_context *vc = vc_;
    const int32_t loaded = vc->problem_loaded;
    const bool subproblem = isModelSubproblem(vc);
    // A failure part-way (out of memory) puts every store back as it was,
    // so the instance stays usable and a later call starts again.
    // The Jacobian of a model never prepared is built beside its store and
    // swapped in last (the Jacobian step runs last for that reason).
    const VrPrepareSteps steps{loaded != 0, !subproblem && loaded == 0, loaded == 0 || loaded == 1,
                               subproblem || loaded != 0, !subproblem && loaded == 0};
    // The Jacobian and Hessian steps rebuild both the stores and the
    // instance's arrays: a store they share is split first, so the undo
    // record sees two owners.
    if (steps.derivatives) vrJacEntryStoreUnshare(vc, m_);
    if (steps.hessian) vrHessEntryStoreUnshare(vc, m_);
    VrPrepareUndo guard(vc, m_, steps);
    if (loaded != 0) vrLoadConstants(vc, m_);
    if (!subproblem && loaded == 0) vrLoadHessian(vc, m_);
    if (loaded == 0 || loaded == 1) {
        if (vc->is_lsq && !subproblem) vrLoadResJacobian(vc, m_);
        if (!vc->is_lsq) vrLoadObjGrad(vc, m_);
        vrLoadJacobian(vc, m_, 0, subproblem ? 0 : 1);
        derivativesBuilt_ = !vc->is_lsq;
    }
    vrInitForResolve(vc, m_);
    for (int32_t r = 0; r < m_->num_cb_records; ++r) VRCBnoteDirectResults(m_->cb_records[r]);
    vc->problem_loaded = -1;
    vc->loaded_num_vars = vc->num_vars;
    vc->presolve_count_b = vc->num_cons;
    vc->loaded_jac_nnz = vc->jac_nnz;
    guard.commit();
}

int SolveRun::resolveGradopts()
{
    VR_context *vc = vc_;
    m_->fd_grad_needed = 0;
    m_->exact_grad_records = 0;
    if (m_->num_cb_records == 0) m_->exact_grad_records = 1;
    for (int32_t r = 0; r < m_->num_cb_records; ++r) {
        VRCB *cb = m_->cb_records[r];
        if (cb->gradopt == VRN_CB_GRADOPT_UNSET) {
            if (vc->opt.gradopt == VR_GRADOPT_FORWARD || vc->opt.gradopt == VR_GRADOPT_CENTRAL) {
                cb->gradopt = vc->opt.gradopt;
            } else {
                const bool exact = vc->is_lsq
                                       ? cb->rsdJacCallback != nullptr
                                       : (cb->gradCallback != nullptr ||
                                          (cb->funcCallback != nullptr && vc->opt.eval_fcga == VR_EVAL_FCGA_YES));
                cb->gradopt = exact ? VRN_CB_GRADOPT_EXACT : VRN_CB_GRADOPT_FORWARD;
            }
        }
        if (vrnCbExactGradients(cb->gradopt)) {
            if (!vc->is_lsq && cb->gradCallback == nullptr && vc->opt.eval_fcga == VR_EVAL_FCGA_NO)
                return vrRefuse(vc, -521,
                                "ERROR: A callback was added with gradopt=%d, but user routine gradCallback is "
                                "undefined.\n",
                                cb->gradopt);
            if (vc->is_lsq && cb->rsdJacCallback == nullptr)
                return vrRefuse(vc, -521,
                                "ERROR: A callback was added with gradopt=%d, but user routine rsdJacCallback is "
                                "undefined.\n",
                                cb->gradopt);
        }
        if (cb->gradopt == VRN_CB_GRADOPT_FORWARD)
            m_->fd_grad_needed |= 1;
        else if (cb->gradopt == VRN_CB_GRADOPT_CENTRAL)
            m_->fd_grad_needed |= 2;
        else
            m_->exact_grad_records = 1;
    }
    return 0;
}

void SolveRun::allocateWork()
{
    VR_context *vc = vc_;
    const int32_t n = vc->num_vars;
    const int32_t m = vc->num_cons;
    vrnAllocWritten(vc, &vc->con_struct_types, m);  // written whole below
    vrnAllocWritten(vc, &vc->var_struct_types, n);
    setConstraintBndType(vc, n, m, vc->app_xLoBnds, vc->app_xUpBnds, vc->con_lobnds, vc->con_upbnds,
                         vc->con_struct_types, vc->var_struct_types);
    getRangeConsInfo(vc, m, vc->con_struct_types, vc->jac_nnz, vc->jac_index_vars, vc->jac_index_cons,
                     &vc->num_added_cons, &vc->added_jac_nnz);
    vc->pre_num_stat_a = getNumLinearCons(vc, m, vc->con_types);
    // The bounds that keep difference steps inside, taken from the
    // variable bounds at every preparation: made only for a solve that can
    // difference (a record with finite-difference gradients, the derivative
    // check, the noise estimate, the subproblems of a MIP); the steps of any
    // other read the variable bounds themselves.
    const bool differences = m_->fd_grad_needed != 0 || vc->opt.derivcheck != VR_DERIVCHECK_NONE ||
                             vc->opt.findiff_estnoise != VR_FINDIFF_ESTNOISE_NO || isMip_;
    if (differences) {
        vrnAllocWritten(vc, &vc->findiff_lobnds, n);
        vrnAllocWritten(vc, &vc->findiff_upbnds, n);
        std::memcpy(vc->findiff_lobnds, vc->app_xLoBnds, static_cast<size_t>(n) * sizeof(double));
        std::memcpy(vc->findiff_upbnds, vc->app_xUpBnds, static_cast<size_t>(n) * sizeof(double));
    } else {
        vrn_free_double(&vc->findiff_lobnds);
        vrn_free_double(&vc->findiff_upbnds);
    }

    if (m_->fd_grad_needed != 0) {
        if (!vc->is_lsq) {
            vrn_malloc_double(vc, &vc->fd_grad_work, m);
            vrn_malloc_int(vc, &vc->fd_grad_index, m);
        } else {
            vrn_malloc_double(vc, &vc->fd_rsd_work, vc->num_rsds);
            vrn_malloc_int(vc, &vc->fd_rsd_index, vc->num_rsds);
        }
        markDependencies();
    }

    // The statuses start at 0. A fresh block is cleared already, and its
    // pages stay untouched until a solve writes a status.
    const bool freshStatus = vc->con_status == nullptr, freshVarStatus = vc->var_status == nullptr;
    vrn_malloc_int(vc, &vc->con_status, m);
    vrn_malloc_int(vc, &vc->var_status, n);
    if (!freshStatus)
        for (int32_t i = 0; i < m; ++i) vc->con_status[i] = 0;
    if (!freshVarStatus)
        for (int32_t j = 0; j < n; ++j) vc->var_status[j] = 0;
    if (isMip_) {
        vc->mip_abs_gap = kInf;
        vc->mip_rel_gap = kInf;
        vc->have_incumbent = 0;
        vrn_malloc_double(vc, &vc->incumbent_x, n);
    }
}

// The variables each finite-difference record depends on: those of its
// objective-gradient pattern and of its Jacobian (or residual-Jacobian)
// nonzeros.
void SolveRun::markDependencies()
{
    VR_context *vc = vc_;
    const int32_t n = vc->num_vars;
    for (int32_t r = 0; r < m_->num_cb_records; ++r) {
        VRCB *cb = m_->cb_records[r];
        if (cb->gradopt != VRN_CB_GRADOPT_FORWARD && cb->gradopt != VRN_CB_GRADOPT_CENTRAL) continue;
        vrn_malloc_int(vc, &cb->varDepends, n);
        for (int32_t j = 0; j < n; ++j) cb->varDepends[j] = 0;
        for (int64_t i = 0; i < cb->nV; ++i) cb->varDepends[vrCbGradVar(cb, i)] = 1;
        if (!vc->is_lsq) {
            for (int64_t i = 0; i < cb->nnzJ; ++i)
                if (vc->jac_index_vars != nullptr) cb->varDepends[vc->jac_index_vars[vrCbJacValuePos(cb, i)]] = 1;
        } else {
            for (int64_t i = 0; i < cb->rsdJacNnz; ++i)
                if (vc->rsd_jac_index_vars != nullptr)
                    cb->varDepends[vc->rsd_jac_index_vars[cb->rsdJacPos[i]]] = 1;
        }
    }
}

// The preparation proper and the steps before the solve; under the mutex.
int SolveRun::prepare()
{
    VR_context *vc = vc_;
    if (prepare_) {
        loadArrays();
        if (const int rc = vrCheckConstantCons(vc)) return rc;
        if (const int rc = resolveGradopts()) return rc;
        if (!vc->is_lsq && vc->opt.eval_fcga == VR_EVAL_FCGA_YES) {
            vrn_malloc_double(vc, &vc->grad_work_b, vc->num_vars);
            vrn_malloc_double(vc, &vc->jac_work_b, vc->jac_nnz);
        }
        chkspecs(vc);
        if (vc->hessopt_used == VR_HESSOPT_PRODUCT) {
            if (vc->var_scale_factors != nullptr)
                for (int32_t j = 0; j < vc->num_vars; ++j) vc->var_scale_factors[j] = 1.0;
            if (vc->var_scale_centers != nullptr)
                for (int32_t j = 0; j < vc->num_vars; ++j) vc->var_scale_centers[j] = 0.0;
        }
        if (const int rc = checkProblemDefinition(vc, isMip_ ? 1 : 0)) {
            vc->s.return_code = rc;
            vc->s.eval_state = VRN_STATE_DONE;
            if (rc < -499) vc->api_error = 1;
            return rc;
        }
        allocateWork();
        if (vc->opt.debug == VR_DEBUG_PROBLEM) stopTimer(vc->timers, kWallSetUp);
    }
    vc->rng_state = vc->opt.ms_seed >= 0 ? static_cast<uint32_t>(vc->opt.ms_seed) : 0u;
    if (vc->opt.out_jsoninfo == VR_OUT_JSONINFO_YES) {
        vrNewJSON(vc);
        printJSONapplicationModelInfo(vc);
    }
    if (vc->opt.debugoptionsname != nullptr && vc->opt.debugoptionsname[0] != '\0') vrnLoadDebugOptions(vc);
    vrInitForResolve(vc, m_);
    return 0;
}

// The solve itself, outside the mutex (the solves take it themselves).
int SolveRun::solve()
{
    VR_context *vc = vc_;
    if (vc->update_only) return 0;
    if (isMip_) {
        // A mixed-integer method that is not built ends the solve here,
        // before any work, as an unbuilt option of the continuous solve does.
        if (const int rc = vrLockedCall(vc, [&] { return refuseUnbuiltMethod(); })) return rc;
        return VRN_mip_solve(vc, vc->app_x, vc->lambda, 0, &vc->obj_value, nullptr, nullptr, nullptr, nullptr,
                             nullptr, nullptr);
    }
    return VRN_solve(vc, vc->app_x, vc->lambda, 0, &vc->obj_value, nullptr, nullptr, nullptr, nullptr, nullptr,
                     nullptr);
}

// The capability check of an integer model; under the mutex. The refused
// solve ends done with the code, and the user may change the option and
// solve again.
int SolveRun::refuseUnbuiltMethod()
{
    VR_context *vc = vc_;
    const int rc = vrnRefuseUnbuiltMipMethod(vc);
    if (rc == 0) return 0;
    vc->s.return_code = rc;
    vc->s.eval_state = VRN_STATE_DONE;
    vc->solve_called = 0;
    return rc;
}

// Bookkeeping after the solve; under the mutex.
void SolveRun::finish(int result)
{
    VR_context *vc = vc_;
    if (!vc->update_only && isMip_) {
        stopTimer(vc->timers, VRN_WT_MIP);
        stopTimerCPU(vc->timers, kCpuMip);
    }
    vc->problem_loaded = -1;
    vc->loaded_num_vars = vc->num_vars;
    vc->presolve_count_b = vc->num_cons;
    vc->loaded_jac_nnz = vc->jac_nnz;
    if (!vc->update_only) {
        if (vc->lambda_init != nullptr)
            std::memcpy(vc->lambda_init, vc->lambda + vc->num_cons, static_cast<size_t>(vc->num_vars) * sizeof(double));
        if (vc->opt.out_jsoninfo == VR_OUT_JSONINFO_YES &&
            !(isMip_ && vc->opt.mip_intvar_strategy == VR_MIP_INTVAR_STRATEGY_RELAX))
            vrWriteJSON(vc);
    } else if (derivativesBuilt_) {
        // The values at the current point: the linear parts. The gradient
        // was just built from them, the Jacobian just cleared.
        VRLINevalGA(m_->lin, vc->app_x, nullptr, vc->jac_nnz > 0 ? vc->jac_values : nullptr);
    } else if (!vc->is_lsq) {
        for (int32_t j = 0; j < vc->num_vars; ++j) vc->objgrad[j] = 0.0;
        for (int64_t k = 0; k < vc->jac_nnz; ++k) vc->jac_values[k] = 0.0;
        VRLINevalGA(m_->lin, vc->app_x, vc->objgrad, vc->jac_nnz > 0 ? vc->jac_values : nullptr);
    } else {
        for (int64_t k = 0; k < vc->rsd_jac_nnz; ++k) vc->rsd_jac_values[k] = 0.0;
        if (vc->rsd_jac_nnz > 0) VRLINevalRJ(m_->lin, vc->app_x, vc->rsd_jac_values);
    }
    if (vc->opt.debugoptionsname != nullptr && vc->opt.debugoptionsname[0] != '\0') vrnReleaseDebugOptions(vc);
    vc->s.return_code = result;
}

}  // namespace

int VR_solve(VR_context *vc)
{
    if (vrn_magic_check(vc, 0, kSolve)) return -516;
    if (vc->api_error == 1) return -515;
    if (vr_api_check(vc, 1, 0, 0, 0, kSolve)) return -515;
    if (vc->num_vars < 1) return vrRefuse(vc, -515, "ERROR: Specify at least 1 variable before calling VR_solve.\n");

    SolveRun run(vc);
    if (const int rc = vrLockedCall(vc, [&] { return run.setUp(); })) return rc;
    if (const int rc = run.setPatterns()) return rc;
    if (const int rc = vrLockedCall(vc, [&] { return run.prepare(); })) return rc;
    const int result = run.solve();
    const int rc = vrLockedCall(vc, [&] {
        run.finish(result);
        return 0;
    });
    return rc != 0 ? rc : result;
}

int VR_update(VR_context *vc)
{
    if (vrn_magic_check(vc, 0, "VR_update")) return -516;
    vc->update_only = 1;
    const int rc = VR_solve(vc);
    vc->update_only = 0;
    return rc;
}
