// Growable vectors: capacity doubling from empty and from one item, and the
// 8-byte items kept bit for bit.
#include <cmath>
#include <cstring>
#include <limits>

#include "presolve/presolve_vectors.h"
#include "presolve_fixture.h"

namespace {

class VectorsTest : public pstest::PresolveTest {};

TEST_F(VectorsTest, AppendsDoubleTheCapacityFromEmptyAndFromOneItem)
{
    IntVector *a = IntVectorConstruct(vc, 0, 7);
    // Capacity after each append. It changes only when the vector is full, so the fifth item takes
    // it from 4 to 8 and the ninth to 16. Doubling 0 would give 0, so an empty vector has to step
    // to 1 first.
    const int64_t wantCap[] = {1, 2, 4, 4, 8, 8, 8, 8, 16};
    for (int32_t i = 0; i < 9; ++i) {
        IntVectorPushBack(vc, a, i * 3);
        EXPECT_EQ(a->count, i + 1);
        EXPECT_EQ(a->capacity, wantCap[i]) << i;
    }
    for (int32_t i = 0; i < 9; ++i) EXPECT_EQ(a->items[i], i * 3);
    IntVectorDestruct(a);

    IntVector *one = IntVectorConstruct(vc, 1, 0);
    EXPECT_EQ(one->count, 1);
    EXPECT_EQ(one->items[0], 0);
    IntVectorPushBack(vc, one, 5);
    // The vector starts full with its one filled item, so the first append already has to grow it
    // and carry that item over.
    EXPECT_EQ(one->capacity, 2);
    EXPECT_EQ(one->items[0], 0);
    EXPECT_EQ(one->items[1], 5);
    IntVectorDestruct(one);
}

TEST_F(VectorsTest, EveryFamilyFillsAppendsAndReallocates)
{
    DblVector *d = DblVectorConstruct(vc, 3, 2.5);
    // 2^40 does not fit in 32 bits, so a narrowed item type would show here.
    NNZIntVector *z = NNZIntVectorConstruct(vc, 2, int64_t{1} << 40);
    VValueVector *w = VValueVectorConstruct(vc, 2, -9);
    for (int i = 0; i < 3; ++i) EXPECT_EQ(d->items[i], 2.5);
    EXPECT_EQ(z->items[1], int64_t{1} << 40);
    EXPECT_EQ(w->items[0], -9);
    DblVectorPushBack(vc, d, -1.0);
    NNZIntVectorPushBack(vc, z, 3);
    VValueVectorPushBack(vc, w, 4);
    EXPECT_EQ(d->capacity, 6);
    EXPECT_EQ(z->capacity, 4);
    EXPECT_EQ(w->capacity, 4);
    EXPECT_EQ(d->items[3], -1.0);
    EXPECT_EQ(z->items[2], 3);
    EXPECT_EQ(w->items[2], 4);
    // A reallocation changes the capacity only; the items it keeps stay.
    DblVectorRealloc(vc, d, 10);
    // The new capacity 3 equals the count, the tightest shrink that loses no item.
    NNZIntVectorRealloc(vc, z, 3);
    EXPECT_EQ(d->capacity, 10);
    EXPECT_EQ(d->count, 4);
    EXPECT_EQ(d->items[3], -1.0);
    EXPECT_EQ(z->capacity, 3);
    EXPECT_EQ(z->items[2], 3);
    DblVectorDestruct(d);
    NNZIntVectorDestruct(z);
    VValueVectorDestruct(w);
}

TEST_F(VectorsTest, ValuesKeepEveryBit)
{
    // Doubles and integers go into the same vector; the reader must know which kind each item is.
    VValueVector *v = VValueVectorConstruct(vc, 0, 0);
    const double doubles[] = {-0.0, 1.0 / 3.0, std::numeric_limits<double>::denorm_min(),
                              -std::numeric_limits<double>::infinity(), std::numeric_limits<double>::quiet_NaN()};
    const int64_t ints[] = {std::numeric_limits<int64_t>::min(), -1, std::numeric_limits<int64_t>::max()};
    for (double x : doubles) VValueVectorPushBack(vc, v, vvalueFromDouble(x));
    for (int64_t x : ints) VValueVectorPushBack(vc, v, x);
    for (int i = 0; i < 5; ++i) {
        const double back = vvalueToDouble(v->items[i]);
        // Compared as bytes, because == would accept 0.0 for -0.0 and would reject NaN against
        // itself.
        EXPECT_EQ(std::memcmp(&back, &doubles[i], sizeof back), 0) << i;
    }
    for (int i = 0; i < 3; ++i) EXPECT_EQ(v->items[5 + i], ints[i]);
    VValueVectorDestruct(v);
}

TEST_F(VectorsTest, ExhaustedMemoryUnwindsWithTheMemoryCode)
{
    IntVector *a = IntVectorConstruct(vc, 1, 0);
    // Armed after the construction, so that the failure hits the growth the append needs: the
    // vector is full at capacity 1.
    vrnTestFailAllocAfter(1);
    bool unwound = false;
    try {
        IntVectorPushBack(vc, a, 1);
    } catch (const VrnUnwind &u) {
        unwound = true;
        EXPECT_EQ(u.code, VR_RC_OUT_OF_MEMORY);
    }
    // Disarmed before the checks, so the failure cannot reach later allocations.
    vrnTestFailAllocAfter(0);
    EXPECT_TRUE(unwound);
    // A failed append must leave the count alone; the vector can still be destructed normally.
    EXPECT_EQ(a->count, 1);
    IntVectorDestruct(a);
}

}  // namespace
