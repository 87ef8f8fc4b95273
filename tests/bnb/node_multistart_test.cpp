// The branch and bound with ms_enable yes: every node relaxation runs as a
// multistart on the threads the split gives it (the machine keeps one), so
// a non-convex relaxation whose local descent stops in the wrong valley
// still reaches the global optimum; the banner names the larger thread
// count; the root's first relaxation prints one row per planned solve; and
// repeated runs at a fixed thread count give the same search and rows.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "common/captured_text.h"
#include "common/instance_fixture.h"
#include "mip/support/minlp_fixtures.h"
#include "vorano.h"

namespace {

using vrtest::MinlpFixture;

struct IntOption {
    int id;
    int value;
};

constexpr int kPlannedSolves = 8;

struct Search {
    int rc = 0;
    double objective = NAN;
    std::vector<double> x;
    int nodes = -1;
    // The bits of every point the node callback saw, in order.
    std::vector<std::vector<uint64_t>> points;
    // The node callback asks to stop the search at this call (1 the first;
    // 0 never).
    size_t stopAt = 0;
    std::string text;
    int n = 0;

    bool sameSearch(const Search &o) const
    {
        return rc == o.rc && std::memcmp(&objective, &o.objective, sizeof objective) == 0 && x == o.x &&
               nodes == o.nodes && points == o.points;
    }
};

int record(VR_context *, const double *x, const double *, void *user)
{
    auto *r = static_cast<Search *>(user);
    std::vector<uint64_t> bits;
    for (int j = 0; x != nullptr && j < r->n; ++j) {
        uint64_t b = 0;
        std::memcpy(&b, &x[j], sizeof b);
        bits.push_back(b);
    }
    r->points.push_back(std::move(bits));
    return r->points.size() == r->stopAt ? VR_RC_USER_TERMINATION : 0;
}

// minlp_min_sine with ms_enable yes, 8 solves per relaxation (all of them:
// the rule-based stop, the default, could end a multistart earlier) and
// the options given; the node callback asks to stop at call stopAt.
Search solve(const std::vector<IntOption> &options, size_t stopAt = 0)
{
    const MinlpFixture &f = vrtest::minlpFixture("minlp_min_sine");
    vrtest::Captured out;
    VR_context *vc = vrtest::newCapturedInstance(&out);
    vrtest::NlpBinding b;
    Search r;
    r.n = f.p.n;
    r.stopAt = stopAt;
    EXPECT_EQ(vrtest::loadMinlp(vc, b, f), 0);
    EXPECT_EQ(VR_set_int_param(vc, VR_PARAM_OUTLEV, VR_OUTLEV_SUMMARY), 0);
    EXPECT_EQ(VR_set_int_param(vc, VR_PARAM_MIP_METHOD, VR_MIP_METHOD_BB), 0);
    EXPECT_EQ(VR_set_int_param(vc, VR_PARAM_MULTISTART, VR_MULTISTART_YES), 0);
    EXPECT_EQ(VR_set_int_param(vc, VR_PARAM_MSMAXSOLVES, kPlannedSolves), 0);
    EXPECT_EQ(VR_set_int_param(vc, VR_PARAM_MSTERMINATE, VR_MSTERMINATE_MAXSOLVES), 0);
    for (const IntOption &o : options) EXPECT_EQ(VR_set_int_param(vc, o.id, o.value), 0);
    EXPECT_EQ(VR_set_mip_node_callback(vc, record, &r), 0);
    r.rc = VR_solve(vc);
    r.x.assign(static_cast<size_t>(f.p.n), NAN);
    VR_get_obj_value(vc, &r.objective);
    VR_get_var_primal_values_all(vc, r.x.data());
    VR_get_mip_number_nodes(vc, &r.nodes);
    VR_free(&vc);
    r.text = out.text;
    return r;
}

bool has(const std::string &text, const std::string &part) { return text.find(part) != std::string::npos; }

// The rows of the root's first relaxation (between the dashes under the
// heading and the blank line before "Tree search"), without the time
// column: the first 56 characters of each.
std::vector<std::string> rootRows(const std::string &text)
{
    std::vector<std::string> rows;
    const size_t section = text.find("Root node relaxation\n");
    if (section == std::string::npos) return rows;
    size_t at = text.find(" ----      ---------", section);
    if (at == std::string::npos) return rows;
    at = text.find('\n', at) + 1;
    while (at < text.size() && text[at] != '\n') {
        const size_t end = text.find('\n', at);
        rows.push_back(text.substr(at, std::min<size_t>(56, end - at)));
        at = end + 1;
    }
    return rows;
}

// min x1^2 - 3.2 x1 + 4 sin x0 with x0 + x1 <= 6: at x1 = 1 the sine's
// least value -1 at x0 = 3 pi / 2 gives -2.2 - 4 = -6.2 (worked out beside
// the fixture); a descent from the start x0 = 1 runs to x0 = 0 instead.
// Thread counts: with mip_numthreads unset the machine runs one thread and
// the node multistarts ms_numthreads, else numthreads; mip_numthreads set
// gives the machine that many and the multistarts one. The banner names
// the larger.
TEST(NodeMultistart, ReachesTheGlobalOptimumAndTheBannerNamesTheThreads)
{
    const struct {
        std::vector<IntOption> options;
        const char *banner;
    } cases[] = {
        {{{VR_PARAM_MS_NUMTHREADS, 3}}, "Vorano using Branch and Bound method with 3 threads.\n"},
        {{{VR_PARAM_MS_NUMTHREADS, 1}}, "Vorano using Branch and Bound method with 1 thread.\n"},
        {{{VR_PARAM_NUMTHREADS, 2}}, "Vorano using Branch and Bound method with 2 threads.\n"},
        {{{VR_PARAM_MS_NUMTHREADS, 4}, {VR_PARAM_NUMTHREADS, 2}},
         "Vorano using Branch and Bound method with 4 threads.\n"},
        {{{VR_PARAM_MIP_NUMTHREADS, 2}, {VR_PARAM_MS_NUMTHREADS, 4}},
         "Vorano using Branch and Bound method with 2 threads.\n"},
    };
    const MinlpFixture &f = vrtest::minlpFixture("minlp_min_sine");
    ASSERT_TRUE(f.p.f);
    for (const auto &c : cases) {
        SCOPED_TRACE(c.banner);
        const Search r = solve(c.options);
        EXPECT_EQ(r.rc, 0) << r.text;
        EXPECT_NEAR(r.objective, -6.2, 1e-6) << r.text;
        EXPECT_NEAR(r.x[0], 3 * M_PI / 2, 1e-4);
        EXPECT_EQ(r.x[1], 1.0);
        EXPECT_TRUE(has(r.text, c.banner)) << r.text;
        const vrtest::MinlpPointCheck check = vrtest::checkMinlpPoint(f, r.x);
        EXPECT_LT(check.violation, 1e-6);
        EXPECT_LT(check.integrality, 1e-9);
        // One row per planned solve of the root's multistart.
        EXPECT_EQ(rootRows(r.text).size(), static_cast<size_t>(kPlannedSolves)) << r.text;
    }
}

// Without the heuristics, only relaxations find points: the incumbent is a
// feasible local solution of a node multistart, tagged MS in the table.
TEST(NodeMultistart, LocalSolutionsOfTheMultistartJoinTheSearch)
{
    const Search r = solve({{VR_PARAM_MS_NUMTHREADS, 2},
                            {VR_PARAM_MIP_ROUNDING, VR_MIP_ROUND_NONE},
                            {VR_PARAM_MIP_HEUR_FEASPUMP, VR_MIP_HEUR_FEASPUMP_OFF},
                            {VR_PARAM_MIP_HEUR_LOCALSEARCH, VR_MIP_HEUR_LOCALSEARCH_OFF},
                            {VR_PARAM_MIP_HEUR_MPEC, VR_MIP_HEUR_MPEC_OFF}});
    EXPECT_EQ(r.rc, 0) << r.text;
    EXPECT_NEAR(r.objective, -6.2, 1e-6) << r.text;
    EXPECT_TRUE(has(r.text, "     -6.20000   MS ")) << r.text;
}

// The multistart's solves end in any order on their threads; the search,
// the answer and the root's rows (times aside) must not depend on it. With
// the rule-based stop as well, which the population decides.
TEST(NodeMultistart, RepeatsAtAFixedThreadCountGiveTheSameSearchAndRows)
{
    for (const int terminate : {VR_MSTERMINATE_MAXSOLVES, VR_MSTERMINATE_RULEBASED}) {
        SCOPED_TRACE(terminate);
        const std::vector<IntOption> options = {{VR_PARAM_MS_NUMTHREADS, 3}, {VR_PARAM_MSTERMINATE, terminate}};
        const Search first = solve(options);
        EXPECT_EQ(first.rc, 0) << first.text;
        EXPECT_FALSE(first.points.empty());
        const std::vector<std::string> rows = rootRows(first.text);
        EXPECT_FALSE(rows.empty()) << first.text;
        for (int k = 1; k < 8; ++k) {
            SCOPED_TRACE(k);
            const Search again = solve(options);
            EXPECT_TRUE(again.sameSearch(first));
            EXPECT_EQ(rootRows(again.text), rows) << again.text;
        }
    }
}

// The node callback's request to stop, at the first clock advance (before
// the root is solved) or later (while the root's multistart or its
// children run), ends the search as stopped by the user.
TEST(NodeMultistart, AStopRequestEndsTheSearchAsStoppedByTheUser)
{
    for (const size_t call : {1, 2, 3}) {
        SCOPED_TRACE(call);
        const Search r = solve({{VR_PARAM_MS_NUMTHREADS, 2}}, call);
        EXPECT_EQ(r.rc, VR_RC_USER_TERMINATION) << r.text;
        EXPECT_TRUE(has(r.text, "EXIT: Termination by user.\n")) << r.text;
        EXPECT_EQ(r.points.size(), call);
    }
}

}  // namespace
