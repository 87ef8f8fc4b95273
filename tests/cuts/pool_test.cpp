// The cut pool: sizes and growth, the hash table across growth, the
// duplicate test, evaluation and ordering, dropping the last cut, copying
// cuts out and the listings.
#include <gtest/gtest.h>

#include <cfloat>
#include <string>
#include <vector>

#include "core/alloc.h"
#include "cuts/pool.h"
#include "cuts_fixture.h"

namespace {

using cutstest::CutTerms;
using cutstest::cutTerms;

// Holds one pool built over the fixture's instance. A test may free the pool itself and build
// another; the null test in TearDown then relies on vrn_free having cleared the pointer, or the
// pool would be freed twice.
class PoolTest : public vrtest::InstanceFixture {
protected:
    // Overwrites the pool pointer without freeing, so a test that calls this again must first free
    // the pool it has.
    MinlpCutPoolType *make(int requested, int n = 50)
    {
        // Adds only the variables that are lacking, so a repeated call on the same instance leaves
        // it unchanged.
        if (vc->num_vars < n) addVars(n - vc->num_vars);
        pool = poolInit(vc, nullptr, 2, requested);
        return pool;
    }
    void TearDown() override
    {
        // Contents first, then the block itself, and both before the base class takes down the
        // instance over which the pool was built.
        if (pool != nullptr) {
            poolFree(pool);
            vrn_free(reinterpret_cast<void **>(&pool));
        }
        InstanceFixture::TearDown();
    }
    MinlpCutPoolType *pool = nullptr;
};

TEST_F(PoolTest, SizesFollowTheRequestedTable)
{
    struct Case {
        int requested, table, capacity;
    };
    // The request is held between 1 and 100 buckets, and the slots are ten per bucket: 1024 gives
    // 100 buckets and 1000 slots, 0 gives 1 bucket and 10 slots.
    for (const Case &c : std::vector<Case>{{1024, 100, 1000}, {100, 100, 1000}, {10, 10, 100}, {0, 1, 10}}) {
        SCOPED_TRACE(c.requested);
        MinlpCutPoolType *p = poolInit(vc, nullptr, 1, c.requested);
        EXPECT_EQ(p->table_size, c.table);
        EXPECT_EQ(poolGetSizeCuts(p), c.capacity);
        EXPECT_EQ(p->bucket_size, poolGetDefaultHashBucSize());
        EXPECT_EQ(poolGetNumCuts(p), 0);
        poolFree(p);
        vrn_free(reinterpret_cast<void **>(&p));
    }
}

// Growth in blocks of 1000 slots and 100 buckets; every cut stored before
// a growth is still in the bucket of its key afterwards.
TEST_F(PoolTest, GrowthKeepsEveryCutInItsBucket)
{
    struct Case {
        int oneByOne, atOnce, capacity, table;
    };
    // Each pool starts with 1000 slots and 100 buckets. The 1001st single cut adds one block,
    // giving 2000 and 200; 2500 cuts at once need two more blocks, giving 3000 and 300; 999 cuts
    // fit without growth.
    for (const Case &c : std::vector<Case>{{1001, 0, 2000, 200}, {0, 2500, 3000, 300}, {999, 0, 1000, 100}}) {
        SCOPED_TRACE(c.oneByOne + c.atOnce);
        make(1024);
        for (int i = 0; i < c.oneByOne; ++i) cutstest::addHashedCut(pool, cutTerms(i, 3, 50), 1.0);
        if (c.atOnce > 0) {
            std::vector<int> ks(c.atOnce);
            // One call reserves all the slots and writes their consecutive indices to ks, so on an
            // empty pool they run from 0 to 2499.
            ASSERT_EQ(poolAddCuts(pool, c.atOnce, ks.data()), 0);
            EXPECT_EQ(ks.front(), 0);
            EXPECT_EQ(ks.back(), c.atOnce - 1);
        }
        EXPECT_EQ(poolGetSizeCuts(pool), c.capacity);
        EXPECT_EQ(pool->table_size, c.table);
        cutstest::expectSamePool(pool, cutstest::snapshot(pool));
        poolFree(pool);
        vrn_free(reinterpret_cast<void **>(&pool));
    }
}

TEST_F(PoolTest, NullPoolRefusesAndReadsEmpty)
{
    int k = 7;
    EXPECT_EQ(poolAddCutOne(nullptr, &k), -1);
    EXPECT_EQ(poolAddCuts(nullptr, 3, &k), -1);
    EXPECT_EQ(poolAddCutOneHash(nullptr, &k, 1), -1);
    // The refused calls all received the address of k, and none of them may write an index to it.
    EXPECT_EQ(k, 7);
    EXPECT_EQ(poolGetNumCuts(nullptr), 0);
    EXPECT_EQ(poolGetNnz(nullptr), 0);
    EXPECT_EQ(poolGetCutVars(nullptr), nullptr);
    EXPECT_EQ(poolGetVc(nullptr), nullptr);
}

TEST_F(PoolTest, FreshSlotValues)
{
    make(10);
    int k = -1;
    ASSERT_EQ(poolAddCutOne(pool, &k), 0);
    EXPECT_EQ(k, 0);
    EXPECT_EQ(poolGetCutIds(pool)[0], 0);
    EXPECT_EQ(poolGetCutHashKV(pool, 0), MINLP_NO_HASH_KEY);
    EXPECT_EQ(poolGetCutFamily(pool, 0), 0);
    EXPECT_EQ(poolGetCutScope(pool, 0), 0);
    EXPECT_EQ(poolGetCutStatus(pool)[0], 2);
    EXPECT_EQ(poolGetCutFeasi(pool, 0), 0);
    EXPECT_EQ(poolGetCutLb(pool, 0), -DBL_MAX);
    EXPECT_EQ(poolGetCutUb(pool, 0), DBL_MAX);
    EXPECT_EQ(poolGetCutActiv(pool, 0), DBL_MAX);
    // A slot added without a key is not linked into the hash table, so bucket 0 is still empty
    // although the pool holds a cut.
    EXPECT_EQ(poolTestHash(pool, 0), 0);
}

TEST_F(PoolTest, CollisionTable)
{
    make(10, 6);
    const double inf = 1e20;
    struct Case {
        const char *what;
        std::vector<int> varsA, varsB;
        std::vector<double> valsA, valsB;
        double lbA, lbB, ubA, ubB;
        int same;
    };
    // In the first case 1.0 + 1e-17 rounds to exactly 1.0 in double, so the bounds are equal; 0
    // and 1e-15 stay distinct and count as different. Bounds at or beyond 1e20 are all infinite,
    // so 1e20 matches 3e20 but 1e19 does not match 1e20. Variable 9 lies outside the 6 variables,
    // and then even identical cuts are reported as not the same.
    const std::vector<Case> cases{
        {"lower bounds 1e-17 apart", {0, 2}, {0, 2}, {1, 2}, {1, 2}, 1.0, 1.0 + 1e-17, 5, 5, 1},
        {"lower bounds 1e-15 apart", {0, 2}, {0, 2}, {1, 2}, {1, 2}, 0.0, 1e-15, 5, 5, 0},
        {"upper bounds 1e20 and 3e20", {0, 2}, {0, 2}, {1, 2}, {1, 2}, 0, 0, 1e20, 3e20, 1},
        {"one bound infinite", {0, 2}, {0, 2}, {1, 2}, {1, 2}, 0, 0, 1e19, 1e20, 0},
        {"terms in another order", {0, 2, 5}, {5, 0, 2}, {1, 2, 3}, {3, 1, 2}, 0, 0, 4, 4, 1},
        {"term counts differ", {0, 2}, {0, 2, 3}, {1, 2}, {1, 2, 1}, 0, 0, 4, 4, 0},
        {"one coefficient differs", {0, 2}, {0, 2}, {1, 2}, {1, 2.5}, 0, 0, 4, 4, 0},
        {"other variables", {0, 2}, {0, 3}, {1, 2}, {1, 2}, 0, 0, 4, 4, 0},
        {"variable outside the pool", {0, 9}, {0, 9}, {1, 2}, {1, 2}, 0, 0, 4, 4, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // The cuts are passed as arrays and never stored; the pool lends its work vector. The
        // upper bounds come before the lower ones in the argument list, the reverse of their order
        // in Case.
        EXPECT_EQ(poolCheckCutCollision(pool, vc, 6, static_cast<int>(c.varsA.size()), static_cast<int>(c.varsB.size()),
                                        c.varsA.data(), c.ubA, c.ubB, c.lbA, c.lbB, inf, c.varsB.data(),
                                        c.valsA.data(), c.valsB.data()),
                  c.same);
    }
    // The work vector is left clear for the next test.
    for (int j = 0; j < 6; ++j) EXPECT_EQ(pool->work[j], 0.0);
}

TEST_F(PoolTest, BucketsListTheirCutsHeadFirst)
{
    make(100);
    for (int i = 0; i < 10; ++i) {
        int k = -1;
        // Cuts 4 and 9 get keys 407 and 907, which share bucket 7 of 100. The others get 60 to 68
        // and stay clear of buckets 7 and 30.
        const uint64_t key = (i == 4 || i == 9) ? 7 + 100 * i : 60 + i;
        ASSERT_EQ(poolAddCutOneHash(pool, &k, key), 0);
    }
    int count = -1;
    // An empty bucket gives a null array and still sets the count, here from -1 to 0.
    EXPECT_EQ(poolGetBucketFromHash(pool, 30, &count), nullptr);
    EXPECT_EQ(count, 0);
    EXPECT_EQ(poolTestHash(pool, 30), 0);
    // The returned array belongs to the caller, which frees it before asking for the next one.
    int *bucket = poolGetBucketFromHash(pool, 7, &count);
    ASSERT_EQ(count, 2);
    EXPECT_EQ(bucket[0], 4);
    EXPECT_EQ(bucket[1], 9);
    vrn_free_int(&bucket);
    // No cut has key 107, but 107 % 100 = 7 is an occupied bucket: the test looks at the bucket
    // and does not compare keys.
    EXPECT_EQ(poolTestHash(pool, 107), 1);

    // A rebuilt table keeps the order of each chain.
    poolResizeHashTable(pool, 50);
    // With 50 buckets 407 and 907 still fall in bucket 7, while 60 to 68 move to buckets 10 to 18,
    // so the chain must again hold exactly these two cuts.
    bucket = poolGetBucketFromHash(pool, 7, &count);
    ASSERT_EQ(count, 2);
    EXPECT_EQ(bucket[0], 4);
    EXPECT_EQ(bucket[1], 9);
    vrn_free_int(&bucket);
}

// A linked cut whose key changes is found under its new key.
TEST_F(PoolTest, ChangedKeyMovesTheCut)
{
    make(100);
    int k = -1;
    ASSERT_EQ(poolAddCutOneHash(pool, &k, 3), 0);
    const CutTerms c = cutTerms(1, 4, 50);
    ASSERT_EQ(poolAddCutLinStructOne(pool, 4, k, c.vars.data(), c.vals.data(), -1e30, 2.0), 0);
    // Storing the terms replaced the provisional key 3 by the hash of the terms, so the key has to
    // be read back from the pool.
    const uint64_t key = poolGetCutHashKV(pool, k);
    EXPECT_EQ(key, static_cast<uint64_t>(computeConstrHashKeyVal(4, c.vars.data(), c.vals.data())));
    cutstest::expectSamePool(pool, cutstest::snapshot(pool));
    poolAddCutHashKeyValOne(pool, k, 777);
    EXPECT_EQ(poolTestHash(pool, 777), 1);
    // poolTestHash answers for a whole bucket, so the old key can be expected to find nothing only
    // if its bucket differs from bucket 77, where the cut now is.
    if (key % 100 != 777 % 100) {
        EXPECT_EQ(poolTestHash(pool, key), 0);
    }
}

TEST_F(PoolTest, ScopeCounts)
{
    make(10);
    std::vector<int> ks(4);
    ASSERT_EQ(poolAddCuts(pool, 4, ks.data()), 0);
    // Scope 1 counts as local and scope 2 as global; cut 3 keeps scope 0 and is in neither count.
    poolSetCutScope(pool, 0, 1);
    poolSetCutScope(pool, 1, 2);
    poolSetCutScope(pool, 2, 2);
    EXPECT_EQ(poolGetNumLocalCuts(pool), 1);
    EXPECT_EQ(poolGetNumGlobalCuts(pool), 2);
    // Set again: the count moves with the scope.
    poolSetCutScope(pool, 2, 1);
    EXPECT_EQ(poolGetNumLocalCuts(pool), 2);
    EXPECT_EQ(poolGetNumGlobalCuts(pool), 1);
    // Discards the output so far, so that the comparison below sees only the message for scope 5.
    // That value is stored all the same, but enters neither count.
    take();
    poolSetCutScope(pool, 3, 5);
    EXPECT_EQ(poolGetCutScope(pool, 3), 5);
    EXPECT_EQ(poolGetNumLocalCuts(pool) + poolGetNumGlobalCuts(pool), 3);
    EXPECT_EQ(take(), "ERROR: scope 5 of cut 3 is unknown.\n");
}

// Activities 0.5, 0.1 (violated) and 0.2 order the cuts [1, 2, 0].
TEST_F(PoolTest, SortPutsViolatedFirstThenNearest)
{
    make(10, 3);
    // Cut j is x_j <= ubs[j] with coefficient 1, so at x = 0 its distance to the bound is
    // |ubs[j]|. Only cut 1, 0 <= -0.1, is violated.
    const double ubs[3] = {0.5, -0.1, 0.2};
    for (int j = 0; j < 3; ++j) {
        int k = -1;
        ASSERT_EQ(poolAddCutOne(pool, &k), 0);
        const double one = 1.0;
        ASSERT_EQ(poolAddCutLinStructOne(pool, 1, k, &j, &one, -DBL_MAX, ubs[j]), 0);
    }
    const double x[3] = {0, 0, 0};
    poolSortCutsByActivity(pool, 3, x, 1e20);
    const int *order = poolGetCutIds(pool);
    EXPECT_EQ(std::vector<int>(order, order + 3), (std::vector<int>{1, 2, 0}));
    // The position array is the inverse of the order: cut 0 stands at place 2, cut 1 at place 0
    // and cut 2 at place 1.
    EXPECT_EQ(std::vector<int>(pool->position, pool->position + 3), (std::vector<int>{2, 0, 1}));
    // Sorting permutes only the order; feasibility and activity are still read by cut index. The
    // activity is an unsigned distance, so the sign of the feasibility is what tells a violated
    // cut from a satisfied one.
    EXPECT_EQ(poolGetCutFeasi(pool, 1), -1);
    EXPECT_EQ(poolGetCutFeasi(pool, 0), 1);
    EXPECT_DOUBLE_EQ(poolGetCutActiv(pool, 0), 0.5);
    EXPECT_DOUBLE_EQ(poolGetCutActiv(pool, 1), 0.1);
    EXPECT_DOUBLE_EQ(poolGetCutActiv(pool, 2), 0.2);
}

TEST_F(PoolTest, EvaluationRules)
{
    make(10, 2);
    struct Case {
        const char *what;
        std::vector<double> vals;
        double lb, ub, x0, x1;
        int feasibility;
        double activity;
    };
    const double inf = 1e20;
    // The activity is the distance to the nearest finite bound divided by the norm of the
    // coefficients. For 3 and 4 at (1, 1) the row value is 7, so a bound of 10 gives 3 / 5. In the
    // range 0 to 10 the value 9 is 1 from the upper bound. With zero coefficients the divisor is
    // 1e-6, which avoids a division by zero.
    const std::vector<Case> cases{
        {"at least, violated", {3, 4}, 10, 1e30, 1, 1, -1, 3.0 / 5},
        {"at most, satisfied", {3, 4}, -1e30, 10, 1, 1, 1, 3.0 / 5},
        {"range, nearest bound", {1, 0}, 0, 10, 9, 0, 1, 1.0},
        {"coefficients vanish", {0, 0}, -1e30, 0.5, 1, 1, 1, 0.5 / 1e-6},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        int k = -1;
        ASSERT_EQ(poolAddCutOne(pool, &k), 0);
        const int vars[2] = {0, 1};
        ASSERT_EQ(poolAddCutLinStructOne(pool, 2, k, vars, c.vals.data(), c.lb, c.ub), 0);
        const double x[2] = {c.x0, c.x1};
        // The results are written at the index of the cut, not from 0, so both arrays need room
        // for every slot.
        std::vector<int> feas(pool->capacity);
        std::vector<double> act(pool->capacity);
        poolEvalCutFeasibility(pool, k, 0, x, poolGetCutPtrs(pool), poolGetCutVars(pool), inf, feas.data(),
                               poolGetCutValues(pool), act.data(), poolGetCutLbs(pool), poolGetCutUbs(pool));
        EXPECT_EQ(feas[k], c.feasibility);
        EXPECT_DOUBLE_EQ(act[k], c.activity);
    }
    // Terms 0 and 1 are those of the first case, 3 and 4, which were stored first: sqrt(9 + 16) =
    // 5.
    EXPECT_DOUBLE_EQ(poolEvalCut2Norm(pool, 0, 2, poolGetCutValues(pool)), 5.0);
}

// Dropping the last cut takes its terms, scope count and bucket entry with
// it: the next cut's terms do not spill into the cut before.
TEST_F(PoolTest, DroppingTheLastCutLeavesNoTrace)
{
    make(100);
    const CutTerms a = cutTerms(1, 3, 50), b = cutTerms(2, 4, 50), c = cutTerms(3, 2, 50);
    const int ka = cutstest::addHashedCut(pool, a, 1.0);
    poolSetCutScope(pool, ka, 2);
    // Taken after the scope of the first cut is set, so the comparison also covers the scope count
    // that the second cut changes and the drop must restore.
    const cutstest::PoolSnapshot before = cutstest::snapshot(pool);
    const int kb = cutstest::addHashedCut(pool, b, 2.0);
    poolSetCutScope(pool, kb, 1);
    poolDecrNumCuts(pool);
    cutstest::expectSamePool(pool, before);
    int count = 0;
    int *bucket = poolGetBucketFromHash(pool, poolGetCutHashKV(pool, ka), &count);
    // An index at or above the number of cuts would be a leftover link to the dropped cut.
    for (int i = 0; i < count; ++i) EXPECT_LT(bucket[i], poolGetNumCuts(pool));
    vrn_free_int(&bucket);

    const int kc = cutstest::addHashedCut(pool, c, 3.0);
    // The freed slot 1 is used again. Its terms must start right after the 3 of the first cut,
    // which makes 3 + 2 = 5 in all, with none of the 4 dropped ones left.
    EXPECT_EQ(kc, 1);
    const int *starts = poolGetCutPtrs(pool);
    EXPECT_EQ(starts[1] - starts[0], 3);
    EXPECT_EQ(starts[2] - starts[1], 2);
    EXPECT_EQ(poolGetNnz(pool), 5);
}

TEST_F(PoolTest, CutsCopyIntoRowArrays)
{
    make(10);
    const CutTerms a = cutTerms(1, 2, 50), b = cutTerms(2, 3, 50);
    cutstest::addHashedCut(pool, a, 1.0);
    const int kb = cutstest::addHashedCut(pool, b, 2.0);
    std::vector<int> types(4, -1), rows(10, -1), cols(10, -1);
    std::vector<double> lbs(4), ubs(4), vals(10, 0);
    // Row number 7 is written to the row indices; 2 is the place in the type and bound arrays, and
    // 4 is where the terms start. The coefficients are copied by a separate call, which must be
    // given the same start.
    poolAppendOneCut(pool, kb, 7, 2, 4, types.data(), lbs.data(), ubs.data(), rows.data(), cols.data());
    poolAppendJacValues(pool, kb, 4, vals.data());
    EXPECT_EQ(types[2], 1);
    EXPECT_EQ(ubs[2], 2.0);
    EXPECT_EQ(lbs[2], -1e300);
    for (int t = 0; t < 3; ++t) {
        EXPECT_EQ(rows[4 + t], 7);
        EXPECT_EQ(cols[4 + t], b.vars[t]);
        EXPECT_EQ(vals[4 + t], b.vals[t]);
    }
    // Three terms from place 4 fill 4 to 6, so the neighbours 3 and 7 must keep their initial -1.
    EXPECT_EQ(rows[3], -1);
    EXPECT_EQ(rows[7], -1);
}

TEST_F(PoolTest, Listings)
{
    make(10, 5);
    int k = -1;
    ASSERT_EQ(poolAddCutOneHash(pool, &k, 13), 0);
    const int vars[2] = {1, 4};
    const double vals[2] = {2.0, 1.0};
    ASSERT_EQ(poolAddCutLinStructOne(pool, 2, k, vars, vals, -1.0, 3.0), 0);
    poolSetCutScope(pool, k, 2);
    ASSERT_EQ(poolAddCutOne(pool, &k), 0);
    take();
    poolDisplay(pool);
    // The key is no longer 13, since storing the terms rehashed the cut. Index 0 is written out
    // because k was overwritten when the second cut was added.
    const uint64_t key = poolGetCutHashKV(pool, 0);
    const std::string text = take();
    EXPECT_NE(text.find("CUT 0, SCOPE 2, HASHKEY " + std::to_string(key) + ", hashTab id " +
                        std::to_string(key % 10) + "\n"),
              std::string::npos);
    EXPECT_NE(text.find("Lower bound -1.000000, upper bound 3.000000\nVariable indices :\n1 4\n"
                        "Coefficients :\n2.000000 1.000000\n--------------------\n"),
              std::string::npos);
    // A cut without terms: the headings only.
    EXPECT_NE(text.find("Variable indices :\nCoefficients :\n--------------------\n<=======================>\n"),
              std::string::npos);
    poolDisplayHash(pool);
    const std::string hash = take();
    // A find result of 0 means that the listing begins with this heading, not merely that it
    // contains it.
    EXPECT_EQ(hash.find("<==============================================>\n===============> HASHTABLE"), 0u);
    EXPECT_NE(hash.find("0 \n--------------------\n"), std::string::npos);
}

}  // namespace
