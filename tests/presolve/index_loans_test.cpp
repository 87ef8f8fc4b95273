// When an analysis keeps every variable, row and nonzero in place, the
// presolved Jacobian's and Hessian's index arrays are the instance's own
// blocks, not copies, and so are the working bounds while they are the
// user's and nothing in the solve rewrites them. These tests hold the rule of that loan: the presolve
// never frees a borrowed block (the sanitiser build sees a double free), an
// edit between solves is seen by the next solve, and a solve that keeps an
// earlier analysis points the loans at the instance's current blocks.
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "core/context.h"
#include "presolve/presolve_driver.h"
#include "presolve/presolve_loans.h"
#include "solve/autoopt.h"
#include "presolve_fixture.h"
#include "vorano.h"

namespace {

constexpr double kInf = 1e20;

bool jacobianBorrowed(const VR_context *vc)
{
    return vc->pre_jac_index_vars == vc->jac_index_vars && vc->pre_jac_index_cons == vc->jac_index_cons;
}

bool hessianBorrowed(const VR_context *vc)
{
    return vc->pre_hess_index_vars1 == vc->hess_index_vars2 && vc->pre_hess_index_vars2 == vc->hess_index_vars1;
}

// A silent instance that solves by the direct interior point.
VR_context *quietDirectInstance(int presolve)
{
    VR_context *vc = nullptr;
    if (VR_new(&vc) != 0 || VR_set_int_param(vc, VR_PARAM_OUTLEV, VR_OUTLEV_NONE) != 0 ||
        VR_set_int_param(vc, VR_PARAM_ALGORITHM, VR_ALG_BAR_DIRECT) != 0 ||
        VR_set_int_param(vc, VR_PARAM_PRESOLVE, presolve) != 0)
        VR_free(&vc);
    return vc;
}

bool tightBorrowed(const VR_context *vc)
{
    const bool same = vc->app_xLoTight == vc->app_xLoBnds && vc->app_xUpTight == vc->app_xUpBnds;
    EXPECT_EQ(same, (vc->pre_index_loans & PRE_LOAN_TIGHT) != 0);
    return same;
}

class IndexLoanTest : public pstest::PresolveTest {
protected:
    // x >= 0; c0: x0 + x1 + x2 >= 1, c1: x0 + 2 x1 + 3 x2 >= 2; Hessian
    // entries (0,0), (1,1), (1,2) by the second index.
    void definePlain()
    {
        define({{0, 0, 0},
                {kInf, kInf, kInf},
                {1, 2},
                {kInf, kInf},
                {{0, 0, 1}, {0, 1, 1}, {0, 2, 1}, {1, 0, 1}, {1, 1, 2}, {1, 2, 3}},
                0});
        vc->hess_nnz = 3;
        vc->hess_index_vars1 = pstest::instanceArray(vc, std::vector<int32_t>{0, 1, 1});
        vc->hess_index_vars2 = pstest::instanceArray(vc, std::vector<int32_t>{0, 1, 2});
        vc->hess_values = pstest::instanceArray(vc, std::vector<double>{1, 2, 3});
        vc->opt.presolve = VR_PRESOLVE_NO;
    }
    // As a preparation between two solves: the instance's index blocks are
    // replaced by fresh ones with the given entries.
    void replaceBlocks(const std::vector<int32_t> &jacVars, const std::vector<int32_t> &jacCons,
                       const std::vector<int32_t> &hess1, const std::vector<int32_t> &hess2)
    {
        vrn_free(reinterpret_cast<void **>(&vc->jac_index_vars));
        vrn_free(reinterpret_cast<void **>(&vc->jac_index_cons));
        vrn_free(reinterpret_cast<void **>(&vc->hess_index_vars1));
        vrn_free(reinterpret_cast<void **>(&vc->hess_index_vars2));
        vc->jac_index_vars = pstest::instanceArray(vc, jacVars);
        vc->jac_index_cons = pstest::instanceArray(vc, jacCons);
        vc->hess_index_vars1 = pstest::instanceArray(vc, hess1);
        vc->hess_index_vars2 = pstest::instanceArray(vc, hess2);
        vc->jac_nnz = static_cast<int64_t>(jacVars.size());
        vc->hess_nnz = static_cast<int64_t>(hess1.size());
    }
};

TEST_F(IndexLoanTest, AnUntouchedAnalysisBorrowsAndAnyChangeMakesCopies)
{
    definePlain();
    ASSERT_EQ(presolveAnalyze(vc), 1);
    EXPECT_TRUE(jacobianBorrowed(vc));
    EXPECT_TRUE(hessianBorrowed(vc));
    // Nothing narrows the tightest bounds either.
    EXPECT_EQ(vc->pre_index_loans, PRE_LOAN_JACOBIAN | PRE_LOAN_HESSIAN | PRE_LOAN_BOUNDS | PRE_LOAN_TIGHT);
    EXPECT_TRUE(tightBorrowed(vc));
    ASSERT_EQ(vc->pre_jac_nnz, 6);
    ASSERT_EQ(vc->pre_hess_nnz, 3);

    // A range row is split: its second row's nonzeros follow the kept ones,
    // so the Jacobian is the presolve's own; the Hessian stays borrowed.
    struct Case {
        const char *name;
        std::vector<double> cUp;
        std::vector<int32_t> hess1, hess2;
        bool jacobian, hessian;
    };
    const std::vector<Case> cases = {
        {"range row", {4, kInf}, {0, 1, 1}, {0, 1, 2}, false, true},
        // The second indices decrease: the presolve groups them itself.
        {"out of order", {kInf, kInf}, {1, 0, 1}, {2, 0, 1}, true, false},
        // The whole triangle of the three variables is a dense Hessian.
        {"full triangle", {kInf, kInf}, {0, 0, 1, 0, 1, 2}, {0, 1, 1, 2, 2, 2}, true, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        renew();
        define({{0, 0, 0},
                {kInf, kInf, kInf},
                {1, 2},
                c.cUp,
                {{0, 0, 1}, {0, 1, 1}, {0, 2, 1}, {1, 0, 1}, {1, 1, 2}, {1, 2, 3}},
                0});
        vc->hess_nnz = static_cast<int64_t>(c.hess1.size());
        vc->hess_index_vars1 = pstest::instanceArray(vc, c.hess1);
        vc->hess_index_vars2 = pstest::instanceArray(vc, c.hess2);
        vc->hess_values = pstest::instanceArray(vc, std::vector<double>(c.hess1.size(), 1.0));
        vc->opt.presolve = VR_PRESOLVE_NO;
        ASSERT_EQ(presolveAnalyze(vc), 1);
        EXPECT_EQ(jacobianBorrowed(vc), c.jacobian);
        EXPECT_EQ(hessianBorrowed(vc), c.hessian);
        // Grouped by the second index either way: (0,0) (0,1) (1,1) | ...
        std::vector<int32_t> first(vc->pre_hess_index_vars1, vc->pre_hess_index_vars1 + vc->pre_hess_nnz);
        EXPECT_TRUE(std::is_sorted(first.begin(), first.end()));
        if (!c.jacobian) {
            ASSERT_EQ(vc->pre_jac_nnz, 9);  // 6 kept and the 3 of the second row
            EXPECT_EQ(std::vector<int32_t>(vc->pre_jac_index_cons, vc->pre_jac_index_cons + 9),
                      (std::vector<int32_t>{0, 0, 0, 1, 1, 1, 2, 2, 2}));
        }
    }
}

bool boundsBorrowed(const VR_context *vc)
{
    return vc->pre_var_lobnds == vc->app_xLoBnds && vc->pre_var_upbnds == vc->app_xUpBnds;
}

TEST_F(IndexLoanTest, WorkingBoundsAreTheUsersOnlyWhileNothingNarrowsOrRewritesThem)
{
    definePlain();
    ASSERT_EQ(presolveAnalyze(vc), 1);
    EXPECT_TRUE(boundsBorrowed(vc));
    EXPECT_EQ(vc->pre_index_loans & PRE_LOAN_BOUNDS, PRE_LOAN_BOUNDS);

    // c0: x0 >= 1 alone in its row becomes the bound x0 >= 1 (row removed);
    // a quadratic row may become a cone, whose set-up rewrites the bounds;
    // variable scaling divides them in place.
    struct Case {
        const char *name;
        int32_t presolve;
        bool quadraticRow, scaled;
        double lo0;
    };
    const Case cases[] = {
        {"narrowed", VR_PRESOLVE_YES, false, false, 1.0},
        {"quadratic row", VR_PRESOLVE_NO, true, false, 0.0},
        {"scaled", VR_PRESOLVE_NO, false, true, 0.0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        renew();
        const Problem p{{0, 0}, {kInf, kInf}, {1, 1}, {kInf, kInf}, {{0, 0, 1}, {1, 0, 1}, {1, 1, 1}}, 0};
        define(p);
        if (c.quadraticRow) vc->con_types[1] = VR_CONTYPE_QUADRATIC;
        if (c.scaled) {
            vc->opt.scale = VR_SCALE_USER_INTERNAL;
            vc->var_scale_factors = pstest::instanceArray(vc, std::vector<double>{2, 4});
        }
        vc->opt.presolve = c.presolve;
        if (c.presolve != VR_PRESOLVE_NO) initializeAutoPresolveOptions(vc);
        ASSERT_EQ(presolveAnalyze(vc), 1);
        EXPECT_FALSE(boundsBorrowed(vc));
        EXPECT_EQ(vc->pre_index_loans & PRE_LOAN_BOUNDS, 0);
        ASSERT_NE(vc->pre_var_lobnds, nullptr);
        ASSERT_GE(vc->var_pre_index[0], 0);
        EXPECT_EQ(vc->pre_var_lobnds[vc->var_pre_index[0]], c.lo0);
        EXPECT_EQ(vc->app_xLoBnds[0], 0.0);  // the user's own stays
    }
}

// A later solve that keeps the analysis (warm-start mode 2, or nothing
// changed) does not analyse again; a preparation in between may have
// replaced the instance's blocks. The loans then point at the new blocks, or,
// where the sizes no longer match, become copies of their own.
TEST_F(IndexLoanTest, AKeptAnalysisPointsItsLoansAtTheInstancesCurrentBlocks)
{
    definePlain();
    ASSERT_EQ(presolveAnalyze(vc), 1);
    ASSERT_EQ(vc->pre_index_loans, PRE_LOAN_JACOBIAN | PRE_LOAN_HESSIAN | PRE_LOAN_BOUNDS | PRE_LOAN_TIGHT);
    const std::vector<int32_t> vars{0, 1, 2, 0, 1, 2}, cons{0, 0, 0, 1, 1, 1};
    replaceBlocks(vars, cons, {0, 1, 1}, {0, 1, 2});
    ASSERT_EQ(presolveAnalyze(vc), 1);  // presolve_done: the analysis is kept
    EXPECT_TRUE(jacobianBorrowed(vc));
    EXPECT_TRUE(hessianBorrowed(vc));

    vc->warm_start_mode = 2;
    vc->problem_loaded = 0;
    replaceBlocks(vars, cons, {0, 1}, {0, 1});  // one Hessian entry fewer
    ASSERT_EQ(presolveAnalyze(vc), 1);
    EXPECT_TRUE(jacobianBorrowed(vc));
    EXPECT_EQ(vc->pre_index_loans, PRE_LOAN_JACOBIAN | PRE_LOAN_BOUNDS | PRE_LOAN_TIGHT);
    ASSERT_NE(vc->pre_hess_index_vars1, nullptr);
    EXPECT_NE(vc->pre_hess_index_vars1, vc->hess_index_vars2);
    EXPECT_EQ(vc->pre_hess_index_vars1[1], 1);
    EXPECT_EQ(vc->pre_hess_index_vars2[1], 1);
    // The instance frees its blocks, the presolve its copies: the sanitiser
    // build sees each block freed once (TearDown).
}

// Through the public calls: min x0 + x0^2 + x1 + x2, x >= 0, with
//   c0: x0 + 2 x2 >= 2,  c1: 3 x2 - x0 >= 0,  c2: 4 x1 >= 4,
// optimum x = (0, 1, 1), objective 2 (x1 = 1 from c2; each unit of x2 below
// 1 needs 2 units of x0). With c2 then 4 x1 + x2 >= 4: x = (0, 0.75, 1),
// objective 1.75. Without the presolve nothing is removed and the index
// arrays are borrowed; with it c2 becomes a bound and they are copies.
// With variable scaling the working bounds are scaled in place (x1 <= 0.5
// by the factor 0.5 reads 1): the user's must stay as given.
// The tightest bounds are the user's after an analysis that narrows none
// (without the presolve), not in warm-start mode 2, which keeps its own, and
// a later solve sees the bounds edited since.
TEST(IndexLoanSolve, ReSolvesEditsAndWarmStartsSeeTheModelAndReleaseOnce)
{
    struct Case {
        int presolve;
        bool scaled;
    };
    for (const Case c : {Case{VR_PRESOLVE_NO, false}, Case{VR_PRESOLVE_YES, false}, Case{VR_PRESOLVE_NO, true}}) {
        const int presolve = c.presolve;
        SCOPED_TRACE(presolve);
        SCOPED_TRACE(c.scaled);
        VR_context *vc = quietDirectInstance(presolve);
        ASSERT_NE(vc, nullptr);
        ASSERT_EQ(VR_add_vars(vc, 3, nullptr), 0);
        ASSERT_EQ(VR_add_cons(vc, 3, nullptr), 0);
        const double zero[] = {0.0, 0.0, 0.0}, lo[] = {2.0, 0.0, 4.0};
        ASSERT_EQ(VR_set_var_lobnds_all(vc, zero), 0);
        ASSERT_EQ(VR_set_con_lobnds_all(vc, lo), 0);
        const int cons[] = {0, 0, 1, 1, 2}, vars[] = {0, 2, 0, 2, 1};
        const double coefs[] = {1.0, 2.0, -1.0, 3.0, 4.0};
        ASSERT_EQ(VR_add_con_linear_struct(vc, 5, cons, vars, coefs), 0);
        const int ov[] = {0, 1, 2};
        const double oc[] = {1.0, 1.0, 1.0};
        ASSERT_EQ(VR_add_obj_linear_struct(vc, 3, ov, oc), 0);
        ASSERT_EQ(VR_add_obj_quadratic_term(vc, 0, 0, 2.0), 0);
        if (c.scaled) {
            const double factors[] = {2.0, 0.5, 4.0}, centres[] = {0.0, 0.0, 0.0};
            ASSERT_EQ(VR_set_var_scalings_all(vc, factors, centres), 0);
            ASSERT_EQ(VR_set_int_param(vc, VR_PARAM_SCALE, VR_SCALE_USER_INTERNAL), 0);
        }
        // The scaled problem meets the default tolerances a little farther
        // from the optimum.
        const double tol = c.scaled ? 1e-5 : 1e-6;
        auto solved = [&](double want, const std::vector<double> &xWant) {
            ASSERT_EQ(VR_solve(vc), 0);
            double obj = 0.0;
            ASSERT_EQ(VR_get_obj_value(vc, &obj), 0);
            EXPECT_NEAR(obj, want, tol);
            std::vector<double> x(3);
            ASSERT_EQ(VR_get_var_primal_values_all(vc, x.data()), 0);
            for (int j = 0; j < 3; ++j) EXPECT_NEAR(x[j], xWant[j], tol) << j;
        };
        solved(2.0, {0, 1, 1});
        const bool borrowed = presolve == VR_PRESOLVE_NO;
        EXPECT_EQ(jacobianBorrowed(vc), borrowed);
        EXPECT_EQ(hessianBorrowed(vc), borrowed);
        EXPECT_EQ(boundsBorrowed(vc), borrowed && !c.scaled);
        EXPECT_EQ(tightBorrowed(vc), borrowed);
        if (!borrowed) {
            EXPECT_EQ(vc->app_xLoTight[1], 1.0);  // c2 made the bound x1 >= 1
        }
        solved(2.0, {0, 1, 1});
        ASSERT_EQ(VR_add_con_linear_term(vc, 2, 2, 1.0), 0);
        solved(1.75, {0, 0.75, 1});
        VRN_setWarmStart(vc, 2);
        solved(1.75, {0, 0.75, 1});
        EXPECT_FALSE(tightBorrowed(vc));
        const double up[] = {kInf, 0.5, kInf};  // x1 <= 0.5: x2 = 2, x0 = 0, objective 2.5
        ASSERT_EQ(VR_set_var_upbnds_all(vc, up), 0);
        VRN_setWarmStart(vc, 1);
        solved(2.5, {0, 0.5, 2});
        if (borrowed) {
            EXPECT_TRUE(tightBorrowed(vc));
        }
        solved(2.5, {0, 0.5, 2});
        std::vector<double> upNow(3);
        ASSERT_EQ(VR_get_var_upbnds_all(vc, upNow.data()), 0);
        EXPECT_EQ(upNow[1], 0.5);
        VR_free(&vc);
    }
}

// min x0 + x1, x >= 0, with the one row a x0 + x1 >= a: the optimum 1 at
// x = (1, 0) for a = 1000 (either end of the segment for a = 1). The rows'
// bounds are the user's blocks once their one scaling leaves them as they
// are: with unit row factors (a = 1) or no scaling. With a = 1000 the row's
// factor 100 / 1000 scales them, which must land in copies and leave the
// user's bound as given. A later solve that keeps the analysis (warm-start
// mode 2) starts from copies of its own.
TEST(IndexLoanSolve, RowBoundsAreTheUsersOnlyWhileTheirScalingLeavesThemAsTheyAre)
{
    struct Case {
        double a;
        int scale;
        bool borrowed;
    };
    for (const Case c : {Case{1.0, VR_SCALE_INTERNAL, true}, Case{1000.0, VR_SCALE_INTERNAL, false},
                         Case{1000.0, VR_SCALE_NEVER, true}}) {
        SCOPED_TRACE(c.a);
        SCOPED_TRACE(c.scale);
        VR_context *vc = quietDirectInstance(VR_PRESOLVE_NO);
        ASSERT_NE(vc, nullptr);
        ASSERT_EQ(VR_set_int_param(vc, VR_PARAM_SCALE, c.scale), 0);
        ASSERT_EQ(VR_add_vars(vc, 2, nullptr), 0);
        ASSERT_EQ(VR_add_cons(vc, 1, nullptr), 0);
        const double zero[] = {0.0, 0.0}, lo[] = {c.a};
        ASSERT_EQ(VR_set_var_lobnds_all(vc, zero), 0);
        ASSERT_EQ(VR_set_con_lobnds_all(vc, lo), 0);
        const int cons[] = {0, 0}, vars[] = {0, 1};
        const double coefs[] = {c.a, 1.0};
        ASSERT_EQ(VR_add_con_linear_struct(vc, 2, cons, vars, coefs), 0);
        const int ov[] = {0, 1};
        const double oc[] = {1.0, 1.0};
        ASSERT_EQ(VR_add_obj_linear_struct(vc, 2, ov, oc), 0);
        auto solved = [&] {
            ASSERT_EQ(VR_solve(vc), 0);
            double obj = 0.0;
            ASSERT_EQ(VR_get_obj_value(vc, &obj), 0);
            EXPECT_NEAR(obj, 1.0, 1e-6);
            double given = 0.0;
            ASSERT_EQ(VR_get_con_lobnds_all(vc, &given), 0);
            EXPECT_EQ(given, c.a);
        };
        solved();
        const bool same = vc->pre_con_lobnds == vc->con_lobnds && vc->pre_con_upbnds == vc->con_upbnds;
        EXPECT_EQ(same, c.borrowed);
        EXPECT_EQ((vc->pre_index_loans & PRE_LOAN_CON_BOUNDS) != 0, c.borrowed);
        if (!c.borrowed) {
            ASSERT_NE(vc->pre_con_lobnds, nullptr);
            EXPECT_EQ(vc->pre_con_lobnds[0], 100.0);  // 1000 scaled by 0.1
        }
        solved();
        VRN_setWarmStart(vc, 2);
        solved();
        VR_free(&vc);
    }
}

}  // namespace
