/*
 * Runs the range sorts, the counting sorts, the coordinate sorts and the sortedness predicate on
 * small worked inputs and on seeded random data. References come from the standard library:
 * stableOrder supplies the expected permutation for both the counting and the coordinate tests.
 * The two groups read permutations in opposite directions: a counting sort's perm[q] is the input
 * position that landed at q, while a coordinate sort's perm[i] is the place input i went to. The
 * sorts with bounds take an inclusive last index, hence the n - 1 arguments.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <numeric>
#include <random>
#include <utility>
#include <vector>

#include "core/sort.h"
#include "core_fixture.h"

namespace {

// Input positions in the order std::stable_sort puts them by key.
template <class Key>
std::vector<int64_t> stableOrder(const std::vector<Key> &keys)
{
    // Positions are sorted instead of keys, so the comparator looks keys up by index. They start
    // ascending, which makes ties come out in input order: keys {2, 0, 2, 1} give {1, 3, 0, 2}.
    std::vector<int64_t> order(keys.size());
    std::iota(order.begin(), order.end(), 0);
    std::stable_sort(order.begin(), order.end(), [&](int64_t a, int64_t b) { return keys[a] < keys[b]; });
    return order;
}

}  // namespace

TEST(Quicksort, WorkedExampleAndEmptyRanges)
{
    std::vector<double> keys = {3.0, 1.0, 2.0};
    std::vector<int32_t> comp = {10, 11, 12};
    // Both bounds are inclusive, so 0 and 2 cover three keys. The companions follow their keys:
    // 1.0 was paired with 11, so 11 comes first.
    quicksort(keys.data(), comp.data(), 0, 2);
    EXPECT_EQ(keys, (std::vector<double>{1.0, 2.0, 3.0}));
    EXPECT_EQ(comp, (std::vector<int32_t>{11, 12, 10}));
    std::vector<int32_t> ik = {5, 4};
    // A one-element range (1 to 1) and an empty one (1 to 0) must leave the array alone. The keys
    // are descending, so a sort that strayed over both would show.
    iqsort(ik.data(), 1, 1);
    iqsort(ik.data(), 1, 0);
    EXPECT_EQ(ik, (std::vector<int32_t>{5, 4}));
}

// Each family against std::stable_sort on random data, with many repeated
// keys and with distinct keys (where the companion order is determined).
TEST(Quicksort, AgreesWithStableSortOnRandomData)
{
    std::mt19937 gen(99);
    // Range 5 allows six values, so from n = 17 on repeats are certain; the wide range makes them
    // rare.
    for (int range : {5, 1000000}) {
        for (int n : {2, 3, 17, 1000, 3000}) {
            std::uniform_int_distribution<int> pick(0, range);
            std::vector<double> dk(static_cast<size_t>(n));
            std::vector<int32_t> ik(static_cast<size_t>(n)), comp(static_cast<size_t>(n));
            for (int i = 0; i < n; ++i) {
                // Multiples of one half are exact in a double, so the sorted arrays can be
                // compared with plain equality. The offsets bring in negative keys; with range 5,
                // ik runs from -2 to 3.
                dk[static_cast<size_t>(i)] = pick(gen) * 0.5 - 7.0;
                ik[static_cast<size_t>(i)] = pick(gen) - range / 2;
                // Companions start as the input positions. After a sort, c1[i] therefore names
                // where the key now at i came from, and looking it up in the untouched dk must
                // give the same key. This leaves the order among equal keys open.
                comp[static_cast<size_t>(i)] = i;
            }
            auto dsorted = dk;
            std::stable_sort(dsorted.begin(), dsorted.end());
            auto isorted = ik;
            std::stable_sort(isorted.begin(), isorted.end());

            auto d1 = dk;
            auto c1 = comp;
            quicksort(d1.data(), c1.data(), 0, n - 1);
            EXPECT_EQ(d1, dsorted);
            // Every key keeps its companion.
            for (int i = 0; i < n; ++i) EXPECT_EQ(dk[static_cast<size_t>(c1[static_cast<size_t>(i)])], d1[static_cast<size_t>(i)]);
            auto i1 = ik;
            auto c2 = comp;
            iquicksort(i1.data(), c2.data(), 0, n - 1);
            EXPECT_EQ(i1, isorted);
            for (int i = 0; i < n; ++i) EXPECT_EQ(ik[static_cast<size_t>(c2[static_cast<size_t>(i)])], i1[static_cast<size_t>(i)]);
            auto d2 = dk;
            dqsort(d2.data(), 0, n - 1);
            EXPECT_EQ(d2, dsorted);
            auto i2 = ik;
            iqsort(i2.data(), 0, n - 1);
            EXPECT_EQ(i2, isorted);
        }
    }
}

TEST(Quicksort, SortedReversedAndConstantInputs)
{
    // Ascending, descending (3000 down to 1) and constant keys are the shapes on which a careless
    // pivot choice or partition makes a quicksort quadratic or deeply recursive.
    const int n = 3000;
    std::vector<std::vector<int32_t>> inputs(3, std::vector<int32_t>(n));
    for (int i = 0; i < n; ++i) {
        inputs[0][static_cast<size_t>(i)] = i;
        inputs[1][static_cast<size_t>(i)] = n - i;
        inputs[2][static_cast<size_t>(i)] = 4;
    }
    // Taking keys by value gives iqsort a private copy to sort in place.
    for (auto keys : inputs) {
        auto expect = keys;
        std::sort(expect.begin(), expect.end());
        iqsort(keys.data(), 0, n - 1);
        EXPECT_EQ(keys, expect);
    }
}

TEST(Quicksort, PartitionSplitsAroundThePivot)
{
    std::vector<int32_t> keys = {5, 9, 1, 5, 7, 2, 8};
    // The result s is the last index of the left part: 0..s holds keys up to the pivot 5 and s +
    // 1..6 keys from 5 upwards. Keys equal to 5 may fall on either side.
    const int s = ipart(keys.data(), 0, 6);
    // With s between 0 and 5 neither part is empty, so both are shorter than the range and a
    // recursion on them ends. These are ASSERTs because the loops below index with s.
    ASSERT_GE(s, 0);
    ASSERT_LT(s, 6);
    for (int i = 0; i <= s; ++i) EXPECT_LE(keys[static_cast<size_t>(i)], 5);
    for (int i = s + 1; i < 7; ++i) EXPECT_GE(keys[static_cast<size_t>(i)], 5);
}

TEST(CountingSort, WorkedExamples)
{
    const int32_t keys[] = {2, 0, 2, 1};
    int32_t sorted[4], perm[4], counts[3];
    // The last two arguments are the number of buckets, 3, and of keys, 4. Bucket sizes 1, 1 and 2
    // give the starts 0, 1 and 2 expected in counts; the two 2s come from positions 0 and 2, in
    // that order.
    icountingsort0(keys, sorted, perm, counts, 3, 4);
    EXPECT_EQ(std::vector<int32_t>(sorted, sorted + 4), (std::vector<int32_t>{0, 1, 2, 2}));
    EXPECT_EQ(std::vector<int32_t>(perm, perm + 4), (std::vector<int32_t>{1, 3, 0, 2}));
    EXPECT_EQ(std::vector<int32_t>(counts, counts + 3), (std::vector<int32_t>{0, 1, 2}));

    const int32_t keys1[] = {2, 1};
    int32_t s1[2], p1[2], c1[2];
    // Here keys run from 1 to k instead of from 0 to k - 1, but the permutation still holds
    // positions counted from 0.
    icountingsort1(nullptr, keys1, s1, p1, c1, 2, 2);
    EXPECT_EQ(std::vector<int32_t>(s1, s1 + 2), (std::vector<int32_t>{1, 2}));
    EXPECT_EQ(std::vector<int32_t>(p1, p1 + 2), (std::vector<int32_t>{1, 0}));
}

TEST(CountingSort, EveryFormIsStable)
{
    std::mt19937 gen(5);
    const int k = 9;
    const int n = 500;
    std::uniform_int_distribution<int> pick(0, k - 1);
    std::vector<int32_t> keys(n);
    for (auto &x : keys) x = pick(gen);
    // With 500 keys in 9 buckets repeats are certain, so a form that is not stable can be told
    // apart by its permutation.
    const auto order = stableOrder(keys);

    std::vector<int32_t> sorted(n), perm(n), counts(k);
    icountingsort0(keys.data(), sorted.data(), perm.data(), counts.data(), k, n);
    std::vector<int64_t> perm64(n), counts64(k);
    std::vector<int32_t> sorted2(n);
    icountingsort0_nnz(keys.data(), sorted2.data(), perm64.data(), counts64.data(), k, n);
    std::vector<int32_t> sorted3(n);
    // A null permutation is accepted, and the keys must still come out sorted.
    icountingsort0_nnz(keys.data(), sorted3.data(), nullptr, counts64.data(), k, n);
    std::vector<int32_t> keys1(n), sorted4(n), perm4(n), counts4(k);
    std::vector<int64_t> keys64(n), sorted5(n), perm5(n), counts5(k);
    for (int i = 0; i < n; ++i) {
        // Shifting each key by one suits the forms that count from 1. The order is unaffected, so
        // the same reference permutation serves them, and the expected sorted value is key + 1.
        keys1[static_cast<size_t>(i)] = keys[static_cast<size_t>(i)] + 1;
        keys64[static_cast<size_t>(i)] = keys[static_cast<size_t>(i)] + 1;
    }
    icountingsort1(nullptr, keys1.data(), sorted4.data(), perm4.data(), counts4.data(), k, n);
    icountingsort1_64(nullptr, keys64.data(), sorted5.data(), perm5.data(), counts5.data(), k, n);
    for (int q = 0; q < n; ++q) {
        const int64_t from = order[static_cast<size_t>(q)];
        const int32_t key = keys[static_cast<size_t>(from)];
        EXPECT_EQ(perm[static_cast<size_t>(q)], from);
        EXPECT_EQ(perm64[static_cast<size_t>(q)], from);
        EXPECT_EQ(perm4[static_cast<size_t>(q)], from);
        EXPECT_EQ(perm5[static_cast<size_t>(q)], from);
        EXPECT_EQ(sorted[static_cast<size_t>(q)], key);
        EXPECT_EQ(sorted2[static_cast<size_t>(q)], key);
        EXPECT_EQ(sorted3[static_cast<size_t>(q)], key);
        EXPECT_EQ(sorted4[static_cast<size_t>(q)], key + 1);
        EXPECT_EQ(sorted5[static_cast<size_t>(q)], key + 1);
    }
    // On return each bucket's count is its start.
    for (int b = 0; b < k; ++b)
        EXPECT_EQ(counts[static_cast<size_t>(b)], std::count_if(keys.begin(), keys.end(), [&](int32_t x) { return x < b; }));
}

// The coordinate sorts take vc as first argument, so their tests use the fixture, unlike the plain
// tests above.
class CooSort : public InstanceTest {};

TEST_F(CooSort, WorkedExampleAndMerge)
{
    std::vector<int32_t> rows = {1, 0, 1, 0}, cols = {0, 2, 0, 1};
    std::vector<double> values = {1, 2, 3, 4};
    std::vector<int64_t> perm(4);
    int64_t nnz = 4;
    // The 0 after vc keeps duplicates, and values may be null. Input entry 3, at (0, 1), moves to
    // place 0 and entry 0, at (1, 0), to place 2, hence perm {2, 1, 3, 0}.
    COOsortRowOrder(vc, 0, 2, 3, &nnz, rows.data(), cols.data(), nullptr, perm.data());
    EXPECT_EQ(rows, (std::vector<int32_t>{0, 0, 1, 1}));
    EXPECT_EQ(cols, (std::vector<int32_t>{1, 2, 0, 0}));
    EXPECT_EQ(perm, (std::vector<int64_t>{2, 1, 3, 0}));
    EXPECT_EQ(nnz, 4);

    // The call above sorted rows and cols in place, so the input has to be restored first.
    rows = {1, 0, 1, 0};
    cols = {0, 2, 0, 1};
    // With 1 after vc, entries at the same position are summed: (1, 0) occurs with 1 and 3 and
    // becomes one entry of 4, and nnz drops from 4 to 3.
    COOsortRowOrder(vc, 1, 2, 3, &nnz, rows.data(), cols.data(), values.data(), perm.data());
    EXPECT_EQ(nnz, 3);
    EXPECT_EQ(std::vector<double>(values.begin(), values.begin() + 3), (std::vector<double>{4, 2, 4}));
    // The permutation describes the order before merging, so it can hold 3 although just three
    // entries remain. It must not be used as an index into the merged arrays.
    EXPECT_EQ(perm, (std::vector<int64_t>{2, 1, 3, 0}));

    // One entry: nothing is written, the permutation included.
    int64_t one = 1;
    int64_t untouched = 0;
    int32_t r = 3, c = 3;
    COOsortRowOrder(vc, 0, 5, 5, &one, &r, &c, nullptr, &untouched);
    EXPECT_EQ(untouched, 0);
}

TEST_F(CooSort, BothOrdersAgreeWithStableSortAndMergeAgreesWithSums)
{
    std::mt19937 gen(31);
    // There are 13 * 7 = 91 positions for 400 entries, so duplicates are certain.
    const int m = 13, n = 7, nnz = 400;
    std::uniform_int_distribution<int> pr(0, m - 1), pc(0, n - 1);
    std::vector<int32_t> rows(nnz), cols(nnz);
    std::vector<double> values(nnz);
    // The map iterates its pairs by row and then by column, which is the order the merged row sort
    // must produce.
    std::map<std::pair<int, int>, double> sums;
    for (int i = 0; i < nnz; ++i) {
        rows[static_cast<size_t>(i)] = pr(gen);
        cols[static_cast<size_t>(i)] = pc(gen);
        // Using the input position as value makes the values distinct, so the check on v below
        // also fixes the order of duplicates. Being small integers, they add up exactly whatever
        // the order of summation.
        values[static_cast<size_t>(i)] = i;
        sums[{rows[static_cast<size_t>(i)], cols[static_cast<size_t>(i)]}] += i;
    }
    for (bool byRow : {true, false}) {
        // Pairs compare by their first member first, so putting the column there turns the same
        // reference into column order.
        std::vector<std::pair<int, int>> keys(nnz);
        for (int i = 0; i < nnz; ++i)
            keys[static_cast<size_t>(i)] = byRow ? std::make_pair(rows[static_cast<size_t>(i)], cols[static_cast<size_t>(i)])
                                                 : std::make_pair(cols[static_cast<size_t>(i)], rows[static_cast<size_t>(i)]);
        const auto order = stableOrder(keys);
        auto r = rows, c = cols;
        auto v = values;
        std::vector<int64_t> perm(nnz);
        int64_t count = nnz;
        if (byRow)
            COOsortRowOrder(vc, 0, m, n, &count, r.data(), c.data(), v.data(), perm.data());
        else
            COOsortColOrder(vc, 0, m, n, &count, r.data(), c.data(), v.data(), perm.data());
        for (int q = 0; q < nnz; ++q) {
            const int64_t from = order[static_cast<size_t>(q)];
            // perm maps an input place to its output place, so it is the inverse of order: if
            // order[q] is from, perm[from] is q.
            EXPECT_EQ(perm[static_cast<size_t>(from)], q);
            EXPECT_EQ(r[static_cast<size_t>(q)], rows[static_cast<size_t>(from)]);
            EXPECT_EQ(c[static_cast<size_t>(q)], cols[static_cast<size_t>(from)]);
            EXPECT_EQ(v[static_cast<size_t>(q)], values[static_cast<size_t>(from)]);
        }
    }
    auto r = rows, c = cols;
    auto v = values;
    std::vector<int64_t> perm(nnz);
    int64_t count = nnz;
    COOsortRowOrder(vc, 1, m, n, &count, r.data(), c.data(), v.data(), perm.data());
    ASSERT_EQ(count, static_cast<int64_t>(sums.size()));
    int64_t q = 0;
    for (const auto &[pos, sum] : sums) {
        EXPECT_EQ(r[static_cast<size_t>(q)], pos.first);
        EXPECT_EQ(c[static_cast<size_t>(q)], pos.second);
        EXPECT_EQ(v[static_cast<size_t>(q)], sum);
        ++q;
    }
}

TEST_F(CooSort, WorkStorageFailureUnwinds)
{
    std::vector<int32_t> rows = {1, 0}, cols = {0, 0};
    std::vector<int64_t> perm(2);
    int64_t nnz = 2;
    // The failure is armed after the vectors are built and set back to 0 before the expectations
    // run.
    vrnTestFailAllocAfter(3);
    bool unwound = false;
    try {
        COOsortRowOrder(vc, 0, 2, 1, &nnz, rows.data(), cols.data(), nullptr, perm.data());
    } catch (const VrnUnwind &u) {
        // A normal return leaves unwound false, and so does another code.
        unwound = u.code == -503;
    }
    vrnTestFailAllocAfter(0);
    EXPECT_TRUE(unwound);
    // The rows start unsorted, so finding them unchanged shows that the failure came before they
    // were rearranged.
    EXPECT_EQ(rows, (std::vector<int32_t>{1, 0}));
}

TEST(IsSorted, StrictAndNonStrict)
{
    const int32_t a[] = {1, 1, 2};
    // The last argument picks the test: 0 accepts equal neighbours, 1 demands a strict increase.
    // Starting at a + 1 drops the first 1 and leaves {1, 2}, which is strict; a single element
    // passes either way.
    EXPECT_EQ(is_sorted_i(a, 3, 0), 1);
    EXPECT_EQ(is_sorted_i(a, 3, 1), 0);
    EXPECT_EQ(is_sorted_i(a + 1, 2, 1), 1);
    const int32_t b[] = {2, 1};
    EXPECT_EQ(is_sorted_i(b, 2, 0), 0);
    EXPECT_EQ(is_sorted_i(b, 1, 1), 1);
}
