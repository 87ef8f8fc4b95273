// A barrier work with two cones, for the tests of the cone terms: an
// inequality row with its slack, a cone of dimension 3 and one of
// dimension 2 over two variables, every array held by the fixture.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "common/instance_fixture.h"
#include "interior/barrier.h"
#include "interior/barrier_work.h"
#include "interior/cone_algebra.h"
#include "interior/cone_tables.h"
#include "interior/cones.h"

namespace conetest {

using Vec = std::vector<double>;
using IVec = std::vector<int32_t>;

// primal [x0 x1 | s | t0 t1 t2 | t3 t4], rows [ineq | cone 0 (3) | cone 1 (2)]:
//   ineq   c - 0 - s                       (c the constraint value, given)
//   cone 0 (x0, 2 x1, 0.5) - (t0, t1, t2)
//   cone 1 (1 + x0 + x1, x0 - x1) - (t3, t4)
class ConeWork : public vrtest::InstanceFixture {
protected:
    void SetUp() override
    {
        vrtest::InstanceFixture::SetUp();
        tables.fill(c, {3, 2});
        c.soc_nnz = static_cast<int64_t>(coef.size());
        c.mu_p1 = p1.data();
        c.mu_p2 = p2.data();
        c.soc_cone_index = coef.data();
        c.soc_consts = h.data();
        w.n = w.numX = w.numXPen = 2;
        w.m = 1;
        w.numSlacks = w.numS = 1;
        w.numCones = 2;
        w.numConeVars = 5;
        w.numRows = w.numConsTotal = 6;
        w.dim = kDim;
        w.nnz = static_cast<int64_t>(coef.size()) + 1 + 5;
        w.colMap = colMap.data();
        w.rowLo = rowLo.data();
        w.rowUp = rowUp.data();
        w.rowSide = rowSide.data();
        w.boundDiff = boundDiff.data();
        w.jacRow = jacRow.data();
        w.jacCol = jacCol.data();
        w.rowNorms2 = rowNorms.data();
        w.rowCon = rowCon.data();
        w.consSq = consSq.data();
        w.slackSteps = slackSteps.data();
        w.cones = &c;
    }
    // phi and c_b at z, the constraint value c and barrier parameter mu.
    double phi(const Vec &z, double mu, Vec *cb = nullptr)
    {
        Vec rows(6, 0.0);
        double fobj = 0.0, value = 0.0;
        const double con = 0.7;
        barrierFormFC(vc, &w, z.data(), &con, 0.0, mu, &fobj, &value, rows.data());
        if (cb != nullptr) *cb = rows;
        return value;
    }

    // The scaling point of the cone pair (t, lambda) into the record.
    void scaling(const double *t, const double *lambda)
    {
        c.soc_x_sqrt = xSqrt.data();
        c.soc_w = wPoint.data();
        c.soc_w_det = wDet.data();
        c.soc_w_sqrt = wSqrt.data();
        c.soc_x = const_cast<double *>(t);
        c.soc_lambda = const_cast<double *>(lambda);
        SOConeScalingPoint(vc, c);
    }

    static constexpr int32_t kDim = 8;
    Vec xSqrt = Vec(5), wPoint = Vec(5), wDet = Vec(2), wSqrt = Vec(5);
    BarrierCones c{};
    vrtest::ConeTables tables;
    IVec p1 = {0, 1, 0, 1, 0, 1}, p2 = {0, 1, 3, 3, 4, 4};
    Vec coef = {1, 2, 1, 1, 1, -1}, h = {0, 0, 0.5, 1, 0};
    BarrierWork w{};
    IVec colMap = {0}, rowSide = IVec(6, 0), jacRow = IVec(12), jacCol = IVec(12);
    IVec rowCon = {0, -1, -1, -1, -1, -1};
    Vec rowLo = Vec(6, -1e30), rowUp = Vec(6, 1e30), boundDiff = Vec(6), rowNorms = Vec(6), consSq = Vec(6),
        slackSteps = Vec(1, 1.0);
    void zeroLower() { rowLo[0] = 0.0; }
};

}  // namespace conetest
