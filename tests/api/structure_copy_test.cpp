/*
 * Builds one small instance with linear, quadratic, cone and callback content through the public
 * calls, copies its model with VRMODcopy and compares the two. Contents must match, while cone and
 * callback records must be separate objects and the views must point at the copy's own entry
 * arrays. The test calls no preparation first, so the stores are compared as the additions left
 * them.
 */
#include <gtest/gtest.h>

#include <vector>

#include "model/cone_store.h"
#include "structure_fixture.h"

using namespace structtest;

namespace {

int noop(VR_context *, VRCB *, const EvalRequest *, const EvalResult *, void *) { return 0; }

class Copy : public StructureTest {};

template <class T>
std::vector<T> span(const T *p, int64_t n)
{
    // A null pointer gives an empty vector, so a missing array compared with a filled one fails on
    // size instead of being read.
    return p == nullptr ? std::vector<T>{} : std::vector<T>(p, p + n);
}

}  // namespace

// The model copy of a sub-instance carries every store: counts, owned
// arrays, records and views into the copy's own entry stores.
TEST_F(Copy, EveryStoreIsCarriedIntoTheCopy)
{
    addVars(3);
    addCons(2);
    ASSERT_EQ(VR_add_obj_linear_term(vc, 1, 4.0), 0);
    ASSERT_EQ(VR_add_con_linear_term(vc, 0, 2, -1.0), 0);
    ASSERT_EQ(VR_add_con_quadratic_term(vc, 0, 1, 1, 2.0), 0);
    ASSERT_EQ(VR_add_obj_quadratic_term(vc, 0, 2, 1.5), 0);
    const int rows[] = {0, 1};
    const int vars[] = {0, 2};
    const double coefs[] = {1.0, -2.0};
    const double b[] = {0.5, 0.25};
    ASSERT_EQ(VR_add_con_L2norm(vc, 1, 2, 2, rows, vars, coefs, b), 0);
    VRCB *cb = nullptr;
    const int own[] = {0};
    ASSERT_EQ(VR_add_eval_callback(vc, 1, 1, own, noop, &cb), 0);
    ASSERT_EQ(VR_set_cb_grad(vc, cb, VR_DENSE, nullptr, VR_DENSE_ROWMAJOR, nullptr, nullptr, noop), 0);
    const int h[] = {2};
    ASSERT_EQ(VR_set_cb_hess(vc, cb, 1, h, h, noop), 0);
    ASSERT_EQ(VR_set_cb_relstepsize(vc, cb, 1, 0.125), 0);

    const VRMOD *s = vc->model;
    VRMOD *t = VRMODconstruct(nullptr, nullptr, nullptr);
    ASSERT_NE(t, nullptr);
    ASSERT_EQ(VRMODcopy(vc, s, t), 0);

    EXPECT_EQ(t->lin->lin_obj_nnz, 1);
    EXPECT_EQ(span(t->lin->lin_obj_coefs, 1), span(s->lin->lin_obj_coefs, 1));
    EXPECT_EQ(t->lin->lin_con_nnz, 1);
    EXPECT_EQ(span(t->lin->lin_con_has_terms, 2), span(s->lin->lin_con_has_terms, 2));
    // Compares pointers, not contents: a view still aimed at the source's entries would hold equal
    // values but fail here.
    EXPECT_EQ(t->lin->lin_con_index_cons, t->jac_entry_cons);
    EXPECT_EQ(t->quad->quad_nnz, 2);
    EXPECT_EQ(t->quad->quad_obj_nnz, 1);
    EXPECT_EQ(t->quad->quad_coefs, t->hess_entry_coefs);
    // The quadratic term sits on constraint 0; the cone on constraint 1 does not count as one.
    EXPECT_EQ(span(t->quad->quad_con_has_terms, 2), (std::vector<int32_t>{1, 0}));
    EXPECT_EQ(*t->quad->quad_obj_has_terms, 1);

    ASSERT_EQ(t->num_cones, 1);
    const VRCONIC *c = t->cone_list[0];
    EXPECT_NE(c, s->cone_list[0]);
    EXPECT_EQ(c->indexCon, 1);
    EXPECT_EQ(span(c->coefs, 2), span(coefs, 2));
    EXPECT_EQ(span(c->constants, 2), span(b, 2));
    EXPECT_EQ(t->cone_list[1], nullptr);

    ASSERT_EQ(t->num_cb_records, 1);
    const VRCB *d = t->cb_records[0];
    EXPECT_NE(d, cb);
    EXPECT_EQ(d->nV, 3);
    // The dense gradient covers one constraint and three variables, hence 1 * 3 = 3 entries.
    EXPECT_EQ(d->nnzJ, 3);
    EXPECT_EQ(span(d->jacEntryPos, 3), span(cb->jacEntryPos, 3));
    EXPECT_EQ(span(d->hessPos, 1), span(cb->hessPos, 1));
    EXPECT_EQ(span(d->xRelStepSizes, 3), (std::vector<double>{0.0, 0.125, 0.0}));
    EXPECT_EQ(d->funcCallback, noop);
    EXPECT_EQ(t->cb_records[1], nullptr);
    VRMODdestruct(t);
}
