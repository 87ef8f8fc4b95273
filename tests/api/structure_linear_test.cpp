/*
 * Takes linear terms through their life in an instance: added, changed or deleted by public calls
 * or handed over as arrays, prepared, then evaluated. A preparation sorts the constraint terms and
 * gives each one a position in the Jacobian, and the resulting structure is read back into app.
 * The Jacobian helpers size and search their arrays by app, so a preparation has to follow an edit
 * before they are used. Refusals are checked by return code and captured text, and because an
 * error sticks to the instance it must be reset before the next call can be judged.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <random>
#include <vector>

#include "model/linear_store.h"
#include "core/alloc.h"
#include "structure_fixture.h"

using namespace structtest;

namespace {

// The instance has 4 variables and 3 constraints, so valid indices are 0 to 3 and 0 to 2. The
// bounds quoted in the expected messages and the lengths of the x vectors below depend on these
// sizes.
class Linear : public StructureTest {
protected:
    void SetUp() override
    {
        StructureTest::SetUp();
        addVars(4);
        addCons(3);
    }
    // Constraint values A x (zero constants) through the store.
    std::vector<double> conValues(const std::vector<double> &x)
    {
        // The zeros stand for the constraint constants, so the result is the linear part alone.
        // The null argument in the next call leaves the objective out.
        std::vector<double> c(static_cast<size_t>(vc->num_cons), 0.0);
        VRLINevalFC(vc->model->lin, x.data(), nullptr, c.data());
        return c;
    }
    std::vector<double> jacValues()
    {
        // One slot per distinct position, not per term. Terms with the same pair add into one
        // slot, which is why the array has to start at zero.
        std::vector<double> jac(app.jacCons.size(), 0.0);
        VRLINevalGA(vc->model->lin, nullptr, nullptr, jac.data());
        return jac;
    }
    double jacAt(const std::vector<double> &jac, int c, int v)
    {
        // A pair missing from the structure reads as 0.0, the same as a present pair whose terms
        // cancel. Tests that care about absence call findPair directly.
        const int64_t p = findPair(app.jacCons, app.jacVars, c, v);
        return p < 0 ? 0.0 : jac[static_cast<size_t>(p)];
    }
    // The store's invariants after a preparation.
    void checkInvariants()
    {
        const VRMOD *m = vc->model;
        const VRLIN *lin = m->lin;
        // The store owns no separate copy of these arrays: its pointers must equal the model's
        // entry arrays. If the entries moved and a view was not refreshed, the view would read the
        // old block, so identity is checked before any element is read.
        ASSERT_EQ(lin->lin_con_index_cons, m->jac_entry_cons);
        ASSERT_EQ(lin->lin_con_index_vars, m->jac_entry_vars);
        ASSERT_EQ(lin->lin_con_coefs, m->jac_entry_coefs);
        ASSERT_EQ(lin->lin_con_jac_pos, m->jac_entry_pos);
        // Positions are absent only while the store is the instance's
        // Jacobian itself: then term k is nonzero k.
        if (m->jac_entry_pos == nullptr) {
            ASSERT_EQ(m->jac_entry_shared, 1);
            ASSERT_EQ(vc->jac_index_cons, m->jac_entry_cons);
        }
        // Rebuilt from the terms themselves, so the store's own has-terms flags can be compared
        // with an independent result further down.
        std::vector<int> has(static_cast<size_t>(vc->num_cons), 0);
        for (int64_t k = 0; k < lin->lin_con_nnz; ++k) {
            const int c = lin->lin_con_index_cons[k];
            const int v = lin->lin_con_index_vars[k];
            has[static_cast<size_t>(c)] = 1;
            if (k > 0) {
                const int pc = lin->lin_con_index_cons[k - 1];
                const int pv = lin->lin_con_index_vars[k - 1];
                // Order is by constraint, then variable. Equal neighbours are allowed because
                // duplicates stay separate terms: two terms on (1, 2) both remain and share one
                // Jacobian position.
                EXPECT_TRUE(pc < c || (pc == c && pv <= v)) << "linear block not sorted at " << k;
            }
            const int64_t p = lin->lin_con_jac_pos != nullptr ? lin->lin_con_jac_pos[k] : k;
            ASSERT_GE(p, 0);
            ASSERT_LT(p, static_cast<int64_t>(app.jacCons.size()));
            EXPECT_EQ(app.jacCons[static_cast<size_t>(p)], c);
            EXPECT_EQ(app.jacVars[static_cast<size_t>(p)], v);
            // Zero coefficients are dropped when constraint terms are added, so none may turn up
            // here.
            EXPECT_NE(lin->lin_con_coefs[k], 0.0);
        }
        // No starts only while no preparation has met a constraint term.
        if (lin->lin_con_start == nullptr) {
            ASSERT_EQ(lin->lin_con_nnz, 0);
            EXPECT_EQ(lin->con_start_size, 0);
            return;
        }
        // The terms of constraint c occupy start[c] up to but not including start[c + 1], which
        // works only because the block is sorted. Terms on constraints 0, 0 and 2 give starts 0,
        // 2, 2, 3: constraint 1 has an empty range and the last start equals the term count.
        for (int c = 0; c < vc->num_cons; ++c) {
            EXPECT_EQ(lin->lin_con_has_terms[c], has[static_cast<size_t>(c)]) << "constraint " << c;
            for (int64_t k = lin->lin_con_start[c]; k < lin->lin_con_start[c + 1]; ++k)
                EXPECT_EQ(lin->lin_con_index_cons[k], c);
        }
        EXPECT_EQ(lin->lin_con_start[vc->num_cons], lin->lin_con_nnz);
        // Every callback pattern entry still names its own pair.
        for (int32_t r = 0; r < m->num_cb_records; ++r) {
            const VRCB *cb = m->cb_records[r];
            for (int64_t i = 0; i < cb->nnzJ; ++i) {
                const int64_t p = vrCbJacValuePos(cb, i);
                ASSERT_GE(p, 0);
                ASSERT_LT(p, static_cast<int64_t>(app.jacCons.size()));
            }
        }
    }
};

// Runs the preparation only; nothing is optimized. That is enough for the instance to count as
// solved: afterwards changes and deletions are accepted, and adding residual terms is refused.
void solveStandIn(VR_context *vc, AppArrays &app) { prepare(vc, app); }

}  // namespace

TEST_F(Linear, ValuesAndJacobianOfAddedTerms)
{
    // c0 = 2 x0 - x3, c2 = 0.5 x1 (+ a zero coefficient that is dropped).
    const int cons[] = {0, 0, 2, 2};
    const int vars[] = {0, 3, 1, 2};
    const double coefs[] = {2.0, -1.0, 0.5, 0.0};
    ASSERT_EQ(VR_add_con_linear_struct(vc, 4, cons, vars, coefs), 0);
    EXPECT_EQ(vc->model->lin->lin_con_nnz, 3);
    EXPECT_EQ(vc->model->jac_entry_nnz, 3);
    // The addition itself sets the types, before any preparation: 1 for a constraint with linear
    // terms, -1 for one that has none. Constraint 2 gets its type from the 0.5 term, as its zero
    // term is not stored.
    EXPECT_EQ(vc->con_types[0], 1);
    EXPECT_EQ(vc->con_types[1], -1);
    EXPECT_EQ(vc->con_types[2], 1);
    solveStandIn(vc, app);
    checkInvariants();
    const std::vector<double> x = {1.0, -2.0, 7.0, 3.0};
    const auto c = conValues(x);
    EXPECT_DOUBLE_EQ(c[0], 2.0 * 1.0 - 3.0);
    EXPECT_DOUBLE_EQ(c[1], 0.0);
    EXPECT_DOUBLE_EQ(c[2], -1.0);
    const auto jac = jacValues();
    ASSERT_EQ(app.jacCons.size(), 3u);
    EXPECT_EQ(jacAt(jac, 0, 0), 2.0);
    EXPECT_EQ(jacAt(jac, 0, 3), -1.0);
    EXPECT_EQ(jacAt(jac, 2, 1), 0.5);
}

TEST_F(Linear, DuplicatesAddUpInValueAndInTheirSharedPosition)
{
    ASSERT_EQ(VR_add_con_linear_term(vc, 1, 2, 1.5), 0);
    ASSERT_EQ(VR_add_con_linear_term(vc, 1, 2, 2.5), 0);
    EXPECT_EQ(vc->model->lin->lin_con_nnz, 2);
    solveStandIn(vc, app);
    checkInvariants();
    // Two stored terms lead to one Jacobian position, whose value is 1.5 + 2.5 = 4. Evaluation
    // still walks both terms, giving 4 * 3 = 12 at x2 = 3.
    ASSERT_EQ(app.jacCons.size(), 1u);
    EXPECT_EQ(jacValues()[0], 4.0);
    EXPECT_DOUBLE_EQ(conValues({0, 0, 3.0, 0})[1], 12.0);
}

TEST_F(Linear, ObjectiveTermsKeepZerosAndAddUpPerVariable)
{
    const int vars[] = {1, 1, 3};
    const double coefs[] = {2.0, 0.5, 0.0};
    ASSERT_EQ(VR_add_obj_linear_struct(vc, 3, vars, coefs), 0);
    // Unlike constraint terms, objective terms with a zero coefficient are stored, so all three
    // count.
    EXPECT_EQ(vc->model->lin->lin_obj_nnz, 3);
    EXPECT_EQ(vc->obj_type, 1);
    solveStandIn(vc, app);
    out.text.clear();  // the preparation's own warnings
    double obj = 1.0;
    const std::vector<double> x = {9.0, 2.0, 9.0, 9.0};
    // The evaluator adds to the value passed in instead of overwriting it: 1 + (2 + 0.5) * 2 = 6.
    VRLINevalFC(vc->model->lin, x.data(), &obj, nullptr);
    EXPECT_DOUBLE_EQ(obj, 1.0 + 2.5 * 2.0);
    std::vector<double> g(4, 0.0);
    VRLINevalGA(vc->model->lin, nullptr, g.data(), nullptr);
    EXPECT_EQ(g, (std::vector<double>{0.0, 2.5, 0.0, 0.0}));
    // Zero counts need no arrays; a negative count fails before they are read.
    EXPECT_EQ(VR_add_obj_linear_struct(vc, 0, nullptr, nullptr), 0);
    EXPECT_EQ(VR_add_obj_linear_struct(vc, -1, nullptr, nullptr), -526);
    EXPECT_EQ(out.text, "ERROR: The number of nonzero elements passed to VR_add_obj_linear_struct() must be non-negative.\n");
}

TEST_F(Linear, ResidualTermsEvaluate)
{
    VR_context *lsq = nullptr;
    ASSERT_EQ(VR_new(&lsq), 0);
    lsq->puts_callback = &Captured::puts;
    lsq->puts_user_data = &out;
    ASSERT_EQ(VR_add_vars(lsq, 2, nullptr), 0);
    ASSERT_EQ(VR_add_rsds(lsq, 2, nullptr), 0);
    const int rsds[] = {1, 0, 1};
    const int vars[] = {0, 1, 0};
    const double coefs[] = {3.0, -1.0, 0.0};
    ASSERT_EQ(VR_add_rsd_linear_struct(lsq, 3, rsds, vars, coefs), 0);
    EXPECT_EQ(lsq->rsd_types[0], 1);
    // Residual terms keep their zeros too, as the objective does. The pair (1, 0) therefore holds
    // 3.0 and 0.0, which share one position in the residual Jacobian.
    EXPECT_EQ(lsq->model->lin->lin_rsd_nnz, 3);
    AppArrays a;
    prepare(lsq, a);
    std::vector<double> r(2, 0.0);
    const double x[] = {2.0, 5.0};
    VRLINevalR(lsq->model->lin, x, r.data());
    // Residual 0 is -1 * 5 = -5 and residual 1 is 3 * 2 + 0 * 2 = 6.
    EXPECT_EQ(r, (std::vector<double>{-5.0, 6.0}));
    std::vector<double> rj(a.rsdJacRsds.size(), 0.0);
    VRLINevalRJ(lsq->model->lin, x, rj.data());
    EXPECT_EQ(rj[static_cast<size_t>(findPair(a.rsdJacRsds, a.rsdJacVars, 1, 0))], 3.0);
    EXPECT_EQ(rj[static_cast<size_t>(findPair(a.rsdJacRsds, a.rsdJacVars, 0, 1))], -1.0);
    // Residual terms can no longer be added after a solve.
    out.text.clear();
    EXPECT_EQ(VR_add_rsd_linear_term(lsq, 0, 0, 1.0), -515);
    EXPECT_EQ(out.text,
              "ERROR: VR_add_rsd_linear_struct() cannot be called to modify the existing problem\n"
              "       after a solve.\n");
    VR_free(&lsq);
}

TEST_F(Linear, ElementChecksInOrderAndTheirMessages)
{
    struct Case {
        int con, var;
        double coef;
        int code;
        const char *message;
    };
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // Rows with two faults fix the order of the checks. Constraint 9 with variable 7 reports the
    // variable, and constraint 9 with a NaN coefficient reports the constraint, so the order is
    // variable, constraint, coefficient.
    const Case cases[] = {
        {9, 7, 1.0, -528,
         "ERROR: Variable index 7 outside of range.\n       The index should be less than 4 and non-negative.\n"},
        {9, 1, nan, -510,
         "ERROR: Constraint index 9 outside of range.\n       The index should be less than 3 and non-negative.\n"},
        {-1, 1, 1.0, -510,
         "ERROR: Constraint index -1 outside of range.\n       The index should be less than 3 and non-negative.\n"},
        {2, 1, INFINITY, -507,
         "ERROR: Coefficient 1 corresponding to constraint 2 and variable 1.\n       is undefined.\n"},
        {2, 1, nan, -507,
         "ERROR: Coefficient 1 corresponding to constraint 2 and variable 1.\n       is undefined.\n"},
    };
    for (const Case &t : cases) {
        // Without the reset, the error left by the previous case would make this call return -515
        // silently and the expected code and text would never appear.
        resetError();
        // The first element is fine; the refused second one takes the
        // first with it.
        const int cons[] = {0, t.con};
        const int vars[] = {0, t.var};
        const double coefs[] = {1.0, t.coef};
        EXPECT_EQ(VR_add_con_linear_struct(vc, 2, cons, vars, coefs), t.code);
        EXPECT_EQ(out.text, t.message);
        EXPECT_EQ(vc->model->lin->lin_con_nnz, 0);
        EXPECT_EQ(vc->model->jac_entry_nnz, 0);
        EXPECT_EQ(vc->api_error, 1);
        EXPECT_EQ(vc->s.eval_state, 5);
    }
}

// Terms handed over in arrays (the MPS reader's way) make the store the
// addition makes: kept as the store's own arrays when it held no term,
// added to it otherwise; refused as the addition refuses them; the arrays
// are taken in every case (the leak check sees the rest).
namespace {
struct HandedArrays {
    int32_t *cons;
    int32_t *vars;
    double *coefs;
};
// Allocates with malloc because the receiver takes the blocks over and either keeps or releases
// them, which memory inside a vector would not permit. The caller's lists stay untouched.
HandedArrays handedCopy(const std::vector<int> &cons, const std::vector<int> &vars, const std::vector<double> &coefs)
{
    HandedArrays h{static_cast<int32_t *>(std::malloc(cons.size() * sizeof(int32_t))),
                   static_cast<int32_t *>(std::malloc(vars.size() * sizeof(int32_t))),
                   static_cast<double *>(std::malloc(coefs.size() * sizeof(double)))};
    std::copy(cons.begin(), cons.end(), h.cons);
    std::copy(vars.begin(), vars.end(), h.vars);
    std::copy(coefs.begin(), coefs.end(), h.coefs);
    return h;
}
int handOver(VR_context *vc, const std::vector<int> &cons, const std::vector<int> &vars,
             const std::vector<double> &coefs)
{
    // The count is taken from coefs, so the three lists must have equal length. Once the call
    // below returns, the blocks in h belong to the store, even on refusal, and must not be used or
    // freed here.
    const HandedArrays h = handedCopy(cons, vars, coefs);
    return vrLinAdoptConTerms(vc, static_cast<int64_t>(coefs.size()), h.cons, h.vars, h.coefs);
}
}  // namespace

TEST_F(Linear, HandedTermsMakeTheStoreOfTheAddition)
{
    // c0 = 2 x0 - x3, c1 = 4 x2, c2 = 0.5 x1 (a zero coefficient dropped).
    ASSERT_EQ(handOver(vc, {2, 0, 0, 2, 1}, {1, 3, 0, 2, 2}, {0.5, -1.0, 2.0, 0.0, 4.0}), 0);
    const VRMOD *m = vc->model;
    ASSERT_EQ(m->jac_entry_nnz, 4);
    EXPECT_EQ(m->lin->lin_con_nnz, 4);
    // The terms keep the order in which they were handed over; sorting waits for the preparation.
    // Only the zero term (2, 2) is squeezed out, so (1, 2) with 4.0 moves from index 4 to index 3.
    EXPECT_EQ(std::vector<int>(m->jac_entry_cons, m->jac_entry_cons + 4), (std::vector<int>{2, 0, 0, 1}));
    EXPECT_EQ(std::vector<int>(m->jac_entry_vars, m->jac_entry_vars + 4), (std::vector<int>{1, 3, 0, 2}));
    EXPECT_EQ(std::vector<double>(m->jac_entry_coefs, m->jac_entry_coefs + 4),
              (std::vector<double>{0.5, -1.0, 2.0, 4.0}));
    for (int k = 0; k < 4; ++k) EXPECT_EQ(m->jac_entry_kinds[k], VRN_ENTRY_LINEAR);
    EXPECT_EQ(m->jac_entry_pos, nullptr);
    for (int i = 0; i < 3; ++i) EXPECT_EQ(vc->con_types[i], 1);
    // A store holding terms takes more by addition; all-zero terms are not
    // checked, as in the addition.
    ASSERT_EQ(handOver(vc, {1}, {0}, {-1.0}), 0);
    ASSERT_EQ(handOver(vc, {7}, {9}, {0.0}), 0);
    // Four terms plus one added. The last hand-over stores nothing, so its indices 7 and 9, both
    // out of range here, are accepted.
    EXPECT_EQ(m->jac_entry_nnz, 5);
    solveStandIn(vc, app);
    checkInvariants();
    const auto c = conValues({1.0, -2.0, 7.0, 3.0});
    EXPECT_DOUBLE_EQ(c[0], 2.0 - 3.0);
    // Constraint 1 combines both hand-overs: 4 * 7 from the first and -1 * 1 from the second, 27
    // in total.
    EXPECT_DOUBLE_EQ(c[1], 28.0 - 1.0);
    EXPECT_DOUBLE_EQ(c[2], -1.0);
}

TEST_F(Linear, HandedTermsAreRefusedAsTheAdditionRefusesThem)
{
    EXPECT_EQ(handOver(vc, {0, 1}, {0, 7}, {1.0, 2.0}), -528);
    EXPECT_EQ(out.text,
              "ERROR: Variable index 7 outside of range.\n       The index should be less than 4 and non-negative.\n");
    EXPECT_EQ(vc->model->jac_entry_nnz, 0);
    // The refused arrays were not attached to the store, not even for the valid first term, so the
    // entry pointer is still null.
    EXPECT_EQ(vc->model->jac_entry_cons, nullptr);
    EXPECT_EQ(vc->api_error, 1);
}

TEST_F(Linear, HandedTermsOutOfMemoryLeaveTheStoreEmpty)
{
    // A new instance for each k keeps every attempt on the path for an empty store; one that
    // already held terms would go through the addition instead.
    for (int k = 1; k <= 4; ++k) {
        SCOPED_TRACE(k);
        VR_context *fresh = nullptr;
        ASSERT_EQ(VR_new(&fresh), 0);
        ASSERT_EQ(VR_add_vars(fresh, 4, nullptr), 0);
        ASSERT_EQ(VR_add_cons(fresh, 3, nullptr), 0);
        // The arrays are made before the failure is armed, so k counts allocations of the
        // hand-over alone.
        const HandedArrays h = handedCopy({0, 2}, {1, 3}, {1.0, 2.0});
        vrnTestFailAllocAfter(k);
        const int rc = vrLinAdoptConTerms(fresh, 2, h.cons, h.vars, h.coefs);
        // Disarmed at once, so that the checks, the second hand-over and the clean-up run with
        // normal allocation.
        vrnTestFailAllocAfter(0);
        // Success is accepted as well, because k may exceed the number of allocations the call
        // makes.
        ASSERT_TRUE(rc == 0 || rc == VR_RC_OUT_OF_MEMORY) << rc;
        EXPECT_EQ(fresh->model->jac_entry_nnz, rc == 0 ? 2 : 0);
        // The instance stays usable: the terms can be added again.
        if (rc != 0) {
            // Works without an error reset in between: running out of memory does not block the
            // instance as a bad index does.
            EXPECT_EQ(handOver(fresh, {0, 2}, {1, 3}, {1.0, 2.0}), 0);
        }
        VR_free(&fresh);
    }
}

TEST_F(Linear, ZeroCoefficientsAreCheckedOnlyWhenSomethingIsStored)
{
    const int cons[] = {0, 5};
    const int vars[] = {0, 1};
    const double zeros[] = {0.0, 0.0};
    EXPECT_EQ(VR_add_con_linear_struct(vc, 2, cons, vars, zeros), 0);
    EXPECT_EQ(vc->model->lin->lin_con_nnz, 0);
    const double one[] = {1.0, 0.0};
    // One nonzero coefficient is enough to have the whole batch checked. The element (5, 1) is
    // refused for its constraint index although its own coefficient is zero and would have been
    // dropped.
    EXPECT_EQ(VR_add_con_linear_struct(vc, 2, cons, vars, one), -510);
    // The sticky error refuses every later call silently.
    out.text.clear();
    EXPECT_EQ(VR_add_con_linear_term(vc, 0, 0, 1.0), -515);
    EXPECT_EQ(VR_add_obj_linear_term(vc, 0, 1.0), -515);
    EXPECT_EQ(out.text, "");
}

TEST_F(Linear, NullArraysAndCallOrder)
{
    const int idx[] = {0};
    const double v[] = {1.0};
    struct Case {
        const int *cons, *vars;
        const double *coefs;
        const char *message;
    };
    // Each row supplies one more array than the row before, so the message names the first null in
    // the order constraints, variables, coefficients.
    const Case cases[] = {
        {nullptr, nullptr, nullptr, "ERROR: Parameter indexCons passed to VR_add_con_linear_struct() is NULL.\n"},
        {idx, nullptr, nullptr, "ERROR: Parameter indexVars passed to VR_add_con_linear_struct() is NULL.\n"},
        {idx, idx, nullptr, "ERROR: Parameter coefs passed to VR_add_con_linear_struct() is NULL.\n"},
    };
    for (const Case &t : cases) {
        resetError();
        EXPECT_EQ(VR_add_con_linear_struct(vc, 1, t.cons, t.vars, t.coefs), -517);
        EXPECT_EQ(out.text, t.message);
    }
    resetError();
    EXPECT_EQ(VR_add_con_linear_struct(vc, 1, idx, idx, v), 0);
    VR_context *fresh = nullptr;
    ASSERT_EQ(VR_new(&fresh), 0);
    Captured o2;
    fresh->puts_callback = &Captured::puts;
    fresh->puts_user_data = &o2;
    // This instance has neither variables nor constraints, and the missing variables are what gets
    // reported.
    EXPECT_EQ(VR_add_con_linear_struct_one(fresh, 1, 0, idx, v), -515);
    EXPECT_EQ(o2.text, "ERROR: VR_add_var*() must be called before VR_add_con_linear_struct_one().\n");
    VR_free(&fresh);
}

TEST_F(Linear, OneFormsRepeatTheirIndex)
{
    const int vars[] = {3, 1};
    const double coefs[] = {4.0, 5.0};
    ASSERT_EQ(VR_add_con_linear_struct_one(vc, 2, 1, vars, coefs), 0);
    EXPECT_EQ(VR_add_con_linear_struct_one(vc, 0, 1, nullptr, nullptr), 0);
    solveStandIn(vc, app);
    out.text.clear();  // the preparation's own warnings
    // The single index applies to both terms, so constraint 1 is 4 * x3 + 5 * x1 = 8 + 5 = 13. The
    // empty call before it adds nothing and reads no array.
    EXPECT_DOUBLE_EQ(conValues({0, 1.0, 0, 2.0})[1], 13.0);
    EXPECT_EQ(VR_add_con_linear_struct_one(vc, -3, 1, vars, coefs), -526);
    EXPECT_EQ(out.text,
              "ERROR: The number of nonzero elements passed to VR_add_con_linear_struct_one() must be non-negative.\n");
}

TEST_F(Linear, DeletionsAndChangesNeedAFirstSolve)
{
    // The single-term calls report under the name of their struct form, as the expected text
    // shows.
    EXPECT_EQ(VR_del_con_linear_term(vc, 0, 0), -515);
    EXPECT_EQ(out.text,
              "ERROR: VR_del_con_linear_struct() can only be called to modify the existing problem\n"
              "       after an initial solve has been performed.\n");
    // A leftover error would also return -515, but silently; the reset makes the text below prove
    // the right cause.
    resetError();
    EXPECT_EQ(VR_chg_obj_linear_term(vc, 0, 1.0), -515);
    EXPECT_EQ(out.text,
              "ERROR: VR_chg_obj_linear_struct() can only be called to modify the existing problem\n"
              "       after an initial solve has been performed.\n");
}

TEST_F(Linear, ChangesAfterASolve)
{
    const int cons[] = {0, 0, 1};
    const int vars[] = {1, 1, 2};
    const double coefs[] = {10.0, 20.0, 7.0};
    ASSERT_EQ(VR_add_con_linear_struct(vc, 3, cons, vars, coefs), 0);
    solveStandIn(vc, app);
    EXPECT_EQ(vc->problem_loaded, -1);

    // One change replaces every term of the pair, whatever it held.
    ASSERT_EQ(VR_chg_con_linear_term(vc, 0, 1, 3.0), 0);
    // The preparation leaves -1 here and the accepted edit turns it to 1, which shows that the
    // loaded problem has pending changes.
    EXPECT_EQ(vc->problem_loaded, 1);
    solveStandIn(vc, app);
    checkInvariants();
    EXPECT_EQ(jacAt(jacValues(), 0, 1), 3.0);

    // Two changes between solves both stay: their sum.
    ASSERT_EQ(VR_chg_con_linear_term(vc, 0, 1, 3.0), 0);
    // A change deletes only terms that were present at the last preparation and then adds its own.
    // Both changes target the old 3.0, so the new 3.0 survives the second one and the sum is 3 + 5
    // = 8.
    ASSERT_EQ(VR_chg_con_linear_term(vc, 0, 1, 5.0), 0);
    solveStandIn(vc, app);
    checkInvariants();
    EXPECT_EQ(jacAt(jacValues(), 0, 1), 8.0);

    // A change to 0 only deletes; the linear constraint left without terms
    // loses its type.
    ASSERT_EQ(VR_chg_con_linear_term(vc, 1, 2, 0.0), 0);
    out.text.clear();
    solveStandIn(vc, app);
    checkInvariants();
    // The preparation finds it constant, as constraint 2 that never had terms.
    EXPECT_EQ(out.text, "WARNING: 2 constraints are constant or undefined and will be ignored.\n");
    EXPECT_EQ(findPair(app.jacCons, app.jacVars, 1, 2), -1);

    // Deleting a pair without terms changes nothing.
    const int64_t before = vc->model->lin->lin_con_nnz;
    ASSERT_EQ(VR_del_con_linear_term(vc, 2, 3), 0);
    solveStandIn(vc, app);
    EXPECT_EQ(vc->model->lin->lin_con_nnz, before);
}

// Rows that come from a callback alone need no per-constraint starts of the
// linear terms; the first terms, added after a solve, make them.
TEST_F(Linear, StartsOnlyOnceThereAreConstraintTerms)
{
    VRCB *cb = nullptr;
    const int rows[] = {0, 1};
    ASSERT_EQ(VR_add_eval_callback(
                  vc, 0, 2, rows,
                  [](VR_context *, VRCB *, const EvalRequest *, const EvalResult *, void *) { return 0; }, &cb),
              0);
    const int jc[] = {0, 1};
    const int jv[] = {3, 2};
    ASSERT_EQ(VR_set_cb_grad(vc, cb, 0, nullptr, 2, jc, jv, nullptr), 0);
    solveStandIn(vc, app);
    checkInvariants();
    EXPECT_EQ(vc->model->lin->lin_con_start, nullptr);
    EXPECT_EQ(vc->model->lin->con_start_size, 0);

    // Constraint 1 now has both a callback entry and a linear term, while constraint 2 has a
    // linear term alone.
    ASSERT_EQ(VR_add_con_linear_term(vc, 1, 0, 2.0), 0);
    ASSERT_EQ(VR_add_con_linear_term(vc, 2, 1, -1.0), 0);
    solveStandIn(vc, app);
    ASSERT_NE(vc->model->lin->lin_con_start, nullptr);
    EXPECT_EQ(vc->model->lin->con_start_size, vc->num_cons + 1);
    checkInvariants();
    const std::vector<double> jac = jacValues();
    EXPECT_EQ(jacAt(jac, 1, 0), 2.0);
    EXPECT_EQ(jacAt(jac, 2, 1), -1.0);
    // The callback's pair (0, 3) must stay in the Jacobian after the linear terms were merged in.
    // The values that follow come from the linear store only, so constraint 0 is 0.
    EXPECT_GE(findPair(app.jacCons, app.jacVars, 0, 3), 0);
    EXPECT_EQ(conValues({1.0, 1.0, 1.0, 1.0}), (std::vector<double>{0.0, 2.0, -1.0}));
}

TEST_F(Linear, DeletionSparesTermsAddedAfterTheSolve)
{
    ASSERT_EQ(VR_add_con_linear_term(vc, 2, 0, 1.0), 0);
    ASSERT_EQ(VR_add_con_linear_term(vc, 2, 0, 2.0), 0);
    solveStandIn(vc, app);
    ASSERT_EQ(VR_del_con_linear_term(vc, 2, 0), 0);
    ASSERT_EQ(VR_add_con_linear_term(vc, 2, 0, 6.0), 0);
    solveStandIn(vc, app);
    checkInvariants();
    // The loaded 1.0 and 2.0 are removed and the later 6.0 stays. Since one term remains, the
    // constraint keeps its linear type.
    EXPECT_EQ(vc->model->lin->lin_con_nnz, 1);
    EXPECT_EQ(jacAt(jacValues(), 2, 0), 6.0);
    EXPECT_EQ(vc->con_types[2], 1);
}

TEST_F(Linear, ObjectiveDeletionsAndChanges)
{
    const int vars[] = {0, 2, 0};
    const double coefs[] = {1.0, 2.0, 3.0};
    ASSERT_EQ(VR_add_obj_linear_struct(vc, 3, vars, coefs), 0);
    solveStandIn(vc, app);
    // The preparation itself fills this gradient with the linear part: 1 + 3 = 4 for variable 0.
    // The later change replaces both of those terms by a single -1.
    EXPECT_EQ(app.objgrad, (std::vector<double>{4.0, 0.0, 2.0, 0.0}));
    ASSERT_EQ(VR_chg_obj_linear_term(vc, 0, -1.0), 0);
    ASSERT_EQ(VR_del_obj_linear_term(vc, 2), 0);
    solveStandIn(vc, app);
    EXPECT_EQ(app.objgrad, (std::vector<double>{-1.0, 0.0, 0.0, 0.0}));
    EXPECT_EQ(VR_del_obj_linear_term(vc, 4), -528);
}

TEST_F(Linear, AllocationFailureLeavesTheStoreIntact)
{
    const int cons[] = {0, 1};
    const int vars[] = {0, 1};
    const double coefs[] = {1.0, 2.0};
    ASSERT_EQ(VR_add_con_linear_struct(vc, 2, cons, vars, coefs), 0);
    solveStandIn(vc, app);
    // Every allocation of an addition after the solve fails in turn: the
    // call reports -503, the counts stay and the views stay usable.
    for (int k = 1; k <= 5; ++k) {
        vrnTestFailAllocAfter(k);
        const int rc = VR_add_con_linear_term(vc, 2, 3, 5.0);
        vrnTestFailAllocAfter(0);
        // Success means that k has passed the last allocation of the call, so there is nothing
        // further to fail.
        if (rc == 0) break;
        EXPECT_EQ(rc, -503);
        EXPECT_EQ(vc->model->lin->lin_con_nnz, 2);
        EXPECT_EQ(vc->model->lin->lin_con_index_cons, vc->model->jac_entry_cons);
        const auto c = conValues({1.0, 1.0, 1.0, 1.0});
        // At x = 1 everywhere the two old terms give 1 + 2 = 3, so they can still be evaluated
        // after the failed addition.
        EXPECT_EQ(c[0] + c[1], 3.0);
        // Taking the lock succeeds only if the failed call released the mutex on its way out.
        ASSERT_EQ(pthread_mutex_trylock(&vc->mutex), 0);
        pthread_mutex_unlock(&vc->mutex);
    }
}

// Random sequences of additions, changes and deletions across several
// solves, checked against a plain list of terms with the same rules:
// deletions act at the next solve on the terms present at the last one.
TEST_F(Linear, RandomEditsAgreeWithAReferenceList)
{
    VR_context *r = nullptr;
    ASSERT_EQ(VR_new(&r), 0);
    r->opt.outlev = 0;
    const int nv = 7, nc = 5;
    ASSERT_EQ(VR_add_vars(r, nv, nullptr), 0);
    ASSERT_EQ(VR_add_cons(r, nc, nullptr), 0);
    // A callback record on constraint 4 whose pattern entries sit among the
    // linear terms and must keep their positions.
    VRCB *cb = nullptr;
    const int own[] = {4};
    ASSERT_EQ(VR_add_eval_callback(r, 0, 1, own, [](VR_context *, VRCB *, const EvalRequest *, const EvalResult *, void *) { return 0; }, &cb), 0);
    const int jc[] = {4, 4};
    const int jv[] = {0, 6};
    ASSERT_EQ(VR_set_cb_grad(r, cb, 0, nullptr, 2, jc, jv, nullptr), 0);

    // The loaded flag marks terms seen by the last preparation. Only those can be hit by a pending
    // deletion; newer terms on the same pair survive.
    struct Term {
        int c, v;
        double a;
        bool loaded;
    };
    std::vector<Term> ref;
    std::vector<std::pair<int, int>> pending;
    std::mt19937 gen(12345);
    std::uniform_int_distribution<int> pickV(0, nv - 1), pickC(0, nc - 1), pickN(1, 6), pickOp(0, 2);
    std::uniform_real_distribution<double> val(-3.0, 3.0);
    AppArrays a;

    for (int round = 0; round < 12; ++round) {
        const int ops = pickN(gen);
        for (int o = 0; o < ops; ++o) {
            // The first round only adds, because changes and deletions are refused until a
            // preparation has run.
            const int op = round == 0 ? 0 : pickOp(gen);
            const int n = pickN(gen);
            std::vector<int> cs(static_cast<size_t>(n)), vs(static_cast<size_t>(n));
            std::vector<double> as(static_cast<size_t>(n));
            for (int k = 0; k < n; ++k) {
                cs[static_cast<size_t>(k)] = pickC(gen);
                vs[static_cast<size_t>(k)] = pickV(gen);
                // In batches of four or more the fourth coefficient is zero. An addition must drop
                // it, and a change must then only delete.
                as[static_cast<size_t>(k)] = k % 4 == 3 ? 0.0 : val(gen);
            }
            // Changes and deletions both queue their pairs, including a change to zero. The list
            // of terms is left alone until the simulated solve below, where the queue takes
            // effect.
            if (op != 0)
                for (int k = 0; k < n; ++k) pending.emplace_back(cs[static_cast<size_t>(k)], vs[static_cast<size_t>(k)]);
            if (op == 1) {
                ASSERT_EQ(VR_del_con_linear_struct(r, n, cs.data(), vs.data()), 0);
                continue;
            }
            if (op == 2)
                ASSERT_EQ(VR_chg_con_linear_struct(r, n, cs.data(), vs.data(), as.data()), 0);
            else
                ASSERT_EQ(VR_add_con_linear_struct(r, n, cs.data(), vs.data(), as.data()), 0);
            // Reached by additions and changes alike: a change is a queued deletion followed by an
            // ordinary addition of its nonzero terms.
            for (int k = 0; k < n; ++k)
                if (as[static_cast<size_t>(k)] != 0.0)
                    ref.push_back({cs[static_cast<size_t>(k)], vs[static_cast<size_t>(k)], as[static_cast<size_t>(k)], false});
        }
        // The solve: pending deletions remove loaded terms, then all load.
        std::vector<Term> kept;
        for (const Term &t : ref) {
            bool drop = false;
            for (const auto &p : pending) drop = drop || (t.loaded && p.first == t.c && p.second == t.v);
            if (!drop) kept.push_back({t.c, t.v, t.a, true});
        }
        ref.swap(kept);
        pending.clear();
        prepare(r, a);

        const VRLIN *lin = r->model->lin;
        // Counts terms, not distinct pairs, so duplicates must survive in the store as they do in
        // the list.
        ASSERT_EQ(lin->lin_con_nnz, static_cast<int64_t>(ref.size())) << "round " << round;
        std::vector<double> x(static_cast<size_t>(nv));
        for (double &xi : x) xi = val(gen);
        std::vector<double> expectC(static_cast<size_t>(nc), 0.0);
        std::vector<std::vector<double>> dense(static_cast<size_t>(nc), std::vector<double>(static_cast<size_t>(nv), 0.0));
        std::vector<int> has(static_cast<size_t>(nc), 0);
        for (const Term &t : ref) {
            expectC[static_cast<size_t>(t.c)] += t.a * x[static_cast<size_t>(t.v)];
            dense[static_cast<size_t>(t.c)][static_cast<size_t>(t.v)] += t.a;
            has[static_cast<size_t>(t.c)] = 1;
        }
        std::vector<double> c(static_cast<size_t>(nc), 0.0);
        VRLINevalFC(lin, x.data(), nullptr, c.data());
        // The store sums in sorted order and the list in edit order, so rounding may differ and a
        // small tolerance is needed.
        for (int i = 0; i < nc; ++i) EXPECT_NEAR(c[static_cast<size_t>(i)], expectC[static_cast<size_t>(i)], 1e-12);
        std::vector<double> jac(a.jacCons.size(), 0.0);
        VRLINevalGA(lin, nullptr, nullptr, jac.data());
        // Walks every position of the structure, including those that exist only for the callback;
        // with no linear term there, the expected value is 0.
        for (size_t p = 0; p < a.jacCons.size(); ++p)
            EXPECT_NEAR(jac[p], dense[static_cast<size_t>(a.jacCons[p])][static_cast<size_t>(a.jacVars[p])], 1e-12);
        // Constraint 4 is left out since its type is ruled by the callback. The other four switch
        // between 1 and -1 as their terms come and go.
        for (int i = 0; i < 4; ++i) {
            EXPECT_EQ(lin->lin_con_has_terms[i], has[static_cast<size_t>(i)]);
            EXPECT_EQ(r->con_types[i], has[static_cast<size_t>(i)] ? 1 : -1) << "constraint " << i << " round " << round;
        }
        EXPECT_EQ(r->con_types[4], 0);
        // The callback's entries still map to their own pairs.
        for (int64_t i = 0; i < cb->nnzJ; ++i) {
            EXPECT_EQ(a.jacCons[static_cast<size_t>(vrCbJacValuePos(cb, i))], jc[i]);
            EXPECT_EQ(a.jacVars[static_cast<size_t>(vrCbJacValuePos(cb, i))], jv[i]);
        }
    }
    VR_free(&r);
}
