// A small, independent pattern analysis for the factorisation tests: the
// elimination tree of a given pivot order, one tree node per variable in
// postorder, and the expanded matrix in the KEEP layout of the MA57 form.
// Plus a driver for factorise-and-solve runs on a coordinate matrix.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <numeric>
#include <random>
#include <vector>

#include "factor/ma57.h"
#include "ma57_dense_util.h"

namespace ma57test {

// Coordinate matrix, 1-based indices, one triangle (or a mix).
struct Coo {
    hslint n = 0;
    std::vector<int32_t> irn, jcn;
    std::vector<double> a;
    void add(int i, int j, double v)
    {
        irn.push_back(i);
        jcn.push_back(j);
        a.push_back(v);
    }
    hslint ne() const { return static_cast<hslint>(a.size()); }
};

// Upper triangle of a dense matrix (entries that are non-zero, and the whole
// diagonal when `fullDiagonal`).
inline Coo toCoo(const Dense &m, bool fullDiagonal = true)
{
    Coo c;
    c.n = m.n;
    for (int j = 0; j < m.n; ++j)
        for (int i = 0; i <= j; ++i)
            if (m(i, j) != 0.0 || (i == j && fullDiagonal)) c.add(i + 1, j + 1, m(i, j));
    return c;
}

inline Dense toDense(const Coo &c)
{
    Dense m(static_cast<int>(c.n));
    for (size_t k = 0; k < c.a.size(); ++k) {
        int i = c.irn[k] - 1, j = c.jcn[k] - 1;
        if (i < 0 || j < 0 || i >= c.n || j >= c.n) continue;
        m(i, j) += c.a[k];
        if (i != j) m(j, i) += c.a[k];
    }
    return m;
}

// KEEP for `order` (order[k] = variable at the k-th position, 1-based
// variables), with one tree node per variable, or `group` consecutive
// variables per node (valid when the elimination tree is a chain, as for
// dense and full-band matrices).
inline std::vector<hslint> analyse(const Coo &c, std::vector<hslint> order = {}, hslint group = 1)
{
    const hslint n = c.n, ne = c.ne();
    if (order.empty()) {
        order.resize(n);
        std::iota(order.begin(), order.end(), 1);
    }
    std::vector<hslint> pos(n + 1);
    for (hslint k = 0; k < n; ++k) pos[order[k]] = k;
    // Elimination tree over positions.
    std::vector<std::vector<hslint>> lower(n);
    for (hslint k = 0; k < ne; ++k) {
        hslint i = c.irn[k], j = c.jcn[k];
        if (i < 1 || j < 1 || i > n || j > n || i == j) continue;
        hslint p = pos[i], q = pos[j];
        lower[std::max(p, q)].push_back(std::min(p, q));
    }
    std::vector<hslint> parent(n, -1), anc(n, -1);
    for (hslint k = 0; k < n; ++k)
        for (hslint i : lower[k]) {
            hslint r = i;
            while (anc[r] != -1 && anc[r] != k) {
                hslint t = anc[r];
                anc[r] = k;
                r = t;
            }
            if (anc[r] == -1) {
                anc[r] = k;
                parent[r] = k;
            }
        }
    std::vector<std::vector<hslint>> kids(n);
    for (hslint k = 0; k < n; ++k)
        if (parent[k] >= 0) kids[parent[k]].push_back(k);
    std::vector<hslint> post;  // positions in postorder
    for (hslint root = 0; root < n; ++root) {
        if (parent[root] >= 0) continue;
        std::vector<std::pair<hslint, size_t>> stack{{root, 0}};
        while (!stack.empty()) {
            auto &[v, next] = stack.back();
            if (next < kids[v].size()) {
                hslint ch = kids[v][next++];
                stack.push_back({ch, 0});
            } else {
                post.push_back(v);
                stack.pop_back();
            }
        }
    }
    std::vector<hslint> newpos(n);
    for (hslint s = 0; s < n; ++s) newpos[post[s]] = s;
    std::vector<hslint> keep(ma57::min_lkeep(n, ne), 0);
    hslint *perm = keep.data() + ma57::keep_perm(n);
    hslint *lrow = keep.data() + ma57::keep_lrow(n);
    hslint *node = keep.data() + ma57::keep_node(n);
    hslint *nstk = keep.data() + ma57::keep_nstk(n);
    hslint *map = keep.data() + ma57::keep_map(n);
    hslint *irnprm = keep.data() + ma57::keep_irnprm(n, ne);
    for (hslint v = 1; v <= n; ++v) {
        hslint s = newpos[pos[v]];
        perm[v - 1] = s + 1;
        node[v - 1] = s / group + 1;
        if (group == 1) nstk[s] = static_cast<hslint>(kids[pos[v]].size());
        else if (s / group > 0 && s % group == 0) nstk[s / group] = 1;
    }
    keep[ma57::keep_nsteps(n)] = (n + group - 1) / group;
    // Expanded matrix.
    std::vector<hslint> count(n + 1, 1), idiag(n + 1, 0);
    hslint expne = n + ne;
    auto in = [&](hslint i) { return i >= 1 && i <= n; };
    for (hslint k = 0; k < ne; ++k) {
        hslint i = c.irn[k], j = c.jcn[k];
        if (!in(i) || !in(j)) {
            --expne;
        } else if (i == j) {
            hslint p = perm[i - 1];
            if (idiag[p] == 0) {
                idiag[p] = 1;
                --expne;
            } else {
                count[p] += 1;
                idiag[p] += 1;
            }
        } else {
            count[std::min(perm[i - 1], perm[j - 1])] += 1;
        }
    }
    count[0] = 0;
    for (hslint k = 1; k <= n; ++k) {
        lrow[k - 1] = count[k];
        count[k] += count[k - 1];
        idiag[k] = count[k - 1] + std::max<hslint>(idiag[k], 1);
    }
    for (hslint v = 1; v <= n; ++v) irnprm[idiag[perm[v - 1]] - 1] = v;
    for (hslint k = 0; k < ne; ++k) {
        hslint i = c.irn[k], j = c.jcn[k];
        if (!in(i) || !in(j)) {
            map[k] = 0;
        } else if (i == j) {
            hslint p = perm[i - 1];
            map[k] = idiag[p];
            irnprm[idiag[p] - 1] = i;
            idiag[p] -= 1;
        } else {
            hslint p = perm[i - 1], q = perm[j - 1];
            if (p > q) {
                map[k] = count[q];
                irnprm[count[q] - 1] = i;
                count[q] -= 1;
            } else {
                map[k] = count[p];
                irnprm[count[p] - 1] = j;
                count[p] -= 1;
            }
        }
    }
    keep[ma57::keep_expne(n)] = expne;
    return keep;
}

// KEEP from the library's own analysis (default ordering and amalgamation);
// the recommended lengths INFO(9), INFO(10) go to *lfact, *lifact.
inline std::vector<hslint> analyseAmd(const Coo &c, hslint *lfact = nullptr, hslint *lifact = nullptr,
                                      hslint scaling = 0)
{
    std::vector<hslint> icntl(20), info(40), iwork(5 * c.n);
    std::vector<double> cntl(5), rinfo(20);
    vrn_ma57id_(cntl.data(), icntl.data());
    icntl[0] = icntl[1] = -1;
    icntl[14] = scaling;
    hslint n = c.n, ne = c.ne(), lkeep = ma57::min_lkeep(c.n, c.ne());
    std::vector<hslint> keep(lkeep);
    std::vector<int32_t> irn = c.irn, jcn = c.jcn;
    vrn_ma57ad_(&n, &ne, irn.data(), jcn.data(), &lkeep, keep.data(), iwork.data(), icntl.data(),
                info.data(), rinfo.data());
    EXPECT_GE(info[0], 0);
    if (lfact) *lfact = info[8];
    if (lifact) *lifact = info[9];
    return keep;
}

// 2-D grid Laplacian on side x side variables with m constraint rows of k
// random entries each: [H B^T; B 0], upper triangle.
inline Coo gridSaddle(int side, int m, int k, unsigned seed)
{
    std::mt19937 g(seed);
    std::uniform_real_distribution<double> u(0.5, 1.5);
    const int nv = side * side;
    Coo c;
    c.n = nv + m;
    for (int y = 0; y < side; ++y)
        for (int x = 0; x < side; ++x) {
            int v = y * side + x + 1;
            c.add(v, v, 4.0);
            if (x + 1 < side) c.add(v, v + 1, -1.0);
            if (y + 1 < side) c.add(v, v + side, -1.0);
        }
    std::uniform_int_distribution<int> pick(1, nv);
    for (int r = 0; r < m; ++r) {
        std::vector<int> cols;
        while (static_cast<int>(cols.size()) < k) {
            int v = pick(g);
            if (std::find(cols.begin(), cols.end(), v) == cols.end()) cols.push_back(v);
        }
        for (int v : cols) c.add(v, nv + r + 1, u(g));
    }
    return c;
}

// One factorisation with its arrays.
struct Factor {
    hslint n = 0, ne = 0;
    std::vector<hslint> keep, icntl = std::vector<hslint>(20), info = std::vector<hslint>(40),
                              iwork;
    std::vector<double> cntl = std::vector<double>(5), rinfo = std::vector<double>(20), fact;
    std::vector<hslint> ifact;

    Factor(const Coo &c, std::vector<hslint> keep_) : n(c.n), ne(c.ne()), keep(std::move(keep_))
    {
        vrn_ma57id_(cntl.data(), icntl.data());
        icntl[0] = icntl[1] = -1;
        iwork.assign(5 * n, 0);
    }
    hslint expne() const { return keep[ma57::keep_expne(n)]; }
    void size(hslint lfact, hslint lifact)
    {
        fact.assign(lfact, 0.0);
        ifact.assign(lifact, 0);
    }
    // Generous lengths for small matrices.
    void sizeLarge()
    {
        hslint e = expne();
        size(4 * n * n + 3 * (n + e) + 2 * n + 100, 6 * n + 3 * e + n * n + 100);
    }
    void factorise(VR_context *vc, const Coo &c)
    {
        hslint lf = static_cast<hslint>(fact.size()), li = static_cast<hslint>(ifact.size());
        hslint lk = static_cast<hslint>(keep.size());
        vrn_ma57bd_(&n, &ne, c.a.data(), fact.data(), &lf, ifact.data(), &li, &lk, keep.data(),
                    iwork.data(), icntl.data(), cntl.data(), info.data(), rinfo.data(), vc);
    }
    // Grows FACT or IFACT the way the callers do (by a quarter, at least to
    // the reported need) and resumes or restarts until the factorisation no
    // longer reports a shortage. Returns the number of retries. A continued
    // factorisation must not read the values again: they are replaced by NaN
    // after a restartable stop.
    int factoriseGrowing(VR_context *vc, const Coo &c)
    {
        Coo poisoned = c;
        std::fill(poisoned.a.begin(), poisoned.a.end(), std::nan(""));
        for (int rounds = 0;; ++rounds) {
            const bool resumed = rounds > 0 && (info[0] == 10 || info[0] == 11);
            factorise(vc, resumed ? poisoned : c);
            const hslint st = info[0];
            if ((st != -3 && st != -4 && st != 10 && st != 11) || rounds > 200) return rounds;
            hslint lf = static_cast<hslint>(fact.size()), li = static_cast<hslint>(ifact.size());
            hslint ic = (st == -3 || st == 10) ? 0 : 1;
            hslint lfn = lf, lin = li;
            if (ic == 0) lfn = std::max(lf, st == -3 ? info[16] : lf) + lf / 4 + 1;
            else lin = std::max(li, st == -4 ? info[17] : li) + li / 4 + 1;
            fact.resize(lfn);
            ifact.resize(lin);
            std::vector<hslint> einfo(40);
            vrn_ma57ed_(&n, &ic, keep.data(), fact.data(), &lf, fact.data(), &lfn, ifact.data(),
                        &li, ifact.data(), &lin, einfo.data());
            EXPECT_EQ(einfo[0], 0);
        }
    }
    // Solves in place; returns INFO(1).
    hslint solve(VR_context *vc, hslint job, std::vector<double> &rhs, hslint nrhs = 1)
    {
        hslint lf = static_cast<hslint>(fact.size()), li = static_cast<hslint>(ifact.size());
        hslint lrhs = n, lwork = n * nrhs;
        std::vector<double> work(lwork);
        std::vector<hslint> iw(n);
        std::vector<hslint> sinfo(40);
        vrn_ma57cd_(&job, &n, fact.data(), &lf, ifact.data(), &li, &nrhs, rhs.data(), &lrhs,
                    work.data(), &lwork, iw.data(), icntl.data(), sinfo.data(), vc);
        return sinfo[0];
    }
};

// Factorises `c` in the natural order without scaling, with large arrays,
// after `setup` adjusted the controls.
template <class Setup>
Factor factorised(VR_context *vc, const Coo &c, Setup setup)
{
    Factor f(c, analyse(c));
    f.icntl[14] = 0;
    f.sizeLarge();
    setup(f);
    f.factorise(vc, c);
    return f;
}
inline Factor factorised(VR_context *vc, const Coo &c)
{
    return factorised(vc, c, [](Factor &) {});
}

// Relative residual |A x - b|_inf / (|A|_inf |x|_inf + |b|_inf).
inline double residual(const Dense &m, const std::vector<double> &x, const std::vector<double> &b)
{
    double r = 0, an = 0, xn = 0, bn = 0;
    for (int i = 0; i < m.n; ++i) {
        double s = -b[i], row = 0;
        for (int j = 0; j < m.n; ++j) {
            s += m(i, j) * x[j];
            row += std::fabs(m(i, j));
        }
        r = std::max(r, std::fabs(s));
        an = std::max(an, row);
        xn = std::max(xn, std::fabs(x[i]));
        bn = std::max(bn, std::fabs(b[i]));
    }
    return r / (an * xn + bn);
}

}  // namespace ma57test
