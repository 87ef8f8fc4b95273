// Problem checks and bound kinds: the final bound and integer check, the
// bound kinds with their counts, and the checks of sparse index lists.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "model/problem_checks.h"
#include "definition_fixture.h"
#include "vorano.h"

namespace {

using deftest::kInf;

class ProblemChecks : public deftest::DefinitionTest {};

// The third argument of vrnBndType is the magnitude at which a bound counts as infinite: a lower
// bound of -1e20 and an upper bound of 1e20 already do. Infinity takes precedence over equality,
// so two equal bounds of 1e20 give a one-sided kind.
TEST_F(ProblemChecks, BoundKinds)
{
    struct Case {
        double lo, up;
        int32_t kind;
    };
    // The rows with 3.0 bracket the relative tolerance for equality: a gap of a few 1e-16 still
    // counts as equal, a gap of 1e-14 makes a range. An absolute tolerance of that size would
    // merge 1e-30 and 2e-30, although one is twice the other.
    const Case cases[] = {
        {0.0, 0.0, VRN_BND_EQUAL},
        {1e20, 1e20, VRN_BND_LOWER},     // the upper bound reaches bndrange: infinite
        {-1e20, 1e20, VRN_BND_FREE},
        {1e-30, 2e-30, VRN_BND_RANGE},   // the tolerance is relative
        {-kInf, 5.0, VRN_BND_UPPER},
        {1.0, kInf, VRN_BND_LOWER},
        {3.0, 3.0 * (1.0 + 2e-16), VRN_BND_EQUAL},
        {3.0, 3.0 * (1.0 + 1e-14), VRN_BND_RANGE},
        {-1e19, 1e19, VRN_BND_RANGE},
    };
    for (const Case &c : cases) EXPECT_EQ(vrnBndType(c.lo, c.up, 1e20), c.kind) << c.lo << " " << c.up;

    // setConstraintBndType reads bndrange from the instance.
    vc->opt.bndrange = 10.0;
    const double lo[] = {-10.0, 0.0}, up[] = {10.0, 5.0};
    int32_t varKinds[2], conKinds[2];
    // The variables get the pairs [-10, 10] and [0, 5]. The constraints get up for both sides, so
    // their pairs are [10, 10] and [5, 5], and with bndrange 10 only the first of these loses its
    // upper bound.
    setConstraintBndType(vc, 2, 2, lo, up, up, up, conKinds, varKinds);
    EXPECT_EQ(varKinds[0], VRN_BND_FREE);
    EXPECT_EQ(varKinds[1], VRN_BND_RANGE);
    EXPECT_EQ(conKinds[0], VRN_BND_LOWER);  // [10, 10]: the upper bound counts as infinite
    EXPECT_EQ(conKinds[1], VRN_BND_EQUAL);
}

TEST_F(ProblemChecks, RangeAndLinearCounts)
{
    const int32_t kinds[] = {VRN_BND_RANGE, VRN_BND_EQUAL, VRN_BND_RANGE};
    // Constraints 0 and 2 are ranges and hold two entries each: positions 0 and 4 for row 0,
    // positions 2 and 3 for row 2. That gives the 4 expected below; the two entries of the
    // equality row 1 do not count.
    const int32_t jacCons[] = {0, 1, 2, 2, 0, 1};
    int32_t numRange = -1;
    int64_t rangeNnz = -1;
    getRangeConsInfo(vc, 3, kinds, 6, nullptr, jacCons, &numRange, &rangeNnz);
    EXPECT_EQ(numRange, 2);
    EXPECT_EQ(rangeNnz, 4);
    const int32_t none[] = {VRN_BND_LOWER};
    // The outputs still hold 2 and 4 from the call above, so the zeros show that they are written
    // even when there is no range constraint.
    getRangeConsInfo(vc, 1, none, 6, nullptr, jacCons, &numRange, &rangeNnz);
    EXPECT_EQ(numRange, 0);
    EXPECT_EQ(rangeNnz, 0);
    const int32_t types[] = {1, 0, 1, 2, 3};
    // Type 1 is the one counted as linear. It occurs at positions 0 and 2 of the list.
    EXPECT_EQ(getNumLinearCons(vc, 5, types), 2);
    EXPECT_EQ(getNumLinearCons(vc, 0, types), 0);
}

TEST_F(ProblemChecks, IntegerBoundsAreRoundedAndTypesCorrected)
{
    ASSERT_EQ(VR_add_vars(vc, 5, nullptr), 0);
    // Type 0 is continuous, 1 integer and 2 binary. Together with the bounds below, each variable
    // exercises a different rule of the check.
    const int types[] = {1, 2, 2, 1, 0};
    ASSERT_EQ(VR_set_var_types_all(vc, types), 0);
    const double lo[] = {-2.5e9, 1.0, 0.0, 0.0, 0.5};
    const double up[] = {3.5, 1.0, 5.0, 1.0, 0.7};
    ASSERT_EQ(VR_set_var_lobnds_all(vc, lo), 0);
    ASSERT_EQ(VR_set_var_upbnds_all(vc, up), 0);
    // Drops what the setup printed, so that the comparison of the whole text below sees the output
    // of the check alone.
    take();
    EXPECT_EQ(checkProblemDefinition(vc, 1), 0);
    // The change of x[3] from integer to binary is made without a message; only the opposite
    // change, from binary to integer for x[2], is announced.
    EXPECT_EQ(take(), "WARNING: Variable x[0] upper bound is not an integer.\n"
                      "         Tightening from   3.5000000000000000e+00 to   3.0000000000000000e+00\n"
                      "WARNING: Variable x[2] passed with the wrong type.\n"
                      "         Changing from VRN_VARTYPE_BINARY to VRN_VARTYPE_INTEGER\n");
    EXPECT_EQ(vc->app_xLoBnds[0], -2.5e9);  // outside [-1e9, 1e9]: kept
    EXPECT_EQ(vc->app_xUpBnds[0], 3.0);
    EXPECT_EQ(vc->var_types[1], 2);  // [1, 1] stays binary
    EXPECT_EQ(vc->var_types[2], 1);
    EXPECT_EQ(vc->var_types[3], 2);  // integer on [0, 1] becomes binary
    EXPECT_EQ(vc->app_xLoBnds[4], 0.5);  // continuous: left alone
    // Without integers nothing is rounded.
    EXPECT_EQ(VR_set_var_upbnd(vc, 0, 3.5), 0);
    // The second argument says whether the model has integer variables. With 0 the bound 3.5 stays
    // as set, although x[0] still has the integer type.
    EXPECT_EQ(checkProblemDefinition(vc, 0), 0);
    EXPECT_EQ(vc->app_xUpBnds[0], 3.5);
}

TEST_F(ProblemChecks, IntegerVariableWithoutIntegerPointIsInfeasible)
{
    ASSERT_EQ(VR_add_vars(vc, 2, nullptr), 0);
    ASSERT_EQ(VR_set_var_type(vc, 1, 1), 0);
    ASSERT_EQ(VR_set_var_lobnd(vc, 1, 0.2), 0);
    ASSERT_EQ(VR_set_var_upbnd(vc, 1, 0.8), 0);
    take();
    // The lower bound 0.2 is rounded up to 1 and the upper bound 0.8 down to 0. The bounds cross
    // only through this rounding, so it has to come before the comparison.
    EXPECT_EQ(checkProblemDefinition(vc, 1), -205);
    const std::string text = take();
    EXPECT_NE(text.find("ERROR: Infeasible variable bound specified.\n       Variable: x[1]\n"), std::string::npos)
        << text;
    // The rounded values stay in the instance after the failure. A caller who wants to repair the
    // model has to set both bounds again.
    EXPECT_EQ(vc->app_xLoBnds[1], 1.0);
    EXPECT_EQ(vc->app_xUpBnds[1], 0.0);
    // The check itself sets no state.
    EXPECT_EQ(vc->s.return_code, 0);
    EXPECT_FALSE(sticky());
}

TEST_F(ProblemChecks, CrossedBoundsAreFoundInIndexOrder)
{
    ASSERT_EQ(VR_add_vars(vc, 3, nullptr), 0);
    ASSERT_EQ(VR_add_cons(vc, 2, nullptr), 0);
    ASSERT_EQ(VR_set_con_lobnd(vc, 1, 1.0), 0);
    ASSERT_EQ(VR_set_con_upbnd(vc, 1, -1.0), 0);
    take();
    EXPECT_EQ(checkProblemDefinition(vc, 0), -204);
    EXPECT_EQ(take(), "ERROR: Infeasible constraint bound specified.\n"
                      "       Constraint: c[1]\n"
                      "       upper bound =    -1.00000000000000e+00 is less than\n"
                      "       lower bound =     1.00000000000000e+00\n");
    // Variables are checked first.
    ASSERT_EQ(VR_set_var_lobnd(vc, 2, 1.0), 0);
    ASSERT_EQ(VR_set_var_upbnd(vc, 2, 0.5), 0);
    ASSERT_EQ(VR_set_var_lobnd(vc, 1, 1.0), 0);
    ASSERT_EQ(VR_set_var_upbnd(vc, 1, 0.0), 0);
    take();
    // The constraint c[1] is still crossed, yet the variable code comes back. x[2] was given its
    // crossed bounds before x[1], but the index decides which of them is reported.
    EXPECT_EQ(checkProblemDefinition(vc, 0), -205);
    EXPECT_NE(take().find("       Variable: x[1]\n"), std::string::npos);
}

TEST_F(ProblemChecks, JacobianAndHessianIndexRanges)
{
    struct Case {
        std::vector<int32_t> rows, cols;
        int code;
        // An accepted list must print nothing, hence the empty message in the first case of both
        // tables.
        const char *message;
    };
    // Jacobian lists: (constraint, variable), 3 variables and 2 constraints.
    const Case jac[] = {
        {{0, 1}, {2, 0}, 0, ""},
        {{0, 1}, {2, 3}, -511,
         "ERROR: Illegal value for Jacobian index.\n       jacIndexVars[1] = 3 is out of range.\n"},
        {{2, 0}, {-1, 0}, -511,
         "ERROR: Illegal value for Jacobian index.\n       jacIndexVars[0] = -1 is out of range.\n"},
        {{0, 2}, {0, 0}, -511,
         "ERROR: Illegal value for Jacobian index.\n       jacIndexCons[1] = 2 is out of range.\n"},
    };
    // In the third case entry 0 has both a bad constraint, 2, and a bad variable, -1. The message
    // names the variable, so that index is tested first within an entry.
    for (const Case &c : jac) {
        EXPECT_EQ(checkSparseJacobianRange(vc, 3, 2, 2, c.rows.data(), c.cols.data()), c.code);
        EXPECT_EQ(take(), c.message);
    }
    // Hessian lists: (row, column), 3 variables.
    const Case hess[] = {
        {{0, 1}, {2, 1}, 0, ""},
        {{3}, {3}, -512, "ERROR: Illegal value for Hessian index.\n       hessIndexRows[0] = 3 is out of range.\n"},
        {{0}, {-2}, -512, "ERROR: Illegal value for Hessian index.\n       hessIndexCols[0] = -2 is out of range.\n"},
        {{0, 3}, {0, 1}, -512,
         "ERROR: Illegal value for Hessian index.\n       hessIndexRows[1] = 3 is out of range.\n"},
    };
    // For the Hessian the row is tested first: the pair (3, 3) is out of range on both sides and
    // is reported through hessIndexRows.
    for (const Case &c : hess) {
        EXPECT_EQ(checkSparseHessianRange(vc, 3, static_cast<int64_t>(c.rows.size()), c.rows.data(), c.cols.data()),
                  c.code);
        EXPECT_EQ(take(), c.message);
    }
    // (3, 1) lies below the diagonal: the column is printed first.
    const int32_t r[] = {3}, cl[] = {1};
    // With 4 variables the index 3 is in range, so the triangle rule is the one that refuses the
    // pair.
    EXPECT_EQ(checkSparseHessianRange(vc, 4, 1, r, cl), -512);
    EXPECT_EQ(take(), "ERROR: Illegal value for Hessian index.\n"
                      "       hessIndexCols,Rows[0] = (1,3) is in the lower triangle.\n");
}

TEST_F(ProblemChecks, RepeatedPairsReportTheLowestRow)
{
    struct Case {
        std::vector<int32_t> rows, cols;
        int rc, badRow, badCol;
    };
    // In the second case the pair (1, 2) is repeated at entry 2, before (0, 5) is repeated at
    // entry 3, but row 0 wins. Within one row the earlier repetition counts: in the third case
    // column 3 recurs at entry 2 and column 1 only at entry 3.
    const Case cases[] = {
        {{0, 1, 0}, {5, 2, 5}, -1, 0, 5},
        {{1, 0, 1, 0}, {2, 5, 2, 5}, -1, 0, 5},
        {{2, 2, 2, 2}, {1, 3, 3, 1}, -1, 2, 3},  // the second occurrence of 3 comes first
        {{0, 1, 2}, {1, 1, 1}, 0, -1, -1},
        {{0}, {0}, 0, -1, -1},
    };
    for (const Case &c : cases) {
        std::vector<int32_t> work(c.rows.size() + 1);
        // Starting at 7 shows that both outputs are set to -1 when no pair is repeated.
        int32_t badRow = 7, badCol = 7;
        EXPECT_EQ(checkForDuplicateEntries(vc, 6, 3, static_cast<int64_t>(c.rows.size()), c.rows.data(), c.cols.data(),
                                           work.data(), &badRow, &badCol),
                  c.rc);
        EXPECT_EQ(badRow, c.badRow);
        EXPECT_EQ(badCol, c.badCol);
    }
}

TEST_F(ProblemChecks, FeasibilityTolerances)
{
    ASSERT_EQ(VR_add_vars(vc, 2, nullptr), 0);
    vc->opt.feastol = 1e-6;
    vc->opt.feastol_abs = 1e-3;
    vc->feas_error_scale = 10.0;
    // The tolerance is feastol times the error scale, capped by feastol_abs: 1e-6 * 10 = 1e-5 lies
    // below the cap. With the scale 1e4 the product is 1e-2 and the cap 1e-3 applies.
    EXPECT_DOUBLE_EQ(getVarFeasTol(vc, 0), 1e-5);
    vc->feas_error_scale = 1e4;
    EXPECT_DOUBLE_EQ(getVarFeasTol(vc, 0), 1e-3);
    vc->feastols_given = 1;
    vrn_malloc_double(vc, &vc->var_feastols, 2);
    vc->var_feastols[0] = 0.25;
    vc->var_feastols[1] = 0.0;  // not positive: the general tolerance
    // A positive tolerance of the variable's own is returned as it is, neither scaled nor capped
    // by feastol_abs.
    EXPECT_EQ(getVarFeasTol(vc, 0), 0.25);
    EXPECT_DOUBLE_EQ(getVarFeasTol(vc, 1), 1e-3);
}

}  // namespace
