// The mixed-integer SQP mode of the active-set method: the rounding rule,
// the quasi-Newton rescale, and whole solves of small mixed-integer models
// (convex and not, minimising and maximising) against their optima found by
// enumerating every integer assignment, each continuous subproblem solved
// by our interior point (and worked by hand); the stop at the first
// integer-feasible point, the restored incumbent, the incumbent getters and
// failures of the evaluation routines.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include "active/active_work.h"
#include "active/as_misqp.h"
#include "active/misqp_harness.h"
#include "common/instance_fixture.h"
#include "common/nlp_problems.h"
#include "core/context.h"
#include "solve/capabilities.h"
#include "vorano.h"

namespace {

using vrtest::NlpBinding;
using vrtest::NlpProblem;
using Vec = std::vector<double>;
constexpr double kInf = vrtest::kNlpInf;

// ---- the rounding rule -------------------------------------------------------

struct RoundCase {
    const char *what;
    Vec x, lo, up;
    std::vector<int32_t> kinds;
    Vec rounded;
    int changed;
};

TEST(MisqpCheckVars, RoundsIntoTheBoundsAsTheRuleSays)
{
    const RoundCase cases[] = {
        {"tie to the floor, nearer ceiling above the bound", {2.5, 2.6}, {0, 0}, {2.8, 2.8}, {1, 1}, {2, 2}, 1},
        {"binary above its bound is projected, then integral", {1.2}, {0}, {1}, {2}, {1}, 1},
        {"nearer ceiling within the bounds", {1.7, -0.3}, {0, -5}, {5, 5}, {1, 1}, {2, 0}, 1},
        {"floor below the bound gives the ceiling", {0.2}, {0.1}, {5}, {1}, {1}, 1},
        {"continuous variables are only projected", {7.25, -3.5}, {0, -1}, {5, 1}, {0, 0}, {5, -1}, 1},
        {"an integral point within the bounds stays", {3, 0.5}, {0, 0}, {5, 1}, {1, 0}, {3, 0.5}, 0},
    };
    for (const RoundCase &c : cases) {
        const int32_t n = static_cast<int32_t>(c.x.size());
        Vec kept = c.x;
        EXPECT_EQ(misqpCheckVars(nullptr, 0, n, c.kinds.data(), c.lo.data(), c.up.data(), kept.data()), c.changed)
            << c.what;
        EXPECT_EQ(kept, c.x) << c.what << ": without projection nothing moves";
        Vec x = c.x;
        EXPECT_EQ(misqpCheckVars(nullptr, 1, n, c.kinds.data(), c.lo.data(), c.up.data(), x.data()), c.changed)
            << c.what;
        EXPECT_EQ(x, c.rounded) << c.what;
    }
    Vec x = {0.4, 9.0};
    const Vec lo = {0, 0}, up = {1, 5};
    EXPECT_EQ(misqpCheckVars(nullptr, 1, 2, nullptr, lo.data(), up.data(), x.data()), 1) << "no kinds: bounds only";
    EXPECT_EQ(x, (Vec{0.4, 5.0}));
}

TEST(MisqpRescale, ScalesAQuasiNewtonMatrixDownToTheGradient)
{
    vrtest::Captured out;
    VR_context *vc = vrtest::newCapturedCoreInstance(&out);
    ASSERT_NE(vc, nullptr);
    // Packed upper triangle of [[4, 1], [1, 2]]; gnorm 2 over n = 2 gives
    // s = 1 < b = 4: every entry times 1/4.
    Vec B = {4, 1, 2};
    vc->hessopt_used = VR_HESSOPT_BFGS;
    EXPECT_EQ(misqpRescaleB(vc, 2, B.data(), 2.0), 1);
    EXPECT_EQ(B, (Vec{1, 0.25, 0.5}));
    EXPECT_EQ(misqpRescaleB(vc, 2, B.data(), 2.0), 0) << "b = s: already at the gradient's size";
    EXPECT_EQ(misqpRescaleB(vc, 2, B.data(), 1e-9), 0) << "s below 1e-8";
    vc->hessopt_used = VR_HESSOPT_EXACT;
    B = {4, 1, 2};
    EXPECT_EQ(misqpRescaleB(vc, 2, B.data(), 2.0), 0) << "only BFGS and SR1 matrices";
    EXPECT_EQ(B, (Vec{4, 1, 2}));
    VRN_free(&vc);
}

// ---- small mixed-integer models ------------------------------------------------

struct Minlp {
    NlpProblem p;
    std::vector<int> types;  // 0 continuous, 1 integer, 2 binary
    bool maximise = false;
    double fHand = 0.0;  // the optimum worked by hand
};

// min (x - 2.3)^2 + (y - 1.6)^2 + (z - 0.7)^2, x + y <= 3.5, y integer in
// [0, 5], z binary: for fixed (y, z) x = min(2.3, 3.5 - y), so y = 1 (x =
// 2.3, 0.36) and z = 1 (0.09): f = 0.45.
Minlp convexSeparable()
{
    Minlp m;
    NlpProblem &p = m.p;
    p.name = "convex, separable, minimise";
    p.n = 3;
    p.m = 1;
    p.xLo = {-10, 0, 0};
    p.xUp = {10, 5, 1};
    p.cLo = {-kInf};
    p.cUp = {3.5};
    p.x0 = {0, 0, 0};
    p.jacRow = {0, 0};
    p.jacCol = {0, 1};
    p.hessRow = {0, 1, 2};
    p.hessCol = {0, 1, 2};
    p.f = [](const double *x) {
        return (x[0] - 2.3) * (x[0] - 2.3) + (x[1] - 1.6) * (x[1] - 1.6) + (x[2] - 0.7) * (x[2] - 0.7);
    };
    p.c = [](const double *x, double *c) { c[0] = x[0] + x[1]; };
    p.grad = [](const double *x, double *g) {
        g[0] = 2 * (x[0] - 2.3);
        g[1] = 2 * (x[1] - 1.6);
        g[2] = 2 * (x[2] - 0.7);
    };
    p.jac = [](const double *, double *j) { j[0] = j[1] = 1; };
    p.hess = [](const double *, double s, const double *, double *h) { h[0] = h[1] = h[2] = 2 * s; };
    m.types = {0, 1, 2};
    m.fHand = 0.45;
    return m;
}

// max y (4 - y) x - x^2 over x in [0, 10], y integer in [0, 4]: not concave
// jointly; for fixed y, x = y (4 - y) / 2 and f = (y (4 - y))^2 / 4, largest
// at y = 2: f = 4 at (2, 2).
Minlp nonconvexMax()
{
    Minlp m;
    NlpProblem &p = m.p;
    p.name = "nonconvex, maximise";
    p.n = 2;
    p.m = 0;
    p.xLo = {0, 0};
    p.xUp = {10, 4};
    p.x0 = {1, 1};
    p.hessRow = {0, 0, 1};
    p.hessCol = {0, 1, 1};
    p.f = [](const double *x) { return x[1] * (4 - x[1]) * x[0] - x[0] * x[0]; };
    p.grad = [](const double *x, double *g) {
        g[0] = x[1] * (4 - x[1]) - 2 * x[0];
        g[1] = (4 - 2 * x[1]) * x[0];
    };
    p.hess = [](const double *x, double s, const double *, double *h) {
        h[0] = -2 * s;
        h[1] = (4 - 2 * x[1]) * s;
        h[2] = -2 * x[0] * s;
    };
    m.types = {0, 1};
    m.maximise = true;
    m.fHand = 4.0;
    return m;
}

// min x^2 - 3.2 y + 2 z, y - x <= 1, y + z >= 1, x in [0, 5], y integer in
// [0, 3], z binary: x = max(0, y - 1), z = 1 only for y = 0; the values
// 2, -3.2, -5.4, -5.6 for y = 0..3 give f = -5.6 at (2, 3, 0).
Minlp convexCoupled()
{
    Minlp m;
    NlpProblem &p = m.p;
    p.name = "convex, coupled rows, minimise";
    p.n = 3;
    p.m = 2;
    p.xLo = {0, 0, 0};
    p.xUp = {5, 3, 1};
    p.cLo = {-kInf, 1};
    p.cUp = {1, kInf};
    p.x0 = {0, 0, 0};
    p.jacRow = {0, 0, 1, 1};
    p.jacCol = {0, 1, 1, 2};
    p.hessRow = {0};
    p.hessCol = {0};
    p.f = [](const double *x) { return x[0] * x[0] - 3.2 * x[1] + 2 * x[2]; };
    p.c = [](const double *x, double *c) {
        c[0] = x[1] - x[0];
        c[1] = x[1] + x[2];
    };
    p.grad = [](const double *x, double *g) {
        g[0] = 2 * x[0];
        g[1] = -3.2;
        g[2] = 2;
    };
    p.jac = [](const double *, double *j) {
        j[0] = -1;
        j[1] = 1;
        j[2] = 1;
        j[3] = 1;
    };
    p.hess = [](const double *, double s, const double *, double *h) { h[0] = 2 * s; };
    m.types = {0, 1, 2};
    m.fHand = -5.6;
    return m;
}

// min -x y, x + y^2 <= 6, x in [0, 6], y integer in [0, 3]: bilinear; for
// fixed y, x = 6 - y^2 (y = 3 is infeasible), f = -5, -4 for y = 1, 2:
// f = -5 at (5, 1).
Minlp bilinearRow()
{
    Minlp m;
    NlpProblem &p = m.p;
    p.name = "nonconvex, nonlinear row, minimise";
    p.n = 2;
    p.m = 1;
    p.xLo = {0, 0};
    p.xUp = {6, 3};
    p.cLo = {-kInf};
    p.cUp = {6};
    p.x0 = {1, 2};
    p.jacRow = {0, 0};
    p.jacCol = {0, 1};
    p.hessRow = {0, 1};
    p.hessCol = {1, 1};
    p.f = [](const double *x) { return -x[0] * x[1]; };
    p.c = [](const double *x, double *c) { c[0] = x[0] + x[1] * x[1]; };
    p.grad = [](const double *x, double *g) {
        g[0] = -x[1];
        g[1] = -x[0];
    };
    p.jac = [](const double *x, double *j) {
        j[0] = 1;
        j[1] = 2 * x[1];
    };
    p.hess = [](const double *, double s, const double *l, double *h) {
        h[0] = -s;
        h[1] = 2 * l[0];
    };
    m.types = {0, 1};
    m.fHand = -5.0;
    return m;
}

// max -(x - 1.4)^2 - (y - 2.6)^2, x + y <= 4.5, x in [0, 3], y integer in
// [0, 5]: y = 3 leaves x <= 1.5, so x = 1.4 and f = -0.16.
Minlp concaveMax()
{
    Minlp m;
    NlpProblem &p = m.p;
    p.name = "convex (concave objective), maximise";
    p.n = 2;
    p.m = 1;
    p.xLo = {0, 0};
    p.xUp = {3, 5};
    p.cLo = {-kInf};
    p.cUp = {4.5};
    p.x0 = {0, 0};
    p.jacRow = {0, 0};
    p.jacCol = {0, 1};
    p.hessRow = {0, 1};
    p.hessCol = {0, 1};
    p.f = [](const double *x) { return -(x[0] - 1.4) * (x[0] - 1.4) - (x[1] - 2.6) * (x[1] - 2.6); };
    p.c = [](const double *x, double *c) { c[0] = x[0] + x[1]; };
    p.grad = [](const double *x, double *g) {
        g[0] = -2 * (x[0] - 1.4);
        g[1] = -2 * (x[1] - 2.6);
    };
    p.jac = [](const double *, double *j) { j[0] = j[1] = 1; };
    p.hess = [](const double *, double s, const double *, double *h) { h[0] = h[1] = -2 * s; };
    m.types = {0, 1};
    m.maximise = true;
    m.fHand = -0.16;
    return m;
}

// min 5 (x - 0.5)^2 - 0.7 z + 0.8, -exp(x - 0.2) - w <= 0, w + 1.1 z <= -1,
// x - 1.2 z <= 0, x in [0.2, 1], w in [-2.22554, -1], z binary (MINLPLib's
// ex1222). z = 0 leaves x <= 0; z = 1 needs w <= -2.1, so exp(x - 0.2) >= 2.1:
// x = 0.2 + ln 2.1, f = 5 (ln 2.1 - 0.3)^2 + 0.1. From the start (0.2, -1,
// 0) the linearised rows would ask x >= 1.3 of z = 1, beyond its bound: the
// mixed-integer QP keeps z = 0 and takes no step.
Minlp stationaryStart()
{
    Minlp m;
    NlpProblem &p = m.p;
    p.name = "infeasible stationary start, exponential row, minimise";
    p.n = 3;
    p.m = 3;
    p.xLo = {0.2, -2.22554, 0};
    p.xUp = {1, -1, 1};
    p.cLo = {-kInf, -kInf, -kInf};
    p.cUp = {0, -1, 0};
    p.x0 = {0.2, -1, 0};
    p.jacRow = {0, 0, 1, 1, 2, 2};
    p.jacCol = {0, 1, 1, 2, 0, 2};
    p.hessRow = {0};
    p.hessCol = {0};
    p.f = [](const double *x) { return 5.0 * (x[0] - 0.5) * (x[0] - 0.5) - 0.7 * x[2] + 0.8; };
    p.c = [](const double *x, double *c) {
        c[0] = -std::exp(x[0] - 0.2) - x[1];
        c[1] = x[1] + 1.1 * x[2];
        c[2] = x[0] - 1.2 * x[2];
    };
    p.grad = [](const double *x, double *g) {
        g[0] = 10.0 * (x[0] - 0.5);
        g[1] = 0.0;
        g[2] = -0.7;
    };
    p.jac = [](const double *x, double *j) {
        j[0] = -std::exp(x[0] - 0.2);
        j[1] = -1.0;
        j[2] = 1.0;
        j[3] = 1.1;
        j[4] = 1.0;
        j[5] = -1.2;
    };
    p.hess = [](const double *x, double s, const double *l, double *h) {
        h[0] = 10.0 * s - l[0] * std::exp(x[0] - 0.2);
    };
    m.types = {0, 0, 2};
    const double r = std::log(2.1) - 0.3;
    m.fHand = 5.0 * r * r + 0.1;
    return m;
}

std::vector<Minlp> minlpTable()
{
    return {convexSeparable(), nonconvexMax(), convexCoupled(), bilinearRow(), concaveMax(), stationaryStart()};
}

bool feasibleCode(int rc) { return rc == 0 || (rc <= -100 && rc >= -103) || (rc <= -400 && rc >= -406); }

// The optimum by enumeration: every integer assignment fixed through the
// bounds, the continuous rest solved by our interior point. NaN when no
// assignment is feasible.
double enumerateOptimum(const Minlp &m)
{
    std::vector<int> ints;
    for (int j = 0; j < m.p.n; ++j)
        if (m.types[static_cast<size_t>(j)] != 0) ints.push_back(j);
    std::vector<int> value(ints.size());
    for (size_t k = 0; k < ints.size(); ++k) value[k] = static_cast<int>(m.p.xLo[static_cast<size_t>(ints[k])]);
    double best = std::numeric_limits<double>::quiet_NaN();
    for (;;) {
        NlpProblem sub = m.p;
        for (size_t k = 0; k < ints.size(); ++k) {
            const size_t j = static_cast<size_t>(ints[k]);
            sub.xLo[j] = sub.xUp[j] = sub.x0[j] = value[k];
        }
        VR_context *vc = vrtest::newCapturedInstance(nullptr);
        NlpBinding b{&sub, {}};
        EXPECT_EQ(vrtest::loadNlp(vc, b), 0);
        if (m.maximise) {
            EXPECT_EQ(VR_set_obj_goal(vc, VR_OBJGOAL_MAXIMIZE), 0);
        }
        EXPECT_EQ(VR_set_int_param_by_name(vc, "algorithm", VR_ALG_BAR_DIRECT), 0);
        EXPECT_EQ(VR_set_int_param_by_name(vc, "outlev", 0), 0);
        const int rc = VR_solve(vc);
        double f = 0.0, feas = 1.0;
        (void)VR_get_obj_value(vc, &f);
        (void)VR_get_abs_feas_error(vc, &feas);
        if ((rc == 0 || (rc <= -100 && rc >= -103)) && feas < 1e-6 &&
            (std::isnan(best) || (m.maximise ? f > best : f < best)))
            best = f;
        VR_free(&vc);
        size_t k = 0;
        for (; k < ints.size(); ++k) {
            const size_t j = static_cast<size_t>(ints[k]);
            if (++value[k] <= static_cast<int>(m.p.xUp[j])) break;
            value[k] = static_cast<int>(m.p.xLo[j]);
        }
        if (k == ints.size()) break;
    }
    return best;
}

class MisqpSolveTest : public vrtest::InstanceFixture {
protected:
    void load(const Minlp &m)
    {
        binding_ = NlpBinding{&m.p, {}};
        ASSERT_EQ(vrtest::loadNlp(vc, binding_, routines_), 0);
        ASSERT_EQ(VR_set_var_types_all(vc, m.types.data()), 0);
        if (m.maximise) {
            ASSERT_EQ(VR_set_obj_goal(vc, VR_OBJGOAL_MAXIMIZE), 0);
        }
        ASSERT_EQ(VR_set_int_param_by_name(vc, "outlev", 1), 0);
        ASSERT_EQ(VR_set_int_param_by_name(vc, "mip_outlevel", VR_MIP_OUTLEVEL_ITERS), 0);
    }
    Vec x(int n)
    {
        Vec v(static_cast<size_t>(n));
        EXPECT_EQ(VR_get_var_primal_values_all(vc, v.data()), 0);
        return v;
    }
    double objective()
    {
        double f = 0.0;
        EXPECT_EQ(VR_get_obj_value(vc, &f), 0);
        return f;
    }
    // The point satisfies the bounds, the rows and the integrality of m.
    static void expectIntegerFeasible(const Minlp &m, const Vec &x, const std::string &what)
    {
        for (int j = 0; j < m.p.n; ++j) {
            const size_t k = static_cast<size_t>(j);
            EXPECT_GE(x[k], m.p.xLo[k] - 1e-9) << what << " x" << j;
            EXPECT_LE(x[k], m.p.xUp[k] + 1e-9) << what << " x" << j;
            if (m.types[k] != 0) {
                EXPECT_EQ(x[k], std::round(x[k])) << what << " x" << j << " is integer";
            }
        }
        Vec c(static_cast<size_t>(m.p.m));
        if (m.p.m > 0) m.p.c(x.data(), c.data());
        for (int i = 0; i < m.p.m; ++i) {
            const size_t k = static_cast<size_t>(i);
            EXPECT_GE(c[k], m.p.cLo[k] - 1e-6) << what << " c" << i;
            EXPECT_LE(c[k], m.p.cUp[k] + 1e-6) << what << " c" << i;
        }
    }
    // The incumbent getters give the returned point and objective.
    void expectIncumbentIsAnswer(int n, const std::string &what)
    {
        double inc = 0.0;
        ASSERT_EQ(VR_get_mip_incumbent_obj(vc, &inc), 0) << what << ": an incumbent exists";
        EXPECT_EQ(inc, objective()) << what;
        Vec xi(static_cast<size_t>(n));
        ASSERT_EQ(VR_get_mip_incumbent_x(vc, xi.data()), 0) << what;
        EXPECT_EQ(xi, x(n)) << what;
    }
    // The lines of the mixed-integer log: iteration, evaluations, objective,
    // feasibility error, then the incumbent column of 12 characters.
    std::vector<std::string> logLines() const
    {
        std::vector<std::string> lines;
        size_t at = 0;
        const std::string &t = out.text;
        while (at < t.size()) {
            const size_t end = t.find('\n', at);
            const std::string line = t.substr(at, end == std::string::npos ? std::string::npos : end - at);
            at = end == std::string::npos ? t.size() : end + 1;
            if (line.size() >= 41 && line.find_first_not_of(" 0123456789") >= 8 && line[8] == ' ' &&
                line.compare(8, 2, "  ") == 0 && std::isdigit(static_cast<unsigned char>(line[17])) &&
                line.find('e', 20) != std::string::npos)
                lines.push_back(line);
        }
        return lines;
    }
    static bool blankIncumbent(const std::string &line)
    {
        return line.size() <= 41 || line.find_first_not_of(' ', 41) >= 53;
    }

    NlpBinding binding_;
    vrtest::NlpRoutines routines_;
};

TEST_F(MisqpSolveTest, IntegerFeasibleAndNeverBetterThanTheEnumeratedOptimum)
{
    // Besides the defaults: integers that may not be relaxed (the stop test
    // then jumps back to the incumbent when the iterate falls behind it),
    // the same with difference gradients (whose unit steps on the integers
    // visit integer points that may become the best one), and a BFGS
    // matrix (which the stop test may rescale).
    struct Option {
        const char *name;
        int value;
    };
    const struct {
        const char *what;
        std::vector<Option> options;
    } settings[] = {{"defaults", {}},
                    {"integers not relaxable", {{"mip_relaxable", VR_MIP_RELAXABLE_NONE}}},
                    {"difference gradients, integers not relaxable",
                     {{"mip_relaxable", VR_MIP_RELAXABLE_NONE}, {"gradopt", VR_GRADOPT_FORWARD}}},
                    {"BFGS", {{"hessopt", VR_HESSOPT_BFGS}}}};
    for (const Minlp &m : minlpTable()) {
        const double fStar = enumerateOptimum(m);
        ASSERT_NEAR(fStar, m.fHand, 1e-5) << m.p.name << ": the enumeration agrees with the hand-worked optimum";
        for (const auto &set : settings) {
            SCOPED_TRACE(m.p.name + std::string(", ") + set.what);
            VR_free(&vc);
            vc = make(&out);
            out.text.clear();
            load(m);
            for (const Option &o : set.options) ASSERT_EQ(VR_set_int_param_by_name(vc, o.name, o.value), 0);
            const int rc = vrtest::misqpSolve(vc);
            EXPECT_TRUE(feasibleCode(rc)) << "code " << rc;
            const Vec xs = x(m.p.n);
            expectIntegerFeasible(m, xs, m.p.name);
            const double f = objective();
            EXPECT_NEAR(f, m.p.f(xs.data()), 1e-9) << "the objective is that of the point";
            if (m.maximise) {
                EXPECT_LE(f, fStar + 1e-5) << "never better than the optimum";
            } else {
                EXPECT_GE(f, fStar - 1e-5) << "never better than the optimum";
            }
            expectIncumbentIsAnswer(m.p.n, m.p.name);
            EXPECT_FALSE(logLines().empty()) << "one line per accepted iteration";
        }
    }
}

TEST_F(MisqpSolveTest, SameSolveTwiceGivesTheSameAnswerAndLog)
{
    const Minlp m = convexCoupled();
    load(m);
    const int rc1 = vrtest::misqpSolve(vc);
    const Vec x1 = x(m.p.n);
    const std::vector<std::string> log1 = logLines();
    VR_free(&vc);
    vc = make(&out);
    out.text.clear();
    load(m);
    EXPECT_EQ(vrtest::misqpSolve(vc), rc1);
    EXPECT_EQ(x(m.p.n), x1);
    EXPECT_EQ(logLines(), log1);
}

TEST_F(MisqpSolveTest, FeasibleTerminationStopsAtTheFirstIntegerFeasiblePoint)
{
    // The start (0, 0, 0) breaks y + z >= 1: the first lines have no
    // incumbent, and the solve ends on the first line that has one.
    const Minlp m = convexCoupled();
    load(m);
    ASSERT_EQ(VR_set_int_param_by_name(vc, "mip_terminate", VR_MIP_TERMINATE_FEASIBLE), 0);
    EXPECT_EQ(vrtest::misqpSolve(vc), VR_RC_MIP_TERM_FEAS);
    const Vec xs = x(m.p.n);
    expectIntegerFeasible(m, xs, "first feasible");
    expectIncumbentIsAnswer(m.p.n, "first feasible");
    const std::vector<std::string> lines = logLines();
    ASSERT_GE(lines.size(), 2u) << out.text;
    EXPECT_TRUE(blankIncumbent(lines.front())) << "no incumbent at the start: 12 blanks\n" << lines.front();
    for (size_t k = 0; k + 1 < lines.size(); ++k) EXPECT_TRUE(blankIncumbent(lines[k])) << lines[k];
    EXPECT_FALSE(blankIncumbent(lines.back())) << lines.back();
}

TEST_F(MisqpSolveTest, FeasibleStartEndsAtOnceUnderFeasibleTermination)
{
    Minlp m = convexCoupled();
    m.p.x0 = {0, 1, 0};  // feasible and integral, f = -3.2
    load(m);
    ASSERT_EQ(VR_set_int_param_by_name(vc, "mip_terminate", VR_MIP_TERMINATE_FEASIBLE), 0);
    EXPECT_EQ(vrtest::misqpSolve(vc), VR_RC_MIP_TERM_FEAS);
    EXPECT_EQ(x(m.p.n), (Vec{0, 1, 0}));
    EXPECT_NEAR(objective(), -3.2, 1e-12);
    expectIncumbentIsAnswer(m.p.n, "start");
}

TEST_F(MisqpSolveTest, StartIsRoundedBeforeItIsEvaluated)
{
    // (0.4, 2.6, 0.7) rounds to (0.4, 3, 1), where y - x = 2.6 > 1: the
    // rounded start is no incumbent, and the answer is still integral.
    Minlp m = convexCoupled();
    m.p.x0 = {0.4, 2.6, 0.7};
    std::vector<Vec> points;
    load(m);
    binding_.hooks.beforeFC = [&](const double *x) {
        points.emplace_back(x, x + 3);
        return 0;
    };
    EXPECT_TRUE(feasibleCode(vrtest::misqpSolve(vc)));
    ASSERT_FALSE(points.empty());
    bool sawRounded = false;
    for (const Vec &p : points) sawRounded = sawRounded || p == Vec{0.4, 3, 1};
    EXPECT_TRUE(sawRounded) << "the rounded start was evaluated";
    expectIntegerFeasible(m, x(m.p.n), "rounded start");
    expectIncumbentIsAnswer(m.p.n, "rounded start");
}

TEST_F(MisqpSolveTest, BestIncumbentIsRestoredWhenTheLastIterateIsWorse)
{
    // min -x - y over x^2 + y^2 <= 4, integers in [0, 10], from the
    // feasible origin (the first incumbent, f = 0). The row's gradient
    // vanishes there, so a step runs to the corner (10, 10) of the integer
    // trust region, which a tiny penalty accepts although it is far outside
    // the disc; the iteration limit then ends at that infeasible point, and
    // the solve falls back on the incumbent.
    Minlp m;
    NlpProblem &p = m.p;
    p.name = "disc";
    p.n = 2;
    p.m = 1;
    p.xLo = {0, 0};
    p.xUp = {10, 10};
    p.cLo = {-kInf};
    p.cUp = {4};
    p.x0 = {0, 0};
    p.jacRow = {0, 0};
    p.jacCol = {0, 1};
    p.hessRow = {0, 1};
    p.hessCol = {0, 1};
    p.f = [](const double *x) { return -x[0] - x[1]; };
    p.c = [](const double *x, double *c) { c[0] = x[0] * x[0] + x[1] * x[1]; };
    p.grad = [](const double *, double *g) { g[0] = g[1] = -1; };
    p.jac = [](const double *x, double *j) {
        j[0] = 2 * x[0];
        j[1] = 2 * x[1];
    };
    p.hess = [](const double *, double, const double *l, double *h) { h[0] = h[1] = 2 * l[0]; };
    m.types = {1, 1};
    load(m);
    ASSERT_EQ(VR_set_double_param_by_name(vc, "initpenalty", 1e-6), 0);
    ASSERT_EQ(VR_set_double_param_by_name(vc, "delta", 10.0), 0);
    ASSERT_EQ(VR_set_int_param_by_name(vc, "maxit", 2), 0);
    const int rc = vrtest::misqpSolve(vc);
    const std::string restoring = "MISQP restoring best incumbent point.\n";
    const size_t at = out.text.find(restoring);
    EXPECT_NE(at, std::string::npos) << out.text;
    EXPECT_EQ(out.text.find(restoring, at + 1), std::string::npos) << "said once\n" << out.text;
    EXPECT_EQ(rc, VR_RC_ITER_LIMIT_FEAS) << "the limit's code for a feasible point";
    const Vec xs = x(2);
    expectIntegerFeasible(m, xs, "restored");
    EXPECT_EQ(xs, (Vec{0, 0}));
    EXPECT_EQ(objective(), 0.0);
    expectIncumbentIsAnswer(2, "restored");
}

TEST_F(MisqpSolveTest, IntegerPointsOfTheDifferenceStepsKeepTheIncumbentWhole)
{
    // min -y over y^2 <= 9, y integer in [0, 10], with difference
    // gradients: their unit steps on y visit y - 1 and y + 1, feasible and
    // infeasible, better and worse than the incumbent. Whatever they find,
    // the incumbent's point, objective and the answer stay one point.
    Minlp m;
    NlpProblem &p = m.p;
    p.name = "square";
    p.n = 1;
    p.m = 1;
    p.xLo = {0};
    p.xUp = {10};
    p.cLo = {-kInf};
    p.cUp = {9};
    p.x0 = {0};
    p.jacRow = {0};
    p.jacCol = {0};
    p.hessRow = {0};
    p.hessCol = {0};
    p.f = [](const double *x) { return -x[0]; };
    p.c = [](const double *x, double *c) { c[0] = x[0] * x[0]; };
    p.grad = [](const double *, double *g) { g[0] = -1; };
    p.jac = [](const double *x, double *j) { j[0] = 2 * x[0]; };
    p.hess = [](const double *, double, const double *l, double *h) { h[0] = 2 * l[0]; };
    m.types = {1};
    for (int maxit : {1, 2, 3, 0}) {
        SCOPED_TRACE(maxit);
        VR_free(&vc);
        vc = make(&out);
        load(m);
        ASSERT_EQ(VR_set_int_param_by_name(vc, "gradopt", VR_GRADOPT_FORWARD), 0);
        ASSERT_EQ(VR_set_int_param_by_name(vc, "mip_relaxable", VR_MIP_RELAXABLE_NONE), 0);
        ASSERT_EQ(VR_set_int_param_by_name(vc, "maxit", maxit), 0);
        EXPECT_TRUE(feasibleCode(vrtest::misqpSolve(vc)));
        const Vec xs = x(1);
        expectIntegerFeasible(m, xs, "square");
        EXPECT_EQ(objective(), -xs[0]);
        EXPECT_GE(objective(), -3.0);
        expectIncumbentIsAnswer(1, "square");
    }
}

TEST_F(MisqpSolveTest, FailingEvaluationEndsWithItsCode)
{
    struct Case {
        const char *what;
        int failFrom;  // evaluations that succeed first
        bool gradient;
        int code;
    };
    const Case cases[] = {
        {"function routine fails (-500)", 3, false, VR_RC_CALLBACK_ERR},
        {"gradient undefined at an accepted point (-502)", 2, true, VR_RC_EVAL_ERR},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        VR_free(&vc);
        vc = make(&out);
        int calls = 0;
        struct Wrap {
            NlpBinding *b;
            int *calls;
            int failFrom;
        } wrap{&binding_, &calls, c.failFrom};
        routines_ = vrtest::NlpRoutines{};
        routines_.user = &wrap;
        if (c.gradient) {
            routines_.fc = [](VR_context *v, VRCB *cb, const EvalRequest *r, const EvalResult *s, void *u) {
                return vrtest::nlpEvalFC(v, cb, r, s, static_cast<Wrap *>(u)->b);
            };
            routines_.ga = [](VR_context *v, VRCB *cb, const EvalRequest *r, const EvalResult *s, void *u) {
                auto *w = static_cast<Wrap *>(u);
                const int rc = vrtest::nlpEvalGA(v, cb, r, s, w->b);
                if (++*w->calls > w->failFrom) s->objGrad[0] = std::numeric_limits<double>::quiet_NaN();
                return rc;
            };
        } else {
            routines_.fc = [](VR_context *v, VRCB *cb, const EvalRequest *r, const EvalResult *s, void *u) {
                auto *w = static_cast<Wrap *>(u);
                if (++*w->calls > w->failFrom) return VR_RC_CALLBACK_ERR;
                return vrtest::nlpEvalFC(v, cb, r, s, w->b);
            };
            routines_.ga = [](VR_context *v, VRCB *cb, const EvalRequest *r, const EvalResult *s, void *u) {
                return vrtest::nlpEvalGA(v, cb, r, s, static_cast<Wrap *>(u)->b);
            };
        }
        routines_.h = [](VR_context *v, VRCB *cb, const EvalRequest *r, const EvalResult *s, void *u) {
            return vrtest::nlpEvalH(v, cb, r, s, static_cast<Wrap *>(u)->b);
        };
        const Minlp m = convexSeparable();
        load(m);
        const int rc = vrtest::misqpSolve(vc);
        EXPECT_EQ(rc, c.code);
        EXPECT_GT(calls, c.failFrom) << "the failure came during the solve";
        routines_ = vrtest::NlpRoutines{};
    }
}

TEST_F(MisqpSolveTest, QpStepsWithoutAMixedIntegerMethodAreRoundedContinuousOnes)
{
    // The nested QP is a mixed-integer QP for a method that lacks what the
    // options ask of it (a branching rule the scoped test row declares not
    // built, asked of the parent and so of the child): the child refuses it
    // at once, and the mode goes on with continuous QPs whose integer steps
    // it rounds.
    const VrnUnbuiltValue rule{VR_PARAM_MIP_BRANCHRULE,
                               VR_MIP_BRANCH_VECTORLENGTH,
                               VR_MIP_BRANCH_VECTORLENGTH,
                               "diving branching in the branch and bound",
                               0,
                               1};
    const VrnUnbuiltForTest scoped(rule);
    const Minlp m = convexSeparable();
    load(m);
    ASSERT_EQ(VR_set_int_param(vc, VR_PARAM_MIP_BRANCHRULE, VR_MIP_BRANCH_VECTORLENGTH), 0);
    EXPECT_TRUE(feasibleCode(vrtest::misqpSolve(vc)));
    EXPECT_EQ(asWork(vc).qp.mipChildRefused, 1);
    expectIntegerFeasible(m, x(m.p.n), "rounded QP steps");
}

TEST_F(MisqpSolveTest, ARestartFromAnInfeasibleStationaryStartGoesOnFromWhereItLands)
{
    // The mixed-integer QP takes no step at the start, which the steering
    // finds infeasible-stationary. The restart's continuous step, rounded,
    // lands at z = 1, where the mixed-integer QPs go on to the optimum: the
    // verdict on the start is not the verdict on the point reached.
    const Minlp m = stationaryStart();
    load(m);
    EXPECT_TRUE(feasibleCode(vrtest::misqpSolve(vc)));
    EXPECT_EQ(asWork(vc).qp.mipChildRefused, 0) << "the mixed-integer QP child ran";
    const Vec xs = x(m.p.n);
    expectIntegerFeasible(m, xs, m.p.name);
    EXPECT_EQ(xs[2], 1.0);
    EXPECT_NEAR(objective(), m.fHand, 1e-6);
    const std::vector<std::string> lines = logLines();
    ASSERT_GE(lines.size(), 2u);
    EXPECT_TRUE(blankIncumbent(lines.front())) << "the start is infeasible: " << lines.front();
    EXPECT_FALSE(blankIncumbent(lines.back())) << lines.back();
}

}  // namespace
