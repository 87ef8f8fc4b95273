// Automatic option values by problem class, instance kind and size, their
// print-out, and the presolve options.
#include <cstring>
#include <string>

#include "solve/autoopt.h"
#include "solve/solve_fixture.h"

namespace {

// The working values as the solve initialisation hands them over: every one
// still automatic.
using Working = VrnAutoOptions;

// Fixture for the option tests. Results come back in two places: the working struct that resolve
// returns, and fields of vc that determineAutoOptions writes directly. The latter persist between
// calls, so a test that resolves repeatedly must reset them or call fresh.
class AutoOptions : public SolveTest {
protected:
    void SetUp() override
    {
        // The base set-up comes first because the lines below write into vc. Here -1 marks a value
        // as still automatic, while hessopt_used already holds a concrete choice.
        SolveTest::SetUp();
        vc->hessopt_used = 1;
        vc->blasoption_used = -1;
        vc->initpt_strategy_used = -1;
        vc->restarts_work = -1;
        vc->auto_setting_a = -1;
        vc->bar_setting_a = -1;
        vc->opt.bar_maxcorrectors = -1;
    }
    Working resolve(Working w = {})
    {
        // w is the caller's copy, so the argument passed in stays unchanged and can be compared
        // with the result.
        determineAutoOptions(vc, &w);
        return w;
    }
    // A new instance for the next case of a table.
    void fresh()
    {
        // Running the fixture's own pair replaces vc in the middle of a test; the framework's
        // final TearDown then releases the last instance.
        TearDown();
        SetUp();
    }
    // A general nonlinear problem with inequalities.
    void nlpWithInequalities()
    {
        // Sets sizes but no class flag. The inequality count is what makes switching rule 2 and
        // several correctors possible in the tests below.
        vc->pre_num_vars = 10;
        vc->pre_num_cons = 5;
        vc->pre_num_ineq_cons = 3;
    }
};

TEST_F(AutoOptions, ConvexQpWithInequalities)
{
    nlpWithInequalities();
    vc->is_qp = 1;
    vc->convexity = 1;
    const Working w = resolve();
    EXPECT_EQ(w.algorithm, VR_ALG_BAR_DIRECT);
    EXPECT_EQ(w.bar_initpt, 1);
    EXPECT_EQ(w.bar_murule, 4);
    EXPECT_EQ(w.bar_directinterval, 0);
    EXPECT_EQ(w.bar_maxcorrectors, 5);
    EXPECT_EQ(w.bar_switchrule, 2);
    EXPECT_EQ(w.maxit, 10000);
    EXPECT_EQ(w.xtol_iters, 3);
    EXPECT_EQ(w.bar_penaltyrule, 2);
    EXPECT_EQ(w.bar_penaltycons, 0);  // switching rule 2
    EXPECT_EQ(w.linsolver, VR_LINSOLVER_HYBRID);
    EXPECT_EQ(w.linesearch, 1);
    EXPECT_EQ(w.act_qpalg, 1);
    EXPECT_EQ(w.bar_initmu, 0.1);
    EXPECT_EQ(w.bar_slackboundpush, 0.1);
    // From here on the results are read from vc, not from the returned struct. Convexity accounts
    // for the 0 restarts; the next table gives 3 to a nonconvex QP.
    EXPECT_EQ(vc->init_i17, 3);
    EXPECT_EQ(vc->restarts_work, 0);
    EXPECT_EQ(vc->blasoption_used, 1);
    EXPECT_EQ(vc->bar_setting_a, 1);
    EXPECT_EQ(vc->auto_setting_a, 0);
}

TEST_F(AutoOptions, AlgorithmByHessianAndClass)
{
    struct Case {
        const char *what;
        int32_t hessopt, convex, qp, mpec, boundOnly, sub;
        int32_t algorithm, murule, initpt, restarts;
    };
    // Values 4 and 5 of hessopt choose CG with barrier rule 1, and the convex flag does not change
    // that; the other rows take the direct algorithm with rule 4. Restarts drop to 0 for a convex
    // problem or a subproblem and are 3 otherwise.
    const Case cases[] = {
        {"exact Hessian-vector products pick CG", 5, 0, 0, 0, 0, 0, VR_ALG_BAR_CG, 1, 3, 3},
        {"finite-difference products pick CG", 4, 0, 0, 0, 0, 0, VR_ALG_BAR_CG, 1, 3, 3},
        {"convex with products: CG", 5, 1, 0, 0, 0, 0, VR_ALG_BAR_CG, 1, 3, 0},
        {"nonconvex QP: direct, central start", 1, 0, 1, 0, 0, 0, VR_ALG_BAR_DIRECT, 4, 3, 3},
        {"MPEC", 1, 0, 0, 1, 0, 0, VR_ALG_BAR_DIRECT, 4, 3, 3},
        {"bound constrained", 1, 0, 0, 0, 1, 0, VR_ALG_BAR_DIRECT, 4, 3, 3},
        {"subproblem", 1, 0, 0, 0, 0, 1, VR_ALG_BAR_DIRECT, 4, 3, 0},
    };
    for (const Case &c : cases) {
        // resolve leaves a concrete restarts_work in vc, which the next case would take for an
        // explicit choice, so each case needs a new instance.
        fresh();
        nlpWithInequalities();
        vc->hessopt_used = c.hessopt;
        vc->convexity = c.convex;
        vc->is_qp = c.qp;
        vc->is_mpec = c.mpec;
        vc->is_bound_constrained = c.boundOnly;
        vc->is_subproblem = c.sub;
        const Working w = resolve();
        EXPECT_EQ(w.algorithm, c.algorithm) << c.what;
        EXPECT_EQ(w.bar_murule, c.murule) << c.what;
        EXPECT_EQ(w.bar_initpt, c.initpt) << c.what;
        EXPECT_EQ(vc->restarts_work, c.restarts) << c.what;
    }
}

TEST_F(AutoOptions, IterationLimitAndSwitchingRuleByInstanceKind)
{
    struct Case {
        const char *what;
        int32_t sub, forced, unconstrained, ineq, feasible, penaltycons;
        int32_t maxit, switchrule;
    };
    // The top level allows 10000 iterations and a subproblem 3000. Rule 0 wins whenever the
    // problem is flagged unconstrained, even with 3 inequalities counted, or the penalty covers
    // all constraints. Otherwise a subproblem gets 3, or 2 when its algorithm is forced.
    const Case cases[] = {
        {"top, inequalities", 0, 0, 0, 3, 0, -1, 10000, 2},
        {"top, no inequalities", 0, 0, 0, 0, 0, -1, 10000, 0},
        {"top, unconstrained", 0, 0, 1, 3, 0, -1, 10000, 0},
        {"top, feasible mode 2", 0, 0, 0, 3, 2, -1, 10000, 0},
        {"top, penalty on all constraints", 0, 0, 0, 3, 0, 2, 10000, 0},
        {"subproblem", 1, 0, 0, 3, 0, -1, 3000, 3},
        {"subproblem with forced algorithm", 1, 1, 0, 3, 0, -1, 3000, 2},
        {"subproblem, unconstrained", 1, 1, 1, 3, 0, -1, 3000, 0},
        {"subproblem, penalty on all", 1, 0, 0, 3, 0, 2, 3000, 0},
    };
    for (const Case &c : cases) {
        fresh();
        vc->is_subproblem = c.sub;
        vc->sub_alg_forced = c.forced;
        vc->is_unconstrained = c.unconstrained;
        vc->pre_num_ineq_cons = c.ineq;
        vc->bar_feasible_used = c.feasible;
        Working w;
        // The penalty choice enters through the working struct, not through vc, so it reaches the
        // switching rule as an explicit option.
        w.bar_penaltycons = c.penaltycons;
        w = resolve(w);
        EXPECT_EQ(w.maxit, c.maxit) << c.what;
        EXPECT_EQ(w.bar_switchrule, c.switchrule) << c.what;
    }
}

TEST_F(AutoOptions, LinearSolverBySize)
{
    struct Case {
        int32_t sub, option, algorithm, vars, cons;
        int32_t expected;
    };
    // Size is variables plus constraints. At the top level internal gives the hybrid solver at
    // 4000 + 999 = 4999 and MA57 at 5000. For subproblems the rows straddle 2000: 1999 gives MA27
    // and 2000 the hybrid solver. The CG rows give MA27 even at 100000, and an explicit MA57 is
    // kept.
    const Case cases[] = {
        {0, VR_LINSOLVER_INTERNAL, VR_ALG_BAR_DIRECT, 4000, 999, VR_LINSOLVER_HYBRID},
        {0, VR_LINSOLVER_INTERNAL, VR_ALG_BAR_DIRECT, 4000, 1000, VR_LINSOLVER_MA57},
        {1, VR_LINSOLVER_INTERNAL, VR_ALG_BAR_DIRECT, 1000, 999, VR_LINSOLVER_MA27},
        {1, VR_LINSOLVER_AUTO, VR_ALG_BAR_DIRECT, 1000, 1000, VR_LINSOLVER_HYBRID},
        {0, VR_LINSOLVER_AUTO, VR_ALG_BAR_DIRECT, 10, 10, VR_LINSOLVER_HYBRID},
        {0, VR_LINSOLVER_AUTO, VR_ALG_BAR_CG, 100000, 0, VR_LINSOLVER_MA27},
        {0, VR_LINSOLVER_AUTO, VR_ALG_ACT_CG, 100000, 0, VR_LINSOLVER_MA27},
        {0, VR_LINSOLVER_AUTO, VR_ALG_ACT_SQP, 10, 0, VR_LINSOLVER_MA27},
        {0, VR_LINSOLVER_AUTO, VR_ALG_MULTI, 10, 0, VR_LINSOLVER_MA57},
        {0, VR_LINSOLVER_MA57, VR_ALG_BAR_DIRECT, 10, 0, VR_LINSOLVER_MA57},
    };
    for (const Case &c : cases) {
        // vc is reused between cases here; the three fields that vary are overwritten each time,
        // and the algorithm is passed explicitly.
        vc->is_subproblem = c.sub;
        vc->pre_num_vars = c.vars;
        vc->pre_num_cons = c.cons;
        Working w;
        w.algorithm = c.algorithm;
        w.linsolver = c.option;
        EXPECT_EQ(resolve(w).linsolver, c.expected) << c.sub << " " << c.option << " " << c.vars + c.cons;
    }
}

TEST_F(AutoOptions, QpAlgorithmAndLineSearch)
{
    struct Case {
        int32_t hessopt, vars, unconstrained, boundOnly;
        int32_t qpalg, linesearch;
    };
    // The limit is 2000 variables: with hessopt 6 the QP algorithm goes from 3 at 1999 to 2 at
    // 2000, with hessopt 2 from 3 to 1. The last two rows show line search 2 for unconstrained and
    // for bound-constrained problems.
    const Case cases[] = {
        {6, 1999, 0, 0, 3, 1}, {6, 2000, 0, 0, 2, 1}, {2, 1999, 0, 0, 3, 1},
        {2, 2000, 0, 0, 1, 1}, {1, 10, 1, 0, 1, 2},   {1, 10, 0, 1, 1, 2},
    };
    for (const Case &c : cases) {
        vc->hessopt_used = c.hessopt;
        vc->pre_num_vars = c.vars;
        vc->is_unconstrained = c.unconstrained;
        vc->is_bound_constrained = c.boundOnly;
        Working w;
        // Fixed to the active-set algorithm so that hessopt affects the QP algorithm without also
        // choosing the main algorithm.
        w.algorithm = VR_ALG_ACT_CG;
        w = resolve(w);
        EXPECT_EQ(w.act_qpalg, c.qpalg) << c.hessopt << " " << c.vars;
        EXPECT_EQ(w.linesearch, c.linesearch);
    }
}

TEST_F(AutoOptions, CorrectorsStartStrategyAndPenalty)
{
    // CG with the option automatic: no correctors.
    vc->hessopt_used = 5;
    // hessopt 5 leads to CG, and the corrector count follows from that choice, so the algorithm
    // has to be settled before the correctors.
    EXPECT_EQ(resolve().bar_maxcorrectors, 0);
    // Direct without inequalities: one.
    vc->hessopt_used = 1;
    EXPECT_EQ(resolve().bar_maxcorrectors, 1);

    // No start point, no callbacks: the advanced start strategy.
    vc->no_init_x = 1;
    // The earlier resolve calls have been through this field, so it goes back to -1 to be decided
    // anew.
    vc->initpt_strategy_used = -1;
    resolve();
    EXPECT_EQ(vc->initpt_strategy_used, 2);
    vc->no_init_x = 0;
    vc->initpt_strategy_used = -1;
    resolve();
    EXPECT_EQ(vc->initpt_strategy_used, 1);

    // Many fixed variables: penalty on all constraints (switching rule off).
    vc->many_fixed_vars = 1;
    nlpWithInequalities();
    const Working w = resolve();
    // The same inequalities without the flag give switching rule 2 in the table above. The penalty
    // has to be settled first, because covering all constraints turns the rule off.
    EXPECT_EQ(w.bar_switchrule, 0);
    EXPECT_EQ(w.bar_penaltycons, 2);
}

TEST_F(AutoOptions, ExplicitOptionsAreKept)
{
    nlpWithInequalities();
    // A convex QP would by itself get the direct algorithm, barrier rule 4 and 10000 iterations,
    // so an explicit value that was overwritten would show.
    vc->convexity = 1;
    vc->is_qp = 1;
    vc->blasoption_used = 0;
    vc->initpt_strategy_used = 1;
    vc->restarts_work = 2;
    vc->auto_setting_a = 0;
    vc->bar_setting_a = 0;
    // This differs from the 0.25 in the working struct below; the working value is the one that
    // must survive.
    vc->opt.bar_slackboundpush = 0.5;
    vc->opt.bar_linsys = 0;
    Working w;
    w.algorithm = VR_ALG_BAR_CG, w.bar_murule = 2, w.bar_initpt = 2, w.bar_penaltyrule = 1, w.bar_penaltycons = 1,
    w.maxit = 7;
    w.linsolver = VR_LINSOLVER_MA57, w.bar_switchrule = 1, w.act_qpalg = 2, w.linesearch = 2, w.xtol_iters = 5;
    w.bar_maxcorrectors = 3, w.bar_directinterval = 4, w.bar_initmu = 0.5, w.bar_slackboundpush = 0.25;
    const Working r = resolve(w);
    // The comparison covers the whole struct, so a field added to VrnAutoOptions needs an explicit
    // value above, or its resolved value may make this fail.
    EXPECT_EQ(std::memcmp(&r, &w, sizeof w), 0);
    EXPECT_EQ(vc->init_i17, 0);
    EXPECT_EQ(vc->restarts_work, 2);

    // With the algorithm and everything that follows it explicit, internal
    // (1) stays internal.
    w.linsolver = VR_LINSOLVER_INTERNAL;
    // One value is made automatic again to show that resolving it does not disturb the internal
    // solver choice.
    w.bar_maxcorrectors = -1;
    EXPECT_EQ(resolve(w).linsolver, VR_LINSOLVER_INTERNAL);
}

TEST_F(AutoOptions, LinearSolverCallbackWarning)
{
    vc->linsys_callback = [](VR_context *, const LinsysRequest *, LinsysResult *, void *) { return 0; };
    Working w;
    w.algorithm = VR_ALG_ACT_CG;
    resolve(w);
    // take also empties the captured output; otherwise the check for silence after the direct
    // algorithm would still see this warning.
    EXPECT_EQ(take(),
              "WARNING: linear solver callback option not yet available for this algorithm choice.\n"
              "         Using internal linear solver.\n");
    w.algorithm = VR_ALG_BAR_DIRECT;
    resolve(w);
    EXPECT_EQ(take(), "");
    vc->linsys_callback = nullptr;
}

TEST_F(AutoOptions, PrintOnlyWhatWasAutomatic)
{
    // vc->opt holds what was asked for and the struct passed to the printer what was chosen; a
    // line appears where the request was automatic. The automatic mark varies by option: 0 for
    // algorithm, but -1 for bar_penaltycons, where 0 is a real choice.
    vc->opt.algorithm = 0;
    vc->opt.bar_murule = 3;  // explicit: not reported
    vc->opt.bar_initpt = 0;
    vc->opt.bar_penaltycons = -1;
    vc->opt.bar_penaltyrule = 0;
    vc->opt.bar_switchrule = 2;
    vc->opt.blasoption = -1;
    vc->opt.hessopt = 0;
    vc->opt.initpt_strategy = 1;
    vc->opt.linesearch = 0;
    vc->opt.linsolver = VR_LINSOLVER_INTERNAL;
    vc->opt.act_qpalg = 0;
    vc->blasoption_used = 1;
    vc->hessopt_used = 1;
    vc->opt.outlev = 3;
    // The initialiser is positional, so it depends on the field order of VrnAutoOptions:
    // algorithm, murule, initpt, penaltyrule, penaltycons, maxit, linsolver, switchrule,
    // act_qpalg, linesearch, xtol_iters. Level 3 must print nothing; level 4 prints.
    printAutoOptions(vc, {1, 3, 3, 2, 0, 10000, 2, 2, 1, 1, 3});
    EXPECT_EQ(take(), "");
    vc->opt.outlev = 4;
    printAutoOptions(vc, {1, 3, 3, 2, 0, 10000, 2, 2, 1, 1, 3});
    EXPECT_EQ(take(),
              "Vorano changing algorithm from AUTO to 1.\n"
              "Vorano changing blasoption from AUTO to 1.\n"
              "Vorano changing bar_initpt from AUTO to 3.\n"
              "Vorano changing bar_penaltycons from AUTO to 0.\n"
              "Vorano changing bar_penaltyrule from AUTO to 2.\n"
              "Vorano changing hessopt from AUTO to 1.\n"
              "Vorano changing linesearch from AUTO to 1.\n"
              "Vorano changing linsolver from INTERNAL to 2.\n");
    // The active-set algorithm reports its QP algorithm, not the barrier rules.
    printAutoOptions(vc, {3, 0, 0, 0, -1, 10000, 4, 0, 3, 1, 3});
    EXPECT_EQ(take(),
              "Vorano changing algorithm from AUTO to 3.\n"
              "Vorano changing act_qpalg from AUTO to 3.\n"
              "Vorano changing blasoption from AUTO to 1.\n"
              "Vorano changing hessopt from AUTO to 1.\n"
              "Vorano changing linesearch from AUTO to 1.\n"
              "Vorano changing linsolver from INTERNAL to 4.\n");
    // A repeated solve stays silent even at level 4, with the same options still automatic.
    vc->is_resolve = 1;
    printAutoOptions(vc, {1, 3, 3, 2, 0, 10000, 2, 2, 1, 1, 3});
    EXPECT_EQ(take(), "");
}

TEST_F(AutoOptions, PresolveOptions)
{
    // vc->con_types points at this local array, so writing types[1] in the loop changes the
    // problem the next call sees.
    int32_t types[] = {1, 2};
    vc->num_cons = 2;
    vc->con_types = types;
    struct Case {
        const char *what;
        int32_t presolve, level, initpt, tighten, substitution, algorithm, con1Type;
        int32_t levelUsed, initptUsed, tightenUsed, substitutionUsed;
    };
    // Automatic tightening needs presolve on, a level above 1 and no active-set algorithm. The
    // active-set row also overrides an explicit substitution 2 with 0, while the last row keeps
    // its explicit tightening 1 and loses substitution to the constraint of type 0.
    const Case cases[] = {
        {"automatic, presolve on", 1, -1, -1, -1, -1, 0, 2, 2, 2, 1, 2},
        {"presolve off", 0, 2, -1, -1, -1, 0, 2, 0, 2, 0, 2},
        {"level 1: no tightening", 1, 1, -1, -1, -1, 0, 2, 1, 2, 0, 2},
        {"active set", 1, -1, 1, -1, 2, 3, 2, 2, 1, 0, 0},
        {"a general constraint", 1, -1, -1, 1, -1, 0, 0, 2, 2, 1, 0},
    };
    for (const Case &c : cases) {
        vc->opt.presolve = c.presolve;
        vc->opt.presolve_level = c.level;
        vc->opt.presolve_initpt = c.initpt;
        vc->opt.presolveop_tighten = c.tighten;
        vc->opt.presolveop_substitution = c.substitution;
        vc->opt.algorithm = c.algorithm;
        types[1] = c.con1Type;
        initializeAutoPresolveOptions(vc);
        EXPECT_EQ(vc->presolve_level_used, c.levelUsed) << c.what;
        EXPECT_EQ(vc->presolve_initpt_work, c.initptUsed) << c.what;
        EXPECT_EQ(vc->s.presolve_setting_b, c.tightenUsed) << c.what;
        EXPECT_EQ(vc->presolveop_substitution_work, c.substitutionUsed) << c.what;
    }
    // Detached before the fixture's TearDown runs, because the array lives on this function's
    // stack.
    vc->con_types = nullptr;
    vc->num_cons = 0;
}

TEST_F(AutoOptions, PresolveTighteningOffInMipChildrenWithLiftAndProject)
{
    int32_t rc = -1;
    // A second context plays the MIP root. The test owns it and must free it; the fixture knows
    // only vc.
    VR_context *root = vrn_new_basic(nullptr, nullptr, nullptr, &rc);
    ASSERT_NE(root, nullptr);
    root->is_mip = 1;
    vc->is_subproblem = 1;
    vc->root_context = root;
    vc->opt.presolve = 1;
    vc->opt.presolve_level = -1;
    vc->opt.presolveop_tighten = -1;
    vc->opt.mip_liftproject = 1;
    initializeAutoPresolveOptions(vc);
    EXPECT_EQ(vc->s.presolve_setting_b, 0);
    // Nothing else changes between the two calls, so the switch from 0 to 1 is due to
    // lift-and-project alone.
    vc->opt.mip_liftproject = 0;
    initializeAutoPresolveOptions(vc);
    EXPECT_EQ(vc->s.presolve_setting_b, 1);
    // The child points back to itself before the root is freed, so that TearDown does not meet a
    // dangling root pointer.
    vc->root_context = vc;
    VRN_free(&root);
}

}  // namespace
