// Problem initialisation of the older interface: the arrays it fills, its
// data checks with their codes and messages, the least-squares and
// mixed-integer forms, and unwinding when memory runs out.
#include <cmath>
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include "api/older_init.h"
#include "older_fixture.h"

namespace {

using oldertest::initProblem;
using oldertest::OlderTest;
using oldertest::Problem;
using oldertest::ptr;
using oldertest::values;

using Ints = std::vector<int32_t>;
using Longs = std::vector<int64_t>;
using Doubles = std::vector<double>;

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

bool contains(const std::string &text, const std::string &part) { return text.find(part) != std::string::npos; }

class OlderInit : public OlderTest {};

// Feeds in the default Problem of the fixture and checks the stored arrays one by one. Most later
// tests change a few fields of that same problem, so its numbers (3 variables, 2 constraints, 4
// Jacobian and 2 Hessian entries) are worth knowing first.
TEST_F(OlderInit, FillsTheApplicationArrays)
{
    ASSERT_EQ(initProblem(vc, Problem{}), 0);
    EXPECT_EQ(take(), "");
    EXPECT_EQ(vc->problem_inited, 1);
    EXPECT_EQ(vc->num_vars, 3);
    EXPECT_EQ(vc->num_cons, 2);
    EXPECT_EQ(vc->obj_goal, 0);
    EXPECT_EQ(vc->obj_type, 0);
    EXPECT_EQ(vc->hessopt_used, 1);  // automatic means exact
    EXPECT_EQ(values(vc->var_types, 3), (Ints{0, 0, 0}));
    EXPECT_EQ(values(vc->app_xLoBnds, 3), (Doubles{0.0, -1e20, -2.0}));
    EXPECT_EQ(values(vc->app_xUpBnds, 3), (Doubles{1e20, 5.0, -2.0}));
    EXPECT_EQ(values(vc->objgrad, 3), (Doubles{0, 0, 0}));
    EXPECT_EQ(values(vc->hess_vector, 3), (Doubles{0, 0, 0}));
    EXPECT_EQ(values(vc->con_types, 2), (Ints{1, 0}));
    EXPECT_EQ(values(vc->con_lobnds, 2), (Doubles{-1.0, 0.0}));
    EXPECT_EQ(values(vc->con_upbnds, 2), (Doubles{1.0, 1e20}));
    EXPECT_EQ(values(vc->con_values, 2), (Doubles{0, 0}));
    EXPECT_EQ(values(vc->con_constants, 2), (Doubles{0, 0}));

    ASSERT_EQ(vc->jac_nnz, 4);
    EXPECT_EQ(values(vc->jac_index_vars, 4), (Ints{0, 1, 1, 2}));
    EXPECT_EQ(values(vc->jac_index_cons, 4), (Ints{0, 0, 1, 1}));
    EXPECT_EQ(values(vc->jac_values, 4), (Doubles{0, 0, 0, 0}));
    ASSERT_EQ(vc->hess_nnz, 2);
    EXPECT_EQ(values(vc->hess_index_vars1, 2), (Ints{0, 1}));
    EXPECT_EQ(values(vc->hess_index_vars2, 2), (Ints{0, 2}));
    EXPECT_EQ(values(vc->hess_values, 2), (Doubles{0, 0}));

    EXPECT_EQ(values(vc->app_x, 3), (Doubles{0.5, 1.5, -2.0}));
    EXPECT_EQ(values(vc->x_init_given, 3), (Ints{1, 1, 1}));
    EXPECT_EQ(vc->no_init_x, 0);
    // The multipliers lie in one array of m + n = 5 entries: the first 2 belong to the constraints
    // and the next 3 to the variables.
    EXPECT_EQ(values(vc->lambda, 5), (Doubles{0.1, 0.2, 0.3, 0.4, 0.5}));
    EXPECT_EQ(vc->no_init_lambda, 0);

    // Lower only, upper only, fixed; a range and a lower-bounded constraint.
    EXPECT_EQ(values(vc->var_struct_types, 3), (Ints{1, 2, 4}));
    EXPECT_EQ(values(vc->con_struct_types, 2), (Ints{3, 1}));
    // Only c0, with bounds -1 and 1, is a range. The upper bound 1e20 of c1 counts as infinite, so
    // c1 adds nothing. The 2 added nonzeros below are the entries c0 has in the Jacobian lists, at
    // x0 and x1.
    EXPECT_EQ(vc->num_added_cons, 1);
    EXPECT_EQ(vc->added_jac_nnz, 2);
    EXPECT_EQ(vc->pre_num_stat_a, 1);
    EXPECT_EQ(values(vc->findiff_lobnds, 3), values(vc->app_xLoBnds, 3));
    EXPECT_EQ(values(vc->findiff_upbnds, 3), values(vc->app_xUpBnds, 3));
    EXPECT_EQ(vc->fd_grad_work, nullptr);  // exact gradients need no work arrays
    EXPECT_EQ(values(vc->con_status, 2), (Ints{0, 0}));
    EXPECT_EQ(values(vc->var_status, 3), (Ints{0, 0, 0}));
    EXPECT_EQ(values(vc->mpec_slack_vars, 3), (Ints{0, 0, 0}));
    EXPECT_EQ(vc->s.return_code, 0);
    EXPECT_FALSE(sticky());
    EXPECT_TRUE(lockFree());
}

TEST_F(OlderInit, SixtyFourBitCountsGiveTheSameProblem)
{
    const Problem p;
    // Same arguments as initProblem() passes, except that the two nonzero counts are 64-bit. The
    // call is written out because the helper goes through the 32-bit entry point.
    ASSERT_EQ(VRN_init_problem64(vc, p.n, p.objGoal, p.objType, ptr(p.xLo), ptr(p.xUp), p.m, ptr(p.cType), ptr(p.cLo),
                                 ptr(p.cUp), int64_t{4}, ptr(p.jacVars), ptr(p.jacCons), int64_t{2}, ptr(p.hessRows),
                                 ptr(p.hessCols), ptr(p.x0), ptr(p.lambda0)),
              0);
    EXPECT_EQ(vc->jac_nnz, 4);
    EXPECT_EQ(values(vc->jac_index_cons, 4), (Ints{0, 0, 1, 1}));
    EXPECT_EQ(vc->hess_nnz, 2);
}

TEST_F(OlderInit, AbsentBoundsAndStartingValues)
{
    Problem p;
    // Clearing a vector makes ptr() hand over a null pointer, which is how an absent array is
    // expressed here. Absent bounds become -1e20 and 1e20, and absent starting values become
    // zeros.
    p.xLo.clear();
    p.xUp.clear();
    p.x0.clear();
    p.lambda0.clear();
    ASSERT_EQ(initProblem(vc, p), 0);
    EXPECT_EQ(values(vc->app_xLoBnds, 3), (Doubles{-1e20, -1e20, -1e20}));
    EXPECT_EQ(values(vc->app_xUpBnds, 3), (Doubles{1e20, 1e20, 1e20}));
    EXPECT_EQ(values(vc->var_struct_types, 3), (Ints{0, 0, 0}));  // free under bndrange 1e20
    EXPECT_EQ(values(vc->app_x, 3), (Doubles{0, 0, 0}));
    EXPECT_EQ(values(vc->x_init_given, 3), (Ints{0, 0, 0}));
    // Set when the whole starting array is absent, whereas x_init_given records for each variable
    // whether a value was taken.
    EXPECT_EQ(vc->no_init_x, 1);
    EXPECT_EQ(values(vc->lambda, 5), (Doubles{0, 0, 0, 0, 0}));
    EXPECT_EQ(vc->no_init_lambda, 1);
}

TEST_F(OlderInit, UndefinedStartingValuesAreSkipped)
{
    Problem p;
    p.x0 = {kNaN, 1.0, 2.0};
    // With m = 2, position 1 is the multiplier of c[1] and position 3 that of x[3 - 2] = x[1],
    // which is how the two warnings below name them. A skipped entry stays 0 and its neighbours
    // are still stored, so the call succeeds.
    p.lambda0 = {0.1, kNaN, 0.3, kNaN, 0.5};
    ASSERT_EQ(initProblem(vc, p), 0);
    EXPECT_EQ(take(),
              "WARNING: Initial primal value x[0] is undefined.\n"
              "         Skip initializing this variable.\n"
              "WARNING: Initial dual value corresponding to constraint c[1] is undefined.\n"
              "         Skip initializing this dual variable.\n"
              "WARNING: Initial dual value corresponding to variable x[1] is undefined.\n"
              "         Skip initializing this dual variable.\n");
    EXPECT_EQ(values(vc->app_x, 3), (Doubles{0.0, 1.0, 2.0}));
    EXPECT_EQ(values(vc->x_init_given, 3), (Ints{0, 1, 1}));
    EXPECT_EQ(values(vc->lambda, 5), (Doubles{0.1, 0.0, 0.3, 0.0, 0.5}));
}

TEST_F(OlderInit, AcceptsAConstantObjectiveAndNoConstraints)
{
    Problem p;
    p.objType = -1;
    p.objGoal = 1;
    // Without constraints their type and bound lists may be null, and so may the Jacobian lists
    // when the count is 0. The multiplier array then shrinks to the 3 variable entries.
    p.m = 0;
    p.cType.clear();
    p.cLo.clear();
    p.cUp.clear();
    p.nnzJ = 0;
    p.jacVars.clear();
    p.jacCons.clear();
    p.lambda0 = {0.4, 0.5, 0.6};
    ASSERT_EQ(initProblem(vc, p), 0);
    EXPECT_EQ(vc->obj_type, -1);
    EXPECT_EQ(vc->obj_goal, 1);
    EXPECT_EQ(vc->num_cons, 0);
    EXPECT_EQ(vc->jac_nnz, 0);
    EXPECT_EQ(vc->num_added_cons, 0);
    EXPECT_EQ(vc->added_jac_nnz, 0);
    EXPECT_EQ(values(vc->lambda, 3), (Doubles{0.4, 0.5, 0.6}));
}

TEST_F(OlderInit, DenseJacobianWithFiniteDifferences)
{
    // Must come before the initialisation. A dense Jacobian, asked for with nnzJ = -1, is refused
    // with -508 under exact gradients, and it is the difference option that makes the work arrays
    // checked below exist.
    ASSERT_EQ(VRN_set_int_param(vc, VR_PARAM_GRADOPT, VR_GRADOPT_FORWARD), 0);
    Problem p;
    p.nnzJ = -1;
    p.jacVars.clear();
    p.jacCons.clear();
    ASSERT_EQ(initProblem(vc, p), 0);
    // Variable by variable: every constraint of x0, then of x1, then of x2.
    ASSERT_EQ(vc->jac_nnz, 6);
    EXPECT_EQ(values(vc->jac_index_vars, 6), (Ints{0, 0, 1, 1, 2, 2}));
    EXPECT_EQ(values(vc->jac_index_cons, 6), (Ints{0, 1, 0, 1, 0, 1}));
    EXPECT_EQ(vc->added_jac_nnz, 3);  // the range constraint c0 has one nonzero per variable
    EXPECT_NE(vc->fd_grad_work, nullptr);
    EXPECT_NE(vc->fd_grad_index, nullptr);
}

TEST_F(OlderInit, RepeatedPairsAreStoredWithoutTheDataCheck)
{
    // With the check on, a repeated pair is refused with -508 for the Jacobian or -509 for the
    // Hessian. With it off, the entries keep the order and the repetitions of the input: (1,2),
    // (0,1), (1,2), (0,1).
    ASSERT_EQ(VRN_set_int_param(vc, VR_PARAM_DATACHECK, VR_DATACHECK_NO), 0);
    Problem p;
    p.jacCons = {1, 0, 1, 0};
    p.jacVars = {2, 1, 2, 1};
    p.hessRows = {1, 1};
    p.hessCols = {2, 2};
    ASSERT_EQ(initProblem(vc, p), 0);
    EXPECT_EQ(values(vc->jac_index_cons, 4), (Ints{1, 0, 1, 0}));
    EXPECT_EQ(values(vc->jac_index_vars, 4), (Ints{2, 1, 2, 1}));
    EXPECT_EQ(values(vc->hess_index_vars1, 2), (Ints{1, 1}));
}

// The Hessian storage follows the Hessian option in force.
TEST_F(OlderInit, HessianStorageByOption)
{
    struct Case {
        int hessopt;
        int used;
        int64_t nnz;
    };
    // Expected counts for n = 3. The exact Hessian stores the 2 entries given, and the two
    // quasi-Newton matrices BFGS and SR1 store a full triangle of 3 * 4 / 2 = 6. The product forms
    // and the limited-memory form store none.
    const Case cases[] = {
        {VR_HESSOPT_AUTO, 1, 2},  {VR_HESSOPT_EXACT, 1, 2},           {VR_HESSOPT_BFGS, 2, 6},
        {VR_HESSOPT_SR1, 3, 6},   {VR_HESSOPT_PRODUCT_FINDIFF, 4, 0}, {VR_HESSOPT_PRODUCT, 5, 0},
        {VR_HESSOPT_LBFGS, 6, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.hessopt);
        VR_context *x = oldertest::newOlder(&out);
        ASSERT_NE(x, nullptr);
        ASSERT_EQ(VRN_set_int_param(x, VR_PARAM_HESSOPT, c.hessopt), 0);
        Problem p;
        if (c.used != 1) {
            // The lists are not read without the exact Hessian.
            p.nnzH = 3;
            p.hessRows.clear();
            p.hessCols.clear();
        }
        EXPECT_EQ(initProblem(x, p), 0);
        EXPECT_EQ(x->hessopt_used, c.used);
        EXPECT_EQ(x->hess_nnz, c.nnz);
        if (c.nnz > 0) {
            EXPECT_NE(x->hess_values, nullptr);
        }
        VRN_free(&x);
    }
    EXPECT_EQ(take(), "");
}

TEST_F(OlderInit, IllegalHessianOptionFallsBackToExact)
{
    // Gauss-Newton is no choice of the option: it is reset before use.
    ASSERT_EQ(VRN_set_int_param(vc, VR_PARAM_HESSOPT, 7), 0);
    ASSERT_EQ(initProblem(vc, Problem{}), 0);
    EXPECT_TRUE(contains(take(), "Detected an illegal value for a user option"));
    EXPECT_EQ(vc->hessopt_used, 1);
    EXPECT_EQ(vc->hess_nnz, 2);
}

TEST_F(OlderInit, SeedsTheRandomState)
{
    ASSERT_EQ(VRN_set_int_param(vc, VR_PARAM_MS_SEED, 7), 0);
    ASSERT_EQ(initProblem(vc, Problem{}), 0);
    EXPECT_EQ(vc->rng_state, 7u);
}

TEST_F(OlderInit, StartsWithoutEarlierSettings)
{
    // The flags are raised by hand first, so the zeros found afterwards show that the
    // initialisation clears them. A new instance alone could not show that.
    vc->feastols_given = 1;
    vc->names_given = 1;
    vc->var_scalings_given = 1;
    vc->con_scalings_given = 1;
    vc->threads_initialised = 1;
    ASSERT_EQ(initProblem(vc, Problem{}), 0);
    EXPECT_EQ(vc->feastols_given, 0);
    EXPECT_EQ(vc->names_given, 0);
    EXPECT_EQ(vc->var_scalings_given, 0);
    EXPECT_EQ(vc->con_scalings_given, 0);
    EXPECT_EQ(vc->threads_initialised, 0);
    EXPECT_EQ(vc->num_compcons, 0);
}

TEST_F(OlderInit, RunsOnce)
{
    ASSERT_EQ(initProblem(vc, Problem{}), 0);
    // The second call is refused and makes the instance sticky, yet return_code and the stored
    // problem keep what the first call left. This differs from a data error, which does write its
    // code to return_code.
    EXPECT_EQ(initProblem(vc, Problem{}), -515);
    EXPECT_EQ(take(), "ERROR: VRN_init_problem has already been called.\n");
    EXPECT_TRUE(sticky());
    EXPECT_EQ(vc->s.return_code, 0);  // the refusal leaves the status alone
    EXPECT_EQ(vc->num_vars, 3);       // and the first problem
    EXPECT_TRUE(lockFree());
}

TEST_F(OlderInit, FailedInitialisationStillCounts)
{
    Problem p;
    p.n = 0;
    ASSERT_EQ(initProblem(vc, p), -506);
    // The instance is marked as initialised even though the size check failed, so a corrected
    // problem needs a new instance.
    EXPECT_EQ(vc->problem_inited, 1);
    vc->api_error = 0;  // past the sticky error, the second call is refused anyway
    EXPECT_EQ(initProblem(vc, Problem{}), -515);
}

TEST_F(OlderInit, PublicFrame)
{
    // A null instance gives -516. A sticky one gives -515 before anything else happens: no message
    // is printed and problem_inited stays 0.
    EXPECT_EQ(initProblem(nullptr, Problem{}), -516);
    vc->api_error = 1;
    EXPECT_EQ(initProblem(vc, Problem{}), -515);
    EXPECT_EQ(take(), "");
    EXPECT_EQ(vc->problem_inited, 0);
}

// ---- data checks ----

struct BadCase {
    const char *what;
    std::function<void(Problem &, VR_context *)> change;
    int code;
    std::string message;
};

const std::string kBadSize = "ERROR: VRN_init_problem given a bad problem size.\n";
const std::string kNull = "ERROR: VRN_init_problem given a NULL pointer.\n";
const std::string kBadObjective = "ERROR: Bad value for objective type or goal.\n";

// Each case starts from a valid default problem and breaks just what it names, so the code can be
// put down to that change. The exception is the size case with two faults, which fixes which of
// them is reported.
std::vector<BadCase> badCases()
{
    return {
        {"no variables", [](Problem &p, VR_context *) { p.n = 0; }, -506, kBadSize},
        {"negative constraint count", [](Problem &p, VR_context *) { p.m = -1; }, -507, kBadSize},
        {"the later size error wins",
         [](Problem &p, VR_context *) {
             // Alone, n = 0 gives -506 and m = -1 gives -507. Together they give -507, and the
             // size message is printed once.
             p.n = 0;
             p.m = -1;
         },
         -507, kBadSize},
        {"dense Jacobian with exact gradients", [](Problem &p, VR_context *) { p.nnzJ = -1; }, -508, kBadSize},
        {"negative Hessian count", [](Problem &p, VR_context *) { p.nnzH = -1; }, -509, kBadSize},
        {"objective goal", [](Problem &p, VR_context *) { p.objGoal = 2; }, -506, kBadObjective},
        {"objective type above", [](Problem &p, VR_context *) { p.objType = 3; }, -506, kBadObjective},
        {"objective type below", [](Problem &p, VR_context *) { p.objType = -2; }, -506, kBadObjective},
        {"absent constraint types", [](Problem &p, VR_context *) { p.cType.clear(); }, -507, kNull},
        {"absent constraint bounds", [](Problem &p, VR_context *) { p.cUp.clear(); }, -507, kNull},
        {"absent Jacobian list", [](Problem &p, VR_context *) { p.jacVars.clear(); }, -508, kNull},
        {"absent Hessian list", [](Problem &p, VR_context *) { p.hessRows.clear(); }, -509, kNull},
        {"absent Hessian list, exact",
         [](Problem &p, VR_context *c) {
             // The automatic choice also ends as the exact Hessian, so this repeats the null-list
             // refusal with the option set explicitly, this time for the column list.
             VRN_set_int_param(c, VR_PARAM_HESSOPT, VR_HESSOPT_EXACT);
             p.hessCols.clear();
         },
         -509, kNull},
        {"constraint type", [](Problem &p, VR_context *) { p.cType = {1, 3}; }, -507,
         "ERROR: Bad value 3 for constraint type [1].\n"},
        {"negative constraint type", [](Problem &p, VR_context *) { p.cType = {-1, 0}; }, -507,
         "ERROR: Bad value -1 for constraint type [0].\n"},
        {"undefined variable bound", [](Problem &p, VR_context *) { p.xLo[1] = kNaN; }, -514,
         "ERROR: The lower bound specified for variable index 1 is undefined.\n"},
        {"undefined constraint bound", [](Problem &p, VR_context *) { p.cUp[0] = kNaN; }, -513,
         "ERROR: The upper bound specified for constraint index 0 is undefined.\n"},
        {"Jacobian variable index", [](Problem &p, VR_context *) { p.jacVars = {0, 1, 3, 2}; }, -511,
         "ERROR: Illegal value for Jacobian index.\n       jacIndexVars[2] = 3 is out of range.\n"},
        {"Jacobian constraint index", [](Problem &p, VR_context *) { p.jacCons = {0, 0, 1, 2}; }, -511,
         "ERROR: Illegal value for Jacobian index.\n       jacIndexCons[3] = 2 is out of range.\n"},
        {"Jacobian index without the data check",
         [](Problem &p, VR_context *c) {
             // Turning the data check off stops the search for repeated pairs, but the index
             // ranges are still tested.
             VRN_set_int_param(c, VR_PARAM_DATACHECK, VR_DATACHECK_NO);
             p.jacVars = {-1, 1, 1, 2};
         },
         -511, "ERROR: Illegal value for Jacobian index.\n       jacIndexVars[0] = -1 is out of range.\n"},
        {"Hessian row", [](Problem &p, VR_context *) { p.hessRows = {0, 3}; }, -512,
         "ERROR: Illegal value for Hessian index.\n       hessIndexRows[1] = 3 is out of range.\n"},
        {"Hessian column", [](Problem &p, VR_context *) { p.hessCols = {0, -1}; }, -512,
         "ERROR: Illegal value for Hessian index.\n       hessIndexCols[1] = -1 is out of range.\n"},
        {"Hessian lower triangle",
         [](Problem &p, VR_context *c) {
             VRN_set_int_param(c, VR_PARAM_DATACHECK, VR_DATACHECK_NO);
             // Entry 1 is row 2, column 1, which lies below the diagonal. The message prints the
             // column first, hence (1,2). This test too runs with the data check off.
             p.hessRows = {0, 2};
             p.hessCols = {0, 1};
         },
         -512, "ERROR: Illegal value for Hessian index.\n       hessIndexCols,Rows[1] = (1,2) is in the lower triangle.\n"},
        // Pairs (1,2), (0,1), (1,2), (0,1): the lowest row with a repetition is reported.
        {"repeated Jacobian pair",
         [](Problem &p, VR_context *) {
             p.jacCons = {1, 0, 1, 0};
             p.jacVars = {2, 1, 2, 1};
         },
         -508, "ERROR: Jacobian index [0, 1] defined multiple times.\n"},
        {"repeated Hessian pair",
         [](Problem &p, VR_context *) {
             p.hessRows = {0, 0};
             p.hessCols = {2, 2};
         },
         -509, "ERROR: Hessian index [0, 2] defined multiple times.\n"},
        {"infeasible variable bounds", [](Problem &p, VR_context *) { p.xLo = {0.0, 6.0, -2.0}; }, -205,
         "ERROR: Infeasible variable bound specified.\n"
         "       Variable: x[1]\n"
         "       upper bound =     5.00000000000000e+00 is less than\n"
         "       lower bound =     6.00000000000000e+00\n"},
        {"infeasible constraint bounds", [](Problem &p, VR_context *) { p.cLo = {2.0, 0.0}; }, -204,
         "ERROR: Infeasible constraint bound specified.\n"
         "       Constraint: c[0]\n"
         "       upper bound =     1.00000000000000e+00 is less than\n"
         "       lower bound =     2.00000000000000e+00\n"},
    };
}

TEST_F(OlderInit, DataChecks)
{
    // A new instance and a new sink per case are needed because an input error sticks: on a shared
    // instance the second case would get a silent -515 instead of its own code.
    for (const BadCase &c : badCases()) {
        SCOPED_TRACE(c.what);
        oldertest::Collected sink;
        VR_context *x = oldertest::newOlder(&sink);
        ASSERT_NE(x, nullptr);
        Problem p;
        // Has to run before the initialisation, since some cases set options on the instance as
        // well as editing the problem.
        c.change(p, x);
        EXPECT_EQ(initProblem(x, p), c.code);
        EXPECT_EQ(sink.text, c.message);
        EXPECT_EQ(x->s.return_code, c.code);
        EXPECT_EQ(x->s.eval_state, VRN_STATE_DONE);
        EXPECT_EQ(x->api_error, 1);
        // A result of 0 means the lock could be taken, so the failed call has given it back. It is
        // unlocked at once, because the setter below is called on the same instance.
        EXPECT_EQ(pthread_mutex_trylock(&x->mutex), 0);
        pthread_mutex_unlock(&x->mutex);
        // Every input error is sticky: later calls are refused silently.
        sink.text.clear();
        // The factor 2.0 is a plain positive value, so -515 with no text can only come from the
        // earlier error.
        EXPECT_EQ(VRN_set_obj_scaling(x, 2.0), -515);
        EXPECT_EQ(sink.text, "");
        VRN_free(&x);
    }
}

// Every allocation of the initialisation can fail: the call returns -503
// with the mutex released, the half-filled problem refuses later calls, and
// the instance is released without leaks.
TEST_F(OlderInit, OutOfMemoryAtEveryAllocation)
{
    // Two forms are tried because they fill different arrays: the general problem with constraints
    // and a Hessian, and the least-squares one with its residual Jacobian.
    const std::function<int(VR_context *)> inits[] = {
        [](VR_context *x) { return initProblem(x, Problem{}); },
        [](VR_context *x) {
            const int vars[] = {0, 1}, rsds[] = {1, 0};
            return VRN_lsq_init_problem(x, 2, nullptr, nullptr, 2, nullptr, 2, vars, rsds, nullptr, nullptr);
        },
    };
    for (const auto &init : inits) {
        // Starting at -503 lets the loop begin. Each round moves the failure one allocation
        // further on, and the loop ends when the call gets through without meeting it. The limit
        // of 200 stops an endless run, and the check for 0 after the loop tells success from
        // reaching that limit or from another error code.
        int rc = -503;
        for (int64_t k = 1; rc == -503 && k < 200; ++k) {
            SCOPED_TRACE(k);
            VR_context *x = oldertest::newOlder(&out);
            ASSERT_NE(x, nullptr);
            // Selecting differences makes the initialisation allocate its difference work arrays
            // too, so their failure paths are covered.
            ASSERT_EQ(VRN_set_int_param(x, VR_PARAM_GRADOPT, VR_GRADOPT_FORWARD), 0);
            vrnTestFailAllocAfter(k);
            rc = init(x);
            // Switched off straight after the call, so that the checks and the release below run
            // with normal allocation.
            vrnTestFailAllocAfter(0);
            if (rc == -503) {
                EXPECT_EQ(x->s.return_code, -503);
                EXPECT_EQ(x->api_error, 1);
                EXPECT_EQ(pthread_mutex_trylock(&x->mutex), 0);
                pthread_mutex_unlock(&x->mutex);
                // The half-filled problem must not be used further. The sticky error turns this
                // call away, and releasing the instance is all that remains to be done with it.
                EXPECT_EQ(VRN_chgvarbnds(x, nullptr, nullptr), -515);
            }
            VRN_free(&x);
        }
        EXPECT_EQ(rc, 0);
        // The rounds share one sink, so this looks for the message somewhere in their joined
        // output. Taking the text also empties the sink before the second form is tried.
        EXPECT_TRUE(contains(take(), "ERROR: Not enough memory."));
    }
}

// ---- the mixed-integer form ----

class OlderMipInit : public OlderTest {
protected:
    // Calls the internal initialiser directly and varies only the variable types, the function
    // types and n. Bounds, lists and starting values come from the default problem and are sized
    // for n = 3, so a larger n would read past them.
    int init(const Ints &xType, int objFnType, const Ints &cFnType, int n = 3)
    {
        const Problem p;
        return vrn_init_problem(vc, 1, n, 0, 0, objFnType, ptr(xType), ptr(p.xLo), ptr(p.xUp), p.m, ptr(p.cType),
                                ptr(cFnType), ptr(p.cLo), ptr(p.cUp), p.nnzJ, ptr(p.jacVars), ptr(p.jacCons),
                                p.nnzH, ptr(p.hessRows), ptr(p.hessCols), ptr(p.x0), ptr(p.lambda0));
    }
};

TEST_F(OlderMipInit, FillsTypesAndIncumbentFields)
{
    ASSERT_EQ(init({1, 0, 1}, 2, {0, 1}), 0);
    EXPECT_EQ(values(vc->var_types, 3), (Ints{1, 0, 1}));
    EXPECT_EQ(vc->obj_property, 2);
    EXPECT_EQ(values(vc->con_properties, 2), (Ints{0, 1}));
    EXPECT_EQ(vc->is_mip, 1);
    // Both gaps start at 1e20 and the incumbent is zeros with have_incumbent at 0, so read
    // incumbent_x only together with that flag.
    EXPECT_EQ(vc->mip_abs_gap, 1e20);
    EXPECT_EQ(vc->mip_rel_gap, 1e20);
    EXPECT_EQ(vc->have_incumbent, 0);
    EXPECT_EQ(values(vc->incumbent_x, 3), (Doubles{0, 0, 0}));
    // The refusal is the same as in the continuous form, but its text names the mixed-integer
    // call.
    EXPECT_EQ(init({1, 0, 1}, 2, {0, 1}), -515);
    EXPECT_EQ(take(), "ERROR: VRN_mip_init_problem has already been called.\n");
}

TEST_F(OlderMipInit, Refusals)
{
    struct Case {
        Ints xType;
        int objFnType;
        Ints cFnType;
        int n;
        int code;
        std::string message;
    };
    // An empty list is passed as null. Absent variable types give -527 and absent constraint
    // function types -507, the same codes as for a bad value in each list. Objective function type
    // 2 is accepted in the test above and 3 is refused here.
    const Case cases[] = {
        {{0, 0, 0}, 0, {0, 0}, 0, -506, "ERROR: VRN_mip_init_problem given a bad problem size.\n"},
        {{0, 0, 0}, 3, {0, 0}, 3, -506, "ERROR: Bad value for objective function type.\n"},
        {{}, 0, {0, 0}, 3, -527, "ERROR: VRN_mip_init_problem given a NULL pointer.\n"},
        {{0, 0, 0}, 0, {}, 3, -507, "ERROR: VRN_mip_init_problem given a NULL pointer.\n"},
        {{0, 3, 0}, 0, {0, 0}, 3, -527, "ERROR: Bad value 3 for variable type [1].\n"},
        {{0, 0, 0}, 0, {0, 5}, 3, -507, "ERROR: Bad value 5 for constraint function type [1].\n"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.message);
        // Replaces the fixture's instance by hand, since the previous case left it sticky. SetUp()
        // overwrites the pointer, so the old instance has to be freed first.
        VRN_free(&vc);
        SetUp();
        EXPECT_EQ(init(c.xType, c.objFnType, c.cFnType, c.n), c.code);
        EXPECT_EQ(take(), c.message);
        EXPECT_EQ(vc->s.return_code, c.code);
        EXPECT_TRUE(sticky());
    }
}

// ---- least squares ----

class OlderLsqInit : public OlderTest {
protected:
    int init(int n, int r, int64_t nnzJ, const Ints &vars, const Ints &rsds)
    {
        // Bounds, residual types and starting values are passed as null, so the tests concentrate
        // on the sizes and the residual-Jacobian pattern. Note the order: variable indices come
        // before residual indices.
        return VRN_lsq_init_problem64(vc, n, nullptr, nullptr, r, nullptr, nnzJ, ptr(vars), ptr(rsds), nullptr, nullptr);
    }
};

TEST_F(OlderLsqInit, DenseResidualJacobianResidualByResidual)
{
    // A count of 0 with both lists null asks for the dense pattern: 3 residuals times 2 variables
    // give 6 entries. They run through the variables of residual 0 first, unlike the dense
    // constraint Jacobian, which runs variable by variable.
    ASSERT_EQ(VRN_lsq_init_problem(vc, 2, nullptr, nullptr, 3, nullptr, 0, nullptr, nullptr, nullptr, nullptr), 0);
    EXPECT_EQ(vc->is_lsq, 1);
    EXPECT_EQ(vc->hessopt_used, 7);  // Gauss-Newton
    EXPECT_EQ(vc->num_cons, 0);
    EXPECT_EQ(vc->obj_type, 0);
    EXPECT_EQ(vc->jac_nnz, 0);
    EXPECT_EQ(vc->hess_nnz, 0);
    EXPECT_EQ(vc->rsd_num_vars, 2);
    EXPECT_EQ(vc->num_rsds, 3);
    EXPECT_EQ(values(vc->rsd_values, 3), (Doubles{0, 0, 0}));
    ASSERT_EQ(vc->rsd_jac_nnz, 6);
    EXPECT_EQ(values(vc->rsd_jac_index_rsds, 6), (Longs{0, 0, 1, 1, 2, 2}));
    EXPECT_EQ(values(vc->rsd_jac_index_vars, 6), (Longs{0, 1, 0, 1, 0, 1}));
    // These values start at 1, whereas the constraint Jacobian values start at 0.
    EXPECT_EQ(values(vc->rsd_jac_values, 6), (Doubles{1, 1, 1, 1, 1, 1}));
    EXPECT_EQ(vc->fd_rsd_work, nullptr);
}

TEST_F(OlderLsqInit, GivenPattern)
{
    ASSERT_EQ(VRN_set_int_param(vc, VR_PARAM_GRADOPT, VR_GRADOPT_CENTRAL), 0);
    // The lists pair up as (residual, variable) = (0,1), (2,0), (2,1). Residual 1 has no entry,
    // which is allowed. The central differences chosen above are why the residual work arrays
    // exist here and not in the dense test.
    ASSERT_EQ(init(2, 3, 3, {1, 0, 1}, {0, 2, 2}), 0);
    ASSERT_EQ(vc->rsd_jac_nnz, 3);
    EXPECT_EQ(values(vc->rsd_jac_index_rsds, 3), (Longs{0, 2, 2}));
    EXPECT_EQ(values(vc->rsd_jac_index_vars, 3), (Longs{1, 0, 1}));
    EXPECT_EQ(values(vc->rsd_jac_values, 3), (Doubles{1, 1, 1}));
    EXPECT_NE(vc->fd_rsd_work, nullptr);
    EXPECT_NE(vc->fd_rsd_index, nullptr);
}

TEST_F(OlderLsqInit, QuasiNewtonKeepsItsChoice)
{
    ASSERT_EQ(VRN_set_int_param(vc, VR_PARAM_HESSOPT, VR_HESSOPT_BFGS), 0);
    ASSERT_EQ(init(2, 1, 0, {}, {}), 0);
    EXPECT_EQ(vc->hessopt_used, 2);
    // An explicit quasi-Newton choice is not replaced by Gauss-Newton, and its matrix for n = 2
    // holds a triangle of 2 * 3 / 2 = 3 entries.
    EXPECT_EQ(vc->hess_nnz, 3);
}

TEST_F(OlderLsqInit, Refusals)
{
    struct Case {
        int r;
        int64_t nnzJ;
        Ints vars, rsds;
        int code;
        std::string message;
    };
    const std::string bad = "ERROR: VRN_lsq_init_problem given a bad problem size.\n";
    const std::string badResiduals = bad + "       The number of residuals r = -1 must be non-negative.\n";
    const std::string badNnz =
        bad + "       nnzJ = -2 must be non-negative when jacIndexVars and jacIndexCons are given.\n";
    // With n = 2 the variable indices may be 0 or 1, and with r = 3 the residual indices 0 to 2.
    // The index messages call the residual list jacIndexCons. A negative count is refused here
    // because both lists are given.
    const Case cases[] = {
        {3, 2, {0, 2}, {0, 1}, -511,
         "ERROR: Illegal value for Jacobian index.\n       jacIndexVars[1] = 2 is out of range.\n"},
        {3, 2, {0, 1}, {3, 1}, -511,
         "ERROR: Illegal value for Jacobian index.\n       jacIndexCons[0] = 3 is out of range.\n"},
        {3, 3, {1, 0, 1}, {2, 0, 2}, -508, "ERROR: Jacobian index [2, 1] defined multiple times.\n"},
        {-1, 0, {}, {}, -531, badResiduals},
        {3, -2, {0, 1}, {0, 1}, -508, badNnz},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.message);
        VRN_free(&vc);
        SetUp();
        EXPECT_EQ(init(2, c.r, c.nnzJ, c.vars, c.rsds), c.code);
        EXPECT_EQ(take(), c.message);
        EXPECT_EQ(vc->s.return_code, c.code);
        EXPECT_TRUE(sticky());
        EXPECT_TRUE(lockFree());
    }
}

TEST_F(OlderLsqInit, RunsOnce)
{
    ASSERT_EQ(init(2, 1, 0, {}, {}), 0);
    // The least-squares entry shares the run-once rule, and its refusal is printed under the name
    // VRN_init_problem.
    EXPECT_EQ(init(2, 1, 0, {}, {}), -515);
    EXPECT_EQ(take(), "ERROR: VRN_init_problem has already been called.\n");
}

}  // namespace
