/*
 * Registers evaluation callbacks on small models and checks both halves of their life: what a
 * record stores, and what an evaluation makes of it. The first tests add records, give them
 * gradient, Hessian or residual patterns and read these back from the model. The later ones attach
 * a scripted routine, call prepare() to build the full index arrays, and then evaluate. Patterns
 * must be set before prepare(), as registration is refused afterwards. Results are added into
 * arrays that the caller has cleared, and the return codes of several records are folded into one.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <stdexcept>
#include <utility>
#include <vector>

#include "model/callback_eval.h"
#include "model/callback_store.h"
#include "api/frame.h"
#include "structure_fixture.h"

using namespace structtest;

namespace {

// Serves as a valid routine for registration and as an address to compare with. It writes no
// results.
int noop(VR_context *, VRCB *, const EvalRequest *, const EvalResult *, void *) { return 0; }

class Callbacks : public StructureTest {
protected:
    // Every test starts with 3 variables and 4 constraints. Some tests free vc and call this again
    // to get a second, empty instance, so it must not rely on being run once.
    void SetUp() override
    {
        StructureTest::SetUp();
        addVars(3);
        addCons(4);
    }
    // Hands back the record that the model keeps in its list. The list is taken by value because
    // data() must give a pointer to non-const int. EXPECT is used since ASSERT cannot appear in a
    // function that returns a value.
    VRCB *add(int evalObj, std::vector<int> cons)
    {
        VRCB *cb = nullptr;
        EXPECT_EQ(VR_add_eval_callback(vc, evalObj, static_cast<int>(cons.size()), cons.data(), noop, &cb), 0);
        return cb;
    }
    // The (row, variable) pairs of a record's Jacobian pattern, read back
    // from the model's Jacobian entry store.
    std::vector<std::pair<int, int>> jacPattern(const VRCB *cb)
    {
        // Reads jacEntryPos directly, so it has to be called before prepare(); a record with an
        // identity pattern has no such array afterwards.
        std::vector<std::pair<int, int>> p;
        for (int64_t i = 0; i < cb->nnzJ; ++i)
            p.emplace_back(vc->model->jac_entry_cons[cb->jacEntryPos[i]], vc->model->jac_entry_vars[cb->jacEntryPos[i]]);
        return p;
    }
    // Before prepare(), hessPos points into the entry store of the model, which is what this
    // helper reads. After it the positions refer to the full Hessian instead, and the array may be
    // missing.
    std::vector<std::pair<int, int>> hessPattern(const VRCB *cb)
    {
        std::vector<std::pair<int, int>> p;
        for (int64_t i = 0; i < cb->nnzH; ++i)
            p.emplace_back(vc->model->hess_entry_vars1[cb->hessPos[i]], vc->model->hess_entry_vars2[cb->hessPos[i]]);
        return p;
    }
};

using Pairs = std::vector<std::pair<int, int>>;

}  // namespace

TEST_F(Callbacks, RegistrationForms)
{
    VRCB *objOnly = nullptr;
    EXPECT_EQ(VR_add_eval_callback(vc, 1, 0, nullptr, noop, &objOnly), 0);
    EXPECT_EQ(objOnly->evalObj, 1);
    EXPECT_EQ(vc->obj_type, 0);
    VRCB *nothing = nullptr;
    // A record that evaluates neither the objective nor a constraint is allowed.
    EXPECT_EQ(VR_add_eval_callback(vc, 0, 0, nullptr, noop, &nothing), 0);
    EXPECT_EQ(nothing->evalObj + nothing->nC, 0);

    VRCB *one = nullptr;
    // The index -1 stands for the objective; 0 and above name a constraint.
    EXPECT_EQ(VR_add_eval_callback_one(vc, -1, noop, &one), 0);
    EXPECT_EQ(one->evalObj, 1);
    EXPECT_EQ(VR_add_eval_callback_one(vc, 2, noop, &one), 0);
    EXPECT_EQ(one->nC, 1);
    EXPECT_EQ(one->indexCons[0], 2);
    EXPECT_EQ(vc->con_types[2], 0);
    // The fourth record has index 3: the two from the first form count as well.
    EXPECT_EQ(one->listIndex, 3);
    EXPECT_EQ(vc->model->num_cb_records, 4);

    EXPECT_EQ(VR_add_eval_callback_one(vc, 4, noop, &one), -510);
    EXPECT_EQ(out.text,
              "ERROR: Index 4 passed to VR_add_eval_callback_one() outside of range.\n"
              "       The index should be less than 4 and greater than or equal to -1.\n");
}

// A constraint or gradient list that names 0, 1, ... in order is kept as
// no list at all and reads as that identity; any other order is kept.
TEST_F(Callbacks, AllFormCoversEveryConstraint)
{
    VRCB *cb = nullptr;
    ASSERT_EQ(VR_add_eval_callback_all(vc, noop, &cb), 0);
    ASSERT_EQ(cb->nC, 4);
    EXPECT_EQ(cb->indexCons, nullptr);
    for (int i = 0; i < 4; ++i) EXPECT_EQ(vrCbCon(cb, i), i);
    EXPECT_EQ(cb->evalObj, 1);
    // VR_DENSE as the number of gradient entries means one for each of the 3 variables, without a
    // list being passed.
    ASSERT_EQ(VR_set_cb_grad(vc, cb, VR_DENSE, nullptr, 0, nullptr, nullptr, noop), 0);
    ASSERT_EQ(cb->nV, 3);
    EXPECT_EQ(cb->objGradIndexVars, nullptr);
    for (int j = 0; j < 3; ++j) EXPECT_EQ(vrCbGradVar(cb, j), j);

    // Starts again on a new instance, so that the records below do not meet those made above.
    VR_free(&vc);
    SetUp();
    // The list covers only two of the four constraints, but it still counts 0, 1 in order and is
    // therefore dropped. The next one, {3, 2}, has to be stored.
    VRCB *prefix = add(1, {0, 1});
    VRCB *other = add(1, {3, 2});
    EXPECT_EQ(prefix->indexCons, nullptr);
    ASSERT_NE(other->indexCons, nullptr);
    EXPECT_EQ(vrCbCon(other, 0), 3);
    EXPECT_EQ(vrCbCon(other, 1), 2);
    // The two indices are those of a prefix, but in reverse order, so this list has to be stored.
    const int gv[] = {1, 0};
    ASSERT_EQ(VR_set_cb_grad(vc, prefix, 2, gv, 0, nullptr, nullptr, noop), 0);
    ASSERT_NE(prefix->objGradIndexVars, nullptr);
    EXPECT_EQ(vrCbGradVar(prefix, 0), 1);
}

TEST_F(Callbacks, ConstraintListRefusals)
{
    struct Case {
        std::vector<int> cons;
        int nC;
        VR_eval_callback *f;
        int code;
        const char *message;
    };
    // With 4 constraints the valid indices are 0 to 3 and the largest count is 4. The last case
    // passes a good list with a missing routine and shows which of the two is tested first.
    const Case cases[] = {
        {{2, 2}, 2, noop, -510,
         "ERROR: Constraint index 2 is specified more than once\n"
         "       in the array indexCons passed to VR_add_eval_callback().\n"},
        {{}, -1, noop, -526, "ERROR: The number of elements nC passed to VR_add_eval_callback() must be non-negative.\n"},
        {{}, 5, noop, -526, "ERROR: The number of elements nC passed to VR_add_eval_callback() cannot be greater than 4.\n"},
        {{1, 7}, 2, noop, -510,
         "ERROR: Constraint index 7 outside of range.\n       The index should be less than 4 and non-negative.\n"},
        {{1}, 1, nullptr, -517,
         "ERROR: Function callback pointer funcCallback passed to VR_add_eval_callback() is NULL.\n"},
    };
    int records = 0;
    for (const Case &t : cases) {
        resetError();
        // Puts the types back to -1, so that the check for constraint 1 below sees the change made
        // by its own case and not by an earlier one.
        for (int i = 0; i < 4; ++i) vc->con_types[i] = -1;
        VRCB *cb = nullptr;
        EXPECT_EQ(VR_add_eval_callback(vc, 0, t.nC, t.cons.empty() ? nullptr : t.cons.data(), t.f, &cb), t.code);
        EXPECT_EQ(out.text, t.message);
        // The record stays in the list with what it received.
        EXPECT_EQ(vc->model->num_cb_records, ++records);
        EXPECT_EQ(cb, vc->model->cb_records[records - 1]);
        // Only a fully accepted list is kept (the missing routine comes last).
        EXPECT_EQ(cb->nC, t.code == -517 ? 1 : 0);
        // An index accepted before the failing one keeps its new type.
        if (t.cons == std::vector<int>{1, 7}) {
            EXPECT_EQ(vc->con_types[1], 0);
        }
    }
    resetError();
    // Without a place to return the handle the call is refused even though the rest of the input
    // is valid.
    EXPECT_EQ(VR_add_eval_callback(vc, 0, 0, nullptr, noop, nullptr), -517);
}

TEST_F(Callbacks, DenseJacobianPatternsInBothOrders)
{
    VR_context *two = nullptr;
    ASSERT_EQ(VR_new(&two), 0);
    ASSERT_EQ(VR_add_vars(two, 2, nullptr), 0);
    ASSERT_EQ(VR_add_cons(two, 4, nullptr), 0);
    // The helpers work on vc, so the two-variable instance takes its place for a while. The second
    // swap returns the fixture's own instance for the teardown and leaves the other one to be
    // freed here.
    std::swap(vc, two);
    VRCB *byRow = add(0, {3, 1});
    VRCB *byVar = add(0, {3, 1});
    ASSERT_EQ(VR_set_cb_grad(vc, byRow, 0, nullptr, VR_DENSE_ROWMAJOR, nullptr, nullptr, nullptr), 0);
    ASSERT_EQ(VR_set_cb_grad(vc, byVar, 0, nullptr, VR_DENSE_COLMAJOR, nullptr, nullptr, nullptr), 0);
    // The rows follow the callback's own list {3, 1} and are not sorted. Row-major order runs
    // through both variables of constraint 3 before it goes on to constraint 1; column-major order
    // runs through both constraints for each variable.
    EXPECT_EQ(jacPattern(byRow), (Pairs{{3, 0}, {3, 1}, {1, 0}, {1, 1}}));
    EXPECT_EQ(jacPattern(byVar), (Pairs{{3, 0}, {1, 0}, {3, 1}, {1, 1}}));
    EXPECT_EQ(vc->model->jac_entry_kinds[0], VRN_ENTRY_CALLBACK);
    std::swap(vc, two);
    VR_free(&two);
}

TEST_F(Callbacks, DenseHessianPatternsAndPairOrder)
{
    VRCB *a = add(1, {});
    VRCB *b = add(1, {});
    VRCB *c = add(1, {});
    ASSERT_EQ(VR_set_cb_hess(vc, a, VR_DENSE_ROWMAJOR, nullptr, nullptr, noop), 0);
    ASSERT_EQ(VR_set_cb_hess(vc, b, VR_DENSE_COLMAJOR, nullptr, nullptr, noop), 0);
    // Dense means the upper triangle with the diagonal: 6 entries for 3 variables. Both orders
    // contain the same pairs and differ from the third entry on.
    EXPECT_EQ(hessPattern(a), (Pairs{{0, 0}, {0, 1}, {0, 2}, {1, 1}, {1, 2}, {2, 2}}));
    EXPECT_EQ(hessPattern(b), (Pairs{{0, 0}, {0, 1}, {1, 1}, {0, 2}, {1, 2}, {2, 2}}));
    const int first[] = {2};
    const int second[] = {0};
    // The pair is passed as (2, 0), below the diagonal, and is stored with the smaller index first
    // as (0, 2).
    ASSERT_EQ(VR_set_cb_hess(vc, c, 1, first, second, noop), 0);
    EXPECT_EQ(hessPattern(c), (Pairs{{0, 2}}));
    // 6 + 6 + 1 entries: pairs that occur in several records are stored once for each record and
    // are not merged here.
    EXPECT_EQ(vc->model->hess_entry_nnz, 13);
}

TEST_F(Callbacks, GradientPatterns)
{
    VRCB *cb = add(1, {0, 2});
    // The objective part is valid and is processed first; the negative count of the Jacobian part
    // then stops the call. The routine is stored last, so it is still missing after the error.
    ASSERT_EQ(VR_set_cb_grad(vc, cb, VR_DENSE, nullptr, -1, nullptr, nullptr, noop), -526);
    EXPECT_EQ(out.text, "ERROR: The number of nonzero elements nnzJ passed to VR_set_cb_grad() must be non-negative.\n");
    // The dense objective pattern was set before the Jacobian part failed.
    EXPECT_EQ(cb->nV, 3);
    EXPECT_EQ(cb->gradSet, 1);
    EXPECT_EQ(cb->gradCallback, nullptr);

    resetError();
    VRCB *other = add(1, {0, 2});
    const int jc[] = {0, 1};
    const int jv[] = {1, 1};
    // Element 0 names constraint 0, which belongs to the callback. Element 1 names constraint 1,
    // which is not in {0, 2}, and the whole pattern is dropped, including the good first element.
    EXPECT_EQ(VR_set_cb_grad(vc, other, 0, nullptr, 2, jc, jv, noop), -510);
    EXPECT_EQ(out.text,
              "ERROR: Constraint index 1 for sparse Jacobian element 1 was not set\n"
              "       as part of the callback through parameter indexCons passed to VR_add_eval_callback().\n");
    EXPECT_EQ(other->nnzJ, 0);

    // Set once: a non-empty pattern the second time is refused, empty
    // patterns only replace the routine.
    resetError();
    VRCB *third = add(1, {3});
    const int gv[] = {2, 0};
    // A pattern may come without a routine. The next call supplies the routine with empty
    // patterns, and only a second non-empty pattern is an error.
    ASSERT_EQ(VR_set_cb_grad(vc, third, 2, gv, 0, nullptr, nullptr, nullptr), 0);
    EXPECT_EQ(VR_set_cb_grad(vc, third, 0, nullptr, 0, nullptr, nullptr, noop), 0);
    EXPECT_EQ(third->gradCallback, noop);
    EXPECT_EQ(VR_set_cb_grad(vc, third, 2, gv, 0, nullptr, nullptr, noop), -515);
    EXPECT_EQ(out.text,
              "ERROR: VR_set_cb_grad() has already been called for this callback structure,\n"
              "       and should only be called once.\n");

    resetError();
    VRCB *dup = add(1, {});
    const int twice[] = {1, 1};
    EXPECT_EQ(VR_set_cb_grad(vc, dup, 2, twice, 0, nullptr, nullptr, noop), -528);
    EXPECT_EQ(out.text,
              "ERROR: Variable index 1 is specified more than once\n"
              "       in the array objGradIndexVars passed to VR_add_eval_callback().\n");

    resetError();
    VRCB *noObj = add(0, {});
    // This record covers neither the objective nor a constraint, so both patterns are ignored with
    // a warning and the call still returns 0.
    EXPECT_EQ(VR_set_cb_grad(vc, noObj, 2, gv, 3, jc, jv, noop), 0);
    EXPECT_EQ(out.text,
              "WARNING: The objective function is not part of the callback in VR_set_cb_grad() (evalObj is FALSE),\n"
              "         however nV is positive.  The objective gradient sparsity pattern will be ignored.\n"
              "WARNING: The constraints are not part of the callback in VR_set_cb_grad() (nC <= 0),\n"
              "         however nnzJ is positive.  The Jacobian sparsity pattern will be ignored.\n");
    EXPECT_EQ(noObj->nV + noObj->nnzJ, 0);
}

TEST_F(Callbacks, HandlesOfOtherInstancesAreRefused)
{
    VR_context *other = nullptr;
    ASSERT_EQ(VR_new(&other), 0);
    ASSERT_EQ(VR_add_vars(other, 3, nullptr), 0);
    VRCB *foreign = nullptr;
    ASSERT_EQ(VR_add_eval_callback(other, 1, 0, nullptr, noop, &foreign), 0);
    // Gives vc a record at index 0 as well, the same index that the foreign record has in its own
    // instance. A check of the index alone would therefore accept the foreign handle.
    add(1, {});

    EXPECT_EQ(VR_set_cb_grad(vc, foreign, VR_DENSE, nullptr, 0, nullptr, nullptr, noop), -517);
    EXPECT_EQ(out.text, "ERROR: Callback structure cb passed to VR_set_cb_grad() does not belong to this instance.\n");
    EXPECT_EQ(foreign->gradSet, 0);
    resetError();
    EXPECT_EQ(VR_set_cb_user_params(vc, foreign, this), -517);
    EXPECT_EQ(foreign->userParams, nullptr);
    resetError();
    int n = 0;
    EXPECT_EQ(VR_get_cb_number_cons(vc, foreign, &n), -517);
    // A query that is refused leaves no sticky error behind, unlike the setters above, after which
    // the test resets the state.
    EXPECT_EQ(vc->api_error, 0);
    EXPECT_EQ(VR_get_cb_number_cons(other, foreign, &n), 0);
    VR_free(&other);
}

TEST_F(Callbacks, SettingsAndCounters)
{
    VRCB *cb = add(1, {1, 3});
    const int jc[] = {1, 3, 3};
    const int jv[] = {0, 0, 2};
    // Dense objective gradient and a sparse Jacobian with three entries, so the two counts of 3
    // below come from different sources.
    ASSERT_EQ(VR_set_cb_grad(vc, cb, VR_DENSE, nullptr, 3, jc, jv, noop), 0);
    const int h1[] = {0};
    ASSERT_EQ(VR_set_cb_hess(vc, cb, 1, h1, h1, noop), 0);
    int n32 = 0;
    int64_t n64 = 0;
    EXPECT_EQ(VR_get_cb_number_cons(vc, cb, &n32), 0);
    EXPECT_EQ(n32, 2);
    EXPECT_EQ(VR_get_cb_objgrad_nnz(vc, cb, &n32), 0);
    EXPECT_EQ(n32, 3);
    EXPECT_EQ(VR_get_cb_jacobian_nnz(vc, cb, &n64), 0);
    EXPECT_EQ(n64, 3);
    EXPECT_EQ(VR_get_cb_hessian_nnz(vc, cb, &n64), 0);
    EXPECT_EQ(n64, 1);
    EXPECT_EQ(VR_get_cb_rsd_jacobian_nnz(vc, cb, &n64), 0);
    EXPECT_EQ(n64, 0);
    EXPECT_EQ(VR_get_cb_number_rsds(vc, nullptr, &n32), -517);
    EXPECT_EQ(out.text, "ERROR: Callback structure cb passed to VR_get_cb_number_rsds() is NULL.\n");
    EXPECT_EQ(vc->api_error, 0);

    // Gradient options 0..5, also after a solve; anything else is refused.
    prepare(vc, app);
    // The gradient option remains changeable after prepare(), in contrast to the patterns at the
    // end of this test.
    for (int g = 0; g <= 5; ++g) EXPECT_EQ(VR_set_cb_gradopt(vc, cb, g), 0);
    for (int g : {6, -1}) {
        resetError();
        EXPECT_EQ(VR_set_cb_gradopt(vc, cb, g), -521);
    }
    // The text is that of the value -1, which is tried last; resetError() runs before each
    // attempt.
    EXPECT_EQ(out.text, "ERROR: Value gradopt=-1 passed to VR_set_cb_gradopt() is invalid.\n");

    resetError();
    // A null pointer is accepted as user data and gives no more than a warning.
    EXPECT_EQ(VR_set_cb_user_params(vc, cb, nullptr), 0);
    EXPECT_EQ(out.text, "WARNING: userParams structure passed to VR_set_cb_user_params() is NULL.\n");
    // Registration is refused after a solve.
    resetError();
    // Even an empty pattern that would just set a routine is refused now.
    EXPECT_EQ(VR_set_cb_hess(vc, cb, 0, nullptr, nullptr, noop), -515);
}

TEST_F(Callbacks, RelativeStepSizes)
{
    VRCB *cb = add(1, {});
    const int idx[] = {2, 0, 1};
    const double steps[] = {1e-3, -2.0, NAN};
    // The steps belong to variables 2, 0 and 1 in that order. NAN stands at position 2, which is
    // variable 1, and the message gives both numbers. The two steps before it have already been
    // stored, the negative one included, and variable 1 keeps its default 0.
    EXPECT_EQ(VR_set_cb_relstepsizes(vc, cb, 3, idx, steps), -521);
    EXPECT_EQ(out.text,
              "ERROR: Parameter xRelStepSizes[2] corresponding to variable 1.\n"
              "       is undefined.\n");
    ASSERT_NE(cb->xRelStepSizes, nullptr);
    EXPECT_EQ(cb->xRelStepSizes[2], 1e-3);
    EXPECT_EQ(cb->xRelStepSizes[0], -2.0);
    EXPECT_EQ(cb->xRelStepSizes[1], 0.0);

    resetError();
    const double all[] = {1.0, 2.0, 3.0};
    EXPECT_EQ(VR_set_cb_relstepsizes_all(vc, cb, all), 0);
    // Changes one entry and leaves the others as the preceding call set them.
    EXPECT_EQ(VR_set_cb_relstepsize(vc, cb, 1, 0.5), 0);
    EXPECT_EQ(cb->xRelStepSizes[1], 0.5);
    EXPECT_EQ(cb->xRelStepSizes[2], 3.0);
    const int twice[] = {0, 0};
    EXPECT_EQ(VR_set_cb_relstepsizes(vc, cb, 2, twice, all), -528);
    EXPECT_EQ(out.text,
              "ERROR: Variable index 0 is specified more than once\n"
              "       in the array indexVars passed to VR_set_cb_relstepsizes().\n");
    // New variables get entries too.
    resetError();
    // The array was made for 3 variables. With 5 variables, index 4 is valid and the array has to
    // grow before the value can be stored.
    addVars(2);
    EXPECT_EQ(VR_set_cb_relstepsize(vc, cb, 4, 0.25), 0);
    EXPECT_EQ(cb->xRelStepSizes[4], 0.25);
}

TEST_F(Callbacks, ResidualRecords)
{
    // The fixture's instance has constraints, so residuals get an instance of their own with 2
    // variables and 3 residuals.
    VR_context *lsq = nullptr;
    ASSERT_EQ(VR_new(&lsq), 0);
    ASSERT_EQ(VR_add_vars(lsq, 2, nullptr), 0);
    ASSERT_EQ(VR_add_rsds(lsq, 3, nullptr), 0);
    Captured o;
    // Sends the messages of this instance to o; the fixture's own capture belongs to vc.
    lsq->puts_callback = &Captured::puts;
    lsq->puts_user_data = &o;
    VRCB *cb = nullptr;
    ASSERT_EQ(VR_add_lsq_eval_callback_one(lsq, 2, noop, &cb), 0);
    EXPECT_EQ(lsq->rsd_types[2], 0);
    ASSERT_EQ(VR_set_cb_rsd_jac(lsq, cb, VR_DENSE_ROWMAJOR, nullptr, nullptr, noop), 0);
    // One residual times 2 variables gives 2 entries. The second of them is residual 2 with
    // variable 1.
    EXPECT_EQ(cb->rsdJacNnz, 2);
    EXPECT_EQ(lsq->model->rsd_entry_rsds[cb->rsdJacPos[1]], 2);
    EXPECT_EQ(lsq->model->rsd_entry_vars[cb->rsdJacPos[1]], 1);
    VRCB *all = nullptr;
    ASSERT_EQ(VR_add_lsq_eval_callback_all(lsq, noop, &all), 0);
    EXPECT_EQ(all->nR, 3);
    const int r[] = {0, 1};
    const int v[] = {0, 0};
    VRCB *part = nullptr;
    ASSERT_EQ(VR_add_lsq_eval_callback(lsq, 1, r, noop, &part), 0);
    // The record covers one residual, number 0. The element at position 1 names residual 1 and is
    // refused.
    EXPECT_EQ(VR_set_cb_rsd_jac(lsq, part, 2, r, v, noop), -532);
    EXPECT_EQ(o.text,
              "ERROR: Residual index 1 for sparse Jacobian element 1 was not set\n"
              "       as part of the callback through parameter indexRsds passed to VR_add_lsq_eval_callback().\n");
    VR_free(&lsq);
}

// ---- evaluation through the records ----

namespace {

// A routine whose behaviour the test sets through the user pointer.
struct Script {
    int rc = 0;
    double obj = 0.0;
    // Values in the order of the record's own patterns, not of the model. When an evaluation asks
    // for an array, the matching vector needs at least as many values as the pattern has entries.
    std::vector<double> c, objGrad, jac, hess, hessVec;
    // The type of the last request. Tests set it to 0 before a call to find out whether the
    // routine was reached at all.
    int seenType = 0;
    bool throwIt = false;
    // One routine for functions, gradients and Hessians: it fills whichever result arrays are not
    // null. This is why it can be registered in all three places and can answer a combined
    // request.
    static int run(VR_context *, VRCB *cb, const EvalRequest *req, const EvalResult *res, void *user)
    {
        auto *s = static_cast<Script *>(user);
        s->seenType = req->type;
        // The type has been noted before this, so a throwing call still counts as seen.
        if (s->throwIt) throw std::runtime_error("user failure");
        if (res->obj) *res->obj = s->obj;
        for (int i = 0; i < cb->nC && res->c; ++i) res->c[i] = s->c[static_cast<size_t>(i)];
        for (int64_t i = 0; i < cb->nV && res->objGrad; ++i) res->objGrad[i] = s->objGrad[static_cast<size_t>(i)];
        for (int64_t i = 0; i < cb->nnzJ && res->jac; ++i) res->jac[i] = s->jac[static_cast<size_t>(i)];
        for (int64_t i = 0; i < cb->nnzH && res->hess; ++i) res->hess[i] = s->hess[static_cast<size_t>(i)];
        // Acts like a diagonal Hessian: component j of the result is hessVec[j] times component j
        // of the vector.
        if (res->hessVec)
            for (size_t j = 0; j < s->hessVec.size(); ++j) res->hessVec[j] = s->hessVec[j] * req->vec[j];
        return s->rc;
    }
};

class Evaluation : public Callbacks {
protected:
    // The record keeps the address of s, so the script has to exist for as long as the record is
    // evaluated. Changing s between two evaluations changes what the routine does.
    VRCB *record(Script &s, int evalObj, std::vector<int> cons)
    {
        VRCB *cb = nullptr;
        EXPECT_EQ(VR_add_eval_callback(vc, evalObj, static_cast<int>(cons.size()), cons.data(), Script::run, &cb), 0);
        EXPECT_EQ(VR_set_cb_user_params(vc, cb, &s), 0);
        return cb;
    }
};

}  // namespace

TEST_F(Evaluation, ReturnCodesFold)
{
    struct Case {
        std::vector<int> codes;
        int folded;
    };
    // The code -504 wins over everything else. Next comes -500, which also replaces negative codes
    // such as -7 or -1, then -502. Zero and positive codes count as success. The result does not
    // depend on the order, as the mirrored pairs show.
    const Case table[] = {
        {{0, 0}, 0},          {{1, 7}, 0},          {{-502}, -502},       {{-502, -504}, -504},
        {{-504, -502}, -504}, {{-502, -7}, -500},   {{-500, -502}, -500}, {{-7, -504}, -504},
        {{0, -500}, -500},    {{-1, 0, -502}, -500},
    };
    for (const Case &t : table) {
        VrnEvalFold fold;
        for (int rc : t.codes) fold.add(rc);
        EXPECT_EQ(fold.result(), t.folded);
    }
    // The same through two records of one evaluation.
    Script a, b;
    a.c = {0.0};
    b.c = {0.0};
    record(a, 1, {0});
    record(b, 1, {1});
    prepare(vc, app);
    std::vector<double> c(4, 0.0);
    double obj = 0.0;
    for (const Case &t : table) {
        // Two records can return two codes, so the cases with one or three codes are tested
        // through the fold alone.
        if (t.codes.size() != 2) continue;
        a.rc = t.codes[0];
        b.rc = t.codes[1];
        // The temporary vector lives until the end of the full expression, so its data stays valid
        // during the call.
        EXPECT_EQ(VRCBevalFC(vc, vc->model, std::vector<double>(3, 0.0).data(), &obj, c.data(), nullptr, nullptr),
                  t.folded);
    }
}

TEST_F(Evaluation, ValuesAddUpThroughTheMaps)
{
    Script a, b;
    a.obj = 2.0;
    a.c = {10.0, 20.0};
    b.obj = 3.0;
    b.c = {1.0};
    record(a, 1, {3, 0});
    VRCB *rb = record(b, 1, {3});
    // Shares script b, whose objective is 3. If its objective were read as well, the sum below
    // would be 8 and not 5.
    VRCB *rc = record(b, 0, {});  // evaluates nothing; its objective is not read
    (void)rb;
    (void)rc;
    prepare(vc, app);
    std::vector<double> c(4, 0.0);
    double obj = 0.0;
    EXPECT_EQ(VRCBevalFC(vc, vc->model, std::vector<double>(3, 1.0).data(), &obj, c.data(), nullptr, nullptr), 0);
    EXPECT_EQ(obj, 5.0);
    // Record a lists the constraints as {3, 0}, so its 10 goes to constraint 3 and its 20 to
    // constraint 0. Record b adds 1 to constraint 3, which gives 11.
    EXPECT_EQ(c, (std::vector<double>{20.0, 0.0, 0.0, 11.0}));
    EXPECT_EQ(a.seenType, EVALFC);
}

TEST_F(Evaluation, GradientsJacobianAndHessianLandInTheirPositions)
{
    Script s;
    VRCB *cb = record(s, 1, {1, 2});
    const int gv[] = {2, 0};
    const int jc[] = {2, 1, 2};
    const int jv[] = {0, 1, 0};  // a repeated pair: both land in one position
    ASSERT_EQ(VR_set_cb_grad(vc, cb, 2, gv, 3, jc, jv, Script::run), 0);
    const int h1[] = {1, 2};
    const int h2[] = {0, 2};
    ASSERT_EQ(VR_set_cb_hess(vc, cb, 2, h1, h2, Script::run), 0);
    ASSERT_EQ(VR_add_con_linear_term(vc, 2, 0, 100.0), 0);  // shares a Jacobian position
    prepare(vc, app);
    // Option 1 stands for exact gradients from the routine. A record set to finite differences is
    // not called by VRCBevalGA, as the test of the combined request shows.
    ASSERT_EQ(VR_set_cb_gradopt(vc, cb, 1), 0);

    s.objGrad = {5.0, 6.0};
    s.jac = {1.0, 2.0, 4.0};
    std::vector<double> g(3, 0.0), jac(app.jacCons.size(), 0.0);
    EXPECT_EQ(VRCBevalGA(vc, vc->model, std::vector<double>(3, 0.0).data(), g.data(), jac.data()), 0);
    // The gradient list is {2, 0}: 5 goes to variable 2 and 6 to variable 0.
    EXPECT_EQ(g, (std::vector<double>{6.0, 0.0, 5.0}));
    // The three nonzeros and the linear term share two positions, (1, 1) and (2, 0). At (2, 0) the
    // callback's values 1 and 4 add up to 5; the coefficient 100 is not part of it, because this
    // call evaluates the records and not the linear structure.
    ASSERT_EQ(app.jacCons.size(), 2u);
    EXPECT_EQ(jac[static_cast<size_t>(findPair(app.jacCons, app.jacVars, 2, 0))], 5.0);
    EXPECT_EQ(jac[static_cast<size_t>(findPair(app.jacCons, app.jacVars, 1, 1))], 2.0);

    s.hess = {7.0, 8.0};
    std::vector<double> h(app.hessRows.size(), 0.0);
    const double sigma = 1.0;
    // One multiplier for each of the 4 constraints and one for each of the 3 variables.
    const std::vector<double> lambda(7, 1.0);
    EXPECT_EQ(VRCBevalH(vc, vc->model, EVALH, nullptr, lambda.data(), &sigma, nullptr, h.data(), nullptr), 0);
    // The pair was given as (1, 0) and is found at (0, 1) in the upper triangle.
    EXPECT_EQ(h[static_cast<size_t>(findPair(app.hessRows, app.hessCols, 0, 1))], 7.0);
    EXPECT_EQ(h[static_cast<size_t>(findPair(app.hessRows, app.hessCols, 2, 2))], 8.0);
    s.hessVec = {1.0, 2.0, 3.0};
    std::vector<double> hv(3, 1.0);
    const std::vector<double> v = {1.0, 1.0, 2.0};
    EXPECT_EQ(VRCBevalH(vc, vc->model, EVALHV, nullptr, lambda.data(), &sigma, v.data(), nullptr, hv.data()), 0);
    // The products are added to the ones already in hv: 1 + 1 * 1, 1 + 2 * 1 and 1 + 3 * 2.
    EXPECT_EQ(hv, (std::vector<double>{2.0, 3.0, 7.0}));
    s.seenType = 0;
    // The type 4 is not one this function accepts. It fails before the routine is called.
    EXPECT_EQ(VRCBevalH(vc, vc->model, 4, nullptr, lambda.data(), &sigma, nullptr, h.data(), nullptr), -500);
    EXPECT_EQ(s.seenType, 0);
}

// A record whose pattern entries are the full arrays' entries 0, 1, ... in
// order keeps no maps and no result arrays: its routine writes into the
// caller's cleared arrays, and a -0.0 it writes arrives as the +0.0 that
// adding it to the cleared entry gives.
TEST_F(Evaluation, IdentityPatternsWriteStraightIntoTheCallersArrays)
{
    Script s;
    VRCB *cb = record(s, 1, {0, 1, 2, 3});
    const int gv[] = {0, 1, 2};
    const int jc[] = {0, 1, 2, 3};
    const int jv[] = {0, 1, 2, 0};  // row order: nonzero k is entry k
    ASSERT_EQ(VR_set_cb_grad(vc, cb, 3, gv, 4, jc, jv, Script::run), 0);
    const int hd[] = {0, 1, 2};
    ASSERT_EQ(VR_set_cb_hess(vc, cb, 3, hd, hd, Script::run), 0);
    prepare(vc, app);
    ASSERT_EQ(VR_set_cb_gradopt(vc, cb, 1), 0);
    // No stored map stands for the identity. The accessors used in the loops below return i in
    // that case, so readers have to go through them and not through the arrays.
    EXPECT_EQ(cb->jacValuePos, nullptr);
    EXPECT_EQ(cb->hessPos, nullptr);
    EXPECT_EQ(cb->jacEntryPos, nullptr);
    for (int64_t i = 0; i < 4; ++i) {
        EXPECT_EQ(app.jacCons[static_cast<size_t>(vrCbJacValuePos(cb, i))], jc[i]);
        EXPECT_EQ(app.jacVars[static_cast<size_t>(vrCbJacValuePos(cb, i))], jv[i]);
    }
    for (int64_t i = 0; i < 3; ++i) EXPECT_EQ(app.hessRows[static_cast<size_t>(vrCbHessPos(cb, i))], hd[i]);

    s.obj = 2.5;
    s.c = {1.0, -0.0, 3.0, 4.0};
    s.objGrad = {-0.0, 6.0, 7.0};
    s.jac = {8.0, 9.0, -0.0, 10.0};
    s.hess = {11.0, -0.0, 12.0};
    // The arrays have to be cleared by the caller, since a direct write and an addition agree only
    // when the entry was zero before.
    std::vector<double> c(4, 0.0), g(3, 0.0), jac(4, 0.0), h(3, 0.0);
    double obj = 0.0;
    EXPECT_EQ(VRCBevalFC(vc, vc->model, std::vector<double>(3, 0.0).data(), &obj, c.data(), nullptr, nullptr), 0);
    EXPECT_EQ(VRCBevalGA(vc, vc->model, std::vector<double>(3, 0.0).data(), g.data(), jac.data()), 0);
    const double sigma = 1.0;
    const std::vector<double> lambda(7, 1.0);
    EXPECT_EQ(VRCBevalH(vc, vc->model, EVALH, nullptr, lambda.data(), &sigma, nullptr, h.data(), nullptr), 0);
    EXPECT_EQ(obj, 2.5);
    EXPECT_EQ(c, (std::vector<double>{1.0, 0.0, 3.0, 4.0}));
    EXPECT_EQ(g, (std::vector<double>{0.0, 6.0, 7.0}));
    EXPECT_EQ(jac, (std::vector<double>{8.0, 9.0, 0.0, 10.0}));
    EXPECT_EQ(h, (std::vector<double>{11.0, 0.0, 12.0}));
    // Comparing the vectors cannot tell -0.0 from +0.0, as the two are equal. The sign bit shows
    // the difference.
    for (double v : {c[1], g[0], jac[2], h[1]}) EXPECT_FALSE(std::signbit(v));
    // No separate result arrays were needed in any of the three evaluations.
    EXPECT_EQ(cb->callWork, nullptr);
}

// A record whose Jacobian and Hessian pattern entries are the full arrays'
// first entries in another order needs no result arrays either: its
// routine writes into the caller's arrays and the entries are moved into
// their positions, with the bits that adding them would give. A pattern
// with a repeated pair, or one that skips an entry, is added as before.
TEST_F(Evaluation, PermutedPatternsMoveIntoPlaceInTheCallersArrays)
{
    Script s;
    VRCB *cb = record(s, 1, {0, 1, 2, 3});
    const int gv[] = {0, 1, 2};
    // Beside the fixed entry (0, 0), one cycle through the other four
    // entries; the Hessian's diagonal is one cycle of three.
    const int jc[] = {0, 1, 2, 3, 1};
    const int jv[] = {0, 2, 2, 0, 1};
    ASSERT_EQ(VR_set_cb_grad(vc, cb, 3, gv, 5, jc, jv, Script::run), 0);
    const int h1[] = {2, 0, 1};
    const int h2[] = {2, 0, 1};
    ASSERT_EQ(VR_set_cb_hess(vc, cb, 3, h1, h2, Script::run), 0);
    prepare(vc, app);
    ASSERT_EQ(VR_set_cb_gradopt(vc, cb, 1), 0);
    ASSERT_NE(cb->jacValuePos, nullptr);
    ASSERT_NE(cb->hessPos, nullptr);
    // Both flags must be set; testing for a nonzero result would be satisfied by one of them.
    EXPECT_EQ(cb->directResults & (VRN_CB_MOVED_JAC | VRN_CB_MOVED_HESS), VRN_CB_MOVED_JAC | VRN_CB_MOVED_HESS);

    s.c = {0.0, 0.0, 0.0, 0.0};
    s.objGrad = {1.0, 2.0, 3.0};
    s.jac = {1.0, 2.0, -0.0, 4.0, 5.0};
    s.hess = {6.0, -0.0, 8.0};
    for (int round = 0; round < 2; ++round) {  // the kept marks start cleared again
        std::vector<double> g(3, 0.0), jac(5, 0.0), h(3, 0.0);
        EXPECT_EQ(VRCBevalGA(vc, vc->model, std::vector<double>(3, 0.0).data(), g.data(), jac.data()), 0);
        const double sigma = 1.0;
        const std::vector<double> lambda(7, 1.0);
        EXPECT_EQ(VRCBevalH(vc, vc->model, EVALH, nullptr, lambda.data(), &sigma, nullptr, h.data(), nullptr), 0);
        for (int64_t i = 0; i < 5; ++i) {
            // Looks up the position by its pair, so the check does not depend on the order of the
            // full array.
            const double v = jac[static_cast<size_t>(findPair(app.jacCons, app.jacVars, jc[i], jv[i]))];
            EXPECT_EQ(v, s.jac[static_cast<size_t>(i)]);
            EXPECT_FALSE(std::signbit(v));
        }
        for (int64_t i = 0; i < 3; ++i) {
            const double v = h[static_cast<size_t>(findPair(app.hessRows, app.hessCols, h1[i], h2[i]))];
            EXPECT_EQ(v, s.hess[static_cast<size_t>(i)]);
            EXPECT_FALSE(std::signbit(v));
        }
    }
    EXPECT_EQ(cb->callWork, nullptr);

    // Not a permutation: the pattern covers fewer entries than the array
    // (a linear term takes one), or repeats a pair.
    struct Case {
        std::vector<int> cons, vars;
        bool linear;
    };
    // In the first case the linear term puts (0, 1) between (0, 0) and (1, 0), so the callback's
    // two entries belong at positions 2 and 0 of three. In the second case the pair (1, 0) occurs
    // twice and its values have to be summed.
    const Case cases[] = {{{1, 0}, {0, 0}, true}, {{1, 0, 1}, {0, 0, 0}, false}};
    for (const Case &t : cases) {
        Script u;
        // The first case has closed its instance for registration with prepare(), so each case
        // starts on a new one.
        VR_free(&vc);
        SetUp();
        VRCB *r = record(u, 0, {0, 1});
        ASSERT_EQ(VR_set_cb_grad(vc, r, 0, nullptr, static_cast<int>(t.cons.size()), t.cons.data(), t.vars.data(),
                                 Script::run),
                  0);
        if (t.linear) {
            ASSERT_EQ(VR_add_con_linear_term(vc, 0, 1, 3.0), 0);
        }
        prepare(vc, app);
        ASSERT_EQ(VR_set_cb_gradopt(vc, r, 1), 0);
        EXPECT_EQ(r->directResults & (VRN_CB_DIRECT_JAC | VRN_CB_MOVED_JAC), 0);
        u.jac = {2.0, 7.0, 1.0};
        std::vector<double> jac(app.jacCons.size(), 0.0);
        EXPECT_EQ(VRCBevalGA(vc, vc->model, std::vector<double>(3, 0.0).data(), nullptr, jac.data()), 0);
        // With the linear term just the first two values are read, which gives 2. With the
        // repeated pair the values 2 and 1 add up to 3.
        EXPECT_EQ(jac[static_cast<size_t>(findPair(app.jacCons, app.jacVars, 1, 0))], t.linear ? 2.0 : 3.0);
        EXPECT_EQ(jac[static_cast<size_t>(findPair(app.jacCons, app.jacVars, 0, 0))], 7.0);
        // These patterns go through a separate result array, in contrast to the permuted pattern
        // above.
        EXPECT_NE(r->callWork, nullptr);
    }
}

// Only the first record to fill an array writes into it; a later record
// whose map is the identity too adds its results.
TEST_F(Evaluation, LaterRecordsAddToWhatTheFirstWrote)
{
    Script a, b;
    VRCB *ra = record(a, 1, {0, 1});
    VRCB *rb = record(b, 1, {2, 3});
    // Both records list the full gradient in order, so each could write directly on its own. Only
    // the order of the records decides which one does.
    const int all[] = {0, 1, 2};
    ASSERT_EQ(VR_set_cb_grad(vc, ra, 3, all, 0, nullptr, nullptr, Script::run), 0);
    ASSERT_EQ(VR_set_cb_grad(vc, rb, 3, all, 0, nullptr, nullptr, Script::run), 0);
    prepare(vc, app);
    ASSERT_EQ(VR_set_cb_gradopt(vc, ra, 1), 0);
    ASSERT_EQ(VR_set_cb_gradopt(vc, rb, 1), 0);
    a.obj = 1.0;
    b.obj = 2.0;
    a.c = {1.0, 2.0};
    b.c = {3.0, 4.0};
    a.objGrad = {1.0, 2.0, 3.0};
    b.objGrad = {10.0, 20.0, -0.0};
    std::vector<double> c(4, 0.0), g(3, 0.0);
    double obj = 0.0;
    EXPECT_EQ(VRCBevalFC(vc, vc->model, std::vector<double>(3, 0.0).data(), &obj, c.data(), nullptr, nullptr), 0);
    EXPECT_EQ(VRCBevalGA(vc, vc->model, std::vector<double>(3, 0.0).data(), g.data(), nullptr), 0);
    EXPECT_EQ(obj, 3.0);
    EXPECT_EQ(c, (std::vector<double>{1.0, 2.0, 3.0, 4.0}));
    // 1 + 10, 2 + 20 and 3 + (-0.0). If the second record wrote directly too, the values of the
    // first would be lost.
    EXPECT_EQ(g, (std::vector<double>{11.0, 22.0, 3.0}));
}

TEST_F(Evaluation, CombinedRequestOnlyForRecordsWithExactGradients)
{
    Script exact, fd;
    exact.c = {0.0};
    fd.c = {0.0};
    VRCB *a = record(exact, 1, {0});
    VRCB *b = record(fd, 0, {1});
    const int gv[] = {1};
    const int jc[] = {0};
    const int jv[] = {2};
    ASSERT_EQ(VR_set_cb_grad(vc, a, 1, gv, 1, jc, jv, Script::run), 0);
    prepare(vc, app);
    ASSERT_EQ(VR_set_cb_gradopt(vc, a, 1), 0);
    // Option 2 is a finite-difference choice, and this record has no gradient routine.
    ASSERT_EQ(VR_set_cb_gradopt(vc, b, 2), 0);
    vc->opt.eval_fcga = 1;
    exact.objGrad = {9.0};
    exact.jac = {4.0};
    std::vector<double> c(4, 0.0), g(3, 0.0), jac(app.jacCons.size(), 0.0);
    double obj = 0.0;
    // The gradient arrays are passed along with the function values. The exact record gets one
    // combined request for everything, the other one a plain request for functions.
    EXPECT_EQ(VRCBevalFC(vc, vc->model, std::vector<double>(3, 0.0).data(), &obj, c.data(), g.data(), jac.data()), 0);
    EXPECT_EQ(exact.seenType, EVALFCGRAD);
    EXPECT_EQ(fd.seenType, EVALFC);
    EXPECT_EQ(g[1], 9.0);
    EXPECT_EQ(jac[static_cast<size_t>(findPair(app.jacCons, app.jacVars, 0, 2))], 4.0);
    // Records with finite-difference gradients are not asked for them.
    fd.seenType = 0;
    EXPECT_EQ(VRCBevalGA(vc, vc->model, std::vector<double>(3, 0.0).data(), g.data(), jac.data()), 0);
    EXPECT_EQ(fd.seenType, 0);
    // A call for gradients alone uses the plain gradient request, also while eval_fcga is on.
    EXPECT_EQ(exact.seenType, EVALGA);
}

TEST_F(Evaluation, ThrowingAndMissingRoutinesFailWithoutUnwinding)
{
    Script bad, stop;
    bad.throwIt = true;
    stop.rc = -504;
    stop.c = {0.0};
    record(bad, 1, {});
    record(stop, 0, {0});
    prepare(vc, app);
    double obj = 0.0;
    std::vector<double> c(4, 0.0);
    // The first record throws and the second one is still called, otherwise its -504 could not
    // come back. The exception becomes an ordinary failure code and does not leave the evaluation.
    EXPECT_EQ(VRCBevalFC(vc, vc->model, std::vector<double>(3, 0.0).data(), &obj, c.data(), nullptr, nullptr), -504);
    stop.rc = 0;
    // With the second record succeeding, the exception alone gives -500.
    EXPECT_EQ(VRCBevalFC(vc, vc->model, std::vector<double>(3, 0.0).data(), &obj, c.data(), nullptr, nullptr), -500);
    out.text.clear();
    std::vector<double> h(1, 0.0);
    // No Hessian routine was registered, so null multipliers are enough here. The message appears
    // twice because the loop goes on to the second record after the first has failed.
    EXPECT_EQ(VRCBevalH(vc, vc->model, EVALH, nullptr, nullptr, nullptr, nullptr, h.data(), nullptr), -500);
    EXPECT_EQ(out.text,
              "ERROR: User routine for hess_callback undefined.\n"
              "ERROR: User routine for hess_callback undefined.\n");
    EXPECT_EQ(vc->api_error, 0);
}

TEST(EvaluationWithoutRecords, ReturnsZeroAndTouchesNothing)
{
    VR_context *vc = nullptr;
    ASSERT_EQ(VR_new(&vc), 0);
    // Arms a failure for the next allocation. It stays armed through the evaluations below, and
    // the probe at the end confirms this by failing.
    vrnTestFailAllocAfter(1);  // nothing may be allocated
    double obj = 1.0;
    EXPECT_EQ(VRCBevalFC(vc, vc->model, nullptr, &obj, nullptr, nullptr, nullptr), 0);
    EXPECT_EQ(VRCBevalGA(vc, vc->model, nullptr, nullptr, nullptr), 0);
    // Without records the type is not looked at: 4 gives 0 here, while it gives -500 when there is
    // a record to evaluate.
    EXPECT_EQ(VRCBevalH(vc, vc->model, 4, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr), 0);
    EXPECT_EQ(VRCBevalR(vc, vc->model, nullptr, nullptr), 0);
    EXPECT_EQ(VRCBevalRJ(vc, vc->model, nullptr, nullptr), 0);
    double *probe = nullptr;
    EXPECT_EQ(vrTrappedCall(vc, [&] {
                  vrn_malloc_double(vc, &probe, 1);
                  return 0;
              }),
              -503);
    // Turns the failure off again before the instance is freed, so that it does not reach later
    // tests.
    vrnTestFailAllocAfter(0);
    // The objective keeps its value, so clearing it before an evaluation is up to the caller.
    EXPECT_EQ(obj, 1.0);
    VR_free(&vc);
}
