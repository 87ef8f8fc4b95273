// The internal problem arrays that VR_update builds from the model: LP, QP,
// QCQP, conic and callback models, and re-solves after linear changes. Every
// expectation is written out by hand from the model the test defines.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "model/callback_eval.h"
#include "model/callback_store.h"
#include "model/linear_store.h"
#include "model/model.h"
#include "model/quad_store.h"
#include "definition_fixture.h"
#include "vorano.h"

namespace {

using deftest::kInf;

struct Triple {
    int row, col;
    double value;
    bool operator==(const Triple &o) const { return row == o.row && col == o.col && value == o.value; }
};

std::ostream &operator<<(std::ostream &os, const Triple &t)
{
    return os << "(" << t.row << "," << t.col << "," << t.value << ")";
}

class SolveArrays : public deftest::DefinitionTest {
protected:
    void model(int n, int m)
    {
        ASSERT_EQ(VR_add_vars(vc, n, nullptr), 0);
        if (m > 0) {
            ASSERT_EQ(VR_add_cons(vc, m, nullptr), 0);
        }
    }
    // The Jacobian as the getters report it.
    std::vector<Triple> jacobian()
    {
        int64_t nnz = -1;
        EXPECT_EQ(VR_get_jacobian_nnz(vc, &nnz), 0);
        std::vector<int> rows(static_cast<size_t>(nnz) + 1), cols(rows.size());
        std::vector<double> values(rows.size());
        EXPECT_EQ(VR_get_jacobian_values(vc, rows.data(), cols.data(), values.data()), 0);
        std::vector<Triple> out;
        for (int64_t k = 0; k < nnz; ++k) out.push_back({rows[k], cols[k], values[k]});
        return out;
    }
    std::vector<Triple> hessianPattern()
    {
        std::vector<Triple> out;
        for (int64_t k = 0; k < vc->hess_nnz; ++k)
            out.push_back({vc->hess_index_vars1[k], vc->hess_index_vars2[k], 0.0});
        return out;
    }
    std::vector<int> kinds()
    {
        std::vector<int> out;
        for (int64_t k = 0; k < vc->jac_nnz; ++k) out.push_back(vc->jac_nz_kinds[k]);
        return out;
    }
    std::vector<int64_t> conStart()
    {
        return std::vector<int64_t>(vc->jac_con_start, vc->jac_con_start + vc->num_cons + 1);
    }
    std::vector<double> objgrad() { return std::vector<double>(vc->objgrad, vc->objgrad + vc->num_vars); }
    std::vector<int> depKinds()
    {
        std::vector<int> out;
        for (int j = 0; j < vc->num_vars; ++j) out.push_back(vc->model->obj_dep_kinds[j]);
        return out;
    }
};

// ---- LP ----

// x in R^3, c0 = 2 x2 + x0 + 0.5 x2 (a repeated pair), c1 = 3 x1;
// objective -x0 + 4 x1 + x1.
void buildLp(VR_context *vc)
{
    const int cons[] = {0, 0, 1, 0};
    const int vars[] = {2, 0, 1, 2};
    const double coefs[] = {2.0, 1.0, 3.0, 0.5};
    ASSERT_EQ(VR_add_con_linear_struct(vc, 4, cons, vars, coefs), 0);
    const int ovars[] = {1, 0, 1};
    const double ocoefs[] = {4.0, -1.0, 1.0};
    ASSERT_EQ(VR_add_obj_linear_struct(vc, 3, ovars, ocoefs), 0);
}

TEST_F(SolveArrays, LinearModelIsSortedMergedAndEvaluated)
{
    model(3, 2);
    buildLp(vc);
    ASSERT_EQ(VR_update(vc), 0);
    const std::vector<Triple> expected{{0, 0, 1.0}, {0, 2, 2.5}, {1, 1, 3.0}};
    EXPECT_EQ(jacobian(), expected);
    EXPECT_EQ(kinds(), (std::vector<int>{1, 1, 1}));
    EXPECT_EQ(conStart(), (std::vector<int64_t>{0, 2, 3}));
    EXPECT_EQ(vc->jac_order[0], 2);
    EXPECT_EQ(vc->jac_order[1], 1);
    EXPECT_EQ(objgrad(), (std::vector<double>{-1.0, 5.0, 0.0}));
    EXPECT_EQ(depKinds(), (std::vector<int>{1, 1, 0}));
    EXPECT_EQ(vc->model->obj_dep_count, 2);
    EXPECT_EQ(vc->hess_nnz, 0);
    EXPECT_EQ(vc->problem_loaded, -1);
    EXPECT_EQ(vc->loaded_jac_nnz, 3);
    EXPECT_EQ(vc->update_only, 0);
    // The linear store keeps its terms, sorted, with their Jacobian positions.
    const VRLIN *lin = vc->model->lin;
    ASSERT_EQ(lin->lin_con_nnz, 4);
    const int expCons[] = {0, 0, 0, 1}, expVars[] = {0, 2, 2, 1};
    const int64_t expPos[] = {0, 1, 1, 2};
    for (int k = 0; k < 4; ++k) {
        EXPECT_EQ(lin->lin_con_index_cons[k], expCons[k]) << k;
        EXPECT_EQ(lin->lin_con_index_vars[k], expVars[k]) << k;
        EXPECT_EQ(lin->lin_con_jac_pos[k], expPos[k]) << k;
    }
    // Bound kinds of the default bounds: everything free.
    EXPECT_EQ(vc->var_struct_types[0], 0);
    EXPECT_EQ(vc->con_struct_types[1], 0);
    EXPECT_EQ(vc->num_added_cons, 0);
    EXPECT_EQ(vc->pre_num_stat_a, 2);
}

TEST_F(SolveArrays, BoundKindsAndRangeCounts)
{
    model(3, 3);
    buildLp(vc);
    ASSERT_EQ(VR_add_con_linear_term(vc, 2, 1, 1.0), 0);
    ASSERT_EQ(VR_set_con_lobnd(vc, 0, -1.0), 0);
    ASSERT_EQ(VR_set_con_upbnd(vc, 0, 1.0), 0);  // range: its two nonzeros count
    ASSERT_EQ(VR_set_con_eqbnd(vc, 1, 2.0), 0);
    ASSERT_EQ(VR_set_con_upbnd(vc, 2, 4.0), 0);
    ASSERT_EQ(VR_set_var_lobnd(vc, 0, 0.0), 0);
    ASSERT_EQ(VR_set_var_upbnd(vc, 2, 1e30), 0);  // beyond bndrange: infinite
    ASSERT_EQ(VR_update(vc), 0);
    EXPECT_EQ(vc->con_struct_types[0], 3);
    EXPECT_EQ(vc->con_struct_types[1], 4);
    EXPECT_EQ(vc->con_struct_types[2], 2);
    EXPECT_EQ(vc->var_struct_types[0], 1);
    EXPECT_EQ(vc->var_struct_types[1], 0);
    EXPECT_EQ(vc->var_struct_types[2], 0);
    EXPECT_EQ(vc->num_added_cons, 1);
    EXPECT_EQ(vc->added_jac_nnz, 2);
    // Nothing here differences: no bounds are kept for the steps.
    EXPECT_EQ(vc->findiff_lobnds, nullptr);
    EXPECT_EQ(vc->findiff_upbnds, nullptr);
    EXPECT_NE(take().find("WARNING: 1 finite variable bound is >= bndrange in magnitude.\n"), std::string::npos);
    // Setting them on the prepared instance is no error; there is nothing
    // to keep (the next preparation starts from the variable bounds).
    const double lo[] = {-1.0, -1.0, -1.0}, up[] = {1.0, 1.0, 1.0};
    VRN_setFinDiffBnds(vc, lo, up);
    EXPECT_EQ(take(), "");
    EXPECT_EQ(vc->findiff_lobnds, nullptr);
}

// ---- QP ----

TEST_F(SolveArrays, QuadraticObjectiveHessianMergesRepeatedPairs)
{
    model(3, 1);
    // f = 2 x0 x1 + 3 x0^2 + x1 x0 + x2; c0 = x2.
    const int v1[] = {0, 0, 1};
    const int v2[] = {1, 0, 0};
    const double q[] = {2.0, 3.0, 1.0};
    ASSERT_EQ(VR_add_obj_quadratic_struct(vc, 3, v1, v2, q), 0);
    ASSERT_EQ(VR_add_obj_linear_term(vc, 2, 1.0), 0);
    ASSERT_EQ(VR_add_con_linear_term(vc, 0, 2, 1.0), 0);
    ASSERT_EQ(VR_update(vc), 0);
    EXPECT_EQ(vc->hessopt_used, 1);
    EXPECT_EQ(hessianPattern(), (std::vector<Triple>{{0, 0, 0.0}, {0, 1, 0.0}}));
    int64_t hnnz = -1;
    ASSERT_EQ(VR_get_hessian_nnz(vc, &hnnz), 0);
    EXPECT_EQ(hnnz, 2);
    // The terms of the objective, merged: (0,0) in Hessian form 6, (0,1) 3.
    const VRQUAD *quad = vc->model->quad;
    ASSERT_EQ(quad->quad_obj_nnz, 2);
    ASSERT_EQ(quad->quad_nnz, 2);
    EXPECT_EQ(quad->quad_coefs[0], 6.0);
    EXPECT_EQ(quad->quad_coefs[1], 3.0);
    EXPECT_EQ(quad->quad_obj_range[1], 2);
    // Hessian of 3 x0^2 + 3 x0 x1 through the store's positions.
    std::vector<double> h(2, 0.0);
    const double lambda[] = {0.0, 0.0, 0.0, 0.0};
    VRQUADevalH(quad, 3, nullptr, lambda, nullptr, nullptr, h.data(), nullptr);
    EXPECT_EQ(h, (std::vector<double>{6.0, 3.0}));
    EXPECT_EQ(objgrad(), (std::vector<double>{0.0, 0.0, 1.0}));
    EXPECT_EQ(depKinds(), (std::vector<int>{2, 2, 1}));
    EXPECT_EQ(jacobian(), (std::vector<Triple>{{0, 2, 1.0}}));
}

// Quadratic terms added in the order the preparation gives them (by
// owner, pairs increasing) and the same terms added scattered: the same
// Hessian pattern, the same terms by owner with the same positions, the
// same Hessian values.
TEST_F(SolveArrays, QuadraticTermsInFinalOrderPrepareAsScatteredOnes)
{
    struct Quad {
        int owner, v1, v2;
        double coef;
    };
    // f = x0^2 + x0 x2 + 2 x1^2; c0 = x2^2 + x2 x3; c1 = 3 x3^2.
    const std::vector<Quad> ordered{{-1, 0, 0, 1.0}, {-1, 0, 2, 1.0}, {-1, 1, 1, 2.0},
                                    {0, 2, 2, 1.0},  {0, 2, 3, 1.0},  {1, 3, 3, 3.0}};
    const std::vector<int> scatter{4, 1, 5, 0, 3, 2};
    struct Read {
        std::vector<Triple> pattern;
        std::vector<int> owner, v1, v2;
        std::vector<double> coef;
        std::vector<int64_t> pos, conStart;
        std::vector<double> hess;
    };
    const auto prepare = [&](VR_context *c, const std::vector<int> &order) {
        Read r;
        EXPECT_EQ(VR_add_vars(c, 4, nullptr), 0);
        EXPECT_EQ(VR_add_cons(c, 2, nullptr), 0);
        for (int k : order) {
            const Quad &t = ordered[static_cast<size_t>(k)];
            if (t.owner < 0)
                EXPECT_EQ(VR_add_obj_quadratic_term(c, t.v1, t.v2, t.coef), 0);
            else
                EXPECT_EQ(VR_add_con_quadratic_term(c, t.owner, t.v1, t.v2, t.coef), 0);
        }
        EXPECT_EQ(VR_update(c), 0);
        for (int64_t k = 0; k < c->hess_nnz; ++k)
            r.pattern.push_back({c->hess_index_vars1[k], c->hess_index_vars2[k], 0.0});
        const VRQUAD *q = c->model->quad;
        for (int64_t t = 0; t < q->quad_nnz; ++t) {
            r.owner.push_back(q->quad_index_cons[t]);
            r.v1.push_back(q->quad_index_vars1[t]);
            r.v2.push_back(q->quad_index_vars2[t]);
            r.coef.push_back(q->quad_coefs[t]);
            r.pos.push_back(q->quad_hess_pos != nullptr ? q->quad_hess_pos[t] : t);
        }
        r.conStart.assign(q->quad_con_start, q->quad_con_start + 3);
        r.hess.assign(static_cast<size_t>(c->hess_nnz), 0.0);
        const double lambda[] = {10.0, 100.0, 0.0, 0.0, 0.0, 0.0};
        VRQUADevalH(q, 3, nullptr, lambda, nullptr, nullptr, r.hess.data(), nullptr);
        return r;
    };
    const Read inOrder = prepare(vc, {0, 1, 2, 3, 4, 5});
    EXPECT_EQ(inOrder.pattern, (std::vector<Triple>{{0, 0, 0}, {0, 2, 0}, {1, 1, 0}, {2, 2, 0}, {2, 3, 0}, {3, 3, 0}}));
    EXPECT_EQ(inOrder.owner, (std::vector<int>{-1, -1, -1, 0, 0, 1}));
    EXPECT_EQ(inOrder.pos, (std::vector<int64_t>{0, 1, 2, 3, 4, 5}));
    EXPECT_EQ(inOrder.conStart, (std::vector<int64_t>{3, 5, 6}));
    EXPECT_EQ(vc->model->quad->quad_obj_nnz, 3);
    // Objective Hessian 2, 1, 4; c0 (2, 1) times 10; c1 6 times 100.
    EXPECT_EQ(inOrder.hess, (std::vector<double>{2.0, 1.0, 4.0, 20.0, 10.0, 600.0}));

    VR_context *other = nullptr;
    ASSERT_EQ(VR_new(&other), 0);
    VR_set_int_param_by_name(other, "outlev", 0);
    const Read scattered = prepare(other, scatter);
    VR_free(&other);
    EXPECT_EQ(scattered.pattern, inOrder.pattern);
    EXPECT_EQ(scattered.owner, inOrder.owner);
    EXPECT_EQ(scattered.v1, inOrder.v1);
    EXPECT_EQ(scattered.v2, inOrder.v2);
    EXPECT_EQ(scattered.coef, inOrder.coef);
    EXPECT_EQ(scattered.pos, inOrder.pos);
    EXPECT_EQ(scattered.conStart, inOrder.conStart);
    EXPECT_EQ(scattered.hess, inOrder.hess);
}

TEST_F(SolveArrays, QuasiNewtonKeepsNoHessianStructure)
{
    vc->opt.hessopt = 2;
    model(2, 0);
    ASSERT_EQ(VR_add_obj_quadratic_term(vc, 0, 1, 1.0), 0);
    ASSERT_EQ(VR_update(vc), 0);
    EXPECT_EQ(vc->hess_nnz, 0);
    EXPECT_EQ(vc->hess_index_vars1, nullptr);
    EXPECT_EQ(vc->model->quad->quad_obj_nnz, 1);
}

// ---- QCQP ----

TEST_F(SolveArrays, QuadraticConstraintsGiveJacobianAndHessianEntries)
{
    model(3, 2);
    // c0 = x0 x1 + 2 x1^2; c1 = x0 + x2^2; f = x1 x2.
    const int cons[] = {1, 0, 0};
    const int v1[] = {2, 0, 1};
    const int v2[] = {2, 1, 1};
    const double q[] = {1.0, 1.0, 2.0};
    ASSERT_EQ(VR_add_con_quadratic_struct(vc, 3, cons, v1, v2, q), 0);
    ASSERT_EQ(VR_add_con_linear_term(vc, 1, 0, 1.0), 0);
    ASSERT_EQ(VR_add_obj_quadratic_term(vc, 1, 2, 1.0), 0);
    ASSERT_EQ(VR_update(vc), 0);

    EXPECT_EQ(hessianPattern(), (std::vector<Triple>{{0, 1, 0}, {1, 1, 0}, {1, 2, 0}, {2, 2, 0}}));
    const VRQUAD *quad = vc->model->quad;
    // Terms by owner: objective (1,2); c0 (0,1), (1,1); c1 (2,2).
    ASSERT_EQ(quad->quad_nnz, 4);
    EXPECT_EQ(quad->quad_obj_nnz, 1);
    EXPECT_EQ(quad->quad_con_nnz, 3);
    EXPECT_EQ(quad->quad_con_start[0], 1);
    EXPECT_EQ(quad->quad_con_start[1], 3);
    EXPECT_EQ(quad->quad_con_start[2], 4);
    const int32_t expOwner[] = {-1, 0, 0, 1};
    const int64_t expHessPos[] = {2, 0, 1, 3};
    for (int t = 0; t < 4; ++t) {
        EXPECT_EQ(quad->quad_index_cons[t], expOwner[t]) << t;
        EXPECT_EQ(quad->quad_hess_pos[t], expHessPos[t]) << t;
    }

    // Jacobian: c0 depends on x0, x1 (quadratic); c1 on x0 (linear), x2
    // (quadratic).
    const std::vector<Triple> expJac{{0, 0, 0.0}, {0, 1, 0.0}, {1, 0, 1.0}, {1, 2, 0.0}};
    EXPECT_EQ(jacobian(), expJac);
    EXPECT_EQ(kinds(), (std::vector<int>{2, 2, 1, 2}));
    // Gradients at x = (1, 2, 3): c0 (x1, x0 + 4 x1) = (2, 9), c1 x2 part 6.
    const double x[] = {1.0, 2.0, 3.0};
    std::vector<double> jac(4, 0.0), g(3, 0.0);
    VRQUADevalGA(quad, x, g.data(), jac.data());
    VRLINevalGA(vc->model->lin, x, nullptr, jac.data());
    EXPECT_EQ(jac, (std::vector<double>{2.0, 9.0, 1.0, 6.0}));
    EXPECT_EQ(g, (std::vector<double>{0.0, 3.0, 2.0}));
    EXPECT_EQ(depKinds(), (std::vector<int>{0, 2, 2}));
}

// ---- Cones ----

TEST_F(SolveArrays, ConeConstraintKeepsItsLinearPart)
{
    model(3, 1);
    // c0 = ||(x0, x1)|| + x2 <= 5.
    const int coords[] = {0, 1};
    const int vars[] = {0, 1};
    const double coefs[] = {1.0, 1.0};
    ASSERT_EQ(VR_add_con_linear_term(vc, 0, 2, 1.0), 0);
    ASSERT_EQ(VR_add_con_L2norm(vc, 0, 2, 2, coords, vars, coefs, nullptr), 0);
    ASSERT_EQ(VR_set_con_upbnd(vc, 0, 5.0), 0);
    ASSERT_EQ(VR_update(vc), 0);
    EXPECT_EQ(vc->con_types[0], 3);
    EXPECT_EQ(jacobian(), (std::vector<Triple>{{0, 2, 1.0}}));
    EXPECT_EQ(vc->con_struct_types[0], 2);
}

// ---- Callbacks ----

// Writes 10, 20, ... into the Jacobian pattern entries and 100, 200, ...
// into the objective-gradient pattern entries, in pattern order.
int numberedGradients(VR_context *, VRCB *cb, const EvalRequest *, const EvalResult *res, void *)
{
    const VRCB *r = cb;
    for (int64_t i = 0; i < r->nnzJ; ++i) res->jac[i] = 10.0 * static_cast<double>(i + 1);
    for (int64_t i = 0; i < r->nV; ++i) res->objGrad[i] = 100.0 * static_cast<double>(i + 1);
    return 0;
}

int noFunctions(VR_context *, VRCB *, const EvalRequest *, const EvalResult *, void *) { return 0; }

TEST_F(SolveArrays, CallbackPatternsMergeWithLinearTerms)
{
    model(4, 2);
    VRCB *cb = nullptr;
    const int own[] = {0};
    ASSERT_EQ(VR_add_eval_callback(vc, 1, 1, own, noFunctions, &cb), 0);
    const int objVars[] = {2};
    const int jc[] = {0, 0};
    const int jv[] = {2, 0};
    ASSERT_EQ(VR_set_cb_grad(vc, cb, 1, objVars, 2, jc, jv, numberedGradients), 0);
    const int h1[] = {2, 1, 0};
    const int h2[] = {1, 2, 0};
    ASSERT_EQ(VR_set_cb_hess(vc, cb, 3, h1, h2, noFunctions), 0);
    ASSERT_EQ(VR_add_con_linear_term(vc, 0, 0, 1.5), 0);  // the callback's pair (0, 0) too
    ASSERT_EQ(VR_add_con_linear_term(vc, 1, 1, 2.0), 0);
    ASSERT_EQ(VR_update(vc), 0);

    EXPECT_EQ(jacobian(), (std::vector<Triple>{{0, 0, 1.5}, {0, 2, 0.0}, {1, 1, 2.0}}));
    EXPECT_EQ(kinds(), (std::vector<int>{3, 3, 1}));
    // Pattern (0,2), (0,0) -> nonzeros 1, 0.
    EXPECT_EQ(vrCbJacValuePos(cb, 0), 1);
    EXPECT_EQ(vrCbJacValuePos(cb, 1), 0);
    // Hessian (2,1) and (1,2) are one nonzero; (0,0) another.
    EXPECT_EQ(vc->hessopt_used, 1);
    EXPECT_EQ(hessianPattern(), (std::vector<Triple>{{0, 0, 0}, {1, 2, 0}}));
    EXPECT_EQ(vrCbHessPos(cb, 0), 1);
    EXPECT_EQ(vrCbHessPos(cb, 1), 1);
    EXPECT_EQ(vrCbHessPos(cb, 2), 0);
    EXPECT_EQ(depKinds(), (std::vector<int>{0, 0, 3, 0}));
    // No gradient routine needed: finite differences over the variables
    // the record's patterns touch.
    EXPECT_EQ(cb->gradopt, 1);  // a gradient routine was given
    // Evaluation adds the record's values at the mapped positions.
    std::vector<double> jac(3, 0.0), g(4, 0.0);
    const double x[] = {0, 0, 0, 0};
    ASSERT_EQ(VRCBevalGA(vc, vc->model, x, g.data(), jac.data()), 0);
    VRLINevalGA(vc->model->lin, x, g.data(), jac.data());
    EXPECT_EQ(jac, (std::vector<double>{21.5, 10.0, 2.0}));
    EXPECT_EQ(g, (std::vector<double>{0, 0, 100.0, 0}));
}

TEST_F(SolveArrays, CallbackWithoutPatternGetsDenseOnesAndFiniteDifferences)
{
    model(3, 2);
    VRCB *cb = nullptr;
    const int own[] = {1};
    ASSERT_EQ(VR_add_eval_callback(vc, 1, 1, own, noFunctions, &cb), 0);
    ASSERT_EQ(VR_add_con_linear_term(vc, 0, 1, 4.0), 0);
    ASSERT_EQ(VR_update(vc), 0);
    EXPECT_EQ(cb->gradSet, 1);
    EXPECT_EQ(cb->nV, 3);
    EXPECT_EQ(cb->nnzJ, 3);
    EXPECT_EQ(jacobian(), (std::vector<Triple>{{0, 1, 4.0}, {1, 0, 0.0}, {1, 1, 0.0}, {1, 2, 0.0}}));
    EXPECT_EQ(depKinds(), (std::vector<int>{3, 3, 3}));
    // No routines for derivatives: forward differences, and no Hessian
    // routine: BFGS.
    EXPECT_EQ(cb->gradopt, 2);
    EXPECT_EQ(vc->model->fd_grad_needed, 1);
    EXPECT_EQ(vc->hessopt_used, 2);
    ASSERT_NE(vc->fd_grad_work, nullptr);
    ASSERT_NE(cb->varDepends, nullptr);
    for (int j = 0; j < 3; ++j) EXPECT_EQ(cb->varDepends[j], 1) << j;
    // The steps keep inside the variable bounds as they were prepared.
    ASSERT_NE(vc->findiff_lobnds, nullptr);
    ASSERT_NE(vc->findiff_upbnds, nullptr);
    for (int j = 0; j < 3; ++j) {
        EXPECT_EQ(vc->findiff_lobnds[j], vc->app_xLoBnds[j]) << j;
        EXPECT_EQ(vc->findiff_upbnds[j], vc->app_xUpBnds[j]) << j;
    }
}

TEST_F(SolveArrays, FiniteDifferenceDependenciesFollowThePatterns)
{
    model(4, 2);
    VRCB *cb = nullptr;
    const int own[] = {0};
    ASSERT_EQ(VR_add_eval_callback(vc, 1, 1, own, noFunctions, &cb), 0);
    const int objVars[] = {2};
    const int jc[] = {0};
    const int jv[] = {0};
    ASSERT_EQ(VR_set_cb_grad(vc, cb, 1, objVars, 1, jc, jv, nullptr), 0);
    ASSERT_EQ(VR_add_con_linear_term(vc, 1, 3, 1.0), 0);
    ASSERT_EQ(VR_update(vc), 0);
    ASSERT_NE(cb->varDepends, nullptr);
    EXPECT_EQ(std::vector<int>(cb->varDepends, cb->varDepends + 4), (std::vector<int>{1, 0, 1, 0}));
}

// ---- Least squares ----

TEST_F(SolveArrays, ResidualJacobianIsSortedMergedAndSetToOne)
{
    model(3, 0);
    ASSERT_EQ(VR_add_rsds(vc, 2, nullptr), 0);
    const int rs[] = {1, 0, 1, 0};
    const int vs[] = {0, 2, 0, 1};
    const double cs[] = {2.0, 3.0, 1.0, 4.0};
    ASSERT_EQ(VR_add_rsd_linear_struct(vc, 4, rs, vs, cs), 0);
    ASSERT_EQ(VR_update(vc), 0);
    EXPECT_EQ(vc->is_lsq, 1);
    EXPECT_EQ(vc->hessopt_used, 7);
    ASSERT_EQ(vc->rsd_jac_nnz, 3);
    int64_t nnz = 0;
    ASSERT_EQ(VR_get_rsd_jacobian_nnz(vc, &nnz), 0);
    EXPECT_EQ(nnz, 3);
    int r[3], v[3];
    double val[3];
    ASSERT_EQ(VR_get_rsd_jacobian_values(vc, r, v, val), 0);
    // After VR_update the values are the linear parts: (0,1) 4, (0,2) 3, (1,0) 2 + 1.
    EXPECT_EQ(std::vector<int>(r, r + 3), (std::vector<int>{0, 0, 1}));
    EXPECT_EQ(std::vector<int>(v, v + 3), (std::vector<int>{1, 2, 0}));
    EXPECT_EQ(std::vector<double>(val, val + 3), (std::vector<double>{4.0, 3.0, 3.0}));
}

// ---- Re-solves ----

int patternOnly(VR_context *, VRCB *, const EvalRequest *, const EvalResult *, void *) { return 0; }

TEST_F(SolveArrays, ResolveAppliesDeletedAndAddedLinearTerms)
{
    model(3, 2);
    buildLp(vc);
    VRCB *cb = nullptr;
    const int own[] = {0};
    ASSERT_EQ(VR_add_eval_callback(vc, 0, 1, own, patternOnly, &cb), 0);
    const int jc[] = {0};
    const int jv[] = {2};
    ASSERT_EQ(VR_set_cb_grad(vc, cb, 0, nullptr, 1, jc, jv, patternOnly), 0);
    ASSERT_EQ(VR_update(vc), 0);
    EXPECT_EQ(jacobian(), (std::vector<Triple>{{0, 0, 1.0}, {0, 2, 2.5}, {1, 1, 3.0}}));

    // Both (0, 2) terms go, (1, 2) is new; the objective term of x1 (both
    // of them) is replaced by 2.
    ASSERT_EQ(VR_del_con_linear_term(vc, 0, 2), 0);
    ASSERT_EQ(VR_add_con_linear_term(vc, 1, 2, 7.0), 0);
    ASSERT_EQ(VR_chg_obj_linear_term(vc, 1, 2.0), 0);
    EXPECT_EQ(vc->problem_loaded, 1);
    ASSERT_EQ(VR_update(vc), 0);
    // The callback keeps (0, 2) alive with no linear coefficient.
    const std::vector<Triple> expected{{0, 0, 1.0}, {0, 2, 0.0}, {1, 1, 3.0}, {1, 2, 7.0}};
    EXPECT_EQ(jacobian(), expected);
    EXPECT_EQ(kinds(), (std::vector<int>{1, 3, 1, 1}));
    EXPECT_EQ(vrCbJacValuePos(cb, 0), 1);
    EXPECT_EQ(objgrad(), (std::vector<double>{-1.0, 2.0, 0.0}));
    EXPECT_EQ(vc->model->lin->lin_con_nnz, 3);
    EXPECT_EQ(vc->model->lin->lin_con_del_nnz, 0);

    // A further update without changes rebuilds nothing and finds the same.
    ASSERT_EQ(VR_update(vc), 0);
    EXPECT_EQ(jacobian(), expected);
    EXPECT_EQ(objgrad(), (std::vector<double>{-1.0, 2.0, 0.0}));
}

// A model whose linear terms, quadratic constraint terms and callback
// pattern arrive scattered, with repeated pairs, checked against a plain
// map of what each (constraint, variable) pair holds: the Jacobian, the
// linear store in sorted order with its positions, the quadratic entries'
// positions and the callback's. Then deletions and additions, and the
// re-solve preparation checked the same way.
TEST_F(SolveArrays, ScatteredTermsLandWhereAPlainMapPutsThem)
{
    const int n = 30, m = 12;
    model(n, m);
    std::mt19937 rng(20261218);
    const auto pick = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); };

    struct Term {
        int con, var;
        double coef;
    };
    std::vector<Term> lin;  // the linear terms the model holds
    const auto addLinear = [&](int count) {
        std::vector<int> c, v;
        std::vector<double> a;
        for (int k = 0; k < count; ++k) {
            c.push_back(pick(0, m - 1));
            v.push_back(pick(0, n - 1));
            a.push_back(pick(1, 9) * 0.5);
            lin.push_back({c.back(), v.back(), a.back()});
        }
        ASSERT_EQ(VR_add_con_linear_struct(vc, count, c.data(), v.data(), a.data()), 0);
    };
    addLinear(120);
    std::vector<int> qc, q1, q2;
    std::vector<double> qa;
    for (int k = 0; k < 25; ++k) {
        qc.push_back(pick(4, m - 1));
        q1.push_back(pick(0, n - 1));
        q2.push_back(pick(0, n - 1));
        qa.push_back(1.0);
    }
    ASSERT_EQ(VR_add_con_quadratic_struct(vc, 25, qc.data(), q1.data(), q2.data(), qa.data()), 0);
    addLinear(80);
    VRCB *cb = nullptr;
    const int own[] = {0, 1, 2, 3};
    ASSERT_EQ(VR_add_eval_callback(vc, 0, 4, own, patternOnly, &cb), 0);
    std::vector<int> jc, jv;
    std::set<std::pair<int, int>> seen;
    while (jc.size() < 15) {
        const int c = pick(0, 3), v = pick(0, n - 1);
        if (!seen.insert({c, v}).second) continue;
        jc.push_back(c);
        jv.push_back(v);
    }
    ASSERT_EQ(VR_set_cb_grad(vc, cb, 0, nullptr, 15, jc.data(), jv.data(), patternOnly), 0);
    addLinear(60);

    const auto check = [&](const char *when) {
        SCOPED_TRACE(when);
        std::map<std::pair<int, int>, double> value;  // every nonzero, with its linear sum
        for (const Term &t : lin) value[{t.con, t.var}] += t.coef;
        for (size_t k = 0; k < qc.size(); ++k) {
            value[{qc[k], q1[k]}] += 0.0;
            value[{qc[k], q2[k]}] += 0.0;
        }
        for (size_t i = 0; i < jc.size(); ++i) value[{jc[i], jv[i]}] += 0.0;
        std::vector<Triple> expected;
        std::map<std::pair<int, int>, int64_t> nonzeroOf;
        for (const auto &[pair, v] : value) {
            nonzeroOf[pair] = static_cast<int64_t>(expected.size());
            expected.push_back({pair.first, pair.second, v});
        }
        const std::vector<Triple> got = jacobian();
        ASSERT_EQ(got.size(), expected.size());
        for (size_t k = 0; k < got.size(); ++k) {
            EXPECT_EQ(got[k].row, expected[k].row) << k;
            EXPECT_EQ(got[k].col, expected[k].col) << k;
            EXPECT_NEAR(got[k].value, expected[k].value, 1e-12) << k;
        }

        // The linear store: the same terms, sorted by pair (terms of one
        // pair in the order they were added), each at its pair's nonzero.
        std::vector<Term> sorted = lin;
        std::stable_sort(sorted.begin(), sorted.end(), [](const Term &a, const Term &b) {
            return a.con < b.con || (a.con == b.con && a.var < b.var);
        });
        const VRLIN *store = vc->model->lin;
        ASSERT_EQ(store->lin_con_nnz, static_cast<int64_t>(sorted.size()));
        for (size_t k = 0; k < sorted.size(); ++k) {
            EXPECT_EQ(store->lin_con_index_cons[k], sorted[k].con) << k;
            EXPECT_EQ(store->lin_con_index_vars[k], sorted[k].var) << k;
            EXPECT_EQ(store->lin_con_coefs[k], sorted[k].coef) << k;
            EXPECT_EQ(store->lin_con_jac_pos[k], (nonzeroOf[{sorted[k].con, sorted[k].var}])) << k;
        }
        const VRQUAD *quad = vc->model->quad;
        ASSERT_GT(quad->quad_jac_nnz, 0);
        for (int64_t t = 0; t < quad->quad_jac_nnz; ++t) {
            const int c = quad->quad_jac_index_cons[t], v = quad->quad_jac_index_vars[t];
            ASSERT_TRUE(nonzeroOf.count({c, v})) << t;
            EXPECT_EQ(quad->quad_jac_pos[t], (nonzeroOf[{c, v}])) << t;
        }
        for (size_t i = 0; i < jc.size(); ++i) EXPECT_EQ(vrCbJacValuePos(cb, i), (nonzeroOf[{jc[i], jv[i]}])) << i;
    };
    ASSERT_EQ(VR_update(vc), 0);
    check("first preparation");

    // Delete a few pairs present at the solve (every term of a pair goes)
    // and add new terms.
    for (int d = 0; d < 6; ++d) {
        const Term victim = lin[static_cast<size_t>(pick(0, static_cast<int>(lin.size()) - 1))];
        ASSERT_EQ(VR_del_con_linear_term(vc, victim.con, victim.var), 0);
        std::erase_if(lin, [&](const Term &t) { return t.con == victim.con && t.var == victim.var; });
    }
    addLinear(40);
    ASSERT_EQ(VR_update(vc), 0);
    check("re-solve preparation");
}

TEST_F(SolveArrays, ResolveAfterChangeKeepsTheHessian)
{
    model(2, 1);
    ASSERT_EQ(VR_add_obj_quadratic_term(vc, 0, 1, 1.0), 0);
    ASSERT_EQ(VR_add_con_linear_term(vc, 0, 0, 1.0), 0);
    ASSERT_EQ(VR_update(vc), 0);
    const int32_t *rows = vc->hess_index_vars1;
    ASSERT_EQ(vc->hess_nnz, 1);
    ASSERT_EQ(VR_chg_con_linear_term(vc, 0, 0, 5.0), 0);
    ASSERT_EQ(VR_update(vc), 0);
    EXPECT_EQ(vc->hess_index_vars1, rows);
    EXPECT_EQ(vc->hess_nnz, 1);
    EXPECT_EQ(jacobian(), (std::vector<Triple>{{0, 0, 5.0}}));
}

// Variables and constraints appended after a solve: the getters do not
// read past the arrays of the last preparation, and the next one rebuilds
// them for the new sizes.
TEST_F(SolveArrays, ItemsAppendedAfterASolveAreCoveredByTheNextPreparation)
{
    model(3, 2);
    buildLp(vc);
    ASSERT_EQ(VR_update(vc), 0);
    ASSERT_EQ(VR_add_vars(vc, 2, nullptr), 0);
    ASSERT_EQ(VR_add_cons(vc, 1, nullptr), 0);
    EXPECT_EQ(vc->problem_loaded, -1);
    int idx[5] = {-1, -1, -1, -1, -1};
    double g[5] = {0, 0, 0, 0, 0};
    ASSERT_EQ(VR_get_objgrad_values(vc, idx, g), 0);
    EXPECT_EQ(std::vector<int>(idx, idx + 3), (std::vector<int>{0, 1, -1}));
    int nnz = -1;
    ASSERT_EQ(VR_get_jacobian_nnz_one(vc, 2, &nnz), 0);
    EXPECT_EQ(nnz, 0);

    ASSERT_EQ(VR_add_con_linear_term(vc, 2, 4, 6.0), 0);
    ASSERT_EQ(VR_add_obj_linear_term(vc, 3, 1.0), 0);
    ASSERT_EQ(VR_update(vc), 0);
    EXPECT_EQ(jacobian(), (std::vector<Triple>{{0, 0, 1.0}, {0, 2, 2.5}, {1, 1, 3.0}, {2, 4, 6.0}}));
    EXPECT_EQ(conStart(), (std::vector<int64_t>{0, 2, 3, 4}));
    EXPECT_EQ(depKinds(), (std::vector<int>{1, 1, 0, 1, 0}));
    EXPECT_EQ(vc->var_struct_types[4], 0);

    // Appending alone, without a term, also rebuilds.
    ASSERT_EQ(VR_add_cons(vc, 1, nullptr), 0);
    ASSERT_EQ(VR_update(vc), 0);
    EXPECT_EQ(conStart(), (std::vector<int64_t>{0, 2, 3, 4, 4}));
    ASSERT_EQ(VR_get_jacobian_nnz_one(vc, 3, &nnz), 0);
    EXPECT_EQ(nnz, 0);
}

// A check that fails after the arrays were rebuilt must not make the next
// preparation apply the same changes again.
TEST_F(SolveArrays, FailedCheckDoesNotReapplyPendingChanges)
{
    model(2, 2);
    ASSERT_EQ(VR_add_obj_linear_term(vc, 0, 1.0), 0);
    ASSERT_EQ(VR_add_con_linear_term(vc, 0, 0, 1.0), 0);
    ASSERT_EQ(VR_add_con_linear_term(vc, 0, 1, 3.0), 0);
    ASSERT_EQ(VR_add_con_linear_term(vc, 1, 1, 1.0), 0);
    ASSERT_EQ(VR_update(vc), 0);

    ASSERT_EQ(VR_chg_obj_linear_term(vc, 0, 5.0), 0);
    ASSERT_EQ(VR_del_con_linear_term(vc, 0, 0), 0);
    ASSERT_EQ(VR_add_con_constant(vc, 1, 1.0), 0);
    ASSERT_EQ(VR_set_var_lobnd(vc, 1, 2.0), 0);
    ASSERT_EQ(VR_set_var_upbnd(vc, 1, 1.0), 0);
    EXPECT_EQ(VR_update(vc), -205);
    EXPECT_FALSE(sticky());
    ASSERT_EQ(VR_set_var_upbnd(vc, 1, 3.0), 0);
    ASSERT_EQ(VR_update(vc), 0);
    EXPECT_EQ(objgrad(), (std::vector<double>{5.0, 0.0}));
    EXPECT_EQ(jacobian(), (std::vector<Triple>{{0, 1, 3.0}, {1, 1, 1.0}}));
    EXPECT_EQ(vc->con_constants[1], 1.0);
}

// Every allocation of a preparation may fail: the call returns -503, the
// instance stays usable (the next update gives the full arrays), and
// nothing leaks or crashes.
TEST_F(SolveArrays, AllocationFailuresAnywhereAreReported)
{
    for (int k = 1; k < 400; ++k) {
        deftest::Collected sink;
        VR_context *c = make(&sink);
        ASSERT_EQ(VR_add_vars(c, 3, nullptr), 0);
        ASSERT_EQ(VR_add_cons(c, 2, nullptr), 0);
        buildLp(c);
        VRCB *cb = nullptr;
        const int own[] = {1};
        ASSERT_EQ(VR_add_eval_callback(c, 1, 1, own, patternOnly, &cb), 0);
        ASSERT_EQ(VR_add_obj_quadratic_term(c, 0, 2, 1.0), 0);
        vrnTestFailAllocAfter(k);
        const int rc = VR_update(c);
        vrnTestFailAllocAfter(0);
        if (rc == 0) {
            // No failure was left to inject: the arrays are complete (the
            // callback's dense row joins c1).
            EXPECT_GT(k, 10) << "too few allocations were tried";
            EXPECT_EQ(c->jac_nnz, 5);
            EXPECT_EQ(c->objgrad[1], 5.0);
            VR_free(&c);
            return;
        }
        EXPECT_EQ(rc, -503) << "allocation " << k;
        EXPECT_EQ(c->s.return_code, -503) << "allocation " << k;
        EXPECT_EQ(pthread_mutex_trylock(&c->mutex), 0);
        pthread_mutex_unlock(&c->mutex);
        EXPECT_EQ(c->api_error, 0) << "allocation " << k;
        ASSERT_EQ(VR_update(c), 0) << "allocation " << k << "\n" << sink.text;
        // The arrays are complete: the callback's dense row joins c1.
        EXPECT_EQ(c->jac_nnz, 5) << "allocation " << k;
        EXPECT_EQ(c->objgrad[1], 5.0) << "allocation " << k;
        VR_free(&c);
    }
    FAIL() << "the preparation never succeeded";
}

}  // namespace
