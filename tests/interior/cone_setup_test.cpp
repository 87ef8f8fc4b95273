// The set-up of second-order cones: the KKT representation and nonzero
// count of the scaling blocks, the thread decision of the per-cone loops,
// and the tables of L2-norm constraints (kept as cones, or reformulated
// with auxiliary variables) with the start values of those variables.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "common/instance_fixture.h"
#include "interior/cone_setup.h"
#include "interior/cones.h"
#include "vorano.h"

namespace {

struct KktCase {
    std::vector<int32_t> dims;
    int32_t expanded;
    int64_t p2Nnz;
};

// Dense blocks hold a triangle (d (d + 1) / 2 each); expanded ones 3 N + 2 n.
TEST(ConeKkt, RepresentationAndScalingBlockEntries)
{
    const KktCase cases[] = {
        {{3}, 0, 6},           // 9 <= 3*3 + 4
        {{3, 3, 3}, 0, 18},    // 27 <= 27 + 12
        {{3, 4}, 0, 16},       // 6*2/4 + 3 = 6 is not below 4, and 25 <= 21 + 8
        {{4}, 1, 3 + 8},       // smallest dimension 4
        {{2, 10}, 1, 6 + 24},  // 6*2/10 + 3 = 4 < 10
    };
    for (const KktCase &k : cases) {
        BarrierCones c{};
        std::vector<int32_t> dims = k.dims;
        c.num_soc_cons = static_cast<int32_t>(dims.size());
        c.soc_work = dims.data();
        for (int32_t d : dims) c.soc_num_vars += d;
        c.soc_kkt_expanded = SOConeKktExpanded(c.num_soc_cons, dims.data());
        EXPECT_EQ(c.soc_kkt_expanded, k.expanded) << dims.size() << " cones, first " << dims[0];
        SOConeP2Nnz(&c);
        EXPECT_EQ(c.soc_p2_nnz, k.p2Nnz) << dims.size() << " cones, first " << dims[0];
    }
}

TEST(ConeThreads, TeamOnlyOnRequestOrForManyCones)
{
    struct Case {
        int32_t option, cones, team;
        bool inParallel, nestedOk;
        int32_t parallel, size;
    };
    const Case cases[] = {
        {1, 50000, 8, false, false, 0, 1},  // one thread asked: serial
        {4, 3, 8, false, false, 1, 4},      // asked for
        {4, 3, 8, true, false, 0, 1},       // inside a region without nesting
        {4, 3, 8, true, true, 1, 4},        // nesting allowed
        {0, 9999, 8, false, false, 0, 1},   // automatic: too few cones
        {0, 10000, 8, false, false, 1, 8},  // automatic: the runtime's team
        {0, 10000, 1, false, false, 0, 1},  // automatic: no team
    };
    for (const Case &k : cases) {
        int32_t parallel = -1, size = -1;
        SOConeThreadChoice(k.option, k.cones, k.team, k.inParallel, k.nestedOk, &parallel, &size);
        EXPECT_EQ(parallel, k.parallel) << k.option << " " << k.cones;
        EXPECT_EQ(size, k.size) << k.option << " " << k.cones;
    }
}

// The settings of a run with cones: the automatic barrier rule and
// corrector count become fullmpc and 5, a user's value stays; the values
// in force 10 (CG steps in a row), maybe (second-order corrections) and
// aggressive (switching) give way, any other stays.
TEST(ConeSettings, OnlyTheNamedValuesChange)
{
    struct Case {
        int32_t murule, murUsed, maxcorr, interval, soc, switchrule;
        int32_t wantMurule, wantMaxcorr, wantInterval, wantSocOff, wantSwitch;
    };
    const Case cases[] = {
        {VR_BAR_MURULE_AUTOMATIC, VR_BAR_MURULE_ADAPTIVE, -1, 10, VR_SOC_MAYBE, VR_BAR_SWITCHRULE_AGGRESSIVE,
         VR_BAR_MURULE_FULLMPC, 5, 0, 1, VR_BAR_SWITCHRULE_MODERATE},
        {VR_BAR_MURULE_MONOTONE, VR_BAR_MURULE_MONOTONE, 2, 3, VR_SOC_YES, VR_BAR_SWITCHRULE_NEVER,
         VR_BAR_MURULE_MONOTONE, 2, 3, 0, VR_BAR_SWITCHRULE_NEVER},
        {VR_BAR_MURULE_QUALITY, VR_BAR_MURULE_QUALITY, 0, 0, VR_SOC_NO, VR_BAR_SWITCHRULE_MODERATE,
         VR_BAR_MURULE_QUALITY, 0, 0, 0, VR_BAR_SWITCHRULE_MODERATE},
    };
    for (const Case &k : cases) {
        VR_context *vc = vrtest::newCapturedCoreInstance(nullptr);
        ASSERT_NE(vc, nullptr);
        vc->opt.bar_murule = k.murule;
        vc->bar_murule_used = k.murUsed;
        vc->opt.bar_maxcorrectors = vc->bar_maxcorrectors_work = k.maxcorr;
        vc->bar_directinterval_work = k.interval;
        vc->opt.soc = k.soc;
        vc->bar_switchrule_used = k.switchrule;
        adjustOptionsSOConeCons(vc);
        EXPECT_EQ(vc->bar_murule_used, k.wantMurule) << k.murule;
        EXPECT_EQ(vc->bar_maxcorrectors_work, k.wantMaxcorr) << k.maxcorr;
        EXPECT_EQ(vc->bar_directinterval_work, k.wantInterval) << k.interval;
        EXPECT_EQ(vc->s.bar_soc_off, k.wantSocOff) << k.soc;
        EXPECT_EQ(vc->opt.soc, k.soc) << "the user's option stays";
        EXPECT_EQ(vc->bar_switchrule_used, k.wantSwitch) << k.switchrule;
        VRN_free(&vc);
    }
}

// The instance a solve of an L2-norm model leaves holds the solver problem
// the tables are built from.
class ConeTables : public vrtest::InstanceFixture {
protected:
    std::vector<std::pair<const char *, int>> optionOverrides() const override
    {
        return {{"outlev", 0}, {"bar_conic_enable", VR_BAR_CONIC_ENABLE_NONE}};
    }
    void TearDown() override
    {
        barrierConesDestroy(vc, &c);
        InstanceFixture::TearDown();
    }
    // min x0 over ||A x + b|| (+ linear terms) <= up on constraint 0.
    void model(int n, double up, const std::vector<int> &rows, const std::vector<int> &vars,
               const std::vector<double> &coefs, const std::vector<double> &b, int linVar = -1)
    {
        addVars(n);
        addCons(1);
        ASSERT_EQ(VR_set_con_upbnd(vc, 0, up), 0);
        if (linVar >= 0) {
            ASSERT_EQ(VR_add_con_linear_term(vc, 0, linVar, 1.0), 0);
        }
        ASSERT_EQ(VR_add_con_L2norm(vc, 0, static_cast<int>(b.size()), static_cast<int64_t>(rows.size()), rows.data(),
                                    vars.data(), coefs.data(), b.data()),
                  0);
        ASSERT_EQ(VR_add_obj_linear_term(vc, 0, 1.0), 0);
        VR_solve(vc);
        c = barrierConesConstruct(vc);
    }
    BarrierCones *c = nullptr;
};

// |x - 1| <= 2: two auxiliary variables, head row y_h = 2, tail row
// y_t = x - 1; the constraint becomes a quadratic with bound kind 6 until
// the release puts kind 3 and bound kind 2 back.
TEST_F(ConeTables, ReformulationOfOneCoordinate)
{
    model(1, 2.0, {0}, {0}, {1.0}, {-1.0});
    ASSERT_EQ(setConicAsQuadratic(vc, c), 0);
    EXPECT_EQ(c->num_conic_as_quad, 1);
    EXPECT_EQ(c->bar_num_conic_aux, 2);
    ASSERT_EQ(c->num_conic_quad_terms, 1);
    EXPECT_EQ(c->conic_quad_dims[0], 2);
    EXPECT_EQ(c->conic_quad_consts[0], 2.0);
    EXPECT_EQ(c->conic_quad_consts[1], -1.0);
    EXPECT_EQ(c->conic_quad_index1[0], 1);
    EXPECT_EQ(c->conic_quad_index2[0], 0);
    EXPECT_EQ(c->conic_quad_values[0], 1.0);
    EXPECT_EQ(vc->pre_con_types[0], VR_CONTYPE_QUADRATIC);
    EXPECT_EQ(vc->pre_con_bnd_type[0], 6);
    // Start values: at x = 0 a tenth of the row constants; drawn: heads in
    // (1, 2], tails within 1e-6.
    const double x[1] = {0.0};
    double y[2] = {NAN, NAN};
    initSocqVars(vc, c, x, y, 0);
    EXPECT_DOUBLE_EQ(y[0], 0.2);
    EXPECT_DOUBLE_EQ(y[1], -0.1);
    for (int draw = 0; draw < 20; ++draw) {
        initSocqVars(vc, c, x, y, 1);
        EXPECT_GT(y[0], 1.0);
        EXPECT_LE(y[0], 2.0);
        EXPECT_LT(std::fabs(y[1]), 1e-6);
    }
    barrierConesDestroy(vc, &c);
    EXPECT_EQ(vc->pre_con_types[0], VR_CONTYPE_CONIC);
    EXPECT_EQ(vc->pre_con_bnd_type[0], 2);
}

// |(x, y)| + z <= 3: three auxiliary variables; the head row is 3 - z.
TEST_F(ConeTables, ReformulationWithLinearTerm)
{
    model(3, 3.0, {0, 1}, {0, 1}, {1.0, 1.0}, {0.0, 0.0}, 2);
    ASSERT_EQ(setConicAsQuadratic(vc, c), 0);
    EXPECT_EQ(c->bar_num_conic_aux, 3);
    ASSERT_EQ(c->num_conic_quad_terms, 3);
    EXPECT_EQ(c->conic_quad_consts[0], 3.0);
    // The head entry comes first: variable z, coefficient -1.
    EXPECT_EQ(c->conic_quad_index1[0], 0);
    EXPECT_EQ(c->conic_quad_index2[0], 2);
    EXPECT_EQ(c->conic_quad_values[0], -1.0);
}

// Kept as a cone: kind 3, dimension 3, M = [-e_z; e_x; e_y], h = (3, 0, 0).
TEST_F(ConeTables, NormKeptAsCone)
{
    model(3, 3.0, {0, 1}, {0, 1}, {1.0, 1.0}, {0.0, 0.0}, 2);
    int32_t found = 0;
    ASSERT_EQ(identifySOConeCons(vc, c, VR_BAR_CONIC_ENABLE_SOC, &found), 0);
    ASSERT_EQ(found, 1);
    ASSERT_EQ(c->num_soc_cons, 1);
    EXPECT_EQ(c->soc_kinds[0], SOC_KIND_L2NORM);
    EXPECT_EQ(c->soc_work[0], 3);
    EXPECT_EQ(c->soc_starts[1], 3);
    EXPECT_EQ(c->num_conic_as_quad, 0);
    EXPECT_EQ(vc->pre_con_bnd_type[0], 5);
    std::vector<double> m(9, 0.0);
    for (int64_t k = 0; k < c->soc_nnz; ++k) m[c->mu_p2[k] * 3 + c->mu_p1[k]] += c->soc_cone_index[k];
    EXPECT_EQ(m, (std::vector<double>{0, 0, -1, 1, 0, 0, 0, 1, 0}));
    EXPECT_EQ(c->soc_consts[0], 3.0);
    EXPECT_EQ(c->soc_kkt_expanded, 0);
    // The per-start work: e in the cone block and in the multipliers.
    std::vector<double> z(3, NAN), lambda(3, NAN);
    ASSERT_EQ(initSOConeConsStuff(vc, c, z.data(), lambda.data()), 0);
    EXPECT_EQ(z, (std::vector<double>{1, 0, 0}));
    EXPECT_EQ(lambda, (std::vector<double>{1, 0, 0}));
    EXPECT_EQ(c->soc_parallel, 0);
    barrierConesDestroy(vc, &c);
    EXPECT_EQ(vc->pre_con_bnd_type[0], 2);
    EXPECT_EQ(vc->pre_con_types[0], VR_CONTYPE_CONIC);
}

}  // namespace
