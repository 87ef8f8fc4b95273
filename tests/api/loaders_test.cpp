// Whole-problem loaders: each gives what the stepwise definition calls give,
// and refuses as its checks say.
#include <gtest/gtest.h>

#include <vector>

#include "mps_problem_test.h"

using namespace mpstest;

namespace {

// min x0 + 2 x1 - x2 + 3 x0^2 + x0 x2
// s.t. 1 <= x0 + x1 <= 4, x1 - x2 >= 0 (upper infinite), x0^2 + x1 x2 <= 9 (QCQP)
struct Data {
    int n = 3;
    std::vector<double> c{1.0, 2.0, -1.0};
    // kInf is the largest finite double and not the IEEE infinity; as a bound it stands for no
    // bound on that side.
    std::vector<double> xlo{0.0, -1.0, -kInf};
    std::vector<double> xup{10.0, kInf, 5.0};
    int m = 3;
    std::vector<double> clo{1.0, 0.0, -kInf};
    std::vector<double> cup{4.0, kInf, 9.0};
    // Linear terms as (constraint, variable, coefficient) triplets: (0, 0, 1), (0, 1, 1), (1, 1,
    // 1) and (1, 2, -1). Constraint 2 has no linear term, so the term count passed to the calls is
    // 4 although m is 3.
    std::vector<int> jc{0, 0, 1, 1};
    std::vector<int> jv{0, 1, 1, 2};
    std::vector<double> ja{1.0, 1.0, 1.0, -1.0};
    // Coefficients as they stand in the formula, the square not doubled: 3 for x0^2 and 1 for x0
    // x2. The stored Hessian form differs on the diagonal.
    std::vector<int> h1{0, 0};
    std::vector<int> h2{0, 2};
    std::vector<double> ha{3.0, 1.0};
    std::vector<int> qc{2, 2};
    std::vector<int> q1{0, 1};
    std::vector<int> q2{0, 2};
    std::vector<double> qa{1.0, 1.0};
};

// The same problem through the individual definition calls.
void buildStepwise(VR_context *vc, const Data &d, int level)
{
    // A failing ASSERT returns from this helper and not from the calling test, so the test would
    // go on with a half-built instance.
    ASSERT_EQ(VR_add_vars(vc, d.n, nullptr), 0);
    ASSERT_EQ(VR_add_cons(vc, d.m, nullptr), 0);
    ASSERT_EQ(VR_set_obj_goal(vc, 0), 0);
    ASSERT_EQ(VR_set_var_lobnds_all(vc, d.xlo.data()), 0);
    ASSERT_EQ(VR_set_var_upbnds_all(vc, d.xup.data()), 0);
    ASSERT_EQ(VR_set_con_lobnds_all(vc, d.clo.data()), 0);
    ASSERT_EQ(VR_set_con_upbnds_all(vc, d.cup.data()), 0);
    const int all[] = {0, 1, 2};
    ASSERT_EQ(VR_add_obj_linear_struct(vc, d.n, all, d.c.data()), 0);
    ASSERT_EQ(VR_add_con_linear_struct(vc, 4, d.jc.data(), d.jv.data(), d.ja.data()), 0);
    // The levels add up: 0 is the LP, 1 adds the quadratic objective, and 2 adds the quadratic
    // constraint terms on top of that.
    if (level >= 1) {
        ASSERT_EQ(VR_add_obj_quadratic_struct(vc, 2, d.h1.data(), d.h2.data(), d.ha.data()), 0);
    }
    if (level >= 2) {
        ASSERT_EQ(VR_add_con_quadratic_struct(vc, 2, d.qc.data(), d.q1.data(), d.q2.data(), d.qa.data()), 0);
    }
}

// Hands back the loader's code unchecked, because the tests also use it for calls that must be
// refused, one of them with a null context.
int load(VR_context *vc, const Data &d, int level)
{
    switch (level) {
    case 0:
        return VR_load_lp(vc, d.n, d.c.data(), d.xlo.data(), d.xup.data(), d.m, d.clo.data(), d.cup.data(), 4,
                          d.jc.data(), d.jv.data(), d.ja.data());
    case 1:
        return VR_load_qp(vc, d.n, d.c.data(), d.xlo.data(), d.xup.data(), d.m, d.clo.data(), d.cup.data(), 4,
                          d.jc.data(), d.jv.data(), d.ja.data(), 2, d.h1.data(), d.h2.data(), d.ha.data());
    default:
        return VR_load_qcqp(vc, d.n, d.c.data(), d.xlo.data(), d.xup.data(), d.m, d.clo.data(), d.cup.data(), 4,
                            d.jc.data(), d.jv.data(), d.ja.data(), 2, d.h1.data(), d.h2.data(), d.ha.data(), 2,
                            d.qc.data(), d.q1.data(), d.q2.data(), d.qa.data());
    }
}

// The objective gradient and the Jacobian that VR_update leaves.
std::pair<std::vector<double>, std::vector<double>> prepared(VR_context *vc)
{
    std::vector<double> g(static_cast<size_t>(vc->num_vars));
    // EXPECT and not ASSERT, since ASSERT can be used only in functions that return void.
    EXPECT_EQ(VR_get_objgrad_values_all(vc, g.data()), 0);
    int64_t nnz = 0;
    EXPECT_EQ(VR_get_jacobian_nnz(vc, &nnz), 0);
    std::vector<int> rows(static_cast<size_t>(nnz)), cols(static_cast<size_t>(nnz));
    std::vector<double> jac(static_cast<size_t>(nnz));
    EXPECT_EQ(VR_get_jacobian_values(vc, rows.data(), cols.data(), jac.data()), 0);
    // Appends each entry's position as one number, so that comparing jac compares values,
    // structure and order together: row 1, column 2 gives 102. The loop runs over rows.size()
    // because jac itself grows, and the numbers stay distinct while there are fewer than 100
    // columns.
    for (size_t k = 0; k < rows.size(); ++k) jac.push_back(100.0 * rows[k] + cols[k]);
    return {g, jac};
}

class Loaders : public ::testing::Test {
protected:
    void SetUp() override { vc = newInstance(&out); }
    void TearDown() override { VR_free(&vc); }
    VR_context *vc = nullptr;
    Sink out;
};

}  // namespace

// LP, QP and QCQP loaders against the stepwise build, and against the
// coefficients stated by hand.
TEST_F(Loaders, EachLoaderEqualsTheStepwiseBuild)
{
    const Data d;
    for (int level = 0; level <= 2; ++level) {
        SCOPED_TRACE(level);
        Sink sink;
        VR_context *loaded = newInstance(&sink);
        VR_context *stepwise = newInstance(&sink);
        ASSERT_EQ(load(loaded, d, level), 0) << sink.text;
        buildStepwise(stepwise, d, level);
        // Both snapshots must come before VR_update, since snapshot tells the entries apart by
        // kinds that hold only until an instance is prepared.
        const Problem a = snapshot(loaded);
        const Problem b = snapshot(stepwise);
        EXPECT_EQ(a, b) << describeDifference(a, b);
        EXPECT_EQ(loaded->con_types[0], 1);
        // snapshot sums the linear objective store alone, so this equals c at each level, also
        // when x0 has a quadratic term.
        EXPECT_EQ(a.objgrad, d.c);
        EXPECT_EQ(a.jac.size(), 4u);
        if (level >= 1) {
            // 3 x0^2 is held in Hessian form as 6; x0 x2 as 1.
            EXPECT_EQ((a.quad.at({-1, 0, 0})), 6.0);
            EXPECT_EQ((a.quad.at({-1, 0, 2})), 1.0);
        }
        // The key is (constraint 2, x1, x2), the term x1 x2 of the QCQP row, which levels 0 and 1
        // must not hold.
        EXPECT_EQ(a.quad.count({2, 1, 2}), level >= 2 ? 1u : 0u);
        // And the arrays of a preparation.
        ASSERT_EQ(VR_update(loaded), 0) << sink.text;
        ASSERT_EQ(VR_update(stepwise), 0) << sink.text;
        EXPECT_EQ(prepared(loaded), prepared(stepwise));
        VR_free(&loaded);
        VR_free(&stepwise);
    }
}

TEST_F(Loaders, ASecondLoadIsRefusedWithoutMarkingTheInstance)
{
    const Data d;
    ASSERT_EQ(load(vc, d, 0), 0);
    out.text.clear();
    // Level 1 goes through VR_load_qp, hence the name in the message, though the first load was an
    // LP.
    EXPECT_EQ(load(vc, d, 1), -515);
    EXPECT_EQ(out.text,
              "ERROR: The function VR_load_qp() can only be called on a newly created model.\n"
              "       This model already has variables or constraints.\n");
    // The refusal leaves api_error at 0, so a later definition call on the same instance still
    // works.
    EXPECT_EQ(vc->api_error, 0);
    EXPECT_EQ(VR_set_var_lobnd(vc, 0, 1.0), 0);
}

TEST_F(Loaders, MissingConstraintBoundsAreRefusedSilentlyAfterTheVariables)
{
    const Data d;
    // With m = 2 the constraint bounds are needed. The three variables have been added by the time
    // this is found, so they stay while no constraint exists, and unlike a refused second load the
    // failure is recorded in api_error and return_code.
    EXPECT_EQ(VR_load_lp(vc, d.n, d.c.data(), nullptr, nullptr, 2, nullptr, nullptr, 0, nullptr, nullptr, nullptr),
              -507);
    EXPECT_EQ(out.text, "");
    EXPECT_EQ(vc->num_vars, 3);
    EXPECT_EQ(vc->num_cons, 0);
    EXPECT_EQ(vc->api_error, 1);
    EXPECT_EQ(vc->s.return_code, -507);
}

// Accepted corner cases: absent arrays where nothing is to be read.
TEST_F(Loaders, AbsentArraysAreAcceptedWhereNothingIsRead)
{
    const double c[] = {1.0, 2.0};
    EXPECT_EQ(VR_load_lp(vc, 2, c, nullptr, nullptr, 0, nullptr, nullptr, 0, nullptr, nullptr, nullptr), 0);
    EXPECT_EQ(vc->num_cons, 0);
    // Unbounded variables keep their infinite bounds.
    EXPECT_EQ(vc->app_xLoBnds[0], -kInf);

    Sink s2;
    VR_context *empty = newInstance(&s2);
    // With n = 0 even the objective array may be null; with n = 2 a null objective is refused with
    // -517.
    EXPECT_EQ(VR_load_lp(empty, 0, nullptr, nullptr, nullptr, 0, nullptr, nullptr, 0, nullptr, nullptr, nullptr), 0);
    EXPECT_EQ(empty->num_vars, 0);
    EXPECT_EQ(empty->model->lin->lin_obj_nnz, 0);
    VR_free(&empty);
}

// Every variable gets one objective term, zeros included; a quadratic term
// with a negative second index is a further linear term.
TEST_F(Loaders, ObjectiveTermsAndLinearTermsFromTheQuadraticPart)
{
    const double c[] = {0.0, 2.0};
    const int h1[] = {1};
    const int h2[] = {-1};
    const double ha[] = {5.0};
    ASSERT_EQ(VR_load_qp(vc, 2, c, nullptr, nullptr, 0, nullptr, nullptr, 0, nullptr, nullptr, nullptr, 1, h1, h2, ha),
              0);
    // Two terms from c, the zero one included, and one from the quadratic list: 2 + 1 = 3.
    EXPECT_EQ(vc->model->lin->lin_obj_nnz, 3);
    // Variable 1 sums its two terms, 2 from c and 5 from the quadratic list, to 7; variable 0
    // keeps its explicit 0.
    EXPECT_EQ(snapshot(vc).objgrad, (std::vector<double>{0.0, 7.0}));
    EXPECT_TRUE(snapshot(vc).quad.empty());
}

// Failures of the called functions come back with their codes and names.
TEST_F(Loaders, FailuresOfTheCalledFunctionsAreReturned)
{
    const Data d;
    EXPECT_EQ(VR_load_lp(vc, 2, nullptr, nullptr, nullptr, 0, nullptr, nullptr, 0, nullptr, nullptr, nullptr), -517);
    // The message names the definition call that failed and not the loader that made it.
    EXPECT_NE(out.text.find("VR_add_obj_linear_struct"), std::string::npos) << out.text;
    EXPECT_EQ(vc->api_error, 1);

    Sink s2;
    VR_context *other = newInstance(&s2);
    const int badCons[] = {0, 7};
    const int vars[] = {0, 1};
    const double coefs[] = {1.0, 1.0};
    // Constraint index 7 is out of range for m = 3, so the second of the two linear terms is
    // refused.
    EXPECT_EQ(VR_load_lp(other, d.n, d.c.data(), nullptr, nullptr, d.m, d.clo.data(), d.cup.data(), 2, badCons, vars,
                         coefs),
              -510);
    EXPECT_NE(s2.text.find("index 7"), std::string::npos) << s2.text;
    VR_free(&other);
}

TEST_F(Loaders, RefusedOnSolvedAndForeignInstances)
{
    const Data d;
    vc->problem_loaded = -1;  // what a solve leaves behind
    // Setting the field is enough for the refusal. The instance is still empty, so the message is
    // about the solve and not about existing variables.
    EXPECT_EQ(load(vc, d, 2), -515);
    EXPECT_EQ(out.text,
              "ERROR: VR_load_qcqp() cannot be called to modify the existing problem\n"
              "       after a solve.\n");

    VR_context *old = VRN_new();
    Sink s2;
    // This instance does not come from newInstance, so its messages are routed to the sink by
    // hand.
    old->puts_callback = &Sink::puts;
    old->puts_user_data = &s2;
    EXPECT_EQ(load(old, d, 0), -515);
    EXPECT_EQ(s2.text, "ERROR: VR_new*() must be called before calling VR_load_lp().\n");
    VRN_free(&old);

    // A null context has its own code, -516, apart from the -515 of an instance that may not be
    // loaded.
    EXPECT_EQ(load(nullptr, d, 0), -516);
}
