/*
 * Builds symmetric sparsity patterns, runs the MA57 analysis on them and checks the result without
 * relying on the library's own counts. The generators return 1-based index pairs, which analyse
 * passes to the library, keeping every output array in one Analysis. The pivot order read from it
 * by positions feeds the Cholesky counts, which work out the fill from an elimination tree built
 * here. check_keep compares the whole KEEP layout with the pattern, so it needs the same pattern
 * that was analysed.
 */
#include "ma57_test_util.h"

#include <algorithm>
#include <random>
#include <string>

// Each vertex is paired only with its lower neighbours, so an edge appears once. In a 3 x 2 x 1
// grid, vertex (1, 1, 0) is 1 + 1 + 3 * 1 = 5 and adds (5, 5), (5, 4) and (5, 2).
Pattern grid_pattern(int nx, int ny, int nz)
{
    Pattern p;
    p.n = static_cast<hslint>(nx) * ny * nz;
    auto id = [&](int x, int y, int z) { return 1 + x + nx * (y + ny * z); };
    for (int z = 0; z < nz; ++z)
        for (int y = 0; y < ny; ++y)
            for (int x = 0; x < nx; ++x) {
                const int v = id(x, y, z);
                p.add(v, v);
                if (x > 0) p.add(v, id(x - 1, y, z));
                if (y > 0) p.add(v, id(x, y - 1, z));
                if (z > 0) p.add(v, id(x, y, z - 1));
            }
    return p;
}

// Appends m constraint rows to a square grid, without diagonal entries. The k columns of a row are
// drawn with replacement, so duplicates can occur. With side 3 and m = 2 there are 11 variables,
// and the optional dense row becomes variable 12.
Pattern saddle_pattern(int side, int m, int k, bool dense_row, unsigned seed)
{
    Pattern p = grid_pattern(side, side, 1);
    const int nv = side * side;
    std::mt19937 rng(seed);
    std::uniform_int_distribution<int> pick(1, nv);
    for (int r = 1; r <= m; ++r)
        for (int t = 0; t < k; ++t)
            p.add(nv + r, pick(rng));
    p.n = nv + m;
    if (dense_row) {
        p.n += 1;
        for (int v = 1; v <= nv; ++v)
            p.add(static_cast<int32_t>(p.n), v);
    }
    return p;
}

// Variable 1 is linked to all others, so the order decides the fill: for n = 5, eliminating it
// first gives a full factor of 15 entries, eliminating it last only 9.
Pattern arrow_pattern(hslint n)
{
    Pattern p;
    p.n = n;
    for (int32_t i = 1; i <= n; ++i) {
        p.add(i, i);
        if (i > 1)
            p.add(i, 1);
    }
    return p;
}

Pattern random_pattern(hslint n, hslint offdiag, unsigned seed)
{
    Pattern p;
    p.n = n;
    std::mt19937 rng(seed);
    std::uniform_int_distribution<hslint> pick(1, n);
    for (hslint i = 1; i <= n; ++i)
        p.add(static_cast<int32_t>(i), static_cast<int32_t>(i));
    for (hslint k = 0; k < offdiag; ++k) {
        // Drawing i and j in separate statements fixes their order; as two arguments of one call
        // they could be evaluated either way round. A draw may repeat a pair or hit the diagonal.
        const auto i = static_cast<int32_t>(pick(rng));
        const auto j = static_cast<int32_t>(pick(rng));
        p.add(i, j);
        // Entries 0, 7, 14 and so on are repeated mirrored, so the input mixes both triangles and
        // holds duplicates.
        if (k % 7 == 0)
            p.add(j, i);
    }
    return p;
}

Analysis analyse(const Pattern &p, std::vector<std::pair<int, hslint>> tweak,
                 hslint lkeep, const std::vector<hslint> *given,
                 Pattern *out_pattern)
{
    Analysis a;
    a.n = p.n;
    a.ne = p.ne();
    std::vector<double> cntl(ma57::kLenCntl);
    a.icntl.assign(ma57::kLenIcntl, 0);
    vrn_ma57id_(cntl.data(), a.icntl.data());
    // Tweaks use the 1-based ICNTL numbers and must follow the call above, which writes the
    // defaults.
    for (auto [k, v] : tweak)
        a.icntl[k - 1] = v;
    // An lkeep of 0 asks for the minimum length. Clamping n and ne lets a test pass invalid sizes
    // through to the library.
    if (lkeep == 0)
        lkeep = ma57::min_lkeep(std::max<hslint>(a.n, 0), std::max<hslint>(a.ne, 0));
    // The -77 fill marks entries the analysis never wrote. A given start of KEEP replaces it from
    // the front and must not be longer than KEEP.
    a.keep.assign(static_cast<size_t>(std::max<hslint>(lkeep, 1)), -77);
    if (given)
        std::copy(given->begin(), given->end(), a.keep.begin());
    a.iwork.assign(static_cast<size_t>(5 * std::max<hslint>(a.n, 1)), -77);
    a.info.assign(ma57::kLenInfo, -77);
    a.rinfo.assign(ma57::kLenRinfo, -77.0);
    // The library receives the index arrays as writable, so it works on a copy; out_pattern
    // returns that copy as the call left it.
    Pattern q = p;
    vrn_ma57ad_(&a.n, &a.ne, q.irn.data(), q.jcn.data(), &lkeep, a.keep.data(),
                a.iwork.data(), a.icntl.data(), a.info.data(), a.rinfo.data());
    if (out_pattern)
        *out_pattern = q;
    return a;
}

namespace {

// Both-triangle adjacency in the permuted numbering (0-based, no diagonal).
std::vector<std::vector<hslint>> permuted_adjacency(const Pattern &p,
                                                    const std::vector<hslint> &pos)
{
    std::vector<std::vector<hslint>> adj(static_cast<size_t>(p.n));
    for (hslint k = 0; k < p.ne(); ++k) {
        const hslint i = p.irn[k], j = p.jcn[k];
        // Out-of-range entries and the diagonal add no edges. Duplicates stay in the lists, which
        // the marking in column_counts tolerates.
        if (i < 1 || i > p.n || j < 1 || j > p.n || i == j)
            continue;
        const hslint a = pos[i - 1] - 1, b = pos[j - 1] - 1;
        adj[a].push_back(b);
        adj[b].push_back(a);
    }
    return adj;
}

// Column counts of L (diagonal included) by row subtrees of the
// elimination tree.
std::vector<int64_t> column_counts(const Pattern &p, const std::vector<hslint> &pos)
{
    const auto adj = permuted_adjacency(p, pos);
    const hslint n = p.n;
    std::vector<hslint> parent(n, -1), ancestor(n, -1);
    for (hslint i = 0; i < n; ++i)
        for (hslint j : adj[i]) {
            if (j >= i)
                continue;
            // Climbs to the root of the subtree holding j, pointing each step at i to shorten
            // later climbs, then hangs that root below i. With edges 0-1 and 0-2, row 1 sets
            // parent[0] = 1; row 2 passes through 0 to 1 and sets parent[1] = 2.
            hslint r = j;
            while (ancestor[r] != -1 && ancestor[r] != i) {
                const hslint next = ancestor[r];
                ancestor[r] = i;
                r = next;
            }
            if (ancestor[r] == -1) {
                ancestor[r] = i;
                parent[r] = i;
            }
        }
    std::vector<int64_t> cols(n, 1);
    std::vector<hslint> mark(n, -1);
    for (hslint i = 0; i < n; ++i) {
        mark[i] = i;
        for (hslint j : adj[i]) {
            if (j >= i)
                continue;
            // Row i of L is non-zero on the tree paths from each j up to i. Marks end a walk at i
            // or at a column already counted for this row. In the example above the counts are 3,
            // 2, 1, including the fill entry between 1 and 2.
            for (hslint r = j; mark[r] != i; r = parent[r]) {
                mark[r] = i;
                ++cols[r];
            }
        }
    }
    return cols;
}

}  // namespace

int64_t cholesky_nnz(const Pattern &p, const std::vector<hslint> &pos)
{
    int64_t s = 0;
    for (int64_t c : column_counts(p, pos))
        s += c;
    return s;
}

int64_t cholesky_max_column(const Pattern &p, const std::vector<hslint> &pos)
{
    int64_t m = 0;
    for (int64_t c : column_counts(p, pos))
        m = std::max(m, c);
    return m;
}

// PERM is the first part of KEEP: entry i - 1 is the 1-based pivot position of variable i, the
// form the Cholesky counts expect.
std::vector<hslint> positions(const Analysis &a)
{
    return std::vector<hslint>(a.keep.begin(), a.keep.begin() + a.n);
}

// Returns the first broken rule, or an empty string if none is found. The order matters: var_at,
// the node count and the row bounds are verified before later steps use them as indices.
std::string check_keep(const Analysis &a, const Pattern &p)
{
    const hslint n = a.n, ns = a.nsteps();
    std::vector<hslint> var_at(n + 1, 0);
    for (hslint i = 1; i <= n; ++i) {
        const hslint k = a.perm(i);
        if (k < 1 || k > n || var_at[k] != 0)
            return "PERM is not a permutation at " + std::to_string(i);
        var_at[k] = i;
    }
    if (ns < 1 || ns > n)
        return "NSTEPS out of range";
    // Nodes in postorder: pivot positions of node s are contiguous and
    // follow those of node s-1.
    hslint prev = 0;
    for (hslint k = 1; k <= n; ++k) {
        const hslint s = a.node(var_at[k]);
        if (s < prev || s > prev + 1)
            return "nodes not in pivot order at position " + std::to_string(k);
        prev = s;
    }
    if (prev != ns)
        return "last node is not NSTEPS";
    // Rebuild the forest from the child counts.
    std::vector<hslint> parent(ns + 1, 0), stack;
    // In postorder the children of a node are the latest subtrees still on the stack. Counts 0, 0,
    // 2 push nodes 1 and 2, then node 3 takes both as children. Nodes left at the end are roots
    // with parent 0.
    for (hslint s = 1; s <= ns; ++s) {
        const hslint c = a.nstk(s);
        if (c < 0 || c > static_cast<hslint>(stack.size()))
            return "NSTK inconsistent at node " + std::to_string(s);
        for (hslint t = 0; t < c; ++t) {
            parent[stack.back()] = s;
            stack.pop_back();
        }
        stack.push_back(s);
    }
    // A node lies on its own path, so two variables of the same node pass.
    auto on_path = [&](hslint from, hslint to) {
        for (hslint s = from; s != 0; s = parent[s])
            if (s == to)
                return true;
        return false;
    };
    hslint expne = 0;
    for (hslint k = 1; k <= n; ++k) {
        if (a.lrow(k) < 1)
            return "LROW below 1";
        expne += a.lrow(k);
    }
    if (expne != a.expne())
        return "EXPNE is not the sum of LROW";
    // Row k fills slots row_end[k - 1] + 1 to row_end[k]; row lengths 3 and 1 give slots 1 to 3
    // and slot 4.
    std::vector<hslint> row_end(n + 1, 0);
    for (hslint k = 1; k <= n; ++k)
        row_end[k] = row_end[k - 1] + a.lrow(k);
    std::vector<int> used(expne + 1, 0);
    for (hslint e = 1; e <= p.ne(); ++e) {
        const hslint i = p.irn[e - 1], j = p.jcn[e - 1];
        const hslint t = a.map(e);
        if (i < 1 || i > n || j < 1 || j > n) {
            if (t != 0)
                return "MAP of an out-of-range entry is not 0";
            continue;
        }
        // The range tests come first so that used is indexed only by valid slots. Duplicates of an
        // entry need slots of their own.
        if (t < 1 || t > expne || used[t]++)
            return "MAP slot bad or shared at entry " + std::to_string(e);
        const hslint pi = a.perm(i), pj = a.perm(j);
        // An entry belongs to the row of its earlier pivot and names the other variable: with i at
        // position 5 and j at 2, it lies in row 2 and IRNPRM holds i.
        const hslint row = std::min(pi, pj);
        if (t <= row_end[row - 1] || t > row_end[row])
            return "entry in the wrong row at " + std::to_string(e);
        if (a.irnprm(t) != (pi < pj ? j : i))
            return "IRNPRM wrong at entry " + std::to_string(e);
        if (i != j && !on_path(a.node(var_at[row]), a.node(var_at[std::max(pi, pj)])))
            return "entry's later pivot is not an ancestor at " + std::to_string(e);
    }
    // The first slot of a row is kept for the diagonal even if the pattern has none, and must then
    // still name the row's variable.
    for (hslint k = 1; k <= n; ++k) {
        const hslint first = row_end[k - 1] + 1;
        if (!used[first] && a.irnprm(first) != var_at[k])
            return "unused diagonal slot does not name its variable";
    }
    return "";
}
