// Two containers over the index range 0..n-1, fixed at construction, with
// constant-time membership, insertion and removal and iteration over the
// occupied part only: the local search keeps its sets of variables and its
// sparse per-variable values in them, so that the work of a move stays
// proportional to what the move touches. Neither allocates after
// construction; neither checks that an index lies in 0..n-1 (callers pass
// valid indices).
#pragma once

#include <cstdint>
#include <utility>
#include <vector>

namespace optimizationtools {

// A set of indices in 0..n-1. `elements` is a permutation of 0..n-1 whose
// first `member_count` entries are the members; positions[i] is the place
// of i in `elements`. Invariants: elements[positions[i]] = i; i is a
// member exactly when positions[i] < member_count.
class IndexedSet {
public:
    explicit IndexedSet(long long n = 0) : elements_(static_cast<size_t>(n)), positions_(static_cast<size_t>(n))
    {
        for (long long i = 0; i < n; ++i) elements_[static_cast<size_t>(i)] = positions_[static_cast<size_t>(i)] = i;
    }
    IndexedSet(const IndexedSet &) = default;
    IndexedSet &operator=(const IndexedSet &) = default;
    IndexedSet(IndexedSet &&) noexcept = default;
    IndexedSet &operator=(IndexedSet &&) noexcept = default;

    // A new member takes the first free place. False when i is a member.
    bool add(long long i)
    {
        if (contains(i)) return false;
        swapPlaces(positions_[static_cast<size_t>(i)], member_count_);
        ++member_count_;
        return true;
    }
    // The last member takes i's place; nothing when i is not a member.
    void remove(long long i)
    {
        if (!contains(i)) return;
        swapPlaces(positions_[static_cast<size_t>(i)], member_count_ - 1);
        --member_count_;
    }
    bool contains(long long i) const { return positions_[static_cast<size_t>(i)] < member_count_; }
    void clear() { member_count_ = 0; }
    long long size() const { return member_count_; }
    bool empty() const { return member_count_ == 0; }
    long long capacity() const { return static_cast<long long>(elements_.size()); }
    // The member at place h (0 <= h < size()).
    long long at(long long h) const { return elements_[static_cast<size_t>(h)]; }
    const long long *begin() const { return elements_.data(); }
    const long long *end() const { return elements_.data() + member_count_; }

    // Brings min(k, size()) members chosen uniformly to the front (a partial
    // Fisher-Yates shuffle); `draw(a, b)` returns a uniform integer in the
    // closed range [a, b]. Membership is unchanged.
    template <class Draw>
    void sample(long long k, Draw &&draw)
    {
        const long long count = k < member_count_ ? k : member_count_;
        for (long long h = 0; h < count; ++h) swapPlaces(h, draw(h, member_count_ - 1));
    }

private:
    void swapPlaces(long long p, long long q)
    {
        const long long a = elements_[static_cast<size_t>(p)], b = elements_[static_cast<size_t>(q)];
        elements_[static_cast<size_t>(p)] = b;
        elements_[static_cast<size_t>(q)] = a;
        positions_[static_cast<size_t>(a)] = q;
        positions_[static_cast<size_t>(b)] = p;
    }

    std::vector<long long> elements_;
    std::vector<long long> positions_;
    long long member_count_ = 0;
};

// A value per key 0..n-1 that is the default for all but a few keys. The
// first `nondefault_count` entries hold the keys whose value differs from
// the default (exact comparison of every component, so a NaN component
// always counts as different); values stored at or beyond that count mean
// nothing.
template <class T>
class IndexedMap {
public:
    using Entry = std::pair<long long, T>;

    IndexedMap(long long n, T d) : entries_(static_cast<size_t>(n)), positions_(static_cast<size_t>(n)), default_value_(d)
    {
        for (long long k = 0; k < n; ++k) {
            entries_[static_cast<size_t>(k)] = Entry(k, d);
            positions_[static_cast<size_t>(k)] = k;
        }
    }

    T operator[](long long k) const
    {
        const long long p = positions_[static_cast<size_t>(k)];
        return p < nondefault_count_ ? entries_[static_cast<size_t>(p)].second : default_value_;
    }

    void set(long long k, T v)
    {
        const long long p = positions_[static_cast<size_t>(k)], c = nondefault_count_;
        if (!(v == default_value_)) {
            if (p < c) {
                entries_[static_cast<size_t>(p)].second = v;
                return;
            }
            swapPlaces(p, c);
            entries_[static_cast<size_t>(c)].second = v;
            nondefault_count_ = c + 1;
            return;
        }
        if (p >= c) return;
        swapPlaces(p, c - 1);
        entries_[static_cast<size_t>(c - 1)].second = default_value_;
        nondefault_count_ = c - 1;
    }

    void clear() { nondefault_count_ = 0; }
    long long size() const { return nondefault_count_; }
    const T &default_value() const { return default_value_; }
    // The non-default entries (key, value), in the order the history of
    // `set` left them.
    const Entry *begin() const { return entries_.data(); }
    const Entry *end() const { return entries_.data() + nondefault_count_; }

private:
    void swapPlaces(long long p, long long q)
    {
        std::swap(entries_[static_cast<size_t>(p)], entries_[static_cast<size_t>(q)]);
        positions_[static_cast<size_t>(entries_[static_cast<size_t>(p)].first)] = p;
        positions_[static_cast<size_t>(entries_[static_cast<size_t>(q)].first)] = q;
    }

    std::vector<Entry> entries_;
    std::vector<long long> positions_;
    long long nondefault_count_ = 0;
    T default_value_;
};

}  // namespace optimizationtools
