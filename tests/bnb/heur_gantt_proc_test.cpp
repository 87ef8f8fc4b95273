// Where the heuristic tasks stand in the Gantt chart file of a branch and
// bound through VR_solve (mip_debug all writes vdbg_mip_gantt_tasks.csv in
// the working directory; a program of its own, as the test moves into a
// fresh folder). A heuristic task is named after the node task that added
// it, so each row leads to its father's row: the pump must stand at the
// root or under a node task whose position is a multiple of 503, MPEC at
// the root or a multiple of 53, the node's local search at the root only;
// each hangs under its father's task node and starts in a later time
// stamp. The
// initial task starts four local searches, and the root adds the pump,
// MPEC and a local search.
#include <gtest/gtest.h>
#include <unistd.h>

#include <array>
#include <climits>
#include <cstdlib>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "common/captured_text.h"
#include "common/generic_problem.h"
#include "common/instance_fixture.h"
#include "mip/support/minlp_fixtures.h"
#include "vorano.h"

namespace {

// Eight binaries pulled towards targets near one half, and a row that
// keeps the all-zero point out: relaxations away from the leaves are
// fractional and the bound only grows by the fixed terms, so the tree has
// some hundred node tasks. Optimum (by hand): each y_i at the side of its
// target, the row already met by the four targets above one half.
vrtest::MinlpFixture pulledBinaries()
{
    constexpr std::array<double, 8> kTarget = {0.42, 0.58, 0.45, 0.55, 0.47, 0.53, 0.44, 0.56};
    double optimum = 0.0;
    for (double t : kTarget) optimum += t < 0.5 ? t * t : (1.0 - t) * (1.0 - t);
    vrtest::MinlpFixture f;
    f.p = vrtest::genericProblem(
        "pulled_binaries", 8, 1, std::vector<double>(8, 0.5), std::vector<double>(8, 0.0), std::vector<double>(8, 1.0),
        {1.0}, {vrtest::kNlpInf}, optimum,
        [kTarget](const auto *x) {
            auto s = (x[0] - kTarget[0]) * (x[0] - kTarget[0]);
            for (int j = 1; j < 8; ++j) s = s + (x[j] - kTarget[j]) * (x[j] - kTarget[j]);
            return s;
        },
        [](const auto *x, auto *c) {
            c[0] = x[0];
            for (int j = 1; j < 8; ++j) c[0] = c[0] + x[j];
        });
    f.types.assign(8, vrtest::kBinaryVar);
    return f;
}

// NODE_ID and FATHER_NODE_ID name task nodes: a task's and its father's.
struct Row {
    std::string task, node, father;
    long long position = -1, timeStamp = -1;
};

// The task file's rows by position; the header is checked.
std::vector<Row> readTasks(const std::string &file)
{
    std::vector<Row> rows;
    std::ifstream in(file);
    std::string line;
    std::getline(in, line);
    EXPECT_EQ(line, "TASK;POSITION;START;END;THREAD;TIME_STAMP;TARGETED_TIME_STAMP;NODE_ID;FATHER_NODE_ID;EXTRA");
    while (std::getline(in, line)) {
        std::vector<std::string> f;
        std::istringstream fields(line);
        for (std::string x; f.size() < 9 && std::getline(fields, x, ';');) f.push_back(x);
        if (f.size() < 8) {
            ADD_FAILURE() << "short row: " << line;
            continue;
        }
        Row r;
        r.task = f[0];
        r.position = std::atoll(f[1].c_str());
        r.timeStamp = std::atoll(f[5].c_str());
        r.node = f[7];
        r.father = f.size() > 8 ? f[8] : "";
        rows.push_back(r);
    }
    return rows;
}

// A heuristic kind by the part its tasks add to their father's name, and
// the positions a father may have: the root, or a multiple of `every`
// (0: the root only).
struct Placement {
    const char *suffix;
    long long every;
};

constexpr Placement kPlacements[] = {
    {"_feaspump", 503},
    {"_mpec", 53},
    {"_local_search_", 0},
};

TEST(HeuristicGantt, HeuristicTasksStandAtTheirFathersPositions)
{
    char folder[] = "/tmp/vorano_gantt_XXXXXX";
    ASSERT_NE(mkdtemp(folder), nullptr);
    char before[PATH_MAX];
    ASSERT_NE(getcwd(before, sizeof before), nullptr);
    ASSERT_EQ(chdir(folder), 0);

    const vrtest::MinlpFixture f = pulledBinaries();
    vrtest::Captured sink;
    VR_context *vc = vrtest::newCapturedInstance(&sink);
    vrtest::NlpBinding b;
    ASSERT_EQ(vrtest::loadMinlp(vc, b, f), 0);
    ASSERT_EQ(VR_set_int_param(vc, VR_PARAM_MIP_METHOD, VR_MIP_METHOD_BB), 0);
    ASSERT_EQ(VR_set_int_param(vc, VR_PARAM_MIP_NUMTHREADS, 1), 0);
    ASSERT_EQ(VR_set_int_param_by_name(vc, "mip_debug", VR_MIP_DEBUG_ALL), 0);
    ASSERT_EQ(VR_set_int_param_by_name(vc, "mip_heuristic_feaspump", 1), 0);
    ASSERT_EQ(VR_set_int_param(vc, VR_PARAM_MIP_HEUR_MPEC, VR_MIP_HEUR_MPEC_ON), 0);
    ASSERT_EQ(VR_set_int_param(vc, VR_PARAM_MIP_HEUR_LOCALSEARCH, VR_MIP_HEUR_LOCALSEARCH_ON), 0);
    const int rc = VR_solve(vc);
    double objective = 0.0;
    VR_get_obj_value(vc, &objective);
    VR_free(&vc);
    const std::vector<Row> rows = readTasks("vdbg_mip_gantt_tasks.csv");
    std::remove("vdbg_mip_gantt_tasks.csv");
    std::remove("vdbg_mip_gantt_time_stamp_changes.csv");
    ASSERT_EQ(chdir(before), 0);
    rmdir(folder);

    EXPECT_EQ(rc, 0);
    EXPECT_NEAR(objective, f.p.fStar, 1e-6);
    std::map<std::string, const Row *> byName;
    for (size_t k = 0; k < rows.size(); ++k) {
        EXPECT_EQ(rows[k].position, static_cast<long long>(k));
        byName[rows[k].task] = &rows[k];
    }
    // Enough node tasks that MPEC's spacing is exercised.
    ASSERT_GT(rows.size(), 106u);

    std::map<std::string, int> atRoot, away;
    for (const Row &r : rows)
        for (const Placement &p : kPlacements) {
            const size_t at = r.task.find(p.suffix);
            if (at == std::string::npos) continue;
            SCOPED_TRACE(r.task);
            const std::string fatherName = r.task.substr(0, at);
            if (fatherName == "initial") {
                ++atRoot["initial"];
                continue;
            }
            const auto it = byName.find(fatherName);
            ASSERT_NE(it, byName.end());
            const Row &father = *it->second;
            EXPECT_EQ(r.father, father.node);
            EXPECT_GT(r.timeStamp, father.timeStamp);
            if (father.task.find("_root_") != std::string::npos) {
                ++atRoot[p.suffix];
            } else {
                ++away[p.suffix];
                ASSERT_GT(p.every, 0) << "only at the root";
                EXPECT_EQ(father.position % p.every, 0) << "father at " << father.position;
            }
        }
    EXPECT_EQ(atRoot["initial"], 4);
    // One each from the first root; the root after the restart is no longer
    // "at the root" for them, and its position is no multiple of 53.
    EXPECT_EQ(atRoot["_feaspump"], 1);
    EXPECT_EQ(atRoot["_mpec"], 1);
    EXPECT_EQ(atRoot["_local_search_"], 1);
    // Some node tasks at multiples of 53 after the restart have a
    // fractional relaxation and add MPEC.
    EXPECT_GT(away["_mpec"], 0);
}

}  // namespace
