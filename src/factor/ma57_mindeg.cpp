// Minimum degree of the older kind (ordering 3): exact external degrees on
// the quotient graph, indistinguishable variables merged, and rows whose
// degree reaches a fixed share of the variables left gathered into one
// root supervariable eliminated last.
#include <algorithm>

#include "core/util_compare.h"
#include "factor/ma57_analysis.h"
#include "factor/stop_poll.h"

using ma57::one;

void ma57vd_(hslint n, hslint ne, const int32_t *irn_, const int32_t *jcn_,
             hslint *iw_, hslint lw, hslint *ipe_, hslint *iq_, hslint *flag_,
             hslint *iwfr, hslint *info_)
{
    (void)lw;  // the caller provides at least 2 NE + N words
    auto irn = one(irn_);
    auto jcn = one(jcn_);
    auto iw = one(iw_);
    auto ipe = one(ipe_);
    auto iq = one(iq_);
    auto flag = one(flag_);
    auto info = one(info_);
    info[2] = 0;
    for (hslint i = 1; i <= n; ++i)
        iq[i] = 0;
    for (hslint k = 1; k <= ne; ++k) {
        const hslint i = irn[k], j = jcn[k];
        if (i < 1 || i > n || j < 1 || j > n) {
            ++info[2];
            info[1] = 1;
        } else if (i != j) {
            ++iq[i];
            ++iq[j];
        }
    }
    // Room for each list and its length word; filled from the end.
    hslint end = 0;
    for (hslint i = 1; i <= n; ++i) {
        end += iq[i] + 1;
        ipe[i] = end;
    }
    for (hslint k = 1; k <= ne; ++k) {
        const hslint i = irn[k], j = jcn[k];
        if (i < 1 || i > n || j < 1 || j > n || i == j)
            continue;
        iw[ipe[i]--] = j;
        iw[ipe[j]--] = i;
    }
    // Repeated neighbours dropped (not counted); lists packed to the front.
    ma57_pack_lists(n, ipe, ma57::One<const hslint>{iq.p}, iw, flag, iwfr);
}

namespace {

// FLAG: > 0 a variable outside the current element (NFLG marks it as
// counted for the supervariable being updated); 0 a member of the current
// element; -1 an absorbed element or merged variable; below -1 a live
// element (-NFLG marks it as seen from the supervariable being updated).
struct MinDegree {
    hslint n, lw;
    ma57::One<hslint> ipe, iw, nv, nxt, lst, ipd, flag;
    hslint iovflo;
    hslint *iwfr;
    hslint ncmpa = 0, nel = 0, md = 1, nflg = 0, root = 0, nvroot = 0;

    void insert(hslint i, hslint id)
    {
        const hslint nx = ipd[id];
        nxt[i] = nx;
        if (nx > 0)
            lst[nx] = i;
        lst[i] = -id;
        ipd[id] = i;
    }
    void remove(hslint i)
    {
        const hslint nx = nxt[i], ls = lst[i];
        if (nx > 0)
            lst[nx] = ls;
        if (ls > 0)
            nxt[ls] = nx;
        else
            ipd[-ls] = nx;
    }
    // JS leaves its degree list; IS takes its place.
    void replace(hslint js, hslint is)
    {
        const hslint nx = nxt[js], ls = lst[js];
        nxt[is] = nx;
        lst[is] = ls;
        if (nx > 0)
            lst[nx] = is;
        if (ls > 0)
            nxt[ls] = is;
        else
            ipd[-ls] = is;
    }
    // A variable merged into the root stands for the root.
    hslint resolve(hslint x) const
    {
        return (root <= n && nv[x] == 0 && ipe[x] == -root) ? root : x;
    }
    bool live_element(hslint x) const { return flag[x] < -1; }
    void next_marker()
    {
        if (nflg <= 2) {
            for (hslint x = 1; x <= n; ++x) {
                if (flag[x] > 0)
                    flag[x] = iovflo;
                else if (flag[x] < -1)
                    flag[x] = -iovflo;
            }
            nflg = iovflo;
        }
        --nflg;
    }
    // One pivot step; false when no variable is left to pivot on.
    bool step(double fratio);
    void finish();
};

bool MinDegree::step(double fratio)
{
    hslint id = md;
    while (id <= n && ipd[id] <= 0)
        ++id;
    if (id > n)
        return false;  // nothing left outside the root
    md = id;
    const hslint ms = ipd[id];
    remove(ms);
    nel += nv[ms];
    const hslint me = ms;
    flag[me] = 0;

    // Room for the new element: one compression always makes enough.
    if (*iwfr + (n - nel) + 2 > lw) {
        ma57_compress_lists(n, ipe, iw, iwfr);
        ++ncmpa;
    }
    const hslint head = *iwfr;
    hslint pn = head + 1, idn = 0;
    auto take = [&](hslint y) {
        y = resolve(y);
        if (flag[y] <= 0)
            return;
        flag[y] = 0;
        if (y != root)
            remove(y);
        iw[pn++] = y;
        idn += nv[y];
    };
    if (ipe[ms] > 0) {
        const hslint list = ipe[ms];
        for (hslint p = list + 1; p <= list + iw[list]; ++p) {
            const hslint x = iw[p];
            if (live_element(x) && x != me) {
                if (ipe[x] > 0)
                    for (hslint q = ipe[x] + 1; q <= ipe[x] + iw[ipe[x]]; ++q)
                        take(iw[q]);
                ipe[x] = -me;
                flag[x] = -1;
            } else {
                take(x);
            }
        }
    }
    nv[ms] += idn;
    const hslint elen = pn - head - 1;
    *iwfr = pn;
    iw[head] = elen;
    ipe[me] = elen > 0 ? head : 0;
    flag[me] = -iovflo;

    // Exact degrees of the members; their lists restart with ME.
    const hslint limit = roundToInteger(fratio * static_cast<double>(n - nel));
    for (hslint p = head + 1; p < pn; ++p) {
        const hslint is = iw[p];
        if (is == root || nv[is] == 0)
            continue;
        next_marker();
        hslint deg = idn;
        // The list is rebuilt in place without the entries the new element
        // covers (at least one: the pivot or the element that led to IS),
        // then shifted to put ME first.
        const hslint list = ipe[is];
        const hslint len = list > 0 ? iw[list] : 0;
        hslint out = list + 1;
        for (hslint q = list + 1; q <= list + len; ++q) {
            const hslint x = iw[q];
            if (x == me || (flag[x] == -1 && nv[x] != 0))
                continue;  // the pivot itself, or an absorbed element
            if (live_element(x)) {
                bool outside = false;
                const hslint el = ipe[x];
                for (hslint r = el + 1; el > 0 && r <= el + iw[el]; ++r) {
                    const hslint y = resolve(iw[r]);
                    if (flag[y] > 0) {
                        outside = true;
                        if (flag[y] != nflg) {
                            deg += nv[y];
                            flag[y] = nflg;
                        }
                    }
                }
                if (!outside) {
                    ipe[x] = -me;
                    flag[x] = -1;
                    continue;
                }
                flag[x] = -nflg;
                iw[out++] = x;
                continue;
            }
            const hslint y = resolve(x);
            if (flag[y] > 0 && flag[y] != nflg) {
                deg += nv[y];
                flag[y] = nflg;
                iw[out++] = y;
            }
        }
        if (list > 0) {
            for (hslint r = out - 1; r > list; --r)
                iw[r + 1] = iw[r];
            iw[list + 1] = me;
            iw[list] = out - list;
        }

        if (deg >= limit) {
            // Dense: gathered into the root.
            if (root > n) {
                root = is;
                ipe[is] = 0;
            } else {
                ipe[is] = -root;
                nv[root] += nv[is];
                nv[is] = 0;
                flag[is] = -1;
            }
            nvroot = nv[root];
            continue;
        }
        // An indistinguishable supervariable already updated in this step
        // sits at the front of list DEG with ME first in its list.
        bool merged = false;
        for (hslint js = ipd[deg]; js > 0 && !merged; js = nxt[js]) {
            const hslint jl = ipe[js];
            if (jl <= 0 || iw[jl] < 1 || iw[jl + 1] != me)
                break;
            bool covered = true;
            for (hslint r = jl + 2; covered && r <= jl + iw[jl]; ++r) {
                const hslint y = iw[r];
                covered = flag[y] == nflg || flag[y] == -nflg;
            }
            if (covered) {
                replace(js, is);
                ipe[js] = -is;
                nv[is] += nv[js];
                nv[js] = 0;
                flag[js] = -1;
                merged = true;
            }
        }
        if (!merged) {
            insert(is, deg);
            md = std::min(md, deg);
        }
    }

    // The element keeps the supervariables still principal; members that
    // went into the root are represented by the root, once.
    hslint q = head + 1;
    bool root_listed = false;
    for (hslint p = head + 1; p < pn; ++p) {
        const hslint x = resolve(iw[p]);
        if (nv[x] == 0)
            continue;
        if (x == root) {
            if (root_listed)
                continue;
            root_listed = true;
        }
        if (flag[x] == 0)
            flag[x] = iovflo;
        iw[q++] = x;
    }
    iw[head] = q - head - 1;
    ipe[me] = q > head + 1 ? head : 0;
    return true;
}

void MinDegree::finish()
{
    for (hslint id = 1; id <= n; ++id) {
        for (hslint is = ipd[id]; is > 0; is = nxt[is]) {
            if (root > n) {
                root = is;
                ipe[is] = 0;
                nvroot = nv[is];
            } else if (is != root) {
                ipe[is] = -root;
                nvroot += nv[is];
                nv[is] = 0;
                flag[is] = -1;
            }
        }
    }
    if (root > n)
        return;
    for (hslint e = 1; e <= n; ++e)
        if (e != root && live_element(e) && ipe[e] > 0)
            ipe[e] = -root;
    if (nvroot > 0)
        nv[root] = nvroot;
}

}  // namespace

void ma57hd_(hslint n, hslint *ipe, hslint *iw, hslint lw, hslint *iwfr,
             hslint *nv, hslint *nxt, hslint *lst, hslint *ipd, hslint *flag,
             hslint iovflo, hslint *ncmpa, double fratio)
{
    MinDegree m{n,       lw,       one(ipe), one(iw),  one(nv), one(nxt),
                one(lst), one(ipd), one(flag), iovflo, iwfr};
    m.nflg = iovflo;
    m.root = n + 1;
    for (hslint i = 1; i <= n; ++i) {
        m.ipd[i] = 0;
        m.nv[i] = 1;
        m.flag[i] = iovflo;
    }
    for (hslint i = 1; i <= n; ++i) {
        const hslint len = m.ipe[i] > 0 ? m.iw[m.ipe[i]] : 0;
        if (len == 0) {
            ++m.nel;
            m.flag[i] = -1;
            m.ipe[i] = 0;
        } else {
            m.insert(i, len + 1);
        }
    }
    while (m.nel + m.nvroot + 1 < n && m.step(fratio)) vrnFactorPoll(64);
    m.finish();
    *ncmpa = m.ncmpa;
}
