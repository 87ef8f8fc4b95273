// Shared test matrices of the sparse symmetric indefinite factorisations.
//
// Every generator is deterministic (its own small random stream, seeded by
// the caller) and returns the matrix as 1-based coordinate triplets holding
// one triangle (either one, entry by entry), so that both factorisation forms
// read the same input. Independent truth comes from LAPACK on the dense
// expansion: eigenvalue signs for the inertia, a dense solve for solutions.
//
// The interface is shared by several test files: add to it, do not change it.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace factor_corpus {

// A symmetric matrix of order n as 1-based triplets. Entries in the same
// position (after mirroring to one triangle) add up.
struct SymCoo {
    std::string name;
    int n = 0;
    std::vector<int> row, col;
    std::vector<double> val;

    int ne() const { return static_cast<int>(val.size()); }
    void add(int i, int j, double a)
    {
        row.push_back(i);
        col.push_back(j);
        val.push_back(a);
    }
};

// Deterministic random stream (splitmix64), the same on every platform.
class Rng {
public:
    explicit Rng(uint64_t seed) : s_(seed * 0x9E3779B97F4A7C15ull + 0x632BE59BD9B4E5ull) {}
    uint64_t next();
    double uniform();                  // in [0, 1)
    double uniform(double lo, double hi);
    int below(int n);                  // in [0, n)
    bool coin(double p = 0.5) { return uniform() < p; }

private:
    uint64_t s_;
};

// ---- generators ----------------------------------------------------------

// Random sparse symmetric indefinite matrix: about perRow off-diagonal
// entries per row, diagonal entries of random sign large enough (a little
// over the row sums when dominant is true) or plain random.
SymCoo randomIndefinite(int n, int perRow, uint64_t seed, bool dominant = false);

// Saddle point [H A^T; A 0] with H (nh x nh) sparse, positive definite
// (diagonally dominant), and A (m x nh) sparse with about perRow entries a
// row. rankDefect > 0 makes that many rows of A sums of two other rows, so
// the matrix is singular with that nullity. zeroBlockExplicit adds explicit
// zero entries on the diagonal of the (2,2) block.
SymCoo kkt(int nh, int m, uint64_t seed, int perRow = 3, int rankDefect = 0,
           bool zeroBlockExplicit = false);

// Singular matrix of nullity at least `defect`: a random indefinite matrix of
// order n - defect to which `defect` variables are added as exact copies of
// existing ones (same row, same column, same diagonal).
SymCoo singular(int n, int defect, uint64_t seed);

// Nonsingular matrix whose diagonal holds exact zeros and tiny entries
// (1e-20 scale) next to ordinary ones, so that pivots must be delayed or
// taken as 2x2 blocks.
SymCoo zeroAndTinyPivots(int n, uint64_t seed);

// Nonsingular matrix with an all-zero diagonal (every pivot must be a 2x2
// block or come after fill): pairs (2k-1, 2k) strongly coupled, plus random
// weak couplings between pairs. n is rounded up to even.
SymCoo zeroDiagonal(int n, uint64_t seed);

// Saddle point of a grid: H the 5-point (nz == 1) or 7-point Laplacian on an
// nx x ny x nz grid plus `shift` on the diagonal, A a forward-difference
// constraint at every second grid node in each direction. delta != 0 puts
// -delta on the diagonal of the (2,2) block (regularised form).
SymCoo gridSaddle(int nx, int ny, int nz, uint64_t seed, double shift = 0.1,
                  double delta = 0.0);

// Dense symmetric matrix given entry by entry (both triangles of a random
// indefinite matrix mixed), small, for exact checks.
SymCoo denseRandom(int n, uint64_t seed);

// The same matrix written differently: entries moved to the other triangle
// at random, some split into two summands, order shuffled. A factorisation
// must not notice.
SymCoo scrambled(const SymCoo &a, uint64_t seed);

// A named set of small and medium matrices of every kind above, for inertia
// and residual sweeps (orders up to a few hundred).
std::vector<SymCoo> standardCorpus();

// ---- independent truth -----------------------------------------------------

// Column-major n x n dense expansion (both triangles filled, duplicates
// summed, out-of-range entries ignored).
std::vector<double> dense(const SymCoo &a);

// y = A x on the triplets (duplicates summed, out-of-range entries ignored).
std::vector<double> multiply(const SymCoo &a, const std::vector<double> &x);

struct Inertia {
    int pos = 0, neg = 0, zero = 0;
    int rank() const { return pos + neg; }
    bool operator==(const Inertia &o) const
    {
        return pos == o.pos && neg == o.neg && zero == o.zero;
    }
};

// Eigenvalue signs from LAPACK dsyev; an eigenvalue counts as zero when its
// modulus is at most relTol times the largest modulus.
Inertia lapackInertia(const SymCoo &a, double relTol = 1e-10);

// Eigenvalues (ascending) from LAPACK dsyev.
std::vector<double> lapackEigenvalues(const SymCoo &a);

// Solution of A x = b by LAPACK dsysv; false when LAPACK finds A singular.
bool lapackSolve(const SymCoo &a, const std::vector<double> &b, std::vector<double> &x);

// Scaled residual ||b - A x||_inf / (||A||_inf ||x||_inf + ||b||_inf)
// (0 when the denominator is 0).
double residual(const SymCoo &a, const std::vector<double> &x, const std::vector<double> &b);

// Right-hand side b = A x for a known solution x_i = 1 + i / n (0-based i).
std::vector<double> knownSolution(int n);

}  // namespace factor_corpus
