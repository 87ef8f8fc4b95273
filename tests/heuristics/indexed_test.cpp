// The indexed set and map: membership, order of the front part, sampling,
// against the invariants checked from outside after every operation.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <random>
#include <set>
#include <vector>

#include "heuristics/ls_indexed.h"
#include "heuristics/ls_solver.h"

namespace {

using optimizationtools::IndexedMap;
using optimizationtools::IndexedSet;

// Copies the range from begin() to end() in its stored order, so callers can compare exact
// sequences as well as membership.
std::vector<long long> members(const IndexedSet &s)
{
    return std::vector<long long>(s.begin(), s.end());
}

// Every index is a member exactly when it is listed at the front.
void expectConsistent(const IndexedSet &s, const std::set<long long> &truth)
{
    // The std::set built below drops repeats, so a front of 3, 1, 3 would pass there against {1,
    // 3}; comparing the sizes, 3 against 2, is what catches it. A failure here returns from this
    // helper only, and the calling test goes on.
    ASSERT_EQ(s.size(), static_cast<long long>(truth.size()));
    for (long long i = 0; i < s.capacity(); ++i) EXPECT_EQ(s.contains(i), truth.count(i) == 1) << i;
    const std::vector<long long> front = members(s);
    EXPECT_EQ(std::set<long long>(front.begin(), front.end()), truth);
}

struct SetCase {
    const char *name;
    std::vector<long long> adds, removes;
    std::vector<long long> front;  // members in order afterwards
};

TEST(IndexedSet, AddAndRemoveKeepTheFrontOrder)
{
    const std::vector<SetCase> cases = {
        {"new members take the first free place", {3, 1, 4}, {}, {3, 1, 4}},
        {"adding a member again changes nothing", {3, 1, 3}, {}, {3, 1}},
        {"the last member fills a removed place", {3, 1, 4, 0}, {1}, {3, 0, 4}},
        {"removing a non-member changes nothing", {2, 5}, {7}, {2, 5}},
        {"removing the last member", {2, 5}, {5}, {2}},
    };
    for (const SetCase &c : cases) {
        SCOPED_TRACE(c.name);
        // Capacity 8 makes 0 to 7 the valid indices, so the removal of 7 in the table is of a
        // valid index that was never added.
        IndexedSet s(8);
        std::set<long long> truth;
        for (long long i : c.adds) {
            // insert().second is true only for a new element, so add must report the same: for
            // adds 3, 1, 3 the results are true, true, false.
            EXPECT_EQ(s.add(i), truth.insert(i).second);
        }
        for (long long i : c.removes) {
            s.remove(i);
            truth.erase(i);
        }
        // This check ignores order, which the next one pins down: removing 1 from 3, 1, 4, 0 moves
        // the last member 0 into the second place and gives 3, 0, 4.
        expectConsistent(s, truth);
        EXPECT_EQ(members(s), c.front);
    }
}

TEST(IndexedSet, ClearEmptiesAndAllowsAddingAgain)
{
    IndexedSet s(5);
    s.add(4);
    s.add(2);
    s.clear();
    expectConsistent(s, {});
    // add returns true only if clear also made contains(2) false; emptying the front alone would
    // not be enough.
    EXPECT_TRUE(s.add(2));
    expectConsistent(s, {2});
}

TEST(IndexedSet, SampleBringsDistinctMembersToTheFront)
{
    std::mt19937_64 rng(7);
    // Both ends are included, and b must not be below a: b = a - 1 would make the divisor zero.
    auto draw = [&](long long a, long long b) { return a + static_cast<long long>(rng() % static_cast<uint64_t>(b - a + 1)); };
    IndexedSet s(20);
    // std::set iterates in ascending order, so the members go in as 1, 3, 5, 8, 13, 17, the order
    // expected after sampling none.
    const std::set<long long> truth = {1, 3, 5, 8, 13, 17};
    for (long long i : truth) s.add(i);

    s.sample(0, draw);
    EXPECT_EQ(members(s), (std::vector<long long>{1, 3, 5, 8, 13, 17}));  // k = 0: nothing moves

    // Below, equal to and above the six members; 50 also exceeds the capacity, and no call may
    // lose or add a member.
    for (long long k : {2LL, 6LL, 50LL}) {
        s.sample(k, draw);
        expectConsistent(s, truth);
    }
    // Every member reaches the first place about equally often.
    std::vector<int> first(20, 0);
    // 6000 draws over six members give 1000 each on average, with a standard deviation of about
    // 29, so 150 leaves about five deviations. The fixed seed makes the counts repeatable.
    for (int r = 0; r < 6000; ++r) {
        s.sample(1, draw);
        ++first[static_cast<size_t>(s.at(0))];
    }
    for (long long i : truth) EXPECT_NEAR(first[static_cast<size_t>(i)], 1000, 150) << i;
}

TEST(IndexedSet, HugeCapacityRaisesTheLengthError)
{
    // EXPECT_THROW accepts only the named type, so a std::bad_alloc would fail here.
    EXPECT_THROW(IndexedSet(std::numeric_limits<long long>::max()), std::length_error);
}

TEST(IndexedSet, MoveAssignmentTakesOverTheMembers)
{
    IndexedSet a(4);
    a.add(3);
    IndexedSet b(2);
    // Index 3 lies outside the old capacity of 2, so the capacity must come over along with the
    // members.
    b = std::move(a);
    EXPECT_EQ(b.capacity(), 4);
    EXPECT_TRUE(b.contains(3));
    EXPECT_EQ(b.size(), 1);
}

struct MapStep {
    long long key;
    double value;
};
struct MapCase {
    const char *name;
    std::vector<MapStep> steps;
    std::vector<long long> frontKeys;  // non-default keys in order afterwards
};

TEST(IndexedMap, SetKeepsNonDefaultKeysInFront)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const std::vector<MapCase> cases = {
        {"three keys in order of setting", {{4, 1}, {1, 2}, {6, 3}}, {4, 1, 6}},
        {"overwriting keeps the place", {{4, 1}, {1, 2}, {4, 5}}, {4, 1}},
        {"back to the default: the last key fills the place", {{4, 1}, {1, 2}, {6, 3}, {4, 0}}, {6, 1}},
        {"a key at the default set to the default", {{4, 1}, {2, 0}}, {4}},
        {"a NaN is never the default", {{3, nan}}, {3}},
    };
    for (const MapCase &c : cases) {
        SCOPED_TRACE(c.name);
        IndexedMap<double> map(8, 0.0);
        std::vector<double> truth(8, 0.0);
        for (const MapStep &s : c.steps) {
            map.set(s.key, s.value);
            truth[static_cast<size_t>(s.key)] = s.value;
        }
        std::vector<long long> keys;
        for (const auto &e : map) keys.push_back(e.first);
        EXPECT_EQ(keys, c.frontKeys);
        for (long long k = 0; k < 8; ++k) {
            // NaN is unequal even to itself, so a stored NaN needs the isnan branch to count as a
            // match.
            const double v = map[k], t = truth[static_cast<size_t>(k)];
            EXPECT_TRUE(v == t || (std::isnan(v) && std::isnan(t))) << k;
        }
    }
}

TEST(IndexedMap, ClearReadsTheDefaultEverywhere)
{
    IndexedMap<std::pair<long long, long long>> map(4, {-1, -1});
    // Shares its second component with the default, as key 1 below shares the first, so a
    // comparison of one component alone would miss one of them.
    map.set(2, {5, -1});
    map.set(3, {6, 7});
    map.set(1, {-1, 0});  // one component differs: not the default
    EXPECT_EQ(map.size(), 3);
    map.set(3, {-1, -1});
    EXPECT_EQ(map.size(), 2);
    map.clear();
    for (long long k = 0; k < 4; ++k) EXPECT_EQ(map[k], (std::pair<long long, long long>{-1, -1}));
    EXPECT_EQ(map.begin(), map.end());
}

TEST(IndexedMap, TriplesCompareEveryComponent)
{
    IndexedMap<vorano::CoupledVariableCoeff> map(3, vorano::CoupledVariableCoeff{});
    map.set(0, {0, 0, 2});
    map.set(1, {0, 1, 0});
    EXPECT_EQ(map.size(), 2);
    // Back to the default triple, key 0 leaves the front and key 1 becomes its first entry.
    map.set(0, {0, 0, 0});
    EXPECT_EQ(map.size(), 1);
    EXPECT_EQ(map.begin()->first, 1);
}

}  // namespace
