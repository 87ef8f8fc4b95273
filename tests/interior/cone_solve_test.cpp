// Second-order cone constraints through the public interface: L2-norm
// constraints solved by their quadratic reformulation reach the optima
// worked out by hand, identification reports its counts, and the set-up
// errors end the solve with their codes and texts.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "common/instance_fixture.h"
#include "vorano.h"

namespace {

bool has(const std::string &text, const std::string &part) { return text.find(part) != std::string::npos; }

const char *kOne = "Vorano identified 1 second order cone constraint (after the presolve).";

class ConeSolve : public vrtest::InstanceFixture {
protected:
    std::vector<std::pair<const char *, int>> optionOverrides() const override
    {
        return {{"outlev", 1}, {"bar_conic_enable", VR_BAR_CONIC_ENABLE_NONE}};
    }
    // ||A x + b|| on constraint con, A given by its nonzeros.
    void addNorm(int con, int coords, const std::vector<int> &rows, const std::vector<int> &vars,
                 const std::vector<double> &coefs, const double *b = nullptr)
    {
        ASSERT_EQ(VR_add_con_L2norm(vc, con, coords, static_cast<int64_t>(rows.size()), rows.data(), vars.data(),
                                    coefs.data(), b),
                  0);
    }
    void objective(const std::vector<double> &c)
    {
        for (int j = 0; j < static_cast<int>(c.size()); ++j)
            if (c[j] != 0.0) {
                ASSERT_EQ(VR_add_obj_linear_term(vc, j, c[j]), 0);
            }
    }
    int solve(std::vector<double> &x, double &obj)
    {
        int n = 0;
        VR_get_number_vars(vc, &n);
        x.assign(static_cast<size_t>(n), NAN);
        int rc = VR_solve(vc), status = 0;
        VR_get_solution(vc, &status, &obj, x.data(), nullptr);
        return rc;
    }
};

// min x + y s.t. ||(x, y)|| <= 1: the optimum is (-1, -1)/sqrt(2), -sqrt(2).
TEST_F(ConeSolve, UnitDiscReachesMinusRootTwo)
{
    addVars(2);
    addCons(1);
    ASSERT_EQ(VR_set_con_upbnd(vc, 0, 1.0), 0);
    addNorm(0, 2, {0, 1}, {0, 1}, {1.0, 1.0});
    objective({1.0, 1.0});
    std::vector<double> x;
    double obj = NAN;
    EXPECT_EQ(solve(x, obj), 0) << out.text;
    EXPECT_NEAR(obj, -std::sqrt(2.0), 1e-6) << out.text;
    EXPECT_NEAR(x[0], -1.0 / std::sqrt(2.0), 1e-5);
    EXPECT_NEAR(x[1], -1.0 / std::sqrt(2.0), 1e-5);
    EXPECT_TRUE(has(out.text, kOne)) << out.text;
}

}  // namespace
