// The stop test of the interior-point method on a small problem written
// straight into the instance:
//   min (x0 - 1)^2 + (x1 - 1)^2 + offset  s.t.  x0 + x1 = 2,  0 <= x <= 10,
// optimal at (1, 1) with zero multipliers. (0.5, 1.5) is feasible with
// optimality error 1; (0.5, 0.5) violates the row by 1. Each stop code comes
// from a crafted iteration state, with the EXIT line the final report prints
// for it; then the best-point store and restore, the subproblem and loop
// flags, and the globalization filter.
#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <string>
#include <vector>

#include "core/return_codes.h"
#include "common/instance_fixture.h"
#include "core/alloc.h"
#include "core/context.h"
#include "core/instance.h"
#include "core/timers.h"
#include "interior/barrier.h"
#include "interior/barrier_mu.h"
#include "interior/barrier_work.h"
#include "interior/stoptest.h"
#include "eval/measures.h"

namespace {

using Vec = std::vector<double>;

// One instance holding the problem at a point, set up for a barrier run.
class StopRun {
public:
    // noRows: the same objective without the row and with free variables.
    explicit StopRun(Vec x, double offset = 0.0, bool noRows = false) : offset_(offset), rows_(noRows ? 0 : 1)
    {
        vc = vrtest::newCapturedCoreInstance(&out);
        if (vc == nullptr) return;
        vrtest::installSolverSpace(vc);
        startTimer(vc->timers, 0);
        startTimerCPU(vc->timers, 0);
        VrnParams &o = vc->opt;
        o.outlev = 1;
        o.scale = 0;
        o.feastol = 1e-6;
        o.feastol_abs = 1e-3;
        o.opttol = 1e-6;
        o.opttol_abs = 1e-3;
        o.xtol = 1e-12;
        o.xtol_iters = 3;
        o.ftol = 1e-15;
        o.ftol_iters = 5;
        o.infeastol = 1e-8;
        o.infeastol_iters = 50;
        o.maxtime_cpu = o.maxtime_real = 1e8;
        o.objrange = 1e20;
        o.fstopval = DBL_MAX;
        o.maxfevals = -1;
        o.bar_globalize = BAR_GLOBALIZE_NONE;
        o.bar_maxmu = 1e16;
        vc->maxit_used = 100;
        vc->bar_murule_used = VR_BAR_MURULE_DAMPMPC;
        vc->algorithm_used = 1;
        vc->bar_initmu_used = 0.1;
        vc->bar_init_shift = 1e-2;
        vc->hessopt_used = VR_HESSOPT_EXACT;
        // The set-up builds the augmented system with the solver in force.
        vc->linsolver_used = VR_LINSOLVER_MA57;
        vc->obj_type = vc->pre_obj_type = 0;
        // Application problem.
        vc->num_vars = 2;
        const double lo = rows_ ? 0.0 : -1e20, up = rows_ ? 10.0 : 1e20;
        const int32_t kind = rows_ ? BAR_KIND_RANGE : BAR_KIND_FREE;
        const Vec rowVec(static_cast<size_t>(rows_), 2.0), jac(2 * static_cast<size_t>(rows_), 1.0);
        const Vec lambda(2 + static_cast<size_t>(rows_), 0.0);
        vc->num_cons = rows_;
        vc->jac_nnz = 2 * rows_;
        dbl(&vc->app_xLoBnds, {lo, lo});
        dbl(&vc->app_xUpBnds, {up, up});
        dbl(&vc->con_lobnds, rowVec);
        dbl(&vc->con_upbnds, rowVec);
        dbl(&vc->app_x, x);
        dbl(&vc->con_values, rowVec);
        dbl(&vc->objgrad, {0, 0});
        dbl(&vc->jac_values, jac);
        dbl(&vc->lambda, lambda);
        vrnAllocBestSolution(vc);
        // Solver problem: the same, no presolve record.
        vc->pre_num_vars = 2;
        vc->pre_num_cons = rows_;
        vc->pre_jac_nnz = 2 * rows_;
        dbl(&vc->pre_x, x);
        dbl(&vc->pre_var_lobnds, {lo, lo});
        dbl(&vc->pre_var_upbnds, {up, up});
        dbl(&vc->pre_con_lobnds, rowVec);
        dbl(&vc->pre_con_upbnds, rowVec);
        ints(&vc->pre_con_bnd_type, std::vector<int32_t>(static_cast<size_t>(rows_), BAR_KIND_EQUAL));
        ints(&vc->pre_var_bnd_type, {kind, kind});
        ints(&vc->pre_jac_index_cons, std::vector<int32_t>(2 * static_cast<size_t>(rows_), 0));
        ints(&vc->pre_jac_index_vars, rows_ ? std::vector<int32_t>{0, 1} : std::vector<int32_t>{});
        dbl(&vc->pre_jac_values, jac);
        dbl(&vc->pre_con_values, rowVec);
        dbl(&vc->pre_objgrad, {0, 0});
        dbl(&vc->pre_lambda, lambda);
        dbl(&vc->pre_lambda_save, lambda);
        values(x);
        if (barrierInitialize(vc) != 0) return;
        w = static_cast<BarrierWork *>(vc->barrier_work);
        w->preObjValueB = vc->pre_obj_value;
        w->directOk = 1;
        // A step of ordinary size unless a case says otherwise.
        for (int32_t j = 0; j < w->dim; ++j) vc->bar_vec_trial[j] = 0.1;
        w->stepNorm = w->stepXNorm = 0.1;
        w->xNorm = 1.0;
    }
    ~StopRun()
    {
        if (vc == nullptr) return;
        double **d[] = {&vc->pre_x,          &vc->pre_var_lobnds, &vc->pre_var_upbnds, &vc->pre_con_lobnds,
                        &vc->pre_con_upbnds, &vc->pre_con_values, &vc->pre_objgrad,    &vc->pre_jac_values,
                        &vc->pre_lambda,     &vc->pre_lambda_save};
        for (double **p : d) vrn_free_double(p);
        int32_t **i[] = {&vc->pre_con_bnd_type, &vc->pre_var_bnd_type, &vc->pre_jac_index_cons,
                         &vc->pre_jac_index_vars};
        for (int32_t **p : i) vrn_free_int(p);
        VRN_free(&vc);
    }
    StopRun(const StopRun &) = delete;
    StopRun &operator=(const StopRun &) = delete;

    // Values and gradients of both problems at x; the barrier iterate's x
    // block follows (its slacks stay where the set-up put them).
    void values(const Vec &x)
    {
        const double f = (x[0] - 1) * (x[0] - 1) + (x[1] - 1) * (x[1] - 1) + offset_;
        const double c = x[0] + x[1];
        for (int j = 0; j < 2; ++j) {
            vc->app_x[j] = vc->pre_x[j] = x[j];
            vc->objgrad[j] = vc->pre_objgrad[j] = 2 * (x[j] - 1);
        }
        if (rows_) vc->con_values[0] = vc->pre_con_values[0] = c;
        vc->obj_value = vc->pre_obj_value = f;
    }
    // Moves the whole iterate to x (barrier values included).
    void moveTo(const Vec &x)
    {
        values(x);
        for (int j = 0; j < 2; ++j) w->z[j] = x[j];
        barrierInitSlacks(vc, w, vc->pre_con_values, 1e-2, w->z);
        barrierFormFC(vc, w, w->z, vc->pre_con_values, vc->pre_obj_value, w->mu, &w->fobj, &w->fval, w->consValues);
        barrierFormGA(vc, w, w->z, vc->pre_objgrad, vc->pre_jac_values, w->mu, w->grad, w->jacValues);
        w->preObjValueB = vc->pre_obj_value;
    }
    // Marks the current iteration as an accepted step number k.
    void accepted(int k)
    {
        vc->num_iters = vc->num_bar_iters = k;
        w->stepResult = BAR_STEP_ACCEPTED;
        w->muRule.subproblemIters = 1;
    }
    void tinyStep()
    {
        for (int32_t j = 0; j < w->dim; ++j) vc->bar_vec_trial[j] = 0.0;
        w->stepNorm = w->stepXNorm = 0.0;
    }
    std::string exitText(int code)
    {
        out.text.clear();
        printExitMessage(vc, code);
        return out.text;
    }

    VR_context *vc = nullptr;
    BarrierWork *w = nullptr;
    vrtest::Captured out;

private:
    void dbl(double **p, const Vec &v)
    {
        vrn_malloc_double(vc, p, static_cast<int64_t>(v.size()));
        for (size_t k = 0; k < v.size(); ++k) (*p)[k] = v[k];
    }
    void ints(int32_t **p, const std::vector<int32_t> &v)
    {
        vrn_malloc_int(vc, p, static_cast<int64_t>(v.size()));
        for (size_t k = 0; k < v.size(); ++k) (*p)[k] = v[k];
    }
    double offset_;
    int32_t rows_;
};

const Vec kOptimal = {1.0, 1.0};
const Vec kFeasible = {0.5, 1.5};
const Vec kInfeasible = {0.5, 0.5};

const char *kIterFeas = "EXIT: Iteration limit reached. Current point is feasible.\n";
const char *kIterInfeas = "EXIT: Iteration limit reached. Current point is infeasible.\n";

TEST(StopTest, StopCodesWithTheirExitLines)
{
    struct Case {
        const char *what;
        Vec x;
        double offset;
        void (*prepare)(StopRun &);
        int code;
        int target, satisfactory;
        const char *exitLine;  // the whole EXIT text, or its first line when it has several
    };
    const Case cases[] = {
        {"optimal at the start", kOptimal, 0.0, [](StopRun &) {}, VR_RC_OPTIMAL, 1, 0,
         "EXIT: Locally optimal solution found.\n"},
        {"optimal after steps", kOptimal, 0.0, [](StopRun &r) { r.accepted(4); }, VR_RC_OPTIMAL, 1, 0,
         "EXIT: Locally optimal solution found.\n"},
        {"objective target", kFeasible, 0.0, [](StopRun &r) { r.vc->opt.fstopval = 1.0; }, VR_RC_OPTIMAL, 1, 1,
         "EXIT: Satisfactory solution found.\n"},
        {"target not below fstopval", kFeasible, 0.0,
         [](StopRun &r) {
             r.vc->opt.fstopval = 0.25;
             r.accepted(1);
         },
         0, 0, 0, nullptr},
        {"target ignored beyond objrange", kFeasible, 0.0,
         [](StopRun &r) {
             r.vc->opt.fstopval = 1.0;
             r.vc->opt.objrange = 0.5;
         },
         0, 0, 0, nullptr},
        {"target ignored when infeasible", kInfeasible, 0.0, [](StopRun &r) { r.vc->opt.fstopval = 1e3; }, 0, 0, 0,
         nullptr},
        {"iteration limit, feasible", kFeasible, 0.0,
         [](StopRun &r) {
             r.accepted(3);
             r.vc->maxit_used = 3;
         },
         VR_RC_ITER_LIMIT_FEAS, 0, 0, kIterFeas},
        {"iteration limit, infeasible", kInfeasible, 0.0,
         [](StopRun &r) {
             r.accepted(3);
             r.vc->maxit_used = 3;
         },
         VR_RC_ITER_LIMIT_INFEAS, 0, 0, kIterInfeas},
        {"evaluation limit, feasible", kFeasible, 0.0,
         [](StopRun &r) {
             r.accepted(2);
             r.vc->opt.maxfevals = 5;
             r.vc->num_fc_evals = 5;
         },
         VR_RC_FEVAL_LIMIT_FEAS, 0, 0, "EXIT: Function evaluation limit reached. Current point is feasible.\n"},
        {"evaluation limit, infeasible", kInfeasible, 0.0,
         [](StopRun &r) {
             r.accepted(2);
             r.vc->opt.maxfevals = 5;
             r.vc->num_fc_evals = 7;
         },
         VR_RC_FEVAL_LIMIT_INFEAS, 0, 0, "EXIT: Function evaluation limit reached. Current point is infeasible.\n"},
        {"evaluation limit off", kFeasible, 0.0,
         [](StopRun &r) {
             r.accepted(2);
             r.vc->opt.maxfevals = 0;
             r.vc->num_fc_evals = 70;
         },
         0, 0, 0, nullptr},
        {"time limit overrides the iteration limit", kFeasible, 0.0,
         [](StopRun &r) {
             r.accepted(3);
             r.vc->maxit_used = 3;
             r.vc->opt.maxtime_cpu = 0.0;
         },
         VR_RC_TIME_LIMIT_FEAS, 0, 0, "EXIT: Time limit reached. Current point is feasible.\n"},
        {"wall time limit, infeasible", kInfeasible, 0.0,
         [](StopRun &r) {
             r.accepted(1);
             r.vc->opt.maxtime_real = 0.0;
         },
         VR_RC_TIME_LIMIT_INFEAS, 0, 0, "EXIT: Time limit reached. Current point is infeasible.\n"},
        {"time limit after a failed factorisation", kFeasible, 0.0,
         [](StopRun &r) {
             r.accepted(2);
             r.w->stepResult = BAR_STEP_ERROR;
             r.vc->opt.maxtime_cpu = 0.0;
         },
         VR_RC_TIME_LIMIT_FEAS, 0, 0, "EXIT: Time limit reached. Current point is feasible.\n"},
        {"unbounded", kFeasible, -100.0,
         [](StopRun &r) {
             r.accepted(2);
             r.vc->opt.objrange = 50.0;
         },
         VR_RC_UNBOUNDED, 0, 0, "EXIT: Problem appears to be unbounded. Iterate is feasible and objective\n"},
        {"unbounded only at feasible points", kInfeasible, -100.0,
         [](StopRun &r) {
             r.accepted(2);
             r.vc->opt.objrange = 50.0;
         },
         0, 0, 0, nullptr},
        {"xtol steps, feasible", kFeasible, 0.0,
         [](StopRun &r) {
             r.accepted(5);
             for (int32_t j = 0; j < r.w->dim; ++j) r.vc->bar_vec_trial[j] = 1e-13;
             r.w->stop.smallStepCount = 2;
         },
         VR_RC_FEAS_XTOL, 0, 0, "EXIT: Primal feasible solution; terminate because the relative change in\n"},
        {"xtol steps, infeasible", kInfeasible, 0.0,
         [](StopRun &r) {
             r.accepted(5);
             for (int32_t j = 0; j < r.w->dim; ++j) r.vc->bar_vec_trial[j] = 1e-13;
             r.w->stop.smallStepCount = 2;
         },
         VR_RC_INFEAS_XTOL, 0, 0, "EXIT: Terminate at infeasible point because the relative change in solution\n"},
        {"ftol changes", kFeasible, 0.0,
         [](StopRun &r) {
             r.accepted(5);
             r.vc->s.obj_term_active = 1;  // feasible before as well
             r.w->stop.objHist[0] = r.w->preObjValueB;
             r.w->stop.smallObjChangeCount = 4;
         },
         VR_RC_FEAS_FTOL, 0, 0, "EXIT: Primal feasible solution; terminate because the relative change in\n"},
        {"stalled feasibility error", kInfeasible, 0.0,
         [](StopRun &r) {
             r.accepted(5);
             r.vc->feas_error = 1.0;  // the previous test saw the same error
             r.vc->opt.infeastol_iters = 1;
         },
         VR_RC_INFEAS_NO_IMPROVE, 0, 0, "EXIT: Current infeasible solution estimate cannot be improved. Problem may\n"},
        {"tiny step, best point feasible, dual error large", kFeasible, 0.0,
         [](StopRun &r) {
             r.accepted(5);
             r.tinyStep();
             r.w->mu = r.w->muRule.muMin;
             r.w->lastStepKind = BAR_STEPKIND_COMPOSITE;
         },
         VR_RC_FEAS_NO_IMPROVE, 0, 0, "EXIT: Primal feasible solution estimate cannot be improved; desired accuracy\n"},
        {"tiny step, best point nearly optimal",
         {1.0 - 1e-5, 1.0 + 1e-5},
         0.0,
         [](StopRun &r) {
             r.accepted(5);
             r.tinyStep();
             r.w->mu = r.w->muRule.muMin;
             r.w->lastStepKind = BAR_STEPKIND_COMPOSITE;
         },
         VR_RC_NEAR_OPT,
         0,
         0,
         "EXIT: Primal feasible solution estimate cannot be improved. It appears to be\n"},
        {"tiny step, best point infeasible", kInfeasible, 0.0,
         [](StopRun &r) {
             r.accepted(5);
             r.tinyStep();
             r.w->mu = r.w->muRule.muMin;
             r.w->lastStepKind = BAR_STEPKIND_COMPOSITE;
         },
         VR_RC_INFEAS_NO_IMPROVE, 0, 0, "EXIT: Current infeasible solution estimate cannot be improved. Problem may\n"},
        {"tiny steps beyond xtol_iters, infeasible", kInfeasible, 0.0,
         [](StopRun &r) {
             r.accepted(5);
             r.tinyStep();
             r.w->mu = r.w->muRule.muMin;
             r.w->stop.smallStepCount = 2;
         },
         VR_RC_INFEAS_XTOL, 0, 0, "EXIT: Terminate at infeasible point because the relative change in solution\n"},
        {"relaxed problem solved to infeastol", kInfeasible, 0.0,
         [](StopRun &r) {
             r.accepted(2);
             r.vc->bar_relax_active = 1;
             r.vc->opt.infeastol = 2.0;  // above the relaxed errors (about 1)
         },
         VR_RC_INFEASIBLE, 0, 0, "EXIT: The problem is determined to be infeasible.\n"},
        {"no objective progress in a subproblem instance", kFeasible, 0.0,
         [](StopRun &r) {
             r.vc->maxit_used = 1000;
             r.accepted(101);
             r.vc->is_subproblem = 1;
             r.w->stop.numFeasIters = 99;
             for (double &v : r.w->stop.objHist) v = 0.4;  // objective now 0.5
         },
         VR_RC_FEAS_NO_IMPROVE, 0, 0, "EXIT: Primal feasible solution estimate cannot be improved; desired accuracy\n"},
        {"objective progress in a subproblem instance", kFeasible, 0.0,
         [](StopRun &r) {
             r.vc->maxit_used = 1000;
             r.accepted(101);
             r.vc->is_subproblem = 1;
             r.w->stop.numFeasIters = 99;
             for (double &v : r.w->stop.objHist) v = 0.6;
         },
         0, 0, 0, nullptr},
        {"failed tiny step at the limit: mu forced down, iteration counted", kFeasible, 0.0,
         [](StopRun &r) {
             r.accepted(2);
             r.w->stepResult = BAR_STEP_FAILED;
             r.w->stop.bestRestored = 1;
             r.tinyStep();
             r.vc->maxit_used = 3;
         },
         VR_RC_ITER_LIMIT_FEAS, 0, 0, kIterFeas},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        StopRun r(c.x, c.offset);
        ASSERT_NE(r.w, nullptr);
        c.prepare(r);
        barrierStopTest(r.vc, r.w);
        EXPECT_EQ(r.vc->s.return_code, c.code);
        EXPECT_EQ(r.vc->obj_target_reached, c.target);
        EXPECT_EQ(r.vc->satisfactory_exit, c.satisfactory);
        if (c.exitLine != nullptr) {
            const std::string text = r.exitText(c.code);
            EXPECT_EQ(text.substr(0, std::string(c.exitLine).size()), c.exitLine) << text;
        }
    }
}

TEST(StopTest, ExitTextsOfTheVariants)
{
    StopRun r(kFeasible);
    ASSERT_NE(r.w, nullptr);
    r.vc->opt.xtol_iters = 1;
    EXPECT_EQ(r.exitText(VR_RC_FEAS_XTOL),
              "EXIT: Primal feasible solution; terminate because the relative change in\n"
              "      solution estimate < xtol.\n");
    r.vc->opt.xtol_iters = 3;
    EXPECT_EQ(r.exitText(VR_RC_INFEAS_XTOL),
              "EXIT: Terminate at infeasible point because the relative change in solution\n"
              "      estimate < xtol for 3 consecutive iterations.\n");
    EXPECT_EQ(r.exitText(VR_RC_INFEASIBLE), "EXIT: The problem is determined to be infeasible.\n");
    r.vc->satisfactory_exit = 1;
    r.vc->opt.fstopval = 1.0;
    EXPECT_EQ(r.exitText(VR_RC_OPTIMAL).rfind("EXIT: Satisfactory solution found.\n", 0), 0u);
}

TEST(StopTest, TinyStepLowersMuBeforeAnyStall)
{
    StopRun r(kFeasible);
    ASSERT_NE(r.w, nullptr);
    r.accepted(5);
    r.tinyStep();
    r.w->mu = 0.1;
    r.w->muRule.muPrev = 1e-6;
    r.w->firstUpdate = 0;
    barrierStopTest(r.vc, r.w);
    EXPECT_EQ(r.vc->s.return_code, 0);
    EXPECT_DOUBLE_EQ(r.w->mu, 1e-8);  // min(0.1, 1e-8, 0.1 * 1e-6)
    EXPECT_DOUBLE_EQ(r.w->muRule.muPrev, 1e-8);
    EXPECT_EQ(r.vc->bar_murule_used, VR_BAR_MURULE_MONOTONE);
    EXPECT_EQ(r.w->muRule.optimalCount, 1);
    EXPECT_EQ(r.w->stepResult, BAR_STEP_MU_LOWERED);
    EXPECT_EQ(r.w->prevStepResult, BAR_STEP_MU_LOWERED);
    EXPECT_EQ(r.w->muRule.muUpdateDue, 1);
    EXPECT_EQ(r.w->stop.subproblemSolved, 1);
    EXPECT_EQ(r.vc->num_iters, 5);  // an accepted step is not counted again
    // The next update goes straight to the floor after a second such test.
    r.w->muRule.optimalCount = 2;
    updatemutol(r.vc, r.w);
    EXPECT_DOUBLE_EQ(r.w->mu, 3e-16);
}

TEST(StopTest, TinyDirectStepRestoresTheBestPointOnce)
{
    StopRun r(kFeasible);
    ASSERT_NE(r.w, nullptr);
    barrierStopTest(r.vc, r.w);  // iteration 0 stores (0.5, 1.5) as the best point
    EXPECT_DOUBLE_EQ(r.vc->best_x[0], 0.5);
    // A worse point at the start of a subproblem is not stored.
    r.moveTo({0.4, 1.6});
    r.accepted(5);
    r.w->muRule.subproblemIters = 0;
    r.tinyStep();
    r.w->mu = r.w->muRule.muMin;
    r.w->lastStepKind = BAR_STEPKIND_DIRECT;
    barrierStopTest(r.vc, r.w);
    EXPECT_EQ(r.vc->s.return_code, 0);
    EXPECT_EQ(r.w->stepResult, BAR_STEP_RESTORED);
    EXPECT_EQ(r.w->lastStepKind, BAR_STEPKIND_RESTORED);
    EXPECT_EQ(r.w->stop.bestRestored, 1);
    EXPECT_DOUBLE_EQ(r.w->z[0], 0.5);  // the iterate is back at the best point
    EXPECT_DOUBLE_EQ(r.w->z[1], 1.5);
    EXPECT_DOUBLE_EQ(r.vc->app_x[0], 0.5);
    // The next test measures the restored point and then gives the stall code.
    r.moveTo({0.5, 1.5});
    barrierStopTest(r.vc, r.w);
    EXPECT_EQ(r.w->stop.bestRestored, 0);
    EXPECT_EQ(r.vc->s.return_code, VR_RC_FEAS_NO_IMPROVE);
}

TEST(StopTest, StationaryInfeasibilityCountsOverTheSolve)
{
    StopRun r(kInfeasible);
    ASSERT_NE(r.w, nullptr);
    // Heavy row weights make J^T c small against the infeasibility scale.
    vrn_malloc_double(r.vc, &r.w->stop.rowWeights, r.w->numConsTotal);
    for (int32_t i = 0; i < r.w->numConsTotal; ++i) r.w->stop.rowWeights[i] = 1e12;
    r.accepted(3);
    r.w->stepXNorm = 0.0;
    barrierStopTest(r.vc, r.w);
    EXPECT_EQ(r.vc->s.return_code, 0);
    EXPECT_EQ(r.vc->s.stop_counter_a, 1);
    // An ordinary step in between does not reset the count.
    r.accepted(4);
    r.w->stepXNorm = 0.1;
    barrierStopTest(r.vc, r.w);
    EXPECT_EQ(r.vc->s.return_code, 0);
    r.accepted(5);
    r.w->stepXNorm = 0.0;
    barrierStopTest(r.vc, r.w);
    EXPECT_EQ(r.vc->s.return_code, VR_RC_INFEASIBLE);
    EXPECT_EQ(r.vc->s.stop_counter_a, 2);
}

TEST(StopTest, ConstantObjectiveIsOptimalOnceFeasible)
{
    StopRun r(kFeasible);
    ASSERT_NE(r.w, nullptr);
    r.vc->obj_type = r.vc->pre_obj_type = -1;
    barrierStopTest(r.vc, r.w);
    EXPECT_EQ(r.vc->obj_target_reached, 1);
    EXPECT_EQ(r.vc->opt_error, 0.0);
    EXPECT_EQ(r.w->stop.optLambdaSource, BAR_LSRC_NO_OBJECTIVE);
    StopRun q(kInfeasible);
    ASSERT_NE(q.w, nullptr);
    q.vc->obj_type = q.vc->pre_obj_type = -1;
    barrierStopTest(q.vc, q.w);
    EXPECT_EQ(q.vc->obj_target_reached, 0);
}

TEST(StopTest, MeasuresAtAKnownPoint)
{
    StopRun r(kFeasible);
    ASSERT_NE(r.w, nullptr);
    barrierStopTest(r.vc, r.w);
    // Row x0 + x1 = 2 holds; gradient (-1, 1) with zero multipliers. The
    // bound rows' multipliers are raised towards the gradient (mu = 0.1):
    // upper bound of x0 (slack 9.5) to (0.1 + 1) / (9.5 + 1), lower bound of
    // x1 (slack 1.5) to 1.1 / 2.5; the dual error left is 1 - 1.1 / 10.5.
    EXPECT_DOUBLE_EQ(r.vc->feas_error, 0.0);
    EXPECT_DOUBLE_EQ(r.w->stop.barFeasError, 0.0);
    EXPECT_NEAR(r.vc->opt_error, 1.0 - 1.1 / 10.5, 1e-12);
    EXPECT_EQ(r.vc->s.obj_term_active, 1);
    EXPECT_DOUBLE_EQ(r.w->stop.kktError, r.vc->opt_error);
    EXPECT_DOUBLE_EQ(r.vc->stop_d1, 1e-6);
    StopRun q(kInfeasible);
    ASSERT_NE(q.w, nullptr);
    barrierStopTest(q.vc, q.w);
    EXPECT_DOUBLE_EQ(q.vc->feas_error, 1.0);
    EXPECT_DOUBLE_EQ(q.w->stop.barFeasError, 1.0);
    EXPECT_EQ(q.vc->s.obj_term_active, 0);
    // Exactly at the tolerance counts as optimal: gradient entries of
    // magnitude 2^-20 against opttol 2^-20, both exact in binary.
    const double h = std::ldexp(1.0, -21);
    StopRun e({1.0 - h, 1.0 + h});
    ASSERT_NE(e.w, nullptr);
    e.vc->opt.opttol = 2 * h;
    barrierStopTest(e.vc, e.w);
    EXPECT_EQ(e.vc->opt_error, 2 * h);
    EXPECT_EQ(e.vc->obj_target_reached, 1);
}

TEST(StopTest, WithoutBarrierRowsTheGradientDecides)
{
    // Free variables, no row: nothing to be infeasible, opt_error is the
    // largest gradient entry, 2 |x_j - 1|.
    StopRun r({0.5, 1.25}, 0.0, true);
    ASSERT_NE(r.w, nullptr);
    ASSERT_EQ(r.w->numConsTotal, 0);
    barrierStopTest(r.vc, r.w);
    EXPECT_EQ(r.vc->feas_error, 0.0);
    EXPECT_DOUBLE_EQ(r.vc->opt_error, 1.0);
    EXPECT_DOUBLE_EQ(r.w->stop.barOptError, 1.0);
    EXPECT_EQ(r.w->stop.barComplError, 0.0);
    EXPECT_EQ(r.vc->obj_target_reached, 0);
    StopRun q({1.0, 1.0}, 0.0, true);
    ASSERT_NE(q.w, nullptr);
    barrierStopTest(q.vc, q.w);
    EXPECT_EQ(q.vc->obj_target_reached, 1);
    EXPECT_EQ(q.w->muRule.muUpdateDue, 1);
}

TEST(StopTest, BestPointStoredOrPutBack)
{
    StopRun r(kFeasible);
    ASSERT_NE(r.w, nullptr);
    barrierStopTest(r.vc, r.w);
    EXPECT_DOUBLE_EQ(r.vc->best_x[0], 0.5);
    EXPECT_DOUBLE_EQ(r.vc->best_opt_error, r.vc->opt_error);
    // A worse point at the first iteration of a new subproblem is not kept;
    // the application arrays go back to the best point.
    r.moveTo({0.2, 1.8});
    r.accepted(1);
    r.w->muRule.subproblemIters = 0;
    barrierStopTest(r.vc, r.w);
    EXPECT_NEAR(r.vc->opt_error, 1.6 - 1.7 / 10.8, 1e-12);  // as above, slack 9.8
    EXPECT_DOUBLE_EQ(r.vc->best_x[0], 0.5);
    EXPECT_DOUBLE_EQ(r.vc->app_x[0], 0.5);
    // Inside a subproblem the point is stored whatever its error.
    r.moveTo({0.2, 1.8});
    r.accepted(2);
    barrierStopTest(r.vc, r.w);
    EXPECT_DOUBLE_EQ(r.vc->best_x[0], 0.2);
    EXPECT_DOUBLE_EQ(r.vc->best_obj, 0.64 + 0.64);
    // A refinement point that is not optimal ends the run on the best point.
    r.moveTo({0.4, 1.6});
    r.accepted(3);
    r.w->muRule.refineCount = 1;
    r.vc->opt.debug = 1;
    r.out.text.clear();
    barrierStopTest(r.vc, r.w);
    EXPECT_NE(r.out.text.find("Restore Solution...\n"), std::string::npos);
    EXPECT_EQ(r.vc->obj_target_reached, 1);
    EXPECT_EQ(r.vc->s.return_code, 0);
    EXPECT_DOUBLE_EQ(r.w->z[0], 0.2);
    EXPECT_DOUBLE_EQ(r.vc->pre_x[1], 1.8);
    EXPECT_DOUBLE_EQ(r.w->preObjValueB, 1.28);
    EXPECT_DOUBLE_EQ(r.w->stepXNorm, 0.0);
}

TEST(StopTest, FailedStepSkipsTheMeasuresAndTheUpdate)
{
    StopRun r(kFeasible);
    ASSERT_NE(r.w, nullptr);
    r.accepted(3);
    r.w->stepResult = BAR_STEP_FAILED;
    r.w->muRule.muUpdateDue = r.w->stop.subproblemSolved = 1;
    r.vc->opt_error = 42.0;
    barrierStopTest(r.vc, r.w);
    EXPECT_EQ(r.w->muRule.muUpdateDue, 0);
    EXPECT_EQ(r.w->stop.subproblemSolved, 0);
    EXPECT_EQ(r.vc->opt_error, 42.0);  // not measured
    EXPECT_EQ(r.vc->s.return_code, 0);
}

TEST(StopTest, SubproblemSolvedAndMuUpdateFlags)
{
    // Monotone rule: the update waits for the subproblem.
    StopRun r(kOptimal);
    ASSERT_NE(r.w, nullptr);
    r.vc->bar_murule_used = VR_BAR_MURULE_MONOTONE;
    r.moveTo({0.9, 1.1});  // dual error 0.2: not optimal
    r.accepted(2);
    r.w->firstUpdate = 0;
    r.w->mu = 1.0;
    r.w->muRule.mutol = 2.0;  // loose targets: met
    barrierStopTest(r.vc, r.w);
    EXPECT_EQ(r.w->stop.subproblemSolved, 1);
    EXPECT_EQ(r.w->muRule.muUpdateDue, 1);
    r.w->mu = r.w->muRule.mutol = 1e-6;  // tight targets: not met
    r.accepted(3);
    barrierStopTest(r.vc, r.w);
    EXPECT_EQ(r.w->stop.subproblemSolved, 0);
    EXPECT_EQ(r.w->muRule.muUpdateDue, 0);
    // Other rules update after every step of a subproblem, not at its start.
    r.vc->bar_murule_used = VR_BAR_MURULE_DAMPMPC;
    r.accepted(4);
    barrierStopTest(r.vc, r.w);
    EXPECT_EQ(r.w->muRule.muUpdateDue, 1);
    r.accepted(5);
    r.w->muRule.subproblemIters = 0;
    barrierStopTest(r.vc, r.w);
    EXPECT_EQ(r.w->muRule.muUpdateDue, 0);
    // mu at its floor never counts as solved.
    r.vc->bar_murule_used = VR_BAR_MURULE_MONOTONE;
    r.accepted(6);
    r.w->mu = r.w->muRule.muMin;
    r.w->muRule.mutol = 1.0;
    barrierStopTest(r.vc, r.w);
    EXPECT_EQ(r.w->stop.subproblemSolved, 0);
}

TEST(StopTest, BarrierComplementarityError)
{
    StopRun r(kFeasible);
    ASSERT_NE(r.w, nullptr);
    BarrierWork *w = r.w;
    // Four bound slacks (rows 1..4); residual of the slack entries.
    Vec x(w->dim, 0.0), lam(w->numConsTotal, 0.0), res(w->dim, 0.0);
    const int32_t b0 = w->numX;
    const Vec s = {0.5, 9.5, 1.5, 8.5}, l = {2.0, 1e-3, 0.1, 0.3}, rs = {0.2, -0.7, 0.1, 0.0};
    for (int k = 0; k < 4; ++k) {
        x[b0 + k] = s[k];
        lam[1 + k] = l[k];
        res[b0 + k] = rs[k];
    }
    res[0] = 50.0;  // x-block entries do not count
    EXPECT_DOUBLE_EQ(getBarCompErr(r.vc, w, x.data(), lam.data(), res.data(), 0.01), 0.7);
    // mu <= 1e-3: min(a, largest max(0, min(s l, s, l) - mu)); the pairs give
    // min(1, .5, 2) = .5, min(9.5e-3, 9.5, 1e-3) = 1e-3, .1, .3 -> 0.5 - mu.
    EXPECT_DOUBLE_EQ(getBarCompErr(r.vc, w, x.data(), lam.data(), res.data(), 1e-3), 0.5 - 1e-3);
    for (int k = 0; k < 4; ++k) res[b0 + k] = 0.1;
    EXPECT_DOUBLE_EQ(getBarCompErr(r.vc, w, x.data(), lam.data(), res.data(), 1e-3), 0.1);
}

TEST(StopTest, FilterEntersTheGlobalPhaseAfterRepeatedRejections)
{
    StopRun r(kFeasible);
    ASSERT_NE(r.w, nullptr);
    BarrierWork *w = r.w;
    r.vc->opt.bar_globalize = BAR_GLOBALIZE_FILTER;
    w->stop.safeguard.filterCapacity = 4;
    vrn_malloc_double(r.vc, &w->stop.safeguard.filterObj, 4);
    vrn_malloc_double(r.vc, &w->stop.safeguard.filterFeas, 4);
    r.vc->feas_error_scale = r.vc->opt_error_scale = 1.0;
    r.vc->opt_error = 1.0;  // margin 1e-5
    // First barrier iteration: the filter restarts from the point.
    r.vc->num_bar_iters = 0;
    w->preObjValueB = 1.0;
    w->stop.preFeasError = 1.0;
    nlpGlobalize(r.vc, w);
    EXPECT_EQ(w->stop.safeguard.filterCount, 1);
    // Both measures better: the old entry goes, the point enters.
    r.vc->num_bar_iters = 1;
    w->preObjValueB = 0.5;
    w->stop.preFeasError = 0.5;
    nlpGlobalize(r.vc, w);
    EXPECT_EQ(w->stop.safeguard.filterCount, 1);
    EXPECT_DOUBLE_EQ(w->stop.safeguard.filterObj[0], 0.5);
    EXPECT_EQ(w->stop.safeguard.filterRejectCount, 0);
    // Worse in both: rejected and not added; after more than five such
    // tests (the limit outside convex direct runs) the global phase starts.
    w->preObjValueB = 0.6;
    w->stop.preFeasError = 0.6;
    for (int k = 1; k <= 6; ++k) {
        nlpGlobalize(r.vc, w);
        EXPECT_EQ(w->stop.safeguard.filterRejectCount, k);
        EXPECT_EQ(w->stop.safeguard.globalPhase, k == 6 ? 1 : 0);
    }
    EXPECT_EQ(w->stop.safeguard.filterCount, 1);
    EXPECT_EQ(w->stop.safeguard.globalUpdates, 1);
    EXPECT_EQ(r.vc->s.num_global_phases, 1);
    // Rejected again: counted in the global phase.
    nlpGlobalize(r.vc, w);
    EXPECT_EQ(w->stop.safeguard.globalUpdates, 2);
    EXPECT_EQ(w->stop.safeguard.globalPhase, 1);
    // Clearly better feasibility at a worse objective: accepted beside the
    // entry, and the global phase ends.
    w->preObjValueB = 0.7;
    w->stop.preFeasError = 0.1;
    nlpGlobalize(r.vc, w);
    EXPECT_EQ(w->stop.safeguard.filterCount, 2);
    EXPECT_EQ(w->stop.safeguard.globalPhase, 0);
    EXPECT_EQ(w->stop.safeguard.globalUpdates, 0);
    EXPECT_EQ(w->stop.safeguard.filterRejectCount, 0);
    // Better in both than every entry: the filter shrinks to the point.
    w->preObjValueB = 0.2;
    w->stop.preFeasError = 0.05;
    nlpGlobalize(r.vc, w);
    EXPECT_EQ(w->stop.safeguard.filterCount, 1);
    EXPECT_DOUBLE_EQ(w->stop.safeguard.filterObj[0], 0.2);
}

TEST(StopTest, KktRuleEntersTheGlobalPhaseWithoutProgress)
{
    StopRun r(kFeasible);
    ASSERT_NE(r.w, nullptr);
    BarrierWork *w = r.w;
    r.vc->opt.bar_globalize = BAR_GLOBALIZE_KKT;
    r.vc->opt.debug = VR_DEBUG_PROBLEM;  // the profile counts the global iterations
    r.vc->feas_error_scale = r.vc->opt_error_scale = 1.0;
    r.vc->feas_error = 0.0;
    for (int32_t j = 0; j < w->numConsTotal; ++j) w->lambda[j] = 0.0;  // no complementarity
    // Merit = progress^2 with the stationarity error falling, then stalling.
    r.vc->num_bar_iters = 0;
    r.vc->num_iters = 0;
    w->stop.stationarityError = 1.0;
    nlpGlobalize(r.vc, w);
    EXPECT_DOUBLE_EQ(w->stop.safeguard.kktMeritHist[0], 1.0);
    r.vc->num_bar_iters = 1;
    for (int k = 1; k <= 12; ++k) {
        r.vc->num_iters = k;
        w->stop.stationarityError = k < 11 ? 1.0 / (k + 1) : 0.5;
        nlpGlobalize(r.vc, w);
        EXPECT_EQ(w->stop.safeguard.globalPhase, k == 11 || k == 12 ? 1 : 0) << k;
    }
    EXPECT_EQ(w->stop.safeguard.globalUpdates, 2);
    EXPECT_EQ(r.vc->s.num_global_phases, 1);
    EXPECT_EQ(r.vc->s.num_global_iters, 2);
}

}  // namespace
