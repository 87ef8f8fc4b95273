/*
 * Holds an LP in a Clp model beside the row types, right-hand sides and ranges it was stated with,
 * and solves it. Loading fills both sides, and each row's Clp bounds are derived from the stored
 * description, so a later change of a right-hand side can rebuild them. Solving screens the
 * numbers first, then picks a Clp algorithm and records its status, after which slacks and basis
 * codes can be read. Separately, simulated failures are decided from an environment variable and
 * per-entry call counts shared under a lock.
 */
#include "lpstandin/standin_lp.h"

#include <coin/CoinPackedMatrix.hpp>
#include <coin/ClpQuadraticObjective.hpp>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <map>
#include <mutex>

namespace lpstandin {

namespace {

// Guards both the counts and the remembered request, which have to change together.
std::mutex gCallsLock;
std::map<std::string, int> gCalls;
std::string gLastRequest;

}  // namespace

bool failureRequested(const char *entry)
{
    const char *request = std::getenv("VRN_LPSTANDIN_FAIL");
    std::lock_guard<std::mutex> lock(gCallsLock);
    if (request == nullptr || gLastRequest != request) {
        gCalls.clear();  // calls are counted from the moment failures are asked for
        gLastRequest = request != nullptr ? request : "";
        if (request == nullptr) return false;
    }
    // Counted for each entry asked about while the variable is set, whether or not the list names
    // it.
    const int call = ++gCalls[entry];
    const size_t len = std::strlen(entry);
    for (const char *p = request; *p != '\0';) {
        const char *end = std::strchr(p, ',');
        if (end == nullptr) end = p + std::strlen(p);
        // A prefix match alone is not enough: for entry "open", the item "openx" passes this test
        // but neither of the two below.
        if (static_cast<size_t>(end - p) >= len && std::strncmp(p, entry, len) == 0) {
            if (p + len == end) return true;
            // With "open@3" calls 1 and 2 go through and calls from the third on fail. atoi stops
            // at the comma, so later items do not disturb the number.
            if (p[len] == '@' && call >= std::atoi(p + len + 1)) return true;
        }
        p = *end == ',' ? end + 1 : end;
    }
    return false;
}

// NaN fails both comparisons and is returned unchanged; optimize later refuses a model with such a
// bound.
double toClp(double v)
{
    if (v >= 1e20) return COIN_DBL_MAX;
    if (v <= -1e20) return -COIN_DBL_MAX;
    return v;
}

Problem::Problem() { model.setLogLevel(0); }

// Derives the Clp bounds of one row from rowType, rhs, range and style, so those must be up to
// date before the call.
void Problem::setRowBounds(int row)
{
    const double b = rhs[row];
    double lo = -COIN_DBL_MAX, up = COIN_DBL_MAX;
    switch (rowType[row]) {
    case 'E': lo = up = b; break;
    case 'G': lo = toClp(b); break;
    case 'L': up = toClp(b); break;
    case 'R': {
        const double r = std::fabs(range[row]);
        // With rhs 10 and range 4 this gives [10, 14], with range -4 it gives [6, 10]. The other
        // style uses the magnitude and gives [6, 10] for both.
        if (style == RangeStyle::AboveRhs) {
            lo = range[row] >= 0 ? b : b + range[row];
            up = range[row] >= 0 ? b + r : b;
        } else {
            lo = b - r;
            up = b;
        }
        break;
    }
    // An 'N' row keeps both infinite bounds.
    default: break;
    }
    model.setRowBounds(row, lo, up);
}

int Problem::load(int ncols, int nrows, int objSense, const double *obj, const double *rhsIn, const char *types,
                  const double *rangeIn, const int64_t *colStart, const int *colCount, const int *rowIndex,
                  const double *values, const double *lb, const double *ub)
{
    if (ncols < 0 || nrows < 0) return 1;
    // strchr also finds the terminating zero of its string, so a zero type needs its own test. Bad
    // input returns here, before the current problem is touched.
    for (int i = 0; i < nrows; ++i)
        if (std::strchr("EGLNR", types[i]) == nullptr || types[i] == '\0') return 1;
    std::vector<CoinBigIndex> starts(static_cast<size_t>(ncols) + 1);
    std::vector<int> lengths(static_cast<size_t>(ncols));
    for (int j = 0; j < ncols; ++j) {
        starts[j] = static_cast<CoinBigIndex>(colStart[j]);
        // Without counts colStart needs ncols + 1 entries; with them the last one is not read.
        lengths[j] = colCount != nullptr ? colCount[j] : static_cast<int>(colStart[j + 1] - colStart[j]);
    }
    // The end is taken from the last column: starts 0 and 3 with lengths 3 and 2 give 5.
    starts[ncols] = ncols > 0 ? starts[ncols - 1] + lengths[ncols - 1] : 0;
    CoinPackedMatrix matrix(true, nrows, ncols, starts[ncols], values, rowIndex, starts.data(), lengths.data());
    std::vector<double> lo(ncols), up(ncols);
    for (int j = 0; j < ncols; ++j) {
        lo[j] = toClp(lb[j]);
        up[j] = toClp(ub[j]);
    }
    model = ClpSimplex();
    // The fresh model replaces the one the constructor silenced, so the log level is set again.
    model.setLogLevel(0);
    model.loadProblem(matrix, lo.data(), up.data(), obj, nullptr, nullptr);
    model.setOptimizationDirection(objSense < 0 ? -1.0 : 1.0);
    rowType.assign(types, types + nrows);
    rhs.assign(rhsIn, rhsIn + nrows);
    // Without ranges an 'R' row has width zero and acts as an equality.
    range.assign(static_cast<size_t>(nrows), 0.0);
    if (rangeIn != nullptr) range.assign(rangeIn, rangeIn + nrows);
    // Rows were loaded without bounds; they get them here, once types, right-hand sides and ranges
    // are stored.
    for (int i = 0; i < nrows; ++i) setRowBounds(i);
    lastStatus = -1;
    loaded = true;
    return 0;
}

int Problem::loadQuadratic(int64_t count, const int *col1, const int *col2, const double *coef)
{
    const int n = model.numberColumns();
    std::vector<int> rows, cols;
    std::vector<double> vals;
    for (int64_t k = 0; k < count; ++k) {
        int i = col1[k], j = col2[k];
        // The model is changed only after the whole list has passed, so a bad index leaves the
        // objective as it was.
        if (i < 0 || j < 0 || i >= n || j >= n) return 1;
        if (i > j) std::swap(i, j);  // one triangle: row <= column
        rows.push_back(i);
        cols.push_back(j);
        vals.push_back(coef[k]);
    }
    CoinPackedMatrix q(true, rows.data(), cols.data(), vals.data(), static_cast<CoinBigIndex>(rows.size()));
    // The triplet constructor sizes the matrix by the largest index seen, so it is widened to
    // cover all n columns.
    q.setDimensions(n, n);
    if (count > 0) model.loadQuadraticObjective(q);
    return 0;
}

int Problem::changeObjective(int count, const int *index, const double *value)
{
    const int n = model.numberColumns();
    for (int k = 0; k < count; ++k) {
        // Entries before a bad index stay applied.
        if (index[k] < 0 || index[k] >= n) return 1;
        model.setObjectiveCoefficient(index[k], value[k]);
    }
    return 0;
}

int Problem::changeBounds(int count, const int *index, const char *kind, const double *value)
{
    const int n = model.numberColumns();
    for (int k = 0; k < count; ++k) {
        const int j = index[k];
        if (j < 0 || j >= n) return 1;
        const double v = toClp(value[k]);
        if (kind[k] == 'L' || kind[k] == 'B') model.setColumnLower(j, v);
        if (kind[k] == 'U' || kind[k] == 'B') model.setColumnUpper(j, v);
        // An unknown kind sets nothing for its own entry, but the entries before it stay applied.
        if (kind[k] != 'L' && kind[k] != 'U' && kind[k] != 'B') return 1;
    }
    return 0;
}

int Problem::changeRhs(int count, const int *index, const double *value)
{
    for (int k = 0; k < count; ++k) {
        const int i = index[k];
        if (i < 0 || i >= static_cast<int>(rhs.size())) return 1;
        rhs[i] = value[k];
        // A range row moves as a whole: range 4 with rhs changed from 10 to 20 goes from [10, 14]
        // to [20, 24] in the AboveRhs style.
        setRowBounds(i);
    }
    return 0;
}

int Problem::changeCoefficients(int64_t count, const int *row, const int *col, const double *value)
{
    const int m = model.numberRows(), n = model.numberColumns();
    for (int64_t k = 0; k < count; ++k) {
        if (row[k] < 0 || row[k] >= m || col[k] < 0 || col[k] >= n) return 1;
        model.modifyCoefficient(row[k], col[k], value[k]);
    }
    return 0;
}

int Problem::deleteColumns(int count, const int *index)
{
    const int n = model.numberColumns();
    // Every index is checked before anything is deleted, so a refused call leaves the model whole.
    for (int k = 0; k < count; ++k)
        if (index[k] < 0 || index[k] >= n) return 1;
    model.deleteColumns(count, index);
    return 0;
}

namespace {

// Values the libraries refuse with an error (Clp would stop the process on
// them): costs and matrix entries that are not finite or of magnitude 1e25
// or more, NaN bounds.
bool holdsRefusedValue(const ClpSimplex &m)
{
    // Written as a negated comparison so that NaN, for which every comparison is false, counts as
    // bad.
    auto bad = [](double v) { return !(std::fabs(v) < 1e25); };
    for (int j = 0; j < m.numberColumns(); ++j)
        if (bad(m.objective()[j]) || std::isnan(m.columnLower()[j]) || std::isnan(m.columnUpper()[j])) return true;
    for (int i = 0; i < m.numberRows(); ++i)
        if (std::isnan(m.rowLower()[i]) || std::isnan(m.rowUpper()[i])) return true;
    const CoinPackedMatrix *a = m.matrix();
    for (int j = 0; a && j < a->getMajorDim(); ++j)
        for (CoinBigIndex k = a->getVectorStarts()[j]; k < a->getVectorStarts()[j] + a->getVectorLengths()[j]; ++k)
            if (bad(a->getElements()[k])) return true;
    return false;
}

}  // namespace

int Problem::optimize(char method)
{
    if (holdsRefusedValue(model)) {
        lastStatus = -1;
        return -1;
    }
    const bool quadratic = model.objectiveAsObject() != nullptr && model.objectiveAsObject()->type() == 2;
    // A quadratic objective forces the primal method whatever the caller asked for.
    lastWasPrimal = method == 'p' || quadratic;
    if (quadratic || method == 'p')
        model.primal();
    else if (method == 'b')
        model.barrier(true);
    else
        model.dual();
    lastStatus = model.status();
    return lastStatus;
}

void Problem::slacks(double *out) const
{
    const double *activity = model.getRowActivity();
    // The sign follows rhs minus activity: a 'G' row with rhs 10 and activity 12 gives -2.
    for (int i = 0; i < model.numberRows(); ++i) out[i] = rhs[i] - activity[i];
}

void Problem::basis(int *colStat, int *rowStat) const
{
    // Fixed variables are reported as at lower; superbasic and free ones fall to 3.
    auto code = [](ClpSimplex::Status s) {
        switch (s) {
        case ClpSimplex::basic: return 1;
        case ClpSimplex::atUpperBound: return 2;
        case ClpSimplex::atLowerBound:
        case ClpSimplex::isFixed: return 0;
        default: return 3;
        }
    };
    ClpSimplex &m = const_cast<ClpSimplex &>(model);
    if (colStat != nullptr)
        for (int j = 0; j < m.numberColumns(); ++j) colStat[j] = code(m.getColumnStatus(j));
    if (rowStat != nullptr)
        for (int i = 0; i < m.numberRows(); ++i) rowStat[i] = code(m.getRowStatus(i));
}

}  // namespace lpstandin
