// Diving tasks in a whole search through VR_solve: under
// mip_heuristic_strategy advanced the automatic mip_heuristic_diving turns
// every diver on; at the root the relaxation, vector-length and coefficient
// divers run (the guided one needs a best solution, the line search never
// runs at the root), the final report prints the five diving lines, the
// search still reaches the optimum of the dynamic program, and a run
// repeated at the same thread count gives the same result and figures.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <regex>
#include <string>
#include <vector>

#include "common/captured_text.h"
#include "common/instance_fixture.h"
#include "vorano.h"

namespace {

// Binaries x_0 .. x_29 with weights 3 + (7 j mod 11) and values 2 + (5 j mod
// 13), maximise the value within a capacity of 60.
struct Item {
    double value, weight;
};

std::vector<Item> items()
{
    std::vector<Item> v;
    for (int j = 0; j < 30; ++j) v.push_back({2.0 + (5 * j) % 13, 3.0 + (7 * j) % 11});
    return v;
}
constexpr double kCapacity = 60;

double optimum()
{
    std::vector<double> best(static_cast<size_t>(kCapacity) + 1, 0.0);
    for (const Item &it : items())
        for (auto r = static_cast<size_t>(kCapacity); r >= static_cast<size_t>(it.weight); --r)
            best[r] = std::max(best[r], best[r - static_cast<size_t>(it.weight)] + it.value);
    return best.back();
}

struct TreeRun {
    int rc = -1;
    double objective = NAN;
    int nodes = -1;
    std::vector<double> x;
    std::string text;
    // "label = calls / successes" of every heuristic line, times left out.
    std::vector<std::string> heuristics;
    // The origin tags of the new incumbents, in the order of the rows.
    std::vector<std::string> tags;
};

TreeRun solve(int threads)
{
    vrtest::Captured out;
    VR_context *vc = vrtest::newCapturedInstance(&out);
    const std::vector<Item> it = items();
    const int n = static_cast<int>(it.size());
    EXPECT_EQ(VR_add_vars(vc, n, nullptr), 0);
    EXPECT_EQ(VR_add_cons(vc, 1, nullptr), 0);
    EXPECT_EQ(VR_set_con_upbnd(vc, 0, kCapacity), 0);
    for (int j = 0; j < n; ++j) {
        EXPECT_EQ(VR_set_var_type(vc, j, 2), 0);
        EXPECT_EQ(VR_add_obj_linear_term(vc, j, it[static_cast<size_t>(j)].value), 0);
        EXPECT_EQ(VR_add_con_linear_term(vc, 0, j, it[static_cast<size_t>(j)].weight), 0);
    }
    EXPECT_EQ(VR_set_obj_goal(vc, VR_OBJGOAL_MAXIMIZE), 0);
    EXPECT_EQ(VR_set_int_param(vc, VR_PARAM_MIP_METHOD, VR_MIP_METHOD_BB), 0);
    EXPECT_EQ(VR_set_int_param(vc, VR_PARAM_MIP_HEUR_STRATEGY, VR_MIP_HEUR_STRATEGY_ADVANCED), 0);
    EXPECT_EQ(VR_set_int_param(vc, VR_PARAM_MIP_NUMTHREADS, threads), 0);
    // Without cut rounds, which close this knapsack at the root before any
    // diver has run.
    EXPECT_EQ(VR_set_int_param_by_name(vc, "mip_cut_strategy", 0), 0);
    TreeRun r;
    r.rc = VR_solve(vc);
    r.x.assign(static_cast<size_t>(n), NAN);
    int status = 0;
    VR_get_solution(vc, &status, &r.objective, r.x.data(), nullptr);
    VR_get_mip_number_nodes(vc, &r.nodes);
    r.text = out.text;
    VR_free(&vc);
    static const std::regex line("\n([A-Za-z ]+heuristic) +=  ([0-9]+) / ([0-9]+) / ");
    for (std::sregex_iterator m(r.text.begin(), r.text.end(), line), end; m != end; ++m)
        r.heuristics.push_back((*m)[1].str() + " = " + (*m)[2].str() + " / " + (*m)[3].str());
    static const std::regex row("\n +[0-9]+ +[0-9]+ +[-0-9.e+]+ ([A-Z]{2,4}) ");
    for (std::sregex_iterator m(r.text.begin(), r.text.end(), row), end; m != end; ++m) r.tags.push_back((*m)[1].str());
    return r;
}

long long calls(const TreeRun &r, const std::string &label)
{
    for (const std::string &h : r.heuristics)
        if (h.rfind(label + " = ", 0) == 0) return std::stoll(h.substr(label.size() + 3));
    return -1;
}

TEST(DiveTree, DivingTasksRunInTheSearchAndRepeatExactly)
{
    const double best = optimum();
    for (int threads : {1, 3}) {
        SCOPED_TRACE(threads);
        const TreeRun first = solve(threads);
        ASSERT_EQ(first.rc, 0) << first.text;
        EXPECT_NEAR(first.objective, best, 1e-6) << first.text;
        // Each line is printed under its bit of the automatic value 31.
        for (const char *label : {"Fractional diving heuristic", "Vectorlength diving heuristic",
                                  "Coefficient diving heuristic", "Guided diving heuristic",
                                  "Line search diving heuristic"})
            EXPECT_GE(calls(first, label), 0) << label << "\n" << first.text;
        // The root starts the three divers that need no point.
        EXPECT_GE(calls(first, "Fractional diving heuristic"), 1) << first.text;
        EXPECT_GE(calls(first, "Vectorlength diving heuristic"), 1) << first.text;
        EXPECT_GE(calls(first, "Coefficient diving heuristic"), 1) << first.text;
        EXPECT_EQ(calls(first, "Line search diving heuristic"), 0) << first.text;
        // Some diving task's point became an incumbent: the search judged it
        // feasible for the user's problem.
        EXPECT_TRUE(std::any_of(first.tags.begin(), first.tags.end(), [](const std::string &t) {
            return t == "FDIV" || t == "VDIV" || t == "CDIV" || t == "GDIV" || t == "LDIV";
        })) << first.text;

        const TreeRun again = solve(threads);
        EXPECT_EQ(again.rc, first.rc);
        EXPECT_EQ(again.objective, first.objective);
        EXPECT_EQ(again.x, first.x);
        EXPECT_EQ(again.nodes, first.nodes);
        EXPECT_EQ(again.heuristics, first.heuristics);
        EXPECT_EQ(again.tags, first.tags);
    }
}

}  // namespace
