// A small solver problem with every row kind and a complementarity pair,
// for the tests of the active-set rows and multipliers.
#pragma once

#include <cstdint>
#include <vector>

namespace astest {

using Vec = std::vector<double>;

// c0 = x0 + x1^2 <= 4 (upper), 1 <= c1 = x2 x3 <= 6 (range),
// c2 = x0^2 >= 0.5 (lower), c3 = x1 + x2^2 = 1 (equality), pair (x0, x3).
inline const std::vector<int32_t> kKind = {2, 3, 1, 4};
inline const std::vector<int32_t> kJacCon = {0, 0, 1, 1, 2, 3, 3};
inline const std::vector<int32_t> kJacVar = {0, 1, 2, 3, 0, 1, 2};
inline const Vec kCl = {-1e20, 1, 0.5, 1}, kCu = {4, 6, 1e20, 1};

inline Vec cons(const Vec &x) { return {x[0] + x[1] * x[1], x[2] * x[3], x[0] * x[0], x[1] + x[2] * x[2]}; }
inline Vec jac(const Vec &x) { return {1, 2 * x[1], x[3], x[2], 2 * x[0], 1, 2 * x[2]}; }
inline double obj(const Vec &x) { return x[0] * x[1] + x[3] * x[3]; }
inline Vec grad(const Vec &x) { return {x[1], x[0], 0, 2 * x[3]}; }

}  // namespace astest
