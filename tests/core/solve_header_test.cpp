/*
 * Checks the text printed around a solve and the counters behind it: the banner, the problem
 * table, the iteration header and rows, the closing hints and the build line. Bounds and
 * constraint types are first counted from plain VrnProblemView data. The same kind of view then
 * goes through printHeadFor, which stores the counters in the instance before it decides whether
 * to print. Printed text gathers in out.messages and is read with out.all(), so a test that prints
 * repeatedly has to clear it to see one call alone. The hint tests start from a state that prints
 * no hint and change only what one condition needs.
 */
#include <gtest/gtest.h>

#include <sys/time.h>

#include <cstdarg>
#include <cstdio>
#include <string>

#include "core/solve_header.h"
#include "core/timers.h"
#include "core_fixture.h"

#include "common/formatted.h"

namespace {

using vrtest::formatted;

// Equal to the bndrange set in the fixture. A bound exactly at that limit already counts as
// infinite.
constexpr double kInf = 1e20;
constexpr double kHuge = 1.7976931348623157e308;

// A mixed problem with every variable and constraint kind, worked by hand:
//   variables: free, fixed, below only, above only (twice: one with the
//   largest double as lower bound), binary in [0,1], integer in [0,10],
//   [1, 1+1e-16] (equal within 2^-51: fixed), [1, 1+1e-15] (two bounds);
//   constraints: linear =, linear >=, linear range, quadratic =, quadratic
//   range, quadratic <=, general =, conic <=, general range, constant free.
struct MixedProblem {
    // The three variable arrays are read by column: index 4 is the binary [0,1] with type 2, and
    // index 5 the integer [0,10] with type 1.
    double varLo[9] = {-kInf, 3, 0, -kInf, 0, 0, -kHuge, 1, 1};
    // Doubles just above 1 are 2^-52 apart, about 2.2e-16. So 1 + 1e-16 rounds to exactly 1, while
    // 1 + 1e-15 rounds to five steps above 1, more than the two steps of 2^-51 that still count as
    // equal.
    double varUp[9] = {kInf, 3, kInf, 5, 1, 10, 2, 1 + 1e-16, 1 + 1e-15};
    int32_t varTypes[9] = {0, 0, 0, 0, 2, 1, 0, 0, 0};
    double conLo[10] = {5, 0, 0, 5, 0, -kInf, 1, -kInf, -2, -kInf};
    double conUp[10] = {5, kInf, 1, 5, 1, 3, 1, 0, 2, kInf};
    // Types as used here: 1 linear, 2 quadratic, 0 general, 3 conic, -1 constant. Equality and
    // range are not part of the type; they follow from the two bounds.
    int32_t conTypes[10] = {1, 1, 1, 2, 2, 2, 0, 3, 0, -1};

    VrnProblemView view() const
    {
        // The view only borrows the arrays, so the MixedProblem has to outlive it. Zero
        // initialisation leaves var_removed null and the residual and complementarity counts at
        // zero.
        VrnProblemView v{};
        v.num_vars = 9;
        v.var_lo = varLo;
        v.var_up = varUp;
        v.var_types = varTypes;
        v.num_cons = 10;
        v.con_lo = conLo;
        v.con_up = conUp;
        v.con_types = conTypes;
        v.obj_type = 2;
        v.jac_nnz = 17;
        v.hess_nnz = 4;
        return v;
    }
};

class SolveHeaderTest : public InstanceTest {
protected:
    void SetUp() override
    {
        InstanceTest::SetUp();
        vc->opt.outlev = 2;
        vc->opt.bndrange = 1e20;
        // Presolve is off by default, so the table has a single column unless a test asks for the
        // second one.
        vc->opt.presolve = 0;
        vc->opt.scale = 0;
    }
};

}  // namespace

TEST(ProblemCounts, MixedProblemByKind)
{
    MixedProblem p;
    VrnProblemSummary s{};
    vrnCountProblem(p.view(), 1e20, true, &s);
    // The five bound kinds exclude each other and cover all nine variables: 1 + 2 + 1 + 2 + 3. The
    // binary and integer counts below overlap them, since both of those variables are also among
    // the three with two bounds.
    EXPECT_EQ(s.num_vars_free, 1);
    EXPECT_EQ(s.num_vars_fixed, 2);
    EXPECT_EQ(s.num_vars_lo_only, 1);
    EXPECT_EQ(s.num_vars_up_only, 2);
    EXPECT_EQ(s.num_vars_lo_up, 3);
    EXPECT_EQ(s.num_bin_vars, 1);
    EXPECT_EQ(s.num_int_vars, 1);
    EXPECT_EQ(s.num_lin_eq, 1);
    // Despite its name, this matches the inequalities that are neither quadratic nor general:
    // linear >=, linear range and the constant free row.
    EXPECT_EQ(s.num_var_kinds_a, 3);
    EXPECT_EQ(s.num_quad_eq, 1);
    EXPECT_EQ(s.num_quad_ineq, 2);
    EXPECT_EQ(s.num_gen_eq, 1);
    // The conic row counts as general here, next to the general range.
    EXPECT_EQ(s.num_gen_ineq, 2);
    EXPECT_EQ(s.num_nl_eq, 2);
    EXPECT_EQ(s.num_nl_ineq, 4);
    // Every row is an equality or an inequality: 3 equalities, these 3 + 4 inequalities, 10 rows
    // in all.
    EXPECT_EQ(s.num_eq_cons, 3);
    // Ranged rows have two finite, different bounds: one linear, one quadratic and one general.
    // They are also part of the inequality counts, not a separate group.
    EXPECT_EQ(s.num_ranged_cons, 3);
    EXPECT_EQ(s.num_nl_ranged_cons, 2);
    EXPECT_EQ(s.num_quad_ranged, 1);
    EXPECT_EQ(s.num_gen_ranged, 1);
}

TEST(ProblemCounts, BoundRangeOptionDecidesFiniteness)
{
    // With bndrange 10 the bound 10 counts as infinite.
    const double lo[2] = {0, -10};
    // The first variable keeps only its lower bound, because 10 reaches the limit. The second
    // keeps only its upper bound, because -10 reaches it and 9.5 does not.
    const double up[2] = {10, 9.5};
    VrnProblemView v{};
    v.num_vars = 2;
    v.var_lo = lo;
    v.var_up = up;
    VrnProblemSummary s{};
    vrnCountProblem(v, 10.0, false, &s);
    EXPECT_EQ(s.num_vars_lo_only, 1);
    EXPECT_EQ(s.num_vars_up_only, 1);
    // Without countIntegers nothing is counted as integer.
    EXPECT_EQ(s.num_int_vars + s.num_bin_vars, 0);
}

TEST_F(SolveHeaderTest, TableOfAMixedProblemWithoutPresolvedColumn)
{
    MixedProblem p;
    vc->is_mip = 1;
    vc->obj_goal = 1;
    // The second view describes the solver's problem. It can stay empty here because no presolved
    // column is printed.
    printHeadFor(vc, p.view(), VrnProblemView{});
    // The whole text is compared, so the order of the lines and their widths are fixed too. The
    // view has no complementarities, and the table then has no line for them.
    std::string expected = "\nProblem Characteristics\n-----------------------\n";
    expected += "Objective goal:  Maximize\nObjective type:  quadratic\n";
    expected += formatted("Number of variables:                       %12d\n", 9);
    expected += formatted("    bounded below only:                    %12d\n", 1);
    expected += formatted("    bounded above only:                    %12d\n", 2);
    expected += formatted("    bounded below and above:               %12d\n", 3);
    expected += formatted("    fixed:                                 %12d\n", 2);
    expected += formatted("    free:                                  %12d\n", 1);
    expected += formatted("Number of binary variables:                %12d\n", 1);
    expected += formatted("Number of integer variables:               %12d\n", 1);
    expected += formatted("Number of constraints:                     %12d\n", 10);
    expected += formatted("    linear equalities:                     %12d\n", 1);
    expected += formatted("    quadratic equalities:                  %12d\n", 1);
    expected += formatted("    gen. nonlinear equalities:             %12d\n", 1);
    // One-sided rows are the inequalities less the ranged ones: linear 3 - 1 = 2, and below
    // quadratic 2 - 1 = 1 and general 2 - 1 = 1.
    expected += formatted("    linear one-sided inequalities:         %12d\n", 2);
    expected += formatted("    quadratic one-sided inequalities:      %12d\n", 1);
    expected += formatted("    gen. nonlinear one-sided inequalities: %12d\n", 1);
    expected += formatted("    linear two-sided inequalities:         %12d\n", 1);
    expected += formatted("    quadratic two-sided inequalities:      %12d\n", 1);
    expected += formatted("    gen. nonlinear two-sided inequalities: %12d\n", 1);
    expected += formatted("Number of nonzeros in Jacobian:            %12lld\n", 17LL);
    expected += formatted("Number of nonzeros in Hessian:             %12lld\n", 4LL);
    EXPECT_EQ(out.all(), expected);
    // The counters land in the instance for the solve reports.
    EXPECT_EQ(vc->num_vars_fixed, 2);
    EXPECT_EQ(vc->num_var_kinds_a, 3);
    EXPECT_EQ(vc->num_nl_ranged_cons, 2);
    EXPECT_EQ(vc->num_bin_vars, 1);
    EXPECT_EQ(vc->num_int_vars, 1);
}

TEST_F(SolveHeaderTest, PresolvedColumnCountsTheSolverProblemAndKeptIntegers)
{
    MixedProblem p;
    vc->is_mip = 1;
    vc->opt.presolve = 1;
    vc->opt.mip_method = 1;
    // The presolve removed the binary variable and kept the integer one.
    int32_t removed[9] = {0, 1, 0, 0, 1, 0, 0, 0, 0};
    VrnProblemView user = p.view();
    // The solver view carries no variable types, so the integers left after presolve have to be
    // found here, from the user's types and these removal marks. Index 4 is marked and index 5 is
    // not, which gives 0 binary and 1 integer in the second column.
    user.var_removed = removed;
    user.num_compcons = 0;
    // One variable bounded below and one free, the 1 and 1 expected in the second column.
    const double lo[2] = {0, -kInf};
    const double up[2] = {kInf, kInf};
    const double clo[1] = {1};
    const double cup[1] = {1};
    const int32_t ctypes[1] = {1};
    VrnProblemView solver{};
    solver.num_vars = 2;
    solver.var_lo = lo;
    solver.var_up = up;
    solver.num_cons = 1;
    solver.con_lo = clo;
    solver.con_up = cup;
    solver.con_types = ctypes;
    solver.num_compcons = 1;  // shows the complementarity line
    solver.jac_nnz = 2;
    solver.hess_nnz = 1;
    printHeadFor(vc, user, solver);
    const std::string text = out.all();
    EXPECT_NE(text.find("Problem Characteristics                                 (   Presolved)\n"), std::string::npos);
    EXPECT_NE(text.find(formatted("Number of variables:                       %12d (%12d)\n", 9, 2)), std::string::npos);
    EXPECT_NE(text.find(formatted("    bounded below only:                    %12d (%12d)\n", 1, 1)), std::string::npos);
    EXPECT_NE(text.find(formatted("    free:                                  %12d (%12d)\n", 1, 1)), std::string::npos);
    EXPECT_NE(text.find(formatted("Number of binary variables:                %12d (%12d)\n", 1, 0)), std::string::npos);
    EXPECT_NE(text.find(formatted("Number of integer variables:               %12d (%12d)\n", 1, 1)), std::string::npos);
    EXPECT_NE(text.find(formatted("    linear equalities:                     %12d (%12d)\n", 1, 1)), std::string::npos);
    EXPECT_NE(text.find(formatted("Number of complementarities:               %12d (%12d)\n", 0, 1)), std::string::npos);
    EXPECT_NE(text.find(formatted("Number of nonzeros in Hessian:             %12lld (%12lld)\n", 4LL, 1LL)),
              std::string::npos);
}

TEST_F(SolveHeaderTest, PresolvedColumnOnlyForTheMethodsThatPresolve)
{
    MixedProblem p;
    vc->opt.presolve = 1;
    struct Case {
        int isMip, mipMethod;
        // The column depends on mip_method only for mixed-integer problems, where methods 1 and 3
        // show it. The first case has method 2 and still shows it because is_mip is 0.
        bool column;
    } cases[] = {{0, 2, true}, {1, 1, true}, {1, 3, true}, {1, 2, false}, {1, 0, false}};
    for (const Case &c : cases) {
        out.messages.clear();
        vc->is_mip = c.isMip;
        vc->opt.mip_method = c.mipMethod;
        printHeadFor(vc, p.view(), VrnProblemView{});
        EXPECT_EQ(out.all().find("(   Presolved)") != std::string::npos, c.column)
            << "is_mip " << c.isMip << " mip_method " << c.mipMethod;
    }
}

TEST_F(SolveHeaderTest, SilentRunsStillRefreshTheCounters)
{
    MixedProblem p;
    // A stale value that the counting must overwrite even though nothing is printed.
    vc->num_vars_free = 77;
    vc->opt.outlev = 0;
    printHeadFor(vc, p.view(), VrnProblemView{});
    EXPECT_EQ(out.all(), "");
    EXPECT_EQ(vc->num_vars_free, 1);

    vc->opt.outlev = 2;
    // A resolve silences the table although outlev is back at 2; the counters are refreshed all
    // the same.
    vc->is_resolve = 1;
    vc->num_eq_cons = 0;
    printHeadFor(vc, p.view(), VrnProblemView{});
    EXPECT_EQ(out.all(), "");
    EXPECT_EQ(vc->num_eq_cons, 3);
}

TEST_F(SolveHeaderTest, MoreEqualitiesThanVariablesWarning)
{
    const char *warning = "\nWARNING: Problem has more equality constraints than variables.\n";
    struct Case {
        // The equalities are compared with the variables that are not fixed. Three variables with
        // two fixed leave one, so two equalities warn. With one fixed, two remain against two
        // equalities, and a tie does not warn.
        int vars, fixed, equalities;
        bool warns;
    } cases[] = {{2, 0, 3, true}, {3, 2, 2, true}, {3, 1, 2, false}, {3, 0, 3, false}};
    for (const Case &c : cases) {
        double lo[3] = {-kInf, -kInf, -kInf}, up[3] = {kInf, kInf, kInf};
        // Equal bounds make the first c.fixed variables fixed; the others stay free.
        for (int j = 0; j < c.fixed; ++j) lo[j] = up[j] = 1.0;
        // Equal bounds with type 1 make every row a linear equality.
        double clo[3] = {0, 0, 0}, cup[3] = {0, 0, 0};
        int32_t ctypes[3] = {1, 1, 1};
        VrnProblemView v{};
        v.num_vars = c.vars;
        v.var_lo = lo;
        v.var_up = up;
        v.num_cons = c.equalities;
        v.con_lo = clo;
        v.con_up = cup;
        v.con_types = ctypes;
        out.messages.clear();
        printHeadFor(vc, v, VrnProblemView{});
        EXPECT_EQ(out.all().find(warning) != std::string::npos, c.warns)
            << c.vars << " variables, " << c.fixed << " fixed, " << c.equalities << " equalities";
    }
}

TEST_F(SolveHeaderTest, LeastSquaresAndLinearProgramLines)
{
    // The bound arrays stay null although there are two variables, so counting also has to cope
    // with a problem that gives no bounds.
    VrnProblemView v{};
    v.num_vars = 2;
    v.num_rsds = 5;
    v.rsd_jac_nnz = 7;
    v.hess_nnz = 3;
    vc->is_lsq = 1;
    printHeadFor(vc, v, VrnProblemView{});
    std::string text = out.all();
    EXPECT_NE(text.find(formatted("Number of residuals:                       %12d\n", 5)), std::string::npos);
    // The 7 is the residual Jacobian's count; jac_nnz is zero in this view.
    EXPECT_NE(text.find(formatted("Number of nonzeros in Jacobian:            %12lld\n", 7LL)), std::string::npos);
    EXPECT_EQ(text.find("Number of constraints:"), std::string::npos);
    // A linear program without Hessian entries in the solver problem prints zeros.
    vc->is_lsq = 0;
    vc->is_lp = 1;
    out.messages.clear();
    printHeadFor(vc, v, VrnProblemView{});
    // The view still says 3 Hessian entries, so the zero comes from is_lp and the empty solver
    // view.
    EXPECT_NE(out.all().find(formatted("Number of nonzeros in Hessian:             %12d\n", 0)), std::string::npos);
    EXPECT_EQ(out.all().find("Objective type:  constant\n"), std::string::npos);
    // The objective type in the view is 0, which has to read as general and not as constant.
    EXPECT_NE(out.all().find("Objective type:  general\n"), std::string::npos);
}

TEST_F(SolveHeaderTest, HeadReadsTheUserProblemOfTheInstance)
{
    // Here the arrays sit in the instance and printHead has to build the view from them, unlike
    // the tests that pass one in.
    vc->num_vars = 2;
    vc->num_cons = 1;
    vrn_malloc_double(vc, &vc->app_xLoBnds, 2);
    vrn_malloc_double(vc, &vc->app_xUpBnds, 2);
    vrn_malloc_double(vc, &vc->con_lobnds, 1);
    vrn_malloc_double(vc, &vc->con_upbnds, 1);
    vrn_malloc_int(vc, &vc->con_types, 1);
    vc->app_xLoBnds[0] = 0;
    vc->app_xUpBnds[0] = kInf;
    vc->app_xLoBnds[1] = -kInf;
    vc->app_xUpBnds[1] = kInf;
    // Equal bounds and type 2 make the row a quadratic equality.
    vc->con_lobnds[0] = vc->con_upbnds[0] = 4;
    vc->con_types[0] = 2;
    vc->opt.outlev = 0;
    printHead(vc);
    EXPECT_EQ(vc->num_vars_lo_only, 1);
    EXPECT_EQ(vc->num_vars_free, 1);
    EXPECT_EQ(vc->num_quad_eq, 1);
    // The test allocated these arrays itself and releases them while the instance still exists.
    vrn_free_double(&vc->app_xLoBnds);
    vrn_free_double(&vc->app_xUpBnds);
    vrn_free_double(&vc->con_lobnds);
    vrn_free_double(&vc->con_upbnds);
    vrn_free_int(&vc->con_types);
}

TEST_F(SolveHeaderTest, Banner)
{
    printBanner(vc);
    EXPECT_EQ(out.all(),
              "\n=======================================\n"
              "         Pelmora Vorano 14.1.0\n"
              "=======================================\n\n");
}

TEST_F(SolveHeaderTest, IterationHeaderShowsTheUsersObjective)
{
    VrnProblemInfo info{};
    // The printed objective is turned back into the user's: 8.0 divided by the scale 2.0 is 4.0,
    // and the maximisation goal flips the sign to -4.0.
    info.obj_scale = 2.0;
    vc->opt.scale = 1;
    vc->obj_goal = 1;
    vc->num_fc_evals = 3;
    // Level 4 adds the fCount column, which level 2 leaves out below. The starting row ends after
    // the feasibility error, as no step has been taken yet.
    printIterHeadWith(vc, info, 4, 0, 8.0, 0.5);
    EXPECT_EQ(out.all(),
              "\n"
              "  Iter     fCount     Objective      FeasError   OptError    ||Step||    CGits \n"
              "--------  --------  --------------  ----------  ----------  ----------  -------\n" +
                  formatted("%8d  %8d  %14.6e %11.3e\n", 0, 3, -4.0, 0.5));
    out.messages.clear();
    // With scaling off, obj_scale must be ignored although it is still 2.0, so 8.0 is printed as
    // it is.
    vc->opt.scale = 0;
    vc->obj_goal = 0;
    printIterHeadWith(vc, info, 2, 0, 8.0, 0.5);
    EXPECT_EQ(out.all(),
              "\n"
              "  Iter      Objective      FeasError   OptError    ||Step||    CGits \n"
              "--------  --------------  ----------  ----------  ----------  -------\n" +
                  formatted("%8d  %14.6e %11.3e\n", 0, 8.0, 0.5));
}

TEST_F(SolveHeaderTest, IterationRowsByStepCodeAndLevel)
{
    VrnProblemInfo info{};
    info.obj_scale = 1.0;
    // The iteration number and the evaluation count; the short row leaves out the second.
    const uint32_t counts[2] = {7, 12};
    const std::string longRow = formatted("%8u  %8u  %14.6e %11.3e %11.3e %11.3e  %7u\n", 7u, 12u, 1.5, 1e-3, 2e-4, 0.25, 3u);
    const std::string shortRow = formatted("%8u  %14.6e %11.3e %11.3e %11.3e  %7u\n", 7u, 1.5, 1e-3, 2e-4, 0.25, 3u);
    struct Case {
        // Whether a row appears depends on all three numbers together. Step code 2 is tried with
        // four combinations and prints only at level 2 with state 5, while code 3 stays silent
        // even at level 5. The level also picks the row: 4 gives the long one, 2 and 3 the short
        // one.
        int level, stepCode, state;
        std::string expected;
    } cases[] = {
        {4, 1, 4, longRow},  {3, 4, 4, shortRow}, {3, 2, 4, ""},       {2, 2, 4, ""},
        {2, 2, 5, shortRow}, {3, 2, 5, ""},       {5, 3, 5, ""},
    };
    for (const Case &c : cases) {
        out.messages.clear();
        vc->s.eval_state = c.state;
        printIterWith(vc, info, c.level, counts, 3, c.stepCode, 1.5, 1e-3, 2e-4, 0.25);
        EXPECT_EQ(out.all(), c.expected) << "level " << c.level << " step " << c.stepCode << " state " << c.state;
    }
}

// --- Hints ------------------------------------------------------------------

namespace {

struct HintCase {
    const char *name;
    // A plain function pointer suffices because the lambdas capture nothing; all they change comes
    // in through the arguments.
    void (*arrange)(VR_context *vc, VrnProblemInfo &info, int &rc);
    const char *firstLine;  // the hint's first line, or null for no hint
};

// A finished solve that triggers no hint at all.
void quietSolve(VR_context *vc, VrnProblemInfo &info, int &rc)
{
    info = VrnProblemInfo{};
    info.pre_obj_type = 1;
    info.convexity = 1;
    rc = 0;
    // Each of these values keeps one hint silent. A new hint needs its trigger reset here as well,
    // or the cases that expect no text will start to print.
    vc->fd_error_stop = 0;
    vc->ms_stopped_early = 0;
    vc->opt.bar_conic_enable = 0;
    vc->linsolver_used = 6;
    vc->num_vars = 10;
    vc->num_cons = 10;
    vc->opt.convex = -1;
    vc->auto_setting_a = 0;
    vc->opt.mip_method = 0;
    vc->opt.mip_multistart = 0;
    vc->opt.ms_enable = 0;
    vc->is_mip = 0;
}

}  // namespace

TEST_F(SolveHeaderTest, EachHintPrintsExactlyWhenItsConditionHolds)
{
    const HintCase cases[] = {
        {"nothing", [](VR_context *, VrnProblemInfo &, int &) {}, nullptr},
        {"finite differences", [](VR_context *v, VrnProblemInfo &, int &) { v->fd_error_stop = 1; },
         "\nHINT: Stopped because error in finite-difference gradient approximation exceeds\n"},
        {"multistart rule", [](VR_context *v, VrnProblemInfo &, int &) { v->ms_stopped_early = 1; },
         "\nHINT: Multi-start stopped because of a low estimated probability of finding\n"},
        {"cones found, conic off",
         [](VR_context *, VrnProblemInfo &i, int &) {
             i.num_soc_cons_found = 2;
             // Both fields are needed: the case after this one finds cones without a built barrier
             // and must stay silent.
             i.conic_barrier_built = 1;
         },
         "\nHINT: Cone constraints were identified, but option bar_conic_enable=0.\n"},
        // No advice towards a value the build refuses.
        {"cones found, conic barrier not built",
         [](VR_context *, VrnProblemInfo &i, int &) { i.num_soc_cons_found = 2; }, nullptr},
        {"cones found, conic on",
         [](VR_context *v, VrnProblemInfo &i, int &) {
             i.num_soc_cons_found = 2;
             v->opt.bar_conic_enable = 1;
         },
         nullptr},
        {"least squares shape",
         [](VR_context *, VrnProblemInfo &i, int &) {
             // The hint needs this objective type together with equality constraints alone. The
             // next two cases add one inequality or a complementarity flag, and each addition is
             // enough to silence it.
             i.pre_obj_type = -1;
             i.pre_num_eq_cons = 3;
         },
         "\nHINT: The problem seems to be a least-squares model (i.e. the objective\n"},
        {"least squares shape with an inequality",
         [](VR_context *, VrnProblemInfo &i, int &) {
             i.pre_obj_type = -1;
             i.pre_num_eq_cons = 3;
             i.pre_num_ineq_cons = 1;
         },
         nullptr},
        {"least squares shape with complementarities",
         [](VR_context *, VrnProblemInfo &i, int &) {
             i.pre_obj_type = -1;
             i.pre_num_eq_cons = 3;
             i.is_mpec = 1;
         },
         nullptr},
        {"large problem, serial linear solver",
         [](VR_context *v, VrnProblemInfo &, int &) {
             v->linsolver_used = 5;
             // The size is the sum of variables and constraints: 60000 + 40000 = 100000 triggers
             // the hint, while 99999 in the next case does not.
             v->num_vars = 60000;
             v->num_cons = 40000;
         },
         "\nHINT: For large problems, one of the parallel linear solvers available in \n"},
        {"just below the large size",
         [](VR_context *v, VrnProblemInfo &, int &) {
             v->linsolver_used = 5;
             v->num_vars = 60000;
             v->num_cons = 39999;
         },
         nullptr},
        {"non-convex QP that failed",
         [](VR_context *, VrnProblemInfo &i, int &rc) {
             i.is_qp = 1;
             i.convexity = 0;
             // Non-convexity alone is not enough. The QCQP case below leaves the return code at 0
             // and expects no hint.
             rc = -202;
         },
         "\nHINT: The problem appears to be a non-convex QP or QCQP.  It is advised to\n"},
        {"non-convex QCQP solved",
         [](VR_context *, VrnProblemInfo &i, int &) {
             i.is_qcqp = 1;
             i.convexity = -1;
         },
         nullptr},
        {"non-convex QP with an initialisation strategy",
         [](VR_context *v, VrnProblemInfo &i, int &rc) {
             i.is_qp = 1;
             i.convexity = 0;
             // The only difference from the failing QP above, so this setting is what suppresses
             // the advice.
             v->auto_setting_a = 2;
             rc = -202;
         },
         nullptr},
        {"branch and bound without multistart",
         [](VR_context *v, VrnProblemInfo &i, int &) {
             v->is_mip = 1;
             v->opt.mip_method = 1;
             // quietSolve sets convexity to 1, and the next case keeps that value to show that a
             // convex problem gets no hint.
             i.convexity = 0;
         },
         "\nHINT: The problem may be a non-convex mixed-integer problem.  Set\n"},
        {"branch and bound on a convex problem",
         [](VR_context *v, VrnProblemInfo &, int &) {
             v->is_mip = 1;
             v->opt.mip_method = 1;
         },
         nullptr},
        {"MISQP without multistart",
         [](VR_context *v, VrnProblemInfo &, int &) {
             v->is_mip = 1;
             // Convexity is still 1 here, so this hint, unlike the one for branch and bound, does
             // not depend on it.
             v->opt.mip_method = 3;
         },
         "\nHINT: The MISQP algorithm is just a heuristic for mixed-integer problems.\n"},
        {"MISQP with multistart",
         [](VR_context *v, VrnProblemInfo &, int &) {
             v->is_mip = 1;
             v->opt.mip_method = 3;
             v->opt.ms_enable = 1;
         },
         nullptr},
    };
    for (const HintCase &c : cases) {
        VrnProblemInfo info{};
        int rc = 0;
        // Every case starts from the quiet state, since the instance is shared by the whole loop
        // and would otherwise carry over earlier triggers.
        quietSolve(vc, info, rc);
        c.arrange(vc, info, rc);
        out.messages.clear();
        printHintsWith(vc, info, rc);
        const std::string text = out.all();
        if (c.firstLine == nullptr) {
            EXPECT_EQ(text, "") << c.name;
        } else {
            // A result of 0 means that the text begins with the expected line.
            EXPECT_EQ(text.rfind(c.firstLine, 0), 0u) << c.name << ":\n" << text;
            // One hint: every further line is a continuation line.
            EXPECT_EQ(text.find("HINT:", 7), std::string::npos) << c.name;
        }
    }
}

TEST_F(SolveHeaderTest, HintsFollowInTheirFixedOrder)
{
    VrnProblemInfo info{};
    int rc = 0;
    quietSolve(vc, info, rc);
    // Two independent triggers at once: the first hint must not stop the second, and the order is
    // part of the expected text.
    vc->fd_error_stop = 1;
    vc->is_mip = 1;
    vc->opt.mip_method = 3;
    printHintsWith(vc, info, rc);
    const std::string text = out.all();
    EXPECT_EQ(text,
              "\nHINT: Stopped because error in finite-difference gradient approximation exceeds\n"
              "      optimality tolerance.  Use findiff_terminate option to control\n"
              "      termination when using finite-differencing.\n"
              "\nHINT: The MISQP algorithm is just a heuristic for mixed-integer problems.\n"
              "      Use mip_multistart=1 to enable a mixed-integer multistart heuristic,\n"
              "      which may improve the chances of finding the global solution.\n");
}

TEST_F(SolveHeaderTest, ConvexityCheckHintNeedsOnePercentOfTheSolve)
{
    VrnProblemInfo info{};
    int rc = 0;
    quietSolve(vc, info, rc);
    info.is_qp = 1;
    // The solve started 100 seconds ago.
    timeval now{};
    gettimeofday(&now, nullptr);
    // Moving the recorded start back simulates a long solve without waiting for it.
    vc->timers->wall_start[VRN_WT_SOLVE].sec = now.tv_sec - 100;
    vc->timers->wall_start[VRN_WT_SOLVE].usec = static_cast<int32_t>(now.tv_usec);

    vc->timers->wall_sum[47] = 0.5f;  // half a percent
    printHintsWith(vc, info, rc);
    EXPECT_EQ(out.all(), "");

    // 50 of about 100 seconds. The clock keeps running during the test, but a drift below a tenth
    // of a second still rounds to 50.0 with one decimal.
    vc->timers->wall_sum[47] = 50.0f;
    printHintsWith(vc, info, rc);
    EXPECT_EQ(out.all(), formatted("\nHINT: Vorano spent %5.1f%% of solution time (%f secs) checking model\n", 50.0, 50.0) +
                             "      convexity. To skip the automatic convexity checker for QPs and QCQPs,\n"
                             "      explicity set the user option convex=0 or convex=1.\n");

    out.messages.clear();
    // The time spent stays at 50 seconds, so only this option can silence the hint.
    vc->opt.convex = 1;  // declared convex: no check, no hint
    printHintsWith(vc, info, rc);
    EXPECT_EQ(out.all(), "");
}

TEST(BuildInfo, NamesDateAndCompiler)
{
    char buf[256] = {};
    // The stream gets one byte less than the zeroed buffer, so the text is terminated whatever is
    // written.
    FILE *f = fmemopen(buf, sizeof buf - 1, "w");
    ASSERT_NE(f, nullptr);
    printBuildInfo(f);
    // Closing flushes the stream into buf, so it has to happen before the text is read.
    std::fclose(f);
    const std::string line = buf;
    EXPECT_EQ(line.rfind("Built ", 0), 0u);
    // The version macros are those of this test's own build, so the test and the library have to
    // be compiled with the same gcc. The date changes with each build and is not compared.
    EXPECT_NE(line.find(formatted(", gcc %d.%d\n", __GNUC__, __GNUC_MINOR__)), std::string::npos);
}
