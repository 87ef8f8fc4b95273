// The linear fixtures and the lazy row against independent truth: Cbc
// solves each MILP from the MPS file our writer makes of it (which checks
// the data, the writer's sense and integer markers, and the hand-worked
// optimum), the enumeration oracle finds the same value, and the lazy
// row's two optima are enumerated with and without the row.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <set>
#include <string>
#include <vector>

#include "api/mps_problem_test.h"
#include "common/instance_fixture.h"
#include "mip/support/enum_oracle.h"
#include "mip/support/minlp_fixtures.h"

#if VORANO_PEER_CBC
#include "../../bench/peer_cbc.h"
#endif

namespace {

using vrtest::MinlpFixture;

double near(double fStar, double rel) { return rel * std::max(1.0, std::fabs(fStar)); }

TEST(MilpFixtures, TableIsWellFormed)
{
    int maximising = 0, minimising = 0, infeasible = 0, gub = 0;
    std::set<std::string> names;
    for (const MinlpFixture &f : vrtest::milpFixtures()) {
        SCOPED_TRACE(f.p.name);
        EXPECT_TRUE(names.insert(f.p.name).second);
        // Unique across both tables: minlpFixture(name) finds this one.
        EXPECT_EQ(&vrtest::minlpFixture(f.p.name), &f);
        ASSERT_TRUE(f.linear());
        const vrtest::LinearModel &l = f.lin;
        ASSERT_EQ(l.cost.size(), static_cast<size_t>(f.p.n));
        ASSERT_EQ(l.rowOf.size(), l.coef.size());
        ASSERT_EQ(l.colOf.size(), l.coef.size());
        EXPECT_EQ(f.kind, vrtest::MinlpKind::Milp);
        (f.maximize ? maximising : minimising) += 1;
        infeasible += f.integerInfeasible() ? 1 : 0;
        for (int j = 0; j < f.p.n; ++j)
            if (f.types[static_cast<size_t>(j)] == vrtest::kBinaryVar) {
                EXPECT_EQ(f.p.xLo[static_cast<size_t>(j)], 0.0);
                EXPECT_EQ(f.p.xUp[static_cast<size_t>(j)], 1.0);
            }
        if (f.gubRow < 0) continue;
        // A GUB row: binaries with coefficient 1, at most (or exactly) one.
        ++gub;
        const size_t g = static_cast<size_t>(f.gubRow);
        EXPECT_EQ(f.p.cUp[g], 1.0);
        int members = 0;
        for (size_t k = 0; k < l.coef.size(); ++k) {
            if (l.rowOf[k] != f.gubRow) continue;
            ++members;
            EXPECT_EQ(l.coef[k], 1.0);
            EXPECT_EQ(f.types[static_cast<size_t>(l.colOf[k])], vrtest::kBinaryVar);
        }
        EXPECT_GE(members, 2);
    }
    EXPECT_GT(maximising, 0);
    EXPECT_GT(minimising, 0);
    EXPECT_EQ(infeasible, 1);
    EXPECT_EQ(gub, 1);
}

// The callbacks' form and the whole-problem form are one model: the
// objective and rows the instance loaded by VR_load_lp evaluates equal the
// callbacks' at a point with distinct coordinates.
TEST(MilpFixtures, LoaderAndCallbacksAgree)
{
    for (const MinlpFixture &f : vrtest::milpFixtures()) {
        SCOPED_TRACE(f.p.name);
        vrtest::Captured out;
        VR_context *vc = vrtest::newCapturedInstance(&out);
        ASSERT_EQ(vrtest::loadMilp(vc, f), 0) << out.text;
        const mpstest::Problem loaded = mpstest::snapshot(vc, false);
        VR_free(&vc);
        std::vector<double> x(static_cast<size_t>(f.p.n));
        for (size_t j = 0; j < x.size(); ++j) x[j] = 0.25 + 0.5 * static_cast<double>(j);
        double obj = 0.0;
        for (size_t j = 0; j < x.size(); ++j) obj += loaded.objgrad[j] * x[j];
        EXPECT_NEAR(obj, f.p.f(x.data()), 1e-12);
        std::vector<double> rows(static_cast<size_t>(f.p.m), 0.0), want(rows.size());
        for (const auto &[at, v] : loaded.jac)
            rows[static_cast<size_t>(at.first)] += v * x[static_cast<size_t>(at.second)];
        f.p.c(x.data(), want.data());
        for (size_t i = 0; i < rows.size(); ++i) EXPECT_NEAR(rows[i], want[i], 1e-12) << "row " << i;
        EXPECT_EQ(loaded.goal, f.maximize ? VR_OBJGOAL_MAXIMIZE : VR_OBJGOAL_MINIMIZE);
        EXPECT_EQ(loaded.types, f.types);
    }
}

#if VORANO_PEER_CBC
TEST(MilpFixtures, CbcConfirmsTheOptimumFromOurMpsFile)
{
    for (const MinlpFixture &f : vrtest::milpFixtures()) {
        SCOPED_TRACE(f.p.name);
        vrtest::Captured out;
        VR_context *vc = vrtest::newCapturedInstance(&out);
        ASSERT_EQ(vrtest::loadMilp(vc, f), 0) << out.text;
        mpstest::TempFile file;
        ASSERT_EQ(VR_write_mps_file(vc, file.path()), 0) << out.text;
        VR_free(&vc);
        peer::MilpInput in;
        in.mpsFile = file.path();
        in.maximize = f.maximize;
        in.timeLimit = 60.0;
        const peer::MilpAnswer a = peer::solveCbc(in);
        ASSERT_NE(a.status, peer::MilpStatus::Error) << a.error;
        EXPECT_EQ(a.n, f.p.n);
        EXPECT_EQ(a.m, f.p.m);
        if (f.integerInfeasible()) {
            EXPECT_EQ(a.status, peer::MilpStatus::Infeasible);
            continue;
        }
        const std::string text = mpstest::readFile(file.path());
        ASSERT_EQ(a.status, peer::MilpStatus::Optimal) << text;
        EXPECT_NEAR(a.objective, f.p.fStar, near(f.p.fStar, 1e-9)) << text;
        const vrtest::MinlpPointCheck c = vrtest::checkMinlpPoint(f, a.x);
        EXPECT_NEAR(c.objective, f.p.fStar, near(f.p.fStar, 1e-9));
        EXPECT_LE(c.violation, 1e-9);
        EXPECT_LE(c.integrality, 1e-9);
    }
}
#endif

TEST(MilpFixtures, EnumerationFindsTheSameOptimum)
{
    if (!vrtest::oracleAvailable()) GTEST_SKIP() << "Ipopt is not installed";
    for (const MinlpFixture &f : vrtest::milpFixtures()) {
        SCOPED_TRACE(f.p.name);
        const vrtest::OracleResult r = vrtest::enumerateMinlp(f);
        ASSERT_TRUE(r.complete);
        if (f.integerInfeasible()) {
            EXPECT_FALSE(r.feasible);
            continue;
        }
        ASSERT_TRUE(r.feasible);
        EXPECT_NEAR(r.objective, f.p.fStar, near(f.p.fStar, 1e-9));
    }
}

// The lazy row: it cuts off the optimum of the model the solver is given,
// and the enumerated optimum with it is the fixture's.
TEST(LazyRowFixture, RowCutsOffTheOptimumWithoutIt)
{
    if (!vrtest::oracleAvailable()) GTEST_SKIP() << "Ipopt is not installed";
    const vrtest::LazyRowFixture &l = vrtest::lazyRowFixture();
    const vrtest::OracleResult without = vrtest::enumerateMinlp(l.model);
    const vrtest::OracleResult with = vrtest::enumerateMinlp(l.withRow);
    ASSERT_TRUE(without.feasible && with.feasible);
    EXPECT_NEAR(without.objective, l.fStarWithoutRow, 1e-12);
    EXPECT_NEAR(with.objective, l.model.p.fStar, 1e-12);
    EXPECT_NEAR(l.withRow.p.fStar, l.model.p.fStar, 0.0);
    EXPECT_GT(l.model.p.fStar, l.fStarWithoutRow + 0.1);
    double rowAtBest = 0.0;
    for (size_t k = 0; k < l.vars.size(); ++k) rowAtBest += l.coefs[k] * without.x[static_cast<size_t>(l.vars[k])];
    EXPECT_GT(rowAtBest, l.up);
}

// The callback adds the row, with its bound, only at a point that violates
// it, and counts its calls.
TEST(LazyRowFixture, CallbackAddsTheRowOnlyWhenViolated)
{
    const vrtest::LazyRowFixture &l = vrtest::lazyRowFixture();
    vrtest::Captured out;
    VR_context *vc = vrtest::newCapturedInstance(&out);
    vrtest::NlpBinding b;
    ASSERT_EQ(vrtest::loadMinlp(vc, b, l.model), 0) << out.text;
    vrtest::LazyRowState state;
    state.f = &l;
    const double inside[] = {2, 2}, outside[] = {3, 2};
    EXPECT_EQ(vrtest::addLazyRow(vc, inside, nullptr, &state), 0);
    int m = -1;
    ASSERT_EQ(VR_get_number_cons(vc, &m), 0);
    EXPECT_EQ(m, l.model.p.m);
    EXPECT_EQ(vrtest::addLazyRow(vc, outside, nullptr, &state), 0) << out.text;
    ASSERT_EQ(VR_get_number_cons(vc, &m), 0);
    EXPECT_EQ(m, l.model.p.m + 1);
    EXPECT_EQ(state.calls, 2);
    EXPECT_EQ(state.rowsAdded, 1);
    const mpstest::Problem p = mpstest::snapshot(vc, false);
    const size_t row = static_cast<size_t>(l.model.p.m);
    EXPECT_EQ(p.cup[row], l.up);
    for (size_t k = 0; k < l.vars.size(); ++k) {
        const auto it = p.jac.find({static_cast<int>(row), l.vars[k]});
        ASSERT_NE(it, p.jac.end());
        EXPECT_EQ(it->second, l.coefs[k]);
    }
    VR_free(&vc);
}

}  // namespace
