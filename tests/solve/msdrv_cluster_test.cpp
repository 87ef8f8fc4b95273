// The multistart clustering record: its adaptation period, the radius of
// the single-linkage test, the rejection test, clusters of final points,
// the termination rule, and the logistic models against an independent
// Newton (IRLS) solve of the same regularised problem.
#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <vector>

#include "common/temp_dir.h"
#include "solve/msdrv_cluster.h"
#include "solve/msdrv_fixture.h"

namespace {

using vrtest::MsInstance;

// A prepared instance with a repository and a clustering record built over
// it for the given options.
struct Clustering {
    vrtest::TempDir dir;
    MsInstance inst;
    MSREP *rep = nullptr;
    MSCluster *cl = nullptr;
    Clustering(int n, int maxsolves, int mode, int terminate = VR_MSTERMINATE_MAXSOLVES, bool withRepository = true)
        : inst(vrtest::bowl(n))
    {
        inst.setText("outdir", dir.path().c_str());
        inst.prepare();
        VR_context *vc = inst.vc();
        vc->opt.ms_maxsolves = maxsolves;
        vc->opt.ms_initpt_cluster = mode;
        vc->opt.ms_terminate = terminate;
        vc->opt.ms_savetol = 1e-6;
        if (withRepository) rep = MSREPconstruct(vc, 10, 0, 0, n, 0, 1e-6);
        cl = MSCluster_construct(vc, rep);
    }
    ~Clustering()
    {
        MSCluster_destruct(cl);
        MSREPdestruct(rep);
    }
    VR_context *vc() { return inst.vc(); }
    void addKnown(const std::vector<double> &x, double obj, double feas = 0.0)
    {
        std::vector<double> lambda(x.size(), 0.0);
        MSREPaddPoint(rep, vc(), x.data(), lambda.data(), 0, 1, obj, feas, feas, 0.0, 0.0);
    }
    int test(const std::vector<double> &x, double obj)
    {
        static const double noValues = 0.0;
        return MSCluster_isPointClustered(vc(), cl, x.data(), &noValues, obj);
    }
};

TEST(MsCluster, AdaptationPeriodAndCapacity)
{
    struct Case {
        int maxsolves, period, capacity;
    };
    for (const Case c : {Case{25, 3, 25}, Case{100, 10, 100}, Case{1000, 10, 1000}, Case{0, 3, 100}}) {
        SCOPED_TRACE(c.maxsolves);
        Clustering k(2, c.maxsolves, VR_MS_INITPT_CLUSTER_SL);
        EXPECT_EQ(k.cl->adapt_period, c.period);
        EXPECT_EQ(k.cl->capacity, c.capacity);
    }
}

TEST(MsCluster, FirstRadiusIsTheDistanceToTheFirstKnownPointWithAFloor)
{
    struct Case {
        int n;
        double offset;  // of the known point from the start point, per entry
        double radius;
    };
    // R = 100: floor 0.1 sqrt(100) = 1; a point 3 away sets 3.
    for (const Case c : {Case{100, 0.02, 1.0}, Case{100, 0.3, 3.0}, Case{4, 0.0, 0.2}}) {
        SCOPED_TRACE(c.offset);
        Clustering k(c.n, 100, VR_MS_INITPT_CLUSTER_SL);
        std::vector<double> p(k.vc()->app_x, k.vc()->app_x + c.n);
        for (double &v : p) v += c.offset;
        k.addKnown(p, 1.0);
        std::vector<double> far(static_cast<size_t>(c.n), -9.0);
        EXPECT_EQ(k.test(far, 5.0), 0);
        EXPECT_NEAR(k.cl->radius, c.radius, 1e-12);
    }
}

TEST(MsCluster, RadiusDoublesAfterTenQuietTests)
{
    Clustering k(4, 100, VR_MS_INITPT_CLUSTER_SL);
    k.addKnown({9.0, 9.0, 9.0, 9.0}, 1.0);
    const std::vector<double> far{-9.0, -9.0, -9.0, -9.0};
    EXPECT_EQ(k.test(far, 5.0), 0);
    const double first = k.cl->radius;
    for (int t = 2; t <= 9; ++t) EXPECT_EQ(k.test(far, 5.0), 0);
    EXPECT_EQ(k.cl->radius, first);
    EXPECT_EQ(k.test(far, 5.0), 0);  // the tenth
    EXPECT_EQ(k.cl->radius, 2.0 * first);
}

TEST(MsCluster, CandidateHalfARadiusFromAKnownPoint)
{
    // R = 100 and the known point at the start point: radius 1.
    Clustering k(100, 100, VR_MS_INITPT_CLUSTER_SL);
    k.vc()->app_x[0] = 9.8;
    std::vector<double> p(k.vc()->app_x, k.vc()->app_x + 100);
    k.addKnown(p, 1.0, 0.0);
    std::vector<double> x = p;
    x[0] = 10.3;                   // 0.5 away, 0.3 beyond the upper bound 10
    EXPECT_EQ(k.test(x, 2.0), 1);  // higher objective, larger error
    EXPECT_NEAR(k.cl->radius, 1.0, 1e-12);
    EXPECT_EQ(k.test(x, 0.5), 0);  // lower objective
    // Without values the candidate near a known point is always skipped.
    EXPECT_EQ(MSCluster_isPointClustered(k.vc(), k.cl, x.data(), nullptr, DBL_MAX), 1);
    x[0] = 9.8 - 2.0;
    EXPECT_EQ(k.test(x, 2.0), 0);  // outside the radius
}

TEST(MsCluster, EqualObjectivesWithinTheFloorToleranceFormOneCluster)
{
    Clustering k(2, 20, VR_MS_INITPT_CLUSTER_SL);
    const std::vector<double> x{0.0, 0.0};
    const int a = MSCluster_storeStartingPointInfo(k.vc(), k.cl, x.data(), nullptr, 3.0);
    const int b = MSCluster_storeStartingPointInfo(k.vc(), k.cl, x.data(), nullptr, 3.0);
    const int c = MSCluster_storeStartingPointInfo(k.vc(), k.cl, x.data(), nullptr, 3.0);
    EXPECT_EQ(a, 0);
    EXPECT_EQ(b, 1);
    MSCluster_storeFinalPointInfo(k.vc(), k.cl, a, x.data(), 1.00001, 0.0);
    EXPECT_EQ(k.cl->num_singletons, 1);
    MSCluster_storeFinalPointInfo(k.vc(), k.cl, b, x.data(), 1.00002, 0.0);
    EXPECT_EQ(k.cl->num_clusters, 1);
    EXPECT_EQ(k.cl->multiplicity[0], 2.0);
    EXPECT_EQ(k.cl->multiplicity[1], 2.0);
    EXPECT_EQ(k.cl->labels[1], 1);
    EXPECT_EQ(k.cl->num_singletons, 0);
    MSCluster_storeFinalPointInfo(k.vc(), k.cl, c, x.data(), 1.1, 0.0);
    EXPECT_EQ(k.cl->num_clusters, 2);
    EXPECT_EQ(k.cl->labels[2], 2);
    EXPECT_EQ(k.cl->num_singletons, 1);
}

TEST(MsCluster, TerminationRule)
{
    struct Final {
        double obj, feas;
    };
    struct Case {
        std::vector<Final> finals;
        int solves;
        int fires;
    };
    const Case cases[] = {
        // 2 clusters, no singleton, nothing infeasible: (0 + 2) / 50 = 0.04.
        {{{1, 0}, {1, 0}, {2, 0}, {2, 0}}, 50, 1},
        // 2 clusters, no singleton, one infeasible: (0 + 2 + 1) / 5 = 0.6.
        {{{1, 0}, {1, 0}, {2, 0}, {2, 0}, {1, 1.0}}, 5, 0},
        // One solve never fires.
        {{{1, 0}}, 1, 0},
    };
    for (const Case &c : cases) {
        Clustering k(2, 100, VR_MS_INITPT_CLUSTER_NONE, VR_MSTERMINATE_RULEBASED);
        const std::vector<double> x{0.0, 0.0};
        for (const Final &f : c.finals) {
            const int slot = MSCluster_storeStartingPointInfo(k.vc(), k.cl, x.data(), nullptr, 0.0);
            MSCluster_storeFinalPointInfo(k.vc(), k.cl, slot, x.data(), f.obj, f.feas);
        }
        EXPECT_EQ(MSCluster_checkTerminationRule(k.vc(), k.cl, c.solves, 0.2), c.fires) << c.solves;
    }
}

TEST(MsCluster, NoTestWithoutClusteringOrKnownPoints)
{
    // Clustering off, rule-based stop: the slots fill, nothing is skipped.
    Clustering off(2, 50, VR_MS_INITPT_CLUSTER_NONE, VR_MSTERMINATE_RULEBASED);
    EXPECT_EQ(off.cl->active, 1);
    off.addKnown({0.5, 0.5}, 1.0);
    EXPECT_EQ(off.test({0.5, 0.5}, 9.0), 0);
    EXPECT_EQ(MSCluster_storeStartingPointInfo(off.vc(), off.cl, off.vc()->app_x, nullptr, 2.0), 0);
    EXPECT_EQ(off.cl->start_x[0].size(), 2u);
    // An empty repository answers 0.
    Clustering empty(2, 50, VR_MS_INITPT_CLUSTER_ALL);
    EXPECT_EQ(MSCluster_isPointClustered(empty.vc(), empty.cl, empty.vc()->app_x, nullptr, DBL_MAX), 0);
    // No repository at all: the test answers 0, the stores keep the values
    // without a point.
    Clustering none(2, 50, VR_MS_INITPT_CLUSTER_ALL, VR_MSTERMINATE_RULEBASED, false);
    EXPECT_EQ(MSCluster_isPointClustered(none.vc(), none.cl, none.vc()->app_x, nullptr, DBL_MAX), 0);
    const int slot = MSCluster_storeStartingPointInfo(none.vc(), none.cl, none.vc()->app_x, nullptr, 2.5);
    EXPECT_EQ(slot, 0);
    EXPECT_TRUE(none.cl->start_x[0].empty());
    EXPECT_EQ(none.cl->start_obj[0], 2.5);
    MSCluster_storeFinalPointInfo(none.vc(), none.cl, slot, nullptr, 1.0, 0.0);
    EXPECT_EQ(none.cl->num_clusters, 1);
}

// ---- the logistic models -----------------------------------------------------

// Minimises sum_i loss(y_i, sigmoid(X_i w)) + 0.5 lambda |w|^2 by Newton's
// method (iteratively reweighted least squares) with a dense Cholesky
// solve; independent of the record's own code.
std::vector<double> irls(const std::vector<double> &X, const std::vector<double> &y, int d, double lambda)
{
    const int N = static_cast<int>(y.size());
    std::vector<double> w(static_cast<size_t>(d), 0.0);
    for (int it = 0; it < 100; ++it) {
        std::vector<double> g(static_cast<size_t>(d), 0.0), H(static_cast<size_t>(d) * d, 0.0);
        for (int j = 0; j < d; ++j) {
            g[j] = lambda * w[j];
            H[j * d + j] = lambda;
        }
        for (int i = 0; i < N; ++i) {
            double s = 0.0;
            for (int j = 0; j < d; ++j) s += X[i * d + j] * w[j];
            const double p = 1.0 / (1.0 + std::exp(-s));
            for (int j = 0; j < d; ++j) {
                g[j] += (p - y[i]) * X[i * d + j];
                for (int k = 0; k < d; ++k) H[j * d + k] += p * (1 - p) * X[i * d + j] * X[i * d + k];
            }
        }
        // Cholesky H = L L^T, then H step = g.
        std::vector<double> L(H);
        for (int j = 0; j < d; ++j) {
            for (int k = 0; k < j; ++k) L[j * d + j] -= L[j * d + k] * L[j * d + k];
            L[j * d + j] = std::sqrt(L[j * d + j]);
            for (int i = j + 1; i < d; ++i) {
                for (int k = 0; k < j; ++k) L[i * d + j] -= L[i * d + k] * L[j * d + k];
                L[i * d + j] /= L[j * d + j];
            }
        }
        std::vector<double> z(g);
        for (int i = 0; i < d; ++i) {
            for (int k = 0; k < i; ++k) z[i] -= L[i * d + k] * z[k];
            z[i] /= L[i * d + i];
        }
        for (int i = d - 1; i >= 0; --i) {
            for (int k = i + 1; k < d; ++k) z[i] -= L[k * d + i] * z[k];
            z[i] /= L[i * d + i];
        }
        double step = 0.0;
        for (int j = 0; j < d; ++j) {
            w[j] -= z[j];
            step = std::max(step, std::fabs(z[j]));
        }
        if (step < 1e-14) break;
    }
    return w;
}

TEST(MsClusterLearning, FittedWeightsAgreeWithAnIndependentNewtonSolve)
{
    const int n = 2, N = 30;
    Clustering k(n, 40, VR_MS_INITPT_CLUSTER_ML);
    ASSERT_EQ(k.cl->max_models, 40);
    ASSERT_EQ(k.cl->update_interval, 10);
    // Start points on a spiral inside [-10, 10]^2; each leads to one of two
    // solutions by the sign of x0 + 0.3 x1 - 1, with a few against it so
    // that neither class separates.
    std::vector<std::vector<double>> xs;
    std::vector<int> label;
    for (int i = 0; i < N; ++i) {
        const double a = 0.7 * i, r = 1.0 + 0.28 * i;
        xs.push_back({r * std::cos(a), r * std::sin(a)});
        const bool side = xs.back()[0] + 0.3 * xs.back()[1] - 1.0 > 0.0;
        label.push_back((side != (i % 7 == 3)) ? 1 : 2);
    }
    for (int i = 0; i < N; ++i) {
        const double startObj = 0.1 * i - 1.0;
        const int slot = MSCluster_storeStartingPointInfo(k.vc(), k.cl, xs[i].data(), nullptr, startObj);
        MSCluster_storeFinalPointInfo(k.vc(), k.cl, slot, xs[i].data(), label[i] == 1 ? 1.0 : 5.0, 0.0);
    }
    ASSERT_EQ(k.cl->num_clusters, 2);
    MSCluster_updateRegressionModels(k.vc(), k.cl);
    ASSERT_EQ(k.cl->num_models, 2);

    // The same features: x, x^2, the feasibility error (0 inside the
    // bounds), the start objective; columns scaled by their largest
    // magnitude when it exceeds 1.
    const int d = 2 * n + 2;
    std::vector<double> X(static_cast<size_t>(N) * d);
    for (int i = 0; i < N; ++i) {
        X[i * d + 0] = xs[i][0];
        X[i * d + 1] = xs[i][1];
        X[i * d + 2] = xs[i][0] * xs[i][0];
        X[i * d + 3] = xs[i][1] * xs[i][1];
        X[i * d + 4] = 0.0;
        X[i * d + 5] = 0.1 * i - 1.0;
    }
    for (int f = 0; f < d; ++f) {
        double m = 0.0;
        for (int i = 0; i < N; ++i) m = std::max(m, std::fabs(X[i * d + f]));
        if (m > 1.0)
            for (int i = 0; i < N; ++i) X[i * d + f] /= m;
        EXPECT_EQ(k.cl->models[0].feature_scale[f], m > 1.0 ? m : 1.0);
    }
    for (int c = 1; c <= 2; ++c) {
        SCOPED_TRACE(c);
        const MSRegressionModel &model = k.cl->models[c - 1];
        EXPECT_EQ(model.label, c);
        // Cluster labels count from 1 in the order the solutions appeared:
        // the first start point led to cluster 1.
        const int mine = c == 1 ? label[0] : 3 - label[0];
        std::vector<double> y(static_cast<size_t>(N));
        for (int i = 0; i < N; ++i) y[i] = label[i] == mine ? 1.0 : 0.0;
        const std::vector<double> w = irls(X, y, d, 0.1);
        ASSERT_EQ(model.w.size(), static_cast<size_t>(d));
        for (int j = 0; j < d; ++j) EXPECT_NEAR(model.w[j], w[j], 1e-6) << j;
    }
}

TEST(MsClusterLearning, RefitWithoutAnEligibleClusterKeepsTheModels)
{
    Clustering k(2, 40, VR_MS_INITPT_CLUSTER_ML);
    const std::vector<double> x{1.0, 2.0};
    // 12 finals: 9 in one cluster, 3 in another; neither has 10 inside and
    // 10 outside.
    for (int i = 0; i < 12; ++i) {
        const int slot = MSCluster_storeStartingPointInfo(k.vc(), k.cl, x.data(), nullptr, 0.0);
        MSCluster_storeFinalPointInfo(k.vc(), k.cl, slot, x.data(), i < 9 ? 1.0 : 2.0, 0.0);
    }
    k.cl->num_models = 1;
    k.cl->models[0].dim = 6;
    k.cl->models[0].label = 1;
    k.cl->models[0].w.assign(6, 0.5);
    k.cl->models[0].feature_scale.assign(6, 1.0);
    MSCluster_updateRegressionModels(k.vc(), k.cl);
    EXPECT_EQ(k.cl->num_models, 1);
    EXPECT_EQ(k.cl->models[0].w, std::vector<double>(6, 0.5));
}

}  // namespace
