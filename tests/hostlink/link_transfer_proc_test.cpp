// The model transfer and the complementarity rewrite, read back from the
// solver instance the ready step built: what the stand-in host's model
// object holds must arrive unchanged (bounds, types, the halved quadratic
// diagonals, the linear terms in the host's order), and complementarity
// rows must become the slacks, rows and pairs their bound cases call for.
#include <algorithm>
#include <cfloat>
#include <cmath>
#include <string>
#include <utility>
#include <vector>

#include "loaders/tcf.h"
#include "model/callback_store.h"
#include "model/model.h"
#include "standin_host.h"

namespace {

using standin_test::Host;

class Transfer : public ::testing::Test {};

// The linear constraint terms before the first solve, in store order.
std::vector<std::pair<int, std::pair<int, double>>> linearTerms(VR_context *vc)
{
    std::vector<std::pair<int, std::pair<int, double>>> terms;
    const VRMOD *m = vc->model;
    for (int64_t k = 0; k < m->jac_entry_nnz; ++k)
        if (m->jac_entry_kinds[k] == VRN_ENTRY_LINEAR)
            terms.push_back({m->jac_entry_cons[k], {m->jac_entry_vars[k], m->jac_entry_coefs[k]}});
    return terms;
}

struct QTermRead {
    int con, a, b;
    double coef;
};
std::vector<QTermRead> quadraticTerms(VR_context *vc)
{
    std::vector<QTermRead> terms;
    const VRMOD *m = vc->model;
    for (int64_t k = 0; k < m->hess_entry_nnz; ++k)
        if (m->hess_entry_kinds[k] == VRN_ENTRY_QUADRATIC)
            terms.push_back({m->hess_entry_cons[k], m->hess_entry_vars1[k], m->hess_entry_vars2[k],
                             m->hess_entry_coefs[k]});
    return terms;
}

const char *const kMixed = R"({
  "type": 2, "sense": "max",
  "objective": {"constant": 1.5, "linear": [["x", 2], ["y", 1]], "quadratic": [["x", "y", -1], ["x", "x", -0.5]]},
  "variables": [
    {"name": "x", "lower": 0, "upper": 4, "level": 1},
    {"name": "y", "lower": 0, "type": "integer", "level": 2},
    {"name": "z", "type": "binary"},
    {"name": "w", "lower": -5, "upper": -1, "level": -1}
  ],
  "equations": [
    {"name": "cap", "type": "=L=", "rhs": 6, "linear": [["x", 1], ["y", 2], ["z", 3]]},
    {"name": "ball", "type": "=G=", "rhs": 1, "linear": [["z", 1]], "quadratic": [["x", "x", 1], ["y", "y", 1]]},
    {"name": "fix", "type": "=E=", "rhs": 2, "linear": [["w", 1], ["x", 1]]}
  ]
})";

TEST_F(Transfer, ModelReadBackThroughTheSolversGetters)
{
    const std::string dir = standin_test::scratchDir("transfer");
    const std::string opt = standin_test::writeFile(dir + "names.opt", "names 1\n");
    std::string json = kMixed;
    json.insert(1, "\"optfile\": \"" + opt + "\", ");
    Host host(json);
    ASSERT_EQ(host.ready(), 0) << host.dump();
    VR_context *vc = host.link()->solver;
    int n = 0, m = 0;
    ASSERT_EQ(VR_get_number_vars(vc, &n), 0);
    ASSERT_EQ(VR_get_number_cons(vc, &m), 0);
    ASSERT_EQ(n, 4);
    ASSERT_EQ(m, 3);

    // Bounds: infinite ones as the largest finite double; the binary's are
    // 0 and 1 whatever the host said.
    double lo[4], up[4];
    ASSERT_EQ(VR_get_var_lobnds_all(vc, lo), 0);
    ASSERT_EQ(VR_get_var_upbnds_all(vc, up), 0);
    EXPECT_EQ((std::vector<double>(lo, lo + 4)), (std::vector<double>{0, 0, 0, -5}));
    EXPECT_EQ((std::vector<double>(up, up + 4)), (std::vector<double>{4, DBL_MAX, 1, -1}));
    int types[4];
    ASSERT_EQ(VR_get_var_types_all(vc, types), 0);
    EXPECT_EQ((std::vector<int>(types, types + 4)), (std::vector<int>{0, 1, 2, 0}));

    // Rows: one side only for =L= and =G=.
    double clo[3], cup[3];
    ASSERT_EQ(VR_get_con_lobnds_all(vc, clo), 0);
    ASSERT_EQ(VR_get_con_upbnds_all(vc, cup), 0);
    EXPECT_EQ((std::vector<double>(clo, clo + 3)), (std::vector<double>{-DBL_MAX, 1, 2}));
    EXPECT_EQ((std::vector<double>(cup, cup + 3)), (std::vector<double>{6, DBL_MAX, 2}));

    // Linear terms in the host's order; the quadratic ones with the
    // diagonal halved back from the host's Q and the rest unchanged. (The
    // solver's store keeps second derivatives: a square's coefficient
    // doubled, a product's as it is.)
    using T = std::pair<int, std::pair<int, double>>;
    EXPECT_EQ(linearTerms(vc), (std::vector<T>{{0, {0, 1.0}}, {0, {1, 2.0}}, {0, {2, 3.0}}, {1, {2, 1.0}},
                                               {2, {0, 1.0}}, {2, {3, 1.0}}}));
    const auto q = quadraticTerms(vc);
    ASSERT_EQ(q.size(), 4u);
    EXPECT_EQ(q[0].con, -1);
    EXPECT_EQ(q[0].a, 0);
    EXPECT_EQ(q[0].b, 0);
    EXPECT_EQ(q[0].coef, 2 * -0.5) << "x*x with coefficient -0.5 is 2 * -0.5 on Q's diagonal";
    EXPECT_EQ(q[1].con, -1);
    EXPECT_EQ(q[1].a + q[1].b, 1);
    EXPECT_EQ(q[1].coef, -1.0);
    for (int k = 2; k < 4; ++k) {
        EXPECT_EQ(q[static_cast<std::size_t>(k)].con, 1);
        EXPECT_EQ(q[static_cast<std::size_t>(k)].coef, 2 * 1.0);
    }

    char name[16];
    ASSERT_EQ(VR_get_var_name(vc, 3, 16, name), 0);
    EXPECT_STREQ(name, "w");
    ASSERT_EQ(VR_get_con_name(vc, 1, 16, name), 0);
    EXPECT_STREQ(name, "ball");
    // initvalues0 2: only levels away from the point of the bounds nearest
    // zero cross (x at 1, y at 2; z at 0 and w at -1 do not).
    EXPECT_TRUE(host.logHas("--- Set initial levels for 2 / 4 variables.")) << host.dump();
    EXPECT_TRUE(host.logHas("--- Set initial marginals for 0 / 3 equations.")) << host.dump();
    EXPECT_EQ(vc->obj_goal, VR_OBJGOAL_MAXIMIZE);
    ASSERT_NE(vc->obj_name, nullptr);
    EXPECT_STREQ(vc->obj_name, "objective");
}

// The nonlinear structure the solver holds for the evaluation callbacks:
// the objective's nonlinear columns, the nonlinear rows in increasing
// order with their nonlinear entries in the host's order, and the host's
// Hessian pattern, all as the host lists them.
TEST_F(Transfer, NonlinearPatternsInTheHostsOrder)
{
    Host host(R"({"type": 1,
      "objective": {"linear": [["a", 1]], "nonlinear": ["mul", "b", "d"]},
      "variables": [{"name": "a", "lower": 0}, {"name": "b", "lower": 0}, {"name": "c", "lower": 0},
                    {"name": "d", "lower": 0}],
      "equations": [
        {"name": "lin", "type": "=G=", "rhs": 1, "linear": [["a", 1], ["c", 1]]},
        {"name": "ex", "type": "=L=", "rhs": 5, "linear": [["a", 1]], "nonlinear": ["exp", "c"]},
        {"name": "prod", "type": "=G=", "rhs": 1, "nonlinear": ["mul", "d", "a"]}]})");
    ASSERT_EQ(host.ready(), 0) << host.dump();
    VR_context *vc = host.link()->solver;
    const VRCB *cb = host.link()->callback;
    ASSERT_NE(cb, nullptr);
    const VRMOD *m = vc->model;
    EXPECT_EQ(cb->evalObj, 1);
    EXPECT_EQ((std::vector<int>(cb->objGradIndexVars, cb->objGradIndexVars + cb->nV)), (std::vector<int>{1, 3}));
    EXPECT_EQ((std::vector<int>(cb->indexCons, cb->indexCons + cb->nC)), (std::vector<int>{1, 2}));
    std::vector<std::pair<int, int>> jac;
    for (int64_t k = 0; k < cb->nnzJ; ++k)
        jac.push_back({m->jac_entry_cons[cb->jacEntryPos[k]], m->jac_entry_vars[cb->jacEntryPos[k]]});
    EXPECT_EQ(jac, (std::vector<std::pair<int, int>>{{1, 2}, {2, 0}, {2, 3}}));
    // The row's linear term stays linear structure beside its callback entry.
    EXPECT_EQ(linearTerms(vc),
              (std::vector<std::pair<int, std::pair<int, double>>>{{0, {0, 1.0}}, {0, {2, 1.0}}, {1, {0, 1.0}}}));

    const int64_t nnzH = tmdHessLagNz64(host.model);
    std::vector<int> first(static_cast<std::size_t>(nnzH)), second(static_cast<std::size_t>(nnzH));
    ASSERT_EQ(tmdHessLagStruct(host.model, first.data(), second.data()), 0);
    ASSERT_EQ(cb->nnzH, nnzH);
    for (int64_t k = 0; k < nnzH; ++k) {
        const int64_t pos = cb->hessPos[k];
        const std::size_t u = static_cast<std::size_t>(k);
        EXPECT_EQ(m->hess_entry_vars1[pos], std::min(first[u], second[u])) << k;
        EXPECT_EQ(m->hess_entry_vars2[pos], std::max(first[u], second[u])) << k;
    }
    EXPECT_EQ(nnzH, 6) << "the stand-in pairs the variables of each expression, diagonals included";
}

TEST_F(Transfer, UnsupportedFeaturesAreCapabilityErrors)
{
    struct Case {
        const char *what;
        std::string json;
        const char *line;
    };
    const std::string vars = R"("variables": [{"name": "x", "lower": 0, "upper": 1}])";
    const Case cases[] = {
        {"variable type", R"({"type": 1, "variables": [{"name": "x", "type": 7}]})",
         "*** CAPABILITY ERROR: Variable type unknown not supported"},
        {"equation type",
         "{\"type\": 1, " + vars + R"(, "equations": [{"name": "c", "type": 9, "linear": [["x", 1]]}]})",
         "*** CAPABILITY ERROR: Equation type =?= not supported"},
        {"unmatched =N=",
         "{\"type\": 1, " + vars + R"(, "equations": [{"name": "c", "type": "=N=", "linear": [["x", 1]]}]})",
         "*** CAPABILITY ERROR: Equation type =N= only supported for complementarity constraints"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        Host host(c.json);
        EXPECT_EQ(host.ready(), 1);
        EXPECT_TRUE(host.logHas(c.line)) << host.dump();
        EXPECT_EQ(host.link()->solver, nullptr);
    }
}

TEST_F(Transfer, QMatrixLargerThanTheHostsMaximumIsADataError)
{
    // The Q arrays are sized by the largest count the host reports; a row
    // whose matrix is larger would be read past them.
    Host host(R"({"type": 1, "objective": {"linear": [["x", 1]]},
      "variables": [{"name": "x", "lower": 0}, {"name": "y", "lower": 0}],
      "equations": [{"name": "q", "type": "=L=", "rhs": 4, "quadratic": [["x", "x", 1], ["y", "y", 1]]}]})");
    standinModelMisreportMaxQ(host.model, -1);
    EXPECT_EQ(host.ready(), 1);
    EXPECT_TRUE(host.logHas("*** DATA ERROR: Q matrix of constraint 0 larger than reported")) << host.dump();
}

TEST_F(Transfer, MissingHessianFormsFallBackToBfgs)
{
    for (const char *forms : {R"("vector": false, "full": false)", R"("vector": true, "full": false)",
                              R"("vector": false, "full": true)"}) {
        SCOPED_TRACE(forms);
        const std::string json = std::string(R"({"type": 1, "hessian": {)") + forms + R"(},
        "objective": {"nonlinear": ["exp", "x"]}, "variables": [{"name": "x", "lower": 0}]})";
        Host host(json);
        ASSERT_EQ(host.ready(), 0) << host.dump();
        EXPECT_EQ(host.countLines("--- Hessian-vector product not available. Using BFGS."), 1);
        int hessopt = 0;
        ASSERT_EQ(VR_get_int_param(host.link()->solver, VR_PARAM_HESSOPT, &hessopt), 0);
        EXPECT_EQ(hessopt, VR_HESSOPT_BFGS);
        EXPECT_EQ(host.link()->useFullHessian, 0);
        EXPECT_EQ(host.link()->useHessVecProducts, 0);
        int64_t nnzH = -1;
        ASSERT_EQ(VR_get_cb_hessian_nnz(host.link()->solver, host.link()->callback, &nnzH), 0);
        EXPECT_EQ(nnzH, 0) << "no Hessian callback";
        EXPECT_EQ(tcfGetIntStr(host.link()->options, "hessopt"), VR_HESSOPT_BFGS);
    }
}

TEST_F(Transfer, LinearModelsRegisterNoCallback)
{
    Host host;
    ASSERT_EQ(host.ready(), 0) << host.dump();
    EXPECT_EQ(host.link()->callback, nullptr);
    int value = -1;
    ASSERT_EQ(VR_get_int_param(host.link()->solver, VR_PARAM_CONCURRENT_EVALS, &value), 0);
    EXPECT_EQ(value, VR_CONCURRENT_EVALS_NO);
    ASSERT_EQ(VR_get_int_param(host.link()->solver, VR_PARAM_HESSIAN_NO_F, &value), 0);
    EXPECT_EQ(value, VR_HESSIAN_NO_F_ALLOW);
}

// A model of type 6 with one matched row of each bound case of its
// variable: free, upper only, lower only and boxed.
std::string complementarityModel(const std::string &extraVar = "", const std::string &extraRow = "")
{
    return R"({"type": 6, "objective": {"linear": [["a", 1]]},
      "variables": [{"name": "a"}, {"name": "b", "upper": 3}, {"name": "c", "lower": 1},
                    {"name": "d", "lower": 0, "upper": 10})" +
           extraVar + R"(],
      "equations": [
        {"name": "fa", "type": "=N=", "rhs": 1, "match": "a", "linear": [["b", 1]]},
        {"name": "fb", "type": "=N=", "rhs": 2, "match": "b", "linear": [["c", 1]]},
        {"name": "fc", "type": "=N=", "rhs": 3, "match": "c", "linear": [["d", 1]]},
        {"name": "fd", "type": "=N=", "rhs": 4, "match": "d", "linear": [["a", 1]]},
        {"name": "plain", "type": "=G=", "rhs": 0, "linear": [["a", 1]]})" +
           extraRow + "]}";
}

TEST_F(Transfer, ComplementarityRowsBecomeSlacksRowsAndPairs)
{
    Host host(complementarityModel());
    ASSERT_EQ(host.ready(), 0) << host.dump();
    VR_context *vc = host.link()->solver;
    int n = 0, m = 0, pairs = 0;
    ASSERT_EQ(VR_get_number_vars(vc, &n), 0);
    ASSERT_EQ(VR_get_number_cons(vc, &m), 0);
    ASSERT_EQ(VR_get_number_compcons(vc, &pairs), 0);
    // Free: nothing; upper only and lower only: 2 slacks, 1 row, 1 pair
    // each; boxed: 4 slacks, 2 rows, 2 pairs.
    EXPECT_EQ(n, 4 + 2 + 2 + 4);
    EXPECT_EQ(m, 5 + 1 + 1 + 2);
    EXPECT_EQ(pairs, 4);
    // Every matched row is an equality at its right-hand side; the new rows
    // tie the variable to its bounds, in the order of the rows.
    double clo[9], cup[9];
    ASSERT_EQ(VR_get_con_lobnds_all(vc, clo), 0);
    ASSERT_EQ(VR_get_con_upbnds_all(vc, cup), 0);
    const std::vector<double> eq = {1, 2, 3, 4};
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(clo[i], eq[static_cast<std::size_t>(i)]) << i;
        EXPECT_EQ(cup[i], eq[static_cast<std::size_t>(i)]) << i;
    }
    EXPECT_EQ(clo[4], 0.0);
    EXPECT_EQ(cup[4], DBL_MAX);
    const std::vector<double> tied = {3, 1, 0, 10};  // b <= 3, c >= 1, d in [0, 10]
    for (int i = 5; i < 9; ++i) {
        EXPECT_EQ(clo[i], tied[static_cast<std::size_t>(i - 5)]) << i;
        EXPECT_EQ(cup[i], tied[static_cast<std::size_t>(i - 5)]) << i;
    }
    double slo[12];
    ASSERT_EQ(VR_get_var_lobnds_all(vc, slo), 0);
    for (int j = 4; j < 12; ++j) EXPECT_EQ(slo[j], 0.0) << j;

    // Slack terms: +w0 for upper only, -w0 for lower only, +w0 - w3 boxed;
    // the new rows hold x_j and one slack.
    using T = std::pair<int, std::pair<int, double>>;
    const auto terms = linearTerms(vc);
    const std::vector<T> expected = {{0, {1, 1.0}},  {1, {2, 1.0}},  {2, {3, 1.0}},  {3, {0, 1.0}},
                                     {4, {0, 1.0}},  {1, {4, 1.0}},  {5, {1, 1.0}},  {5, {5, 1.0}},
                                     {2, {6, -1.0}}, {6, {2, 1.0}},  {6, {7, -1.0}}, {3, {8, 1.0}},
                                     {3, {11, -1.0}}, {7, {3, 1.0}}, {7, {9, -1.0}}, {8, {3, 1.0}},
                                     {8, {10, 1.0}}};
    EXPECT_EQ(terms, expected);
    // The pairs: (w0, w1) for the one-sided cases, (w0, w2) and (w1, w3)
    // for the boxed one.
    std::vector<std::pair<int, int>> pairList;
    for (int k = 0; k < pairs; ++k) pairList.push_back({vc->ccon_index1[k], vc->ccon_index2[k]});
    EXPECT_EQ(pairList, (std::vector<std::pair<int, int>>{{4, 5}, {6, 7}, {8, 10}, {9, 11}}));
}

TEST_F(Transfer, ComplementarityCountsOfSimpleCases)
{
    struct Case {
        const char *what;
        std::string rows;
        int vars, cons, pairs;
    };
    // Variables: a free, b <= 3, e <= 7; rows are added after the host's.
    const std::string up = R"("type": "=N=", "rhs": 0, "linear": [["a", 1]])";
    const Case cases[] = {
        {"only a free match", R"({"name": "r", "match": "a", )" + up + "}", 3, 1, 0},
        {"matches -1 and -2 are skipped",
         R"({"name": "r", "type": "=G=", "rhs": 0, "match": -1, "linear": [["a", 1]]},
            {"name": "s", "type": "=G=", "rhs": 0, "match": -2, "linear": [["b", 1]]})",
         3, 2, 0},
        {"two upper-only matches",
         R"({"name": "r", "match": "b", )" + up + R"(}, {"name": "s", "match": "e", )" + up + "}", 3 + 4, 2 + 2, 2},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        Host host(R"({"type": 6, "objective": {"linear": [["a", 1]]},
          "variables": [{"name": "a"}, {"name": "b", "upper": 3}, {"name": "e", "upper": 7}],
          "equations": [)" +
                  c.rows + "]}");
        ASSERT_EQ(host.ready(), 0) << host.dump();
        VR_context *vc = host.link()->solver;
        int n = 0, m = 0, pairs = -1;
        ASSERT_EQ(VR_get_number_vars(vc, &n), 0);
        ASSERT_EQ(VR_get_number_cons(vc, &m), 0);
        ASSERT_EQ(VR_get_number_compcons(vc, &pairs), 0);
        EXPECT_EQ(n, c.vars);
        EXPECT_EQ(m, c.cons);
        EXPECT_EQ(pairs, c.pairs);
    }
    // A match below -2 is a data error.
    Host host(
        R"({"type": 6, "objective": {"linear": [["a", 1]]}, "variables": [{"name": "a"}, {"name": "b", "upper": 3}],
      "equations": [{"name": "r", "match": "b", "type": "=N=", "rhs": 0, "linear": [["a", 1]]},
                    {"name": "s", "match": -3, "type": "=G=", "rhs": 0, "linear": [["a", 1]]}]})");
    EXPECT_EQ(host.ready(), 1);
    EXPECT_TRUE(host.logHas("*** DATA ERROR: equation match info invalid")) << host.dump();
    EXPECT_EQ(standinModelStat(host.model), 13);
    // So is a match past the last of the two columns: it names no variable,
    // so no bound of one may be blamed.
    for (int j : {2, 3, 1000000}) {
        SCOPED_TRACE(j);
        Host past(
            R"({"type": 6, "objective": {"linear": [["a", 1]]}, "variables": [{"name": "a"}, {"name": "b", "upper": 3}],
          "equations": [{"name": "r", "match": "b", "type": "=N=", "rhs": 0, "linear": [["a", 1]]},
                        {"name": "s", "match": )" +
            std::to_string(j) + R"(, "type": "=N=", "rhs": 0, "linear": [["a", 1]]}]})");
        EXPECT_EQ(past.ready(), 1);
        EXPECT_TRUE(past.logHas("*** DATA ERROR: equation match info invalid")) << past.dump();
        EXPECT_FALSE(past.logHas("invalid lower or upper variable bound")) << past.dump();
        EXPECT_EQ(standinModelStat(past.model), 13);
    }
}

TEST_F(Transfer, ComplementarityDataErrors)
{
    struct Case {
        const char *what;
        std::string json;
        const char *line;
    };
    const Case cases[] = {
        {"fixed variable",
         complementarityModel(R"(, {"name": "e", "lower": 2, "upper": 2})",
                              R"(, {"name": "fe", "type": "=N=", "rhs": 0, "match": "e", "linear": [["a", 1]]})"),
         "*** DATA ERROR: complementarity constraints with fixed variable should already have been removed"},
        {"lower bound at plus infinity",
         complementarityModel(R"(, {"name": "e", "lower": 1.7976931348623157e308})",
                              R"(, {"name": "fe", "type": "=N=", "rhs": 0, "match": "e", "linear": [["a", 1]]})"),
         "*** DATA ERROR: invalid lower or upper variable bound: 1.79769e+308 <= x[4] <= 1.79769e+308"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        Host host(c.json);
        EXPECT_EQ(host.ready(), 1);
        EXPECT_TRUE(host.logHas(c.line)) << host.dump();
    }
}

// min x^2 + y subject to xy >= 1 over x, y >= 0.5: y = 1/x and
// 2x = 1/x^2 give x = 2^(-1/3), y = 2^(1/3) and 3 * 2^(-2/3). The objective
// has one nonlinear entry, the row two; the host may misreport the counts.
const char *const kNonlinearRow = R"({"type": 1,
  "objective": {"nonlinear": ["sqr", "x"], "linear": [["y", 1]]},
  "variables": [{"name": "x", "lower": 0.5, "level": 2}, {"name": "y", "lower": 0.5, "level": 2}],
  "equations": [{"name": "prod", "type": "=G=", "rhs": 1, "nonlinear": ["mul", "x", "y"]}]})";

enum class Miscount { Row, Total, Objective };

void misreport(void *model, Miscount what, int by)
{
    if (what == Miscount::Row) standinModelMisreport(model, 0, by);
    if (what == Miscount::Total) standinModelMisreportTotal(model, by);
    if (what == Miscount::Objective) standinModelMisreportObjective(model, by);
}

TEST_F(Transfer, NonlinearCountsThatDoNotFitAreADataErrorAtSetUp)
{
    struct Case {
        Miscount what;
        int by;
        const char *line;
    };
    const Case cases[] = {
        {Miscount::Row, -1, "*** DATA ERROR: nonlinear entries of row 0 exceed the reported counts"},
        {Miscount::Total, -1, "*** DATA ERROR: nonlinear entries of row 0 exceed the reported counts"},
        {Miscount::Objective, -1, "*** DATA ERROR: objective has more nonlinear entries than the 0 reported"},
        // More objective entries than variables: no valid list exists (the
        // solver takes each variable once).
        {Miscount::Objective, 2, "*** DATA ERROR: objective reports 3 nonlinear entries for 2 variables"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.line);
        Host host(kNonlinearRow);
        misreport(host.model, c.what, c.by);
        EXPECT_EQ(host.ready(), 1);
        EXPECT_TRUE(host.logHas(c.line)) << host.dump();
        EXPECT_EQ(standinModelStat(host.model), 13);
        EXPECT_EQ(standinModelSolveStat(host.model), 13);
    }
}

TEST_F(Transfer, FewerNonlinearEntriesThanReportedLeaveValidPairsAtZero)
{
    // The surplus position of each list holds a valid pair whose value
    // stays 0, and the solve still reaches the optimum.
    for (const Miscount what : {Miscount::Row, Miscount::Total, Miscount::Objective}) {
        SCOPED_TRACE(static_cast<int>(what));
        Host host(kNonlinearRow);
        misreport(host.model, what, 1);
        ASSERT_EQ(host.ready(), 0) << host.dump();
        VR_context *vc = host.link()->solver;
        int64_t nnzJ = 0;
        int nnzG = 0;
        ASSERT_EQ(VR_get_cb_jacobian_nnz(vc, host.link()->callback, &nnzJ), 0);
        ASSERT_EQ(VR_get_cb_objgrad_nnz(vc, host.link()->callback, &nnzG), 0);
        EXPECT_EQ(nnzJ, what == Miscount::Objective ? 2 : 3);
        EXPECT_EQ(nnzG, what == Miscount::Objective ? 2 : 1);
        EXPECT_EQ(host.solve(), 0) << host.dump();
        EXPECT_EQ(standinModelStat(host.model), 2);
        EXPECT_NEAR(standinModelHeadTail(host.model, 5), 3 * std::pow(2.0, -2.0 / 3), 1e-6);
        EXPECT_NEAR(tmdGetVarLOne(host.model, 0), std::pow(2.0, -1.0 / 3), 1e-5);
    }
}

TEST_F(Transfer, HostMiscountingAfterTheSetUpGetsACallbackError)
{
    // Counts that change after the set-up would make the gradient callback
    // write past the solver's arrays, which the registered patterns size:
    // it answers a callback error instead. The failed solve leaves the
    // solver refusing its getters, so the statistics step reports a solver
    // error, whose statuses are those of the callback error.
    for (const auto &[what, by] : {std::pair{Miscount::Row, -1}, std::pair{Miscount::Total, -1},
                                   std::pair{Miscount::Total, 1}, std::pair{Miscount::Objective, 1}}) {
        SCOPED_TRACE(std::to_string(static_cast<int>(what)) + " by " + std::to_string(by));
        Host host(kNonlinearRow);
        ASSERT_EQ(host.ready(), 0) << host.dump();
        misreport(host.model, what, by);
        EXPECT_EQ(host.solve(), 1) << host.dump();
        EXPECT_TRUE(host.logHas("ERROR: User routine for grad_callback returned -500.")) << host.dump();
        EXPECT_EQ(standinModelSolveStat(host.model), 10);
        EXPECT_EQ(standinModelStat(host.model), 13);
    }
}

}  // namespace
