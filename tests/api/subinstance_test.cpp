// Sub-instances for the VR_ interface: a child answers to its parent's top
// instance, writes where it was told and starts from the options of its
// kind; the Xpress binding runs in a child as in a top instance.
#include <gtest/gtest.h>

#include <string>

#include "active/lp_xpress.h"
#include "api/subinstance.h"
#include "common/child_fixture.h"
#include "core/guard.h"
#include "core/output.h"

namespace {

using Sink = vrtest::Captured;
using SubInstance = vrtest::ChildFixture<vr_new_puts_subproblem>;

}  // namespace

TEST_F(SubInstance, CreationGivesKindOutputAndRoot)
{
    ASSERT_EQ(VR_set_int_param(parent, VR_PARAM_MAXIT, 77), 0);
    Sink s;
    VR_context *qp = child(VRN_SUB_QP, &s);
    ASSERT_NE(qp, nullptr);
    EXPECT_EQ(qp->subproblem_type, 5);
    EXPECT_EQ(qp->sub_qp, 1);
    EXPECT_EQ(qp->is_subproblem, 0);
    EXPECT_EQ(qp->root_context, parent->root_context);
    EXPECT_EQ(qp->user_params, &link);
    EXPECT_EQ(qp->created_by_vr_new, 1);
    // The options of a top-level instance, not the parent's.
    VR_context *fresh = nullptr;
    ASSERT_EQ(VR_new(&fresh), 0);
    EXPECT_EQ(qp->opt.maxit, fresh->opt.maxit);
    EXPECT_EQ(qp->opt.outlev, fresh->opt.outlev);
    VR_free(&fresh);
    vrn_printf(qp, "hello\n");
    EXPECT_EQ(s.text, "hello\n");
    EXPECT_EQ(out.text, "");

    // A node child of the QP child still answers to the top instance.
    VR_context *node = vr_new_puts_subproblem(qp, nullptr, nullptr, nullptr, VRN_SUB_NODE);
    ASSERT_NE(node, nullptr);
    EXPECT_EQ(node->is_subproblem, 1);
    EXPECT_EQ(node->root_context, parent);
    VR_free(&node);
    VR_free(&qp);

    EXPECT_EQ(vr_new_puts_subproblem(nullptr, nullptr, nullptr, nullptr, 1), nullptr);
}

// No Xpress library on this machine: the binding reports the names it tried.
TEST_F(SubInstance, XpressBindingIsNotAvailable)
{
    Sink s;
    VR_context *k = child(VRN_SUB_QP, &s);
    const int rc = vrnRunTrapped(k, [&] {
        xpress_bind_check(k);
        return 0;
    });
    EXPECT_EQ(rc, -501);
    EXPECT_EQ(s.text.rfind("\nERROR: Failed to load XPRESS library, error '", 0), 0u) << s.text;
    EXPECT_NE(s.text.find("       Tried libxprs.so\n"), std::string::npos) << s.text;
    VR_free(&k);
}
