// The LP problem shared by the two stand-ins of the commercial LP libraries
// (cplex/cplexl_standin.cpp, xpress/xprs_standin.cpp): one Clp model with
// the row types, right-hand sides and ranges those libraries speak in, so
// that each stand-in only maps its call shapes and status numbers.
//
// Rows: 'E' equality, 'G' >=, 'L' <=, 'N' free, 'R' range; a range row holds
// [rhs, rhs + range] in the CPLEX convention and [rhs - range, rhs] in the
// Xpress one (RangeStyle). Values of magnitude 1e20 or more are infinite.
// Basis codes out (both libraries): columns 0 at lower, 1 basic, 2 at upper,
// 3 superbasic or free; rows 0 at lower, 1 basic, 2 at upper, 3 free.
//
// Failures of a library (a licence that is missing, a problem that cannot be
// made) are simulated through the environment variable VRN_LPSTANDIN_FAIL:
// a comma-separated list of entry names, each failing every call, or
// "name@k" failing from its k-th call on (calls counted since the variable
// took its present value).
#pragma once

#include <coin/ClpSimplex.hpp>

#include <cstdint>
#include <string>
#include <vector>

namespace lpstandin {

enum class RangeStyle { AboveRhs, BelowRhs };

// True when the caller asked `entry` to fail on this call.
bool failureRequested(const char *entry);

struct Problem {
    ClpSimplex model;
    std::string name;
    std::vector<char> rowType;
    std::vector<double> rhs, range;
    RangeStyle style = RangeStyle::AboveRhs;
    int lastStatus = -1;         // Clp status of the last solve, -1 before any
    bool lastWasPrimal = false;  // the last solve ran the primal method
    bool loaded = false;

    Problem();

    // Loads the whole problem; colCount may be null (then counts come from
    // the starts). Returns 0, or 1 on bad input (negative sizes, a row type
    // outside E, G, L, N, R).
    int load(int ncols, int nrows, int objSense, const double *obj, const double *rhsIn, const char *types,
             const double *rangeIn, const int64_t *colStart, const int *colCount, const int *rowIndex,
             const double *values, const double *lb, const double *ub);
    // Convex quadratic objective 0.5 x'Qx, each off-diagonal entry given once.
    int loadQuadratic(int64_t count, const int *col1, const int *col2, const double *coef);
    int changeObjective(int count, const int *index, const double *value);
    // Bound kinds 'L', 'U' and 'B' (both).
    int changeBounds(int count, const int *index, const char *kind, const double *value);
    int changeRhs(int count, const int *index, const double *value);
    int changeCoefficients(int64_t count, const int *row, const int *col, const double *value);
    // Deletes the listed columns (distinct, in range).
    int deleteColumns(int count, const int *index);

    // method 'p' primal, 'd' dual, 'b' barrier; returns Clp's status, or -1
    // (no solution) for a problem holding a value the libraries refuse.
    int optimize(char method);
    // The row slacks rhs - a'x.
    void slacks(double *out) const;
    void basis(int *colStat, int *rowStat) const;

private:
    void setRowBounds(int row);
};

// Clp bound from a library bound: magnitudes of 1e20 and more are infinite.
double toClp(double v);

}  // namespace lpstandin
