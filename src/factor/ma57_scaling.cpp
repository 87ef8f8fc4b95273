// Symmetric scaling of the MA57-form factorisation (ICNTL(15) = 1), from a
// maximum-product matching.
//
// The matrix (pivot-position numbering) is turned into costs
// c(i,j) = log max_k |a(k,j)| - log |a(i,j)| >= 0; a minimum-cost perfect
// matching with its duals u (rows) and d (columns) gives the row and column
// scalings exp(u) and exp(d - log cmax) under which every entry is at most 1
// in modulus and the matched ones equal 1. Their geometric mean is a
// symmetric scaling with the same property, because the mirrored matching of
// a symmetric matrix is optimal as well, so its entries are tight too.
//
// Structurally singular matrices are matched twice: the variables of the
// unmatched rows are left out and the rest matched again; the left-out
// variables then take the reciprocal of their largest scaled coupling.
//
// Everything works in the caller's arrays; nothing is allocated.
#include <algorithm>
#include <cfloat>
#include <cmath>

#include "factor/ma57_analysis.h"
#include "factor/ma57_factor.h"
#include "factor/stop_poll.h"

namespace {

using ma57::One;

constexpr double kBig = DBL_MAX;
// exp() of more than this overflows; of less than the negative, it loses
// every digit. Factors are clipped far inside anyway: the guard only keeps
// them finite and positive for the reported extremes.
constexpr double kMaxExponent = 709.0;

double guardedExp(double x) { return std::exp(std::clamp(x, -kMaxExponent, kMaxExponent)); }

// Sift the row at heap position `pos` up (smallest key first when
// smallestFirst, largest otherwise).
void siftUp(hslint pos, One<hslint> q, One<const double> d, One<hslint> l, bool smallestFirst)
{
    const hslint i = q[pos];
    const double di = d[i];
    while (pos > 1) {
        const hslint parent = pos / 2, qk = q[parent];
        if (smallestFirst ? di >= d[qk] : di <= d[qk]) break;
        q[pos] = qk;
        l[qk] = pos;
        pos = parent;
    }
    q[pos] = i;
    l[i] = pos;
}

// Lower triangle of the expanded matrix by columns, duplicates summed and
// entries that sum to zero left out (their logarithm would be infinite).
// Column c of the result is position `pos` when idx is null, else idx[pos]
// (0: the position is left out, with its whole row and column). Returns
// the number of columns built.
hslint buildLower(hslint n, const double *values_, const hslint *irnprm_, const hslint *lrow_,
                  const hslint *perm_, const hslint *idx_, hslint *ip_, hslint *irn_, double *a_,
                  hslint *mark_)
{
    One<const double> values{values_};
    One<const hslint> irnprm{irnprm_}, lrow{lrow_}, perm{perm_}, idx{idx_};
    One<hslint> ip{ip_}, irn{irn_}, mark{mark_};
    One<double> a{a_};
    auto index = [&](hslint p) { return idx_ == nullptr ? p : idx[p]; };
    hslint cols = 0;
    for (hslint k = 1; k <= n; ++k) mark[k] = 0;
    ip[1] = 1;
    hslint slot = 1, next = 1;
    for (hslint i = 1; i <= n; ++i) {
        const hslint c = index(i);
        if (c == 0) {
            slot += lrow[i];
            continue;
        }
        cols = c;
        const hslint start = next;
        for (hslint r = 0; r < lrow[i]; ++r, ++slot) {
            const hslint row = index(perm[irnprm[slot]]);
            if (row == 0) continue;
            const double v = values[slot];
            if (mark[row] >= start) {
                a[mark[row]] += v;
            } else if (v != 0.0) {
                irn[next] = row;
                a[next] = v;
                mark[row] = next++;
            }
        }
        // Squeeze out the entries whose duplicates cancelled; their rows
        // must not find a stale marker in the next column.
        hslint keep = start;
        for (hslint k = start; k < next; ++k)
            if (a[k] != 0.0) {
                irn[keep] = irn[k];
                a[keep++] = a[k];
            } else {
                mark[irn[k]] = 0;
            }
        next = keep;
        ip[c + 1] = next;
    }
    return cols;
}

// Costs of the expanded matrix in place; logmax(j) = log of the largest
// modulus of column j (0 for an empty column, which holds no cost).
void toCosts(hslint n, const hslint *ip_, double *a_, double *logmax_)
{
    One<const hslint> ip{ip_};
    One<double> a{a_}, logmax{logmax_};
    for (hslint j = 1; j <= n; ++j) {
        double cmax = 0.0;
        for (hslint k = ip[j]; k < ip[j + 1]; ++k) {
            a[k] = std::fabs(a[k]);
            cmax = std::max(cmax, a[k]);
        }
        logmax[j] = cmax > 0.0 ? std::log(cmax) : 0.0;
        for (hslint k = ip[j]; k < ip[j + 1]; ++k) a[k] = logmax[j] - std::log(a[k]);
    }
}

}  // namespace

void mc34ad_(const hslint *n_, hslint *irn_, hslint *jcolst_, const int32_t *yesa,
             double *a_, hslint *iw_)
{
    const hslint n = *n_;
    One<hslint> irn{irn_}, jcolst{jcolst_}, iw{iw_};
    One<double> a{a_};
    // New column lengths: own entries plus mirror images.
    for (hslint j = 1; j <= n; ++j) iw[j] = 0;
    hslint ndiag = 0;
    for (hslint j = 1; j <= n; ++j)
        for (hslint k = jcolst[j]; k < jcolst[j + 1]; ++k) {
            const hslint i = irn[k];
            ++iw[j];
            if (i != j) ++iw[i];
            else ++ndiag;
        }
    const hslint newtop = 2 * (jcolst[n + 1] - 1) - ndiag + 1;
    // Move each column, last first, to the end of its new space; iw(j)
    // becomes the first word in front of the moved entries.
    hslint end = newtop;
    for (hslint j = n; j >= 1; --j) {
        const hslint first = jcolst[j], last = jcolst[j + 1] - 1;
        const hslint newstart = end - iw[j];
        hslint to = end - 1;
        for (hslint k = last; k >= first; --k, --to) {
            irn[to] = irn[k];
            if (*yesa != 0) a[to] = a[k];
        }
        jcolst[j + 1] = end;
        iw[j] = to;  // last free word of column j (mirrors go in front)
        end = newstart;
    }
    jcolst[1] = 1;
    // Mirror images, last column first, so that every column receives them in
    // increasing order of their own column.
    for (hslint j = n; j >= 1; --j) {
        for (hslint k = jcolst[j + 1] - 1; k > iw[j]; --k) {
            const hslint i = irn[k];
            if (i == j) continue;
            irn[iw[i]] = j;
            if (*yesa != 0) a[iw[i]] = a[k];
            --iw[i];
        }
    }
}

void mc64fd_(const hslint *pos0_, hslint *qlen, const hslint *n_, hslint *q_, const double *d_,
             hslint *l_, const hslint *iway)
{
    (void)n_;
    One<hslint> q{q_}, l{l_};
    One<const double> d{d_};
    const bool smallest = *iway != 1;
    const hslint pos0 = *pos0_;
    if (*qlen == pos0) {
        --*qlen;
        return;
    }
    const hslint i = q[*qlen];
    const double di = d[i];
    --*qlen;
    q[pos0] = i;
    siftUp(pos0, q, d, l, smallest);
    if (l[i] != pos0) return;
    hslint pos = pos0;
    for (;;) {
        hslint child = 2 * pos;
        if (child > *qlen) break;
        double dk = d[q[child]];
        if (child < *qlen) {
            const double dr = d[q[child + 1]];
            if (smallest ? dk > dr : dk < dr) {
                ++child;
                dk = dr;
            }
        }
        if (smallest ? di <= dk : di >= dk) break;
        q[pos] = q[child];
        l[q[pos]] = pos;
        pos = child;
    }
    q[pos] = i;
    l[i] = pos;
}

void mc64wd_(const hslint *n_, const hslint *, const hslint *ip_, const hslint *irn_,
             const double *a_, hslint *iperm_, hslint *num_, hslint *jperm_, hslint *out_,
             hslint *pr_, hslint *q_, hslint *l_, double *u_, double *d_)
{
    const hslint n = *n_;
    One<const hslint> ip{ip_}, irn{irn_};
    One<const double> a{a_};
    One<hslint> iperm{iperm_}, jperm{jperm_}, out{out_}, pr{pr_}, q{q_}, l{l_};
    One<double> u{u_}, d{d_};
    One<const double> dc{d_};
    hslint num = 0;
    for (hslint k = 1; k <= n; ++k) {
        iperm[k] = jperm[k] = l[k] = 0;
        u[k] = kBig;
        d[k] = 0.0;
        pr[k] = ip[k];
    }
    // Row minima.
    for (hslint j = 1; j <= n; ++j)
        for (hslint k = ip[j]; k < ip[j + 1]; ++k) {
            const hslint i = irn[k];
            if (a[k] <= u[i]) {
                u[i] = a[k];
                iperm[i] = j;
                l[i] = k;
            }
        }
    // Cheap assignment of rows to the columns of their minima.
    for (hslint i = 1; i <= n; ++i) {
        const hslint j = iperm[i];
        if (j == 0) continue;
        iperm[i] = 0;
        if (jperm[j] != 0) continue;
        if (ip[j + 1] - ip[j] > n / 10 && n > 50) continue;
        ++num;
        iperm[i] = j;
        jperm[j] = l[i];
    }
    // Second pass: each unmatched column takes its row of least reduced
    // cost, directly or by moving that row's column to another tight row.
    for (hslint j = 1; j <= n && num < n; ++j) {
        if (jperm[j] != 0) continue;
        const hslint k1 = ip[j], k2 = ip[j + 1] - 1;
        if (k1 > k2) continue;
        double vj = kBig;
        hslint i0 = 0, k0 = 0;
        for (hslint k = k1; k <= k2; ++k) {
            const hslint i = irn[k];
            const double di = a[k] - u[i];
            if (di > vj) continue;
            const bool take = di < vj || di == kBig || (iperm[i] == 0 && iperm[i0] != 0);
            if (!take) continue;
            vj = di;
            i0 = i;
            k0 = k;
        }
        d[j] = vj;
        hslint km = 0, im = 0;
        if (iperm[i0] == 0) {
            km = k0;
            im = i0;
        } else {
            for (hslint k = k0; k <= k2 && km == 0; ++k) {
                const hslint i = irn[k];
                if (a[k] - u[i] > vj) continue;
                const hslint jj = iperm[i];
                if (jj == 0) continue;
                const hslint kk2 = ip[jj + 1] - 1;
                hslint kk = pr[jj];
                for (; kk <= kk2; ++kk) {
                    const hslint ii = irn[kk];
                    if (iperm[ii] > 0) continue;
                    if (a[kk] - u[ii] <= d[jj]) {
                        jperm[jj] = kk;
                        iperm[ii] = jj;
                        pr[jj] = kk + 1;
                        km = k;
                        im = i;
                        break;
                    }
                }
                if (km == 0) pr[jj] = kk2 + 1;
            }
        }
        if (km == 0) continue;
        ++num;
        jperm[j] = km;
        iperm[im] = j;
        pr[j] = km + 1;
    }
    // Shortest augmenting paths from every column still unmatched; d now
    // holds the rows' path lengths.
    if (num < n) {
        for (hslint i = 1; i <= n; ++i) {
            d[i] = kBig;
            l[i] = 0;
        }
        for (hslint jord = 1; jord <= n; ++jord) {
            vrnFactorPoll(64);
            if (jperm[jord] != 0) continue;
            double dmin = kBig, csp = kBig;
            hslint qlen = 0, low = n + 1, up = n + 1, isp = 0, jsp = 0;
            pr[jord] = -1;
            for (hslint k = ip[jord]; k < ip[jord + 1]; ++k) {
                const hslint i = irn[k];
                const double dnew = a[k] - u[i];
                if (dnew >= csp) continue;
                if (iperm[i] == 0) {
                    csp = dnew;
                    isp = k;
                    jsp = jord;
                } else {
                    dmin = std::min(dmin, dnew);
                    d[i] = dnew;
                    q[++qlen] = i;
                    out[iperm[i]] = k;
                    pr[iperm[i]] = jord;
                }
            }
            const hslint found = qlen;
            qlen = 0;
            for (hslint kk = 1; kk <= found; ++kk) {
                const hslint i = q[kk];
                if (d[i] >= csp) {
                    d[i] = kBig;
                    continue;
                }
                if (d[i] <= dmin) {
                    q[--low] = i;
                    l[i] = low;
                } else {
                    q[++qlen] = i;
                    l[i] = qlen;
                    siftUp(qlen, q, dc, l, true);
                }
            }
            for (hslint step = 1; step <= num; ++step) {
                vrnFactorPoll(8);
                if (low == up) {
                    if (qlen == 0) break;
                    if (d[q[1]] >= csp) break;
                    dmin = d[q[1]];
                    while (qlen > 0 && d[q[1]] <= dmin) {
                        const hslint i = q[1];
                        const hslint one = 1, two = 2;
                        mc64fd_(&one, &qlen, &n, q_, d_, l_, &two);
                        q[--low] = i;
                        l[i] = low;
                    }
                }
                const hslint q0 = q[up - 1];
                const double dq0 = d[q0];
                if (dq0 >= csp) break;
                --up;
                const hslint j = iperm[q0];
                const double vj = dq0 - a[jperm[j]] + u[q0];
                for (hslint k = ip[j]; k < ip[j + 1]; ++k) {
                    const hslint i = irn[k];
                    if (l[i] >= up) continue;
                    const double dnew = vj + a[k] - u[i];
                    if (dnew >= csp) continue;
                    if (iperm[i] == 0) {
                        csp = dnew;
                        isp = k;
                        jsp = j;
                        continue;
                    }
                    if (d[i] <= dnew || l[i] >= low) continue;
                    d[i] = dnew;
                    if (dnew <= dmin) {
                        if (l[i] != 0) {
                            const hslint pos = l[i], two = 2;
                            mc64fd_(&pos, &qlen, &n, q_, d_, l_, &two);
                        }
                        q[--low] = i;
                        l[i] = low;
                    } else {
                        if (l[i] == 0) {
                            q[++qlen] = i;
                            l[i] = qlen;
                        }
                        siftUp(l[i], q, dc, l, true);
                    }
                    out[iperm[i]] = k;
                    pr[iperm[i]] = j;
                }
            }
            if (csp < kBig) {
                ++num;
                hslint i = irn[isp], j = jsp;
                iperm[i] = j;
                jperm[j] = isp;
                for (hslint step = 1; step <= num; ++step) {
                    const hslint jj = pr[j];
                    if (jj == -1) break;
                    const hslint k = out[j];
                    i = irn[k];
                    iperm[i] = jj;
                    jperm[jj] = k;
                    j = jj;
                }
                for (hslint kk = up; kk <= n; ++kk) {
                    const hslint r = q[kk];
                    u[r] = u[r] + d[r] - csp;
                }
            }
            for (hslint kk = low; kk <= n; ++kk) {
                d[q[kk]] = kBig;
                l[q[kk]] = 0;
            }
            for (hslint kk = 1; kk <= qlen; ++kk) {
                d[q[kk]] = kBig;
                l[q[kk]] = 0;
            }
        }
    }
    // Duals: tight on the matched entries, zero where unmatched.
    for (hslint j = 1; j <= n; ++j) {
        const hslint k = jperm[j];
        d[j] = k != 0 ? a[k] - u[irn[k]] : 0.0;
    }
    for (hslint i = 1; i <= n; ++i)
        if (iperm[i] == 0) u[i] = 0.0;
    if (num < n) {
        // Pair the unmatched rows with the unmatched columns, both in
        // increasing order.
        hslint j = 1;
        for (hslint i = 1; i <= n; ++i) {
            if (iperm[i] != 0) continue;
            while (jperm[j] != 0) ++j;
            iperm[i] = -j;
            ++j;
        }
    }
    *num_ = num;
}

void ma57_scale_factors(hslint n, hslint expne, const double *values_, const hslint *irnprm_,
                        const hslint *lrow_, hslint *perm_, hslint *ppos_, double *rwork,
                        hslint *iwork, double *scale_, double *rinfo)
{
    One<const double> values{values_};
    One<const hslint> irnprm{irnprm_}, lrow{lrow_};
    One<hslint> perm{perm_}, ppos{ppos_};
    One<double> scale{scale_};
    // Work arrays: integers in IWORK (6N + 2 EXPNE + 1 words), the
    // matching's row assignment over PERM (rebuilt at the end), reals in
    // RWORK (3N + 2 EXPNE words).
    hslint *ip = iwork;
    hslint *irn = ip + n + 1;
    hslint *jperm = irn + 2 * expne;
    hslint *out = jperm + n, *pr = out + n, *q = pr + n, *l = q + n;
    double *a = rwork;
    double *u = a + 2 * expne, *d = u + n, *logmax = d + n;
    const int32_t yes = 1;
    hslint num = 0;

    auto match = [&](hslint m, const hslint *idx) {
        buildLower(n, values_, irnprm_, lrow_, perm_, idx, ip, irn, a, jperm);
        mc34ad_(&m, irn, ip, &yes, a, out);
        toCosts(m, ip, a, logmax);
        const hslint ne = ip[m] - 1;
        mc64wd_(&m, &ne, ip, irn, a, perm_, &num, jperm, out, pr, q, l, u, d);
    };
    match(n, nullptr);
    One<const double> U{u}, D{d}, LOGMAX{logmax};
    if (num == n) {
        for (hslint k = 1; k <= n; ++k)
            scale[ppos[k]] = guardedExp(0.5 * (U[k] + D[k] - LOGMAX[k]));
    } else {
        // Left-out positions: unmatched rows of the first matching, marked by
        // a negative variable in PPOS; the others numbered in order.
        for (hslint k = 1; k <= n; ++k)
            if (perm[k] < 0) ppos[k] = -ppos[k];
        // The index map lives in PR, which the matching only takes over
        // after the matrix is built.
        One<hslint> idx{pr};
        hslint m = 0;
        for (hslint k = 1; k <= n; ++k) idx[k] = ppos[k] > 0 ? ++m : 0;
        for (hslint k = 1; k <= n; ++k) perm[std::llabs(ppos[k])] = k;
        match(m, pr);
        hslint c = 0;
        for (hslint k = 1; k <= n; ++k) {
            const hslint v = std::llabs(ppos[k]);
            scale[v] = ppos[k] > 0 ? guardedExp(0.5 * U[++c]) : 0.0;
            perm[v] = k;  // the matching's rows went over PERM
        }
        hslint slot = 1;
        for (hslint i = 1; i <= n; ++i) {
            const hslint v = std::llabs(ppos[i]);
            const bool unmatched = ppos[i] < 0;
            for (hslint r = 0; r < lrow[i]; ++r, ++slot) {
                const hslint w = irnprm[slot];
                const double av = std::fabs(values[slot]);
                if (unmatched && w != v)
                    scale[v] = std::max(scale[v], std::min(av * scale[w], kBig));
                else if (!unmatched && ppos[perm[w]] < 0)
                    scale[w] = std::max(scale[w], std::min(av * scale[v], kBig));
            }
        }
        for (hslint k = 1; k <= n; ++k)
            if (ppos[k] < 0) {
                ppos[k] = -ppos[k];
                double &s = scale[ppos[k]];
                s = s > 0.0 ? 1.0 / s : 1.0;
            }
    }
    for (hslint k = 1; k <= n; ++k) perm[ppos[k]] = k;
    double lo = kBig, hi = 0.0;
    for (hslint v = 1; v <= n; ++v) {
        lo = std::min(lo, scale[v]);
        hi = std::max(hi, scale[v]);
    }
    rinfo[ma57::kRinfoMinScale - 1] = lo;
    rinfo[ma57::kRinfoMaxScale - 1] = hi;
}
