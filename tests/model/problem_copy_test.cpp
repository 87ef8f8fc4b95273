// The problem copy: a child made from a parent holds the parent's problem (its preparation builds the parent's arrays), its
// options, and nothing of the parent's that it must not share; a copy that
// runs out of memory on a worker thread returns -503 there.
#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "api/mps_problem_test.h"
#include "common/child_fixture.h"
#include "common/nlp_problems.h"
#include "core/alloc.h"
#include "core/guard.h"
#include "core/instance.h"
#include "model/problem_copy.h"

using namespace mpstest;

namespace {

int noop(VR_context *, VRCB *, const EvalRequest *, const EvalResult *, void *) { return 0; }

// What VR_update leaves to read back: the objective gradient, the Jacobian
// and the Hessian structure with their values, and the constraint constants.
struct Arrays {
    std::vector<double> objgrad;
    std::vector<int> jacCons, jacVars;
    std::vector<double> jac;
    std::vector<int> hess1, hess2;
    std::vector<double> hess;
    std::vector<double> constants;
    bool operator==(const Arrays &) const = default;
};

template <class T>
void printList(std::ostream *os, const char *name, const std::vector<T> &v)
{
    *os << name << " {";
    for (const T &x : v) *os << " " << x;
    *os << " } ";
}

void PrintTo(const Arrays &a, std::ostream *os)
{
    printList(os, "objgrad", a.objgrad);
    printList(os, "jacCons", a.jacCons);
    printList(os, "jacVars", a.jacVars);
    printList(os, "jac", a.jac);
    printList(os, "hess1", a.hess1);
    printList(os, "hess2", a.hess2);
    printList(os, "hess", a.hess);
    printList(os, "constants", a.constants);
}

Arrays readBack(VR_context *vc)
{
    Arrays a;
    a.objgrad.resize(static_cast<size_t>(vc->num_vars));
    EXPECT_EQ(VR_get_objgrad_values_all(vc, a.objgrad.data()), 0);
    int64_t nnz = 0;
    EXPECT_EQ(VR_get_jacobian_nnz(vc, &nnz), 0);
    a.jacCons.resize(static_cast<size_t>(nnz));
    a.jacVars.resize(static_cast<size_t>(nnz));
    a.jac.resize(static_cast<size_t>(nnz));
    if (nnz > 0) {
        EXPECT_EQ(VR_get_jacobian_values(vc, a.jacCons.data(), a.jacVars.data(), a.jac.data()), 0);
    }
    int64_t hnz = 0;
    EXPECT_EQ(VR_get_hessian_nnz(vc, &hnz), 0);
    a.hess1.resize(static_cast<size_t>(hnz));
    a.hess2.resize(static_cast<size_t>(hnz));
    a.hess.resize(static_cast<size_t>(hnz));
    if (hnz > 0) {
        EXPECT_EQ(VR_get_hessian_values(vc, a.hess1.data(), a.hess2.data(), a.hess.data()), 0);
    }
    a.constants.assign(vc->con_constants, vc->con_constants + vc->num_cons);
    return a;
}

class ProblemCopy : public vrtest::ChildFixture<vrnNewSubproblem> {
protected:
    // A model with every kind of structure: linear and quadratic terms, two
    // callback records whose dense patterns outnumber the linear and
    // quadratic entries, an integer variable, names, constants, options.
    void buildParent()
    {
        const int n = 6;
        ASSERT_EQ(VR_add_vars(parent, n, nullptr), 0);
        ASSERT_EQ(VR_add_cons(parent, 4, nullptr), 0);
        ASSERT_EQ(VR_set_var_type(parent, 1, 1), 0);
        ASSERT_EQ(VR_set_var_lobnd(parent, 1, -2.0), 0);
        ASSERT_EQ(VR_set_var_upbnd(parent, 1, 7.0), 0);
        ASSERT_EQ(VR_set_var_name(parent, 0, "first"), 0);
        ASSERT_EQ(VR_set_con_name(parent, 0, "row"), 0);
        for (int k = 0; k < 4; ++k) ASSERT_EQ(VR_set_con_upbnd(parent, k, 10.0 + k), 0);
        ASSERT_EQ(VR_add_con_constant(parent, 3, 0.5), 0);
        ASSERT_EQ(VR_add_obj_linear_term(parent, 0, 1.5), 0);
        ASSERT_EQ(VR_add_obj_linear_term(parent, 2, -1.0), 0);
        ASSERT_EQ(VR_add_con_linear_term(parent, 0, 0, 2.0), 0);
        ASSERT_EQ(VR_add_con_linear_term(parent, 0, 3, -1.0), 0);
        ASSERT_EQ(VR_add_con_linear_term(parent, 1, 4, 4.0), 0);
        ASSERT_EQ(VR_add_obj_quadratic_term(parent, 0, 1, 3.0), 0);
        ASSERT_EQ(VR_add_con_quadratic_term(parent, 1, 2, 2, 1.0), 0);
        VRCB *cb = nullptr;
        const int own[] = {2, 3};
        ASSERT_EQ(VR_add_eval_callback(parent, 0, 2, own, noop, &cb), 0);
        ASSERT_EQ(VR_set_cb_grad(parent, cb, 0, nullptr, VR_DENSE_ROWMAJOR, nullptr, nullptr, noop), 0);
        ASSERT_EQ(VR_set_cb_hess(parent, cb, VR_DENSE_ROWMAJOR, nullptr, nullptr, noop), 0);
        ASSERT_EQ(VR_add_con_linear_term(parent, 2, 5, 1.0), 0);
        ASSERT_EQ(VR_set_int_param(parent, VR_PARAM_MAXIT, 77), 0);
        ASSERT_EQ(VR_set_int_param(parent, VR_PARAM_GRADOPT, 2), 0);
    }
};

}  // namespace

TEST_F(ProblemCopy, CopyWithoutTypesIsContinuous)
{
    buildParent();
    parent->is_mip = 1;
    parent->mip_abs_gap = 0.5;
    for (int copyTypes : {0, 1}) {
        SCOPED_TRACE(copyTypes);
        VR_context *c = child(VRN_SUB_MULTISTART);
        ASSERT_NE(c, nullptr);
        ASSERT_EQ(vr_copy_problem(parent, c, copyTypes, 0), 0);
        Problem expected = snapshot(parent);
        if (copyTypes == 0) expected.types.assign(expected.types.size(), 0);
        // Names stay behind.
        expected.varNames.assign(expected.varNames.size(), "");
        expected.conNames.assign(expected.conNames.size(), "");
        const Problem got = snapshot(c);
        EXPECT_EQ(got, expected) << describeDifference(got, expected);
        EXPECT_EQ(c->var_names, nullptr);
        EXPECT_EQ(c->names_given, 0);
        EXPECT_EQ(c->is_mip, copyTypes);
        EXPECT_EQ(c->mip_abs_gap, copyTypes == 1 ? 0.5 : kInf);
        EXPECT_EQ(c->mip_rel_gap, copyTypes == 1 ? parent->mip_rel_gap : kInf);
        // The parent's options and its gradient choice.
        EXPECT_EQ(c->opt.maxit, 77);
        EXPECT_EQ(c->opt.gradopt, 2);
        EXPECT_EQ(c->problem_loaded, 0);
        EXPECT_EQ(c->model->num_cb_records, 1);
        VR_free(&c);
    }
}

// Relative difference steps stored through the older interface go with the
// problem, as the child's own copy.
TEST_F(ProblemCopy, StoredDifferenceStepsGoWithTheProblem)
{
    buildParent();
    std::vector<double> steps(static_cast<size_t>(parent->num_vars));
    for (size_t j = 0; j < steps.size(); ++j) steps[j] = 1e-6 * static_cast<double>(j + 1);
    ASSERT_EQ(VRN_set_findiff_relstepsizes(parent, steps.data()), 0);
    VR_context *c = child(VRN_SUB_NODE);
    ASSERT_NE(c, nullptr);
    ASSERT_EQ(vr_copy_problem(parent, c, 1, 0), 0);
    ASSERT_NE(c->findiff_relsteps, nullptr);
    EXPECT_NE(c->findiff_relsteps, parent->findiff_relsteps);
    EXPECT_EQ(std::vector<double>(c->findiff_relsteps, c->findiff_relsteps + steps.size()), steps);
    VR_free(&c);
}

// A child built after the parent's preparation reads only what the shrunk
// entry stores hold, and its own preparation gives the parent's arrays:
// node children (which rebuild the Jacobian), warm children (which rebuild
// nothing) and multistart children (which skip the preparation).
TEST_F(ProblemCopy, ChildReproducesTheParentsArrays)
{
    buildParent();
    ASSERT_EQ(VR_update(parent), 0) << out.text;
    const Arrays expected = readBack(parent);
    ASSERT_FALSE(expected.jac.empty());
    ASSERT_FALSE(expected.hess1.empty());
    struct Case {
        int kind;
        int warm;
    };
    for (const Case c :
         {Case{VRN_SUB_NODE, 0}, Case{VRN_SUB_NODE, 1}, Case{VRN_SUB_MULTISTART, 0}, Case{VRN_SUB_MULTIALG, 1}}) {
        SCOPED_TRACE(testing::Message() << "kind " << c.kind << " warm " << c.warm);
        Sink s;
        VR_context *k = child(c.kind, &s);
        ASSERT_NE(k, nullptr);
        ASSERT_EQ(vr_copy_problem(parent, k, 1, c.warm), 0);
        ASSERT_EQ(VR_update(k), 0) << s.text;
        Arrays got = readBack(k);
        if (c.kind == VRN_SUB_MULTISTART || c.kind == VRN_SUB_MULTIALG) {
            // These runs skip the preparation, so the Hessian option stays
            // unresolved and the getter reports no Hessian; the structure is
            // the copied one.
            ASSERT_EQ(k->hess_nnz, static_cast<int64_t>(expected.hess1.size()));
            got.hess1.assign(k->hess_index_vars1, k->hess_index_vars1 + k->hess_nnz);
            got.hess2.assign(k->hess_index_vars2, k->hess_index_vars2 + k->hess_nnz);
            got.hess.assign(expected.hess.size(), 0.0);
        }
        EXPECT_EQ(got, expected);
        VR_free(&k);
    }
    // The parent is unchanged by the copies.
    EXPECT_EQ(readBack(parent), expected);
}

// Changes made to the parent after its solve are still pending in it; the
// child's next preparation applies them as the parent's does. A node child
// rebuilds its Jacobian with the callback positions re-pointed.
TEST_F(ProblemCopy, PendingChangesAreCarried)
{
    for (const int kind : {VRN_SUB_QP, VRN_SUB_NODE}) {
        SCOPED_TRACE(testing::Message() << "kind " << kind);
        VR_free(&parent);
        parent = newInstance(&out);
        buildParent();
        ASSERT_EQ(VR_update(parent), 0) << out.text;
        ASSERT_EQ(VR_chg_con_constant(parent, 3, 2.0), 0);
        ASSERT_EQ(VR_add_con_constant(parent, 0, 1.0), 0);
        ASSERT_EQ(VR_del_con_linear_term(parent, 0, 3), 0);
        ASSERT_EQ(VR_add_con_linear_term(parent, 3, 1, 5.0), 0);
        ASSERT_EQ(VR_chg_obj_constant(parent, 4.0), 0);
        Sink s;
        VR_context *k = child(kind, &s);
        ASSERT_NE(k, nullptr);
        ASSERT_EQ(vr_copy_problem(parent, k, 1, 1), 0);
        EXPECT_EQ(k->problem_loaded, 1);
        ASSERT_EQ(VR_update(parent), 0) << out.text;
        ASSERT_EQ(VR_update(k), 0) << s.text;
        const Arrays a = readBack(parent);
        EXPECT_EQ(readBack(k), a);
        EXPECT_EQ(a.constants, (std::vector<double>{1.0, 0.0, 0.0, 2.0}));
        EXPECT_EQ(*k->model->obj_constant, 4.0);
        EXPECT_EQ(*parent->model->obj_constant, 4.0);
        VR_free(&k);
    }
}

TEST_F(ProblemCopy, WarmChildRefusesStructureAndAcceptsChanges)
{
    buildParent();
    ASSERT_EQ(VR_update(parent), 0) << out.text;
    Sink s;
    VR_context *k = child(VRN_SUB_NODE, &s);
    ASSERT_EQ(vr_copy_problem(parent, k, 1, 1), 0);
    EXPECT_EQ(k->problem_loaded, -1);
    EXPECT_EQ(VR_chg_con_linear_term(k, 0, 0, 3.0), 0) << s.text;
    EXPECT_EQ(VR_add_obj_quadratic_term(k, 0, 0, 1.0), -515);
    EXPECT_NE(s.text.find("cannot be called to modify the existing problem"), std::string::npos) << s.text;
    VR_free(&k);
}

TEST_F(ProblemCopy, RefusedCopies)
{
    buildParent();
    VR_context *k = child(VRN_SUB_NODE);
    ASSERT_EQ(vr_copy_problem(parent, k, 1, 0), 0);
    EXPECT_EQ(vr_copy_problem(parent, k, 1, 0), -515);  // the target holds a problem
    EXPECT_EQ(vr_copy_problem(parent, parent, 1, 0), -515);
    EXPECT_EQ(vr_copy_problem(nullptr, k, 1, 0), -516);
    VR_free(&k);
}

// Every allocation of the copy in turn fails on a worker thread: the copy
// returns -503 on that thread, the parent is untouched, and the half-filled
// child is released without leaks.
TEST_F(ProblemCopy, OutOfMemoryOnAWorkerThreadStaysThere)
{
    buildParent();
    ASSERT_EQ(VR_update(parent), 0) << out.text;
    const Arrays expected = readBack(parent);
    out.text.clear();
    int failures = 0;
    int last = -1;
    std::thread worker([&] {
        for (int k = 1; k <= 2000 && last != 0; ++k) {
            Sink s;
            VR_context *c = vrnNewSubproblem(parent, &Sink::puts, &s, nullptr, VRN_SUB_NODE);
            if (c == nullptr) break;
            vrnTestFailAllocAfter(k);
            last = vr_copy_problem(parent, c, 1, 1);
            vrnTestFailAllocAfter(0);
            if (last == -503) {
                ++failures;
                if (c->s.return_code != -503) last = -1000;
            } else if (last != 0) {
                last = -2000 + last;
            }
            VR_free(&c);
        }
    });
    worker.join();
    EXPECT_EQ(last, 0);
    EXPECT_GT(failures, 10);
    EXPECT_EQ(parent->s.return_code, 0);
    EXPECT_EQ(parent->api_error, 0);
    EXPECT_EQ(out.text, "");
    EXPECT_EQ(readBack(parent), expected);
}

// The LP state of the active set goes with a warm copy only: the parent's
// solve by the active set installs the hook, and a warm child then holds its
// own copy of the step LP (and passes it on to its own warm children); a
// cold child holds none, and a parent solved by the interior point has
// neither hook nor state.
TEST_F(ProblemCopy, WarmCopyCarriesTheActiveSetsLpStateThroughItsHook)
{
    vrtest::NlpProblem problem = vrtest::hs071();
    vrtest::NlpBinding binding;
    binding.p = &problem;
    for (const int alg : {VR_ALG_ACT_SQP, VR_ALG_BAR_DIRECT}) {
        SCOPED_TRACE(alg);
        VR_free(&parent);
        parent = newInstance(&out);
        ASSERT_EQ(vrtest::loadNlp(parent, binding), 0);
        ASSERT_EQ(VR_set_int_param(parent, VR_PARAM_ALGORITHM, alg), 0);
        ASSERT_EQ(VR_solve(parent), VR_RC_OPTIMAL) << out.text;
        const bool active = alg == VR_ALG_ACT_SQP;
        EXPECT_EQ(parent->warm_copy_lp_state != nullptr, active);
        EXPECT_EQ(parent->clp_model != nullptr, active);
        for (const int warm : {0, 1}) {
            SCOPED_TRACE(warm);
            VR_context *k = child(VRN_SUB_NODE);
            ASSERT_EQ(vr_copy_problem(parent, k, 1, warm), 0);
            EXPECT_EQ(k->clp_model != nullptr, active && warm == 1);
            if (k->clp_model != nullptr) {
                EXPECT_NE(k->clp_model, parent->clp_model);
            }
            VR_context *grandchild = vrnNewSubproblem(k, nullptr, nullptr, nullptr, VRN_SUB_NODE);
            ASSERT_EQ(vr_copy_problem(k, grandchild, 1, 1), 0);
            EXPECT_EQ(grandchild->clp_model != nullptr, active && warm == 1);
            if (k->clp_model != nullptr) {
                EXPECT_NE(grandchild->clp_model, k->clp_model);
            }
            VR_free(&grandchild);
            VR_free(&k);
        }
    }
}
