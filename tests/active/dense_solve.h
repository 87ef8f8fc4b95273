// Gaussian elimination with partial pivoting of a small dense system: the
// independent truth the linear-system tests compare with.
#pragma once

#include <cmath>
#include <utility>
#include <vector>

namespace astest {

inline std::vector<double> denseSolve(std::vector<std::vector<double>> K, std::vector<double> b)
{
    const int N = static_cast<int>(b.size());
    for (int c = 0; c < N; ++c) {
        int p = c;
        for (int i = c + 1; i < N; ++i)
            if (std::fabs(K[i][c]) > std::fabs(K[p][c])) p = i;
        std::swap(K[c], K[p]);
        std::swap(b[c], b[p]);
        for (int i = c + 1; i < N; ++i) {
            const double f = K[i][c] / K[c][c];
            for (int j = c; j < N; ++j) K[i][j] -= f * K[c][j];
            b[i] -= f * b[c];
        }
    }
    for (int c = N - 1; c >= 0; --c) {
        for (int j = c + 1; j < N; ++j) b[c] -= K[c][j] * b[j];
        b[c] /= K[c][c];
    }
    return b;
}

}  // namespace astest
