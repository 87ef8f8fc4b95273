// The exact 0-1 knapsack solver: the screening wrapper and the expanding-core
// dynamic programming.
//
// Layout of the item range [first, last] during a solve: items left of the
// core are more efficient than those in it, items right of it less. Items
// not yet looked at lie in intervals on two stacks (left of the core on the
// left stack, right of it on the right stack; the top of each is the
// interval nearest the core), each interval unsorted inside. Items that the
// bound test settles (left: stay packed, right: stay out) are moved away
// from the core and never looked at again. The core [s + 1, t - 1] has been
// added to the state list; the sorted interval [fsort, lsort] around it is
// the part whose items enter the core in order of efficiency.
#include "cuts/knapsack_solver.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include "cuts/cuts_alloc.h"

namespace {

constexpr double kTol = 1e-10;
constexpr int kTableSize = 64;

bool definitelyLess(double a, double b) { return b - a > kTol * std::max(std::fabs(a), std::fabs(b)); }
bool definitelyGreater(double a, double b) { return a - b > kTol * std::max(std::fabs(a), std::fabs(b)); }

// An internal inconsistency: the solve gives up and the wrapper returns -1.
struct ComboFailure {};
[[noreturn]] void fail() { throw ComboFailure{}; }

struct State {
    double psum;
    double wsum;
    uint64_t vect;  // bit k: the item in table slot k was changed
};

struct Interval {
    int32_t f, l;
};

// Blocks of one solve, released on every way out.
struct Blocks {
    Interval *stack = nullptr;
    State *cur = nullptr;
    State *next = nullptr;
    int64_t cur_cap = 0, next_cap = 0;
    ~Blocks()
    {
        cutsRelease(&stack);
        cutsRelease(&cur);
        cutsRelease(&next);
    }
};

class Combo {
public:
    Combo(VR_context *vc, KnapsackItem *items, int32_t first, int32_t last, double c, double lb, bool define,
          const KnapsackLimits &limits)
        : vc_(vc), it_(items), first_(first), last_(last), c_(c), z_(lb), lb_(lb), define_(define), limits_(limits)
    {
    }

    double run(double ub);

private:
    // ---- Efficiency order, never by division ----
    bool moreEfficient(const KnapsackItem &a, double p, double w) const
    {
        return definitelyGreater(a.profit * w, p * a.weight);
    }
    bool lessEfficient(const KnapsackItem &a, double p, double w) const
    {
        return definitelyLess(a.profit * w, p * a.weight);
    }
    void swapItems(int32_t a, int32_t b) { std::swap(it_[a], it_[b]); }

    // ---- Interval stacks ----
    void push(bool left, int32_t f, int32_t l)
    {
        if (nleft_ + nright_ >= limits_.intervals) fail();
        if (left)
            blocks_.stack[nleft_++] = Interval{f, l};
        else
            blocks_.stack[limits_.intervals - 1 - nright_++] = Interval{f, l};
    }
    Interval &leftAt(int32_t k) { return blocks_.stack[k]; }                           // 0 = bottom
    Interval &rightAt(int32_t k) { return blocks_.stack[limits_.intervals - 1 - k]; }  // 0 = bottom

    void partsort(int32_t f, int32_t l, bool sortAll, double ws);
    int32_t partition(int32_t f, int32_t l, double &ws);
    void findbreak();
    void swapout(int32_t i, bool left);
    void findcore();
    void multiply(int32_t h, bool left);
    void reduceset();
    void expandcore();
    Interval simpreduce(bool left, Interval v);
    void improvesolution(const State &v);
    void definesolution();
    int64_t heaviestAtMost(double r) const;
    void heuristic();

    VR_context *vc_;
    KnapsackItem *it_;
    int32_t first_, last_;
    double c_, z_, lb_;
    bool define_;
    KnapsackLimits limits_;
    Blocks blocks_;
    int32_t nleft_ = 0, nright_ = 0;

    int32_t b_ = 0, s_ = 0, t_ = 0;
    int32_t fpart_ = 0, lpart_ = 0;
    double wfpart_ = 0.0;
    int32_t fsort_ = 0, lsort_ = 0;
    double psumb_ = 0.0, wsumb_ = 0.0, dantzig_ = 0.0, ub_ = 0.0;
    bool atStart_ = false, atEnd_ = false;
    double ps_ = 0.0, ws_ = 0.0, pt_ = 0.0, wt_ = 0.0;

    int64_t size_ = 0;  // states in blocks_.cur
    int32_t table_[kTableSize];
    int32_t cursor_ = kTableSize - 1;

    // The incumbent: value, weight, core ends, table and vector.
    double zwsum_ = 0.0;
    int32_t fsol_ = 0, lsol_ = 0;
    int32_t otable_[kTableSize];
    uint64_t ovect_ = 0;
    bool found_ = false;
};

// Splits [f, l] around the efficiency of its middle item (median of three)
// and returns the first item of the back part; ws grows by the weight of
// the front part. Intervals of at most three items come back sorted, with
// -1.
int32_t Combo::partition(int32_t f, int32_t l, double &ws)
{
    const int32_t d = l - f + 1;
    const int32_t m = f + d / 2;
    if (lessEfficient(it_[f], it_[m].profit, it_[m].weight)) swapItems(f, m);
    if (d > 2 && moreEfficient(it_[l], it_[m].profit, it_[m].weight)) {
        swapItems(m, l);
        if (lessEfficient(it_[f], it_[m].profit, it_[m].weight)) swapItems(f, m);
    }
    if (d <= 3) return -1;
    const double mp = it_[m].profit, mw = it_[m].weight;
    int32_t i = f, j = l;
    // The median's own copy and the ends stop both scans.
    for (;;) {
        do {
            ws += it_[i].weight;
            ++i;
        } while (i < l && moreEfficient(it_[i], mp, mw));
        do {
            --j;
        } while (j > f && lessEfficient(it_[j], mp, mw));
        if (i > j) break;
        swapItems(i, j);
    }
    return i;
}

void Combo::partsort(int32_t f, int32_t l, bool sortAll, double ws)
{
    for (;;) {
        if (l - f + 1 <= 1) break;
        double u = ws;
        const int32_t i = partition(f, l, u);
        if (i < 0) break;
        if (sortAll) {
            // The smaller part by recursion, the larger in this loop.
            if (i - f < l - i + 1) {
                partsort(f, i - 1, true, ws);
                f = i;
                ws = u;
            } else {
                partsort(i, l, true, u);
                l = i - 1;
            }
            continue;
        }
        if (c_ >= u) {
            push(true, f, i - 1);
            f = i;
            ws = u;
        } else {
            push(false, i, l);
            l = i - 1;
        }
    }
    fpart_ = f;
    lpart_ = l;
    wfpart_ = ws;
}

void Combo::findbreak()
{
    double psum = 0.0, wsum = 0.0;
    int32_t i = first_;
    // Everything before the break interval fits; the break item lies in it.
    while (i < lpart_ && wsum + it_[i].weight <= c_) {
        psum += it_[i].profit;
        wsum += it_[i].weight;
        ++i;
    }
    b_ = i;
    psumb_ = psum;
    wsumb_ = wsum;
    dantzig_ = psum + (c_ - wsum) * it_[i].profit / it_[i].weight;
}

// Moves item i out of its stacked interval to the next place outside the
// core on that side (s - 1 on the left, t + 1 on the right): the item passes
// through the intervals nearer the core, each shifting by one place.
void Combo::swapout(int32_t i, bool left)
{
    if (left) {
        int32_t k = nleft_ - 1;
        while (k >= 0 && !(leftAt(k).f <= i && i <= leftAt(k).l)) --k;
        if (k < 0) fail();
        int32_t pos = i;
        swapItems(pos, leftAt(k).l);
        pos = leftAt(k).l--;
        for (int32_t q = k + 1; q < nleft_; ++q) {
            swapItems(pos, leftAt(q).l);
            pos = leftAt(q).l;
            --leftAt(q).f;
            --leftAt(q).l;
        }
        if (leftAt(k).f > leftAt(k).l) {
            for (int32_t q = k; q + 1 < nleft_; ++q) leftAt(q) = leftAt(q + 1);
            --nleft_;
        }
    } else {
        int32_t k = nright_ - 1;
        while (k >= 0 && !(rightAt(k).f <= i && i <= rightAt(k).l)) --k;
        if (k < 0) fail();
        int32_t pos = i;
        swapItems(pos, rightAt(k).f);
        pos = rightAt(k).f++;
        for (int32_t q = k + 1; q < nright_; ++q) {
            swapItems(pos, rightAt(q).f);
            pos = rightAt(q).f;
            ++rightAt(q).f;
            ++rightAt(q).l;
        }
        if (rightAt(k).f > rightAt(k).l) {
            for (int32_t q = k; q + 1 < nright_; ++q) rightAt(q) = rightAt(q + 1);
            --nright_;
        }
    }
}

void Combo::findcore()
{
    s_ = t_ = b_;
    if (fpart_ < b_) push(true, fpart_, b_ - 1);
    if (lpart_ > b_) push(false, b_ + 1, lpart_);
    // Core so far [s_, t_]; items brought next to it join it at once.
    if (b_ - 1 >= first_) {
        swapout(b_ - 1, true);
        --s_;
    }
    if (b_ + 1 <= last_) {
        swapout(b_ + 1, false);
        ++t_;
    }
    auto bestRight = [&](double room) {
        int32_t m = -1;
        double p = 0.0;
        for (int32_t i = t_ + 1; i <= last_; ++i)
            if (it_[i].weight <= room && definitelyGreater(it_[i].profit, p)) {
                m = i;
                p = it_[i].profit;
            }
        if (m >= 0) {
            swapout(m, false);
            ++t_;
        }
    };
    auto cheapestLeft = [&](double need) {
        int32_t m = -1;
        double p = 0.0;
        for (int32_t i = first_; i < s_; ++i)
            if (it_[i].weight >= need && (m < 0 || definitelyLess(it_[i].profit, p))) {
                m = i;
                p = it_[i].profit;
            }
        if (m >= 0) {
            swapout(m, true);
            --s_;
        }
    };
    // An item that could replace the one left of b, one that fits beside the
    // greedy solution, one whose removal lets b in, one whose removal lets
    // b and the next in.
    if (b_ - 1 >= first_) bestRight(it_[b_ - 1].weight + c_ - wsumb_);
    bestRight(c_ - wsumb_);
    cheapestLeft(it_[b_].weight - c_ + wsumb_);
    if (b_ + 1 <= last_) cheapestLeft(it_[b_].weight + it_[b_ + 1].weight + wsumb_ - c_);
    if (first_ < s_) {
        swapout(first_, true);
        --s_;
    }
    if (last_ > t_) {
        swapout(last_, false);
        ++t_;
    }

    cutsResize(vc_, &blocks_.cur, 16);
    blocks_.cur_cap = 16;
    blocks_.cur[0] = State{psumb_, wsumb_, 0};
    size_ = 1;
    std::fill(table_, table_ + kTableSize, -1);
    cursor_ = kTableSize - 1;
    for (int32_t r = b_, l = b_ - 1; r <= t_ || l >= s_; ++r, --l) {
        if (r <= t_) multiply(r, false);
        if (l >= s_) multiply(l, true);
    }
    fsort_ = s_;
    lsort_ = t_;
    --s_;
    ++t_;
}

// Adds item h to every state: packed (right of b) or taken out (left of b).
// The new list merges the old one and its shifted copy by weight and keeps
// only states of strictly increasing profit.
void Combo::multiply(int32_t h, bool left)
{
    if (size_ == 0) return;
    const double p = left ? -it_[h].profit : it_[h].profit;
    const double w = left ? -it_[h].weight : it_[h].weight;
    cursor_ = cursor_ + 1 == kTableSize ? 0 : cursor_ + 1;
    table_[cursor_] = h;
    const uint64_t mask1 = uint64_t{1} << cursor_;
    const uint64_t mask0 = ~mask1;

    // The old list and the new one share a block of limits_.states states:
    // the old one at its high end, the new one written from its low end.
    const int64_t oldStart = limits_.states - size_;
    if (oldStart < 0) fail();
    if (blocks_.next_cap < 2 * size_) {
        const int64_t cap = std::min<int64_t>(2 * size_, limits_.states);
        cutsRelease(&blocks_.next);
        vrnAllocWritten(vc_, &blocks_.next, cap);
        blocks_.next_cap = cap;
    }
    const State *a = blocks_.cur;
    State *out = blocks_.next;
    int64_t i = 0, j = 0, k = -1;
    while (i < size_ || j < size_) {
        State cand;
        if (j >= size_ || (i < size_ && a[i].wsum <= a[j].wsum + w)) {
            cand = State{a[i].psum, a[i].wsum, a[i].vect & mask0};
            ++i;
        } else {
            cand = State{a[j].psum + p, a[j].wsum + w, a[j].vect | mask1};
            ++j;
        }
        if (k >= 0 && !definitelyGreater(cand.psum, out[k].psum)) continue;
        if (k < 0 || definitelyGreater(cand.wsum, out[k].wsum)) {
            ++k;
            // The write position has reached the old list still being read.
            if (k >= blocks_.next_cap || k >= oldStart + std::min(i, j)) fail();
        }
        out[k] = cand;
    }
    std::swap(blocks_.cur, blocks_.next);
    std::swap(blocks_.cur_cap, blocks_.next_cap);
    size_ = k + 1;
}

void Combo::improvesolution(const State &v)
{
    if (definitelyGreater(v.wsum, c_) || !definitelyGreater(v.psum, z_)) fail();
    z_ = v.psum;
    zwsum_ = v.wsum;
    fsol_ = s_;
    lsol_ = t_;
    std::copy(table_, table_ + kTableSize, otable_);
    ovect_ = v.vect;
    found_ = true;
}

Interval Combo::simpreduce(bool left, Interval v)
{
    if (size_ == 0 || v.l < v.f) return Interval{left ? fsort_ : lsort_ + 1, left ? fsort_ - 1 : lsort_};
    const double pb = it_[b_].profit, wb = it_[b_].weight;
    const double u = (z_ + kTol - psumb_) * wb - (c_ - wsumb_) * pb;
    int32_t i = v.f, j = v.l;
    if (left) {
        // Items whose removal cannot beat z stay packed, out at the front;
        // the others gather next to the sorted interval.
        int32_t k = fsort_ - 1;
        while (i <= j) {
            if (definitelyGreater(u + it_[j].profit * wb, it_[j].weight * pb)) {
                swapItems(i, j);
                ++i;
            } else {
                swapItems(j, k);
                --j;
                --k;
            }
        }
        return Interval{k + 1, fsort_ - 1};
    }
    int32_t k = lsort_ + 1;
    while (i <= j) {
        if (definitelyGreater(u + it_[i].weight * pb, it_[i].profit * wb)) {
            swapItems(i, j);
            --j;
        } else {
            swapItems(i, k);
            ++i;
            ++k;
        }
    }
    return Interval{lsort_ + 1, k - 1};
}

void Combo::expandcore()
{
    while (s_ < fsort_ && !atStart_) {
        if (nleft_ == 0) {
            atStart_ = true;
            break;
        }
        const Interval v = simpreduce(true, leftAt(--nleft_));
        if (v.f <= v.l) {
            partsort(v.f, v.l, true, 0.0);
            fsort_ = v.f;
        }
    }
    while (t_ > lsort_ && !atEnd_) {
        if (nright_ == 0) {
            atEnd_ = true;
            break;
        }
        const Interval v = simpreduce(false, rightAt(--nright_));
        if (v.f <= v.l) {
            partsort(v.f, v.l, true, 0.0);
            lsort_ = v.l;
        }
    }
    if (!atStart_) {
        ps_ = it_[s_].profit;
        ws_ = it_[s_].weight;
    }
    if (!atEnd_) {
        pt_ = it_[t_].profit;
        wt_ = it_[t_].weight;
    }
}

void Combo::reduceset()
{
    if (size_ == 0) return;
    State *d = blocks_.cur;
    const int64_t v = heaviestAtMost(c_);
    if (v >= 0 && definitelyGreater(d[v].psum, z_)) improvesolution(d[v]);

    expandcore();

    // Bound test: an overweight state must shed weight at the efficiency of
    // s at best, a fitting one can fill up at that of t at best.
    const double z = z_ + kTol;
    int64_t k = 0;
    for (int64_t q = 0; q < size_; ++q) {
        const State &st = d[q];
        bool keep;
        if (q > v)
            keep = !atStart_ && (st.psum - z) * ws_ - (st.wsum - c_) * ps_ >= 0.0;
        else
            keep = !atEnd_ && (st.psum - z) * wt_ - (st.wsum - c_) * pt_ >= 0.0;
        if (keep) d[k++] = st;
    }
    size_ = k;
}

// The heaviest state whose weight is not definitely above r, or -1.
int64_t Combo::heaviestAtMost(double r) const
{
    const State *d = blocks_.cur;
    int64_t lo = 0, hi = size_ - 1;
    while (hi - lo > 5) {
        const int64_t mid = lo + (hi - lo) / 2;
        if (definitelyGreater(d[mid].wsum, r))
            hi = mid - 1;
        else
            lo = mid;
    }
    for (int64_t q = hi; q >= lo; --q)
        if (!definitelyGreater(d[q].wsum, r)) return q;
    return -1;
}

// Once the list has grown large: the item of the nearest unexplored
// interval that, beside the best state it fits with, gives the best value
// above z is brought into the core at once (right of the core packed, left
// of it taken out), so that the incumbent improves early and the bound
// tests prune harder.
void Combo::heuristic()
{
    if (size_ == 0) return;
    const State *d = blocks_.cur;
    const bool ubKnown = ub_ != 0.0;
    // The item of interval v whose move (sign +1 packs it, -1 takes it
    // out) gives the best value above z with the best state it fits, or -1.
    auto bestIn = [&](const Interval &v, double sign) {
        int32_t best = -1;
        double bestValue = z_;
        for (int32_t j = v.f; j <= v.l; ++j) {
            const int64_t q = heaviestAtMost(c_ - sign * it_[j].weight);
            if (q < 0) continue;
            const double value = d[q].psum + sign * it_[j].profit;
            if (definitelyGreater(value, bestValue)) {
                best = j;
                bestValue = value;
                if (ubKnown && !definitelyLess(value, ub_)) break;
            }
        }
        return best;
    };
    if (!atEnd_ && nright_ > 0) {
        Interval &v = rightAt(nright_ - 1);
        const int32_t best = bestIn(v, 1.0);
        if (best >= 0) {
            // Into place t: the sorted interval, the settled items and the
            // interval's front move one place right.
            const KnapsackItem item = it_[best];
            for (int32_t q = best; q > t_; --q) it_[q] = it_[q - 1];
            it_[t_] = item;
            ++lsort_;
            if (++v.f > v.l) --nright_;
            multiply(t_, false);
            ++t_;
            reduceset();
            return;
        }
    }
    if (!atStart_ && nleft_ > 0) {
        Interval &v = leftAt(nleft_ - 1);
        const int32_t best = bestIn(v, -1.0);
        if (best >= 0) {
            const KnapsackItem item = it_[best];
            for (int32_t q = best; q < s_; ++q) it_[q] = it_[q + 1];
            it_[s_] = item;
            --fsort_;
            if (v.f > --v.l) --nleft_;
            multiply(s_, true);
            --s_;
            reduceset();
        }
    }
}

void Combo::definesolution()
{
    for (int32_t i = first_; i < b_; ++i) it_[i].x = 1;
    for (int32_t i = b_; i <= last_; ++i) it_[i].x = 0;
    double pr = z_ - psumb_, wr = zwsum_ - wsumb_;
    int32_t fl = fsol_, fr = lsol_;
    for (int k = 0; k < kTableSize; ++k) {
        const int32_t h = otable_[k];
        if (h < 0) continue;
        const bool changed = (ovect_ >> k) & 1;
        if (h >= b_) {
            if (changed) {
                it_[h].x = 1;
                pr -= it_[h].profit;
                wr -= it_[h].weight;
            }
            fr = std::min(fr, h);
        } else {
            if (changed) {
                it_[h].x = 0;
                pr += it_[h].profit;
                wr += it_[h].weight;
            }
            fl = std::max(fl, h);
        }
    }
    const double scale = std::max(1.0, std::fabs(z_));
    // Sums of the same items in another order differ by rounding only.
    const double slack = kTol * std::max(1.0, c_);
    if (std::fabs(pr) <= kTol * scale && wr >= -slack) return;
    // The rest of the change lies among the items between the innermost
    // table items: solve for it again, with the packed ones of them counted
    // back in.
    const int32_t f = fl + 1, l = fr - 1;
    if (f > l) fail();
    double target = pr, cap = wr, wall = 0.0, pall = 0.0;
    for (int32_t i = f; i <= l; ++i) {
        if (i < b_) {
            target += it_[i].profit;
            cap += it_[i].weight;
        }
        wall += it_[i].weight;
        pall += it_[i].profit;
    }
    if (cap < -slack) fail();
    if (wall <= cap) {
        if (definitelyLess(pall, target)) fail();
        for (int32_t i = f; i <= l; ++i) it_[i].x = 1;
        return;
    }
    Combo sub(vc_, it_, f, l, cap, target - 1.0, true, limits_);
    const double zs = sub.run(target);
    if (definitelyLess(zs, target) || !sub.found_) fail();
}

double Combo::run(double ub)
{
    if (ub != 0.0 && std::fabs(lb_ - ub) <= kTol * std::max(std::fabs(lb_), std::fabs(ub))) return lb_;
    cutsResize(vc_, &blocks_.stack, limits_.intervals);
    partsort(first_, last_, false, 0.0);
    findbreak();
    ub_ = ub != 0.0 ? ub : dantzig_;
    findcore();
    reduceset();
    bool heuristicRun = false;
    while (size_ > 0) {
        if (ub_ - z_ <= kTol * std::max(std::fabs(ub_), std::fabs(z_))) break;
        if (t_ <= last_ && !atEnd_) {
            const double pt = it_[t_].profit, wt = it_[t_].weight;
            if ((psumb_ - kTol - z_ + pt) * it_[b_].weight - (wsumb_ - c_ + wt) * it_[b_].profit >= 0.0)
                multiply(t_, false);
            ++t_;
        }
        reduceset();
        if (s_ >= first_ && !atStart_ && size_ > 0) {
            const double ps = it_[s_].profit, ws = it_[s_].weight;
            if ((psumb_ - kTol - z_ - ps) * it_[b_].weight - (wsumb_ - c_ - ws) * it_[b_].profit >= 0.0)
                multiply(s_, true);
            --s_;
        }
        reduceset();
        if (!heuristicRun && size_ > limits_.heuristic_states) {
            heuristic();
            heuristicRun = true;
        }
    }
    if (define_ && found_ && z_ > lb_) definesolution();
    return z_;
}

}  // namespace

int64_t comboWrappedLimited(VR_context *vc, KnapsackItem *items, int n, int define_solution, double c, double lb,
                            double ub, const KnapsackLimits &limits)
{
    if (!(c > 0.0)) return -1;
    int32_t m = n;
    double zeroWeightProfit = 0.0;
    for (int32_t i = 0; i < m;) {
        KnapsackItem &item = items[i];
        if (definitelyLess(item.weight, 0.0) || definitelyLess(item.profit, 0.0)) return -1;
        if (item.profit == 0.0 || definitelyGreater(item.weight, c)) {
            item.x = 0;
        } else if (item.weight == 0.0) {
            // Packed for nothing: its profit counts toward the optimum.
            item.x = 1;
            zeroWeightProfit += item.profit;
        } else {
            ++i;
            continue;
        }
        std::swap(items[i], items[m - 1]);
        --m;
    }
    double wsum = 0.0, psum = 0.0;
    for (int32_t i = 0; i < m; ++i) {
        wsum += items[i].weight;
        psum += items[i].profit;
    }
    double z;
    if (wsum <= c) {
        for (int32_t i = 0; i < m; ++i) items[i].x = 1;
        z = psum;
    } else {
        try {
            Combo solve(vc, items, 0, m - 1, c, lb, define_solution != 0, limits);
            z = solve.run(ub);
        } catch (const ComboFailure &) {
            return -1;
        }
    }
    double packed = 0.0;
    for (int32_t i = 0; i < n; ++i)
        if (items[i].x == 1) packed += items[i].weight;
    if (packed - c > 0x1p-52 * std::max(std::fabs(c), std::fabs(packed))) {
        for (int32_t i = 0; i < n; ++i) items[i].x = 1;
        return -1;
    }
    return static_cast<int64_t>(z + zeroWeightProfit);
}

int64_t combo_wrapped(VR_context *vc, KnapsackItem *items, int n, int define_solution, int, double c, double lb,
                      double ub)
{
    return comboWrappedLimited(vc, items, n, define_solution, c, lb, ub, KnapsackLimits{});
}
