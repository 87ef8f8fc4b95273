// Pivoting and elimination on one dense front (see ma57_front.h).
//
// Pivots are searched in blocks of fully summed rows. Rows inside the
// current block are kept up to date over their whole length at every pivot,
// so the row maxima of the pivot tests are exact; rows beyond the block
// receive the block's pivots at once through the matrix-multiply kernel, and
// the contribution block receives all pivots of the front once at the end.
//
// Scratch use of the lower triangle: when pivot row q is eliminated, its
// unscaled entries a(q, c) are copied to (c, q). The later Schur updates read
// those copies against the scaled multipliers held in the pivot rows.
#include "factor/ma57_front.h"

#include <algorithm>
#include <climits>
#include <cmath>

#include "linalg/blas_kernels.h"
#include "factor/stop_poll.h"

namespace {

// Rows per matrix-multiply call of the blocked updates.
constexpr hslint kWidePanel = 256;
// Pivots gathered before the fully summed rows beyond the current block
// receive them.
constexpr hslint kSuperBlock = 128;
// Rows of a contribution block whose pivot columns the explicit update
// gathers first.
constexpr hslint kGatherRows = 64;

struct FrontView {
    double *f;
    hslint nf;
    double &at(hslint i, hslint j) const { return f[i * nf + j]; }
};

// Symmetric interchange of positions a < b of the front and of its index
// list. Earlier pivot rows swap their entries of both columns, and the
// scratch copies of those pivots (lower triangle) follow the two rows.
void swapPositions(const FrontView &F, hslint *list, hslint a, hslint b)
{
    if (a == b) return;
    if (a > b) std::swap(a, b);
    for (hslint p = 0; p < a; ++p) {
        std::swap(F.at(p, a), F.at(p, b));
        std::swap(F.at(a, p), F.at(b, p));
    }
    for (hslint r = a + 1; r < b; ++r) std::swap(F.at(a, r), F.at(r, b));
    for (hslint r = b + 1; r < F.nf; ++r) std::swap(F.at(a, r), F.at(b, r));
    std::swap(F.at(a, a), F.at(b, b));
    std::swap(list[a], list[b]);
}

// Rows j in [j0, j1) receive, for columns c from j0 to the end, the update
// (j, c) += sum over pivots p in [p0, p0 + np) of (p, j) * (c, p): scaled
// multipliers times the unscaled scratch copies. Columns c < j of a row are
// scratch and may be touched. Panels of `nb` rows go through cdgemm when
// `blocked`, otherwise explicit loops run pivot by pivot.
void schurUpdate(VR_context *vc, const FrontView &F, hslint p0, hslint np, hslint j0, hslint j1,
                 hslint nb, bool blocked, double *flopsx)
{
    if (np <= 0 || j1 <= j0) return;
    const hslint nf = F.nf;
    if (blocked) {
        // The operation count follows panels of nb rows; the products run on
        // wider panels, which the matrix-multiply kernel serves better (the
        // few extra scratch entries computed near the diagonal are harmless).
        if (flopsx != nullptr) {
            const hslint full = (j1 - j0) / nb;
            *flopsx += static_cast<double>(full) * static_cast<double>(nb - 1) *
                       static_cast<double>(nb) * static_cast<double>(np);
        }
        const hslint wide = std::max<hslint>(nb, kWidePanel);
        const double one = 1.0;
        const int ld = static_cast<int>(nf);
        const int k = static_cast<int>(np);
        for (hslint js = j0; js < j1; js += wide) {
            int m = static_cast<int>(nf - js);
            int n = static_cast<int>(std::min(wide, j1 - js));
            // Column-major views of the row-major front: front (i, j) is
            // element (j, i) of a matrix with leading dimension nf.
            cdgemm(vc, 2, 2, &m, &n, &k, &one, F.f + p0 + js * nf, &ld, F.f + js + p0 * nf, &ld,
                   &one, F.f + js + js * nf, &ld);
        }
        return;
    }
    // Only the contribution block comes here (every pivot p lies before
    // j0), so column p of the rows from j0 on is only read: on a small front
    // it is gathered once per pivot instead of read down the column per row.
    double gathered[kGatherRows];
    const bool gather = nf - j0 <= kGatherRows;
    for (hslint p = p0; p < p0 + np; ++p) {
        if (gather)
            for (hslint c = j0; c < nf; ++c) gathered[c - j0] = F.at(c, p);
        for (hslint j = j0; j < j1; ++j) {
            double m = F.at(p, j);
            if (m == 0.0) continue;
            double *row = &F.at(j, 0);
            if (gather) {
                for (hslint c = j; c < nf; ++c) row[c] += m * gathered[c - j0];
            } else {
                for (hslint c = j; c < nf; ++c) row[c] += m * F.at(c, p);
            }
        }
    }
}

class FrontEliminator {
public:
    FrontEliminator(VR_context *vc, double *front, hslint nfront, hslint nass, hslint *list,
                    const Ma57PivotControls &ctl, Ma57PivotState &st, const hslint *ppos,
                    double *diag, double *schnab, hslint *info, double *rinfo)
        : vc_(vc), F_{front, nfront}, nass_(nass), list_(list), ctl_(ctl), st_(st), ppos_(ppos),
          diag_(diag), schnab_(schnab), info_(info), rinfo_(rinfo)
    {
    }

    int run(hslint *npivOut, hslint *ntinyOut);
    bool small() const;
    int runSmall(hslint *npivOut, hslint *ntinyOut);

private:
    enum Test { kReject, kOne, kTwo, kStopped };

    Test testThreshold(hslint k, hslint s, hslint w, hslint *jmax);
    Test testFixed(hslint k);
    Test testModified(hslint k);
    bool negativeLimit();
    bool eliminateOne(hslint q, hslint blockEnd, bool copyAll);
    bool eliminateTwo(hslint q, hslint blockEnd, bool copyAll);
    void copyScratch(hslint q, hslint from);
    bool staticPivots();
    hslint removeTinyRows();
    void contributionUpdate();
    void smallContributionUpdate();
    void catchUp(hslint s, hslint blockEnd, hslint nb);
    void blockUpdate(hslint p, hslint blockEnd, hslint nb);

    VR_context *vc_;
    FrontView F_;
    hslint nass_;
    hslint *list_;
    const Ma57PivotControls &ctl_;
    Ma57PivotState &st_;
    const hslint *ppos_;
    double *diag_;
    double *schnab_;
    hslint *info_;
    double *rinfo_;
    hslint npiv_ = 0;
    double uu_ = 0.0;
    // Fully summed rows from upto_ on have received the pivots before s0_
    // only; rows below upto_ are up to date.
    hslint s0_ = 0;
    hslint upto_ = 0;
};

// A block's rows that were beyond every earlier block receive the pivots
// they are still missing, just before the pivot search reads them.
void FrontEliminator::catchUp(hslint s, hslint blockEnd, hslint nb)
{
    const hslint from = std::max(upto_, s);
    if (blockEnd > from && s > s0_) schurUpdate(vc_, F_, s0_, s - s0_, from, blockEnd, nb, true, nullptr);
    upto_ = std::max(upto_, blockEnd);
}

// End of a block that is not the last: the rows beyond it are owed its P
// pivots. They are applied there in one product once enough pivots have
// gathered (a rank-kSuperBlock update keeps the multiply kernel busy instead
// of streaming the rows once per block); until then catchUp serves each
// block's rows on demand.
void FrontEliminator::blockUpdate(hslint p, hslint blockEnd, hslint nb)
{
    const hslint full = (nass_ - blockEnd) / nb;
    st_.flopsx += static_cast<double>(full) * static_cast<double>(nb - 1) *
                  static_cast<double>(nb) * static_cast<double>(p);
    if (npiv_ - s0_ < kSuperBlock) return;
    const hslint from = std::max(upto_, blockEnd);
    schurUpdate(vc_, F_, s0_, npiv_ - s0_, from, nass_, nb, true, nullptr);
    s0_ = npiv_;
}

// The unscaled entries of pivot row q from column `from` on are kept in the
// lower triangle for the deferred updates.
void FrontEliminator::copyScratch(hslint q, hslint from)
{
    for (hslint c = from; c < F_.nf; ++c) F_.at(c, q) = F_.at(q, c);
}

bool FrontEliminator::negativeLimit()
{
    if (st_.neig > ctl_.neig_limit) {
        info_[23] = st_.neig;
        return true;
    }
    return false;
}

FrontEliminator::Test FrontEliminator::testThreshold(hslint k, hslint s, hslint w, hslint *jmax)
{
    const double akk = F_.at(k, k);
    double amax = 0.0;
    hslint jm = -1;
    for (hslint r = npiv_; r < k; ++r) {
        double v = std::fabs(F_.at(r, k));
        if (v > amax) { amax = v; jm = r; }
    }
    for (hslint c = k + 1; c < s + w; ++c) {
        double v = std::fabs(F_.at(k, c));
        if (v > amax) { amax = v; jm = c; }
    }
    double rmax = 0.0;
    for (hslint c = s + w; c < F_.nf; ++c) rmax = std::max(rmax, std::fabs(F_.at(k, c)));
    if (ctl_.tol >= std::max(amax, std::fabs(akk))) return kReject;
    if (std::fabs(akk) > uu_ * std::max(rmax, amax)) return kOne;
    if (npiv_ + 1 == nass_ || ctl_.tol >= amax || jm < 0) return kReject;
    if (rmax < amax) {
        rmax = 0.0;
        for (hslint r = npiv_; r < k; ++r)
            if (r != jm) rmax = std::max(rmax, std::fabs(F_.at(r, k)));
        for (hslint c = k + 1; c < F_.nf; ++c)
            if (c != jm) rmax = std::max(rmax, std::fabs(F_.at(k, c)));
    }
    double tmax = 0.0;
    for (hslint r = npiv_; r < jm; ++r)
        if (r != k) tmax = std::max(tmax, std::fabs(F_.at(r, jm)));
    for (hslint c = jm + 1; c < F_.nf; ++c)
        if (c != k) tmax = std::max(tmax, std::fabs(F_.at(jm, c)));
    const double ajj = F_.at(jm, jm);
    const double det = akk * ajj - amax * amax;
    double maxpiv = std::max(std::fabs(akk), std::fabs(ajj));
    if (maxpiv == 0.0) maxpiv = 1.0;
    const double adet = std::fabs(det);
    if (ctl_.tol >= adet / maxpiv) return kReject;
    if ((std::fabs(ajj) * rmax + amax * tmax) * uu_ > adet) return kReject;
    if ((amax * rmax + tmax * std::fabs(akk)) * uu_ > adet) return kReject;
    *jmax = jm;
    return kTwo;
}

FrontEliminator::Test FrontEliminator::testFixed(hslint k)
{
    const double akk = F_.at(k, k);
    if (std::fabs(akk) <= ctl_.tol) {
        info_[0] = -5;
        info_[1] = st_.ntotpv + 1;
        return kStopped;
    }
    const hslint sgn = akk > 0.0 ? 1 : -1;
    if (st_.ntotpv == 0) {
        st_.sign = sgn;
    } else if (sgn != st_.sign) {
        if (ctl_.mode == 2) {
            info_[0] = -6;
            info_[1] = st_.ntotpv + 1;
            return kStopped;
        }
        st_.sign = -st_.sign;
        info_[25] += 1;
    }
    return kOne;
}

FrontEliminator::Test FrontEliminator::testModified(hslint k)
{
    double &akk = F_.at(k, k);
    const hslint var = ppos_[st_.ntotpv] - 1;
    if (st_.phase == 1) {
        bool toPhase2 = std::fabs(akk) <= ctl_.tol || akk < schnab_[0] * schnab_[1] ||
                        schnab_[4] < -schnab_[2] * schnab_[3];
        if (!toPhase2) {
            schnab_[3] = 0.0;
            schnab_[4] = 0.0;
            for (hslint j = k + 1; j < F_.nf; ++j) {
                hslint v = std::llabs(list_[j]) - 1;
                double a = F_.at(k, j);
                diag_[v] -= a * a / akk;
                schnab_[4] = std::min(schnab_[4], diag_[v]);
                schnab_[3] = std::max(schnab_[3], diag_[v]);
                if (diag_[v] < -schnab_[2] * schnab_[0]) {
                    toPhase2 = true;
                    break;
                }
            }
        }
        if (!toPhase2) {
            diag_[var] = 0.0;
            rinfo_[14] = std::min(rinfo_[14], akk);
            return kOne;
        }
        st_.phase = 2;
    }
    if (info_[26] == 0) info_[26] = st_.ntotpv + 1;
    double g = 0.0;
    for (hslint j = k + 1; j < F_.nf; ++j) g += std::fabs(F_.at(k, j));
    double delta = std::max(0.0, std::max(g, schnab_[1] * schnab_[0]) - akk);
    akk += delta;
    if (akk == 0.0) {
        info_[0] = -5;
        info_[1] = st_.ntotpv + 1;
        return kStopped;
    }
    rinfo_[14] = std::min(rinfo_[14], akk);
    diag_[var] = delta;
    return kOne;
}

// 1x1 pivot at position q. Rows of the block (below blockEnd) are updated at
// once; the others wait for the block update, for which the unscaled row is
// copied to scratch when `copyAll`. Returns false at the negative-eigenvalue
// stop.
bool FrontEliminator::eliminateOne(hslint q, hslint blockEnd, bool copyAll)
{
    const hslint nf = F_.nf;
    const double d = F_.at(q, q);
    const double dinv = 1.0 / d;
    st_.flopsb += 1.0;
    F_.at(q, q) = dinv;
    if (dinv < 0.0) {
        st_.neig += 1;
        if (negativeLimit()) return false;
    }
    if (copyAll) copyScratch(q, q + 1);
    const double *rowq = &F_.at(q, 0);
    for (hslint j = q + 1; j < nass_; ++j) {
        const double m = -F_.at(q, j) * dinv;
        st_.flopsb += 2.0 * static_cast<double>(nf - j) + 1.0;
        if (j < blockEnd && m != 0.0) {
            double *rowj = &F_.at(j, 0);
            for (hslint c = j; c < nf; ++c) rowj[c] += m * rowq[c];
        }
        F_.at(q, j) = m;
    }
    return true;
}

// 2x2 pivot at positions q, q+1; as eliminateOne.
bool FrontEliminator::eliminateTwo(hslint q, hslint blockEnd, bool copyAll)
{
    const hslint nf = F_.nf;
    const double a11 = F_.at(q, q), a12 = F_.at(q, q + 1), a22 = F_.at(q + 1, q + 1);
    const double det = a11 * a22 - a12 * a12;
    st_.flopsb += 6.0;
    if (det < 0.0)
        st_.neig += 1;
    else if (a22 < 0.0)
        st_.neig += 2;
    const double d11 = a22 / det, d12 = -a12 / det, d22 = a11 / det;
    F_.at(q, q) = d11;
    F_.at(q, q + 1) = d12;
    F_.at(q + 1, q + 1) = d22;
    if (negativeLimit()) return false;
    if (copyAll) {
        copyScratch(q, q + 2);
        copyScratch(q + 1, q + 2);
    }
    const double *row1 = &F_.at(q, 0);
    const double *row2 = &F_.at(q + 1, 0);
    for (hslint j = q + 2; j < nass_; ++j) {
        const double b1 = F_.at(q, j), b2 = F_.at(q + 1, j);
        const double m1 = -(d11 * b1 + d12 * b2);
        const double m2 = -(d12 * b1 + d22 * b2);
        st_.flopsb += 4.0 * static_cast<double>(nf - j) + 6.0;
        if (j < blockEnd) {
            double *rowj = &F_.at(j, 0);
            for (hslint c = j; c < nf; ++c) rowj[c] += m1 * row1[c] + m2 * row2[c];
        }
        F_.at(q, j) = m1;
        F_.at(q + 1, j) = m2;
    }
    st_.ntwo += 1;
    list_[q] = -list_[q];
    list_[q + 1] = -list_[q + 1];
    return true;
}

bool FrontEliminator::staticPivots()
{
    for (hslint q = npiv_; q < nass_; ++q) {
        double &d = F_.at(q, q);
        if (std::fabs(d) < ctl_.spiv) {
            d = d >= 0.0 ? ctl_.spiv : -ctl_.spiv;
            st_.nstatic += 1;
        }
        if (!eliminateOne(q, nass_, false)) return false;
        npiv_ += 1;
        st_.ntotpv += 1;
    }
    return true;
}

// Takes fully summed rows that are negligible out of the front: their
// variables go to positions npiv, npiv+1, ... with rows and columns zeroed.
hslint FrontEliminator::removeTinyRows()
{
    for (hslint r = npiv_; r < nass_; ++r)
        for (hslint c = npiv_; c < r; ++c) F_.at(r, c) = F_.at(c, r);
    hslint z = 0;
    for (hslint r = nass_ - 1; r >= npiv_ + z; --r) {
        bool tiny = true;
        for (hslint c = npiv_; c < F_.nf && tiny; ++c) {
            double v = c >= r ? F_.at(r, c) : F_.at(c, r);
            tiny = std::fabs(v) <= ctl_.tol;
        }
        if (!tiny) continue;
        hslint dest = npiv_ + z;
        swapPositions(F_, list_, dest, r);
        for (hslint c = npiv_; c < F_.nf; ++c) {
            if (c >= dest) F_.at(dest, c) = 0.0;
            else F_.at(c, dest) = 0.0;
        }
        ++z;
        ++r;  // the row moved into position r has not been examined yet
    }
    return z;
}

// The pivot rows' entries of the non-fully-summed columns are scaled by
// -D^-1 (the unscaled values kept as scratch), then the contribution block
// receives the Schur complement of all pivots.
void FrontEliminator::contributionUpdate()
{
    const hslint nf = F_.nf;
    const hslint c = nf - nass_;
    if (c <= 0 || npiv_ == 0) return;
    const hslint nb = ctl_.nb0;
    const bool blocked = nb < c && nb <= npiv_;
    const double cd = static_cast<double>(c);
    for (hslint q = 0; q < npiv_;) {
        if (list_[q] < 0 && q + 1 < npiv_) {
            copyScratch(q, nass_);
            copyScratch(q + 1, nass_);
            const double d11 = F_.at(q, q), d12 = F_.at(q, q + 1), d22 = F_.at(q + 1, q + 1);
            for (hslint j = nass_; j < nf; ++j) {
                const double b1 = F_.at(j, q), b2 = F_.at(j, q + 1);
                F_.at(q, j) = -(d11 * b1 + d12 * b2);
                F_.at(q + 1, j) = -(d12 * b1 + d22 * b2);
            }
            st_.flopsb += blocked ? 6.0 * cd : 6.0 * cd + (cd + 1.0) * 2.0 * cd;
            q += 2;
        } else {
            copyScratch(q, nass_);
            const double dinv = F_.at(q, q);
            for (hslint j = nass_; j < nf; ++j) F_.at(q, j) = -dinv * F_.at(j, q);
            st_.flopsb += blocked ? cd : cd + cd * (cd + 1.0);
            q += 1;
        }
    }
    if (blocked) {
        const double np = static_cast<double>(npiv_);
        st_.flopsb += np * cd + np * cd * cd;
    }
    schurUpdate(vc_, F_, 0, npiv_, nass_, nf, nb, blocked, &st_.flopsx);
}

// Most fronts of a sparse problem hold one or two fully summed variables
// under a short contribution block. With threshold pivoting, no static
// pivots and a first block that covers them all, the general search takes
// a short fixed course there; runSmall follows that course directly.
bool FrontEliminator::small() const
{
    return ctl_.mode == 1 && nass_ <= 2 && nass_ >= 1 && ctl_.nb0 > 2 && !st_.static_on && F_.nf - nass_ <= kGatherRows;
}

// The same arithmetic as run in the same order, so the factor is identical.
// Returns -1, with the front untouched, when the first pivot test leads off
// the short course (a rejected first candidate); run then takes over.
int FrontEliminator::runSmall(hslint *npivOut, hslint *ntinyOut)
{
    hslint jmax = -1;
    uu_ = ctl_.uu0;
    const Test first = testThreshold(0, 0, nass_, &jmax);
    if (first == kReject) return -1;
    *npivOut = 0;
    *ntinyOut = 0;
    vrnFactorPoll(nass_ * F_.nf * F_.nf);
    upto_ = nass_;
    if (first == kTwo) {
        // jmax is 1: the only other fully summed position.
        if (!eliminateTwo(0, nass_, false)) return kMa57FrontNegLimit;
        npiv_ = 2;
        st_.ntotpv += 2;
    } else {
        if (!eliminateOne(0, nass_, false)) return kMa57FrontNegLimit;
        npiv_ = 1;
        st_.ntotpv += 1;
        if (nass_ == 2 && testThreshold(1, 0, 2, &jmax) == kOne) {
            if (!eliminateOne(1, 2, false)) return kMa57FrontNegLimit;
            npiv_ = 2;
            st_.ntotpv += 1;
        }
    }
    hslint z = 0;
    if (ctl_.tiny_rows && npiv_ < nass_) z = removeTinyRows();
    vrnFactorPoll(npiv_ * (F_.nf - npiv_) * (F_.nf - npiv_));
    smallContributionUpdate();
    *npivOut = npiv_;
    *ntinyOut = z;
    return kMa57FrontDone;
}

// contributionUpdate for at most two pivots, where a first block width above
// two always selects the explicit update (never the blocked one): the
// unscaled pivot rows are read from a local copy instead of the scratch
// triangle, which nothing reads afterwards.
void FrontEliminator::smallContributionUpdate()
{
    const hslint nf = F_.nf;
    const hslint c = nf - nass_;
    if (c <= 0 || npiv_ == 0) return;
    const double cd = static_cast<double>(c);
    double unscaled[2][kGatherRows];
    for (hslint q = 0; q < npiv_; ++q)
        for (hslint t = 0; t < c; ++t) unscaled[q][t] = F_.at(q, nass_ + t);
    if (list_[0] < 0 && npiv_ == 2) {
        const double d11 = F_.at(0, 0), d12 = F_.at(0, 1), d22 = F_.at(1, 1);
        for (hslint t = 0; t < c; ++t) {
            const double b1 = unscaled[0][t], b2 = unscaled[1][t];
            F_.at(0, nass_ + t) = -(d11 * b1 + d12 * b2);
            F_.at(1, nass_ + t) = -(d12 * b1 + d22 * b2);
        }
        st_.flopsb += 6.0 * cd + (cd + 1.0) * 2.0 * cd;
    } else {
        for (hslint q = 0; q < npiv_; ++q) {
            const double dinv = F_.at(q, q);
            for (hslint t = 0; t < c; ++t) F_.at(q, nass_ + t) = -dinv * unscaled[q][t];
            st_.flopsb += cd + cd * (cd + 1.0);
        }
    }
    for (hslint p = 0; p < npiv_; ++p) {
        // unscaled[p][t] belongs to column nass_ + t.
        const double *g = unscaled[p];
        for (hslint j = nass_; j < nf; ++j) {
            const double m = F_.at(p, j);
            if (m == 0.0) continue;
            double *row = &F_.at(j, nass_);
            for (hslint t = j - nass_; t < c; ++t) row[t] += m * g[t];
        }
    }
}

int FrontEliminator::run(hslint *npivOut, hslint *ntinyOut)
{
    *npivOut = 0;
    *ntinyOut = 0;
    uu_ = ctl_.uu0;
    hslint nb = std::max<hslint>(1, std::min(ctl_.nb0, nass_));
    hslint s = 0;
    for (hslint guard = 0; npiv_ < nass_ && guard <= 2 * nass_ + 64; ++guard) {
        s = npiv_;
        const hslint w = std::min(nb, nass_ - s);
        const bool last = s + nb >= nass_;
        const hslint blockEnd = s + w;
        vrnFactorPoll(w * F_.nf * F_.nf);
        catchUp(s, blockEnd, nb);
        hslint p = 0;
        hslint c = 0;
        hslint tries = w;
        bool blockDone = false;
        while (!blockDone) {
            while (tries > 0 && p < w) {
                c += 1;
                if (c > w) c = p + 1;
                const hslint k = s + c - 1;
                --tries;
                hslint jmax = -1;
                Test t;
                if (ctl_.mode == 1)
                    t = testThreshold(k, s, w, &jmax);
                else if (ctl_.mode == 4)
                    t = testModified(k);
                else
                    t = testFixed(k);
                if (t == kStopped) return kMa57FrontError;
                if (t == kReject) continue;
                if (t == kOne) {
                    swapPositions(F_, list_, npiv_, k);
                    if (!eliminateOne(npiv_, blockEnd, !last)) return kMa57FrontNegLimit;
                    npiv_ += 1;
                    p += 1;
                    st_.ntotpv += 1;
                } else {
                    hslint lo = std::min(k, jmax), hi = std::max(k, jmax);
                    swapPositions(F_, list_, npiv_, lo);
                    swapPositions(F_, list_, npiv_ + 1, hi);
                    if (!eliminateTwo(npiv_, blockEnd, !last)) return kMa57FrontNegLimit;
                    npiv_ += 2;
                    p += 2;
                    st_.ntotpv += 2;
                }
                c = std::max(c, p);
                tries = w - p;
            }
            if (p == w && !last) {
                blockUpdate(p, blockEnd, nb);
                blockDone = true;
                continue;
            }
            if (p == w || last) {
                if (npiv_ == nass_ || !st_.static_on) {
                    blockDone = true;
                    s = nass_;  // front done
                    continue;
                }
                uu_ /= 10.0;
                if (uu_ < ctl_.uumin || uu_ == 0.0) {
                    if (!staticPivots()) return kMa57FrontNegLimit;
                    blockDone = true;
                    continue;
                }
                tries = w - p;
                continue;
            }
            if (p == 0) {
                nb *= 2;
                blockDone = true;
                continue;
            }
            blockUpdate(p, blockEnd, nb);
            blockDone = true;
        }
        if (s == nass_) break;
    }
    hslint z = 0;
    if (ctl_.tiny_rows && npiv_ < nass_) z = removeTinyRows();
    vrnFactorPoll(npiv_ * (F_.nf - npiv_) * (F_.nf - npiv_));
    contributionUpdate();
    *npivOut = npiv_;
    *ntinyOut = z;
    return kMa57FrontDone;
}

}  // namespace

int ma57_front_eliminate(VR_context *vc, double *front, hslint nfront, hslint nass, hslint *list,
                         const Ma57PivotControls &ctl, Ma57PivotState &st, const hslint *ppos,
                         double *diag, double *schnab, hslint *info, double *rinfo, hslint *npiv,
                         hslint *ntiny)
{
    FrontEliminator e(vc, front, nfront, nass, list, ctl, st, ppos, diag, schnab, info, rinfo);
    if (e.small()) {
        const int rc = e.runSmall(npiv, ntiny);
        if (rc >= 0) return rc;
    }
    return e.run(npiv, ntiny);
}
