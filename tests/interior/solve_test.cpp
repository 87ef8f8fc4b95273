// The interior-point method end to end through the public interface: the
// classic problems reach their published optima with multipliers that
// satisfy the stationarity conditions in the getters' sign convention, the
// back ends agree, the limits end with their codes, an undefined trial point
// shortens the step, and the presolve does not change the answer.
#include <gtest/gtest.h>

#include <cmath>
#include <deque>
#include <map>
#include <string>
#include <vector>

#include "common/instance_fixture.h"
#include "common/nlp_problems.h"
#include "interior/dense_oracle.h"
#include "mumps_seq/mumps_sym.h"
#include "vorano.h"

namespace {

using vrtest::NlpBinding;
using vrtest::NlpProblem;

bool has(const std::string &text, const std::string &part) { return text.find(part) != std::string::npos; }

double relErr(double v, double ref) { return std::fabs(v - ref) / std::max(1.0, std::fabs(ref)); }

struct Solution {
    int rc = 0;
    double obj = NAN;
    std::vector<double> x, lambda;
    int iters = 0;
    int fevals = 0;
};

class InteriorSolve : public vrtest::InstanceFixture {
protected:
    std::vector<std::pair<const char *, int>> optionOverrides() const override
    {
        return {{"outlev", 1}, {"out_hints", 0}};
    }
    Solution solve(const NlpProblem &p, NlpBinding &b)
    {
        b.p = &p;
        EXPECT_EQ(vrtest::loadNlp(vc, b), 0) << p.name;
        Solution s;
        s.rc = VR_solve(vc);
        s.x.resize(static_cast<size_t>(p.n));
        s.lambda.resize(static_cast<size_t>(p.n + p.m));
        EXPECT_EQ(VR_get_solution(vc, &s.rc, &s.obj, s.x.data(), s.lambda.data()), 0);
        VR_get_number_iters(vc, &s.iters);
        VR_get_number_FC_evals(vc, &s.fevals);
        return s;
    }
    void fresh()
    {
        VR_free(&vc);
        vc = make(&out);
        for (const auto &[name, value] : optionOverrides()) ASSERT_EQ(VR_set_int_param_by_name(vc, name, value), 0);
    }
};

// Stationarity grad f + J^T lambda_c + lambda_x = 0 and the sign rules of
// the getters (lower bound active: <= 0, upper: >= 0, inactive: 0), checked
// with the problem's own derivatives to `rel` of the gradient's size (the
// solver stops at its default optimality tolerance; a wrong sign or a
// misplaced multiplier shows at the size of the gradient).
void expectKkt(const NlpProblem &p, const Solution &s, double rel)
{
    std::vector<double> g(static_cast<size_t>(p.n)), J(p.jacRow.size()), c(static_cast<size_t>(p.m));
    p.grad(s.x.data(), g.data());
    double gmax = 1.0;
    for (double v : g) gmax = std::max(gmax, std::fabs(v));
    const double tol = rel * gmax;
    if (p.m > 0) {
        p.jac(s.x.data(), J.data());
        p.c(s.x.data(), c.data());
    }
    std::vector<double> r = g;
    for (size_t k = 0; k < J.size(); ++k)
        r[static_cast<size_t>(p.jacCol[k])] += J[k] * s.lambda[static_cast<size_t>(p.jacRow[k])];
    for (int j = 0; j < p.n; ++j) r[static_cast<size_t>(j)] += s.lambda[static_cast<size_t>(p.m + j)];
    for (int j = 0; j < p.n; ++j) EXPECT_NEAR(r[static_cast<size_t>(j)], 0.0, tol) << p.name << " stationarity " << j;
    auto sign = [&](double v, double lo, double up, double l, const std::string &what) {
        const bool atLo = lo > -1e20 && std::fabs(v - lo) <= 1e-5 * (1 + std::fabs(lo));
        const bool atUp = up < 1e20 && std::fabs(up - v) <= 1e-5 * (1 + std::fabs(up));
        if (atLo && atUp) return;  // equality: either sign
        if (atLo) EXPECT_LE(l, tol) << p.name << " " << what;
        else if (atUp) EXPECT_GE(l, -tol) << p.name << " " << what;
        else EXPECT_NEAR(l, 0.0, tol) << p.name << " " << what << " inactive";
    };
    for (int i = 0; i < p.m; ++i)
        sign(c[static_cast<size_t>(i)], p.cLo[static_cast<size_t>(i)], p.cUp[static_cast<size_t>(i)],
             s.lambda[static_cast<size_t>(i)], "constraint " + std::to_string(i));
    for (int j = 0; j < p.n; ++j)
        sign(s.x[static_cast<size_t>(j)], p.xLo[static_cast<size_t>(j)], p.xUp[static_cast<size_t>(j)],
             s.lambda[static_cast<size_t>(p.m + j)], "bound " + std::to_string(j));
}

TEST_F(InteriorSolve, ClassicProblemsReachTheirPublishedOptima)
{
    for (const NlpProblem &p : vrtest::classicSet()) {
        fresh();
        NlpBinding b;
        const Solution s = solve(p, b);
        const std::string text = take();
        EXPECT_EQ(s.rc, VR_RC_OPTIMAL) << p.name << "\n" << text;
        EXPECT_LE(relErr(s.obj, p.fStar), 1e-6) << p.name << " objective " << s.obj;
        EXPECT_TRUE(has(text, "EXIT: Locally optimal solution found.\n")) << p.name << "\n" << text;
        expectKkt(p, s, 1e-6);
    }
}

// HS071's published solution and multipliers in the getters' convention,
// to the accuracy the default tolerances give.
TEST_F(InteriorSolve, Hs071MultipliersAreThePublishedOnes)
{
    NlpBinding b;
    const NlpProblem p = vrtest::hs071();
    const Solution s = solve(p, b);
    ASSERT_EQ(s.rc, 0) << take();
    EXPECT_NEAR(s.x[0], 1.0, 1e-6);
    EXPECT_NEAR(s.x[1], 4.74299963, 1e-6);
    EXPECT_NEAR(s.x[2], 3.82114998, 1e-6);
    EXPECT_NEAR(s.x[3], 1.37940829, 1e-6);
    EXPECT_NEAR(s.lambda[0], -0.55229366, 1e-5);
    EXPECT_NEAR(s.lambda[1], 0.16146857, 1e-5);
    EXPECT_NEAR(s.lambda[2], -1.08787121, 1e-5);  // x1 at its lower bound
    EXPECT_NEAR(s.lambda[3], 0.0, 1e-5);
}

// min -x1 - 2 x2, x1 + x2 <= 4, x1 - x2 >= -2, x >= 0: optimum -7 at (1, 3),
// by direct steps and by composite (CG) steps alone.
TEST_F(InteriorSolve, TwoVariableLinearProgram)
{
    for (int algorithm : {VR_ALG_BAR_DIRECT, VR_ALG_BAR_CG}) {
        SCOPED_TRACE("algorithm " + std::to_string(algorithm));
        fresh();
        ASSERT_EQ(VR_set_int_param_by_name(vc, "algorithm", algorithm), 0);
        addVars(2);
        addCons(2);
        const double lo[2] = {0, 0};
        ASSERT_EQ(VR_set_var_lobnds_all(vc, lo), 0);
        ASSERT_EQ(VR_add_obj_linear_term(vc, 0, -1.0), 0);
        ASSERT_EQ(VR_add_obj_linear_term(vc, 1, -2.0), 0);
        const int cons[4] = {0, 0, 1, 1}, vars[4] = {0, 1, 0, 1};
        const double coefs[4] = {1, 1, 1, -1};
        ASSERT_EQ(VR_add_con_linear_struct(vc, 4, cons, vars, coefs), 0);
        ASSERT_EQ(VR_set_con_upbnd(vc, 0, 4.0), 0);
        ASSERT_EQ(VR_set_con_lobnd(vc, 1, -2.0), 0);
        EXPECT_EQ(VR_solve(vc), 0);
        const std::string text = take();
        // A linear program's optimum is global.
        EXPECT_TRUE(has(text, "EXIT: Optimal solution found.\n")) << text;
        double obj = 0.0, x[2] = {0, 0}, lambda[4] = {0, 0, 0, 0};
        int status = -1, cgIters = 0;
        ASSERT_EQ(VR_get_solution(vc, &status, &obj, x, lambda), 0);
        EXPECT_LE(relErr(obj, -7.0), 1e-6);
        EXPECT_NEAR(x[0], 1.0, 1e-5);
        EXPECT_NEAR(x[1], 3.0, 1e-5);
        // -1 + l0 + l1 = 0, -2 + l0 - l1 = 0: l0 = 1.5 (upper side), l1 = -0.5 (lower side).
        EXPECT_NEAR(lambda[0], 1.5, 1e-5);
        EXPECT_NEAR(lambda[1], -0.5, 1e-5);
        EXPECT_NEAR(lambda[2], 0.0, 1e-5);
        EXPECT_NEAR(lambda[3], 0.0, 1e-5);
        VR_get_number_cg_iters(vc, &cgIters);
        if (algorithm == VR_ALG_BAR_CG) {
            EXPECT_GT(cgIters, 0);
        }
    }
}

// Two dense LDL^T oracles behind the user linear-solver routine, one per
// system (augmented 0, KKT 1).
struct TwoSystems {
    augtest::Oracle sys[2];
    static int call(VR_context *vc, const LinsysRequest *rq, LinsysResult *res, void *user)
    {
        auto *t = static_cast<TwoSystems *>(user);
        return augtest::Oracle::call(vc, rq, res, &t->sys[rq->linsysID == 1 ? 1 : 0]);
    }
};

TEST_F(InteriorSolve, EveryBackEndReachesTheSameOptimum)
{
    // The routines' records outlive the instances that call them (the last
    // call comes when an instance is released).
    std::deque<TwoSystems> oracles;
    for (const NlpProblem &p : {vrtest::hs071(), vrtest::hs043(), vrtest::hs076()}) {
        for (const char *ls : {"ma27", "ma57", "hybrid", "callback"}) {
            fresh();
            TwoSystems &oracle = oracles.emplace_back();
            if (std::string(ls) == "callback") {
                ASSERT_EQ(VR_set_linsolver_callback(vc, TwoSystems::call, &oracle), 0);
            } else {
                ASSERT_EQ(VR_set_char_param_by_name(vc, "linsolver", ls), 0);
            }
            NlpBinding b;
            const Solution s = solve(p, b);
            EXPECT_EQ(s.rc, 0) << p.name << " " << ls << "\n" << take();
            EXPECT_LE(relErr(s.obj, p.fStar), 1e-6) << p.name << " " << ls;
            if (std::string(ls) == "callback") {
                EXPECT_FALSE(oracle.sys[0].phases.empty() && oracle.sys[1].phases.empty()) << p.name;
            }
        }
    }
    VR_free(&vc);
}

// The outside back ends (through their stand-ins), each with every fill-in
// ordering, reach the optima of the MA27 and MA57 forms on the classic set;
// the solve sets the workspace growth divisor.
TEST_F(InteriorSolve, OutsideBackEndsReachTheOptimaOfTheInternalOnes)
{
    struct Setting {
        int linsolver, ordering;
    };
    std::vector<Setting> settings = {{VR_LINSOLVER_MA27, VR_LINSOLVER_ORDERING_AUTO},
                                     {VR_LINSOLVER_MA57, VR_LINSOLVER_ORDERING_AUTO}};
    // Every code with the best-ordering trials, and each with one fixed
    // ordering of its own.
    for (const Setting &st : {Setting{VR_LINSOLVER_MKLPARDISO, VR_LINSOLVER_ORDERING_AUTO},
                              Setting{VR_LINSOLVER_MA97, VR_LINSOLVER_ORDERING_AMD},
                              Setting{VR_LINSOLVER_MA86, VR_LINSOLVER_ORDERING_METIS}}) {
        settings.push_back(st);
        settings.push_back({st.linsolver, VR_LINSOLVER_ORDERING_BEST});
    }
    for (const NlpProblem &p : vrtest::classicSet()) {
        double internalObj = NAN;
        for (const Setting &st : settings) {
            const std::string what = std::string(p.name) + " linsolver " + std::to_string(st.linsolver) +
                                     " ordering " + std::to_string(st.ordering);
            fresh();
            ASSERT_EQ(VR_set_int_param_by_name(vc, "linsolver", st.linsolver), 0);
            ASSERT_EQ(VR_set_int_param_by_name(vc, "linsolver_ordering", st.ordering), 0);
            NlpBinding b;
            const Solution s = solve(p, b);
            const std::string text = take();
            EXPECT_EQ(s.rc, VR_RC_OPTIMAL) << what << "\n" << text;
            EXPECT_LE(relErr(s.obj, p.fStar), 1e-6) << what << " objective " << s.obj;
            if (st.linsolver == VR_LINSOLVER_MA27) internalObj = s.obj;
            EXPECT_LE(relErr(s.obj, internalObj), 1e-6) << what;
            EXPECT_EQ(vc->s.ls_growth_div, 4) << what;
            EXPECT_EQ(mumpsSymLiveInstances(), 0) << what;
        }
    }
}

// The outside solvers' instances go at the end of every solve; the same
// instance solves again with new ones.
TEST_F(InteriorSolve, OutsideSolversAreReleasedAfterEachSolveAndMadeAgain)
{
    const NlpProblem p = vrtest::hs071();
    for (int code : {VR_LINSOLVER_MKLPARDISO, VR_LINSOLVER_MA97, VR_LINSOLVER_MA86}) {
        fresh();
        ASSERT_EQ(VR_set_int_param_by_name(vc, "linsolver", code), 0);
        NlpBinding b;
        const Solution first = solve(p, b);
        EXPECT_EQ(first.rc, 0) << code << "\n" << take();
        EXPECT_EQ(mumpsSymLiveInstances(), 0) << code;
        // The same problem once more on the same instance.
        EXPECT_EQ(VR_solve(vc), 0) << code << "\n" << take();
        double obj = NAN;
        int status = -1;
        std::vector<double> x(static_cast<size_t>(p.n)), lambda(static_cast<size_t>(p.n + p.m));
        ASSERT_EQ(VR_get_solution(vc, &status, &obj, x.data(), lambda.data()), 0);
        EXPECT_LE(relErr(obj, p.fStar), 1e-6) << code;
        EXPECT_EQ(mumpsSymLiveInstances(), 0) << code;
    }
}

// A failure of an outside solver during the solve ends it with the code and
// the message of its kind (injected in the MUMPS layer under the stand-ins).
TEST_F(InteriorSolve, OutsideSolverFailuresEndTheSolveWithTheirCodes)
{
    struct Case {
        int linsolver, job, status;
        int rc;
        const char *message;
    };
    const Case cases[] = {
        {VR_LINSOLVER_MKLPARDISO, 2, kMumpsNoMemory, VR_RC_OUT_OF_MEMORY,
         "ERROR: MKL PARDISO linear solver ran out of memory.\n"},
        {VR_LINSOLVER_MKLPARDISO, 3, kMumpsOocWriteError, VR_RC_LINEAR_SOLVER_ERR,
         "ERROR: Fatal failure from MKL PARDISO routine.\n"},
        {VR_LINSOLVER_MKLPARDISO, 2, -3, VR_RC_LINEAR_SOLVER_ERR, "ERROR: Fatal failure from MKL PARDISO routine. (-5)\n"},
        {VR_LINSOLVER_MA97, 2, kMumpsNoMemory, VR_RC_OUT_OF_MEMORY, "ERROR: Not enough memory.\n"},
        {VR_LINSOLVER_MA86, 2, kMumpsWorkspaceShort, VR_RC_OUT_OF_MEMORY, "ERROR: Not enough memory.\n"},
    };
    const NlpProblem p = vrtest::hs071();
    for (const Case &c : cases) {
        SCOPED_TRACE(std::to_string(c.linsolver) + " job " + std::to_string(c.job));
        fresh();
        ASSERT_EQ(VR_set_int_param_by_name(vc, "linsolver", c.linsolver), 0);
        mumpsSymInjectFault(c.job, c.status);
        NlpBinding b;
        const Solution s = solve(p, b);
        mumpsSymInjectFault(0, 0);
        const std::string text = take();
        EXPECT_EQ(s.rc, c.rc) << text;
        EXPECT_TRUE(has(text, c.message)) << text;
        // The solve released the solvers' handles on its way out.
        EXPECT_EQ(mumpsSymLiveInstances(), 0);
    }
}

TEST_F(InteriorSolve, LimitsEndWithTheirCodes)
{
    struct Case {
        const char *what;
        const char *option;
        int value;
        NlpProblem (*make)();
        int feasible, infeasible;
        const char *exitFeasible, *exitInfeasible;
    };
    const Case cases[] = {
        {"maxit", "maxit", 3, vrtest::hs071, VR_RC_ITER_LIMIT_FEAS, VR_RC_ITER_LIMIT_INFEAS,
         "EXIT: Iteration limit reached. Current point is feasible.\n",
         "EXIT: Iteration limit reached. Current point is infeasible.\n"},
        {"maxfevals", "maxfevals", 4, vrtest::hs071, VR_RC_FEVAL_LIMIT_FEAS, VR_RC_FEVAL_LIMIT_INFEAS,
         "EXIT: Function evaluation limit reached. Current point is feasible.\n",
         "EXIT: Function evaluation limit reached. Current point is infeasible.\n"},
    };
    for (const Case &c : cases) {
        fresh();
        ASSERT_EQ(VR_set_int_param_by_name(vc, c.option, c.value), 0);
        NlpBinding b;
        const NlpProblem p = c.make();
        const Solution s = solve(p, b);
        const std::string text = take();
        ASSERT_TRUE(s.rc == c.feasible || s.rc == c.infeasible) << c.what << " " << s.rc << "\n" << text;
        EXPECT_TRUE(has(text, s.rc == c.feasible ? c.exitFeasible : c.exitInfeasible)) << c.what << "\n" << text;
        if (std::string(c.option) == "maxit") {
            EXPECT_EQ(s.iters, 3);
        }
    }
}

TEST_F(InteriorSolve, ObjectiveTargetGivesTheSatisfactoryExit)
{
    // HS076 starts feasible at objective -1.25; the target -4.5 lies above
    // the optimum -4.6818, so a feasible iterate reaches it first.
    ASSERT_EQ(VR_set_double_param_by_name(vc, "fstopval", -4.5), 0);
    NlpBinding b;
    const NlpProblem p = vrtest::hs076();
    const Solution s = solve(p, b);
    const std::string text = take();
    EXPECT_EQ(s.rc, 0) << text;
    EXPECT_TRUE(has(text, "EXIT: Satisfactory solution found.\n")) << text;
    EXPECT_LE(s.obj, -4.5);
    EXPECT_GT(s.obj, p.fStar + 1e-6);
}

TEST_F(InteriorSolve, UndefinedTrialPointShortensTheStep)
{
    // The first evaluation after the start answers "undefined": the trial
    // point of the first step.
    int calls = 0, refused = 0;
    NlpBinding b;
    b.hooks.beforeFC = [&](const double *) {
        ++calls;
        if (calls == 2) {
            ++refused;
            return VR_RC_EVAL_ERR;
        }
        return 0;
    };
    const NlpProblem p = vrtest::hs071();
    const Solution s = solve(p, b);
    const std::string text = take();
    EXPECT_EQ(refused, 1);
    EXPECT_EQ(s.rc, 0) << text;
    EXPECT_LE(relErr(s.obj, p.fStar), 1e-6);
}

TEST_F(InteriorSolve, PresolveOnAndOffGiveTheSameSolution)
{
    std::vector<Solution> runs;
    for (int presolve : {1, 0}) {
        fresh();
        ASSERT_EQ(VR_set_int_param_by_name(vc, "presolve", presolve), 0);
        NlpBinding b;
        const NlpProblem p = vrtest::hs076();
        runs.push_back(solve(p, b));
        EXPECT_EQ(runs.back().rc, 0) << "presolve " << presolve << "\n" << take();
    }
    for (size_t j = 0; j < runs[0].x.size(); ++j) EXPECT_NEAR(runs[0].x[j], runs[1].x[j], 1e-6) << j;
    for (size_t j = 0; j < runs[0].lambda.size(); ++j) EXPECT_NEAR(runs[0].lambda[j], runs[1].lambda[j], 1e-5) << j;
}

TEST_F(InteriorSolve, IterationLinesFollowTheOutputLevel)
{
    for (int lev : {2, 3}) {
        fresh();
        ASSERT_EQ(VR_set_int_param_by_name(vc, "outlev", lev), 0);
        NlpBinding b;
        const NlpProblem p = vrtest::hs071();
        const Solution s = solve(p, b);
        const std::string text = take();
        ASSERT_EQ(s.rc, 0) << text;
        // A row starts with the iteration count right-aligned in 8 columns.
        char row[16];
        std::snprintf(row, sizeof row, "\n%8d  ", s.iters);
        EXPECT_TRUE(has(text, row)) << lev << "\n" << text;
        std::snprintf(row, sizeof row, "\n%8d  ", 1);
        EXPECT_EQ(has(text, row), lev >= 3) << lev << "\n" << text;
    }
}

}  // namespace
