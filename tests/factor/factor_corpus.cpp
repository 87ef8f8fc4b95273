/*
 * Builds small symmetric test matrices as coordinate triplets and computes reference answers for
 * them with dense LAPACK. The generators draw from an Rng seeded by the caller while they append
 * triplets, so the sequence of draws is part of the result: adding, dropping or moving one changes
 * the entries after it. Several of them bound row sums as they go, so that inertia or
 * nonsingularity can be argued from the construction. The checking half reads the triplets through
 * dense() or multiply(), which mirror off-diagonal entries and sum duplicates. The LAPACK wrappers
 * overwrite their own dense copy, never the caller's matrix, and first limit OpenBLAS to one
 * thread.
 */
#include "factor_corpus.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <utility>

extern "C" {
// Fortran entry points: the data arguments go by pointer, and the trailing size_t values are the
// lengths of the character arguments, two here and one for dsysv_.
void dsyev_(const char *jobz, const char *uplo, const int *n, double *a, const int *lda,
            double *w, double *work, const int *lwork, int *info, size_t, size_t);
void dsysv_(const char *uplo, const int *n, const int *nrhs, double *a, const int *lda, int *ipiv,
            double *b, const int *ldb, double *work, const int *lwork, int *info, size_t);
void openblas_set_num_threads(int num_threads);
}

namespace factor_corpus {

// The state moves on by a fixed odd step and the mixing works on a copy, so the quality of the
// output never feeds back into the state. Unsigned wraparound is intended.
uint64_t Rng::next()
{
    uint64_t z = (s_ += 0x9E3779B97F4A7C15ull);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
}

// Keeps the top 53 bits, as many as a double holds exactly, so the largest result is 1 - 2^-53 and
// 1.0 is never returned.
double Rng::uniform() { return static_cast<double>(next() >> 11) * 0x1.0p-53; }

double Rng::uniform(double lo, double hi) { return lo + (hi - lo) * uniform(); }

// A non-positive n gives 0 without consuming a draw. The modulo bias is negligible for the small n
// used here.
int Rng::below(int n) { return n <= 0 ? 0 : static_cast<int>(next() % static_cast<uint64_t>(n)); }

namespace {

// OpenBLAS on one thread: its OpenMP team only slows these small problems
// down on a loaded machine.
void oneThread()
{
    // The static initialiser runs the call once, on first use, even if several threads arrive
    // together.
    static const bool once = (openblas_set_num_threads(1), true);
    (void)once;
}

// Off-diagonal pattern: about perRow distinct partners j != i for each row,
// kept once as (max, min).
std::vector<std::pair<int, int>> randomPattern(int n, int perRow, Rng &rng)
{
    std::vector<std::pair<int, int>> pat;
    if (n < 2)
        return pat;
    for (int i = 1; i <= n; ++i) {
        // Half of perRow, rounded up, is drawn because each pair fills a place in two rows: perRow
        // = 5 gives 3 draws a row. A draw that hits the diagonal is dropped, not repeated.
        for (int k = 0; k < (perRow + 1) / 2; ++k) {
            int j = 1 + rng.below(n);
            if (j != i)
                pat.emplace_back(std::max(i, j), std::min(i, j));
        }
    }
    // Rows 5 and 2 may draw each other, both giving (5, 2). Sorting brings such repeats together
    // for unique; left in, they would add up to larger entries.
    std::sort(pat.begin(), pat.end());
    pat.erase(std::unique(pat.begin(), pat.end()), pat.end());
    return pat;
}

// Entry (i, j) stored in a random triangle.
void addEither(SymCoo &a, int i, int j, double v, Rng &rng)
{
    if (rng.coin())
        a.add(i, j, v);
    else
        a.add(j, i, v);
}

double sign(Rng &rng) { return rng.coin() ? 1.0 : -1.0; }

}  // namespace

// The off-diagonal entries come first because the dominant diagonal needs the finished row sums.
// Its modulus exceeds the row sum by at least 0.5, so no Gershgorin disc reaches zero and the
// eigenvalue signs are those of the diagonal. rowSum is indexed from 1, leaving slot 0 unused.
SymCoo randomIndefinite(int n, int perRow, uint64_t seed, bool dominant)
{
    Rng rng(seed);
    SymCoo a;
    a.name = "random_indefinite_" + std::to_string(n) + (dominant ? "_dominant" : "");
    a.n = n;
    std::vector<double> rowSum(static_cast<size_t>(n) + 1, 0.0);
    for (auto [i, j] : randomPattern(n, perRow, rng)) {
        double v = rng.uniform(-1.0, 1.0);
        addEither(a, i, j, v, rng);
        rowSum[i] += std::fabs(v);
        rowSum[j] += std::fabs(v);
    }
    for (int i = 1; i <= n; ++i) {
        double d = dominant ? sign(rng) * (rowSum[i] + rng.uniform(0.5, 1.5))
                            : rng.uniform(-2.0, 2.0);
        a.add(i, i, d);
    }
    return a;
}

// H takes variables 1..nh and row r of A becomes variable nh + 1 + r. The rows of A are collected
// in full before any is stored, since the dependent ones are built from the earlier ones.
SymCoo kkt(int nh, int m, uint64_t seed, int perRow, int rankDefect, bool zeroBlockExplicit)
{
    Rng rng(seed);
    SymCoo a;
    a.name = "kkt_" + std::to_string(nh) + "x" + std::to_string(m) +
             (rankDefect > 0 ? "_defect" + std::to_string(rankDefect) : "") +
             (zeroBlockExplicit ? "_zeros" : "");
    a.n = nh + m;
    // H: integer-valued and strictly diagonally dominant, so positive definite.
    std::vector<double> rowSum(static_cast<size_t>(nh) + 1, 0.0);
    for (auto [i, j] : randomPattern(nh, perRow, rng)) {
        double v = static_cast<double>(1 + rng.below(3)) * sign(rng);
        addEither(a, i, j, v, rng);
        rowSum[i] += std::fabs(v);
        rowSum[j] += std::fabs(v);
    }
    for (int i = 1; i <= nh; ++i)
        a.add(i, i, rowSum[i] + 1.0 + rng.below(3));
    // A: small integers, so that the dependent rows are exact sums. Row r
    // leans on its own column (r spread over 1..nh) to be independent.
    int independent = std::max(0, m - rankDefect);
    // Rows are lists of (column, value) with each column at most once, which the summing below
    // relies on.
    std::vector<std::vector<std::pair<int, double>>> rows(static_cast<size_t>(m));
    for (int r = 0; r < independent; ++r) {
        auto &row = rows[r];
        // With nh = 50 and 17 independent rows, rows 0, 1 and 16 own columns 1, 3 and 48. The
        // columns are distinct as long as independent does not exceed nh. The product is taken in
        // 64 bits so that it cannot overflow before the division.
        int own = 1 + static_cast<int>((static_cast<int64_t>(r) * nh) / std::max(1, independent));
        row.emplace_back(own, 4.0 * sign(rng));
        // A column already in the row is skipped rather than redrawn, so a row can end up with
        // fewer than perRow entries.
        for (int k = 1; k < perRow; ++k) {
            int c = 1 + rng.below(nh);
            if (c != own && std::none_of(row.begin(), row.end(),
                                         [c](const auto &e) { return e.first == c; }))
                row.emplace_back(c, static_cast<double>(1 + rng.below(2)) * sign(rng));
        }
    }
    // When rankDefect reaches m there is no independent row: rows[0] is still empty, every row
    // copies it, and A is zero.
    for (int r = independent; r < m; ++r) {
        // Sum of two earlier rows (or a copy when there is only one).
        int p = independent > 0 ? rng.below(independent) : 0;
        int q = independent > 1 ? rng.below(independent) : p;
        std::vector<std::pair<int, double>> sum = rows[p];
        // Equal draws leave a plain copy of row p, which is just as dependent as a sum.
        if (q != p) {
            for (const auto &e : rows[q]) {
                auto it = std::find_if(sum.begin(), sum.end(),
                                       [&e](const auto &s) { return s.first == e.first; });
                if (it != sum.end())
                    it->second += e.second;
                else
                    sum.push_back(e);
            }
        }
        rows[r] = sum;
    }
    for (int r = 0; r < m; ++r) {
        // Integer sums cancel exactly, for example 2 and -2 in one column, and such entries are
        // left out of the pattern.
        for (const auto &[c, v] : rows[r])
            if (v != 0.0)
                addEither(a, nh + 1 + r, c, v, rng);
        // The zero changes only the pattern, not the matrix: a reader then meets a stored diagonal
        // entry of value 0.
        if (zeroBlockExplicit)
            a.add(nh + 1 + r, nh + 1 + r, 0.0);
    }
    return a;
}

SymCoo singular(int n, int defect, uint64_t seed)
{
    // Keeps at least one original variable when n is positive, so that there is something to copy.
    defect = std::clamp(defect, 0, std::max(0, n - 1));
    int base = n - defect;
    SymCoo a = randomIndefinite(base, 3, seed, false);
    a.name = "singular_" + std::to_string(n) + "_defect" + std::to_string(defect);
    std::vector<double> B = dense(a);  // order `base` still
    // Column-major lookup with stride base, not n: B was expanded before a.n was raised.
    a.n = n;
    Rng rng(seed ^ 0x5bd1e995ull);
    auto b = [&](int i, int j) { return B[static_cast<size_t>(j - 1) * base + (i - 1)]; };
    // Extended variable v stands for original of[v]; the extended matrix is
    // B indexed through `of`, so its columns repeat and its rank stays that
    // of B.
    std::vector<int> of(static_cast<size_t>(n) + 1);
    for (int v = 1; v <= base; ++v)
        of[v] = v;
    // The row of v is written against all earlier variables, copies included. With base = 3 and
    // variables 4 and 5 both copying 2, entries (4,2), (5,2), (5,4), (4,4) and (5,5) all equal
    // B(2,2), so rows 2, 4 and 5 agree.
    for (int v = base + 1; v <= n; ++v) {
        of[v] = 1 + rng.below(base);
        for (int i = 1; i < v; ++i)
            if (double x = b(of[v], of[i]); x != 0.0)
                addEither(a, v, i, x, rng);
        a.add(v, v, b(of[v], of[v]));
    }
    return a;
}

// Nonsingular by dominance. A pair with zero or tiny diagonal has a coupling of modulus at least 1
// against at most 0.4 from other pairs, so swapping its two rows makes them dominant. An ordinary
// pair has a diagonal of at least 2.5 against at most 2 + 0.4. Widening any of these ranges can
// break the argument.
SymCoo zeroAndTinyPivots(int n, uint64_t seed)
{
    Rng rng(seed);
    SymCoo a;
    a.name = "zero_tiny_pivots_" + std::to_string(n);
    n += n % 2;
    a.n = n;
    for (int k = 1; k <= n; k += 2) {
        int kind = rng.below(3);
        double c = sign(rng) * rng.uniform(1.0, 2.0);
        addEither(a, k, k + 1, c, rng);
        // The second diagonal entry of the pair is not stored at all, so this kind covers both an
        // explicit and a structural zero.
        if (kind == 0) {
            a.add(k, k, 0.0);  // explicit zero on the diagonal
        } else if (kind == 1) {
            a.add(k, k, sign(rng) * 1e-20 * rng.uniform(1.0, 2.0));
            a.add(k + 1, k + 1, sign(rng) * 1e-20 * rng.uniform(1.0, 2.0));
        } else {
            a.add(k, k, sign(rng) * rng.uniform(2.5, 3.0));
            a.add(k + 1, k + 1, sign(rng) * rng.uniform(2.5, 3.0));
        }
    }
    // Weak couplings between pairs: at most 0.4 in absolute row sum.
    std::vector<double> rowSum(static_cast<size_t>(n) + 1, 0.0);
    for (auto [i, j] : randomPattern(n, 3, rng)) {
        // Variables 3 and 4 both give 1, meaning the same pair; a weak entry there would add to
        // the strong coupling.
        if ((i - 1) / 2 == (j - 1) / 2)
            continue;
        double v = rng.uniform(-0.1, 0.1);
        // Both rows are tested before either sum changes. A row at 0.35 refuses a value of modulus
        // 0.08, and the entry is dropped.
        if (rowSum[i] + std::fabs(v) > 0.4 || rowSum[j] + std::fabs(v) > 0.4)
            continue;
        rowSum[i] += std::fabs(v);
        rowSum[j] += std::fabs(v);
        addEither(a, i, j, v, rng);
    }
    return a;
}

// Each pair alone is [0 c; c 0] with eigenvalues c and -c. The couplings to other pairs stay
// within 0.5 per row, below the smallest |c| of 1, so they cannot carry an eigenvalue through
// zero: the inertia is n/2 positive and n/2 negative.
SymCoo zeroDiagonal(int n, uint64_t seed)
{
    Rng rng(seed);
    SymCoo a;
    // Rounded before the name, the order and rowSum are set, since the pairing loop writes to k +
    // 1.
    n += n % 2;
    a.name = "zero_diagonal_" + std::to_string(n);
    a.n = n;
    std::vector<double> rowSum(static_cast<size_t>(n) + 1, 0.0);
    for (int k = 1; k <= n; k += 2)
        addEither(a, k, k + 1, sign(rng) * rng.uniform(1.0, 2.0), rng);
    for (auto [i, j] : randomPattern(n, 4, rng)) {
        if ((i - 1) / 2 == (j - 1) / 2)
            continue;
        double v = rng.uniform(-0.2, 0.2);
        if (rowSum[i] + std::fabs(v) > 0.5 || rowSum[j] + std::fabs(v) > 0.5)
            continue;
        rowSum[i] += std::fabs(v);
        rowSum[j] += std::fabs(v);
        addEither(a, i, j, v, rng);
    }
    return a;
}

SymCoo gridSaddle(int nx, int ny, int nz, uint64_t seed, double shift, double delta)
{
    Rng rng(seed);
    SymCoo a;
    a.name = "grid_saddle_" + std::to_string(nx) + "x" + std::to_string(ny) + "x" +
             std::to_string(nz) + (delta != 0.0 ? "_reg" : "");
    int nh = nx * ny * nz;
    int dims = (nx > 1) + (ny > 1) + (nz > 1);
    // One-based numbering with x running fastest: on a 5 x 5 x 5 grid, (1, 2, 1) is node 1 + 1 + 5
    // * (2 + 5) = 37.
    auto node = [&](int x, int y, int z) { return 1 + x + nx * (y + ny * z); };
    for (int z = 0; z < nz; ++z)
        for (int y = 0; y < ny; ++y)
            for (int x = 0; x < nx; ++x) {
                int p = node(x, y, z);
                // Boundary nodes keep the full 2 * dims although they have fewer neighbours, which
                // makes H positive definite even with shift = 0.
                a.add(p, p, 2.0 * dims + shift);
                // Only forward neighbours are linked, so each grid edge is stored once; a backward
                // link too would double it.
                if (x + 1 < nx)
                    addEither(a, node(x + 1, y, z), p, -1.0, rng);
                if (y + 1 < ny)
                    addEither(a, node(x, y + 1, z), p, -1.0, rng);
                if (z + 1 < nz)
                    addEither(a, node(x, y, z + 1), p, -1.0, rng);
            }
    // One constraint per coarse node (all coordinates even): its own column
    // is a coarse node and its other columns are not, so A has full row rank.
    int r = nh;
    for (int z = 0; z < nz; z += 2)
        for (int y = 0; y < ny; y += 2)
            for (int x = 0; x < nx; x += 2) {
                ++r;
                // At least 1, so that a 1 x 1 x 1 grid, where dims is 0, still gets a nonzero
                // constraint.
                addEither(a, r, node(x, y, z), static_cast<double>(std::max(1, dims)), rng);
                if (x + 1 < nx)
                    addEither(a, r, node(x + 1, y, z), -1.0, rng);
                if (y + 1 < ny)
                    addEither(a, r, node(x, y + 1, z), -1.0, rng);
                if (z + 1 < nz)
                    addEither(a, r, node(x, y, z + 1), -1.0, rng);
                if (delta != 0.0)
                    a.add(r, r, -delta);
            }
    // The order is known only after counting the constraints: 8 x 8 x 1 has 64 nodes and 4 x 4
    // coarse ones, so n = 80.
    a.n = r;
    return a;
}

SymCoo denseRandom(int n, uint64_t seed)
{
    Rng rng(seed);
    SymCoo a;
    a.name = "dense_random_" + std::to_string(n);
    a.n = n;
    for (int j = 1; j <= n; ++j)
        for (int i = j; i <= n; ++i)
            addEither(a, i, j, rng.uniform(-1.0, 1.0), rng);
    return a;
}

// Works on a copy of the triplets and leaves the input alone. For an input without duplicates the
// dense expansion is reproduced exactly; existing duplicates may be summed in another order and
// round differently.
SymCoo scrambled(const SymCoo &a, uint64_t seed)
{
    Rng rng(seed);
    SymCoo s;
    s.name = a.name + "_scrambled";
    s.n = a.n;
    for (int k = 0; k < a.ne(); ++k) {
        int i = a.row[k], j = a.col[k];
        if (rng.coin())
            std::swap(i, j);
        double v = a.val[k];
        if (rng.coin(0.2)) {
            // Halves add up exactly.
            s.add(i, j, 0.5 * v);
            s.add(j, i, v - 0.5 * v);
        } else {
            s.add(i, j, v);
        }
    }
    // Fisher-Yates shuffle. The same swap is applied to all three arrays to keep each triplet
    // together, and p may equal k, which leaves the entry in place.
    for (int k = s.ne() - 1; k > 0; --k) {
        int p = rng.below(k + 1);
        std::swap(s.row[k], s.row[p]);
        std::swap(s.col[k], s.col[p]);
        std::swap(s.val[k], s.val[p]);
    }
    return s;
}

// Sizes and seeds are fixed, and the tests rely on the outcome: each eigenvalue must be below
// 1e-12 or above 1e-6 of the largest modulus. A new or reseeded matrix has to keep that gap.
std::vector<SymCoo> standardCorpus()
{
    std::vector<SymCoo> c;
    c.push_back(randomIndefinite(1, 0, 1, true));
    c.push_back(randomIndefinite(12, 3, 2, true));
    c.push_back(randomIndefinite(60, 4, 3, false));
    c.push_back(randomIndefinite(200, 5, 4, true));
    c.push_back(kkt(30, 12, 5));
    c.push_back(kkt(80, 40, 6, 4, 0, true));
    c.push_back(kkt(50, 20, 7, 3, 3));
    c.push_back(kkt(40, 25, 8, 2, 5, true));
    c.push_back(singular(40, 1, 9));
    c.push_back(singular(90, 4, 10));
    c.push_back(zeroAndTinyPivots(50, 11));
    c.push_back(zeroAndTinyPivots(150, 12));
    c.push_back(zeroDiagonal(2, 13));
    c.push_back(zeroDiagonal(64, 14));
    c.push_back(zeroDiagonal(180, 15));
    c.push_back(gridSaddle(8, 8, 1, 16));
    c.push_back(gridSaddle(12, 9, 1, 17, 0.5, 1e-2));
    c.push_back(gridSaddle(5, 5, 5, 18));
    c.push_back(denseRandom(25, 19));
    c.push_back(scrambled(kkt(60, 30, 20), 21));
    c.push_back(scrambled(zeroDiagonal(40, 22), 23));
    return c;
}

std::vector<double> dense(const SymCoo &a)
{
    size_t n = static_cast<size_t>(a.n);
    std::vector<double> d(n * n, 0.0);
    for (int k = 0; k < a.ne(); ++k) {
        int i = a.row[k], j = a.col[k];
        if (i < 1 || j < 1 || i > a.n || j > a.n)
            continue;
        // For n = 4, entry (3, 1) goes to d[2] and its mirror image to d[8].
        d[(j - 1) * n + (i - 1)] += a.val[k];
        // A diagonal entry is its own mirror image and would otherwise count twice.
        if (i != j)
            d[(i - 1) * n + (j - 1)] += a.val[k];
    }
    return d;
}

// x needs at least a.n values. Each off-diagonal triplet contributes to two rows, so the full
// product comes from one stored triangle.
std::vector<double> multiply(const SymCoo &a, const std::vector<double> &x)
{
    std::vector<double> y(static_cast<size_t>(a.n), 0.0);
    for (int k = 0; k < a.ne(); ++k) {
        int i = a.row[k], j = a.col[k];
        if (i < 1 || j < 1 || i > a.n || j > a.n)
            continue;
        y[i - 1] += a.val[k] * x[j - 1];
        if (i != j)
            y[j - 1] += a.val[k] * x[i - 1];
    }
    return y;
}

std::vector<double> lapackEigenvalues(const SymCoo &a)
{
    oneThread();
    int n = a.n;
    std::vector<double> d = dense(a), w(static_cast<size_t>(n));
    if (n == 0)
        return w;
    int lwork = -1, info = 0;
    double query = 0.0;
    // With lwork = -1 LAPACK only reports the best workspace size in query; the matrix is still
    // intact for the real call below.
    dsyev_("N", "L", &n, d.data(), &n, w.data(), &query, &lwork, &info, 1, 1);
    lwork = std::max(1, static_cast<int>(query));
    std::vector<double> work(static_cast<size_t>(lwork));
    dsyev_("N", "L", &n, d.data(), &n, w.data(), work.data(), &lwork, &info, 1, 1);
    // NaN in every place keeps a failed run from passing as a spectrum.
    if (info != 0)
        w.assign(static_cast<size_t>(n), std::nan(""));
    return w;
}

Inertia lapackInertia(const SymCoo &a, double relTol)
{
    std::vector<double> w = lapackEigenvalues(a);
    double big = 0.0;
    for (double e : w)
        big = std::max(big, std::fabs(e));
    Inertia in;
    for (double e : w) {
        // Using <= matters for the zero matrix: big is 0 and all its eigenvalues still count as
        // zero.
        if (std::fabs(e) <= relTol * big)
            ++in.zero;
        else if (e > 0)
            ++in.pos;
        else
            ++in.neg;
    }
    return in;
}

bool lapackSolve(const SymCoo &a, const std::vector<double> &b, std::vector<double> &x)
{
    oneThread();
    int n = a.n, nrhs = 1, info = 0, lwork = -1;
    std::vector<double> d = dense(a);
    // dsysv overwrites the right-hand side with the solution, so b is copied into x and stays
    // usable for a residual.
    x = b;
    if (n == 0)
        return true;
    std::vector<int> ipiv(static_cast<size_t>(n));
    double query = 0.0;
    dsysv_("L", &n, &nrhs, d.data(), &n, ipiv.data(), x.data(), &n, &query, &lwork, &info, 1);
    lwork = std::max(1, static_cast<int>(query));
    std::vector<double> work(static_cast<size_t>(lwork));
    dsysv_("L", &n, &nrhs, d.data(), &n, ipiv.data(), x.data(), &n, work.data(), &lwork, &info,
           1);
    // A positive info means an exactly zero pivot block, and x then holds no solution. A nearly
    // singular matrix can still return true.
    return info == 0;
}

double residual(const SymCoo &a, const std::vector<double> &x, const std::vector<double> &b)
{
    std::vector<double> ax = multiply(a, x);
    std::vector<double> rowAbs(static_cast<size_t>(a.n), 0.0);
    for (int k = 0; k < a.ne(); ++k) {
        int i = a.row[k], j = a.col[k];
        if (i < 1 || j < 1 || i > a.n || j > a.n)
            continue;
        // Duplicates add by modulus, so +3 and -2 in one position count 5, not 1. The norm is then
        // an upper bound, and the residual comes out smaller, never larger.
        rowAbs[i - 1] += std::fabs(a.val[k]);
        if (i != j)
            rowAbs[j - 1] += std::fabs(a.val[k]);
    }
    double r = 0.0, an = 0.0, xn = 0.0, bn = 0.0;
    for (int i = 0; i < a.n; ++i) {
        r = std::max(r, std::fabs(b[i] - ax[i]));
        an = std::max(an, rowAbs[i]);
        xn = std::max(xn, std::fabs(x[i]));
        bn = std::max(bn, std::fabs(b[i]));
    }
    double den = an * xn + bn;
    // A zero denominator means b is zero and so is A or x; the quotient would be 0 / 0.
    return den == 0.0 ? 0.0 : r / den;
}

// Returns x itself; the caller forms b with multiply(). For n = 4 the values are 1, 1.25, 1.5 and
// 1.75: all distinct, so a permuted solution is noticed, and of similar size.
std::vector<double> knownSolution(int n)
{
    std::vector<double> x(static_cast<size_t>(n));
    for (int i = 0; i < n; ++i)
        x[i] = 1.0 + static_cast<double>(i) / std::max(1, n);
    return x;
}

}  // namespace factor_corpus
