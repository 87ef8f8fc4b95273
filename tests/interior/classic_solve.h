// The classic problems (and any extra ones) solved through VR_solve under
// given option values, each on a fresh instance: every one must end optimal
// at its published optimum (1e-6 relative).
#pragma once

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <utility>
#include <vector>

#include "common/instance_fixture.h"
#include "common/nlp_problems.h"
#include "vorano.h"

namespace classictest {

using Options = std::vector<std::pair<const char *, int>>;

class ClassicSolve : public vrtest::InstanceFixture {
protected:
    void expectClassicOptima(const Options &options, const std::vector<vrtest::NlpProblem> &extra = {})
    {
        std::vector<vrtest::NlpProblem> set = vrtest::classicSet();
        set.insert(set.end(), extra.begin(), extra.end());
        for (const vrtest::NlpProblem &p : set) {
            std::string label = p.name;
            for (const auto &[name, value] : options) label += std::string(" ") + name + "=" + std::to_string(value);
            VR_free(&vc);
            vc = make(&out);
            ASSERT_EQ(VR_set_int_param_by_name(vc, "outlev", 1), 0);
            for (const auto &[name, value] : options) ASSERT_EQ(VR_set_int_param_by_name(vc, name, value), 0) << label;
            vrtest::NlpBinding b;
            b.p = &p;
            ASSERT_EQ(vrtest::loadNlp(vc, b), 0) << label;
            const int rc = VR_solve(vc);
            double obj = NAN;
            ASSERT_EQ(VR_get_obj_value(vc, &obj), 0);
            const std::string text = take();
            EXPECT_EQ(rc, VR_RC_OPTIMAL) << label << "\n" << text;
            EXPECT_LE(std::fabs(obj - p.fStar) / std::max(1.0, std::fabs(p.fStar)), 1e-6)
                << label << " objective " << obj;
        }
    }
};

}  // namespace classictest
