// Approximate minimum degree ordering on the quotient graph (elements and
// supervariables, approximate external degrees, aggressive absorption, mass
// elimination, supervariables by hashing), with rows of far-above-average
// degree held out of the graph until only they remain.
//
// The whole graph lives in IW of fixed length: the new element is built in
// place when the pivot has no adjacent element and otherwise at the end of
// IW, which is compressed when full. W is cleared only when the marker WFLG
// nears the integer limit ICNTL(5).
#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "factor/ma57_analysis.h"
#include "factor/stop_poll.h"

using ma57::one;

namespace {

// 0.01 as a single-precision constant, part of the dense threshold formula.
constexpr double kThresholdC = static_cast<double>(0.01f);

hslint dense_threshold(double mu, double sigma)
{
    const double ratio = sigma / (mu + kThresholdC);
    return static_cast<hslint>(9.0 * mu + 1.0 +
                               0.5 * sigma * std::sqrt(ratio) * ratio +
                               2.0 * mu * mu / (sigma + kThresholdC));
}

// The most entries a row may have and still stay in the graph when the
// degree statistics show outlying rows: max(16, 10 sqrt(n)). The formula
// above grows like sigma^2.5 / mu^1.5, so one row over every variable of a
// sparse model (mu about 3, sigma about sqrt(n)) gets a threshold above n
// from n of a few ten thousands on; left in the graph, that row is met by
// every pivot and the ordering costs n^2.
hslint dense_cap(hslint n)
{
    return std::max<hslint>(16, static_cast<hslint>(10.0 * std::sqrt(static_cast<double>(n))));
}

// p^3 div 3 + p^2 div 2 + p div 6 + p, exact for any front order.
double dense_block_flops(hslint p)
{
    const __int128 q = p;
    return static_cast<double>(q * q * q / 3) + static_cast<double>(q * q / 2) +
           static_cast<double>(p / 6) + static_cast<double>(p);
}

// Operations of eliminating p pivots with a front of external degree d
// (integer divisions, sum in floating point).
double pivot_flops(hslint p, hslint d)
{
    const double pd = static_cast<double>(p), dd = static_cast<double>(d);
    return pd * dd + pd * pd * dd + dd * dd * pd + dense_block_flops(p);
}

struct Amd {
    hslint n, iwlen;
    ma57::One<hslint> pe, len, iw, nv, elen, last, degree, head, denxt, w;
    hslint wbig;  // ICNTL(5)
    hslint pfree;
    hslint nel = 0, wflg = 2, mindeg = 1, dmax = 0, ndense = 0, nfull = 0;
    hslint tau = -1;
    hslint mem = 0, maxmem = 0, ncmpa = 0, nreexam = 0;
    hslint lastd = 0;  // last member of the dense list HEAD(N)
    double flops = 0, lnz = 0;

    bool is_dense(hslint i) const { return degree[i] > n; }

    void clear_w()
    {
        for (hslint x = 1; x <= n; ++x)
            if (w[x] != 0)
                w[x] = 1;
        wflg = 2;
    }

    // Degree lists.
    void deg_insert(hslint i, hslint d)
    {
        const hslint inext = head[d];
        if (inext != 0)
            last[inext] = i;
        denxt[i] = inext;
        last[i] = 0;
        head[d] = i;
        mindeg = std::min(mindeg, d);
    }
    void deg_remove(hslint i)
    {
        const hslint ilast = last[i], inext = denxt[i];
        if (inext != 0)
            last[inext] = ilast;
        if (ilast != 0)
            denxt[ilast] = inext;
        else
            head[degree[i]] = inext;
    }

    // The dense list HEAD(N): partially dense rows at its front, full ones
    // at its back.
    void dense_front(hslint i)
    {
        const hslint first = head[n];
        denxt[i] = first;
        last[i] = 0;
        if (first != 0)
            last[first] = i;
        else
            lastd = i;
        head[n] = i;
    }
    void dense_back(hslint i)
    {
        denxt[i] = 0;
        last[i] = lastd;
        if (lastd != 0)
            denxt[lastd] = i;
        else
            head[n] = i;
        lastd = i;
    }
    void dense_remove(hslint i)
    {
        const hslint ilast = last[i], inext = denxt[i];
        if (inext != 0)
            last[inext] = ilast;
        else
            lastd = ilast;
        if (ilast != 0)
            denxt[ilast] = inext;
        else
            head[n] = inext;
    }

    // Marks row i dense (full or partial) with external degree deg; its
    // elements count it among their dense members.
    void make_dense(hslint i, hslint deg, bool full)
    {
        const hslint nvi = nv[i];
        for (hslint p = pe[i]; p < pe[i] + elen[i]; ++p)
            denxt[iw[p]] += nvi;
        ndense += nvi;
        if (full) {
            nfull += nvi;
            degree[i] = n + 1;
            dense_back(i);
        } else {
            degree[i] = deg + n + 1;
            dense_front(i);
        }
        mindeg = std::min(mindeg, n);
    }

    void initialise(hslint icntl4);
    void eliminate(hslint me, hslint deg);
    void compress(hslint me, hslint p, hslint knt1, hslint e, hslint pj,
                  hslint ln, hslint knt2, hslint &pme1);
    bool dense_rows();
    void finalise();
};

void Amd::initialise(hslint icntl4)
{
    for (hslint i = 1; i <= n; ++i) {
        last[i] = 0;
        head[i] = 0;
        denxt[i] = 0;
        nv[i] = 1;
        degree[i] = len[i];
        if (len[i] == 0) {
            elen[i] = -(++nel);
            pe[i] = 0;
            w[i] = 0;
            flops += 1;
            lnz += 1;
        } else {
            w[i] = 1;
            elen[i] = 0;
        }
    }
    if (icntl4 == 0) {
        tau = n;
    } else if (icntl4 < 0) {
        tau = -1;
    } else {
        const hslint m = n - nel;
        if (m == 0)
            return;
        double sum = 0, sum2 = 0;
        for (hslint i = 1; i <= n; ++i) {
            const double l = static_cast<double>(len[i]);
            sum += l;
            sum2 += l * l;
        }
        const double mu = sum / static_cast<double>(m);
        const double sigma =
            std::sqrt(std::fabs(sum2 / static_cast<double>(m) - mu * mu));
        if (mu < sigma) {
            tau = dense_threshold(mu, sigma);
            if (tau == 0)
                tau = n;
            tau = std::min(tau, dense_cap(n));
            if (tau >= n) tau = -1;
        } else {
            tau = -1;
        }
    }
    for (hslint i = 1; i <= n; ++i) {
        const hslint d = degree[i];
        if (d <= 0)
            continue;
        if (tau >= 0 && (d + 1 >= tau || d + 1 >= n - nel)) {
            ++ndense;
            if (d + 1 == n - nel) {
                ++nfull;
                degree[i] = n + 1;
                dense_back(i);
            } else {
                degree[i] = n + 1 + d;
                dense_front(i);
            }
        } else {
            deg_insert(i, d);
        }
    }
    if (ndense == 0 && icntl4 >= 1)
        tau = -1;
}

// Garbage collection of IW while the new element ME is built at its end:
// the lists being read are cut to their unread rest, every live list moves
// down in the order it lies, then the partial new element follows.
void Amd::compress(hslint me, hslint p, hslint knt1, hslint e, hslint pj,
                   hslint ln, hslint knt2, hslint &pme1)
{
    pe[me] = p;
    len[me] -= knt1;
    if (len[me] == 0)
        pe[me] = 0;
    pe[e] = pj;
    len[e] = ln - knt2;
    if (len[e] == 0)
        pe[e] = 0;
    ++ncmpa;
    for (hslint j = 1; j <= n; ++j) {
        const hslint pn = pe[j];
        if (pn > 0) {
            pe[j] = iw[pn];
            iw[pn] = -j;
        }
    }
    hslint pdst = 1, psrc = 1;
    const hslint pend = pme1 - 1;
    while (psrc <= pend) {
        const hslint j = -iw[psrc++];
        if (j > 0) {
            iw[pdst] = pe[j];
            pe[j] = pdst++;
            const hslint lenj = len[j];
            for (hslint k = 0; k < lenj - 1; ++k)
                iw[pdst + k] = iw[psrc + k];
            pdst += lenj - 1;
            psrc += lenj - 1;
        }
    }
    const hslint p1 = pdst;
    for (hslint ps = pme1; ps < pfree; ++ps)
        iw[pdst++] = iw[ps];
    pme1 = p1;
    pfree = pdst;
}

// One pivot step with ME taken from degree list DEG.
void Amd::eliminate(hslint me, hslint deg)
{
    {
        const hslint inext = denxt[me];
        if (inext != 0)
            last[inext] = 0;
        head[deg] = inext;
    }
    const hslint elenme = elen[me];
    elen[me] = -(nel + 1);
    hslint nvpiv = nv[me];
    nel += nvpiv;
    nv[me] = -nvpiv;
    hslint degme = 0;
    denxt[me] = 0;

    // The new element Lme.
    auto take = [&](hslint i, hslint nvi) {
        degme += nvi;
        nv[i] = -nvi;
        if (is_dense(i))
            denxt[me] += nvi;
        else
            deg_remove(i);
    };
    hslint pme1, pme2;
    if (elenme == 0) {
        hslint p = pe[me];
        pme1 = p;
        pme2 = p - 1;
        const hslint pend = p + len[me];
        for (; p < pend; ++p) {
            const hslint i = iw[p];
            const hslint nvi = nv[i];
            if (nvi > 0) {
                take(i, nvi);
                iw[++pme2] = i;
            }
        }
    } else {
        hslint p = pe[me];
        pme1 = pfree;
        const hslint slenme = len[me] - elenme;
        for (hslint knt1 = 1; knt1 <= elenme + 1; ++knt1) {
            hslint e, pj, ln;
            if (knt1 > elenme) {
                e = me;
                pj = p;
                ln = slenme;
            } else {
                e = iw[p++];
                pj = pe[e];
                ln = len[e];
            }
            for (hslint knt2 = 1; knt2 <= ln; ++knt2) {
                const hslint i = iw[pj++];
                const hslint nvi = nv[i];
                if (nvi <= 0)
                    continue;
                if (pfree > iwlen) {
                    compress(me, p, knt1, e, pj, ln, knt2, pme1);
                    pj = pe[e];
                    p = pe[me];
                }
                take(i, nvi);
                iw[pfree++] = i;
            }
            if (e != me) {
                pe[e] = -me;
                w[e] = 0;
            }
        }
        pme2 = pfree - 1;
        mem += pme2 - pme1 + 1;
        maxmem = std::max(maxmem, mem);
    }
    degree[me] = degme;
    pe[me] = pme1;
    len[me] = pme2 - pme1 + 1;

    if (wflg > wbig - n)
        clear_w();

    // |Le \ Lme| for every element adjacent to Lme.
    for (hslint pme = pme1; pme <= pme2; ++pme) {
        const hslint i = iw[pme];
        const hslint eln = elen[i];
        if (eln <= 0 || (ndense > 0 && is_dense(i)))
            continue;
        const hslint nvi = -nv[i];
        const hslint wnvi = wflg - nvi;
        for (hslint p = pe[i]; p < pe[i] + eln; ++p) {
            const hslint e = iw[p];
            hslint we = w[e];
            if (we >= wflg)
                we -= nvi;
            else if (we != 0)
                we = degree[e] + wnvi - (ndense > 0 ? denxt[e] : 0);
            w[e] = we;
        }
    }

    // Degree update and element absorption.
    const bool all_dense_in = (ndense == 0 || denxt[me] == ndense);
    const hslint hmod = std::max<hslint>(n - 1, 1);
    for (hslint pme = pme1; pme <= pme2; ++pme) {
        const hslint i = iw[pme];
        if (ndense > 0 && is_dense(i))
            continue;
        const hslint p1 = pe[i];
        const hslint p2 = p1 + elen[i] - 1;
        hslint pn = p1, hash = 0, dg = 0;
        for (hslint p = p1; p <= p2; ++p) {
            const hslint e = iw[p];
            if (w[e] == 0)
                continue;
            const hslint dext = w[e] - wflg;
            if (dext > 0) {
                dg += dext;
                iw[pn++] = e;
                hash += e;
            } else if (dext == 0) {
                if (all_dense_in) {
                    pe[e] = -me;
                    w[e] = 0;
                } else {
                    iw[pn++] = e;
                    hash += e;
                }
            }
        }
        elen[i] = pn - p1 + 1;
        const hslint p3 = pn;
        const hslint p4 = p1 + len[i];
        for (hslint p = p2 + 1; p < p4; ++p) {
            const hslint j = iw[p];
            const hslint nvj = nv[j];
            if (nvj > 0) {
                if (ndense == 0 || !is_dense(j))
                    dg += nvj;
                iw[pn++] = j;
                hash += j;
            }
        }
        if (dg == 0 && all_dense_in) {
            // Mass elimination: i has no neighbour outside the pivot.
            pe[i] = -me;
            const hslint nvi = -nv[i];
            degme -= nvi;
            nvpiv += nvi;
            nel += nvi;
            nv[i] = 0;
            elen[i] = 0;
        } else {
            if (ndense > 0)
                dg += ndense - denxt[me];
            degree[i] = std::min(degree[i], dg);
            iw[pn] = iw[p3];
            iw[p3] = iw[p1];
            iw[p1] = me;
            len[i] = pn - p1 + 1;
            hash = std::abs(hash % hmod) + 1;
            const hslint j = head[hash];
            if (j <= 0) {
                denxt[i] = -j;
                head[hash] = -i;
            } else {
                denxt[i] = last[j];
                last[j] = i;
            }
            last[i] = hash;
        }
    }
    degree[me] = degme;
    dmax = std::max(dmax, degme);
    wflg += dmax;
    if (wflg >= wbig - n)
        clear_w();

    // Supervariable detection among the members of each hash bucket.
    for (hslint pme = pme1; pme <= pme2; ++pme) {
        const hslint i = iw[pme];
        if (nv[i] >= 0 || is_dense(i))
            continue;
        const hslint hash = last[i];
        const hslint j0 = head[hash];
        if (j0 == 0)
            continue;
        hslint i2;
        if (j0 < 0) {
            i2 = -j0;
            head[hash] = 0;
        } else {
            i2 = last[j0];
            last[j0] = 0;
        }
        while (i2 != 0 && denxt[i2] != 0) {
            const hslint ln = len[i2], eln = elen[i2];
            for (hslint p = pe[i2] + 1; p <= pe[i2] + ln - 1; ++p)
                w[iw[p]] = wflg;
            hslint jlast = i2, j = denxt[i2];
            while (j != 0) {
                bool same = len[j] == ln && elen[j] == eln;
                for (hslint p = pe[j] + 1; same && p <= pe[j] + ln - 1; ++p)
                    same = w[iw[p]] == wflg;
                if (same) {
                    pe[j] = -i2;
                    nv[i2] += nv[j];
                    nv[j] = 0;
                    elen[j] = 0;
                    j = denxt[j];
                    denxt[jlast] = j;
                } else {
                    jlast = j;
                    j = denxt[j];
                }
            }
            ++wflg;
            i2 = denxt[i2];
        }
    }

    // Degree lists restored; rows whose degree grew too large turn dense.
    const hslint nleft = n - nel;
    hslint p = pme1;
    for (hslint pme = pme1; pme <= pme2; ++pme) {
        const hslint i = iw[pme];
        const hslint nvi = -nv[i];
        if (nvi <= 0)
            continue;
        nv[i] = nvi;
        if (!is_dense(i)) {
            hslint dg = std::min(degree[i] + degme - nvi, nleft - nvi);
            dg = std::max<hslint>(dg, 1);
            degree[i] = dg;
            if (tau < 0 || (nvi + dg < tau && nvi + dg < nleft)) {
                deg_insert(i, dg);
            } else if (elen[i] <= 2 && nvi + dg == nleft && ndense == nfull) {
                make_dense(i, dg, true);
            } else if (tau == n) {
                deg_insert(i, dg);
            } else {
                make_dense(i, dg, false);
            }
        }
        iw[p++] = i;
    }

    const double pd = static_cast<double>(nvpiv), dd = static_cast<double>(degme);
    flops += pivot_flops(nvpiv, degme);
    lnz += pd * (pd + 1) / 2 + pd * dd;
    nv[me] = nvpiv + degme;
    len[me] = p - pme1;
    if (len[me] == 0) {
        pe[me] = 0;
        w[me] = 0;
    }
    if (elenme != 0) {
        mem += len[me] - (pme2 - pme1 + 1);
        pfree = p;
    }
}

// Only dense rows are left. Full rows only: they are eliminated together.
// Otherwise the partially dense rows are put back into the graph. Returns
// true when the ordering is complete.
bool Amd::dense_rows()
{
    const hslint y0 = head[n];
    if (degree[y0] == n + 1) {
        for (hslint i = denxt[y0]; i != 0; i = denxt[i]) {
            pe[i] = -y0;
            elen[i] = 0;
            nv[i] = 0;
        }
        for (hslint e = 1; e <= n; ++e)
            if (e != y0 && pe[e] > 0 && elen[e] < 0)
                pe[e] = -y0;
        elen[y0] = -(nel + 1);
        nv[y0] = ndense;
        pe[y0] = 0;
        const hslint f = ndense;
        const double fd = static_cast<double>(f);
        lnz += fd * (fd + 1) / 2;
        flops += dense_block_flops(f);
        nel += ndense;
        return true;
    }

    ++nreexam;
    if (wflg >= wbig - ndense)
        clear_w();
    ++wflg;
    double s1 = 0, s2 = 0;
    hslint y = head[n];
    for (hslint count = 0; y != 0 && degree[y] > n + 1 && count < n; ++count) {
        const hslint ynext = denxt[y];
        dense_remove(y);
        denxt[y] = 0;
        w[y] = wflg;
        const hslint nvy = nv[y];
        // Each entry is followed to the live element or principal variable
        // that now stands for it; elements go to the front of the list.
        hslint dg = 0, nelts = 0;
        const hslint p1 = pe[y];
        hslint pn = p1;
        for (hslint p = p1; p < p1 + len[y]; ++p) {
            hslint x = iw[p];
            bool seen = false;
            for (;;) {
                const bool absorbed_elt = elen[x] < 0 && pe[x] < 0;
                if (nv[x] == 0 || absorbed_elt) {
                    if (!absorbed_elt) {
                        if (w[x] == wflg) {
                            seen = true;
                            break;
                        }
                        w[x] = wflg;
                    }
                    x = -pe[x];
                    continue;
                }
                break;
            }
            if (seen || w[x] == wflg)
                continue;
            if (elen[x] < 0) {
                if (w[x] == 0)
                    continue;  // an element with an empty pattern
                w[x] = wflg;
                denxt[x] -= nvy;
                for (hslint q = pe[x]; q < pe[x] + len[x]; ++q) {
                    const hslint v = iw[q];
                    if (w[v] != wflg) {
                        dg += nv[v];
                        w[v] = wflg;
                    }
                }
                iw[pn++] = x;
                ++nelts;
            } else {
                w[x] = wflg;
                dg += nv[x];
                iw[pn++] = x;
            }
        }
        // Elements first.
        hslint front = p1;
        for (hslint p = p1; p < pn; ++p)
            if (elen[iw[p]] < 0)
                std::swap(iw[p], iw[front++]);
        len[y] = pn - p1;
        elen[y] = nelts;
        if (len[y] == 0)
            pe[y] = 0;
        ++wflg;

        const hslint d = std::max<hslint>(dg, 1);
        if (nvy + dg < ndense) {
            const double t = static_cast<double>(nvy + dg);
            s1 += static_cast<double>(nvy) * t;
            s2 += static_cast<double>(nvy) * t * t;
            degree[y] = d;
            deg_insert(y, d);
        } else {
            degree[y] = n + 1;
            mindeg = std::min(mindeg, d);
            for (hslint p = pe[y]; p < pe[y] + elen[y]; ++p)
                denxt[iw[p]] += nvy;
            nfull += nvy;
            dense_back(y);
        }
        y = ynext;
    }
    double mu = 0, sigma = 0;
    if (ndense != nfull) {
        const double nd = static_cast<double>(ndense);
        const double nf = static_cast<double>(nfull);
        mu = (nd * nf + s1) / nd;
        sigma = std::sqrt(std::fabs((nd * nd * nf + s2) / nd - mu * mu));
    }
    tau = dense_threshold(mu, sigma);
    if (tau >= ndense)
        tau = n;
    ndense = nfull;
    return false;
}

void Amd::finalise()
{
    for (hslint i = 1; i <= n; ++i) {
        if (elen[i] != 0)
            continue;
        hslint j = i;
        while (elen[j] >= 0)
            j = -pe[j];
        const hslint e = j;
        hslint k = -elen[e];
        j = i;
        while (elen[j] >= 0) {
            const hslint jnext = -pe[j];
            pe[j] = -e;
            if (elen[j] == 0)
                elen[j] = k++;
            j = jnext;
        }
        elen[e] = -k;
    }
    for (hslint i = 1; i <= n; ++i) {
        const hslint k = std::abs(elen[i]);
        last[k] = i;
        elen[i] = k;
    }
}

}  // namespace

int mc47bd_(const hslint *n, const hslint *iwlen, hslint *pe, hslint *pfree,
            hslint *len, hslint *iw, hslint *nv, hslint *elen, hslint *last,
            hslint *degree, hslint *head, hslint *denxt, hslint *w,
            const hslint *icntl, hslint *jnfo, double *rjnfo)
{
    for (int k = 0; k < 10; ++k) {
        jnfo[k] = 0;
        rjnfo[k] = 0;
    }
    Amd a{*n,        *iwlen,     one(pe),     one(len),  one(iw),
          one(nv),   one(elen),  one(last),   one(degree), one(head),
          one(denxt), one(w),    icntl[4],    *pfree};
    a.mem = a.maxmem = *pfree - 1;
    a.initialise(icntl[3]);
    while (a.nel < a.n) {
        hslint deg = a.mindeg;
        while (deg < a.n && a.head[deg] <= 0)
            ++deg;
        a.mindeg = deg;
        vrnFactorPoll(deg + 64);
        if (deg >= a.n) {
            if (a.head[a.n] == 0 || a.dense_rows())
                break;
            continue;
        }
        a.eliminate(a.head[deg], deg);
    }
    a.finalise();
    jnfo[0] = a.ncmpa;
    jnfo[1] = a.nreexam;
    rjnfo[0] = a.flops;
    rjnfo[1] = a.lnz;
    *pfree = a.maxmem;
    return 0;
}
