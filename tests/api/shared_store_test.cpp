// A model whose constraint terms come row by row (the variables of a row in
// any order, no pair repeated, linear only) and whose quadratic objective is
// diagonal is prepared without second copies: the instance's Jacobian and
// Hessian index arrays are the model's entry stores. These tests hold the
// rule for that sharing: an edit after the preparation changes only the
// model's copy and the next preparation sees it; a failed preparation or a
// failed edit leaves an instance that prepares as if nothing had failed;
// copies and re-solves keep working.
#include <gtest/gtest.h>

#include <vector>

#include "definition_fixture.h"
#include "model/entry_store.h"
#include "model/linear_store.h"
#include "model/model.h"
#include "vorano.h"

namespace {

using deftest::Collected;

// The application arrays of a preparation, read through the getters.
struct Jacobian {
    std::vector<int> cons, vars;
    std::vector<double> values;
    bool operator==(const Jacobian &) const = default;
};

Jacobian jacobian(VR_context *vc)
{
    Jacobian j;
    int64_t nnz = 0;
    EXPECT_EQ(VR_get_jacobian_nnz(vc, &nnz), 0);
    j.cons.resize(static_cast<size_t>(nnz));
    j.vars.resize(static_cast<size_t>(nnz));
    j.values.resize(static_cast<size_t>(nnz));
    if (nnz > 0) {
        EXPECT_EQ(VR_get_jacobian_values(vc, j.cons.data(), j.vars.data(), j.values.data()), 0);
    }
    return j;
}

// min x0 + x0^2 + x1 + x2, x >= 0, subject to
//   c0:  x0 + 2 x2 >= 2
//   c1:  3 x2 - x0 >= 0     (terms given with the variables out of order)
//   c2:  4 x1      >= 4
// Optimum x = (0, 1, 1), objective 2: x1 = 1 from c2; lowering x2 below 1
// needs x0 = 2 - 2 x2, which costs 2 per unit of x2 saved.
void rowOrdered(VR_context *vc)
{
    ASSERT_EQ(VR_add_vars(vc, 3, nullptr), 0);
    ASSERT_EQ(VR_add_cons(vc, 3, nullptr), 0);
    const double zero[] = {0.0, 0.0, 0.0};
    ASSERT_EQ(VR_set_var_lobnds_all(vc, zero), 0);
    const double lo[] = {2.0, 0.0, 4.0};
    ASSERT_EQ(VR_set_con_lobnds_all(vc, lo), 0);
    const int cons[] = {0, 0, 1, 1, 2};
    const int vars[] = {0, 2, 2, 0, 1};
    const double coefs[] = {1.0, 2.0, 3.0, -1.0, 4.0};
    ASSERT_EQ(VR_add_con_linear_struct(vc, 5, cons, vars, coefs), 0);
    const int ov[] = {0, 1, 2};
    const double oc[] = {1.0, 1.0, 1.0};
    ASSERT_EQ(VR_add_obj_linear_struct(vc, 3, ov, oc), 0);
    ASSERT_EQ(VR_add_obj_quadratic_term(vc, 0, 0, 2.0), 0);
}

// The Jacobian of rowOrdered by hand: by constraint, then variable.
const Jacobian kRowOrdered{{0, 0, 1, 1, 2}, {0, 2, 0, 2, 1}, {1.0, 2.0, -1.0, 3.0, 4.0}};

bool shared(const VR_context *vc)
{
    const VRMOD *m = vc->model;
    return m->jac_entry_shared == 1 && vc->jac_index_cons == m->jac_entry_cons &&
           vc->jac_index_vars == m->jac_entry_vars && vc->jac_con_start == m->lin->lin_con_start &&
           m->hess_entry_shared == 1 && vc->hess_index_vars1 == m->hess_entry_vars1 &&
           vc->hess_index_vars2 == m->hess_entry_vars2;
}

class SharedStore : public deftest::DefinitionTest {};

TEST_F(SharedStore, EditsAfterThePreparationChangeOnlyTheModelsCopyAndTheNextPreparationSeesThem)
{
    rowOrdered(vc);
    ASSERT_EQ(VR_update(vc), 0) << take();
    ASSERT_TRUE(shared(vc));
    EXPECT_EQ(jacobian(vc), kRowOrdered);
    EXPECT_EQ(vc->model->jac_entry_pos, nullptr);
    const std::vector<int> cons(vc->jac_index_cons, vc->jac_index_cons + vc->jac_nnz);
    const std::vector<int> vars(vc->jac_index_vars, vc->jac_index_vars + vc->jac_nnz);

    // A new term in c2 and a repeat of (c0, x0): the instance's arrays stay
    // as the last preparation left them, the model's store takes the terms.
    ASSERT_EQ(VR_add_con_linear_term(vc, 2, 2, 1.0), 0);
    ASSERT_EQ(VR_add_con_linear_term(vc, 0, 0, 0.5), 0);
    const VRMOD *m = vc->model;
    EXPECT_EQ(m->jac_entry_shared, 0);
    EXPECT_NE(vc->jac_index_cons, m->jac_entry_cons);
    EXPECT_NE(vc->jac_index_vars, m->jac_entry_vars);
    EXPECT_EQ(std::vector<int>(vc->jac_index_cons, vc->jac_index_cons + vc->jac_nnz), cons);
    EXPECT_EQ(std::vector<int>(vc->jac_index_vars, vc->jac_index_vars + vc->jac_nnz), vars);
    EXPECT_EQ(m->lin->lin_con_index_cons, m->jac_entry_cons);
    EXPECT_NE(m->lin->lin_con_start, vc->jac_con_start);
    EXPECT_EQ(std::vector<int64_t>(m->lin->lin_con_start, m->lin->lin_con_start + 4),
              (std::vector<int64_t>{0, 2, 4, 5}));
    ASSERT_NE(m->jac_entry_pos, nullptr);
    for (int64_t k = 0; k < 5; ++k) EXPECT_EQ(m->jac_entry_pos[k], k);

    ASSERT_EQ(VR_update(vc), 0) << take();
    EXPECT_EQ(jacobian(vc), (Jacobian{{0, 0, 1, 1, 2, 2}, {0, 2, 0, 2, 1, 2}, {1.5, 2.0, -1.0, 3.0, 4.0, 1.0}}));
}

// Which stores are shared, and that every one gives the Jacobian worked by
// hand: repeats add up, constraints out of order are put in order.
TEST_F(SharedStore, OnlyRowOrderedStoresWithoutRepeatsAreShared)
{
    struct Case {
        const char *what;
        std::vector<int> cons, vars;
        std::vector<double> coefs;
        bool shared;
        Jacobian expected;
    };
    const Case cases[] = {
        {"rows in order, one out of variable order",
         {0, 1, 1, 1},
         {2, 2, 0, 1},
         {1.0, 2.0, 3.0, 4.0},
         true,
         {{0, 1, 1, 1}, {2, 0, 1, 2}, {1.0, 3.0, 4.0, 2.0}}},
        {"a repeat inside a row out of variable order",
         {0, 1, 1, 1},
         {2, 2, 0, 2},
         {1.0, 2.0, 3.0, 4.0},
         false,
         {{0, 1, 1}, {2, 0, 2}, {1.0, 3.0, 6.0}}},
        {"a repeat inside a row in variable order",
         {0, 0, 1},
         {1, 1, 0},
         {1.0, 0.5, 2.0},
         false,
         {{0, 1}, {1, 0}, {1.5, 2.0}}},
        {"rows out of order", {1, 0, 1}, {0, 1, 2}, {1.0, 2.0, 3.0}, false, {{0, 1, 1}, {1, 0, 2}, {2.0, 1.0, 3.0}}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        Collected sink;
        VR_context *inst = make(&sink);
        ASSERT_EQ(VR_add_vars(inst, 3, nullptr), 0);
        ASSERT_EQ(VR_add_cons(inst, 2, nullptr), 0);
        ASSERT_EQ(VR_add_con_linear_struct(inst, static_cast<int64_t>(c.cons.size()), c.cons.data(), c.vars.data(),
                                           c.coefs.data()),
                  0);
        ASSERT_EQ(VR_update(inst), 0) << sink.text;
        EXPECT_EQ(inst->model->jac_entry_shared == 1, c.shared);
        EXPECT_EQ(inst->jac_index_cons == inst->model->jac_entry_cons, c.shared);
        EXPECT_EQ(jacobian(inst), c.expected);
        VR_free(&inst);
    }
}

// The problem solved, changed, solved again: min x0 + x0^2 + x1 + x2 with
// c2 now 4 x1 + x2 >= 4 has x = (0, 0.75, 1), objective 1.75.
TEST_F(SharedStore, ReSolvesSeeTheEditsMadeAfterASolve)
{
    rowOrdered(vc);
    ASSERT_EQ(VR_set_int_param(vc, VR_PARAM_OUTLEV, VR_OUTLEV_NONE), 0);
    for (int run = 0; run < 2; ++run) {
        SCOPED_TRACE(run);
        ASSERT_EQ(VR_solve(vc), 0);
        double obj = 0.0;
        ASSERT_EQ(VR_get_obj_value(vc, &obj), 0);
        EXPECT_NEAR(obj, 2.0, 1e-6);
    }
    EXPECT_TRUE(shared(vc));
    ASSERT_EQ(VR_add_con_linear_term(vc, 2, 2, 1.0), 0);
    ASSERT_EQ(VR_solve(vc), 0);
    double obj = 0.0;
    ASSERT_EQ(VR_get_obj_value(vc, &obj), 0);
    EXPECT_NEAR(obj, 1.75, 1e-6);
    std::vector<double> x(3);
    ASSERT_EQ(VR_get_var_primal_values_all(vc, x.data()), 0);
    EXPECT_NEAR(x[0], 0.0, 1e-6);
    EXPECT_NEAR(x[1], 0.75, 1e-6);
    EXPECT_NEAR(x[2], 1.0, 1e-6);
}

// Each allocation of an edit that ends the sharing fails in turn: -503,
// no sticky error, and the instance prepares as before the edit; the edit
// repeated then succeeds and the next preparation sees it.
TEST_F(SharedStore, AnEditThatRunsOutOfMemoryLeavesAUsableInstance)
{
    const Jacobian edited{{0, 0, 0, 1, 1, 2}, {0, 1, 2, 0, 2, 1}, {1.0, 5.0, 2.0, -1.0, 3.0, 4.0}};
    int failures = 0;
    for (int k = 1;; ++k) {
        ASSERT_LT(k, 100) << "the edit never succeeded";
        Collected sink;
        VR_context *inst = make(&sink);
        rowOrdered(inst);
        ASSERT_EQ(VR_update(inst), 0) << sink.text;
        vrnTestFailAllocAfter(k);
        const int rc = VR_add_con_linear_term(inst, 0, 1, 5.0);
        vrnTestFailAllocAfter(0);
        if (rc == 0) {
            ASSERT_EQ(VR_update(inst), 0) << sink.text;
            EXPECT_EQ(jacobian(inst), edited);
            VR_free(&inst);
            break;
        }
        ++failures;
        EXPECT_EQ(rc, VR_RC_OUT_OF_MEMORY) << "allocation " << k;
        EXPECT_EQ(inst->api_error, 0) << "allocation " << k;
        ASSERT_EQ(VR_update(inst), 0) << "allocation " << k << "\n" << sink.text;
        EXPECT_EQ(jacobian(inst), kRowOrdered) << "allocation " << k;
        ASSERT_EQ(VR_add_con_linear_term(inst, 0, 1, 5.0), 0) << "allocation " << k;
        ASSERT_EQ(VR_update(inst), 0) << "allocation " << k << "\n" << sink.text;
        EXPECT_EQ(jacobian(inst), edited) << "allocation " << k;
        VR_free(&inst);
    }
    EXPECT_GT(failures, 0);
}

// Each allocation of the first preparation fails in turn: -503, and the
// instance then prepares (and shares) exactly as one that never failed.
TEST_F(SharedStore, AFailedPreparationIsUndoneAndTheNextOneShares)
{
    int failures = 0;
    for (int k = 1;; ++k) {
        ASSERT_LT(k, 500) << "the preparation never succeeded";
        Collected sink;
        VR_context *inst = make(&sink);
        rowOrdered(inst);
        vrnTestFailAllocAfter(k);
        const int rc = VR_update(inst);
        vrnTestFailAllocAfter(0);
        if (rc != 0) {
            ++failures;
            EXPECT_EQ(rc, VR_RC_OUT_OF_MEMORY) << "allocation " << k;
            EXPECT_EQ(inst->api_error, 0) << "allocation " << k;
            ASSERT_EQ(VR_update(inst), 0) << "allocation " << k << "\n" << sink.text;
        }
        EXPECT_TRUE(shared(inst)) << "allocation " << k;
        EXPECT_EQ(jacobian(inst), kRowOrdered) << "allocation " << k;
        VR_free(&inst);
        if (rc == 0) break;
    }
    EXPECT_GT(failures, 10);
}

// A copy of a shared model holds its own store, positions included, and
// shares nothing; freeing either leaves the other whole.
TEST_F(SharedStore, ACopyOfASharedModelOwnsItsStore)
{
    rowOrdered(vc);
    ASSERT_EQ(VR_update(vc), 0) << take();
    ASSERT_TRUE(shared(vc));
    VRMOD *t = VRMODconstruct(nullptr, nullptr, nullptr);
    ASSERT_NE(t, nullptr);
    ASSERT_EQ(VRMODcopy(vc, vc->model, t), 0);
    EXPECT_EQ(t->jac_entry_shared, 0);
    EXPECT_EQ(t->hess_entry_shared, 0);
    EXPECT_NE(t->jac_entry_cons, vc->jac_index_cons);
    EXPECT_EQ(std::vector<int32_t>(t->jac_entry_cons, t->jac_entry_cons + 5), kRowOrdered.cons);
    EXPECT_EQ(std::vector<int32_t>(t->jac_entry_vars, t->jac_entry_vars + 5), kRowOrdered.vars);
    ASSERT_NE(t->jac_entry_pos, nullptr);
    for (int64_t k = 0; k < 5; ++k) EXPECT_EQ(t->jac_entry_pos[k], k);
    EXPECT_EQ(t->lin->lin_con_jac_pos, t->jac_entry_pos);
    VRMODdestruct(t);
    EXPECT_EQ(jacobian(vc), kRowOrdered);
}

}  // namespace
