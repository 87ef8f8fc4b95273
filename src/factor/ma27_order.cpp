// Minimum-degree ordering of the MA27 form: adjacency lists from the
// coordinates, then elimination of least-degree supervariables on the
// quotient graph (elements stand for eliminated pivots), with absorption of
// covered elements, merging of indistinguishable variables and a dense root
// that collects every variable whose degree reaches the dense-row limit.
#include <cmath>

#include "factor/ma27_internal.h"
#include "factor/stop_poll.h"

namespace ma27 {

void buildAdjacency(hslint n, hslint nz, const int32_t *irn, const int32_t *icn, V<hslint> iw,
                    V<hslint> ipe, V<hslint> count, V<hslint> flag, hslint &iwfr,
                    const hslint *icntl, hslint *info, VR_context *ctx)
{
    info[1] = 0;
    for (hslint i = 1; i <= n; ++i)
        count[i] = 0;
    // Each pair goes to IW(k) (column) and IW(NZ + k) (row).
    for (hslint k = 1; k <= nz; ++k) {
        int32_t i = irn[k - 1], j = icn[k - 1];
        iw[k] = j;
        iw[nz + k] = i;
        bool inRange = i >= 1 && j >= 1 && i <= n && j <= n;
        if (inRange && i != j) {
            ++count[i];
            ++count[j];
            continue;
        }
        if (!inRange)
            warnIgnoredAnalysis(ctx, icntl, info, k, i, j);
        iw[k] = 0;
        iw[nz + k] = 0;
    }
    // Rows in variable order: a header slot and count(i) entry slots. The
    // cursor of a row lives in count() until its length is final.
    hslint last = 0;
    for (hslint i = 1; i <= n; ++i) {
        if (count[i] == 0 && i < n) {
            ipe[i] = 0;
            continue;
        }
        ipe[i] = last + 1;
        hslint c = count[i];
        // count(i) now points at the header, so each ++count(i) yields the next entry slot.
        // Example: the pairs (1,2) and (2,3) give counts 1, 2, 1, which put the headers at 1, 3
        // and 6 and leave last at 7.
        count[i] = last + 1;
        last += c + 1;
    }
    // The chains below take a positive word for an unplaced index, so the slots beyond the 2 nz
    // copied words must start at zero.
    for (hslint k = 2 * nz + 1; k <= last; ++k)
        iw[k] = 0;
    for (hslint i = 1; i <= n; ++i)
        flag[i] = 0;
    iwfr = last + 1;
    // Place the pairs by chains: the larger index goes, negated, into the row
    // of the smaller one; a slot that held an unplaced pair continues the chain.
    for (hslint k = 1; k <= nz; ++k) {
        if (iw[k] <= 0)
            continue;
        hslint slot = k, val = iw[k];
        iw[k] = 0;
        for (hslint step = 0; step < nz; ++step) {
            // The two words of a pair lie nz apart, so either one leads to the other. Zeroing the
            // partner as the pair is picked up keeps the pair from being placed twice.
            hslint partner = slot <= nz ? slot + nz : slot - nz;
            hslint other = iw[partner];
            iw[partner] = 0;
            hslint lo = val < other ? val : other, hi = val < other ? other : val;
            hslint target = ++count[lo];
            hslint old = iw[target];
            iw[target] = -hi;
            if (old <= 0)
                break;
            slot = target;
            val = old;
        }
    }
    // Add the transposes and drop duplicates.
    bool anyDuplicate = false;
    // Rows go in increasing order. A pair sits only in the row of its smaller index, so when row i
    // is reached, the transposes due from earlier rows have been appended behind its own negated
    // entries. The first entry that is not negative therefore ends row i's own part.
    for (hslint i = 1; i <= n; ++i) {
        if (ipe[i] == 0) {
            count[i] = 0;
            continue;
        }
        hslint head = ipe[i];
        for (hslint t = head + 1; t <= count[i]; ++t) {
            hslint e = iw[t];
            if (e >= 0)
                break;
            hslint j = -e;
            hslint at = ++count[j];
            iw[at] = i;
            iw[t] = j;
            // flag(j) = i means j was already met in this row. Both copies are zeroed and not
            // removed, because later transposes are still placed through the cursors in count().
            if (flag[j] == i) {
                iw[t] = 0;
                iw[at] = 0;
                anyDuplicate = true;
            }
            flag[j] = i;
        }
        hslint len = count[i] - head;
        count[i] = len;
        if (!anyDuplicate)
            iw[head] = len;
        if (len == 0)
            ipe[i] = 0;
    }
    if (!anyDuplicate)
        return;
    // After a duplicate the headers are left to this pass, which rewrites each list from its
    // nonzero entries. It works in place because out never exceeds head, so it does not write
    // ahead of its reading position.
    hslint out = 1;
    for (hslint i = 1; i <= n; ++i) {
        if (ipe[i] == 0)
            continue;
        hslint head = ipe[i], kept = 0;
        for (hslint t = head + 1; t <= head + count[i]; ++t)
            if (iw[t] != 0)
                iw[out + 1 + kept++] = iw[t];
        iw[out] = kept;
        ipe[i] = kept > 0 ? out : 0;
        if (kept > 0)
            out += kept + 1;
    }
    iwfr = out;
}

namespace {

// The degree lists: nxt forward, lst backward (-d at the head of list d),
// both 0 for a supervariable in no list; ipd(d) the head of list d.
struct DegreeLists {
    V<hslint> nxt, lst, ipd;

    // Keeping -d at the head lets remove and replace find the list without being told the degree.
    // i must be in no list beforehand.
    void insertHead(hslint i, hslint d)
    {
        hslint h = ipd[d];
        nxt[i] = h;
        if (h > 0)
            lst[h] = i;
        ipd[d] = i;
        lst[i] = -d;
    }
    void remove(hslint i)
    {
        hslint nx = nxt[i], pv = lst[i];
        if (nx > 0)
            lst[nx] = pv;
        if (pv > 0)
            nxt[pv] = nx;
        else if (pv < 0)
            ipd[-pv] = nx;
        nxt[i] = 0;
        lst[i] = 0;
    }
    // Gives u the place of x. u must be in no list, as its own links are overwritten.
    void replace(hslint x, hslint u)
    {
        hslint nx = nxt[x], pv = lst[x];
        nxt[u] = nx;
        lst[u] = pv;
        if (nx > 0)
            lst[nx] = u;
        if (pv > 0)
            nxt[pv] = u;
        else if (pv < 0)
            ipd[-pv] = u;
        nxt[x] = 0;
        lst[x] = 0;
    }
};

}  // namespace

// The flags carry the state: positive for a live supervariable, 0 for a member of the element
// being built, -1 for a variable or element no longer active, -2 and below for a live element. On
// return ipe(i) is minus the parent, or 0 at a root; nv(i) is the front order of a pivot, or 0 for
// a variable merged into another.
bool minimumDegree(hslint n, V<hslint> ipe, V<hslint> iw, hslint lw, hslint &iwfr, V<hslint> nv,
                   V<hslint> nxt, V<hslint> lst, V<hslint> ipd, V<hslint> flag, hslint flagBase,
                   hslint &ncmpa, double denseFraction)
{
    DegreeLists lists{nxt, lst, ipd};
    const hslint b = flagBase;
    for (hslint i = 1; i <= n; ++i) {
        ipd[i] = 0;
        nv[i] = 1;
        flag[i] = b;
        nxt[i] = 0;
        lst[i] = 0;
    }
    hslint nel = 0, m = b, root = n + 1, rootSize = 0, dmin = 1;
    bool hasRoot = false;
    ncmpa = 0;
    for (hslint i = 1; i <= n; ++i) {
        if (ipe[i] <= 0) {
            ++nel;
            flag[i] = -1;
            continue;
        }
        // The degree counts the variable itself, to match deg further down, whose starting value a
        // includes u.
        hslint d = iw[ipe[i]] + 1;
        lists.insertHead(i, d < n ? d : n);
    }
    // Lists may still name variables that have since joined the root; this finds them so that the
    // root can be put in their place.
    auto rootMember = [&](hslint x) { return hasRoot && flag[x] == -1 && ipe[x] == -root; };

    for (hslint iter = 0; iter < n && nel + rootSize + 1 < n; ++iter) {
        vrnFactorPoll(64);
        // Pivot: head of the first non-empty degree list.
        hslint v = 0;
        for (hslint d = dmin; d <= n; ++d) {
            if (ipd[d] > 0) {
                v = ipd[d];
                dmin = d;
                break;
            }
        }
        if (v == 0)
            break;
        lists.remove(v);
        const hslint s = nv[v];
        nel += s;
        flag[v] = -1;
        hslint newStart = iwfr, a = 0;

        // Build the new element from v's elements and v's own adjacency.
        ListCursor cur[2];
        cur[0] = {v, ipe[v] + 1, ipe[v] + iw[ipe[v]]};
        bool roomy = true;
        auto scan = [&](ListCursor &c) {
            while (roomy && c.pos <= c.end) {
                hslint x = iw[c.pos];
                if (rootMember(x)) {
                    iw[c.pos] = root;
                    x = root;
                }
                ++c.pos;
                if (flag[x] <= 0)
                    continue;
                flag[x] = 0;
                // The test keeps one word in reserve, which the header needs when the element is
                // closed. Compression moves the lists and updates the cursors, so positions are
                // read through c each time.
                if (iwfr >= lw) {
                    compressLists(n, ipe, iw, iwfr, newStart, cur, 2, ncmpa);
                    if (iwfr >= lw) {
                        roomy = false;
                        return;
                    }
                }
                iw[iwfr++] = x;
                a += nv[x];
                lists.remove(x);
            }
        };
        while (cur[0].pos <= cur[0].end) {
            hslint x = iw[cur[0].pos];
            // Elements precede supervariables in a list, so once a live variable is met the rest
            // can be scanned in one go. An element whose members have been copied is absorbed,
            // with v as its parent.
            if (flag[x] <= -2) {
                ++cur[0].pos;
                cur[1] = {x, ipe[x] + 1, ipe[x] + iw[ipe[x]]};
                scan(cur[1]);
                cur[1].owner = 0;
                ipe[x] = -v;
                flag[x] = -1;
            } else if (flag[x] > 0 || rootMember(x)) {
                scan(cur[0]);
                break;
            } else {
                ++cur[0].pos;
            }
            if (!roomy)
                break;
        }
        if (!roomy)
            return false;
        nv[v] = a + s;
        if (iwfr == newStart) {
            ipe[v] = 0;
            continue;
        }

        // New degrees of the members, with dense ones sent to the root and
        // indistinguishable ones merged.
        const hslint limit =
            static_cast<hslint>(static_cast<double>(n - nel) * denseFraction + 0.49);
        for (hslint t = newStart; t < iwfr; ++t) {
            hslint u = iw[t];
            if (hasRoot && u == root)
                continue;
            // Each member takes a new, lower tag m, and a flag above m means not yet counted for
            // u. Starting again at 2 keeps -m at -2 or below, distinct from the -1 of inactive
            // entries; the reset leaves 0 and -1 alone.
            if (m <= 2) {
                for (hslint i = 1; i <= n; ++i) {
                    if (flag[i] > 0)
                        flag[i] = b;
                    else if (flag[i] < -1)
                        flag[i] = -b;
                }
                m = b;
            }
            --m;
            hslint deg = a;
            const hslint h = ipe[u], len = iw[h];
            hslint out = h, keptElements = 0, keptVars = 0;
            bool varPart = false;
            for (hslint r = h + 1; r <= h + len; ++r) {
                hslint x = iw[r];
                if (flag[x] == -1) {
                    if (!rootMember(x))
                        continue;
                    x = root;
                }
                if (!varPart && flag[x] <= -2) {
                    hslint before = deg;
                    bool allMembers = true;
                    for (hslint q = ipe[x] + 1; q <= ipe[x] + iw[ipe[x]]; ++q) {
                        hslint w = iw[q];
                        if (rootMember(w)) {
                            iw[q] = root;
                            w = root;
                        }
                        if (flag[w] > m) {
                            deg += nv[w];
                            flag[w] = m;
                        }
                        if (flag[w] != 0)
                            allMembers = false;
                    }
                    // All variables of x are members of the new element, so x is covered by it and
                    // v becomes its parent.
                    if (deg == before && allMembers) {
                        ipe[x] = -v;
                        flag[x] = -1;
                        continue;
                    }
                    flag[x] = -m;
                    iw[++out] = x;
                    ++keptElements;
                    continue;
                }
                varPart = true;
                if (flag[x] > m) {
                    deg += nv[x];
                    flag[x] = m;
                    iw[++out] = x;
                    ++keptVars;
                }
            }
            if (deg >= limit) {
                // The root stays out of the degree lists, so it is not picked as a pivot. Further
                // dense variables hand it their weight and are replaced by it in the new element.
                if (!hasRoot) {
                    root = u;
                    hasRoot = true;
                    ipe[u] = 0;
                } else {
                    iw[t] = root;
                    ipe[u] = -root;
                    nv[root] += nv[u];
                    nv[u] = 0;
                    flag[u] = -1;
                }
                rootSize = nv[root];
                continue;
            }
            // v first, then the elements, then the supervariables.
            if (keptElements + keptVars + 1 > len)
                return false;
            hslint firstVar = h + 1 + keptElements, end = firstVar + keptVars;
            // Puts v in front by moving one entry of each group instead of shifting the list:
            // elements e1 e2 and variables x1 x2 become v e2 e1 x2 x1.
            if (keptVars > 0)
                iw[end] = iw[firstVar];
            if (keptElements > 0)
                iw[firstVar] = iw[h + 1];
            iw[h + 1] = v;
            iw[h] = keptElements + keptVars + 1;

            if (deg > n)
                deg = n;
            bool merged = false;
            // Members of this element already treated stand at the head of list deg with v first
            // in their own lists, so the walk ends at the first other entry. The degrees are
            // equal, so if the scan of u has reached every entry of x, leaving no flag above m in
            // size, both have the same neighbours and x merges into u.
            hslint x = ipd[deg];
            for (hslint walked = 0; x > 0 && walked < n; ++walked) {
                hslint hx = ipe[x];
                if (hx <= 0 || iw[hx] < 1 || iw[hx + 1] != v)
                    break;
                bool same = true;
                for (hslint q = hx + 1; q <= hx + iw[hx]; ++q) {
                    hslint f = flag[iw[q]];
                    if ((f < 0 ? -f : f) > m) {
                        same = false;
                        break;
                    }
                }
                if (same) {
                    ipe[x] = -u;
                    nv[u] += nv[x];
                    nv[x] = 0;
                    flag[x] = -1;
                    lists.replace(x, u);
                    merged = true;
                    break;
                }
                x = nxt[x];
            }
            if (merged)
                continue;
            lists.insertHead(u, deg);
            if (deg < dmin)
                dmin = deg;
        }

        // Close the new element.
        hslint kept = 0;
        for (hslint t = newStart; t < iwfr; ++t) {
            hslint x = iw[t];
            if (nv[x] == 0)
                continue;
            flag[x] = m;
            iw[newStart + kept++] = x;
        }
        flag[v] = -m;
        // Merged variables, with nv = 0, have dropped out. The first member moves to the end so
        // that its place can take the length.
        iw[newStart + kept] = iw[newStart];
        iw[newStart] = kept;
        ipe[v] = newStart;
        iwfr = newStart + kept + 1;
    }

    // What is left joins the root.
    for (hslint i = 1; i <= n; ++i) {
        // A nonzero lst marks a variable still in a degree list when the loop ended. Weights are
        // summed in rootSize and given to the root last, since nv(root) is zeroed here if the root
        // is one of these variables.
        if (lst[i] == 0)
            continue;
        if (rootSize == 0) {
            root = i;
            hasRoot = true;
            ipe[i] = 0;
        } else {
            ipe[i] = -root;
        }
        rootSize += nv[i];
        nv[i] = 0;
        lst[i] = 0;
    }
    for (hslint i = 1; i <= n; ++i)
        if (ipe[i] > 0)
            ipe[i] = hasRoot ? -root : 0;
    if (rootSize > 0)
        nv[root] = rootSize;
    return true;
}

}  // namespace ma27
