// Independent truth for the barrier linear systems: a dense LDL^T solver over
// LAPACK dsytrf/dsytrs with the inertia read from D's 1x1 and 2x2 blocks,
// served as a user linear-solver routine (so it sits behind the same
// interface as the built-in back ends), and dense LU solves of full systems.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

#include "vorano.h"

extern "C" {
void dsytrf_(const char *uplo, const int *n, double *a, const int *lda, int *ipiv, double *work,
             const int *lwork, int *info, size_t);
void dsytrs_(const char *uplo, const int *n, const int *nrhs, const double *a, const int *lda,
             const int *ipiv, double *b, const int *ldb, int *info, size_t);
void dgesv_(const int *n, const int *nrhs, double *a, const int *lda, int *ipiv, double *b, const int *ldb,
            int *info);
}

namespace augtest {

// Dense column-major square matrix.
struct Dense {
    int n = 0;
    std::vector<double> a;
    explicit Dense(int n_ = 0) : n(n_), a(size_t(n_) * n_, 0.0) {}
    double &at(int i, int j) { return a[size_t(i) + size_t(j) * n]; }
    double at(int i, int j) const { return a[size_t(i) + size_t(j) * n]; }
};

// x = A^-1 b by LU with partial pivoting; false when singular.
inline bool denseSolve(Dense A, std::vector<double> &b)
{
    std::vector<int> ipiv(A.n);
    int info = 0, one = 1;
    dgesv_(&A.n, &one, A.a.data(), &A.n, ipiv.data(), b.data(), &A.n, &info);
    return info == 0;
}

// Largest |A x - b| relative to max(1, |b|_inf).
inline double relResidual(const Dense &A, const std::vector<double> &x, const std::vector<double> &b)
{
    double r = 0.0, bn = 1.0;
    for (int i = 0; i < A.n; ++i) {
        double s = -b[i];
        for (int j = 0; j < A.n; ++j) s += A.at(i, j) * x[j];
        r = std::max(r, std::fabs(s));
        bn = std::max(bn, std::fabs(b[i]));
    }
    return r / bn;
}

// Negative eigenvalues of a matrix from its dsytrf factor (lower): those of
// D's 1x1 and 2x2 blocks.
inline int ldltNegEigs(const Dense &factor, const std::vector<int> &ipiv)
{
    int neg = 0;
    for (int k = 0; k < factor.n; ++k) {
        if (ipiv[k] > 0) {
            neg += factor.at(k, k) < 0.0;
            continue;
        }
        const double d11 = factor.at(k, k), d21 = factor.at(k + 1, k), d22 = factor.at(k + 1, k + 1);
        const double det = d11 * d22 - d21 * d21;
        neg += det < 0.0 ? 1 : (d11 + d22 < 0.0 ? 2 : 0);
        ++k;
    }
    return neg;
}

// Negative eigenvalues of a dense symmetric matrix by LAPACK's LDL^T; -1
// when dsytrf fails.
inline int lapackNegEigs(Dense A)
{
    std::vector<int> ipiv(A.n);
    int lwork = std::max(1, 64 * A.n), info = 0;
    std::vector<double> work(lwork);
    dsytrf_("L", &A.n, A.a.data(), &A.n, ipiv.data(), work.data(), &lwork, &info, 1);
    return info == 0 ? ldltNegEigs(A, ipiv) : -1;
}

// The dense LDL^T oracle as a user linear-solver routine; it also records
// what it was shown.
struct Oracle {
    Dense factor;
    std::vector<int> ipiv;
    int negeig = 0;
    std::vector<int> phases;
    std::vector<int> linsysIDs;
    bool zeroBased = true;     // every matrix arrived with zero-based indices
    bool diagonalFirst = true; // every row began with its diagonal
    int declineAnalyse = 0;    // phase-1 calls still to answer with -522
    double solveScale = 1.0;   // an inexact solver: solutions scaled by this

    static int call(VR_context *, const LinsysRequest *rq, LinsysResult *res, void *user)
    {
        auto *o = static_cast<Oracle *>(user);
        o->phases.push_back(rq->phase);
        o->linsysIDs.push_back(rq->linsysID);
        if (rq->phase == VR_LINSYS_PHASE_ANALYZE) {
            o->inspect(*rq);
            if (o->declineAnalyse > 0) {
                --o->declineAnalyse;
                return -522;
            }
            return 0;
        }
        if (rq->phase == VR_LINSYS_PHASE_FACTOR) {
            o->inspect(*rq);
            if (!o->factorise(*rq)) return -1;
            res->negeig = o->negeig;
            return 0;
        }
        if (rq->phase == VR_LINSYS_PHASE_SOLVE) {
            std::vector<double> b(rq->rhs, rq->rhs + rq->n);
            int one = 1, info = 0;
            dsytrs_("L", &rq->n, &one, o->factor.a.data(), &rq->n, o->ipiv.data(), b.data(), &rq->n, &info, 1);
            for (int i = 0; i < rq->n; ++i) res->solution[i] = o->solveScale * b[i];
            return info == 0 ? 0 : -1;
        }
        return 0;
    }

    void inspect(const LinsysRequest &rq)
    {
        if (rq.rowStart[0] != 0) zeroBased = false;
        for (int i = 0; i < rq.n; ++i) {
            for (int64_t k = rq.rowStart[i]; k < rq.rowStart[i + 1]; ++k) {
                const int c = rq.indexCols[k];
                if (c < i || c >= rq.n) zeroBased = false;
            }
            if (rq.rowStart[i + 1] > rq.rowStart[i] && rq.indexCols[rq.rowStart[i]] != i) diagonalFirst = false;
        }
    }

    bool factorise(const LinsysRequest &rq)
    {
        factor = Dense(rq.n);
        for (int i = 0; i < rq.n; ++i)
            for (int64_t k = rq.rowStart[i]; k < rq.rowStart[i + 1]; ++k) {
                const int c = rq.indexCols[k];
                factor.at(std::max(i, c), std::min(i, c)) += rq.values[k];
            }
        ipiv.assign(rq.n, 0);
        int lwork = std::max(1, 64 * rq.n), info = 0;
        std::vector<double> work(lwork);
        dsytrf_("L", &rq.n, factor.a.data(), &rq.n, ipiv.data(), work.data(), &lwork, &info, 1);
        if (info != 0) return false;
        negeig = ldltNegEigs(factor, ipiv);
        return true;
    }
};

}  // namespace augtest
