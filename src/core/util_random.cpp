#include "core/util_misc.h"

namespace {

constexpr int32_t kModulus = 100000000;  // 10^8
constexpr int32_t kSplit = 10000;        // 10^4

}  // namespace

// x := (31415821*x + 1) mod 10^8 in 32-bit integers: with x = 10^4*x1 + x0
// and 31415821 = 3141*10^4 + 5821, the product modulo 10^8 is
// x0*5821 + ((x1*5821 + x0*3141) mod 10^4)*10^4, whose parts all stay far
// below 2^31.
double genRanNum(int32_t *state)
{
    int32_t x = *state % kModulus;
    if (x < 0) x += kModulus;
    const int32_t x1 = x / kSplit;
    const int32_t x0 = x % kSplit;
    const int32_t product = (x0 * 5821 + ((x1 * 5821 + x0 * 3141) % kSplit) * kSplit) % kModulus;
    x = (product + 1) % kModulus;
    *state = x;
    return static_cast<double>(x) / kModulus;
}

double genRanNum(uint32_t *state)
{
    int32_t s = static_cast<int32_t>(*state % static_cast<uint32_t>(kModulus));
    const double r = genRanNum(&s);
    *state = static_cast<uint32_t>(s);
    return r;
}
