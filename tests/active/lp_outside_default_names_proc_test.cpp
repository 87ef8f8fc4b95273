// The default library names of the outside LP back ends. The program loads
// the complete stand-ins by path first (as a process that holds the
// installed libraries already would), so their names resolve; the stand-in
// of the first library carries the last of its three default names, so the
// first two are tried and fail before it. Its own program: the loaded
// libraries stay for the life of the process.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include "active/active_work.h"
#include "active/lp_cplex.h"
#include "active/lp_extlib.h"
#include "active/lp_xpress.h"
#include "common/instance_fixture.h"
#include "core/alloc.h"
#include "core/context.h"
#include "core/guard.h"

namespace {

TEST(LpOutsideDefaultNames, BothLibrariesBindByTheirDefaultNames)
{
    ASSERT_NE(dlopen(VRN_CPLEX_STANDIN, RTLD_NOW), nullptr) << dlerror();
    ASSERT_NE(dlopen(VRN_XPRS_STANDIN, RTLD_NOW), nullptr) << dlerror();
    vrtest::Captured out;
    VR_context *vc = vrtest::newCapturedCoreInstance(&out);
    ASSERT_NE(vc, nullptr);
    vc->opt.outlev = 1;
    asWork(vc).shape.lpStepCols = 3;
    asWork(vc).shape.lpStepRows = 2;
    vc->pre_num_vars = 3;
    EXPECT_EQ(vrnRunTrapped(vc, [&] { return slqpCreateCplexModels(vc); }), 0) << out.text;
    EXPECT_NE(vc->cplex_env, nullptr);
    EXPECT_NE(vc->cplex_prob, nullptr);
    EXPECT_NE(vc->cplex_env2, nullptr);
    EXPECT_NE(vc->cplex_prob2, nullptr);
    EXPECT_EQ(vrnRunTrapped(vc, [&] { return slqpCreateXpressModels(vc); }), 0) << out.text;
    EXPECT_NE(vc->xpress_prob, nullptr);
    EXPECT_NE(vc->xpress_prob2, nullptr);
    EXPECT_EQ(out.text, "");

    // An option naming a file that does not load: the default names follow.
    lpOutsideRelease(vc);
    VR_context *other = vrtest::newCapturedCoreInstance(&out);
    ASSERT_NE(other, nullptr);
    other->opt.cplexlibname = vrn_strdup(other, "/nonexistent/libcplex.so");
    other->opt.xpresslibname = vrn_strdup(other, "/nonexistent/libxprs.so");
    asWork(other).shape.lpStepCols = 3;
    asWork(other).shape.lpStepRows = 2;
    other->pre_num_vars = 3;
    EXPECT_EQ(vrnRunTrapped(other, [&] { return slqpCreateCplexModels(other); }), 0) << out.text;
    EXPECT_EQ(vrnRunTrapped(other, [&] { return slqpCreateXpressModels(other); }), 0) << out.text;
    EXPECT_NE(other->cplex_prob, nullptr);
    EXPECT_NE(other->xpress_prob, nullptr);
    lpOutsideRelease(other);
    VRN_free(&other);
    VRN_free(&vc);
}

}  // namespace
