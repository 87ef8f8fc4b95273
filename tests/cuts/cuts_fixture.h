// Shared pieces of the cut tests: an instance holding a small linear
// problem prepared for a solve, cuts with distinct terms, a pool snapshot
// for intact-after-failure checks, and the process's allocation counter.
#pragma once

#include <gtest/gtest.h>
#include <malloc.h>

#include <cstdint>
#include <vector>

#if defined(__SANITIZE_ADDRESS__)
// The sanitizer runtime's count of bytes in live blocks.
extern "C" size_t __sanitizer_get_current_allocated_bytes(void);
#endif

#include "common/instance_fixture.h"
#include "core/alloc.h"
#include "core/context.h"
#include "core/timers.h"
#include "core/util_misc.h"
#include "cuts/pool.h"
#include "cuts/separation.h"
#include "vorano.h"

namespace cutstest {

// Bytes the process holds in allocated blocks right now, from the
// allocator's own counters (the sanitizer's allocator under ASan) and the
// blocks the library maps on its own.
inline int64_t allocatedBytes()
{
#if defined(__SANITIZE_ADDRESS__)
    return static_cast<int64_t>(__sanitizer_get_current_allocated_bytes()) + vrnTestDirectBytes();
#else
    const struct mallinfo2 info = mallinfo2();
    return static_cast<int64_t>(info.uordblks + info.hblkhd) + vrnTestDirectBytes();
#endif
}

// Terms of the i-th test cut: `terms` distinct variables below n, the
// coefficients telling cuts apart.
struct CutTerms {
    std::vector<int> vars;
    std::vector<double> vals;
};

inline CutTerms cutTerms(int i, int terms, int n)
{
    CutTerms c;
    for (int t = 0; t < terms; ++t) {
        c.vars.push_back(static_cast<int>((static_cast<int64_t>(i) * 7919 + t * 104729) % n));
        c.vals.push_back(1.0 + t + 0.001 * i);
    }
    // Distinct variables: a collision of the stride is moved on.
    for (int t = 1; t < terms; ++t)
        for (int s = 0; s < t; ++s)
            if (c.vars[t] == c.vars[s]) {
                c.vars[t] = (c.vars[t] + 1) % n;
                s = -1;
            }
    return c;
}

// Reserves a cut linked under its computed key and stores its terms.
inline int addHashedCut(MinlpCutPoolType *pool, const CutTerms &c, double ub)
{
    const uint64_t key =
        static_cast<uint64_t>(computeConstrHashKeyVal(static_cast<int>(c.vars.size()), c.vars.data(), c.vals.data()));
    int k = -1;
    EXPECT_EQ(poolAddCutOneHash(pool, &k, key), 0);
    EXPECT_EQ(
        poolAddCutLinStructOne(pool, static_cast<int>(c.vars.size()), k, c.vars.data(), c.vals.data(), -1e300, ub), 0);
    return k;
}

// Everything a reader of the pool sees, cut by cut.
struct PoolSnapshot {
    int cuts, terms, capacity, table, local, global;
    std::vector<std::vector<int>> vars;
    std::vector<std::vector<double>> vals;
    std::vector<double> ubs;
    std::vector<uint64_t> keys;
};

inline PoolSnapshot snapshot(const MinlpCutPoolType *p)
{
    PoolSnapshot s{p->num_cuts, p->num_terms, p->capacity, p->table_size, p->num_local, p->num_global, {}, {}, {}, {}};
    for (int k = 0; k < p->num_cuts; ++k) {
        const bool filled = k < p->num_filled;
        const int b = filled ? p->term_starts[k] : 0, e = filled ? p->term_starts[k + 1] : 0;
        s.vars.emplace_back(p->term_vars + b, p->term_vars + e);
        s.vals.emplace_back(p->term_vals + b, p->term_vals + e);
        s.ubs.push_back(p->ubs[k]);
        s.keys.push_back(p->hash_keys[k]);
    }
    return s;
}

// The same cuts, and every linked cut found in the bucket of its key.
inline void expectSamePool(MinlpCutPoolType *p, const PoolSnapshot &s)
{
    const PoolSnapshot now = snapshot(p);
    ASSERT_EQ(now.cuts, s.cuts);
    EXPECT_EQ(now.terms, s.terms);
    EXPECT_EQ(now.local, s.local);
    EXPECT_EQ(now.global, s.global);
    EXPECT_EQ(now.vars, s.vars);
    EXPECT_EQ(now.vals, s.vals);
    EXPECT_EQ(now.ubs, s.ubs);
    EXPECT_EQ(now.keys, s.keys);
    for (int k = 0; k < now.cuts; ++k) {
        if (p->bucket_next[k] == -2) continue;  // never linked
        int count = 0;
        int *bucket = poolGetBucketFromHash(p, now.keys[k], &count);
        bool found = false;
        for (int i = 0; i < count; ++i) found = found || bucket[i] == k;
        vrn_free_int(&bucket);
        EXPECT_TRUE(found) << "cut " << k << " not in the bucket of its key";
    }
}

// Mixed-integer timers started now, as the driver does at the start of
// its solve (the row list tests its time limits against them).
// A linear row of a test problem: terms, bounds and the constraint's
// constant.
struct Row {
    std::vector<int> vars;
    std::vector<double> vals;
    double lo, up;
    double constant = 0.0;
};

// Adds the rows as constraints 0, 1, ... of vc.
inline void addRows(VR_context *vc, const std::vector<Row> &rows)
{
    ASSERT_EQ(VR_add_cons(vc, static_cast<int>(rows.size()), nullptr), 0);
    for (int i = 0; i < static_cast<int>(rows.size()); ++i) {
        const Row &r = rows[static_cast<size_t>(i)];
        ASSERT_EQ(
            VR_add_con_linear_struct_one(vc, static_cast<int64_t>(r.vars.size()), i, r.vars.data(), r.vals.data()), 0);
        ASSERT_EQ(VR_set_con_lobnd(vc, i, r.lo), 0);
        ASSERT_EQ(VR_set_con_upbnd(vc, i, r.up), 0);
        if (r.constant != 0.0) {
            ASSERT_EQ(VR_add_con_constants(vc, 1, &i, &r.constant), 0);
        }
    }
}

// A row list of one row whose terms and bounds the caller owns (a
// separator may change them in place).
struct OneRowList {
    int nnz;
    int *vars;
    double *vals;
    SeparationRows rows{};
    OneRowList(int n, int *v, double *a, double *lb, double *ub) : nnz(n), vars(v), vals(a)
    {
        rows.num_rows = 1;
        rows.nnz = &nnz;
        rows.vars = &vars;
        rows.vals = &vals;
        rows.lbs = lb;
        rows.ubs = ub;
    }
    OneRowList(const OneRowList &) = delete;
    OneRowList &operator=(const OneRowList &) = delete;
};

inline void startMipTimers(VR_context *vc)
{
    startTimerCPU(vc->timers, 2);
    startTimer(vc->timers, VRN_WT_MIP);
}

}  // namespace cutstest
