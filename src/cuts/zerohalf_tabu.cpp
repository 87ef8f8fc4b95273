// The tabu search of the {0,1/2} separator, for when no odd cycle gives a
// cut. The state is one combination of rows; each iteration adds a row to
// it or removes one, the move of best estimated score. A row that has just
// moved may not move again for a number of iterations (the prohibition
// period), which grows when combinations repeat and shrinks when they do
// not. Every combination that gives a cut violated by more than 0.0011
// adds that cut. The search ends after 100 iterations or 100 cuts.
//
// Random choices come from the generator the caller passes, so that the
// same system gives the same cuts on every run and on every thread.
#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstdlib>

#include "cuts/zerohalf_internal.h"

namespace {

constexpr int kBuckets = 10000;
constexpr int kMostIterations = 100;
constexpr int kFirstPeriod = 3;
constexpr int kNeverMoved = -1000000000;
constexpr double kTight = 1e-6;
constexpr double kNoScore = -1e9;
constexpr double kScoreMargin = 1e-6;

bool odd(int64_t v) { return v % 2 != 0; }

class TabuSearch {
public:
    TabuSearch(const ZhParity &p, const ZhIlp &ilp, std::mt19937_64 &rng)
        : p_(p), ilp_(ilp), rng_(rng), m_(ilp.m), n_(ilp.n), memory_(ilp.m),
          last_moved_(static_cast<size_t>(ilp.m), kNeverMoved)
    {
        clear();
    }

    ZhCutList run(ZhTabuStats *stats)
    {
        if (m_ < 1) return {};
        const int decreaseGap = 10 * m_;
        add_tight_constraint();
        while (static_cast<int>(cuts_.size()) < kZhMostCuts && it_ < kMostIterations) {
            memory_reaction(m_, it_, &memory_, in_rows_.data(), &period_, &last_period_change_, decreaseGap);
            const bool stuck = !best_neighbour();
            ++it_;
            if (stuck || (it_ - last_it_add_ > m_ && it_ - last_it_restart_ > m_)) restart();
        }
        if (stats != nullptr) *stats = ZhTabuStats{it_, restarts_};
        return std::move(cuts_);
    }

private:
    void clear()
    {
        row_count_ = 0;
        in_rows_.assign(static_cast<size_t>(m_), 0);
        non_weak_coef_.assign(static_cast<size_t>(n_), 0);
        coef_.assign(static_cast<size_t>(n_), 0);
        non_weak_rhs_ = crhs_ = one_norm_ = 0;
        slack_sum_ = weak_loss_sum_ = violation_ = 0.0;
        ok_ = 0;
    }

    void restart()
    {
        ++restarts_;
        last_it_restart_ = it_;
        last_period_change_ = it_;
        period_ = kFirstPeriod;
        memory_.clear();
        clear();
        add_tight_constraint();
    }

    // Among the rows not moved in this search, a tight one at random (or
    // the one of least slack when none is tight); any row when all moved.
    void add_tight_constraint()
    {
        std::vector<int> list;
        double threshold = DBL_MAX;
        for (int r = 0; r < m_; ++r) {
            if (last_moved_[static_cast<size_t>(r)] >= 0) continue;
            const double s = p_.slack.p[r];
            if (s >= threshold) continue;
            if (s < kTight) {
                list.push_back(r);
                threshold = kTight;
            } else {
                list.assign(1, r);
                threshold = s;
            }
        }
        const int r = list.empty() ? static_cast<int>(rng_() % static_cast<uint64_t>(m_))
                                   : list[static_cast<size_t>(rng_() % list.size())];
        modify_current(r, true);
    }

    bool allowed(int r) const
    {
        if (last_moved_[static_cast<size_t>(r)] >= it_ - period_) return false;
        return in_rows_[static_cast<size_t>(r)] ? row_count_ > 1 : row_count_ < m_ - 1;
    }

    // Performs the best allowed move; false when there is none.
    bool best_neighbour()
    {
        double best = kNoScore;
        int bestRow = -1;
        for (int r = 0; r < m_; ++r) {
            if (p_.row_to_delete.p[r] || !allowed(r)) continue;
            const double score = score_by_moving(r, !in_rows_[static_cast<size_t>(r)], best);
            if (score > best) {
                best = score;
                bestRow = r;
            }
        }
        if (bestRow < 0) return false;
        modify_current(bestRow, !in_rows_[static_cast<size_t>(bestRow)]);
        if (violation_ <= kZhLeastViolation) return true;
        // The violation counts as progress for the restart rule even when
        // it is an earlier combination's (this one gives no cut, or an
        // inconsistent weakening); only a combination that gives a cut
        // records one, so every cut listed is violated by its own
        // coefficients.
        last_it_add_ = it_;
        if (ok_ != 1) return true;
        ZhRow row{coef_, crhs_};
        std::vector<int32_t> rows;
        for (int r = 0; r < m_; ++r)
            if (in_rows_[static_cast<size_t>(r)]) rows.push_back(r);
        ZhCut cut;
        if (zhMakeCut(row, rows, ilp_, &cut) && cut.violation > kZhLeastViolation) zhAppendCut(&cuts_, std::move(cut));
        return true;
    }

    // An estimate of the cut after the move, without a new weakening.
    double score_by_moving(int r, bool add, double bestSoFar) const
    {
        const int64_t g = p_.gcd.p[r];
        const double rowSlack = p_.slack.p[r] / static_cast<double>(g);
        const double e = 1.0 - (add ? slack_sum_ + rowSlack : slack_sum_ - rowSlack);
        const double bound = e / 2.0;
        if (bound < bestSoFar + kScoreMargin) return bound;
        const int begin = ilp_.beg[r], end = begin + ilp_.cnt[r];
        bool touches = false;
        for (int t = begin; t < end; ++t) touches = touches || non_weak_coef_[static_cast<size_t>(ilp_.ind[t])] != 0;
        if (!touches) return kNoScore;
        const bool atLeast = ilp_.sense[r] == 'G';
        const int64_t f = add != atLeast ? 1 : -1;
        int64_t norm = one_norm_;
        double loss = weak_loss_sum_;
        for (int t = begin; t < end; ++t) {
            const size_t j = static_cast<size_t>(ilp_.ind[t]);
            const int64_t before = non_weak_coef_[j];
            const int64_t o = before + f * (ilp_.val[t] / g);
            norm += std::llabs(o) / 2 - std::llabs(coef_[j]);
            if (odd(before) && !odd(o)) loss -= p_.min_loss_by_weak.p[j];
            if (!odd(before) && odd(o)) loss += p_.min_loss_by_weak.p[j];
        }
        if (norm == 0) norm = 1;
        const double v = (e - loss) / 2.0;
        return v > 0.0 ? v / static_cast<double>(norm) : v * static_cast<double>(norm);
    }

    void modify_current(int r, bool add)
    {
        const size_t rr = static_cast<size_t>(r);
        in_rows_[rr] = add ? 1 : 0;
        row_count_ += add ? 1 : -1;
        last_moved_[rr] = it_;
        const int64_t g = p_.gcd.p[r];
        const int64_t s = (ilp_.sense[r] == 'G' ? -1 : 1) * (add ? 1 : -1);
        for (int t = ilp_.beg[r]; t < ilp_.beg[r] + ilp_.cnt[r]; ++t)
            non_weak_coef_[static_cast<size_t>(ilp_.ind[t])] += s * (ilp_.val[t] / g);
        non_weak_rhs_ += s * (ilp_.rhs[r] / g);
        slack_sum_ += (add ? 1.0 : -1.0) * p_.slack.p[r] / static_cast<double>(g);
        recompute_cut();
    }

    void recompute_cut()
    {
        coef_ = non_weak_coef_;
        crhs_ = non_weak_rhs_;
        weak_loss_sum_ = 0.0;
        std::vector<int32_t> oddCols;
        double ax = 0.0;
        for (int j = 0; j < n_; ++j) {
            const int64_t c = coef_[static_cast<size_t>(j)];
            ax += static_cast<double>(c) * ilp_.x[j];
            if (!odd(c)) continue;
            oddCols.push_back(j);
            weak_loss_sum_ += p_.min_loss_by_weak.p[j];
        }
        const double s = static_cast<double>(crhs_) - ax;
        ok_ = 0;
        if (s <= kZhSlackLimit) {
            double evenTotal = 0.0, oddTotal = 0.0;
            ZhWeak weak;
            const short kind = best_weakening(static_cast<int>(oddCols.size()), oddCols.data(), odd(crhs_) ? 1 : 0,
                                              &evenTotal, &oddTotal, s, nullptr, &weak, true, false, p_);
            if (kind == 1) {
                violation_ = (1.0 - oddTotal) / 2.0;
                for (size_t k = 0; k < weak.var.size(); ++k) {
                    const int j = weak.var[k];
                    coef_[static_cast<size_t>(j)] += weak.type[k] == 1 ? 1 : -1;
                    crhs_ += weak.type[k] == 1 ? ilp_.ub[j] : -static_cast<int64_t>(ilp_.lb[j]);
                }
                const bool evenCoefs = std::none_of(coef_.begin(), coef_.end(), odd);
                if (!evenCoefs || !odd(crhs_)) {
                    ok_ = -1;
                    return;
                }
                for (int64_t &c : coef_) c /= 2;
                crhs_ = (crhs_ - 1) / 2;
                ok_ = 1;
            }
        }
        one_norm_ = 0;
        for (int64_t c : coef_) one_norm_ += std::llabs(c);
    }

    const ZhParity &p_;
    const ZhIlp &ilp_;
    std::mt19937_64 &rng_;
    const int m_, n_;
    ZhHashMemory memory_;
    std::vector<int> last_moved_;
    ZhCutList cuts_;
    int it_ = 0, last_it_add_ = 0, last_it_restart_ = 0, last_period_change_ = 0, period_ = kFirstPeriod;
    int restarts_ = 0;
    // The current combination.
    int row_count_ = 0;
    std::vector<int16_t> in_rows_;
    std::vector<int64_t> non_weak_coef_, coef_;
    int64_t non_weak_rhs_ = 0, crhs_ = 0, one_norm_ = 0;
    double slack_sum_ = 0.0, weak_loss_sum_ = 0.0, violation_ = 0.0;
    short ok_ = 0;
};

}  // namespace

int zhIncreasePeriod(int period, int m)
{
    const double grown = 1.1 * period;
    return grown > period + 1 ? std::min(static_cast<int>(grown), m - 2) : std::min(period + 1, m - 2);
}

int zhDecreasePeriod(int period)
{
    const double shrunk = 0.9 * period;
    return period - 1 > shrunk ? std::max(static_cast<int>(shrunk), kFirstPeriod) : std::max(period - 1, kFirstPeriod);
}

ZhHashMemory::ZhHashMemory(int m) : m_(m), heads_(kBuckets, -1) {}

int ZhHashMemory::key(const int16_t *in_rows) const
{
    int64_t k = 0;
    for (int i = 0; i < m_; ++i)
        if (in_rows[i]) k = (k + static_cast<int64_t>(i) * i) % kBuckets;
    return static_cast<int>(k);
}

int ZhHashMemory::find_element(const int16_t *in_rows) const
{
    for (int e = heads_[static_cast<size_t>(key(in_rows))]; e >= 0; e = elements_[static_cast<size_t>(e)].next)
        if (std::equal(in_rows, in_rows + m_, elements_[static_cast<size_t>(e)].flags.begin())) return e;
    return -1;
}

int ZhHashMemory::find(const int16_t *in_rows) const
{
    const int e = find_element(in_rows);
    return e < 0 ? -1 : elements_[static_cast<size_t>(e)].it;
}

void ZhHashMemory::touch(const int16_t *in_rows, int it)
{
    const int e = find_element(in_rows);
    if (e >= 0) {
        elements_[static_cast<size_t>(e)].it = it;
        return;
    }
    // A new element goes to the end of its chain.
    const int fresh = static_cast<int>(elements_.size());
    elements_.push_back(Element{std::vector<int16_t>(in_rows, in_rows + m_), it, -1});
    int *link = &heads_[static_cast<size_t>(key(in_rows))];
    while (*link >= 0) link = &elements_[static_cast<size_t>(*link)].next;
    *link = fresh;
}

void ZhHashMemory::clear()
{
    std::fill(heads_.begin(), heads_.end(), -1);
    elements_.clear();
}

void memory_reaction(int m, int it, ZhHashMemory *memory, const int16_t *in_rows, int *prohib_period,
                     int *last_prohib_period_mod, int decrease_gap)
{
    const int seen = memory->find(in_rows);
    memory->touch(in_rows, it);
    if (seen >= 0 && it - seen < 2 * m - 2) {
        *prohib_period = zhIncreasePeriod(*prohib_period, m);
        *last_prohib_period_mod = it;
        return;
    }
    if (it - *last_prohib_period_mod > decrease_gap) {
        *prohib_period = zhDecreasePeriod(*prohib_period);
        *last_prohib_period_mod = it;
    }
}

ZhCutList tabu_012(VR_context *, const ZhParity &p, const ZhIlp &ilp, std::mt19937_64 &rng, ZhTabuStats *stats)
{
    TabuSearch search(p, ilp, rng);
    return search.run(stats);
}
