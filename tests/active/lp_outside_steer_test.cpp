// The LP step through the outside back ends: the same LP-step problems
// solved with act_lpsolver 1 (Clp), 2 and 3 (the stand-ins of platform/)
// give the same steering outcome, step, penalty, infeasibility and solve
// count; and the LP dumps that LPsolve writes read back, with Clp and with
// our MPS reader, to the optimum each subproblem had.
#include <gtest/gtest.h>

#include <coin/ClpSimplex.hpp>

#include <string>
#include <vector>

#include "active/active_work.h"
#include "active/lp_fixture.h"
#include "active/lp_solve.h"
#include "common/temp_dir.h"
#include "vorano.h"

namespace {

using namespace lptest;

struct StepCase {
    const char *name;
    int startMode;  // penalty mode of the first LP
    LpProblem problem;
    double nu;
};

// An equality and two inequality rows on three bounded variables.
LpProblem threeRows()
{
    LpProblem p;
    p.nEq = 1;
    p.A = {{1.0, 1.0, 1.0}, {1.0, -1.0, 0.0}, {0.0, 2.0, -1.0}};
    p.c = {-1.0, 0.5, -2.0};
    p.g = {1.0, -2.0, 0.5};
    p.x = {0.5, 0.5, 0.5};
    p.lo = {0.0, 0.0, 0.0};
    p.up = {4.0, 4.0, 4.0};
    return p;
}

std::vector<StepCase> cases()
{
    return {
        {"Mode0Feasible", 0, oneRow(-1.0, 1.0), 10.0}, {"Case1Raise", 1, oneRow(-1.0, 8.0), 10.0},
        {"Case2", 1, oneRow(-5.0, 1.0), 0.5},          {"Case4", 1, oneRow(-15.0, 1.0), 0.5},
        {"Mode0ToCase3", 0, oneRow(-20.0, 1.0), 10.0}, {"ThreeRowsPenalised", 1, threeRows(), 1.0},
        {"ThreeRowsMode0", 0, threeRows(), 1.0},
    };
}

struct Outcome {
    int32_t status, steerCase, solves, linFeasible;
    double nu, theta, d12, objective;
    Vec step, rowDuals;
};

class LpOutsideStepTest : public LpFixture, public ::testing::WithParamInterface<StepCase> {
protected:
    Outcome run(int32_t lpsolver)
    {
        const StepCase &k = GetParam();
        const char *library = lpsolver == VR_ACT_LPSOLVER_CPLEX    ? VRN_CPLEX_STANDIN
                              : lpsolver == VR_ACT_LPSOLVER_XPRESS ? VRN_XPRS_STANDIN
                                                                   : nullptr;
        load(k.problem, lpsolver, library);
        vc->merit_penalty = k.nu;
        LPinitialize(vc, k.startMode);
        EXPECT_EQ(LPstepModule(vc), 0);
        Outcome o{asWork(vc).lp.status,
                  asWork(vc).lp.steerCase,
                  asWork(vc).stats.lpSolves,
                  asWork(vc).lp.linFeasible,
                  vc->merit_penalty,
                  asWork(vc).lp.infeas,
                  asWork(vc).lp.infeasReported,
                  asWork(vc).lp.objval,
                  step(),
                  Vec(w->lpRowDuals, w->lpRowDuals + vc->act_num_rows)};
        TearDown();
        vc = nullptr;
        return o;
    }
};

TEST_P(LpOutsideStepTest, OutsideBackEndsGiveClpsOutcome)
{
    const Outcome clp = run(VR_ACT_LPSOLVER_INTERNAL);
    EXPECT_EQ(clp.status, 0);
    for (int32_t lpsolver : {VR_ACT_LPSOLVER_CPLEX, VR_ACT_LPSOLVER_XPRESS}) {
        SCOPED_TRACE(lpsolver);
        const Outcome o = run(lpsolver);
        EXPECT_EQ(o.status, clp.status);
        EXPECT_EQ(o.steerCase, clp.steerCase);
        EXPECT_EQ(o.solves, clp.solves);
        EXPECT_EQ(o.linFeasible, clp.linFeasible);
        EXPECT_DOUBLE_EQ(o.nu, clp.nu);
        EXPECT_NEAR(o.theta, clp.theta, 1e-9);
        EXPECT_NEAR(o.d12, clp.d12, 1e-9);
        EXPECT_NEAR(o.objective, clp.objective, 1e-9);
        ASSERT_EQ(o.step.size(), clp.step.size());
        for (size_t j = 0; j < o.step.size(); ++j) EXPECT_NEAR(o.step[j], clp.step[j], 1e-9) << j;
        for (size_t i = 0; i < o.rowDuals.size(); ++i) EXPECT_NEAR(o.rowDuals[i], clp.rowDuals[i], 1e-9) << i;
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, LpOutsideStepTest, ::testing::ValuesIn(cases()),
                         [](const auto &info) { return std::string(info.param.name); });

// The switch to unpenalised linear rows: the outside libraries drop the
// linear rows' elastic columns from the loaded problem and solve on; the
// result is Clp's, which loads the new layout in full.
TEST_F(LpFixture, NoLinearPenaltySwitchGivesClpsResult)
{
    LpProblem p;
    p.nEq = 2;
    p.A = {{1.0, 1.0, 0.0}, {0.0, 1.0, -1.0}, {1.0, 0.0, 1.0}, {1.0, -1.0, 0.0}};
    p.c = {-1.0, 0.5, -3.0, 0.25};
    p.linear = {1, 0, 1, 0};  // rows 0 and 2 linear
    p.g = {1.0, -1.0, 0.5};
    p.x = {0.0, 0.0, 0.0};
    p.lo = {-kInf, -kInf, -kInf};
    p.up = {kInf, kInf, kInf};
    struct Result {
        int32_t status, cols;
        Vec step;
        double objective;
    };
    auto run = [&](int32_t lpsolver, const char *library) {
        load(p, lpsolver, library);
        vc->merit_penalty = 2.0;
        LPinitialize(vc, 1);
        LPsolve(vc);
        EXPECT_EQ(asWork(vc).lp.status, 0);
        EXPECT_EQ(asWork(vc).shape.lpStepCols, 3 + 2 * 2 + 2);
        EXPECT_EQ(LPnoLinPenaltyInit(vc), 0);
        if (lpsolver != VR_ACT_LPSOLVER_INTERNAL) {
            EXPECT_EQ(asWork(vc).iter.lpReload, 0);  // the problem is changed, not reloaded
            EXPECT_EQ(vc->lp_ext_shape[0], asWork(vc).shape.lpStepCols);
        }
        LPinitialize(vc, 2);
        LPsolve(vc);
        Result r{asWork(vc).lp.status, asWork(vc).shape.lpStepCols, step(), asWork(vc).lp.objval};
        TearDown();
        vc = nullptr;
        return r;
    };
    const Result clp = run(VR_ACT_LPSOLVER_INTERNAL, nullptr);
    EXPECT_EQ(clp.status, 0);
    EXPECT_EQ(clp.cols, 3 + 2 + 1);
    for (auto [lpsolver, library] :
         {std::pair{VR_ACT_LPSOLVER_CPLEX, VRN_CPLEX_STANDIN}, std::pair{VR_ACT_LPSOLVER_XPRESS, VRN_XPRS_STANDIN}}) {
        SCOPED_TRACE(lpsolver);
        const Result r = run(lpsolver, library);
        EXPECT_EQ(r.status, clp.status);
        EXPECT_EQ(r.cols, clp.cols);
        EXPECT_NEAR(r.objective, clp.objective, 1e-9);
        for (int j = 0; j < 3; ++j) EXPECT_NEAR(r.step[j], clp.step[j], 1e-9) << j;
    }
}

// ---- dumps written by LPsolve ----

class LpSolveDumpTest : public LpFixture, public ::testing::WithParamInterface<int32_t> {
protected:
    // Clp's optimum of a dumped file.
    static double clpOptimum(const std::string &file)
    {
        ClpSimplex s;
        s.setLogLevel(0);
        EXPECT_EQ(s.readMps(file.c_str(), true, false), 0) << file;
        s.initialSolve();
        EXPECT_EQ(s.status(), 0) << file;
        return s.objectiveValue();
    }
    // Our reader's problem, solved by our default algorithm.
    static double ourOptimum(const std::string &file)
    {
        VR_context *user = nullptr;
        EXPECT_EQ(VR_new(&user), 0);
        VR_set_int_param(user, VR_PARAM_OUTLEV, VR_OUTLEV_NONE);
        EXPECT_EQ(VR_load_mps_file(user, file.c_str()), VR_MPS_OK) << file;
        VR_solve(user);
        double f = 0;
        EXPECT_EQ(VR_get_obj_value(user, &f), 0);
        VR_free(&user);
        return f;
    }
};

TEST_P(LpSolveDumpTest, EverySubproblemIsDumpedAndReadsBackToItsOptimum)
{
    const int32_t lpsolver = GetParam();
    const char *library = lpsolver == VR_ACT_LPSOLVER_CPLEX    ? VRN_CPLEX_STANDIN
                          : lpsolver == VR_ACT_LPSOLVER_XPRESS ? VRN_XPRS_STANDIN
                                                               : nullptr;
    vrtest::TempDir dir;
    load(threeRows(), lpsolver, library);
    vc->opt.outdir = vrn_strdup(vc, (dir.path() + "/").c_str());
    vc->opt.act_lpdumpmps = VR_ACT_LPDUMPMPS_YES;
    vc->num_iters = 2;  // the third iteration
    vc->merit_penalty = 1.0;

    // Two steering LPs of a pass, then one of a radius search, then the LP
    // set up again within the pass (its LP number starts at 1 again).
    std::vector<std::pair<std::string, double>> solved;
    LPinitialize(vc, 1);
    asWork(vc).merit.lpRadiusSolves = 1;
    LPsolve(vc);
    solved.emplace_back("LP_3_1_1.mps", asWork(vc).lp.objval);
    asWork(vc).lp.steerPhase = 2;  // the feasibility LP
    asWork(vc).lp.steerCount = 2;
    LPsolve(vc);
    solved.emplace_back("LP_3_2_1.mps", asWork(vc).lp.objval);
    asWork(vc).lp.steerPhase = 1;
    asWork(vc).merit.lpRadiusSolves = 2;
    LPsetColBounds(vc, vc->pre_num_vars, vc->act_state_vec, 0.25, vc->pre_var_lobnds, vc->pre_var_upbnds, w->lpColLo,
                   w->lpColUp, vc->opt.act_lpsolver, 1, 0);
    LPsolve(vc);
    solved.emplace_back("LP_3_3_2.mps", asWork(vc).lp.objval);
    LPinitialize(vc, 1);
    asWork(vc).merit.lpRadiusSolves = 1;
    asWork(vc).lp.steerCount = 0;
    LPsolve(vc);
    solved.emplace_back("LP_3_1_1_2.mps", asWork(vc).lp.objval);

    for (const auto &[name, objective] : solved) {
        SCOPED_TRACE(name);
        EXPECT_EQ(asWork(vc).lp.status, 0);
        EXPECT_NEAR(clpOptimum(dir.file(name)), objective, 1e-9);
        EXPECT_NEAR(ourOptimum(dir.file(name)), objective, 1e-6 * (1 + std::fabs(objective)));
    }
    // The feasibility LP is a different LP from the penalised one.
    EXPECT_GT(std::fabs(solved[0].second - solved[1].second), 1e-6);
}

INSTANTIATE_TEST_SUITE_P(BackEnds, LpSolveDumpTest,
                         ::testing::Values(VR_ACT_LPSOLVER_INTERNAL, VR_ACT_LPSOLVER_CPLEX, VR_ACT_LPSOLVER_XPRESS),
                         [](const auto &info) {
                             return info.param == VR_ACT_LPSOLVER_INTERNAL ? "Clp"
                                    : info.param == VR_ACT_LPSOLVER_CPLEX  ? "Cplex"
                                                                           : "Xpress";
                         });

}  // namespace
