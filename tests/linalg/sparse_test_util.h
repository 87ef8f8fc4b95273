// Helpers of the sparse kernel tests: an instance fixture that captures the
// output, random sparse matrices, and dense reference computations.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "core/context.h"
#include "core/instance.h"

namespace sparse_test {

// An instance whose output goes to a string.
class InstanceFixture : public ::testing::Test {
protected:
    void SetUp() override
    {
        int32_t rc = -1;
        vc = vrn_new_basic(&InstanceFixture::capture, &out, nullptr, &rc);
        ASSERT_NE(vc, nullptr);
        ASSERT_EQ(rc, 0);
        if (vc->opt.outlev < 1)
            vc->opt.outlev = 1;
    }
    void TearDown() override { VRN_free(&vc); }

    static int capture(const char *text, void *user)
    {
        *static_cast<std::string *>(user) += text;
        return 0;
    }

    VR_context *vc = nullptr;
    std::string out;
};

// Triplets with 32-bit indices.
struct Coo {
    int m = 0, n = 0;
    std::vector<int32_t> r, c;
    std::vector<double> v;
    int64_t nnz() const { return static_cast<int64_t>(v.size()); }
    void add(int i, int j, double a)
    {
        r.push_back(i);
        c.push_back(j);
        v.push_back(a);
    }
};

enum class Shape { General, Upper, Lower, Both };

struct RandomSpec {
    int m, n;
    double density;
    Shape shape;
    bool duplicates;  // repeat some positions
    bool emptyRows;   // leave some rows without entries
};

inline Coo randomCoo(std::mt19937 &gen, const RandomSpec &s)
{
    std::uniform_real_distribution<double> val(-2.0, 2.0);
    std::uniform_real_distribution<double> coin(0.0, 1.0);
    Coo a;
    a.m = s.m;
    a.n = s.n;
    for (int i = 0; i < s.m; i++) {
        if (s.emptyRows && i % 3 == 1)
            continue;
        for (int j = 0; j < s.n; j++) {
            if (s.shape == Shape::Upper && j < i)
                continue;
            if (s.shape == Shape::Lower && j > i)
                continue;
            if (coin(gen) < s.density) {
                a.add(i, j, val(gen));
                if (s.duplicates && coin(gen) < 0.3)
                    a.add(i, j, val(gen));
            }
        }
    }
    // Shuffle the entry order (a random permutation, applied to all arrays).
    std::vector<size_t> perm(a.v.size());
    for (size_t k = 0; k < perm.size(); k++)
        perm[k] = k;
    std::shuffle(perm.begin(), perm.end(), gen);
    Coo b;
    b.m = a.m;
    b.n = a.n;
    for (size_t k : perm)
        b.add(a.r[k], a.c[k], a.v[k]);
    return b;
}

// Sorts the entries by row (stable: any order within a row stays).
inline Coo groupedByRow(const Coo &a)
{
    std::vector<size_t> perm(a.v.size());
    for (size_t k = 0; k < perm.size(); k++)
        perm[k] = k;
    std::stable_sort(perm.begin(), perm.end(), [&](size_t x, size_t y) { return a.r[x] < a.r[y]; });
    Coo b;
    b.m = a.m;
    b.n = a.n;
    for (size_t k : perm)
        b.add(a.r[k], a.c[k], a.v[k]);
    return b;
}

// Dense column-major-free storage: d[i][j].
using Dense = std::vector<std::vector<double>>;

inline Dense zeros(int m, int n) { return Dense(static_cast<size_t>(m), std::vector<double>(static_cast<size_t>(n), 0.0)); }

// Dense form; repeated positions add up. With `symmetric` each off-diagonal
// entry also goes to its mirror position.
inline Dense toDense(const Coo &a, bool symmetric = false)
{
    Dense d = zeros(a.m, a.n);
    for (int64_t k = 0; k < a.nnz(); k++) {
        d[a.r[k]][a.c[k]] += a.v[k];
        if (symmetric && a.r[k] != a.c[k])
            d[a.c[k]][a.r[k]] += a.v[k];
    }
    return d;
}

inline std::vector<double> matvec(const Dense &d, const std::vector<double> &x)
{
    std::vector<double> y(d.size(), 0.0);
    for (size_t i = 0; i < d.size(); i++)
        for (size_t j = 0; j < x.size(); j++)
            y[i] += d[i][j] * x[j];
    return y;
}

inline Dense transpose(const Dense &d, int ncols)
{
    Dense t = zeros(ncols, static_cast<int>(d.size()));
    for (size_t i = 0; i < d.size(); i++)
        for (int j = 0; j < ncols; j++)
            t[j][i] = d[i][j];
    return t;
}

inline std::vector<double> randomVector(std::mt19937 &gen, int n)
{
    std::uniform_real_distribution<double> val(-1.0, 1.0);
    std::vector<double> x(static_cast<size_t>(n));
    for (double &e : x)
        e = val(gen);
    return x;
}

inline void expectNear(const std::vector<double> &got, const std::vector<double> &want, double tol)
{
    ASSERT_EQ(got.size(), want.size());
    for (size_t i = 0; i < got.size(); i++)
        EXPECT_NEAR(got[i], want[i], tol) << "at " << i;
}

}  // namespace sparse_test
