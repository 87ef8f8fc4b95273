// The postsolve frame: popping the stack newest first, the dual-feasibility
// measures before and after, the removal arrays restored, and the reading
// of stored columns. Values are worked by hand.
#include <string>
#include <vector>

#include "presolve/presolve_postsolve.h"
#include "presolve/presolve_record.h"
#include "presolve/presolve_storage.h"
#include "presolve_fixture.h"

namespace {

constexpr double kInf = 1e20;

class PostsolveTest : public pstest::PresolveTest {
protected:
    // min over x0 in [0, 4], x1 >= 1 of ...; c0: x0 + 2 x1 >= 1,
    // c1: 3 x0 - x1 = 0.
    void SetUp() override
    {
        PresolveTest::SetUp();
        define({{0, 1}, {4, kInf}, {1, 0}, {kInf, 0}, {{0, 0, 1}, {0, 1, 2}, {1, 0, 3}, {1, 1, -1}}, 0});
        vrn_malloc_int(vc, &vc->var_removed, 2);
        vrn_malloc_int(vc, &vc->con_removed, 2);
        vrn_malloc_int(vc, &vc->var_removed_how, 2);
        vrn_malloc_int(vc, &vc->con_removed_how, 2);
        const double g[] = {1, -1}, x[] = {0, 1}, c[] = {2, -1}, lam[] = {-0.5, 2, 0.25, -0.75};
        for (int j = 0; j < 2; ++j) vc->objgrad[j] = g[j], vc->app_x[j] = x[j];
        for (int i = 0; i < 2; ++i) vc->con_values[i] = c[i];
        for (int k = 0; k < 4; ++k) vc->lambda[k] = lam[k];
    }
};

TEST_F(PostsolveTest, DualFeasibilityAndComplementarityMeasures)
{
    // gradLag = g + J^T lambda: x0: 1 - 0.5 + 6 = 6.5; x1: -1 - 1 - 2 = -4.
    // With the bound multipliers: |6.5 + 0.25|, |-4 - 0.75| -> 6.75.
    std::vector<double> gradLag(2);
    EXPECT_EQ(presolveAppDualFeas(vc, gradLag.data()), 6.75);
    EXPECT_EQ(gradLag, (std::vector<double>{6.5, -4}));
    // c0 lower, distance 1, lambda -0.5 -> min(0.5, 1, 0.5) = 0.5; c1 is an
    // equality; x0 range [0, 4] at 0 -> 0; x1 lower at 1 -> 0.
    EXPECT_EQ(presolveAppCompErr(vc), 0.5);
    // Minimisation: a lower-bound multiplier must not be positive. x0 sits
    // at its lower bound with +0.25: one wrong sign; c0 (-0.5) is fine.
    EXPECT_EQ(presolveAppNbViolatedDualsSigns(vc), 1);
    vc->obj_goal = 1;  // the signs turn around when maximising
    EXPECT_EQ(presolveAppNbViolatedDualsSigns(vc), 2);  // now c0's -0.5 and x1's -0.75 count, x0's +0.25 not
}

TEST_F(PostsolveTest, NothingToUndoPrintsOnlyTheEntryAndTheMeasure)
{
    vc->opt.presolve_dbg = 1;
    Presolve *ps = PresolveConstruct(vc);
    presolvePostProcess(vc, ps);
    EXPECT_EQ(out.text, "Enter Presolve Post-Process phase...\n->BEFORE: dualFeas=6.750000e+00\n");
    EXPECT_EQ(vc->lambda[2], 0.25);
}

TEST_F(PostsolveTest, PopsEveryOperationNewestFirstAndRestoresTheRemovalArrays)
{
    vc->opt.presolve_dbg = 2;
    Presolve *ps = PresolveConstruct(vc);
    ASSERT_EQ(PSVStackAddOperation(ps->stack, PSV_FIXED_VAR, 0, ps->fixed), 0);
    ASSERT_EQ(PSVStackAddOperation(ps->stack, PSV_MPEC_DOUBLETON, 0, ps->singVar), 0);
    vc->var_removed[1] = 1;
    vc->con_removed[0] = 1;
    presolvePostProcess(vc, ps);
    const std::string want =
        "Enter Presolve Post-Process phase...\n->BEFORE: dualFeas=6.750000e+00\n"
        "  PSV ID=1: type=7; type_index=0\n  PSV ID=0: type=1; type_index=0\n"
        "  ->pFixed: x0, val=0.000000e+00, removed=0\n"  // its variable is not removed: nothing changes
        "->AFTER POST-SOLVE UPDATES: dualFeas=6.750000e+00 compErr=5.000000e-01 dualSignErr=1\n";
    EXPECT_EQ(out.text, want);
    EXPECT_EQ(ps->stack->top, -1);
    EXPECT_EQ(vc->var_removed[1], 1);
    EXPECT_EQ(vc->con_removed[0], 1);
    // A second postsolve of the same analysis pops nothing.
    out.text.clear();
    presolvePostProcess(vc, ps);
    EXPECT_EQ(out.text.find("AFTER"), std::string::npos);
}

TEST_F(PostsolveTest, SubproblemsSkipThePostsolve)
{
    vc->opt.presolve_dbg = 1;
    Presolve *ps = PresolveConstruct(vc);
    ASSERT_EQ(PSVStackAddOperation(ps->stack, PSV_FIXED_VAR, 0, ps->fixed), 0);
    for (int which = 0; which < 2; ++which) {
        vc->is_subproblem = which == 0;
        vc->sub_reuse_setup = which == 1;
        presolvePostProcess(vc, ps);
        EXPECT_EQ(out.text, "");
        EXPECT_EQ(ps->stack->top, 0);
    }
}

TEST_F(PostsolveTest, StoredColumnGivesTheLagrangianComponent)
{
    Presolve *ps = PresolveConstruct(vc);
    // Column of x1 with objective coefficient -1 (linear) and entries in c0
    // (2) and c1 (-1): -1 + 2 * (-0.5) + (-1) * 2 = -4.
    vc->var_extra_flags = pstest::instanceArray(vc, std::vector<int32_t>{1, 1});
    ps->objGrad[1] = -1;
    postSolveStoreCol(vc, ps, 1);
    postSolveFinalizeOp(vc, ps->postsolveStorage);
    int64_t position = 0;
    EXPECT_EQ(postsolveGetStoredColGradLag(vc, ps, 1, &position, vc->lambda), -4.0);
    EXPECT_EQ(position, 4);  // header, counts, two linear entries
    std::vector<double> gradLag = {7, 7};
    EXPECT_EQ(postsolveFixedVariable(vc, ps, 1, 0, gradLag.data(), vc->lambda), 4);
    EXPECT_EQ(vc->lambda[2 + 1], 4.0);
    EXPECT_EQ(gradLag[1], 0.0);
    EXPECT_EQ(gradLag[0], 7.0);
}

TEST_F(PostsolveTest, StoredNonlinearEntriesReadTheCurrentJacobian)
{
    Presolve *ps = PresolveConstruct(vc);
    vc->con_types[1] = 0;
    vc->jac_nz_kinds[2] = 3;  // x0 in c1 from a callback
    postSolveStoreCol(vc, ps, 0);
    // The evaluation changes the Jacobian value afterwards: the reader sees
    // the new one. 1 (objective) + 1 * (-0.5) + 5 * 2 = 10.5.
    vc->jac_values[2] = 5;
    int64_t position = 0;
    EXPECT_EQ(postsolveGetStoredColGradLag(vc, ps, 0, &position, vc->lambda), 10.5);
    EXPECT_EQ(position, 4);
}

}  // namespace

// The gradient of the Lagrangian the steps keep lies in the block of the
// saved multipliers once the run has ended, where that block is long
// enough; the postsolve gives the same multipliers whatever the block held,
// and takes a block of its own where it is too short or absent.
TEST_F(PostsolveTest, GradientSpaceInTheSavedMultipliersBlock)
{
    const int64_t sizes[] = {0, 4, 2, 1};  // entries of pre_lambda_save; 0: none
    for (int64_t saved : sizes) {
        SCOPED_TRACE(saved);
        Presolve *ps = PresolveConstruct(vc);
        // x0 came back from a doubleton: its bound multiplier closes its row
        // of the gradient of the Lagrangian, 1 - 0.5 + 6 + 0.25 + z = 0.
        PSVSingCon row{1, 0, 3.0, 0, 0, -kInf, kInf};
        ASSERT_EQ(PSVStackAddOperation(ps->stack, PSV_SINGLETON_CON, 0, &row), 0);
        vc->var_removed[0] = 1;
        vc->var_removed_how[0] = VAR_REMOVED_DOUBLETON;
        const double lam[] = {-0.5, 2, 0.25, -0.75};  // the fixture's, which the step changes
        for (int k = 0; k < 4; ++k) vc->lambda[k] = lam[k];
        if (saved > 0) {
            vrn_malloc_double(vc, &vc->pre_lambda_save, saved);
            for (int64_t k = 0; k < saved; ++k) vc->pre_lambda_save[k] = 99.0;
        }
        presolvePostProcess(vc, ps);
        EXPECT_EQ(vc->lambda[2], -6.75);
        EXPECT_EQ(vc->lambda[3], -0.75);
        EXPECT_EQ(vc->var_removed[0], 1);  // the removal arrays come back
        vrn_free_double(&vc->pre_lambda_save);
        PresolveDestruct(vc, ps);
    }
}
