// Trees of the analysis: the element tree of a given pivot order by
// symbolic elimination, and the assembly tree (postorder, node
// amalgamation and the final pivot order) built from any ordering's tree.
#include <algorithm>

#include "factor/ma57_analysis.h"

using ma57::one;

// Gives each variable a list of the variables it meets that are pivoted after it, the form ma57kd_
// eliminates from. Entries are counted first, so each list gets exact room in IW plus one word for
// its length; IW must therefore hold the valid entries plus N words. INFO(1) ends as 1 for
// out-of-range entries, 2 for counted repeats and 3 for both.
void ma57jd_(hslint n, hslint ne, int32_t *irn_, int32_t *jcn_,
             const hslint *perm_, hslint *iw_, hslint *ipe_, hslint *count_,
             hslint *flag_, hslint *iwfr, hslint *info_)
{
    auto irn = one(irn_);
    auto jcn = one(jcn_);
    auto perm = one(perm_);
    auto iw = one(iw_);
    auto ipe = one(ipe_);
    auto count = one(count_);
    auto flag = one(flag_);
    auto info = one(info_);
    info[1] = 0;
    info[3] = 0;
    for (hslint i = 1; i <= n; ++i) {
        count[i] = 0;
        flag[i] = 0;
    }
    // Each entry is charged to the variable pivoted first.
    auto owner = [&](hslint i, hslint j) { return perm[j] < perm[i] ? j : i; };
    for (hslint k = 1; k <= ne; ++k) {
        const hslint i = irn[k], j = jcn[k];
        // Zeroing the pair in the caller's arrays is what lets the filling pass below skip it.
        if (i < 1 || i > n || j < 1 || j > n) {
            irn[k] = 0;
            jcn[k] = 0;
            ++info[3];
            info[1] = 1;
            continue;
        }
        ++count[owner(i, j)];
    }
    // IPE starts at the last word of each list: counts 2, 0, 1 give 3, 4, 6, with words 1, 4 and 5
    // left for the lengths.
    hslint sum = 0;
    for (hslint i = 1; i <= n; ++i) {
        sum += count[i] + 1;
        ipe[i] = sum;
    }
    for (hslint k = 1; k <= ne; ++k) {
        const hslint i = irn[k], j = jcn[k];
        if (i == 0)
            continue;
        const hslint t = owner(i, j);
        // Filling downwards leaves ipe[t] on the spare word before the list, where ma57_pack_lists
        // expects it. A diagonal entry goes into its own variable's list.
        iw[ipe[t]--] = t == i ? j : i;
    }
    const hslint ndup = ma57_pack_lists(n, ipe, ma57::One<const hslint>{count.p}, iw, flag, iwfr);
    info[4] = ndup;
    if (ndup > 0)
        info[1] += 2;
}

// Packs the lists towards the front of IW in place, dropping repeats and writing each length ahead
// of its entries. The lists must lie in order of i, each with a spare word at ipe[i]; that word
// keeps the write position from overtaking the entries still to be read.
hslint ma57_pack_lists(hslint n, ma57::One<hslint> ipe,
                       ma57::One<const hslint> count, ma57::One<hslint> iw,
                       ma57::One<hslint> flag, hslint *iwfr)
{
    hslint free = 1, ndup = 0;
    for (hslint i = 1; i <= n; ++i)
        flag[i] = 0;
    for (hslint i = 1; i <= n; ++i) {
        const hslint p0 = ipe[i] + 1, pend = p0 + count[i];
        if (count[i] == 0) {
            ipe[i] = 0;
            continue;
        }
        const hslint head = free++;
        for (hslint p = p0; p < pend; ++p) {
            const hslint j = iw[p];
            // flag[j] == i means j is already in list i, so the flags need no reset between lists.
            // A repeated diagonal entry is dropped without being counted.
            if (flag[j] != i) {
                flag[j] = i;
                iw[free++] = j;
            } else if (i < j) {
                ++ndup;
            }
        }
        iw[head] = free - head - 1;
        ipe[i] = head;
    }
    *iwfr = free;
    return ndup;
}

// Slides the live lists down over the dead ones. A list is live when ipe[j] > 0; its length moves
// into ipe[j] and its head becomes -j, so a scan of IW can find each live list and its owner. This
// needs all other words below IWFR to be nonnegative.
void ma57_compress_lists(hslint n, ma57::One<hslint> ipe,
                         ma57::One<hslint> iw, hslint *iwfr)
{
    for (hslint j = 1; j <= n; ++j) {
        const hslint p = ipe[j];
        if (p > 0) {
            ipe[j] = iw[p];
            iw[p] = -j;
        }
    }
    hslint dst = 1;
    for (hslint src = 1; src < *iwfr;) {
        if (iw[src] >= 0) {
            ++src;
            continue;
        }
        const hslint j = -iw[src];
        const hslint len = ipe[j];
        ipe[j] = dst;
        iw[dst] = len;
        // The target is never above the source, so an ascending copy is sound even when the two
        // overlap.
        for (hslint k = 1; k <= len; ++k)
            iw[dst + k] = iw[src + k];
        dst += len + 1;
        src += len + 1;
    }
    *iwfr = dst;
}

// Eliminates the variables in pivot order, merging each pivot's own list with the elements that
// wait for it. On return ipe[i] is -(parent), or 0 for a root, and nv[i] is the front size. With
// entries (1,2) and (1,3) in natural order, the parents are 2, 3, none and the fronts 3, 2, 1.
void ma57kd_(hslint n, hslint *ipe_, hslint *iw_, hslint lw, hslint *iwfr,
             const hslint *perm_, hslint *ipv_, hslint *nv_, hslint *flag_,
             hslint *ncmpa)
{
    auto ipe = one(ipe_);
    auto iw = one(iw_);
    auto perm = one(perm_);
    auto ipv = one(ipv_);
    auto nv = one(nv_);
    auto flag = one(flag_);
    for (hslint i = 1; i <= n; ++i) {
        ipv[perm[i]] = i;
        flag[i] = 0;
        nv[i] = 0;
    }
    *ncmpa = 0;
    for (hslint k = 1; k <= n; ++k) {
        const hslint me = ipv[k];
        // The new element is at most the variables not yet eliminated; the
        // live lists never grow in total, so one compression makes room.
        if (*iwfr + (n - k) + 1 > lw) {
            ma57_compress_lists(n, ipe, iw, iwfr);
            ++*ncmpa;
        }
        // Flagging the pivot first keeps it out of its own element, including through a diagonal
        // entry.
        flag[me] = me;
        const hslint head = *iwfr;
        hslint pn = head + 1, minjs = n + 1;
        auto collect = [&](hslint list) {
            const hslint len = iw[list];
            for (hslint p = list + 1; p <= list + len; ++p) {
                const hslint j = iw[p];
                if (flag[j] == me)
                    continue;
                flag[j] = me;
                iw[pn++] = j;
                minjs = std::min(minjs, perm[j]);
            }
            return len;
        };
        if (ipe[me] > 0)
            collect(ipe[me]);
        // Until it is absorbed, an element uses NV as its link to the next one waiting for the
        // same pivot, so the link must be read before the front size replaces it.
        for (hslint e = nv[me]; e != 0;) {
            const hslint next = nv[e];
            const hslint len = collect(ipe[e]);
            ipe[e] = -me;
            nv[e] = len + 1;
            e = next;
        }
        const hslint len = pn - head - 1;
        if (len == 0) {
            ipe[me] = 0;
            nv[me] = 1;
            continue;
        }
        iw[head] = len;
        ipe[me] = head;
        *iwfr = pn;
        // The element waits at its earliest pivot only: that step absorbs it whole, so no later
        // variable has to look for it.
        const hslint v = ipv[minjs];
        nv[me] = nv[v];
        nv[v] = me;
    }
}

// Turns the parent links into a postordered assembly tree, with NELIM, ND and NSTK per step and
// the final pivot positions in PERM. A variable with nv[i] == 0 is no node of its own: it is
// chained to its principal variable and pivoted right after it.
void ma57ld_(hslint n, hslint *ipe_, hslint *nv_, hslint *ips_,
             hslint *nelim_, hslint *nstk_, hslint *node_, hslint *perm_,
             hslint *nsteps, hslint *nd_, hslint nemin, hslint *subord_,
             hslint *roots_)
{
    // FRERE(i) > 0: next brother; < 0: -(parent) for the last son; 0: root.
    auto frere = one(ipe_);
    auto nv = one(nv_);
    auto fils = one(ips_);  // first son
    auto nelim = one(nelim_);
    auto nstk = one(nstk_);
    auto node = one(node_);
    auto perm = one(perm_);
    auto nd = one(nd_);
    auto subord = one(subord_);
    auto roots = one(roots_);
    for (hslint i = 1; i <= n; ++i) {
        fils[i] = 0;
        nelim[i] = 0;
        node[i] = 0;
        subord[i] = 0;
    }
    hslint nroots = n + 1;
    for (hslint i = 1; i <= n; ++i) {
        const hslint f = -frere[i];
        if (nv[i] == 0) {
            subord[i] = subord[f];
            subord[f] = i;
            ++node[f];
        } else if (f == 0) {
            roots[--nroots] = i;
        } else {
            // Sons are put in at the front, and the first one met keeps its -(parent) link as the
            // end of the list: sons 2, 5, 7 of 9 read 7, 5, 2, -9.
            if (fils[f] != 0)
                frere[i] = fils[f];
            fils[f] = i;
        }
    }
    // Son order: one pass over each brother list moves a brother of smaller
    // front in front of its elder, so the largest front tends to come last.
    for (hslint f = 1; f <= n; ++f) {
        if (fils[f] <= 0)
            continue;
        hslint prev = 0, x = fils[f];
        while (frere[x] > 0) {
            const hslint y = frere[x];
            // x is the largest front met so far and is carried along: fronts 5, 3, 8, 2 become 3,
            // 5, 2, 8.
            if (nv[y] < nv[x]) {
                frere[x] = frere[y];
                frere[y] = x;
                if (prev == 0)
                    fils[f] = y;
                else
                    frere[prev] = y;
                prev = y;
            } else {
                prev = x;
                x = y;
            }
        }
    }

    // Postorder with amalgamation; the son counts of the nodes on the
    // current path are stacked downward from NSTK(N).
    hslint is = 1, k = 1, sp = n + 1;
    for (hslint r = nroots; r <= n; ++r) {
        hslint in = roots[r];
        nstk[--sp] = 0;
        bool descend = true;
        for (;;) {
            if (descend) {
                while (fils[in] > 0) {
                    in = fils[in];
                    nstk[--sp] = 0;
                }
            }
            const hslint sons = nstk[sp++];
            // With this node's count popped, the top of the stack is its parent's.
            if (frere[in] != 0)
                ++nstk[sp];
            // Until it receives the step number below, node[in] holds the number of variables
            // chained to this one.
            nelim[is] += 1 + node[in];
            nstk[is] = sons;
            nd[is] = nv[in];
            node[in] = is;
            perm[in] = k++;
            for (hslint a = subord[in]; a != 0; a = subord[a]) {
                node[a] = is;
                perm[a] = k++;
            }
            // In postorder, step is - 1 is the last son whenever there are sons. An only son
            // merges if its contribution block fills the parent's front exactly, which adds no
            // fill: front 5 with 2 pivots under front 3. Otherwise both must have fewer than NEMIN
            // pivots.
            const bool merge =
                is > 1 &&
                ((sons == 1 && nd[is - 1] - nelim[is - 1] == nd[is]) ||
                 (sons > 0 && nelim[is] < nemin && nelim[is - 1] < nemin));
            if (merge) {
                // The merged node trades this last son for that son's own sons. IS does not
                // advance, so nelim[is] has to return to zero for the next node's sum.
                nstk[is - 1] += sons - 1;
                nd[is - 1] = nd[is] + nelim[is - 1];
                nelim[is - 1] += nelim[is];
                nelim[is] = 0;
                node[in] = is - 1;
                for (hslint a = subord[in]; a != 0; a = subord[a])
                    node[a] = is - 1;
            } else {
                ++is;
            }
            // A brother starts with its own subtree; a parent is reached only after its last son,
            // so it is numbered without descending again.
            if (frere[in] > 0) {
                in = frere[in];
                nstk[--sp] = 0;
                descend = true;
            } else if (frere[in] < 0) {
                in = -frere[in];
                descend = false;
            } else {
                break;
            }
        }
    }
    *nsteps = is - 1;
}
