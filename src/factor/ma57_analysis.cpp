// Analysis of the sparse symmetric factorisation: checks, choice of the
// ordering, and the steps that turn the ordering's tree into KEEP and the
// forecasts. Everything works inside the caller's KEEP and IWORK.
#include <algorithm>

#include "factor/ma57_analysis.h"
#include "factor/stop_poll.h"

using ma57::one;

namespace {

// Guards every use of IRN and JCN as subscripts below: an entry that fails it is dropped and must
// be dropped in both passes of a routine, or the counts and the filling disagree.
bool in_range(hslint i, hslint n) { return i >= 1 && i <= n; }

// The passes over the entries take long on a large system (and are the
// first to touch its work arrays): the caller's stop request is polled
// every block of entries, and once between the steps of the analysis.
constexpr hslint kPollBlock = 0xFFFF;
// The block size is 2^16, so the mask acts as a remainder: with k counted from 1 the first poll
// comes at k = 65536, and shorter passes make no poll.
inline void pollEntry(hslint k)
{
    if ((k & kPollBlock) == 0) vrnFactorPoll(kPollBlock + 1);
}
inline void pollStep() { vrnFactorPoll(kFactorPollWork); }

}  // namespace

// Builds the lists by counting and filling. For n = 3 and entries (1,2), (2,1), (3,3) the lengths
// are first 2, 2, 0; after the squeeze both lists hold one neighbour, IPE is 1, 2, 0, IWFR is 3
// and one duplicate is reported. IW needs two words for each off-diagonal entry in range,
// duplicates included.
void ma57gd_(hslint n, hslint ne, const int32_t *irn_, const int32_t *jcn_,
             hslint *iw_, hslint *ipe_, hslint *len_, hslint *flag_,
             hslint *iwfr, hslint *info_)
{
    auto irn = one(irn_);
    auto jcn = one(jcn_);
    auto iw = one(iw_);
    auto ipe = one(ipe_);
    auto len = one(len_);
    auto flag = one(flag_);
    auto info = one(info_);
    info[1] = 0;
    info[3] = 0;
    for (hslint i = 1; i <= n; ++i)
        len[i] = 0;
    for (hslint k = 1; k <= ne; ++k) {
        pollEntry(k);
        const hslint i = irn[k], j = jcn[k];
        if (!in_range(i, n) || !in_range(j, n)) {
            ++info[3];
            info[1] = 1;
        } else if (i != j) {
            ++len[i];
            ++len[j];
        }
    }
    // Starting at 1 makes IPE(i) point one past the end of list i. The filling pass decrements
    // before it stores, so IPE(i) ends on the first word of the list.
    hslint sum = 1;
    for (hslint i = 1; i <= n; ++i) {
        sum += len[i];
        ipe[i] = sum;
    }
    // Skips exactly the entries that the counting pass left out; one entry more would push a list
    // down into its neighbour.
    for (hslint k = 1; k <= ne; ++k) {
        pollEntry(k);
        const hslint i = irn[k], j = jcn[k];
        if (!in_range(i, n) || !in_range(j, n) || i == j)
            continue;
        iw[--ipe[i]] = j;
        iw[--ipe[j]] = i;
    }
    // Squeeze out repeated neighbours; each duplicated pair counts once.
    hslint ndup = 0, free = 1;
    for (hslint i = 1; i <= n; ++i)
        flag[i] = 0;
    for (hslint i = 1; i <= n; ++i) {
        pollEntry(i);
        const hslint p0 = ipe[i], pend = p0 + len[i];
        // FREE cannot pass P0 because the squeeze only shortens lists, so packing in place does
        // not overwrite words still to be read.
        ipe[i] = free;
        for (hslint p = p0; p < pend; ++p) {
            const hslint j = iw[p];
            // FLAG holds the number of the last list that contained j, so it needs no clearing
            // between lists.
            if (flag[j] != i) {
                flag[j] = i;
                iw[free++] = j;
            } else if (i < j) {
                // A repeated pair shows up in the lists of both its variables; the test i < j
                // counts it in one of them.
                ++ndup;
            }
        }
        len[i] = free - ipe[i];
        // Without this, an empty list would share its start with the next list.
        if (len[i] == 0)
            ipe[i] = 0;
    }
    *iwfr = free;
    info[4] = ndup;
    // Adds to the 1 set for entries out of range: 2 means duplicates alone, 3 means both.
    if (ndup > 0)
        info[1] += 2;
}

// Lays out the matrix by rows in pivot order, each row with its diagonal slots first. MAP(k) is
// the slot of entry k, or 0 if it is dropped. For n = 2, the identity order and entries (1,1),
// (2,1), (1,1), LROW is 3, 1, MAP is 2, 3, 1, IRNPRM is 1, 1, 2, 2 and EXPNE is 4. Duplicates keep
// separate slots.
hslint ma57md_(hslint n, hslint ne, const int32_t *irn_, const int32_t *jcn_,
               hslint *map_, hslint *irnprm_, hslint *lrow_,
               const hslint *perm_, hslint *count_, hslint *idiag_)
{
    auto irn = one(irn_);
    auto jcn = one(jcn_);
    auto map = one(map_);
    auto irnprm = one(irnprm_);
    auto lrow = one(lrow_);
    auto perm = one(perm_);
    auto count = one(count_);
    auto idiag = one(idiag_);
    for (hslint k = 1; k <= n; ++k) {
        // One slot per row is reserved for the diagonal, even if the input has no entry there.
        count[k] = 1;
        idiag[k] = 0;
    }
    hslint expne = n + ne;
    for (hslint k = 1; k <= ne; ++k) {
        pollEntry(k);
        const hslint i = irn[k], j = jcn[k];
        if (!in_range(i, n) || !in_range(j, n)) {
            --expne;
        } else if (i == j) {
            const hslint p = perm[i];
            // The first diagonal entry takes the reserved slot, so the total drops by one; later
            // ones need slots of their own.
            if (idiag[p] == 0) {
                idiag[p] = 1;
                --expne;
            } else {
                ++count[p];
                ++idiag[p];
            }
        } else {
            // An off-diagonal entry belongs to the row of whichever of its two variables is
            // eliminated first.
            ++count[std::min(perm[i], perm[j])];
        }
    }
    hslint before = 0;
    for (hslint k = 1; k <= n; ++k) {
        lrow[k] = count[k];
        // COUNT becomes the last slot of the row and IDIAG the last of its diagonal slots. Both
        // are then filled downwards, so the two groups meet without overlapping.
        count[k] = before + lrow[k];
        idiag[k] = before + std::max<hslint>(idiag[k], 1);
        before = count[k];
    }
    // Gives the reserved slot its column index before the pass below moves IDIAG. A row without a
    // diagonal entry would otherwise have an undefined index there.
    for (hslint v = 1; v <= n; ++v)
        irnprm[idiag[perm[v]]] = v;
    for (hslint k = 1; k <= ne; ++k) {
        pollEntry(k);
        const hslint i = irn[k], j = jcn[k];
        if (!in_range(i, n) || !in_range(j, n)) {
            map[k] = 0;
        } else if (i == j) {
            const hslint p = perm[i];
            map[k] = idiag[p];
            irnprm[idiag[p]] = i;
            --idiag[p];
        } else {
            const hslint p = perm[i], q = perm[j];
            const hslint row = std::min(p, q);
            map[k] = count[row];
            // The row already stands for the earlier pivot, so the index stored is that of the
            // later one.
            irnprm[count[row]] = p > q ? i : j;
            --count[row];
        }
    }
    return expne;
}

// Replays the factorisation on sizes alone. R counts input entries not yet assembled, S and T the
// reals and integers on the contribution stack, P the pivots of earlier nodes. The "nec" peaks use
// R and so assume that consumed input is reclaimed by compression; the "tot" peaks keep NZ
// throughout.
void ma57nd_(hslint n, const hslint *lrow_, const hslint *nstk_,
             const hslint *nelim_, const hslint *nd_, hslint nsteps,
             hslint *istki_, hslint *istkr_, hslint *info_, double *rinfo_)
{
    auto lrow = one(lrow_);
    auto nstk = one(nstk_);
    auto nelim = one(nelim_);
    auto nd = one(nd_);
    auto istki = one(istki_);
    auto istkr = one(istkr_);
    auto info = one(info_);
    auto rinfo = one(rinfo_);
    hslint nz = 0;
    for (hslint k = 1; k <= n; ++k)
        nz += lrow[k];
    hslint nrladu = 0, niradu = 3, maxfrt = 0;
    hslint nrltot = nz, nrlnec = nz, nirtot = n + nz + 5, nirnec = n + nz + 5;
    hslint r = nz, s = 0, t = 0, p = 0, top = 0;
    double opsa = 0, opse = 0;
    for (hslint node = 1; node <= nsteps; ++node) {
        const hslint e = nelim[node], f = nd[node], c = nstk[node];
        const hslint tri = e * (e + 1) / 2;
        // Taken before the rows and children are released, because the front has to exist beside
        // them while they are added to it.
        nrlnec = std::max(nrlnec, f * f + tri + r + nrladu + s);
        nrltot = std::max(nrltot, nz + f * f + tri + nrladu + s);
        for (hslint k = p + 1; k <= p + e; ++k) {
            r -= lrow[k];
            opsa += static_cast<double>(lrow[k]);
        }
        for (hslint q = 0; q < c && top > 0; ++q, --top) {
            t -= istki[top];
            s -= istkr[top];
            opsa += static_cast<double>(istkr[top]);
        }
        const double ed = static_cast<double>(e);
        // Closed form for the sum of the squares of the shrinking front orders: E = 2 and F = 3
        // give 2 * (90 - 57) / 6 + 2 = 13, which is 9 + 4.
        opse += ed *
                    (static_cast<double>((6 * f + 12) * f) -
                     static_cast<double>((e + 1) * (6 * f + 5 - 2 * e))) /
                    6.0 +
                ed;
        // What is left of the front goes on the stack as a packed triangle with its indices and a
        // length word: F = 5 and E = 2 push 6 reals and 4 integers. A fully eliminated front
        // pushes nothing.
        if (e < f) {
            ++top;
            istkr[top] = (f - e) * (f - e + 1) / 2;
            istki[top] = f - e + 1;
            s += istkr[top];
            t += istki[top];
        }
        niradu += f + 2;
        // Room for the index list of the next front; the last node has no successor. P still
        // excludes the pivots of this node here.
        const hslint g = node == nsteps ? 0 : n - (p + e) + 2;
        nirnec = std::max(nirnec, r + niradu + t + g);
        nirtot = std::max(nirtot, nz + niradu + t + g);
        p += e;
        maxfrt = std::max(maxfrt, f);
        // Pivot triangle plus the rectangle beside it: E = 2 and F = 5 store 3 + 6 = 9 reals.
        nrladu += tri + e * (f - e);
    }
    info[5] = nrladu;
    info[6] = niradu;
    info[7] = maxfrt;
    info[8] = nsteps;
    info[9] = nrltot;
    info[10] = nirtot;
    info[11] = nrlnec;
    info[12] = nirnec;
    rinfo[1] = opsa;
    rinfo[2] = opse;
}

// Errors are reported through INFO, and the return value is 0 in every case. The length of KEEP is
// tested before anything is written to it.
int vrn_ma57ad_(const hslint *n_, const hslint *ne_, int32_t *irn,
                int32_t *jcn, const hslint *lkeep_, hslint *keep,
                hslint *iwork, const hslint *icntl_, hslint *info_,
                double *rinfo_)
{
    using namespace ma57;
    auto info = one(info_);
    auto rinfo = one(rinfo_);
    auto icntl = one(icntl_);
    for (hslint k = 1; k <= kLenInfo; ++k)
        info[k] = 0;
    for (hslint k = 1; k <= kLenRinfo; ++k)
        rinfo[k] = 0;
    const hslint n = *n_, ne = *ne_, lkeep = *lkeep_;
    if (n < 1) {
        info[kInfoStatus] = kErrN;
        info[kInfoDetail] = n;
        return 0;
    }
    if (ne < 0) {
        info[kInfoStatus] = kErrNE;
        info[kInfoDetail] = ne;
        return 0;
    }
    if (lkeep < min_lkeep(n, ne)) {
        info[kInfoStatus] = kErrLkeep;
        info[kInfoDetail] = lkeep;
        return 0;
    }
    // A choice above the automatic one is treated as automatic.
    hslint ordering = std::min<hslint>(icntl[kIcntlOrdering], kOrderAutomatic);
    if (ordering == kOrderGiven) {
        auto perm = one(keep);
        auto seen = one(iwork);
        for (hslint k = 1; k <= n; ++k)
            seen[k] = 0;
        // N values in 1..N without a repeat form a permutation, so no second check is needed. The
        // detail is the position of the first bad value: for 2, 2, 1 it is 2.
        for (hslint i = 1; i <= n; ++i) {
            const hslint k = perm[i];
            if (k < 1 || k > n || seen[k] != 0) {
                info[kInfoStatus] = kErrBadPerm;
                info[kInfoDetail] = i;
                return 0;
            }
            seen[k] = i;
        }
    }
    // A state left over from an interrupted factorisation would make the next one try to resume
    // with a different analysis.
    keep[keep_hold(n, kHoldState)] = 0;
    if (ordering == kOrderNestedDissection) {
        info[kInfoStatus] = kErrNestedDissection;
        info[kInfoDetail] = 0;
        return 0;
    }
    if (ordering == kOrderAutomatic)
        ordering = kOrderAmdDense;

    // Workspace: five N-word pieces of IWORK, the KEEP areas of LROW, NODE
    // and NSTK before they are filled, and the tail of KEEP for the lists.
    hslint *w0 = iwork, *w1 = iwork + n, *w2 = iwork + 2 * n,
           *w3 = iwork + 3 * n, *w4 = iwork + 4 * n;
    hslint *perm = keep + keep_perm(n);
    hslint *lrow = keep + keep_lrow(n);
    hslint *node = keep + keep_node(n);
    hslint *nstk = keep + keep_nstk(n);
    hslint *tail = keep + keep_map(n);
    const hslint ltail = lkeep - keep_map(n);
    hslint iwfr = 0;
    if (ordering == kOrderGiven) {
        ma57jd_(n, ne, irn, jcn, perm, tail, w0, w1, w3, &iwfr, info_);
        hslint ncmpa = 0;
        ma57kd_(n, w0, tail, ltail, &iwfr, perm, w4, w2, w3, &ncmpa);
        info[kInfoAnalysisCompress] = ncmpa;
    } else if (ordering == kOrderMinDegree) {
        // The lists may begin at the NODE area here, since ma57hd_ takes neither NODE nor NSTK as
        // work arrays.
        hslint *lists = keep + keep_node(n);
        const hslint llists = lkeep - keep_node(n);
        ma57vd_(n, ne, irn, jcn, lists, llists, w0, w1, w3, &iwfr, info_);
        hslint ncmpa = 0;
        ma57hd_(n, w0, lists, llists, &iwfr, w2, w1, w3, w4, perm,
                kMarkerLimit, &ncmpa,
                static_cast<double>(icntl[kIcntlDensePercent]) / 100.0);
        info[kInfoAnalysisCompress] = ncmpa;
        // Point every absorbed variable straight at its principal variable.
        auto ipe = one(w0);
        auto nv = one(w2);
        for (hslint i = 1; i <= n; ++i) {
            if (nv[i] != 0)
                continue;
            // Absorption can form chains: if 4 was absorbed by 7 and 7 by 2, IPE(4) becomes -2. A
            // variable with nonzero NV ends the walk.
            hslint j = -ipe[i];
            while (nv[j] == 0)
                j = -ipe[j];
            ipe[i] = -j;
        }
    } else {
        ma57gd_(n, ne, irn, jcn, tail, w0, w1, w2, &iwfr, info_);
        // The fourth control separates the two variants: -1 switches the dense-row treatment off,
        // 1 bases it on statistics.
        const hslint amd_icntl[10] = {
            6, 6, -1, ordering == kOrderAmdPlain ? -1 : 1, kMarkerLimit,
            0, 0, 0, 0, 0};
        hslint jnfo[10];
        double rjnfo[10];
        mc47bd_(&n, &ltail, w0, &iwfr, w1, tail, w2, w3, w4, perm, lrow, node,
                nstk, amd_icntl, jnfo, rjnfo);
        info[kInfoAnalysisCompress] = jnfo[0];
    }

    pollStep();
    hslint nsteps = 0;
    // Leaves NELIM in W1 and ND in W3 for ma57nd_, so these two must survive the next step. W0 and
    // W2 are used up here and serve as scratch from now on.
    ma57ld_(n, w0, w2, w4, w1, nstk, node, perm, &nsteps, w3,
            icntl[kIcntlNemin], tail, tail + n);
    keep[keep_nsteps(n)] = nsteps;
    pollStep();
    // Needs the final pivot order in PERM, and fills the MAP area that held the adjacency lists
    // until now. It also supplies LROW for the forecasts.
    const hslint expne = ma57md_(n, ne, irn, jcn, keep + keep_map(n),
                                 keep + keep_irnprm(n, ne), lrow, perm, w0, w2);
    keep[keep_expne(n)] = expne;
    pollStep();
    ma57nd_(n, lrow, nstk, w1, w3, nsteps, w0, w2, info_, rinfo_);
    info[kInfoOrderingUsed] = ordering;

    // Room for what the factorisation keeps above the factor.
    const hslint ntop =
        (icntl[kIcntlPivoting] == kPivotNoneModifyDiagonal ? n + 6 : 1) +
        (icntl[kIcntlScaling] == 1 ? n : 0);
    // The forecasts cover the kernel's share only. The second term is the least length that the
    // factorisation accepts on entry.
    info[kInfoRecLfact] = std::max(info[kInfoRecLfact] + ntop, expne + 1 + ntop);
    info[kInfoMinLfact] = std::max(info[kInfoMinLfact] + ntop, expne + 1 + ntop);
    info[kInfoRecLifact] = std::max(info[kInfoRecLifact], n + expne + 5);
    info[kInfoMinLifact] = std::max(info[kInfoMinLifact], n + expne + 5);
    // The scaling can need more than the factor itself. These formulas have to agree with the
    // driver's tests, or arrays of the advised size would be refused.
    if (icntl[kIcntlScaling] == 1) {
        const hslint real_scaling = 3 * (n + expne) + ntop;
        const hslint int_scaling = 5 * n + 3 * expne + 1;
        info[kInfoRecLfact] = std::max(info[kInfoRecLfact], real_scaling);
        info[kInfoMinLfact] = std::max(info[kInfoMinLfact], real_scaling);
        info[kInfoRecLifact] = std::max(info[kInfoRecLifact], int_scaling);
        info[kInfoMinLifact] = std::max(info[kInfoMinLifact], int_scaling);
    }
    return 0;
}
