// The stand-in host's model object: JSON models, the structure it hands
// out (orders, flags, Q matrices) and exact derivatives of the nonlinear
// parts, against hand-worked values.
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <sstream>
#include <vector>

#include <cjson/cJSON.h>
#include <map>

#include "standin/model.h"

namespace {

using standin::Model;

std::string readFile(const std::string &path)
{
    // A file that cannot be opened gives an empty string and no error here, so a wrong path has to
    // be noticed by the caller.
    std::ifstream in(path);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

void loadModel(Model &m, const std::string &path)
{
    // loadJson reports success as an empty string. The ASSERT leaves only this helper, not the
    // test that called it, so after a failed load the test goes on with an unusable model.
    const std::string error = m.loadJson(readFile(path).c_str());
    ASSERT_EQ(error, "") << path;
}

// HS071 at x = (1, 5, 5, 1): f = x1 x4 (x1 + x2 + x3) + x3, g1 = x1 x2 x3 x4,
// g2 = x1^2 + x2^2 + x3^2 + x4^2, derivatives worked by hand.
class Hs071 : public ::testing::Test {
protected:
    // The pairs are built after the load because they describe the loaded model. The Hessian tests
    // size their value arrays by hessPairs, which would otherwise not match it.
    void SetUp() override
    {
        loadModel(m, std::string(VORANO_EXAMPLES) + "/hs071_model.json");
        m.buildHessPairs();
    }
    // Dense symmetric 4x4 from the stored triangle.
    std::vector<double> dense(const std::vector<double> &values) const
    {
        // values runs parallel to hessPairs, one number for each pair (a, b) of a single triangle.
        // Each is written to both mirrored cells, so the pair (3, 0) fills cells 12 and 3. A
        // diagonal pair writes the same cell twice, which does no harm.
        std::vector<double> h(16, 0.0);
        for (std::size_t k = 0; k < m.hessPairs.size(); ++k) {
            const auto [a, b] = m.hessPairs[k];
            h[static_cast<std::size_t>(a * 4 + b)] = values[k];
            h[static_cast<std::size_t>(b * 4 + a)] = values[k];
        }
        return h;
    }

    Model m;
    const double x[4] = {1, 5, 5, 1};
};

TEST_F(Hs071, ValuesAndGradients)
{
    ASSERT_EQ(m.n(), 4);
    ASSERT_EQ(m.m(), 2);
    // Index -1 means the objective, and 0 and up are the rows. Order 3 stands for a general
    // nonlinear function, 2 for a quadratic one and 1 for a linear one.
    EXPECT_EQ(m.order(-1), 3);
    EXPECT_EQ(m.order(0), 3);
    EXPECT_EQ(m.order(1), 3) << "quadratic rows are general while Q matrices are not asked for";
    double f = 0.0, g[4];
    ASSERT_TRUE(m.evalNL(-1, x, &f, g));
    // 1 * 1 * (1 + 5 + 5) + 5 = 16.
    EXPECT_DOUBLE_EQ(f, 16.0);
    // For example, the first entry is x4 (2 x1 + x2 + x3) = 2 + 5 + 5 = 12, and the third is x1 x4
    // + 1 = 2.
    const double gf[4] = {12, 1, 2, 11};
    for (int j = 0; j < 4; ++j) EXPECT_DOUBLE_EQ(g[j], gf[j]) << j;
    ASSERT_TRUE(m.evalNL(0, x, &f, g));
    EXPECT_DOUBLE_EQ(f, 25.0);
    const double g1[4] = {25, 5, 5, 25};
    for (int j = 0; j < 4; ++j) EXPECT_DOUBLE_EQ(g[j], g1[j]) << j;
    ASSERT_TRUE(m.evalNL(1, x, &f, g));
    EXPECT_DOUBLE_EQ(f, 52.0);
    for (int j = 0; j < 4; ++j) EXPECT_DOUBLE_EQ(g[j], 2.0 * x[j]) << j;
}

TEST_F(Hs071, HessianOfTheLagrangianValuesAndProducts)
{
    const double sigma = 2.0, conWeight = -1.0, lambda[2] = {0.5, 0.25};
    // addHessian adds to what the array already holds, which is how the objective and both rows
    // sum up into one Hessian. The array must therefore start at zero.
    std::vector<double> values(m.hessPairs.size(), 0.0);
    ASSERT_TRUE(m.addHessian(-1, x, sigma, values.data(), nullptr, nullptr));
    for (int i = 0; i < 2; ++i) ASSERT_TRUE(m.addHessian(i, x, conWeight * lambda[i], values.data(), nullptr, nullptr));
    // By hand: d2f, d2g1, d2g2 at x.
    const double d2f[16] = {2, 1, 1, 12, 1, 0, 0, 1, 1, 0, 0, 1, 12, 1, 1, 0};
    const double d2g1[16] = {0, 5, 5, 25, 5, 0, 1, 5, 5, 1, 0, 5, 25, 5, 5, 0};
    const double d2g2[16] = {2, 0, 0, 0, 0, 2, 0, 0, 0, 0, 2, 0, 0, 0, 0, 2};
    const std::vector<double> h = dense(values);
    // Cell (0, 3), for instance, is 2 * 12 - (0.5 * 25 + 0.25 * 0) = 11.5, and cell (0, 0) is 2 *
    // 2 - (0.5 * 0 + 0.25 * 2) = 3.5.
    for (int k = 0; k < 16; ++k)
        EXPECT_DOUBLE_EQ(h[static_cast<std::size_t>(k)],
                         sigma * d2f[k] + conWeight * (lambda[0] * d2g1[k] + lambda[1] * d2g2[k]))
            << k;
    // The product with v is H v with the same weights.
    const double v[4] = {1, -2, 0.5, 3};
    std::vector<double> hv(4, 0.0);
    // With a null value array and a vector v, the same function adds the product to hv instead. hv
    // accumulates over the three calls too.
    ASSERT_TRUE(m.addHessian(-1, x, sigma, nullptr, v, hv.data()));
    for (int i = 0; i < 2; ++i) ASSERT_TRUE(m.addHessian(i, x, conWeight * lambda[i], nullptr, v, hv.data()));
    // The first component is 3.5 * 1 - 0.5 * (-2) - 0.5 * 0.5 + 11.5 * 3 = 38.75. The comparison
    // allows a small tolerance because the two sides add their terms in a different order.
    for (int a = 0; a < 4; ++a) {
        double expected = 0.0;
        for (int b = 0; b < 4; ++b) expected += h[static_cast<std::size_t>(a * 4 + b)] * v[b];
        EXPECT_NEAR(hv[static_cast<std::size_t>(a)], expected, 1e-12) << a;
    }
}

TEST_F(Hs071, QuadraticRowLeavesTheHessianWhenHandedOverByQ)
{
    // The pairs were built in SetUp under the earlier settings, so they are built again after the
    // flags change and before the value array is sized.
    m.useQ = true;
    m.hessInclQRows = false;
    m.buildHessPairs();
    EXPECT_EQ(m.order(1), 2);
    std::vector<double> values(m.hessPairs.size(), 0.0);
    // The call still succeeds for a row handed over by its Q matrix, but adds nothing. Otherwise
    // the curvature of the row would be counted twice, once through Q and once through the
    // Hessian.
    ASSERT_TRUE(m.addHessian(1, x, 1.0, values.data(), nullptr, nullptr));
    for (double v : values) EXPECT_EQ(v, 0.0);
    // Its Q matrix: one triangle, diagonal doubled (1/2 x'Qx = sum x^2).
    const auto q = m.qmatrix(1);
    ASSERT_EQ(q.size(), 4u);
    for (const auto &t : q) {
        EXPECT_EQ(t.s, t.t);
        EXPECT_EQ(t.q, 2.0);
    }
}

TEST(StandinModel, FlagsAndQMatrixOfAMixedModel)
{
    Model m;
    loadModel(m, std::string(STANDIN_MODELS) + "/mixed.json");
    EXPECT_EQ(m.sense, 1);
    EXPECT_EQ(m.objConst, 1.5);
    EXPECT_EQ(m.vars[1].type, 2);
    EXPECT_EQ(m.vars[2].type, 1);
    EXPECT_EQ(m.vars[2].upper, 1.0) << "a binary variable is bounded by 0 and 1";
    EXPECT_EQ(m.vars[1].upper, HUGE_VAL);
    // Objective 1.5 + 2x + y - xy - 0.5 x^2.
    m.useQ = true;
    EXPECT_EQ(m.order(-1), 2);
    const auto q = m.qmatrix(-1);
    // The two entries stand for -0.5 x^2 and -xy. The diagonal one is 2 * (-0.5) = -1, and xy
    // appears once, in the lower triangle at (1, 0), with its plain coefficient of -1.
    ASSERT_EQ(q.size(), 2u);
    EXPECT_EQ(q[0].s, 0);
    EXPECT_EQ(q[0].t, 0);
    EXPECT_EQ(q[0].q, -1.0) << "the diagonal is doubled";
    EXPECT_EQ(q[1].s, 1);
    EXPECT_EQ(q[1].t, 0);
    EXPECT_EQ(q[1].q, -1.0) << "off the diagonal the coefficient stays";
    auto e = m.sparse(-1, false);
    ASSERT_EQ(e.size(), 2u);
    EXPECT_EQ(e[0].flag, 0);
    EXPECT_EQ(e[0].value, 2.0);
    // With true as the second argument, y, which occurs in the product xy, is flagged 1.
    EXPECT_EQ(m.sparse(-1, true)[1].flag, 1);
    // As a general nonlinear part: every variable of the quadratic terms is
    // flagged 2 and its linear coefficient moves into the nonlinear value.
    m.useQ = false;
    e = m.sparse(-1, false);
    EXPECT_EQ(e[0].flag, 2);
    EXPECT_EQ(e[1].flag, 2);
    const double x[3] = {1, 2, 1};
    double f = 0.0, g[3];
    ASSERT_TRUE(m.evalNL(-1, x, &f, g));
    // The objective constant of 1.5 is not part of this value. The terms give 2 + 2 - 2 - 0.5,
    // which happens to be 1.5 as well; with the constant it would be 3.
    EXPECT_DOUBLE_EQ(f, 2.0 + 2.0 - 2.0 - 0.5);
    EXPECT_DOUBLE_EQ(g[0], 2.0 - 2.0 - 1.0);
    EXPECT_DOUBLE_EQ(g[1], 1.0 - 1.0);
    // z does not occur in the objective, yet its place in the gradient must be written as 0,
    // because g still holds whatever was there before.
    EXPECT_DOUBLE_EQ(g[2], 0.0);
    // Row "ball": z linear (flag 0), x and y nonlinear.
    e = m.sparse(1, false);
    ASSERT_EQ(e.size(), 3u);
    EXPECT_EQ(e[2].col, 2);
    EXPECT_EQ(e[2].flag, 0);
    EXPECT_EQ(e[2].value, 1.0);
    // A null gradient asks for the value alone.
    ASSERT_TRUE(m.evalNL(1, x, &f, nullptr));
    EXPECT_DOUBLE_EQ(f, 5.0) << "the flag-0 term stays out of the nonlinear value";
    // The row levels are worked out from the variable levels, and unlike evalNL they include the
    // linear terms: row "ball" gets 5 from x^2 + y^2 and 1 from z, which makes 6.
    m.vars[0].level = 1;
    m.vars[1].level = 2;
    m.vars[2].level = 1;
    m.completeRowLevels();
    EXPECT_DOUBLE_EQ(m.rows[0].level, 1 + 4 + 3);
    EXPECT_DOUBLE_EQ(m.rows[1].level, 6.0);
}

TEST(StandinModel, MatchesOfAComplementaritySystem)
{
    Model m;
    loadModel(m, std::string(STANDIN_MODELS) + "/mcp.json");
    EXPECT_EQ(m.modelType, 5);
    ASSERT_EQ(m.m(), 3);
    // match holds the index of the variable paired with the row; in this model each row is paired
    // with the variable of the same index.
    EXPECT_EQ(m.rows[0].match, 0);
    EXPECT_EQ(m.rows[1].match, 1);
    EXPECT_EQ(m.rows[2].match, 2);
    EXPECT_EQ(m.rows[0].type, 3);
    EXPECT_EQ(m.vars[2].lower, -HUGE_VAL);
    // A complementarity system may mix orders: row 0 is general nonlinear while row 1 is linear.
    EXPECT_EQ(m.order(0), 3);
    EXPECT_EQ(m.order(1), 1);
}

// Each operation against its derivatives in closed form, at a point inside
// its domain, and outside the domain an evaluation error.
TEST(StandinExpr, OperationsAndDomains)
{
    struct Case {
        const char *json;
        double x;
        double f, d1, d2;
    };
    // A positive point, since log and sqrt need one, and away from zero for the division and the
    // negative power.
    const double x0 = 0.7;
    const Case cases[] = {
        {R"(["exp", "x"])", x0, std::exp(x0), std::exp(x0), std::exp(x0)},
        {R"(["log", "x"])", x0, std::log(x0), 1 / x0, -1 / (x0 * x0)},
        {R"(["sin", "x"])", x0, std::sin(x0), std::cos(x0), -std::sin(x0)},
        {R"(["cos", "x"])", x0, std::cos(x0), -std::sin(x0), -std::cos(x0)},
        {R"(["sqrt", "x"])", x0, std::sqrt(x0), 0.5 / std::sqrt(x0), -0.25 / (x0 * std::sqrt(x0))},
        {R"(["sqr", "x"])", x0, x0 * x0, 2 * x0, 2},
        {R"(["pow", "x", 3])", x0, x0 * x0 * x0, 3 * x0 * x0, 6 * x0},
        {R"(["pow", "x", -1])", x0, 1 / x0, -1 / (x0 * x0), 2 / (x0 * x0 * x0)},
        {R"(["div", 1, "x"])", x0, 1 / x0, -1 / (x0 * x0), 2 / (x0 * x0 * x0)},
        {R"(["neg", ["mul", 2, "x", "x"]])", x0, -2 * x0 * x0, -4 * x0, -4},
        {R"(["sub", "x", ["add", 1, "x", "x"]])", x0, -1 - x0, -1, 0},
    };
    // The map gives the column of each name. With x as column 0, the address of a single double
    // serves as the whole point, and gradient and Hessian shrink to one number each.
    const std::map<std::string, int> cols{{"x", 0}};
    for (const Case &c : cases) {
        cJSON *node = cJSON_Parse(c.json);
        standin::Expr e;
        std::string error;
        ASSERT_TRUE(e.parse(node, cols, error)) << c.json << ": " << error;
        // The JSON tree is deleted before the evaluation, so the parsed expression must not keep
        // pointers into it.
        cJSON_Delete(node);
        double f = 0.0, g = 0.0, h = 0.0;
        ASSERT_TRUE(e.eval(&c.x, &f, &g, &h)) << c.json;
        // The tolerance grows by a factor of ten with each derivative, as rounding errors build
        // up.
        EXPECT_NEAR(f, c.f, 1e-14) << c.json;
        EXPECT_NEAR(g, c.d1, 1e-13) << c.json;
        EXPECT_NEAR(h, c.d2, 1e-12) << c.json;
    }
    const struct {
        const char *json;
        double x;
    } outside[] = {{R"(["log", "x"])", 0.0}, {R"(["log", "x"])", -1.0}, {R"(["sqrt", "x"])", -1.0},
                   {R"(["div", 1, "x"])", 0.0}, {R"(["pow", "x", 0.5])", -2.0}, {R"(["exp", "x"])", 1000.0}};
    // These expressions parse without complaint, and the error appears only at the point of
    // evaluation. exp(1000) is in the list because its result overflows a double, although the
    // function is defined there.
    for (const auto &o : outside) {
        cJSON *node = cJSON_Parse(o.json);
        standin::Expr e;
        std::string error;
        ASSERT_TRUE(e.parse(node, cols, error));
        cJSON_Delete(node);
        double f = 0.0;
        EXPECT_FALSE(e.eval(&o.x, &f, nullptr, nullptr)) << o.json << " at " << o.x;
    }
}

TEST(StandinModel, BadModelsAreRefusedWithAReason)
{
    // Each reason is a fragment that has to occur somewhere in the returned text. A model that was
    // wrongly accepted returns an empty string, which contains none of them and fails too.
    const struct {
        const char *json;
        const char *reason;
    } cases[] = {
        {"[1]", "not a JSON object"},
        {"{", "not valid JSON"},
        {R"({"variables": [{"name": "x"}, {"name": "x"}]})", "defined twice"},
        {R"({"variables": [{"name": "x"}], "equations": [{"type": "=E=", "linear": [["y", 1]]}]})",
         "unknown variable 'y'"},
        {R"({"variables": [{"name": "x"}], "equations": [{"type": "=X="}]})", "unknown type"},
        {R"({"variables": [{"name": "x"}], "objective": {"nonlinear": ["tan", "x"]}})", "unknown operation 'tan'"},
        {R"({"variables": [{"name": "x"}], "objective": {"nonlinear": ["pow", "x", "x"]}})", "must be a number"},
        {R"({"sense": "up"})", "unknown sense"},
    };
    for (const auto &c : cases) {
        // A new model for each case, so that nothing read from one refused text can affect the
        // next.
        Model m;
        const std::string error = m.loadJson(c.json);
        EXPECT_NE(error.find(c.reason), std::string::npos) << c.json << " -> " << error;
    }
}

}  // namespace

// Column statistics, worked by hand: a column counts once per row however
// many of the row's terms hold it; the objective flag marks only its
// quadratic and nonlinear parts.
TEST(StandinModel, ColumnStatisticsCountEachRowOnce)
{
    Model m;
    ASSERT_EQ(m.loadJson(R"({"variables": [{"name": "x"}, {"name": "y"}, {"name": "z"}, {"name": "w"}],
      "objective": {"linear": [["w", 1]], "quadratic": [["x", "x", 1]]},
      "equations": [
        {"name": "r0", "type": "=E=", "rhs": 0, "linear": [["x", 1], ["x", 2]],
         "quadratic": [["x", "y", 1], ["y", "y", 2]], "nonlinear": ["mul", "x", "z"]},
        {"name": "r1", "type": "=L=", "rhs": 1, "linear": [["y", 1]], "nonlinear": ["sin", "y"]},
        {"name": "r2", "type": "=G=", "rhs": 0, "linear": [["w", 1]]}]})"),
              "");
    m.buildColStats();
    struct Want {
        int rows, nonlinear, quadratic, objective;
    };
    // In the order x, y, z, w. x has two linear terms, a quadratic and a nonlinear one in r0 and
    // still counts once in each column. y is in r0 and r1, but nonlinear only in r1 and quadratic
    // only in r0. w is linear in the objective, so its flag stays 0.
    const Want want[] = {{1, 1, 1, 1}, {2, 1, 1, 0}, {1, 1, 0, 0}, {1, 0, 0, 0}};
    ASSERT_EQ(m.colStats.size(), 4u);
    for (std::size_t j = 0; j < 4; ++j) {
        SCOPED_TRACE(j);
        EXPECT_EQ(m.colStats[j].rows, want[j].rows);
        EXPECT_EQ(m.colStats[j].nonlinear, want[j].nonlinear);
        EXPECT_EQ(m.colStats[j].quadratic, want[j].quadratic);
        EXPECT_EQ(m.colStats[j].objective, want[j].objective);
    }
}
