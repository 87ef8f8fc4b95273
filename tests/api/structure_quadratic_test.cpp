/*
 * Checks quadratic objective and constraint terms, from the calls that add them to the values,
 * derivatives and Hessian products computed from them. Tests that evaluate add variables and
 * constraints, then terms, then run prepare, and only then use the helpers, which size their
 * arrays from the context and from app. Terms with a negative second index land in the linear
 * store, so tests using them add the results of both stores. The remaining checks look at return
 * codes, messages, entry counts and what is left behind after a refused or failed call.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <vector>

#include "structure_fixture.h"

using namespace structtest;

namespace {

// Wraps the store's evaluators for the tests. They add into their outputs, so each helper zeroes
// its arrays first, and a caller that wants linear terms too has to add them after the helper has
// returned.
class Quadratic : public StructureTest {
protected:
    // Values of the objective and constraints through the store.
    void values(const std::vector<double> &x, double *obj, std::vector<double> &c)
    {
        c.assign(static_cast<size_t>(vc->num_cons), 0.0);
        *obj = 0.0;
        VRQUADevalFC(vc->model->quad, x.data(), obj, c.data());
    }
    void gradients(const std::vector<double> &x, std::vector<double> &g, std::vector<double> &jac)
    {
        g.assign(static_cast<size_t>(vc->num_vars), 0.0);
        // One value per distinct Jacobian position, so prepare has to have filled app first.
        jac.assign(app.jacCons.size(), 0.0);
        VRQUADevalGA(vc->model->quad, x.data(), g.data(), jac.data());
    }
    // The Hessian written through the store's positions, as a dense matrix.
    std::vector<std::vector<double>> hessian(int type, const std::vector<double> &lambda)
    {
        std::vector<double> h(app.hessRows.size(), 0.0);
        VRQUADevalH(vc->model->quad, type, nullptr, lambda.data(), nullptr, nullptr, h.data(), nullptr);
        const size_t n = static_cast<size_t>(vc->num_vars);
        std::vector<std::vector<double>> d(n, std::vector<double>(n, 0.0));
        // The structure holds one triangle only, so an off-diagonal value is mirrored. A value 4
        // at (0,1) appears at (1,0) too, while a diagonal 10 is added once and does not become 20.
        for (size_t k = 0; k < h.size(); ++k) {
            d[static_cast<size_t>(app.hessRows[k])][static_cast<size_t>(app.hessCols[k])] += h[k];
            if (app.hessRows[k] != app.hessCols[k])
                d[static_cast<size_t>(app.hessCols[k])][static_cast<size_t>(app.hessRows[k])] += h[k];
        }
        return d;
    }
    std::vector<double> product(int type, const std::vector<double> &lambda, const std::vector<double> &v)
    {
        // Asks the same evaluator for the product with v instead of the matrix: the matrix output
        // is null and hv is given, so type has to be one of the product kinds.
        std::vector<double> hv(static_cast<size_t>(vc->num_vars), 0.0);
        VRQUADevalH(vc->model->quad, type, nullptr, lambda.data(), nullptr, v.data(), nullptr, hv.data());
        return hv;
    }
    double jacAt(const std::vector<double> &jac, int c, int v)
    {
        // A position missing from the structure counts as zero, which lets tests compare every
        // constraint and variable pair without knowing the sparsity.
        const int64_t p = findPair(app.jacCons, app.jacVars, c, v);
        return p < 0 ? 0.0 : jac[static_cast<size_t>(p)];
    }
};

}  // namespace

// x = (2, 3); 4 x0 x1 + 5 x1^2 = 69, gradient (12, 38), Hessian 4 and 10,
// whichever order the off-diagonal pair is given in.
TEST_F(Quadratic, WorkedExampleInBothPairOrders)
{
    // Each order needs its own context, because a prepared one refuses further quadratic terms.
    for (bool swapped : {false, true}) {
        VR_free(&vc);
        SetUp();
        addVars(2);
        addCons(1);
        const int cons[] = {0, 0};
        const int v1[] = {swapped ? 1 : 0, 1};
        const int v2[] = {swapped ? 0 : 1, 1};
        const double a[] = {4.0, 5.0};
        ASSERT_EQ(VR_add_con_quadratic_struct(vc, 2, cons, v1, v2, a), 0);
        EXPECT_EQ(vc->con_types[0], 2);
        prepare(vc, app);
        double obj;
        std::vector<double> c, g, jac;
        values({2.0, 3.0}, &obj, c);
        // 4*2*3 + 5*9 = 24 + 45. Small whole numbers are exact in a double, so the checks can ask
        // for equality.
        EXPECT_EQ(c[0], 69.0);
        gradients({2.0, 3.0}, g, jac);
        // The derivatives are 4*3 = 12 for x0 and 4*2 + 2*5*3 = 38 for x1.
        EXPECT_EQ(jacAt(jac, 0, 0), 12.0);
        EXPECT_EQ(jacAt(jac, 0, 1), 38.0);
        const auto h = hessian(EVALH, {1.0});
        EXPECT_EQ(h[0][1], 4.0);
        EXPECT_EQ(h[1][1], 10.0);
        EXPECT_EQ(h[0][0], 0.0);
        // Even when the pair is given as (1,0), it must be stored as (0,1); the lower triangle
        // stays out of the structure.
        EXPECT_EQ(findPair(app.hessRows, app.hessCols, 1, 0), -1);
    }
}

TEST_F(Quadratic, NegativeSecondIndexMakesALinearTerm)
{
    addVars(2);
    addCons(1);
    const int cons[] = {0, 0, 0};
    const int v1[] = {0, 1, 1};
    // Both -1 and -2 are used to show that the sign decides, not one special value. The terms are
    // 3 x0, -x1 and 2 x1^2.
    const int v2[] = {-1, -2, 1};
    const double a[] = {3.0, -1.0, 2.0};
    ASSERT_EQ(VR_add_con_quadratic_struct(vc, 3, cons, v1, v2, a), 0);
    EXPECT_EQ(vc->model->lin->lin_con_nnz, 2);
    EXPECT_EQ(vc->model->quad->quad_con_nnz, 1);
    prepare(vc, app);
    std::vector<double> c(1, 0.0);
    const std::vector<double> x = {2.0, 5.0};
    // Both evaluators add to the same c, which therefore starts at zero; the total is 6 - 5 + 50 =
    // 51.
    VRLINevalFC(vc->model->lin, x.data(), nullptr, c.data());
    VRQUADevalFC(vc->model->quad, x.data(), nullptr, c.data());
    EXPECT_EQ(c[0], 3.0 * 2.0 - 5.0 + 2.0 * 25.0);

    // The objective form passes such terms to the linear objective.
    const int o1[] = {1};
    const int o2[] = {-1};
    // The zero is deliberate: the objective keeps the term all the same, so the count becomes 1
    // and the type linear.
    const double oa[] = {0.0};
    VR_context *fresh = nullptr;
    ASSERT_EQ(VR_new(&fresh), 0);
    ASSERT_EQ(VR_add_vars(fresh, 2, nullptr), 0);
    ASSERT_EQ(VR_add_obj_quadratic_struct(fresh, 1, o1, o2, oa), 0);
    EXPECT_EQ(fresh->model->lin->lin_obj_nnz, 1);
    EXPECT_EQ(fresh->model->quad->quad_obj_nnz, 0);
    EXPECT_EQ(fresh->obj_type, 1);
    VR_free(&fresh);
}

TEST_F(Quadratic, RefusalsAndTheirMessages)
{
    addVars(2);
    addCons(2);
    // con, i, j and a describe the second term of a two-term call; code and message are what that
    // call must give.
    struct Case {
        int con, i, j;
        double a;
        int code;
        const char *message;
    };
    // Rows with several faults fix the order of the checks: constraint index, first variable,
    // second variable, coefficient. The third row shows that a zero coefficient does not excuse a
    // bad index. The message for the second variable leaves out "non-negative", since a negative
    // value there means a linear term.
    const Case cases[] = {
        {2, 9, 9, NAN, -510,
         "ERROR: Constraint index 2 in indexCons[1] outside of range.\n"
         "       The index should be less than 2 and non-negative.\n"},
        {1, -1, 9, NAN, -528,
         "ERROR: Variable index -1 in indexVars1[1] outside of range.\n"
         "       The index should be less than 2 and non-negative.\n"},
        {1, 0, 2, 0.0, -528,
         "ERROR: Variable index 2 in indexVars2[1] outside of range.\n"
         "       The index should be less than 2.\n"},
        {1, 0, 1, INFINITY, -507,
         "ERROR: Constraint quadratic coefficient 1 corresponding to\n"
         "       constraint index=1, variable1 index=0, variable2 index=1 is undefined.\n"},
    };
    for (const Case &t : cases) {
        resetError();
        // The first term is valid, so the messages must name position 1, and the zero counts below
        // prove that the good term is not kept either.
        const int cons[] = {0, t.con};
        const int v1[] = {0, t.i};
        const int v2[] = {1, t.j};
        const double a[] = {1.0, t.a};
        EXPECT_EQ(VR_add_con_quadratic_struct(vc, 2, cons, v1, v2, a), t.code);
        EXPECT_EQ(out.text, t.message);
        EXPECT_EQ(vc->model->quad->quad_nnz, 0);
        EXPECT_EQ(vc->model->hess_entry_nnz, 0);
    }
    resetError();
    EXPECT_EQ(VR_add_obj_quadratic_term(vc, 0, 1, NAN), -529);
    EXPECT_EQ(out.text,
              "ERROR: Objective quadratic coefficient 0 corresponding to\n"
              "       variable1 index=0, variable2 index=1 is undefined.\n");
    resetError();
    // With every array null, the message names the first one.
    EXPECT_EQ(VR_add_con_quadratic_struct(vc, 1, nullptr, nullptr, nullptr, nullptr), -517);
    EXPECT_EQ(out.text, "ERROR: Parameter indexCons passed to VR_add_con_quadratic_struct() is NULL.\n");
}

TEST_F(Quadratic, ZeroCoefficients)
{
    addVars(2);
    addCons(1);
    // A zero term in a constraint is accepted but not stored, and the constraint keeps its initial
    // type.
    EXPECT_EQ(VR_add_con_quadratic_term(vc, 0, 0, 1, 0.0), 0);
    EXPECT_EQ(vc->model->quad->quad_nnz, 0);
    EXPECT_EQ(vc->con_types[0], -1);
    // In the objective a zero term is stored and makes the objective quadratic.
    EXPECT_EQ(VR_add_obj_quadratic_term(vc, 0, 1, 0.0), 0);
    EXPECT_EQ(vc->model->quad->quad_obj_nnz, 1);
    EXPECT_EQ(vc->obj_type, 2);
    EXPECT_EQ(vc->model->quad_obj_added, 1);
    // A zero coefficient still has its indices checked.
    EXPECT_EQ(VR_add_con_quadratic_term(vc, 0, 0, 5, 0.0), -528);
}

TEST_F(Quadratic, RefusedAfterASolve)
{
    addVars(2);
    addCons(1);
    prepare(vc, app);
    out.text.clear();  // the preparation's own warnings
    // The call for a single term reports under the name of the array call.
    EXPECT_EQ(VR_add_con_quadratic_term(vc, 0, 0, 1, 1.0), -515);
    EXPECT_EQ(out.text,
              "ERROR: VR_add_con_quadratic_struct() cannot be called to modify the existing problem\n"
              "       after a solve.\n");
}

TEST_F(Quadratic, OneJacobianEntryPerDistinctVariableInFirstOccurrenceOrder)
{
    addVars(3);
    addCons(2);
    // The terms are x0 x1, x2 x1 and x0^2, all in constraint 1. Six index slots name three
    // variables, so three entries must appear, for variables 0, 1 and 2; constraint 0 gets none.
    const int cons[] = {1, 1, 1};
    const int v1[] = {0, 2, 0};
    const int v2[] = {1, 1, 0};
    const double a[] = {1.0, 1.0, 1.0};
    ASSERT_EQ(VR_add_con_quadratic_struct(vc, 3, cons, v1, v2, a), 0);
    // Before the layout is sorted, the first preparation step appends them.
    loadHessian(vc);
    // New entries go to the end of the store, so their slots are counted from here.
    const int64_t before = vc->model->jac_entry_nnz;
    VRQUADprocessJac(vc->model->quad);
    ASSERT_EQ(vc->model->quad->quad_jac_nnz, 3);
    ASSERT_EQ(vc->model->jac_entry_nnz, before + 3);
    for (int k = 0; k < 3; ++k) {
        EXPECT_EQ(vc->model->jac_entry_cons[before + k], 1);
        EXPECT_EQ(vc->model->jac_entry_vars[before + k], k);
        EXPECT_EQ(vc->model->jac_entry_kinds[before + k], VRN_ENTRY_QUADRATIC);
    }
}

TEST_F(Quadratic, HessianKindsWithAndWithoutTheObjective)
{
    addVars(2);
    addCons(1);
    ASSERT_EQ(VR_add_obj_quadratic_term(vc, 0, 0, 3.0), 0);  // 3 x0^2: Hessian 6
    ASSERT_EQ(VR_add_con_quadratic_term(vc, 0, 0, 1, 2.0), 0);
    prepare(vc, app);
    const std::vector<double> lambda = {0.5};
    const auto full = hessian(EVALH, lambda);
    // The objective gives 6 at (0,0); the constraint's 2 x0 x1 has second derivative 2, times the
    // multiplier 0.5, which is 1.
    EXPECT_EQ(full[0][0], 6.0);
    EXPECT_EQ(full[0][1], 1.0);
    const auto noObj = hessian(EVALH_NO_F, lambda);
    // Without the objective the position (0,0) stays in the structure but holds zero.
    EXPECT_EQ(noObj[0][0], 0.0);
    EXPECT_EQ(noObj[0][1], 1.0);
    // The matrix with rows (6, 1) and (1, 0) times (1, 2) is (8, 1); without the 6 it is (2, 1).
    EXPECT_EQ(product(EVALHV, lambda, {1.0, 2.0}), (std::vector<double>{6.0 + 2.0, 1.0}));
    EXPECT_EQ(product(EVALHV_NO_F, lambda, {1.0, 2.0}), (std::vector<double>{2.0, 1.0}));
}

// Random quadratic objective and constraints (repeated pairs, both pair
// orders, diagonal terms): values against a direct sum over the caller's
// terms, gradients and Jacobian against central differences of the values,
// the Hessian against differences of the gradients, and products against
// the assembled Hessian.
TEST_F(Quadratic, RandomTermsAgreeWithDirectSumsAndDifferences)
{
    const int n = 6, m = 3;
    addVars(n);
    addCons(m);
    std::mt19937 gen(2024);
    // Owner -1 stands for the objective, as in the entry store.
    std::uniform_int_distribution<int> pickV(0, n - 1), pickC(-1, m - 1);
    std::uniform_real_distribution<double> val(-2.0, 2.0);
    struct Term {
        int owner, i, j;
        double a;
    };
    std::vector<Term> terms;
    for (int k = 0; k < 40; ++k) {
        // Every seventh term gets -1 and is linear, unless the next line makes it diagonal, as at
        // k = 0 and 35. That leaves 36 quadratic terms for the 21 positions of a 6 by 6 triangle,
        // so repeated pairs are certain.
        Term t{pickC(gen), pickV(gen), k % 7 == 0 ? -1 : pickV(gen), val(gen)};
        if (k % 5 == 0) t.j = t.i;
        terms.push_back(t);
        if (t.owner < 0)
            ASSERT_EQ(VR_add_obj_quadratic_term(vc, t.i, t.j, t.a), 0);
        else
            ASSERT_EQ(VR_add_con_quadratic_term(vc, t.owner, t.i, t.j, t.a), 0);
    }
    prepare(vc, app);
    const VRLIN *lin = vc->model->lin;
    const VRQUAD *q = vc->model->quad;

    auto direct = [&](const std::vector<double> &x, int owner) {
        double f = 0.0;
        for (const Term &t : terms)
            if (t.owner == owner) f += t.j < 0 ? t.a * x[static_cast<size_t>(t.i)] : t.a * x[static_cast<size_t>(t.i)] * x[static_cast<size_t>(t.j)];
        return f;
    };
    auto all = [&](const std::vector<double> &x, double *obj, std::vector<double> &c) {
        // values clears its outputs, so it has to come first; the other way round it would wipe
        // out the linear part.
        values(x, obj, c);
        VRLINevalFC(lin, x.data(), obj, c.data());
    };
    std::vector<double> x(n);
    for (double &xi : x) xi = val(gen);
    double obj;
    std::vector<double> c;
    all(x, &obj, c);
    EXPECT_NEAR(obj, direct(x, -1), 1e-12);
    for (int j = 0; j < m; ++j) EXPECT_NEAR(c[static_cast<size_t>(j)], direct(x, j), 1e-12);

    // Gradients: quadratic parts from the store, linear parts added.
    auto grads = [&](const std::vector<double> &p, std::vector<double> &g, std::vector<double> &jac) {
        gradients(p, g, jac);
        VRLINevalGA(lin, p.data(), g.data(), jac.data());
    };
    std::vector<double> g, jac;
    grads(x, g, jac);
    // For a quadratic function a central difference has no truncation error, only rounding, so the
    // step can be this small and the tolerance still tight.
    const double h = 1e-5;
    for (int v = 0; v < n; ++v) {
        std::vector<double> xp = x, xm = x;
        xp[static_cast<size_t>(v)] += h;
        xm[static_cast<size_t>(v)] -= h;
        double op, om;
        std::vector<double> cp, cm;
        all(xp, &op, cp);
        all(xm, &om, cm);
        EXPECT_NEAR(g[static_cast<size_t>(v)], (op - om) / (2 * h), 1e-7) << "variable " << v;
        for (int j = 0; j < m; ++j)
            EXPECT_NEAR(jacAt(jac, j, v), (cp[static_cast<size_t>(j)] - cm[static_cast<size_t>(j)]) / (2 * h), 1e-7)
                << "constraint " << j << " variable " << v;
    }

    // Hessian of objective + sum lambda_j c_j against differences of the
    // gradient of the same Lagrangian.
    std::vector<double> lambda(m);
    for (double &l : lambda) l = val(gen);
    auto lagGrad = [&](const std::vector<double> &p) {
        std::vector<double> gg, jj;
        grads(p, gg, jj);
        // Each Jacobian value is weighted by its constraint's multiplier and added to its
        // variable, giving the gradient whose differences form the Hessian columns below.
        for (size_t k = 0; k < app.jacCons.size(); ++k)
            gg[static_cast<size_t>(app.jacVars[k])] += lambda[static_cast<size_t>(app.jacCons[k])] * jj[k];
        return gg;
    };
    const auto H = hessian(EVALH, lambda);
    for (int v = 0; v < n; ++v) {
        std::vector<double> xp = x, xm = x;
        xp[static_cast<size_t>(v)] += h;
        xm[static_cast<size_t>(v)] -= h;
        const auto gp = lagGrad(xp), gm = lagGrad(xm);
        for (int u = 0; u < n; ++u)
            EXPECT_NEAR(H[static_cast<size_t>(u)][static_cast<size_t>(v)],
                        (gp[static_cast<size_t>(u)] - gm[static_cast<size_t>(u)]) / (2 * h), 1e-6);
    }
    // Products with and without the objective against the dense matrices.
    std::vector<double> w(n);
    for (double &wi : w) wi = val(gen);
    for (int type : {EVALHV, EVALHV_NO_F}) {
        // Pairs each product kind with its matrix kind, so both include or both leave out the
        // objective.
        const auto D = hessian(type == EVALHV ? EVALH : EVALH_NO_F, lambda);
        const auto hv = product(type, lambda, w);
        for (int u = 0; u < n; ++u) {
            double s = 0.0;
            for (int v = 0; v < n; ++v) s += D[static_cast<size_t>(u)][static_cast<size_t>(v)] * w[static_cast<size_t>(v)];
            EXPECT_NEAR(hv[static_cast<size_t>(u)], s, 1e-12);
        }
    }
    // With no callback entries, the objective range and the constraint starts together have to
    // cover all the quadratic entries.
    EXPECT_EQ(q->quad_obj_range[1], q->quad_obj_nnz);
    EXPECT_EQ(q->quad_con_start[m], q->quad_nnz);
}

// A linear term passed on from a quadratic call that fails for memory makes
// the whole call fail; no quadratic term of it remains.
TEST_F(Quadratic, FailuresOfThePassedOnLinearTermAreReported)
{
    const int cons[] = {0, 0};
    const int v1[] = {0, 0};
    const int v2[] = {-1, 1};
    const double a[] = {2.0, 3.0};
    int failures = 0;
    // Each round lets the call get further before an allocation fails, until it succeeds. The
    // break keeps that last context for the checks after the loop.
    for (int k = 1; k <= 30; ++k) {
        // A fresh instance each time: blocks grown by a failed attempt stay
        // grown, and would hide allocation points from the next one.
        TearDown();
        SetUp();
        addVars(2);
        addCons(1);
        // Armed after the setup, so that only allocations of the tested call count, and switched
        // off again right after it.
        vrnTestFailAllocAfter(k);
        const int rc = VR_add_con_quadratic_struct(vc, 2, cons, v1, v2, a);
        vrnTestFailAllocAfter(0);
        if (rc == 0) break;
        ++failures;
        EXPECT_EQ(rc, -503);
        EXPECT_EQ(vc->model->quad->quad_nnz, 0);
        EXPECT_EQ(vc->model->hess_entry_nnz, 0);
        // The linear term must be gone too, even if it was already stored when the failure came.
        EXPECT_EQ(vc->model->lin->lin_con_nnz, 0);
    }
    EXPECT_GT(failures, 6);  // the linear store's own allocations were among them
    EXPECT_EQ(vc->model->quad->quad_nnz, 1);
    EXPECT_EQ(vc->model->lin->lin_con_nnz, 1);
}
