// Multifrontal kernel of the MA57-form factorisation.
//
// The nodes of the assembly tree are taken in postorder. Each front is
// assembled from its variables' input rows and from its children's
// contribution blocks on the stacks, its fully summed part is eliminated
// (ma57_front.cpp), the factor block is stored low in FACT/IFACT and the
// contribution block pushed on the stacks high in them. Everything lives in
// the caller's two arrays: when they run short the kernel compresses them,
// or measures the space needed, or stops with a restart record from which a
// later call continues after the caller enlarged the arrays.
#include "factor/ma57_factor.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <utility>

#include "core/context.h"
#include "factor/ma57_front.h"
#include "factor/stop_poll.h"

namespace {

// Machine epsilon and the largest finite double; the latter is the starting value of RINFO(15)
// when the diagonal is modified.
constexpr double kEpsilon = 2.220446049250313e-16;
constexpr double kHuge = 1.7976931348623157e308;

// Where a resumed call picks the work up again.
enum class Resume { kFresh, kRealSpace, kIntSpace, kFinal };

// FACT holds, from low to high, the finished factor up to POSFAC, the current front at APOS, free
// space, the contribution stack from ASTK + 1 and the input values from PTRA. IFACT has the same
// arrangement with IWPOS, ISTK and PTRIRN. The stack grows downwards while the input is used up
// from its low end, so a gap opens between them that ma57pd_ closes.
class Kernel {
public:
    Kernel(hslint n, hslint expne, double *fact, hslint llfact, hslint *ifact, hslint lifact,
           const hslint *lrow, const hslint *ppos, hslint nsteps, const hslint *nstk,
           const hslint *node, double *diag, double *schnab, hslint *perm, const double *cntl,
           const hslint *icntl, hslint *info, double *rinfo, hslint *hold, double biga,
           VR_context *vc)
        : n_(n), expne_(expne), fact_(fact), llfact_(llfact), ifact_(ifact), lifact_(lifact),
          lrow_(lrow), ppos_(ppos), nsteps_(nsteps), nstk_(nstk), node_(node), diag_(diag),
          schnab_(schnab), perm_(perm), cntl_(cntl), icntl_(icntl), info_(info), rinfo_(rinfo),
          hold_(hold), biga_(biga), vc_(vc)
    {
    }

    void run();

private:
    // 1-based views.
    double &FACT(hslint i) { return fact_[i - 1]; }
    hslint &IFACT(hslint i) { return ifact_[i - 1]; }
    hslint &INFO(int i) { return info_[i - 1]; }
    double &RINFO(int i) { return rinfo_[i - 1]; }
    hslint &HOLD(int i) { return hold_[i - 1]; }
    hslint &PERM(hslint v) { return perm_[v - 1]; }
    hslint LROW(hslint k) const { return lrow_[k - 1]; }
    hslint PPOS(hslint k) const { return ppos_[k - 1]; }
    hslint NODE(hslint v) const { return node_[v - 1]; }

    void setControls();
    void freshStart();
    void restore();
    void saveRecord(hslint state, hslint word27);
    template <class Fn>
    void forEachHeld(Fn fn);
    void buildFrontList();
    bool realSpace();            // false: returned with a status
    void assemble();
    bool intSpace();             // false: returned with a status
    void pushIntegers();
    void storeBlock();
    void endOfTree(bool resumed);
    void stopUnusable();
    hslint frontIndex(hslint i) { return IFACT(iwpos_ + i - 1); }

    hslint n_, expne_;
    double *fact_;
    hslint llfact_;
    hslint *ifact_;
    hslint lifact_;
    const hslint *lrow_, *ppos_;
    hslint nsteps_;
    const hslint *nstk_, *node_;
    double *diag_, *schnab_;
    hslint *perm_;
    const double *cntl_;
    const hslint *icntl_;
    hslint *info_;
    double *rinfo_;
    hslint *hold_;
    double biga_;
    VR_context *vc_;

    Ma57PivotControls ctl_;
    Ma57PivotState st_;
    double flopsa_ = 0.0;
    hslint nblk_ = 0, maxfrt_ = 0, npotpv_ = 0, ncmpbr_ = 0, ncmpbi_ = 0;
    // A1 and I1 count the live input and stack words, as if gaps were closed at once; A2 and I2
    // still include consumed input. RLSPA and INTSPA are the peaks of the first kind, TRLSPA and
    // TINSPA those of the second.
    hslint a1_ = 0, a2_ = 0, i1_ = 0, i2_ = 0, rlspa_ = 0, trlspa_ = 0, intspa_ = 0, tinspa_ = 0;
    hslint rstkw_ = 0, istkw_ = 0;
    // POSFAC is the next free word of the factor; ASTK is the last free word below the stack,
    // whose top record starts one above it. AINPUT marks the end of the stack and PTRA the next
    // input value.
    hslint iwpos_ = 0, apos_ = 0, posfac_ = 0, astk_ = 0, ainput_ = 0, ptra_ = 0;
    hslint istk_ = 0, iinput_ = 0, ptrirn_ = 0;
    hslint iass_ = 1, numorg_ = 0, nfront_ = 0, nass_ = 0, nell_ = 0, npiv_ = 0, ntiny_ = 0;
};

void Kernel::setControls()
{
    // Keeps the threshold within 0..0.5; a request of 0.7 works as 0.5.
    double u = std::max(std::min(cntl_[0], 0.5), 0.0);
    ctl_.uu0 = u;
    ctl_.tol = cntl_[1];
    ctl_.mode = icntl_[6];
    ctl_.nb0 = std::max<hslint>(1, icntl_[10]);
    ctl_.tiny_rows = icntl_[15] == 1;
    // Without an instance the count of negative eigenvalues is practically unlimited.
    ctl_.neig_limit = vc_ != nullptr ? vc_->s.ls_matrix_dim : INT32_MAX;
    // The static pivot is relative to the largest entry. UUMIN is the geometric mean of the
    // threshold and CNTL(4): 0.01 and 1e-4 give 1e-3.
    if (cntl_[3] > 0.0) {
        ctl_.spiv = cntl_[3] * biga_;
        ctl_.uumin = std::sqrt(u / cntl_[3]) * cntl_[3];
    }
    // With CNTL(5) zero static pivoting is on from the start; otherwise run() turns it on once
    // enough pivots have been delayed.
    st_.static_on = cntl_[3] > 0.0 && cntl_[4] == 0.0;
}

void Kernel::freshStart()
{
    INFO(1) = 0;
    INFO(2) = 0;
    // INFO(5..12) is left alone, as it carries the forecasts of the analysis.
    for (int k = 14; k <= 29; ++k) INFO(k) = 0;
    for (int k = 31; k <= 35; ++k) INFO(k) = 0;
    // The measured shortfall belongs to this factorisation only.
    INFO(40) = 0;
    RINFO(3) = RINFO(4) = RINFO(5) = RINFO(14) = RINFO(15) = 0.0;
    // A value above N means that the variable is not in the current front; the tests in
    // buildFrontList rely on it.
    for (hslint v = 1; v <= n_; ++v) PERM(v) = n_ + 1;
    for (hslint k = 1; k <= std::min<hslint>(5, lifact_); ++k) IFACT(k) = 0;
    // The driver has put the values and column indices at the very end of the two arrays; the
    // stack starts empty just below them.
    astk_ = llfact_ - expne_;
    ainput_ = ptra_ = astk_ + 1;
    posfac_ = 1;
    istk_ = lifact_ - expne_;
    iinput_ = ptrirn_ = istk_ + 1;
    // Words 1 to 3 are the header of the factor and 4 and 5 that of the first block, so the first
    // index list starts at 6.
    iwpos_ = 6;
    rlspa_ = trlspa_ = a1_ = a2_ = i1_ = i2_ = expne_;
    intspa_ = tinspa_ = expne_ + n_ + 5;
    // Sums the diagonal before any front is formed. The rows lie in pivot order, with each value
    // at the same offset as its column index, and repeated diagonal entries add up.
    if (ctl_.mode == ma57::kPivotNoneModifyDiagonal) {
        for (hslint v = 0; v < n_; ++v) diag_[v] = 0.0;
        hslint slot = ptra_;
        for (hslint k = 1; k <= n_; ++k) {
            hslint v = PPOS(k);
            for (hslint t = 0; t < LROW(k); ++t)
                if (IFACT(ptrirn_ + (slot - ptra_) + t) == v) diag_[v - 1] += FACT(slot + t);
            slot += LROW(k);
        }
        double big = 0.0, small = 0.0;
        for (hslint v = 0; v < n_; ++v) {
            big = std::max(big, std::fabs(diag_[v]));
            // SMALL starts at zero, so it stays zero unless some diagonal value is negative.
            small = std::min(small, diag_[v]);
        }
        schnab_[0] = std::max(1.0, big);
        schnab_[4] = small;
        schnab_[3] = schnab_[0];
        schnab_[1] = std::cbrt(kEpsilon);
        // The constant passes through float, so it is 0.1 rounded to single precision, about
        // 0.1000000015.
        schnab_[2] = static_cast<double>(0.1f);
        RINFO(15) = kHuge;
    }
}

// The counters, pointers and space totals that the restart record carries.
template <class Fn>
void Kernel::forEachHeld(Fn fn)
{
    using namespace ma57;
    // One table serves both saving and restoring, so the two cannot drift apart. A new counter
    // that has to survive a restart belongs here.
    const std::pair<int, hslint *> held[] = {
        {kHoldNblk, &nblk_},          {kHoldNtwo, &st_.ntwo},        {kHoldDelayed, &INFO(23)},
        {kHoldNeig, &st_.neig},       {kHoldMaxfrt, &maxfrt_},       {kHoldIwpos, &iwpos_},
        {kHoldApos, &apos_},          {kHoldPosfac, &posfac_},       {kHoldA1, &a1_},
        {kHoldI1, &i1_},              {kHoldAinput, &ainput_},       {kHoldIinput, &iinput_},
        {kHoldIstk, &istk_},          {kHoldAstk, &astk_},           {kHoldIntspa, &intspa_},
        {kHoldRlspa, &rlspa_},        {kHoldPtrirn, &ptrirn_},       {kHoldPtra, &ptra_},
        {kHoldNtotpv, &st_.ntotpv},   {kHoldNpotpv, &npotpv_},       {kHoldNumorg, &numorg_},
        {kHoldNfront, &nfront_},      {kHoldNass, &nass_},           {kHoldTinyRows, &ntiny_},
        {kHoldIass, &iass_},          {kHoldTinspa, &tinspa_},       {kHoldTrlspa, &trlspa_},
        {kHoldA2, &a2_},              {kHoldI2, &i2_},               {kHoldRealStackWords, &rstkw_},
        {kHoldIntStackWords, &istkw_}, {kHoldInfo32, &INFO(32)},     {kHoldInfo33, &INFO(33)},
        {kHoldInfo34, &INFO(34)},     {kHoldStaticPivots, &st_.nstatic},
    };
    for (const auto &[k, p] : held) fn(HOLD(k), *p);
}

// State 1 resumes at the space test for a front, 2 at the integer test after an elimination, 3 at
// the end of the tree. WORD27 is the number of children for state 1 and the number of pivots for
// state 2.
void Kernel::saveRecord(hslint state, hslint word27)
{
    using namespace ma57;
    forEachHeld([](hslint &hold, hslint &value) { hold = value; });
    HOLD(kHoldState) = state;
    HOLD(kHoldIntCompress) = ncmpbi_;
    HOLD(kHoldChildrenOrNpiv) = word27;
    HOLD(kHoldFirstSign) = st_.sign;
    HOLD(kHoldDiagModPhase) = st_.phase;
    // The operation counts are doubles and travel in RINFO, so the caller must keep RINFO as well
    // as HOLD between the calls.
    RINFO(3) = flopsa_;
    RINFO(4) = st_.flopsb;
    RINFO(5) = st_.flopsx;
    INFO(35) = st_.nstatic;
}

void Kernel::restore()
{
    using namespace ma57;
    INFO(1) = 0;
    // The compression counts start again, so INFO(28) and INFO(29) refer to the last call.
    ncmpbr_ = ncmpbi_ = 0;
    forEachHeld([](hslint &hold, hslint &value) { value = hold; });
    if (ctl_.mode == kPivotNoneOneSign || ctl_.mode == kPivotNoneSignsAllowed)
        st_.sign = HOLD(kHoldFirstSign);
    if (ctl_.mode == kPivotNoneModifyDiagonal) st_.phase = HOLD(kHoldDiagModPhase);
    flopsa_ = RINFO(3);
    st_.flopsb = RINFO(4);
    st_.flopsx = RINFO(5);
}

// Steps 1 to 3 of a node: the front index list at IFACT(IWPOS..).
void Kernel::buildFrontList()
{
    // The list is ordered: the node's own variables, pivots delayed by the children, then columns
    // of the input rows, then what remains of the children. With own variable 3, a child list 3,
    // 5, 8 and an input row 3, 5, 9, the result is 3, 5, 9, 8 with NASS = 1.
    hslint len = 0;
    auto append = [&](hslint v) {
        ++len;
        IFACT(iwpos_ + len - 1) = v;
        PERM(v) = len;
    };
    for (hslint k = npotpv_ + 1; k <= n_ && std::llabs(NODE(PPOS(k))) <= iass_; ++k)
        append(PPOS(k));
    numorg_ = len;
    // Postorder guarantees that the children's records are the topmost NELL on the stack, each a
    // length word followed by its indices.
    nell_ = nstk_[iass_ - 1];
    hslint p = istk_ + 1;
    for (hslint r = 0; r < nell_; ++r) {
        hslint l = IFACT(p);
        for (hslint t = 1; t <= l; ++t) {
            hslint v = IFACT(p + t);
            // A child's variable that belongs to this node or an earlier one is a pivot it could
            // not eliminate; it joins the fully summed part here.
            if (NODE(v) <= iass_ && PERM(v) > n_) append(v);
        }
        p += l + 1;
    }
    // The boundary of the fully summed part: variables appended later cannot be pivots of this
    // front.
    nass_ = len;
    // The input rows of these pivots are adjacent from PTRIRN on, so their total length is enough
    // to scan them.
    hslint rowlen = 0;
    for (hslint k = npotpv_ + 1; k <= npotpv_ + numorg_; ++k) rowlen += LROW(k);
    for (hslint t = 0; t < rowlen; ++t) {
        hslint v = IFACT(ptrirn_ + t);
        if (PERM(v) > n_) append(v);
    }
    p = istk_ + 1;
    for (hslint r = 0; r < nell_; ++r) {
        hslint l = IFACT(p);
        for (hslint t = 1; t <= l; ++t) {
            hslint v = IFACT(p + t);
            if (PERM(v) > n_) append(v);
        }
        p += l + 1;
    }
    nfront_ = len;
    maxfrt_ = std::max(maxfrt_, nfront_);
}

// Steps 4 to 6: room for the front, compressing once if that helps.
bool Kernel::realSpace()
{
    const hslint sq = nfront_ * nfront_;
    // Leaves a gap the size of the largest possible pivot triangle, 6 words for NASS = 3, between
    // factor and front. storeBlock can then copy the pivot rows down without overwriting front
    // entries it has yet to read.
    apos_ = INFO(1) == ma57::kErrRealSpace ? 1 : posfac_ + nass_ * (nass_ + 1) / 2;
    rlspa_ = std::max(rlspa_, a1_ + sq + apos_ - 1 + INFO(40));
    trlspa_ = std::max(trlspa_, a2_ + sq + apos_ - 1 + INFO(40));
    if (apos_ + sq - 1 <= astk_) return true;
    // Closes the gap left by consumed input, which may free enough room.
    int32_t real = 1;
    ma57pd_(fact_, ifact_, &astk_, &ainput_, &ptra_, &real);
    ++ncmpbr_;
    if (apos_ + sq - 1 <= astk_) return true;
    if (icntl_[7] != 0) {
        for (hslint i = posfac_; i <= astk_; ++i) FACT(i) = 0.0;
        // The index list stays in IFACT, so the resumed call repeats this test without building it
        // again.
        saveRecord(1, nell_);
        INFO(1) = ma57::kWarnRealSpaceRestart;
        return false;
    }
    // No restart is wanted, so the run goes on just to measure the space. Fronts are now formed
    // from word 1 over the old factor, and INFO(40) keeps the length of what is no longer stored.
    INFO(1) = ma57::kErrRealSpace;
    INFO(40) += apos_ - 1;
    apos_ = posfac_ = 1;
    // The front does not fit even with the factor given up, so the measuring ends with the need
    // found so far.
    if (sq > astk_) {
        INFO(17) = std::max(INFO(17), rlspa_);
        if (ctl_.mode == ma57::kPivotNoneModifyDiagonal) INFO(17) = std::max(INFO(17), rlspa_ + n_);
        INFO(2) = llfact_;
        return false;
    }
    return true;
}

// Steps 7 to 9: clear the front, add the input rows and the children.
// Most fronts are small: the loops work on plain pointers, each entry of the
// upper triangle at fr[min * nf + max].
void Kernel::assemble()
{
    const hslint nf = nfront_;
    double *const fr = &FACT(apos_);
    // The area still holds old data, and everything below adds to it.
    std::fill(fr, fr + nf * nf, 0.0);
    const hslint *const perm = perm_ - 1;  // perm[v]: position of v in the front
    for (hslint k = npotpv_ + 1; k <= npotpv_ + numorg_; ++k) {
        const hslint r = perm[PPOS(k)] - 1;
        const hslint len = LROW(k);
        const hslint *cols = &IFACT(ptrirn_);
        const double *vals = &FACT(ptra_);
        for (hslint t = 0; t < len; ++t) {
            const hslint c = perm[cols[t]] - 1;
            // Input rows follow the pivot order, but a front may order the two variables the other
            // way round; min and max bring the entry into the upper triangle.
            fr[std::min(r, c) * nf + std::max(r, c)] += vals[t];
        }
        // Moving the pointers releases the row. A2 and I2 are not reduced, as they describe a run
        // in which consumed input is not reclaimed.
        ptra_ += len;
        ptrirn_ += len;
        a1_ -= len;
        i1_ -= len;
        flopsa_ += static_cast<double>(len);
    }
    // Advanced after the loop, whose bounds depend on the old value; the next node's variables
    // start here.
    npotpv_ += numorg_;
    for (hslint rec = 0; rec < nell_; ++rec) {
        const hslint l = IFACT(istk_ + 1);
        const hslint *vars = &IFACT(istk_ + 2);
        const double *a = &FACT(astk_ + 1);
        // The values are the upper triangle packed by rows, 6 words for L = 3, and are read in the
        // order in which run() pushed them.
        for (hslint r = 0; r < l; ++r) {
            const hslint pr = perm[vars[r]] - 1;
            for (hslint c = r; c < l; ++c, ++a) {
                const hslint pc = perm[vars[c]] - 1;
                fr[std::min(pr, pc) * nf + std::max(pr, pc)] += *a;
            }
        }
        const hslint words = l * (l + 1) / 2;
        // Popping the record brings the next child to the top for the following pass.
        istk_ += l + 1;
        astk_ += words;
        a1_ -= words;
        a2_ -= words;
        rstkw_ -= words;
        i1_ -= l + 1;
        i2_ -= l + 1;
        istkw_ -= l + 1;
        flopsa_ += static_cast<double>(words);
    }
}

// Step 13 up to the space test: false when the kernel returns.
bool Kernel::intSpace()
{
    const hslint l = nfront_ - npiv_ - ntiny_;
    // The last front has no parent and pushes no record, so its space is merely recorded.
    if (iass_ == nsteps_) {
        intspa_ = std::max(intspa_, i1_ + iwpos_ + nfront_ - 1);
        tinspa_ = std::max(tinspa_, i2_ + iwpos_ + nfront_ - 1);
        return true;
    }
    const hslint rest = n_ - st_.ntotpv;
    intspa_ = std::max(intspa_, i1_ + iwpos_ + nfront_ + rest + 1);
    tinspa_ = std::max(tinspa_, i2_ + iwpos_ + nfront_ + rest + 1);
    // Beyond this front and its record there must be room for two header words and the next index
    // list, which has at most REST entries. buildFrontList relies on this and makes no test. With
    // IWPOS = 6, NFRONT = 5, REST = 10 and L = 3 the need is 26.
    const hslint need = iwpos_ + nfront_ + rest + 1 + (l > 0 ? l + 1 : 0);
    if (istk_ >= need) return true;
    int32_t real = 0;
    ma57pd_(fact_, ifact_, &istk_, &iinput_, &ptrirn_, &real);
    ++ncmpbi_;
    if (istk_ >= need) return true;
    // Unlike a shortage of reals this one ends the run at once, because later nodes cannot be
    // assembled without the index lists.
    if (icntl_[7] == 0) {
        INFO(1) = ma57::kErrIntSpace;
        INFO(2) = lifact_;
        INFO(18) = intspa_;
        return false;
    }
    // The elimination is finished and its values are already on the stack, so the pivot count is
    // saved and the resumed call skips both.
    saveRecord(2, npiv_);
    INFO(1) = ma57::kWarnIntSpaceRestart;
    return false;
}

void Kernel::pushIntegers()
{
    const hslint l = nfront_ - npiv_ - ntiny_;
    if (iass_ == nsteps_ || l <= 0) return;
    // The indices go in first and the length word below them: with ISTK = 100 and L = 3 they fill
    // words 98 to 100, the length goes to 97 and ISTK becomes 96.
    for (hslint t = 0; t < l; ++t) IFACT(istk_ - l + 1 + t) = IFACT(iwpos_ + nfront_ - l + t);
    IFACT(istk_ - l) = l;
    istk_ -= l + 1;
}

// Step 14: the factor block goes down to POSFAC.
void Kernel::storeBlock()
{
    // A front without pivots leaves IWPOS unchanged, so the next index list overwrites this one.
    if (npiv_ <= 0) return;
    ++nblk_;
    // The two words before the index list were kept free for this header; IWPOS then moves past
    // the list and the next header.
    IFACT(iwpos_ - 2) = nfront_;
    IFACT(iwpos_ - 1) = npiv_;
    iwpos_ += nfront_ + 2;
    if (INFO(1) == ma57::kErrRealSpace) {
        // While measuring, the size of the block is counted but nothing is copied: NFRONT = 5 and
        // NPIV = 2 add 9.
        INFO(40) += (2 * nfront_ - npiv_ + 1) * npiv_ / 2;
        return;
    }
    const hslint nf = nfront_;
    const double *const fr = &FACT(apos_);
    double *const out = &FACT(posfac_);
    hslint dst = 0;
    // Rows of the pivots, columns first(i) .. end - 1 of each: copied, their
    // zeros counted.
    auto copyRows = [&](hslint end, auto first) {
        hslint zeros = 0;
        for (hslint i = 0; i < npiv_; ++i)
            for (hslint j = first(i); j < end; ++j) {
                const double v = fr[i * nf + j];
                zeros += v == 0.0;
                out[dst++] = v;
            }
        return zeros;
    };
    // The triangle with the diagonal comes first and the rectangle follows by rows, the order in
    // which ma57wd_ steps through a block.
    INFO(32) += copyRows(npiv_, [](hslint i) { return i; });
    const hslint rect = dst;
    const hslint w = nf - npiv_;
    INFO(33) += copyRows(nf, [&](hslint) { return npiv_; });
    // Counts columns of the rectangle that are zero in every pivot row.
    for (hslint c = 0; c < w; ++c) {
        bool zero = true;
        for (hslint i = 0; i < npiv_ && zero; ++i) zero = out[rect + i * w + c] == 0.0;
        if (zero) ++INFO(34);
    }
    dst += posfac_;
    posfac_ = dst;
}

// Early end with an unusable factor: the header describes an empty factor,
// so a solve with these arrays changes nothing.
void Kernel::stopUnusable()
{
    if (lifact_ >= 3) {
        IFACT(1) = 1;
        IFACT(2) = 0;
        IFACT(3) = 0;
    }
    INFO(35) = st_.nstatic;
}

void Kernel::endOfTree(bool resumed)
{
    if (!resumed) {
        INFO(35) = st_.nstatic;
        // The values were given up while measuring, so the outcome is the space needed and no
        // factor header is written.
        if (INFO(1) == ma57::kErrRealSpace) {
            INFO(17) = std::max(INFO(17), rlspa_);
            if (ctl_.mode == ma57::kPivotNoneModifyDiagonal) INFO(17) = std::max(INFO(17), rlspa_ + n_);
            INFO(2) = llfact_;
            return;
        }
    }
    hslint nrlbdu = posfac_ - 1;
    const hslint m = n_ - st_.ntotpv;
    if (m > 0) INFO(1) = ma57::kWarnRankDeficient;
    // A variable left without a pivot needs a 1x1 block of three integers and one real; every 2x2
    // pivot needs one more real for the entry that ma57wd_ moves out.
    const bool intShort = iwpos_ - 3 + 3 * m > lifact_;
    const bool realShort = nrlbdu + st_.ntwo + m > llfact_;
    if (intShort || realShort) {
        if (icntl_[7] != 0) {
            saveRecord(3, 0);
            INFO(1) = realShort ? ma57::kWarnRealSpaceRestart : ma57::kWarnIntSpaceRestart;
            return;
        }
        if (intShort) {
            INFO(1) = ma57::kErrIntSpace;
            INFO(2) = lifact_;
            INFO(18) = std::max(intspa_, iwpos_ - 3 + 3 * m);
        } else {
            INFO(1) = ma57::kErrRealSpace;
            INFO(2) = llfact_;
            INFO(17) = std::max({INFO(17), rlspa_, nrlbdu + st_.ntwo + m});
            if (ctl_.mode == ma57::kPivotNoneModifyDiagonal) INFO(17) = std::max(INFO(17), rlspa_ + n_);
        }
        return;
    }
    // The block area ends at IWPOS - 3 (the last record's words).
    hslint ipos = iwpos_ - 2;
    if (m > 0) {
        // PERM becomes a mark for variables pivoted in some block. This is allowed because the
        // tree is finished and the driver rebuilds PERM afterwards.
        for (hslint v = 1; v <= n_; ++v) PERM(v) = 0;
        hslint p = 4;
        for (hslint b = 0; b < nblk_; ++b) {
            hslint ncols = IFACT(p), nrows = IFACT(p + 1);
            for (hslint i = 0; i < nrows; ++i) PERM(std::llabs(IFACT(p + 2 + i))) = 1;
            p += ncols + 2;
        }
        for (hslint v = 1; v <= n_; ++v) {
            if (PERM(v) != 0) continue;
            // A block with one column, one row and pivot 1.0 completes the factor to the full
            // order.
            IFACT(ipos) = 1;
            IFACT(ipos + 1) = 1;
            IFACT(ipos + 2) = v;
            ipos += 3;
            FACT(nrlbdu + 1) = 1.0;
            ++nrlbdu;
            ++nblk_;
        }
    }
    INFO(14) = nrlbdu;
    // Points at the first moved 2x2 entry, behind the last block. The block count in word 3 must
    // be set before ma57wd_, which takes its loop limit from it.
    IFACT(1) = nrlbdu + 1;
    IFACT(2) = INFO(15) = nrlbdu + st_.ntwo;
    IFACT(3) = INFO(31) = nblk_;
    hslint next = nrlbdu;
    ma57wd_(fact_, &llfact_, ifact_, &lifact_, &next);
    INFO(25) = st_.ntotpv;
    INFO(16) = ipos - 1;
    INFO(17) = rlspa_;
    INFO(18) = intspa_;
    INFO(19) = trlspa_;
    INFO(20) = tinspa_;
    INFO(21) = maxfrt_;
    INFO(22) = st_.ntwo;
    INFO(24) = st_.neig;
    INFO(28) = ncmpbr_;
    INFO(29) = ncmpbi_;
    RINFO(3) = flopsa_;
    RINFO(4) = st_.flopsb;
    RINFO(5) = st_.flopsx;
    if (INFO(27) >= 1) {
        double big = 0.0;
        for (hslint v = 0; v < n_; ++v) big = std::max(big, diag_[v]);
        RINFO(14) = big;
    }
}

// Processes the nodes in order: index list, real space, assembly, elimination, push of the values,
// integer space, push of the indices and storing of the block. After a restart the first node
// enters this sequence at the point where it stopped.
void Kernel::run()
{
    setControls();
    Resume at = Resume::kFresh;
    const hslint state = HOLD(ma57::kHoldState);
    if (state >= 1) {
        restore();
        at = state == 1 ? Resume::kRealSpace : state == 2 ? Resume::kIntSpace : Resume::kFinal;
        if (state == 1) nell_ = HOLD(ma57::kHoldChildrenOrNpiv);
        if (state == 2) npiv_ = HOLD(ma57::kHoldChildrenOrNpiv);
        // Cleared as soon as it is read, so that a later call starts afresh unless this one saves
        // a new record.
        HOLD(ma57::kHoldState) = 0;
    } else {
        freshStart();
    }
    if (at == Resume::kFinal) {
        endOfTree(true);
        return;
    }
    for (; iass_ <= nsteps_; ++iass_) {
        // Stopped here, the factor is incomplete and no resume is recorded:
        // the next factorisation starts afresh.
        vrnFactorPoll(64);
        if (at == Resume::kFresh) buildFrontList();
        // After an integer restart the front is already eliminated; assembling it again would take
        // the children's records a second time.
        if (at != Resume::kIntSpace) {
            at = Resume::kFresh;
            if (!realSpace()) return;
            assemble();
            const int rc = ma57_front_eliminate(vc_, &FACT(apos_), nfront_, nass_, &IFACT(iwpos_),
                                                ctl_, st_, ppos_, diag_, schnab_, info_, rinfo_,
                                                &npiv_, &ntiny_);
            if (rc == kMa57FrontNegLimit) {
                INFO(1) = ma57::kErrNegEigLimit;
                INFO(2) = st_.ntotpv + 1;
                stopUnusable();
                return;
            }
            if (rc != kMa57FrontDone) {
                stopUnusable();
                return;
            }
            // Pivots the front could not eliminate are passed to the parent; the last node has
            // none to pass them to.
            if (iass_ < nsteps_) INFO(23) += nass_ - npiv_;
            // With N = 1000 and CNTL(5) = 0.1, static pivoting starts once more than 100 pivots
            // have been delayed.
            if (cntl_[3] > 0.0 && static_cast<double>(n_) * cntl_[4] < static_cast<double>(INFO(23)))
                st_.static_on = true;
            const hslint l = nfront_ - npiv_ - ntiny_;
            if (l > 0) {
                // The values are pushed here, the indices only after the integer test. The
                // counters of both are raised beforehand, so the test and a saved record already
                // include the new block.
                const hslint words = l * (l + 1) / 2;
                a1_ += words;
                a2_ += words;
                rstkw_ += words;
                // Packed by rows, copied from the last word down: the stack
                // may overlap the end of the front.
                const hslint nf = nfront_;
                const double *const fr = &FACT(apos_);
                double *dst = &FACT(astk_);
                for (hslint i = nf - 1; i >= nf - l; --i)
                    for (hslint j = nf - 1; j >= i; --j) *dst-- = fr[i * nf + j];
                astk_ -= words;
            }
            // Variables passed on are free for the parent's list.
            for (hslint i = npiv_ + ntiny_ + 1; i <= nfront_; ++i)
                PERM(std::llabs(frontIndex(i))) = n_ + 1;
            if (iass_ != nsteps_ && l > 0) {
                i1_ += l + 1;
                i2_ += l + 1;
                istkw_ += l + 1;
            }
        }
        at = Resume::kFresh;
        if (!intSpace()) return;
        pushIntegers();
        storeBlock();
        if (iass_ < nsteps_) IFACT(iwpos_ - 2) = IFACT(iwpos_ - 1) = 0;
    }
    endOfTree(false);
}

}  // namespace

// With J1 = 10, J2 = 15 and ITOP = 20, words 11 to 14 move to 16 to 19, J1 becomes 15 and J2
// becomes 20. The flag chooses between the real and the integer array.
void ma57pd_(double *a, hslint *iw, hslint *j1, hslint *j2, hslint *itop, const int32_t *real)
{
    // Nothing has been consumed since the last call, so there is no gap to close.
    if (*j2 == *itop) return;
    // Words J1+1 .. J2-1 end at ITOP-1 (the regions may overlap): one block
    // move, as the word-by-word copy from the top would leave them. The stack
    // of a wide tree holds most of the factor's size, and this runs a few
    // times in every factorisation.
    const hslint words = *j2 - *j1 - 1;
    const hslint ipos = *itop - 1 - words;
    if (words > 0) {
        if (*real != 0)
            std::memmove(a + ipos, a + *j1, size_t(words) * sizeof *a);
        else
            std::memmove(iw + ipos, iw + *j1, size_t(words) * sizeof *iw);
    }
    *j2 = *itop;
    *j1 = ipos;
}

// Rewrites the stored pivot triangles: the off-diagonal entry of each 2x2 pivot moves behind the
// factor, a zero takes its place, and the other off-diagonal entries of the triangle change sign.
// The rectangles stay as they are. NEXT comes in as the last used word and leaves as the last one
// written.
void ma57wd_(double *fact, const hslint *, const hslint *ifact, const hslint *, hslint *next)
{
    const hslint nblk = ifact[2];
    hslint apos = 1;
    hslint p = 4;
    for (hslint b = 0; b < nblk; ++b) {
        const hslint ncols = ifact[p - 1], nrows = ifact[p];
        bool second = false;
        for (hslint i = 1; i <= nrows; ++i) {
            const hslint idx = ifact[p + 1 + i - 1];
            // Negative indices mark the rows of a 2x2 pivot in pairs; SECOND keeps the pair's
            // second row from being taken for a new pivot.
            if (idx < 0 && !second) {
                *next += 1;
                // Must precede the sign change below, so that the moved entry keeps its sign.
                fact[*next - 1] = fact[apos];
                fact[apos] = 0.0;
                second = true;
            } else {
                second = false;
            }
            for (hslint t = 1; t <= nrows - i; ++t) fact[apos - 1 + t] = -fact[apos - 1 + t];
            // The rows of the triangle shorten by one: with three pivots they start at offsets 0,
            // 3 and 5, and the rectangle at 6.
            apos += nrows - i + 1;
        }
        apos += nrows * (ncols - nrows);
        p += ncols + 2;
    }
}

// Wraps one Kernel per call. What has to last until a resumed call is kept in the caller's arrays,
// and the outcome is in INFO, not in the return value.
int ma57od_(const hslint *n, const hslint *expne, double *fact, const hslint *llfact,
            hslint *ifact, const hslint *lifact, const hslint *lrow, const hslint *ppos,
            const hslint *nsteps, const hslint *nstk, const hslint *node, double *diag,
            double *schnab, hslint *perm, const double *cntl, const hslint *icntl, hslint *info,
            double *rinfo, hslint *hold, const double *biga, VR_context *instance)
{
    Kernel k(*n, *expne, fact, *llfact, ifact, *lifact, lrow, ppos, *nsteps, nstk, node, diag,
             schnab, perm, cntl, icntl, info, rinfo, hold, *biga, instance);
    k.run();
    return 0;
}
