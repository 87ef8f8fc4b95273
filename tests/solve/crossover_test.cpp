// The working set and LP radius at a crossover, on hand-worked problems.
#include <vector>

#include "active/as_crossover.h"
#include "solve/solve_fixture.h"

namespace {

// Solver constraints: c0 equality, c1 range, c2 lower only, c3 free; active-
// set rows: 0 (c0), 1 and 2 (c1 lower, upper), 3 (c2). Variables: x0 lower
// only at its bound, x1 in [0, 1] at 0.5, x2 upper only far from it.
class Crossover : public SolveTest {
protected:
    void SetUp() override
    {
        SolveTest::SetUp();
        bind();
    }
    // Points the instance at the arrays below (again after they grew).
    void bind()
    {
        vc->pre_num_vars = static_cast<int32_t>(x.size());
        vc->pre_num_cons = 4;
        vc->pre_con_bnd_type = conKind.data();
        vc->pre_var_bnd_type = varKind.data();
        vc->pre_jac_nnz = static_cast<int64_t>(jacVals.size());
        vc->pre_jac_values = jacVals.data();
        vc->pre_jac_index_cons = jacCons.data();
        vc->pre_var_lobnds = lo.data();
        vc->pre_var_upbnds = up.data();
        vc->pre_lambda = lambda.data();
        vc->act_num_rows = 4;
        vc->act_b4 = slack.data();
        vc->act_b6 = norm.data();
        vc->act_state_vec = x.data();
        vc->act_row_ws = rowWs.data();
        vc->act_var_ws = varWs.data();
    }
    void TearDown() override
    {
        vc->pre_con_bnd_type = vc->pre_var_bnd_type = nullptr;
        vc->pre_jac_values = vc->pre_var_lobnds = vc->pre_var_upbnds = vc->pre_lambda = nullptr;
        vc->pre_jac_index_cons = nullptr;
        vc->act_b4 = vc->act_b6 = vc->act_state_vec = nullptr;
        vc->act_row_ws = vc->act_var_ws = nullptr;
        SolveTest::TearDown();
    }
    std::vector<int32_t> conKind{4, 3, 1, 0}, varKind{1, 3, 2};
    std::vector<double> jacVals{1, -1, 2, -3, 1, 5};
    std::vector<int32_t> jacCons{0, 0, 1, 1, 2, 3};
    std::vector<double> lo{0, 0, -kInf}, up{kInf, 1, 10}, x{0, 0.5, 0};
    // constraint multipliers, then bound multipliers
    std::vector<double> lambda{1, 0, 0, 0, -1, 0, 0};
    std::vector<double> slack{0, 5, 1e-5, 3}, norm = std::vector<double>(4, -1);
    std::vector<int32_t> rowWs = std::vector<int32_t>(4, 9), varWs = std::vector<int32_t>(3, 9);
};

TEST_F(Crossover, WorkingSetByHand)
{
    // A free fourth variable leaves room for one more item than enter.
    x.push_back(0), lo.push_back(-kInf), up.push_back(kInf), varKind.push_back(0), lambda.push_back(0);
    varWs.push_back(9);
    bind();
    crossoverActiveSet(vc);
    EXPECT_EQ(norm, (std::vector<double>{2, 5, 5, 1}));
    // c0 enters first; c1 is nearer its upper side (slack 1e-5) and enters
    // as row 2; c2 is far (slack 3) with a zero multiplier and stays out.
    EXPECT_EQ(rowWs, (std::vector<int32_t>{1, 0, 2, 0}));
    // x0 sits on its lower bound; x1 (inside) and x2 (far from its upper
    // bound) have zero multipliers and stay free, as does x3.
    EXPECT_EQ(varWs, (std::vector<int32_t>{-1, 0, 0, 0}));
    EXPECT_EQ(vc->act_lp_stats[0], 3);
    EXPECT_EQ(vc->act_lp_stats[1], 1);
    EXPECT_EQ(vc->print_i3, 1);
    EXPECT_EQ(vc->act_i10, 1);
}

TEST_F(Crossover, VariableSidesAndLargeMultipliers)
{
    struct Case {
        int32_t kind;
        double x, lo, up, z;
        int32_t side;
    };
    const Case cases[] = {
        {1, 0.5, 0, kInf, 0.0, 0},     // inactive
        {1, 0.5, 0, kInf, 0.01, -1},   // its multiplier holds it at the bound
        {1, 5e-5, 0, kInf, 0.0, -1},   // near the bound
        {2, 9.99995, -kInf, 10, 0.0, 1},
        {2, 5, -kInf, 10, 0.0, 0},
        {3, 0.3, 0, 1, 0.5, -1},       // held, nearer the lower bound
        {3, 0.7, 0, 1, 0.5, 1},        // held, nearer the upper bound
        {3, 0.5, 0, 1, 0.0, 0},
        {4, 2, 2, 2, 0.0, -1},         // fixed: at its lower bound
        {0, 2, -kInf, kInf, 7.0, 0},   // free stays free
    };
    for (const Case &c : cases) {
        conKind = {0, 0, 0, 0};  // no rows
        vc->act_num_rows = 0;
        varKind = {c.kind, 0, 0};
        x[0] = c.x, lo[0] = c.lo, up[0] = c.up;
        lambda[4] = c.z;
        crossoverActiveSet(vc);
        EXPECT_EQ(varWs[0], c.side) << c.kind << " " << c.x << " " << c.z;
        EXPECT_EQ(vc->act_i10, c.side != 0 ? 1 : 0);
    }
}

TEST_F(Crossover, NeverMoreThanTheNumberOfVariables)
{
    // Four equality rows for three variables: three enter, nothing else.
    conKind = {4, 4, 4, 4};
    jacCons = {0, 1, 2, 3, 3, 3};
    slack = {0, 0, 0, 0};
    crossoverActiveSet(vc);
    EXPECT_EQ(rowWs, (std::vector<int32_t>{1, 2, 3, 0}));
    EXPECT_EQ(varWs, (std::vector<int32_t>{0, 0, 0}));
    EXPECT_EQ(vc->act_lp_stats[0], 3);
}

TEST_F(Crossover, RadiusByHand)
{
    // Rows 1 and 3 out: 0.9 * 5 / 5 = 0.9 and 0.9 * 3 / 1 = 2.7; x1 out:
    // 0.9 * min(0.5, 0.5) = 0.45; x2 out: 0.9 * 10 = 9.
    crossoverActiveSet(vc);
    vc->solve_d1 = 0.1;
    EXPECT_DOUBLE_EQ(crossoverDeltaLP(vc), 0.45);
    vc->solve_d1 = 1.0;
    EXPECT_DOUBLE_EQ(crossoverDeltaLP(vc), 1.2);  // 1.2 times the last step

    // Everything in the working set: the upper limit 1e12.
    std::fill(rowWs.begin(), rowWs.end(), 1);
    std::fill(varWs.begin(), varWs.end(), 1);
    vc->solve_d1 = 0.0;
    EXPECT_EQ(crossoverDeltaLP(vc), 1e12);
    // A row out with no slack: the lower limit 1e-10.
    rowWs[3] = 0;
    slack[3] = 0.0;
    EXPECT_EQ(crossoverDeltaLP(vc), 1e-10);
}

}  // namespace
