#include <gtest/gtest.h>

#include "common/captured_text.h"
#include "common/instance_fixture.h"
#include "common/multimodal_problems.h"
#include "vorano.h"

namespace {

TEST(PmsSmoke, Runs)
{
    vrtest::Captured out;
    VR_context *vc = vrtest::newCapturedInstance(&out);
    vrtest::NlpProblem p = vrtest::rastrigin(2);
    vrtest::NlpBinding b{&p, {}};
    ASSERT_EQ(vrtest::loadNlp(vc, b), 0);
    VR_set_int_param(vc, VR_PARAM_MULTISTART, VR_MULTISTART_YES);
    VR_set_int_param(vc, VR_PARAM_MSMAXSOLVES, 20);
    VR_set_int_param(vc, VR_PARAM_MS_NUMTHREADS, 2);
    int rc = VR_solve(vc);
    printf("%s\nrc=%d obj=%g\n", out.text.c_str(), rc, vc->obj_value);
    VR_free(&vc);
}

}  // namespace
