// Memory of the cut pool: what it holds grows with its cuts and terms, not
// with the number of variables; allocation failures during growth on a
// worker thread come back as -503 with the pool intact.
#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "core/alloc.h"
#include "core/guard.h"
#include "cuts/pool.h"
#include "cuts_fixture.h"

namespace {

using cutstest::cutTerms;

constexpr int kCuts = 1000;
constexpr int kTerms = 10;

struct PoolHolder {
    MinlpCutPoolType *pool = nullptr;
    ~PoolHolder()
    {
        if (pool != nullptr) {
            poolFree(pool);
            vrn_free(reinterpret_cast<void **>(&pool));
        }
    }
};

// Bytes held by a pool of kCuts cuts of kTerms terms over n variables.
int64_t bytesOfFullPool(int n, PoolHolder &h)
{
    VR_context *vc = vrtest::newCapturedInstance(nullptr);
    EXPECT_EQ(VR_add_vars(vc, n, nullptr), 0);
    const int64_t before = cutstest::allocatedBytes();
    h.pool = poolInit(vc, nullptr, 2, 1024);
    for (int i = 0; i < kCuts; ++i) cutstest::addHashedCut(h.pool, cutTerms(i, kTerms, n), 1.0);
    const int64_t held = cutstest::allocatedBytes() - before;
    EXPECT_EQ(poolGetNumCuts(h.pool), kCuts);
    EXPECT_EQ(poolGetNnz(h.pool), kCuts * kTerms);
    // Amortised: the term store holds at most twice the terms (or its least size).
    EXPECT_LE(h.pool->term_capacity, 2 * static_cast<int64_t>(kCuts * kTerms) + 256);
    poolFree(h.pool);
    vrn_free(reinterpret_cast<void **>(&h.pool));
    VR_free(&vc);
    return held;
}

// 1000 cuts of 10 terms: 64 bytes per slot and 12 bytes per stored term
// (twice that at most after geometric growth), about 0.3 MB, where room for
// n terms per slot would take 12 n bytes per slot, 1.2 GB at n = 1e5.
TEST(PoolMemory, GrowsWithTheTermsNotWithN)
{
    PoolHolder a, b;
    const int64_t large = bytesOfFullPool(100000, a);
    const int64_t small = bytesOfFullPool(100, b);
    const int64_t perSlot = 64, perTerm = 12;
    EXPECT_LE(large, kCuts * perSlot + 2 * kCuts * kTerms * perTerm + 16384);
    EXPECT_GE(large, kCuts * kTerms * perTerm);
#if defined(__SANITIZE_ADDRESS__)
    EXPECT_EQ(large, small);
#else
    // glibc's counters also see the arena's own bookkeeping, which depends
    // on what the instance allocated before: a few KiB either way.
    EXPECT_NEAR(static_cast<double>(large), static_cast<double>(small), 16384.0);
#endif
    RecordProperty("bytes_held", std::to_string(large));
}

// The 1001st cut, of 7000 terms, grows both the slots and the term store;
// every allocation of that step fails in turn, on a worker thread whose
// own instance owns the pool.
TEST(PoolMemory, FailedGrowthLeavesThePoolIntact)
{
    vrtest::Captured optionsOut, nodeOut;
    VR_context *options = vrtest::newCapturedInstance(&optionsOut);
    VR_context *node = vrtest::newCapturedInstance(&nodeOut);
    const int n = 100000;
    ASSERT_EQ(VR_add_vars(node, n, nullptr), 0);
    PoolHolder h;
    h.pool = poolInit(node, nullptr, 2, 1024);
    for (int i = 0; i < kCuts; ++i) cutstest::addHashedCut(h.pool, cutTerms(i, kTerms, n), 1.0);
    ASSERT_EQ(poolGetSizeCuts(h.pool), kCuts);
    const cutstest::PoolSnapshot before = cutstest::snapshot(h.pool);
    const cutstest::CutTerms big = cutTerms(kCuts, 7000, n);

    const auto addBig = [&] {
        const uint64_t key = static_cast<uint64_t>(computeConstrHashKeyVal(7000, big.vars.data(), big.vals.data()));
        int k = -1;
        poolAddCutOneHash(h.pool, &k, key);
        try {
            poolAddCutLinStructOne(h.pool, 7000, k, big.vars.data(), big.vals.data(), -1e300, 5.0);
        } catch (...) {
            poolDecrNumCuts(h.pool);
            throw;
        }
        return 0;
    };
    std::vector<int> codes;
    std::thread worker([&] {
        for (int64_t k = 1; k < 100; ++k) {
            node->s.return_code = 0;
            vrnTestFailAllocAfter(k);
            const int rc = vrnRunTrapped(node, addBig);
            vrnTestFailAllocAfter(0);
            codes.push_back(rc);
            if (rc == 0) break;
            cutstest::expectSamePool(h.pool, before);
            EXPECT_EQ(node->s.return_code, VR_RC_OUT_OF_MEMORY);
        }
    });
    worker.join();
    ASSERT_GE(codes.size(), 3u);  // slots, table and term store each fail once at least
    for (size_t i = 0; i + 1 < codes.size(); ++i) EXPECT_EQ(codes[i], VR_RC_OUT_OF_MEMORY);
    EXPECT_EQ(codes.back(), 0);
    // The instance of the other thread saw nothing.
    EXPECT_EQ(options->s.return_code, 0);
    EXPECT_NE(options->s.eval_state, VRN_STATE_DONE);
    EXPECT_EQ(optionsOut.text, "");
    EXPECT_NE(nodeOut.text.find("ERROR: Not enough memory.\n"), std::string::npos);

    EXPECT_EQ(poolGetNumCuts(h.pool), kCuts + 1);
    EXPECT_EQ(poolGetSizeCuts(h.pool), 2 * kCuts);
    EXPECT_EQ(poolGetNnz(h.pool), kCuts * kTerms + 7000);
    cutstest::expectSamePool(h.pool, cutstest::snapshot(h.pool));
    poolFree(h.pool);
    vrn_free(reinterpret_cast<void **>(&h.pool));
    VR_free(&node);
    VR_free(&options);
}

}  // namespace
