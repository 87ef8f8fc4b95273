// The Clp back end of the step LP on small LPs worked by hand, a larger LP
// for the warm start, and the failure paths.
#include <ClpSimplex.hpp>
#include <CoinError.hpp>
#include <CoinMessageHandler.hpp>
#include <gtest/gtest.h>

#include <cfloat>
#include <vector>

#include "active/active_work.h"
#include "active/lp_clp.h"
#include "common/instance_fixture.h"
#include "core/alloc.h"
#include "core/context.h"
#include "linalg/clp_layer.h"

namespace {

using Vec = std::vector<double>;
using IVec = std::vector<int32_t>;

// A column-compressed LP in the contract's arrays, with room for results.
struct Lp {
    int32_t cols = 0, rows = 0, neq = 0;
    std::vector<int64_t> start;
    IVec index;
    Vec value, colLo, colUp, cost, rowLo, rowUp;
    Vec x, rowDuals, colDuals;
    IVec basis;
    int32_t status = -1, iterations = -1;
    double objective = 0;
    void room()
    {
        x.assign(cols + rows + 1, 0.0);
        rowDuals.assign(rows + 1, 0.0);
        colDuals.assign(cols + rows + 1, 0.0);
        basis.assign(cols + rows, 0);
    }
};

// min x0 + 2 x1 s.t. x0 + x1 = 2, x0 - x1 >= 0, 0 <= x <= 10. By hand: x =
// (2, 0), objective 2, row duals (1, 0), reduced costs (0, 1); basic x0 and
// the second row.
Lp handLp()
{
    Lp lp;
    lp.cols = 2;
    lp.rows = 2;
    lp.neq = 1;
    lp.start = {0, 2, 4};
    lp.index = {0, 1, 0, 1};
    lp.value = {1, 1, 1, -1};
    lp.colLo = {0, 0};
    lp.colUp = {10, 10};
    lp.cost = {1, 2};
    lp.rowLo = {2, 0};
    lp.rowUp = {2, DBL_MAX};
    lp.room();
    return lp;
}

// 40 columns in [0, 10], 30 ">=" rows that x = 0 satisfies, costs of both
// signs: enough simplex work to see a warm start.
Lp largerLp()
{
    Lp lp;
    lp.cols = 40;
    lp.rows = 30;
    lp.start.push_back(0);
    for (int32_t j = 0; j < lp.cols; ++j) {
        for (int32_t i = 0; i < lp.rows; ++i) {
            const int a = (i * 7 + j * 13) % 11 - 5;
            if (a == 0) continue;
            lp.index.push_back(i);
            lp.value.push_back(a);
        }
        lp.start.push_back(static_cast<int64_t>(lp.index.size()));
        lp.colLo.push_back(0);
        lp.colUp.push_back(10);
        lp.cost.push_back((j * 5) % 9 - 4);
    }
    for (int32_t i = 0; i < lp.rows; ++i) {
        lp.rowLo.push_back(-(i % 5));
        lp.rowUp.push_back(DBL_MAX);
    }
    lp.room();
    return lp;
}

class LpClpTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        vc = vrtest::newCapturedCoreInstance(&out);
        ASSERT_NE(vc, nullptr);
        vc->clp_model = vrnclp::Clp_newModel();
        ASSERT_NE(vc->clp_model, nullptr);
    }
    void TearDown() override
    {
        vrnclp::Clp_deleteModel(vc->clp_model);
        vc->clp_model = nullptr;
        VRN_free(&vc);
    }
    void solve(Lp &lp, int mode)
    {
        vc->act_num_rows = lp.rows;
        clpdriver(vc, lp.cols, lp.rows, lp.neq, &lp.status, &lp.objective, lp.x.data(), lp.rowDuals.data(),
                  lp.colDuals.data(), mode, lp.rowLo.data(), lp.cost.data(), lp.start.data(), lp.index.data(),
                  lp.value.data(), lp.colLo.data(), lp.colUp.data(), lp.rowUp.data(),
                  static_cast<int64_t>(lp.value.size()), lp.basis.data(), &lp.iterations);
    }
    ClpSimplex &model() { return *vc->clp_model->model; }

    VR_context *vc = nullptr;
    vrtest::Captured out;
};

TEST_F(LpClpTest, HandWorkedLp)
{
    Lp lp = handLp();
    asWork(vc).iter.lpReload = 1;
    solve(lp, 0);
    EXPECT_EQ(lp.status, 0);
    EXPECT_EQ(asWork(vc).iter.lpReload, 0);
    EXPECT_NEAR(lp.objective, 2.0, 1e-12);
    EXPECT_NEAR(lp.x[0], 2.0, 1e-12);
    EXPECT_NEAR(lp.x[1], 0.0, 1e-12);
    EXPECT_NEAR(lp.rowDuals[0], 1.0, 1e-12);
    EXPECT_NEAR(lp.rowDuals[1], 0.0, 1e-12);
    EXPECT_NEAR(lp.colDuals[0], 0.0, 1e-12);
    EXPECT_NEAR(lp.colDuals[1], 1.0, 1e-12);
    EXPECT_EQ(lp.basis, (IVec{3, 0, 0, 3}));
    // Solved again unchanged from the kept basis: no iteration.
    solve(lp, 2);
    EXPECT_EQ(lp.status, 0);
    EXPECT_EQ(lp.iterations, 0);
}

// Entries below 5e-16 are zeroed in the caller's arrays; crossed bounds
// collapse onto the lower one.
TEST_F(LpClpTest, CleansCostsValuesAndBounds)
{
    Lp lp = handLp();
    lp.cost[1] = 1e-17;
    lp.value[3] = -1e-17;
    lp.colLo[1] = 3;
    lp.colUp[1] = 1;
    lp.rowLo[1] = 4e-16;
    solve(lp, 0);
    EXPECT_EQ(lp.cost[1], 0.0);
    EXPECT_EQ(lp.value[3], 0.0);
    EXPECT_EQ(lp.colUp[1], 3.0);
    EXPECT_EQ(lp.rowLo[1], 0.0);
    // x1 fixed at 3 leaves x0 = -1 < 0: the equality cannot hold.
    EXPECT_EQ(lp.status, 4);
}

// After a cost change the kept basis (update mode 2) needs fewer simplex
// iterations than a fresh model loaded in full; both reach the same optimum.
TEST_F(LpClpTest, WarmStartAfterCostChange)
{
    Lp lp = largerLp();
    solve(lp, 0);
    ASSERT_EQ(lp.status, 0);
    const int32_t first = lp.iterations;
    for (int32_t j = 0; j < lp.cols; ++j) lp.cost[j] += 0.3 * ((j * 3) % 5 - 2);
    solve(lp, 2);
    ASSERT_EQ(lp.status, 0);
    const int32_t warm = lp.iterations;
    const double warmObj = lp.objective;

    Lp cold = lp;
    vrnclp::Clp_deleteModel(vc->clp_model);
    vc->clp_model = vrnclp::Clp_newModel();
    solve(cold, 0);
    ASSERT_EQ(cold.status, 0);
    EXPECT_NEAR(warmObj, cold.objective, 1e-9 * (1 + std::fabs(cold.objective)));
    EXPECT_LT(warm, cold.iterations);
    RecordProperty("first_solve_iterations", first);
    RecordProperty("warm_iterations", warm);
    RecordProperty("cold_iterations", cold.iterations);
}

// In crossover the full load starts from the given basis and point: the
// optimal basis of the hand LP gives the optimum without an iteration.
TEST_F(LpClpTest, CrossoverLoadStartsFromTheBasis)
{
    Lp lp = handLp();
    vc->eval_fail_state = 1;
    lp.basis = {3, 0, 0, 3};
    lp.x[0] = 2;
    solve(lp, 0);
    EXPECT_EQ(lp.status, 0);
    EXPECT_EQ(lp.iterations, 0);
    EXPECT_NEAR(lp.objective, 2.0, 1e-12);
}

// min -x0 with x0 unbounded above: dual infeasible. An LP problem is solved
// once more by the primal simplex and then called unbounded.
TEST_F(LpClpTest, DualInfeasibleLp)
{
    for (int isLp : {1, 0}) {
        Lp lp = handLp();
        lp.rows = 1;
        lp.neq = 0;
        lp.start = {0, 1, 2};
        lp.index = {0, 0};
        lp.value = {1, -1};
        lp.colUp = {DBL_MAX, 1};
        lp.cost = {-1, 0};
        lp.rowLo = {0};
        lp.rowUp = {DBL_MAX};
        lp.room();
        vc->is_lp = isLp;
        asWork(vc).lp.unbounded = 0;
        vrnclp::Clp_deleteModel(vc->clp_model);
        vc->clp_model = vrnclp::Clp_newModel();
        solve(lp, 0);
        EXPECT_EQ(lp.status, 1) << isLp;
        EXPECT_EQ(asWork(vc).lp.unbounded, isLp);
    }
}

TEST_F(LpClpTest, IterationLimit)
{
    Lp lp = largerLp();
    vc->opt.simplex_maxit = 1;
    solve(lp, 0);
    EXPECT_EQ(lp.status, 2);
}

// Iteration limit, time limit and tolerances handed to Clp.
TEST_F(LpClpTest, ParameterMapping)
{
    struct Case {
        int32_t maxit, cols, isLp, sub;
        double feastol, maxReal;
        int expIt;
        double expPrimal, expDual, expSeconds;
    };
    const Case cases[] = {
        {0, 2, 0, 0, 1e-8, 1e8, 1000, 1e-8, 1e-8, 1e8},
        {0, 200, 1, 0, 1e-6, 5.0, 2000, 1e-6, 1e-7, 5.0},
        {7, 2, 1, 1, 1e-6, 0.0, 7, 1e-10, 1e-8, 0.01},
    };
    for (const Case &k : cases) {
        Lp lp = handLp();
        if (k.cols > 2) {
            // Extra empty columns.
            for (int32_t j = 2; j < k.cols; ++j) {
                lp.start.push_back(lp.start.back());
                lp.colLo.push_back(0);
                lp.colUp.push_back(1);
                lp.cost.push_back(1);
            }
            lp.cols = k.cols;
            lp.room();
        }
        vc->opt.simplex_maxit = k.maxit;
        vc->is_lp = k.isLp;
        vc->is_subproblem = k.sub;
        vc->opt.act_lpfeastol = k.feastol;
        vc->opt.maxtime_real = k.maxReal;
        solve(lp, 0);
        EXPECT_EQ(model().maximumIterations(), k.expIt);
        EXPECT_DOUBLE_EQ(model().primalTolerance(), k.expPrimal);
        EXPECT_DOUBLE_EQ(model().dualTolerance(), k.expDual);
        // Clp keeps the limit against its own clock: compare with a model
        // given the expected limit at once (the spent CPU time is ~0 here).
        ClpSimplex probe;
        probe.setMaximumSeconds(k.expSeconds);
        EXPECT_NEAR(model().maximumSeconds(), probe.maximumSeconds(), 0.5 + 1e-6 * k.expSeconds);
    }
}

struct HookLog {
    int calls = 0;
    VR_context *vc = nullptr;
    void *a = reinterpret_cast<void *>(1), *b = reinterpret_cast<void *>(1);
};

int hook(VR_context *vc, void *a, void *b, void *user)
{
    auto *log = static_cast<HookLog *>(user);
    ++log->calls;
    log->vc = vc;
    log->a = a;
    log->b = b;
    return 17;  // ignored
}

// The mixed-integer layer's hook runs once before every solve.
TEST_F(LpClpTest, HookBeforeEverySolve)
{
    HookLog log;
    vc->lp_solver_hook = hook;
    vc->lp_solver_hook_user_data = &log;
    Lp lp = handLp();
    solve(lp, 0);
    solve(lp, 1);
    EXPECT_EQ(log.calls, 2);
    EXPECT_EQ(log.vc, vc);
    EXPECT_EQ(log.a, nullptr);
    EXPECT_EQ(log.b, nullptr);
    EXPECT_EQ(lp.status, 0);
}

// A partial update of a model of another shape (the LP gained elastic
// columns) loads the LP in full.
TEST_F(LpClpTest, ShapeChangeLoadsInFull)
{
    Lp lp = handLp();
    solve(lp, 0);
    Lp wider = handLp();
    // An elastic column on the equality row, cost 1: the same optimum.
    wider.cols = 3;
    wider.start = {0, 2, 4, 5};
    wider.index = {0, 1, 0, 1, 0};
    wider.value = {1, 1, 1, -1, 1};
    wider.colLo = {0, 0, 0};
    wider.colUp = {10, 10, DBL_MAX};
    wider.cost = {1, 2, 5};
    wider.room();
    solve(wider, 3);
    EXPECT_EQ(wider.status, 0);
    EXPECT_EQ(model().numberColumns(), 3);
    EXPECT_NEAR(wider.objective, 2.0, 1e-12);
}

// A handler that throws inside the simplex, as a broken model would.
class ThrowingHandler : public CoinMessageHandler {
public:
    int print() override { throw CoinError("broken", "print", "test"); }
};

int breakModel(VR_context *vc, void *, void *, void *user)
{
    vc->clp_model->model->passInMessageHandler(static_cast<ThrowingHandler *>(user));
    vc->clp_model->model->setLogLevel(3);
    vc->clp_model->model->scaling(0);  // nothing of Clp's own held when it throws
    return 0;
}

// An exception in the solve: a fresh empty model, loaded in full next time.
TEST_F(LpClpTest, ExceptionLeavesAFreshModel)
{
    ThrowingHandler handler;
    Lp lp = handLp();
    solve(lp, 0);
    vc->lp_solver_hook = breakModel;
    vc->lp_solver_hook_user_data = &handler;
    solve(lp, 1);
    EXPECT_EQ(lp.status, 3);
    EXPECT_EQ(lp.objective, 0.0);
    EXPECT_EQ(lp.iterations, 0);
    EXPECT_EQ(asWork(vc).iter.lpReload, 1);
    for (double v : lp.x) EXPECT_EQ(v, 0.0);
    ASSERT_NE(vc->clp_model, nullptr);
    EXPECT_EQ(model().numberColumns(), 0);
    vc->lp_solver_hook = nullptr;
    solve(lp, 0);
    EXPECT_EQ(lp.status, 0);
    EXPECT_NEAR(lp.objective, 2.0, 1e-12);
}

// An instance that reuses its models after rows were added to the solver
// problem: the new rows' entries (the solver Jacobian's from the model's
// entry count on) are appended before the update. Here x1 >= 0.5 is added:
// x = (1.5, 0.5), objective 2.5.
TEST_F(LpClpTest, RowsAddedSinceTheLoad)
{
    Lp lp = handLp();
    solve(lp, 0);
    ASSERT_EQ(lp.status, 0);
    vc->warm_start_mode = 2;
    vc->problem_loaded = 1;
    vc->opt.debug = 1;
    vc->pre_jac_nnz = 6;
    void *raw = nullptr;
    vrn_malloc(vc, &raw, 6 * sizeof(int32_t));
    vc->pre_jac_index_cons = static_cast<int32_t *>(raw);
    raw = nullptr;
    vrn_malloc(vc, &raw, 6 * sizeof(int32_t));
    vc->pre_jac_index_vars = static_cast<int32_t *>(raw);
    raw = nullptr;
    vrn_malloc(vc, &raw, 6 * sizeof(double));
    vc->pre_jac_values = static_cast<double *>(raw);
    // Entries 0..3 are the loaded ones; entry 4 the new row's, entry 5 one
    // of an older row (reported, not counted).
    const int32_t cons[6] = {0, 1, 0, 1, 2, 0}, vars[6] = {0, 0, 1, 1, 1, 0};
    for (int k = 0; k < 6; ++k) {
        vc->pre_jac_index_cons[k] = cons[k];
        vc->pre_jac_index_vars[k] = vars[k];
        vc->pre_jac_values[k] = 1.0;
    }
    Lp grown = handLp();
    grown.rows = 3;
    grown.start = {0, 2, 5};
    grown.index = {0, 1, 0, 1, 2};
    grown.value = {1, 1, 1, -1, 1};
    grown.rowLo = {2, 0, 0.5};
    grown.rowUp = {2, DBL_MAX, DBL_MAX};
    grown.room();
    solve(grown, 3);
    EXPECT_EQ(model().numberRows(), 3);
    EXPECT_EQ(grown.status, 0);
    EXPECT_NEAR(grown.objective, 2.5, 1e-12);
    EXPECT_NEAR(grown.x[1], 0.5, 1e-12);
    EXPECT_NE(out.text.find("ERROR: Bad row value in LP subproblem!"), std::string::npos);
    vrn_free_int(&vc->pre_jac_index_cons);
    vrn_free_int(&vc->pre_jac_index_vars);
    vrn_free_double(&vc->pre_jac_values);
}

// Column starts beyond Clp's 32-bit range count as running out of memory:
// the message, then -503.
TEST_F(LpClpTest, StartsBeyondThirtyTwoBitsUnwind)
{
    Lp lp = handLp();
    lp.start[2] = 3000000000LL;
    vc->opt.outlev = 1;
    try {
        solve(lp, 0);
        ADD_FAILURE() << "no unwind";
    } catch (const VrnUnwind &u) {
        EXPECT_EQ(u.code, VR_RC_OUT_OF_MEMORY);
    }
    EXPECT_EQ(vc->s.return_code, VR_RC_OUT_OF_MEMORY);
    EXPECT_NE(out.text.find("Not enough memory (LP solver).\n"), std::string::npos);
}

}  // namespace
