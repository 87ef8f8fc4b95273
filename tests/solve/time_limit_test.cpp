// The solve's own time limits (maxtime_real, maxtime_cpu) hold before the
// first iteration: a limit already reached when a stage of the set-up
// begins ends the solve there with the time-limit code, before the first
// factorisation, and the instance then solves normally.
//
// No timing is asserted. A limit of 0 has been reached at the first look
// at the clock; a positive limit (far above what the preparation of these
// small problems takes) is passed for certain by a callback that spends
// more than that much time of the limited clock before it returns.
#include <gtest/gtest.h>
#include <sys/resource.h>

#include <cctype>
#include <chrono>
#include <cmath>
#include <ostream>
#include <string>

#include "common/nlp_problems.h"
#include "vorano.h"

namespace {

using vrtest::NlpBinding;
using vrtest::NlpProblem;

constexpr double kLimit = 0.2;   // seconds
constexpr double kSpent = 0.25;  // seconds a callback spends: more than kLimit

double processCpuSeconds()
{
    rusage ru{};
    getrusage(RUSAGE_SELF, &ru);
    return static_cast<double>(ru.ru_utime.tv_sec + ru.ru_stime.tv_sec) +
           1e-6 * static_cast<double>(ru.ru_utime.tv_usec + ru.ru_stime.tv_usec);
}

// Busy until `seconds` of the process's CPU time, or of wall time, have
// passed: the solve then reads a clock at least that far on.
void spend(bool cpu, double seconds)
{
    volatile double sink = 0.0;
    if (cpu) {
        const double start = processCpuSeconds();
        while (processCpuSeconds() - start < seconds) sink = sink + 1.0;
        return;
    }
    const auto start = std::chrono::steady_clock::now();
    while (std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count() < seconds) sink = sink + 1.0;
}

struct LinsolverCalls {
    int analyse = 0;
    int factor = 0;
};

// Counts the phases and hands every system to the built-in solver.
int countingLinsolver(VR_context *, const LinsysRequest *req, LinsysResult *, void *user)
{
    auto *calls = static_cast<LinsolverCalls *>(user);
    if (req->phase == VR_LINSYS_PHASE_ANALYZE) ++calls->analyse;
    if (req->phase == VR_LINSYS_PHASE_FACTOR) ++calls->factor;
    return req->phase == VR_LINSYS_PHASE_ANALYZE ? VR_RC_LINEAR_SOLVER_ERR : 0;
}

int keepText(const char *text, void *user)
{
    static_cast<std::string *>(user)->append(text);
    return 0;
}

// Where a callback spends the time that passes the limit.
enum class SpendIn { Nothing, FirstFunction, FirstGradient };

struct Case {
    const char *name;
    const char *limit;  // option name
    double seconds;     // its value
    SpendIn where;
    bool feasibleStart;  // HS035 starts feasible, HS071 does not
    int code;
    int fcEvals;  // -1: at least one
    const char *exitLine;
};

const Case kCases[] = {
    {"wall limit 0", "maxtime_real", 0.0, SpendIn::Nothing, false, VR_RC_TIME_LIMIT_INFEAS, 0,
     "EXIT: Time limit reached. Current point is infeasible."},
    // Nothing is evaluated yet, so no point is known to be feasible.
    {"CPU limit 0, feasible start", "maxtime_cpu", 0.0, SpendIn::Nothing, true, VR_RC_TIME_LIMIT_INFEAS, 0,
     "EXIT: Time limit reached. Current point is infeasible."},
    {"wall limit passed in the first evaluation, feasible start", "maxtime_real", kLimit, SpendIn::FirstFunction, true,
     VR_RC_TIME_LIMIT_FEAS, 1, "EXIT: Time limit reached. Current point is feasible."},
    {"wall limit passed in the first evaluation, infeasible start", "maxtime_real", kLimit, SpendIn::FirstFunction,
     false, VR_RC_TIME_LIMIT_INFEAS, 1, "EXIT: Time limit reached. Current point is infeasible."},
    {"CPU limit passed in the first evaluation", "maxtime_cpu", kLimit, SpendIn::FirstFunction, true,
     VR_RC_TIME_LIMIT_FEAS, 1, "EXIT: Time limit reached. Current point is feasible."},
    {"wall limit passed in the first gradient", "maxtime_real", kLimit, SpendIn::FirstGradient, true,
     VR_RC_TIME_LIMIT_FEAS, -1, "EXIT: Time limit reached. Current point is feasible."},
    {"CPU limit passed in the first gradient", "maxtime_cpu", kLimit, SpendIn::FirstGradient, false,
     VR_RC_TIME_LIMIT_INFEAS, -1, "EXIT: Time limit reached. Current point is infeasible."},
};

void PrintTo(const Case &c, std::ostream *os) { *os << c.name; }

class TimeLimitBeforeIterations : public ::testing::TestWithParam<Case> {
protected:
    void SetUp() override
    {
        ASSERT_EQ(VR_new(&vc), 0);
        ASSERT_EQ(VR_set_puts_callback(vc, keepText, &text), 0);
        ASSERT_EQ(VR_set_linsolver_callback(vc, countingLinsolver, &calls), 0);
    }
    void TearDown() override { VR_free(&vc); }

    VR_context *vc = nullptr;
    std::string text;
    LinsolverCalls calls;
};

TEST_P(TimeLimitBeforeIterations, EndsBeforeTheFirstFactorisationAndSolvesAfterwards)
{
    const Case &c = GetParam();
    const NlpProblem p = c.feasibleStart ? vrtest::hs035() : vrtest::hs071();
    NlpBinding b;
    b.p = &p;
    const bool cpu = std::string(c.limit) == "maxtime_cpu";
    int functions = 0, gradients = 0;
    b.hooks.beforeFC = [&](const double *) {
        if (++functions == 1 && c.where == SpendIn::FirstFunction) spend(cpu, kSpent);
        return 0;
    };
    b.hooks.beforeGA = [&](const double *) {
        if (++gradients == 1 && c.where == SpendIn::FirstGradient) spend(cpu, kSpent);
        return 0;
    };
    ASSERT_EQ(vrtest::loadNlp(vc, b), 0);
    ASSERT_EQ(VR_set_double_param_by_name(vc, c.limit, c.seconds), 0);

    EXPECT_EQ(VR_solve(vc), c.code);
    int iters = -1, fc = -1, ga = -1, h = -1, hv = -1;
    VR_get_number_iters(vc, &iters);
    VR_get_number_FC_evals(vc, &fc);
    VR_get_number_GA_evals(vc, &ga);
    VR_get_number_H_evals(vc, &h);
    VR_get_number_HV_evals(vc, &hv);
    EXPECT_EQ(iters, 0);
    if (c.fcEvals >= 0)
        EXPECT_EQ(fc, c.fcEvals);
    else
        EXPECT_GE(fc, 1);
    EXPECT_EQ(ga, c.where == SpendIn::FirstGradient ? 1 : 0);
    EXPECT_EQ(h + hv, 0);
    // The first factorisation never began: neither analysed nor factorised.
    EXPECT_EQ(calls.analyse, 0);
    EXPECT_EQ(calls.factor, 0);
    EXPECT_NE(text.find(c.exitLine), std::string::npos) << text;
    int status = 0;
    double obj = 0.0;
    ASSERT_EQ(VR_get_solution(vc, &status, &obj, nullptr, nullptr), 0);
    EXPECT_EQ(status, c.code);
    // The solve-time getters count the set-up the limit ended: at least
    // the time the callback spent on the limited clock.
    double wall = -1.0, cpuTime = -1.0;
    ASSERT_EQ(VR_get_solve_time_real(vc, &wall), 0);
    ASSERT_EQ(VR_get_solve_time_cpu(vc, &cpuTime), 0);
    if (c.where != SpendIn::Nothing) {
        EXPECT_GE(cpu ? cpuTime : wall, 0.99 * kSpent);
        EXPECT_GE(wall, 0.99 * kSpent);
    }
    EXPECT_GE(wall, 0.0);
    EXPECT_GE(cpuTime, 0.0);

    // The instance is left usable: without the limit it solves the problem.
    ASSERT_EQ(VR_set_double_param_by_name(vc, c.limit, 1e8), 0);
    b.hooks = {};
    EXPECT_EQ(VR_solve(vc), 0);
    ASSERT_EQ(VR_get_solution(vc, &status, &obj, nullptr, nullptr), 0);
    EXPECT_NEAR(obj, p.fStar, 1e-6 * std::max(1.0, std::fabs(p.fStar)));
}

INSTANTIATE_TEST_SUITE_P(Stages, TimeLimitBeforeIterations, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<Case> &info) {
                             std::string name;
                             for (const char *s = info.param.name; *s != '\0'; ++s)
                                 name += std::isalnum(static_cast<unsigned char>(*s)) ? *s : '_';
                             return name;
                         });

}  // namespace

namespace {

// Finite-difference gradients take one evaluation a variable: the pass
// reads the clock every few variables and stops once the limit is passed,
// long before it would have evaluated every variable.
TEST(TimeLimitInFiniteDifferences, StopsThePassPartWay)
{
    // A wider limit than the other cases: the set-up and the first two
    // evaluations must stay inside it even on a loaded machine, or the
    // limit ends the solve before the pass this test is about.
    constexpr double kPassLimit = 1.0, kPassSpent = 1.2;
    constexpr int kVars = 40;
    const NlpProblem p = vrtest::chainedRosenbrock(kVars);
    VR_context *vc = nullptr;
    ASSERT_EQ(VR_new(&vc), 0);
    std::string text;
    LinsolverCalls calls;
    ASSERT_EQ(VR_set_puts_callback(vc, keepText, &text), 0);
    ASSERT_EQ(VR_set_linsolver_callback(vc, countingLinsolver, &calls), 0);
    NlpBinding b;
    b.p = &p;
    int functions = 0;
    // Call 1 is the evaluation at the start point, call 2 the base of the
    // differences, call 3 the first differenced variable.
    b.hooks.beforeFC = [&](const double *) {
        if (++functions == 3) spend(false, kPassSpent);
        return 0;
    };
    ASSERT_EQ(vrtest::loadNlp(vc, b), 0);
    ASSERT_EQ(VR_set_int_param_by_name(vc, "gradopt", VR_GRADOPT_FORWARD), 0);
    ASSERT_EQ(VR_set_double_param_by_name(vc, "maxtime_real", kPassLimit), 0);

    EXPECT_EQ(VR_solve(vc), VR_RC_TIME_LIMIT_FEAS);
    int iters = -1, fc = -1;
    VR_get_number_iters(vc, &iters);
    VR_get_number_FC_evals(vc, &fc);
    EXPECT_EQ(iters, 0);
    EXPECT_GE(functions, 3);
    EXPECT_LT(functions, kVars / 2);
    EXPECT_EQ(calls.analyse + calls.factor, 0);
    EXPECT_NE(text.find("EXIT: Time limit reached. Current point is feasible."), std::string::npos) << text;
    // The limit is no failure of the instance: it takes the next solve.
    ASSERT_EQ(VR_set_double_param_by_name(vc, "maxtime_real", 1e8), 0);
    b.hooks = {};
    EXPECT_NE(VR_solve(vc), VR_RC_ILLEGAL_CALL);
    VR_free(&vc);
}

}  // namespace
