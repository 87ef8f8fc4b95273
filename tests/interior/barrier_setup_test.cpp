// The set-up's decisions (linear solvers, restoration limits, system form,
// low-memory storage), the run's start words, feasible mode at the start,
// and the multipliers taken on the work object of a set-up run.
#include <algorithm>

#include "interior/barrier_problem.h"

#include "interior/augsys.h"
#include "interior/multipliers.h"
#include "interior/restart.h"

namespace {

using namespace bartest;

int declineAll(VR_context *, const LinsysRequest *, LinsysResult *, void *) { return -522; }

TEST_F(BarrierTest, HybridRuleAndUserRoutineChooseTheLinearSolvers)
{
    BarrierWork *bw = barrierWork(vc);
    struct Case {
        int32_t linsolver, vars, cons;
        bool callback;
        int32_t aug, kkt;
    };
    const Case cases[] = {
        {VR_LINSOLVER_HYBRID, 9000, 999, false, VR_LINSOLVER_MA27, VR_LINSOLVER_MA57},
        {VR_LINSOLVER_HYBRID, 9000, 1000, false, VR_LINSOLVER_MA57, VR_LINSOLVER_MA57},
        {VR_LINSOLVER_MA57, 3, 1, false, VR_LINSOLVER_MA57, VR_LINSOLVER_MA57},
        {VR_LINSOLVER_MA27, 3, 1, false, VR_LINSOLVER_MA27, VR_LINSOLVER_MA27},
        {VR_LINSOLVER_HYBRID, 3, 1, true, VRN_LS_CALLBACK, VRN_LS_CALLBACK},
    };
    for (const Case &k : cases) {
        vc->linsolver_used = k.linsolver;
        vc->pre_num_vars = k.vars;
        vc->pre_num_cons = k.cons;
        vc->linsys_callback = k.callback ? &declineAll : nullptr;
        barrierLinearSolvers(vc, bw);
        EXPECT_EQ(bw->augLinsolver, k.aug) << k.vars + k.cons;
        EXPECT_EQ(bw->kkt.linsolver, k.kkt) << k.vars + k.cons;
    }
    vc->linsys_callback = nullptr;
    vc->pre_num_vars = vc->pre_num_cons = 0;
}

TEST_F(BarrierTest, RestorationSwitchLimits)
{
    BarrierWork *bw = barrierWork(vc);
    vc->bar_switchrule_used = VR_BAR_SWITCHRULE_MODERATE;
    barrierSwitchLimits(vc, bw);
    EXPECT_EQ(bw->switchEnabled, 1);
    EXPECT_EQ(bw->penMax, 1.0);
    EXPECT_EQ(bw->penMaxSub, 1.0);
    EXPECT_EQ(vc->init_i17, 2);  // no convexity, constraint kinds unknown
    vc->bar_switchrule_used = VR_BAR_SWITCHRULE_AGGRESSIVE;
    barrierSwitchLimits(vc, bw);
    EXPECT_EQ(vc->init_i17, 1);
    vc->convexity = 1;
    barrierSwitchLimits(vc, bw);
    EXPECT_EQ(vc->init_i17, 3);
    vc->bar_switchrule_used = VR_BAR_SWITCHRULE_NEVER;
    barrierSwitchLimits(vc, bw);
    EXPECT_EQ(bw->switchEnabled, 0);
    EXPECT_EQ(bw->penMax, 1e6);
    EXPECT_EQ(bw->penMaxSub, 1000.0);
    EXPECT_EQ(vc->init_i17, 1000000);
}

TEST_F(BarrierTest, SystemFormFromTheOptionAndTheProblem)
{
    BarrierWork *bw = barrierWork(vc);
    struct Case {
        const char *name;
        int32_t linsys, slacks, bounds, fixed, algorithm;
        bool boundOnly, mpec;
        int32_t form;
    };
    const Case cases[] = {
        {"full", VR_BAR_LINSYS_FULL, 2, 4, 0, 1, true, false, BAR_FORM_SLACKS},
        {"slacks", VR_BAR_LINSYS_COMPACT1, 2, 4, 0, 1, false, false, BAR_FORM_SLACKS},
        {"bounds", VR_BAR_LINSYS_COMPACT2, 2, 4, 0, 1, false, false, BAR_FORM_BOUNDS},
        {"bounds without bound rows", VR_BAR_LINSYS_COMPACT2, 2, 0, 0, 1, false, false, BAR_FORM_SLACKS},
        {"ineqs", VR_BAR_LINSYS_ELIMINATE_INEQS, 2, 4, 0, 1, false, false, BAR_FORM_INEQS},
        {"ineqs, fixed variable", VR_BAR_LINSYS_ELIMINATE_INEQS, 2, 4, 1, 1, false, false, BAR_FORM_SLACKS},
        {"ineqs, fixed, many bounds", VR_BAR_LINSYS_ELIMINATE_INEQS, 2, 10001, 1, 1, false, false, BAR_FORM_BOUNDS},
        {"ineqs without inequalities", VR_BAR_LINSYS_ELIMINATE_INEQS, 0, 4, 0, 1, false, false, BAR_FORM_BOUNDS},
        {"auto", VR_BAR_LINSYS_AUTO, 2, 4, 0, 1, false, false, BAR_FORM_SLACKS},
        {"auto, bound-constrained", VR_BAR_LINSYS_AUTO, 0, 4, 0, 1, true, false, BAR_FORM_BOUNDS},
        {"auto, pairs, CG", VR_BAR_LINSYS_AUTO, 2, 4, 0, 2, false, true, BAR_FORM_SLACKS},
        {"auto, many bounds", VR_BAR_LINSYS_AUTO, 2, 10000, 0, 1, false, false, BAR_FORM_BOUNDS},
    };
    for (const Case &k : cases) {
        SCOPED_TRACE(k.name);
        vc->opt.bar_linsys = k.linsys;
        bw->numSlacks = k.slacks;
        bw->numExtraVars = k.bounds;
        bw->numExtraRows = k.fixed;
        vc->algorithm_used = k.algorithm;
        vc->is_bound_constrained = k.boundOnly;
        vc->is_mpec = k.mpec;
        barrierLinearSolvers(vc, bw);
        EXPECT_EQ(barrierSystemForm(vc, bw), k.form);
    }
    vc->is_mpec = 0;
}

TEST_F(BarrierTest, LowMemoryStorage)
{
    BarrierWork *bw = barrierWork(vc);
    vc->opt.bar_linsys_storage = VR_BAR_LINSYS_STORAGE_LOWMEM;
    EXPECT_EQ(barrierLowMemory(vc, bw, BAR_FORM_SLACKS), 1);
    EXPECT_EQ(barrierLowMemory(vc, bw, BAR_FORM_INEQS), 0);
    vc->algorithm_used = 2;
    EXPECT_EQ(barrierLowMemory(vc, bw, BAR_FORM_SLACKS), 0);
    vc->algorithm_used = 1;
    vc->opt.bar_linsys_storage = VR_BAR_LINSYS_STORAGE_AUTO;
    EXPECT_EQ(barrierLowMemory(vc, bw, BAR_FORM_SLACKS), 0);
    vc->convexity = 1;
    EXPECT_EQ(barrierLowMemory(vc, bw, BAR_FORM_SLACKS), 1);
    vc->linsolver_used = VR_LINSOLVER_DENSEQR;
    EXPECT_EQ(barrierLowMemory(vc, bw, BAR_FORM_SLACKS), 0);
    vc->linsolver_used = VR_LINSOLVER_MA27;
    vc->opt.bar_linsys_storage = VR_BAR_LINSYS_STORAGE_NORMAL;
    EXPECT_EQ(barrierLowMemory(vc, bw, BAR_FORM_SLACKS), 0);
}

// The words a run starts from, and the augmented system it leaves ready.
TEST_F(BarrierTest, SetUpLeavesAConsistentRun)
{
    vc->opt.bar_linsys = VR_BAR_LINSYS_COMPACT2;
    vc->opt.delta = 2.0;
    vc->bar_initpt_used = VR_BAR_INITPT_CONVEX;
    vc->bar_murule_used = VR_BAR_MURULE_ADAPTIVE;
    vc->maxit_used = 50;
    vc->bar_penaltyrule_used = 2;  // flexible
    ASSERT_EQ(load(hs071()), 0);
    EXPECT_EQ(vc->s.eval_state, VRN_STATE_SOLVING);
    EXPECT_EQ(w->augForm, BAR_FORM_BOUNDS);
    EXPECT_EQ(w->kkt.form, BAR_FORM_BOUNDS);
    EXPECT_EQ(vc->bar_setting_a, BAR_FORM_BOUNDS);
    EXPECT_EQ(w->augLinsolver, VR_LINSOLVER_MA27);
    ASSERT_NE(vc->aug_system, nullptr);
    EXPECT_EQ(vrnAugForm(vc->aug_system), BAR_FORM_BOUNDS);
    // The direct step's KKT system is built in the same form.
    EXPECT_GT(w->kkt.dim, 0);
    EXPECT_NE(w->kkt.solver, nullptr);
    EXPECT_DOUBLE_EQ(w->search.trust.radius, 2.0 * 2.0);  // sqrt(4) * delta
    EXPECT_EQ(w->stop.safeguard.filterCapacity, 60);
    EXPECT_EQ(w->qnKktDim, w->dim + w->numConsTotal);
    EXPECT_EQ(w->firstUpdate, 1);
    EXPECT_EQ(w->stepKind, 2);
    EXPECT_EQ(w->freeNormal, 0);
    EXPECT_EQ(w->tau, 0.995);
    EXPECT_EQ(w->muRule.muMin, 3e-16);
    EXPECT_EQ(w->slackFloor, 5e-16);
    EXPECT_EQ(vc->merit_penalty, vc->opt.initpenalty);
    EXPECT_EQ(w->search.merit.dirDeriv, -1.0);
    // The flexible rule's lower and upper penalties.
    EXPECT_DOUBLE_EQ(w->search.merit.nuLow, 1e-6 * vc->opt.initpenalty);
    EXPECT_DOUBLE_EQ(w->search.merit.nuHigh, vc->merit_penalty);
    // Every x variable lacks a Hessian diagonal (no Hessian structure here).
    EXPECT_EQ(w->numAddedDiag, 4);
    EXPECT_EQ(vc->bar_var_flags, w->varFlags);
    // Only the complementarity pairs' terms read the flags: none are kept.
    EXPECT_EQ(w->varFlags, nullptr);
    // The start measures: x norm, ||c_b||, the solver-problem violation
    // sum (x1 + ... at its bounds, c0 = 25 >= 25, c1 = 52 vs 40).
    EXPECT_DOUBLE_EQ(w->xNorm, std::sqrt(52.0));
    EXPECT_DOUBLE_EQ(w->consNorm, w->consNormPrev);
    EXPECT_DOUBLE_EQ(w->stop.barFeasError, 12.0);
    EXPECT_DOUBLE_EQ(w->stepScale, 12.0);
}

// A restart's set-up keeps what the run before it left (the restart-due
// mark the first stop test reads, the merit penalty the run raised) where a
// fresh start clears it, and its start bookkeeping takes the request back:
// bar_restart_state 0, a fresh or restarted main phase becomes phase 2, a
// new start point keeps phase 7.
TEST_F(BarrierTest, RestartKeepsWhatAFreshStartClears)
{
    struct Case {
        const char *what;
        int32_t restartState, phaseIn;
        int32_t phaseOut, dueOut;
        bool penaltyKept;
    };
    const Case cases[] = {
        {"fresh start", 0, BAR_PHASE_FRESH, BAR_PHASE_MAIN, 0, false},
        {"restart in the main phase", 1, BAR_PHASE_MAIN, BAR_PHASE_MAIN, 1, true},
        {"restart after the pair heuristic", 1, BAR_PHASE_FRESH, BAR_PHASE_MAIN, 1, true},
        {"restart from a new start point", 1, BAR_PHASE_NEW_START, BAR_PHASE_NEW_START, 1, true},
    };
    for (const Case &c : cases) {
        reset();
        vc->bar_initpt_used = VR_BAR_INITPT_CONVEX;
        vc->bar_murule_used = VR_BAR_MURULE_ADAPTIVE;
        vc->maxit_used = 50;
        vc->num_iters = 7;
        vc->num_restarts = 1;
        vc->s.bar_restart_due = 1;
        vc->merit_penalty = 123.0;
        vc->bar_restart_state = c.restartState;
        vc->bar_phase = c.phaseIn;
        ASSERT_EQ(load(hs071()), 0) << c.what;
        EXPECT_EQ(vc->bar_restart_state, 0) << c.what;
        EXPECT_EQ(vc->bar_phase, c.phaseOut) << c.what;
        EXPECT_EQ(vc->s.bar_restart_due, c.dueOut) << c.what;
        EXPECT_EQ(vc->num_restarts, 1) << c.what;
        EXPECT_EQ(vc->num_iters, 7) << c.what;
        EXPECT_EQ(vc->merit_penalty, c.penaltyKept ? 123.0 : vc->opt.initpenalty) << c.what;
        // Under the convex start a direct run after a restart request
        // shifts its first step into the interior; a fresh run past its
        // first iterations does not.
        EXPECT_EQ(w->firstUpdate, c.dueOut) << c.what;
    }
}

// A restart whose set-up fails (the objective is undefined at the point it
// is given) withdraws the request, so the driver ends the solve with the
// set-up's code instead of running the method again.
TEST_F(BarrierTest, AFailedRestartSetUpWithdrawsTheRequest)
{
    Problem p = hs071();
    p.f = [](const Vec &) { return std::numeric_limits<double>::quiet_NaN(); };
    vc->bar_restart_state = 1;
    vc->bar_phase = BAR_PHASE_NEW_START;
    EXPECT_LT(load(p), 0);
    EXPECT_EQ(vc->s.return_code, VR_RC_EVAL_ERR);
    EXPECT_EQ(vc->s.eval_state, VRN_STATE_DONE);
    EXPECT_EQ(vc->bar_restart_state, 0);
}

TEST_F(BarrierTest, RelaxationAmountFromTheFeasibilityTolerances)
{
    vc->opt.bar_relaxcons = VR_BAR_RELAXCONS_ALL;
    vc->opt.feastol = 1e-6;
    vc->opt.feastol_abs = 1e-3;
    ASSERT_EQ(load(hs071()), 0);
    EXPECT_DOUBLE_EQ(w->relaxBound, 1e-10);
    EXPECT_DOUBLE_EQ(w->conBoundShift, 1e-10);
    // The inequality's side moves out by it; the equality keeps its value.
    EXPECT_DOUBLE_EQ(w->rowLo[1], 25.0 - 1e-10);
    EXPECT_DOUBLE_EQ(w->rowLo[0], 40.0);
    reset();
    // Feasible mode keeps the inequality sides.
    vc->opt.bar_relaxcons = VR_BAR_RELAXCONS_ALL;
    vc->bar_feasible_used = VR_BAR_FEASIBLE_STAY;
    ASSERT_EQ(load(hs071()), 0);
    EXPECT_EQ(w->conBoundShift, 0.0);
    EXPECT_EQ(w->feasible.wanted, 1);
    EXPECT_EQ(w->feasGet, 0);
}

// A strictly feasible start under bar_feasible stay: feasible mode starts,
// every bound becomes honoured and each slack takes its row value.
TEST_F(BarrierTest, FeasibleModeAtAStrictlyFeasibleStart)
{
    for (int32_t feasible : {VR_BAR_FEASIBLE_NO, VR_BAR_FEASIBLE_STAY}) {
        SCOPED_TRACE(feasible);
        vc->opt.outlev = 2;
        vc->bar_feasible_used = feasible;
        vc->bar_init_shift = 0.5;
        ASSERT_EQ(load(fixedVar()), 0);
        // x = (2, 0.75): row value 1.5 - 0.5 = 1; bound slacks 0.75 and
        // 0.25, the latter raised to the least start value 0.5.
        const bool on = feasible == VR_BAR_FEASIBLE_STAY;
        EXPECT_EQ(w->feasible.started, on ? 1 : 0);
        EXPECT_EQ(vc->honorbnds_used, on ? 1 : 0);
        EXPECT_EQ(out.text.find("Starting feasible mode...\n") != std::string::npos, on);
        const double upper = on ? 0.25 : 0.5;
        EXPECT_DOUBLE_EQ(w->z[4], upper);
        EXPECT_NEAR(w->consValues[3], on ? 0.0 : -0.25, 1e-15);
        const double mu = w->mu;
        EXPECT_NEAR(w->fval, 2 * 0.5625 - mu * (std::log(1.0) + std::log(0.75) + std::log(upper)), 1e-14);
        reset();
    }
}

// The least-squares multipliers at HS071's solution taken on the work
// object match the published ones, and map to the solver problem with the
// result getters' signs.
TEST_F(BarrierTest, LeastSquaresMultipliersOnTheWork)
{
    Problem p = hs071();
    p.x0 = {1.0, 4.74299963, 3.82114998, 1.37940829};
    vc->bar_init_shift = 1e-10;
    vc->bar_initmu_used = 1e-10;
    ASSERT_EQ(load(p), 0);
    vc->num_bar_iters = 5;
    VrnAugIterate it;
    it.feasError = it.optError = 1e-8;
    it.mu = w->mu;
    it.numBarIters = 5;
    EXPECT_EQ(computeLambdaBar(vc, w), VRN_LS_NO_FACTOR);
    ASSERT_EQ(vrnAugFormAndFactor(vc, vc->aug_system, barrierAugLayout(vc, w), it), 0);
    ASSERT_EQ(computeLambdaBar(vc, w), 0);
    EXPECT_NEAR(w->lambdaEst[0], -0.1614686, 2e-5);
    EXPECT_NEAR(w->lambdaEst[1], 0.5522937, 2e-5);
    EXPECT_NEAR(w->lambdaEst[2], 1.087871, 2e-5);
    for (int i = 3; i < 10; ++i) EXPECT_NEAR(w->lambdaEst[i], 0.0, 2e-5) << i;
    std::vector<double> pre(6);
    barrierLambdaTransformToPre(vc, w, w->lambdaWork, pre.data());
    EXPECT_NEAR(pre[0], -0.5522937, 2e-5);
    EXPECT_NEAR(pre[1], 0.1614686, 2e-5);
    EXPECT_NEAR(pre[2], -1.087871, 2e-5);
    for (int k = 3; k < 6; ++k) EXPECT_NEAR(pre[k], 0.0, 2e-5) << k;
    EXPECT_NEAR(getMaxLambdaVal(vc, w, w->lambdaEst), 1.087871, 2e-5);
    EXPECT_EQ(barLambdaMaxViol(vc, w, w->lambdaEst), 0.0);
}

// The stage pool: the arrays live at one time are disjoint and inside the
// block. Arrays whose lives never meet may share a place: A^T lambda of the
// right-hand side (formed before any solve of the step), the right-hand
// side of a solve (a trial is formed only from a solve's result) and the
// barrier-parameter rule's affine point (taken after the predictor and, in
// the sigma search, only by the quality kinds that take no Hessian
// products).
struct PoolPiece {
    const double *p;
    int64_t len;
};

void expectLiveTogether(const BarrierWork *w, const char *when, const std::vector<PoolPiece> &pieces)
{
    SCOPED_TRACE(when);
    for (size_t a = 0; a < pieces.size(); ++a) {
        ASSERT_NE(pieces[a].p, nullptr) << a;
        EXPECT_GE(pieces[a].p, w->stagePool) << a;
        EXPECT_LE(pieces[a].p + pieces[a].len, w->stagePool + w->stagePoolLen) << a;
        for (size_t b = 0; b < a; ++b)
            EXPECT_TRUE(pieces[a].p >= pieces[b].p + pieces[b].len || pieces[b].p >= pieces[a].p + pieces[a].len)
                << a << " overlaps " << b;
    }
}

std::vector<PoolPiece> operator+(std::vector<PoolPiece> a, const std::vector<PoolPiece> &b)
{
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// Every stage's live sets; `products` when the sigma search's Hessian
// products were made.
void expectStagePoolLayout(const VR_context *vc, const BarrierWork *w, bool products)
{
    const int64_t D = w->dim, M = w->numConsTotal, S = w->numS + w->numConeVars;
    const int64_t solverLen = static_cast<int64_t>(vc->pre_num_cons) + vc->pre_num_vars;
    const BarrierDirect &d = w->direct;
    const std::vector<PoolPiece> pred = {{d.predStep, D}, {d.predLambdaStep, M}};
    const std::vector<PoolPiece> muAff = {{w->muRule.muAffZ.p, D}, {w->muRule.muAffLambda.p, M}};
    const std::vector<PoolPiece> steps =
        pred + std::vector<PoolPiece>{{d.corrStep, D}, {d.corrLambdaStep, M}, {d.trialStep, D}, {d.trialLambdaStep, M}};
    const PoolPiece rhs{d.kktRhs, D + M};
    expectLiveTogether(w, "direct step, right-hand side", {{d.atLambda, D}, rhs});
    expectLiveTogether(w, "direct step, Mehrotra target", pred + muAff);
    expectLiveTogether(w, "direct step, corrector solve",
                       pred + std::vector<PoolPiece>{{d.corrStep, D}, {d.corrLambdaStep, M}, rhs});
    expectLiveTogether(w, "direct step, correctors", steps);
    if (products) {
        expectLiveTogether(w, "sigma search with products",
                           steps + std::vector<PoolPiece>{{d.sigmaHessAff, D}, {d.sigmaHessCen, D}});
        expectLiveTogether(w, "sigma search, other kinds", steps + muAff);
    } else {
        EXPECT_EQ(d.sigmaHessAff, nullptr);
    }
    const BarrierStopTest &t = w->stop;
    const std::vector<PoolPiece> test = {{t.objGrad.p, w->n}, {t.lambdaTry.p, M}, {t.lambdaLs.p, M}};
    expectLiveTogether(w, "stop test, least-squares solve",
                       test + std::vector<PoolPiece>{{t.gradWork.p, D}, {t.rowWork.p, M}, {t.dimWork.p, D}});
    expectLiveTogether(w, "stop test, measures",
                       test + std::vector<PoolPiece>{{w->vecResid, D},
                                                     {t.mapped.p, solverLen},
                                                     {t.preWork.p, vc->pre_num_vars},
                                                     {t.solverLambda, solverLen}});
    expectLiveTogether(w, "estimate", {{w->maps.estimateWork.p, barrierEstimateWorkLength(w)}});
    expectLiveTogether(w, "bound-multiplier reset", {{w->maps.resetWork.p, D}});
    // With the second-order correction's solve.
    expectLiveTogether(w, "line search", {{w->search.slackResetWork.p, S + M}, {w->search.step, D}, rhs});
    // The arrays that outlive a stage are not in the block.
    for (const double *p : {w->lambda, w->z, t.lambdaBest})
        EXPECT_TRUE(p < w->stagePool || p >= w->stagePool + w->stagePoolLen);
}

// A pooled array asked for more than its place gets one of its own and
// leaves the block alone; a second set-up (a restart, here under another
// rule) places everything afresh, the sigma search's products included.
TEST_F(BarrierTest, StagePoolKeepsEachStagesArraysApart)
{
    vc->bar_murule_used = VR_BAR_MURULE_QUALITY;
    ASSERT_EQ(load(hs071()), 0);
    for (int pass = 0; pass < 2; ++pass) {
        expectStagePoolLayout(vc, w, true);
        // A restart in the restoration phase runs another rule: the sigma
        // search's products stay, in the new block.
        vc->bar_murule_used = VR_BAR_MURULE_DAMPMPC;
        if (pass == 0) barrierAllocate(vc, w);
    }
    std::fill(w->stagePool, w->stagePool + w->stagePoolLen, 7.0);
    const double *big = barrierScratch(vc, w->stop.dimWork, w->stagePoolLen + 1);
    EXPECT_TRUE(big < w->stagePool || big >= w->stagePool + w->stagePoolLen);
    EXPECT_EQ(w->stop.dimWork.pooled, 0);
    EXPECT_EQ(big[w->stagePoolLen], 0.0);
    for (int64_t i = 0; i < w->stagePoolLen; ++i) ASSERT_EQ(w->stagePool[i], 7.0) << i;
    // Its own array and the block are freed with the work (the leak check).
}

// Under a Mehrotra rule there are no Hessian products: the rule's affine
// point lies on the corrector, which is not yet solved for when the target
// takes it.
TEST_F(BarrierTest, StagePoolWithoutSigmaProducts)
{
    vc->bar_murule_used = VR_BAR_MURULE_DAMPMPC;
    ASSERT_EQ(load(hs071()), 0);
    expectStagePoolLayout(vc, w, false);
}

}  // namespace

namespace {

using namespace bartest;

// The Cauchy right-hand side -(J J^T v), with the rows feasible mode keeps
// out of the step set to 0.
TEST_F(BarrierTest, CauchyRightHandSide)
{
    ASSERT_EQ(load(hs071()), 0);
    const int32_t D = w->dim, M = w->numConsTotal;
    Vec v(static_cast<size_t>(M)), out(static_cast<size_t>(M)), work(static_cast<size_t>(D));
    for (int32_t r = 0; r < M; ++r) v[r] = std::cos(1.0 + r);
    std::vector<Vec> J(static_cast<size_t>(M), Vec(static_cast<size_t>(D), 0.0));
    for (int64_t e = 0; e < w->nnz; ++e) J[w->jacRow[e]][w->jacCol[e]] += w->jacValues[e];
    Vec jtv(static_cast<size_t>(D), 0.0), want(static_cast<size_t>(M), 0.0);
    for (int32_t r = 0; r < M; ++r)
        for (int32_t j = 0; j < D; ++j) jtv[j] += J[r][j] * v[r];
    for (int32_t r = 0; r < M; ++r)
        for (int32_t j = 0; j < D; ++j) want[r] -= J[r][j] * jtv[j];
    formCauchyRHS(vc, w, v.data(), out.data(), work.data());
    for (int32_t j = 0; j < D; ++j) EXPECT_NEAR(work[j], jtv[j], 1e-12) << j;
    for (int32_t r = 0; r < M; ++r) EXPECT_NEAR(out[r], want[r], 1e-10 * (1 + std::fabs(want[r]))) << r;
    w->feasible.wanted = w->feasible.started = 1;
    formCauchyRHS(vc, w, v.data(), out.data(), work.data());
    EXPECT_NEAR(out[0], want[0], 1e-10 * (1 + std::fabs(want[0])));
    for (int32_t r = 1; r < M; ++r) EXPECT_EQ(out[r], 0.0) << r;
}

}  // namespace
