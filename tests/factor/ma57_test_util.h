// Shared pieces of the factorisation tests: coordinate patterns, a driver
// for the analysis, and independent checks of its results (symbolic
// Cholesky fill, the tree rebuilt from the child counts).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "factor/ma57.h"

struct Pattern {
    hslint n = 0;
    std::vector<int32_t> irn, jcn;
    void add(int32_t i, int32_t j)
    {
        irn.push_back(i);
        jcn.push_back(j);
    }
    hslint ne() const { return static_cast<hslint>(irn.size()); }
};

// Five-point (2-D) or seven-point (3-D) grid Laplacian pattern, lower
// triangle with diagonal.
Pattern grid_pattern(int nx, int ny, int nz);
// [H A^T; A 0]: H a 2-D grid on nv variables, A m random sparse rows with
// k entries each plus one dense row when dense_row is set.
Pattern saddle_pattern(int side, int m, int k, bool dense_row, unsigned seed);
// Arrow: variable 1 coupled to every other variable, with the diagonal.
Pattern arrow_pattern(hslint n);
// Random symmetric pattern, some entries both ways, with the diagonal.
Pattern random_pattern(hslint n, hslint offdiag, unsigned seed);

struct Analysis {
    std::vector<hslint> keep, info, iwork, icntl;
    std::vector<double> rinfo;
    hslint n = 0, ne = 0;
    hslint perm(hslint i) const { return keep[i - 1]; }
    hslint nsteps() const { return keep[ma57::keep_nsteps(n)]; }
    hslint expne() const { return keep[ma57::keep_expne(n)]; }
    hslint lrow(hslint k) const { return keep[ma57::keep_lrow(n) + k - 1]; }
    hslint node(hslint i) const { return keep[ma57::keep_node(n) + i - 1]; }
    hslint nstk(hslint s) const { return keep[ma57::keep_nstk(n) + s - 1]; }
    hslint map(hslint k) const { return keep[ma57::keep_map(n) + k - 1]; }
    hslint irnprm(hslint t) const
    {
        return keep[ma57::keep_irnprm(n, ne) + t - 1];
    }
    hslint inf(int k) const { return info[k - 1]; }
};

// Runs the analysis on p (copies of IRN/JCN; the copies are kept in *out_pattern
// when given) with the default controls changed by `tweak` (1-based index,
// value pairs); lkeep 0 means the smallest allowed.
Analysis analyse(const Pattern &p, std::vector<std::pair<int, hslint>> tweak,
                 hslint lkeep = 0, const std::vector<hslint> *given = nullptr,
                 Pattern *out_pattern = nullptr);

// Entries of L (diagonal included) of the Cholesky factor of a matrix with
// pattern p, eliminated in the order pos (pos[i-1] = position of variable i),
// by the elimination tree and row subtrees.
int64_t cholesky_nnz(const Pattern &p, const std::vector<hslint> &pos);
// Largest column count of that factor (diagonal included).
int64_t cholesky_max_column(const Pattern &p, const std::vector<hslint> &pos);

// Failure text, or empty when the KEEP of a successful analysis is
// consistent: PERM a permutation, nodes in postorder with contiguous pivot
// positions, a forest from the child counts in which every entry's later
// pivot lies on the path from the earlier one to the root, and MAP,
// IRNPRM, LROW describing every entry's slot.
std::string check_keep(const Analysis &a, const Pattern &p);

std::vector<hslint> positions(const Analysis &a);
