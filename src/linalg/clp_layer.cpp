// Procedural layer over Clp (see clp_layer.h).
#include "linalg/clp_layer.h"

#include <ClpPackedMatrix.hpp>
#include <ClpSimplex.hpp>
#include <CoinError.hpp>
#include <CoinPackedMatrix.hpp>

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace vrnclp {

namespace {

// The handle's problem changed: the kept factorisation no longer fits it.
void problemChanged(Clp_Simplex *h) { h->tableauKept = 0; }

// 64-bit column starts as Clp's 32-bit ones, or false when they do not fit.
bool narrowStarts(int numcols, const int64_t *start, std::vector<int> &out)
{
    // The sign test runs first because start[numcols] would otherwise read before the array. That
    // last entry is the element count and, as starts never decrease, the largest one, so testing
    // it alone covers all of them: 2147483647 passes, 2147483648 does not.
    if (numcols < 0 || start[numcols] > INT_MAX) return false;
    // Copies numcols + 1 entries, because the end of the last column is needed as well as the
    // beginnings.
    out.assign(start, start + numcols + 1);
    return true;
}

// Installs a column-ordered copy of the three arrays as the model's matrix.
// Clp has no such call; rows, columns, bounds, costs, basis and solution
// stay as they are.
void replaceMatrix(ClpSimplex &model, int numberColumns, int numberRows, const int *columnStarts, const int *rowIndices,
                   const double *values)
{
    // Thrown before the model is touched, so a mismatch leaves the old matrix in place; clpGuarded
    // in the callers turns it into kException.
    if (numberColumns != model.numberColumns() || numberRows != model.numberRows())
        throw CoinError("new matrix differs in size from the model", "chgMatrix", "ClpModel");
    // The leading true means column order, so rows are the minor dimension and come first. With
    // null lengths, each column's length is the difference of neighbouring starts: starts 0, 2, 3
    // give columns of 2 and 1 entries.
    CoinPackedMatrix packed(true, numberRows, numberColumns, columnStarts[numberColumns], values, rowIndices,
                            columnStarts, nullptr);
    // The model takes ownership of the new ClpPackedMatrix, and true makes it delete the matrix it
    // held before. The wrapper has its own copy of the data, so the local packed may go out of
    // scope.
    model.replaceMatrix(new ClpPackedMatrix(packed), true);
}

// Written as a negated "less than" so that NaN, for which every comparison is false, is refused
// too. 9e24 passes; 1e25 and both infinities do not.
bool costOrEntryRefused(double v) { return !(std::fabs(v) < kClpLargestValue); }

// Refuses only bounds that no finite value could meet, or NaN. A lower bound of -inf and an upper
// one of +inf pass, and a lower bound above its upper one is not looked at here.
bool boundsRefused(const double *lo, const double *up, int count)
{
    for (int k = 0; k < count; ++k)
        if (std::isnan(lo[k]) || std::isnan(up[k]) || lo[k] == HUGE_VAL || up[k] == -HUGE_VAL) return true;
    return false;
}

// Arrays of a load or matrix change (null ones stand for Clp's defaults).
// Clp itself silently drops NaN matrix entries, so they are caught here.
bool arraysRefused(int numcols, int numrows, CoinBigIndex nnz, const double *value, const double *collb,
                   const double *colub, const double *obj, const double *rowlb, const double *rowub)
{
    for (CoinBigIndex k = 0; value && k < nnz; ++k)
        if (costOrEntryRefused(value[k])) return true;
    for (int j = 0; obj && j < numcols; ++j)
        if (costOrEntryRefused(obj[j])) return true;
    // Both are values that boundsRefused accepts, so a null array never causes a refusal by
    // itself, while the array given beside it is still tested. Passing a count of 1 lets one local
    // variable serve for every index.
    const double lowest = -HUGE_VAL, highest = HUGE_VAL;
    for (int j = 0; j < numcols; ++j)
        if (boundsRefused(collb ? collb + j : &lowest, colub ? colub + j : &highest, 1)) return true;
    for (int i = 0; i < numrows; ++i)
        if (boundsRefused(rowlb ? rowlb + i : &lowest, rowub ? rowub + i : &highest, 1)) return true;
    return false;
}

// Shared body of Clp_dual and Clp_primal. The flag is cleared first, so a refusal or an exception
// leaves the tableau reads switched off; only a normal return can switch them on again.
int simplexCall(Clp_Simplex *h, bool dual, int ifValuesPass)
{
    problemChanged(h);
    if (Clp_valuesRefused(h)) return kRefusedValue;
    int rc = clpGuarded([&] {
        return dual ? h->model->dual(ifValuesPass, h->startFinishOption)
                    : h->model->primal(ifValuesPass, h->startFinishOption);
    });
    // Only the lowest bit of the option counts: 1 and 3 set the flag, 0 and 2 do not. The result
    // of the solve does not matter, so a normal return for an infeasible problem also sets it.
    if (rc != kOutOfMemory && rc != kException && (h->startFinishOption & 1)) h->tableauKept = 1;
    return rc;
}

}  // namespace

CMessageHandler::CMessageHandler() = default;
CMessageHandler::CMessageHandler(Clp_Simplex *model, FILE *) : model_(model) {}
CMessageHandler::CMessageHandler(const CMessageHandler &rhs)
    : CoinMessageHandler(rhs), model_(rhs.model_), callback_(rhs.callback_)
{
}
// Takes over the settings of any base handler and leaves model_ and callback_ null.
// Clp_registerCallBack gets here even when the current handler is a CMessageHandler, since its
// argument has the base type, and so it must set both fields afterwards.
CMessageHandler::CMessageHandler(const CoinMessageHandler &rhs) : CoinMessageHandler(rhs) {}
CMessageHandler &CMessageHandler::operator=(const CMessageHandler &rhs)
{
    if (this != &rhs) {
        CoinMessageHandler::operator=(rhs);
        model_ = rhs.model_;
        callback_ = rhs.callback_;
    }
    return *this;
}
CMessageHandler::~CMessageHandler() = default;
// Must be overridden: a copy made through the base class would otherwise lose the callback and the
// handle. The caller owns the result.
CoinMessageHandler *CMessageHandler::clone() const { return new CMessageHandler(*this); }

int CMessageHandler::print()
{
    if (callback_) {
        int number = currentMessage().externalNumber();
        // Keeps equal numbers from different sources apart: message 17 of another source arrives
        // as 1000017.
        if (currentSource() != "Clp") number += 1000000;
        // A message carries at most 10 values of each kind; more are cut.
        double d[10];
        int iv[10];
        char *sv[10];
        const int nd = std::min(numberDoubleFields(), 10), ni = std::min(numberIntFields(), 10),
                  ns = std::min(numberStringFields(), 10);
        for (int k = 0; k < nd; ++k) d[k] = doubleValue(k);
        for (int k = 0; k < ni; ++k) iv[k] = static_cast<int>(intValue(k));
        for (int k = 0; k < ns; ++k) {
            const std::string text = stringValue(k);
            // malloc reports failure as null instead of throwing, so a callback can meet a null
            // string. The extra byte is for the terminator.
            sv[k] = static_cast<char *>(std::malloc(text.size() + 1));
            if (sv[k]) std::memcpy(sv[k], text.c_str(), text.size() + 1);
        }
        // The callback must neither free nor replace the string pointers, because the loop below
        // frees whatever sv holds.
        callback_(model_, number, nd, d, ni, iv, ns, sv);
        for (int k = 0; k < ns; ++k) std::free(sv[k]);
    }
    // Reached with or without a callback, so registering one adds to the normal printing and does
    // not replace it.
    return CoinMessageHandler::print();
}

Clp_Simplex *Clp_newModel()
{
    Clp_Simplex *h = nullptr;
    try {
        // The handle exists before the model is built, so if ClpSimplex throws, the catch block
        // still has the handle to free, with its model null. If the handle's own allocation fails,
        // h is null and delete does nothing.
        h = new Clp_Simplex;
        h->model = new ClpSimplex();
        return h;
    } catch (...) {
        delete h;
        return nullptr;
    }
}

Clp_Simplex *Clp_copyModel(const Clp_Simplex *src)
{
    Clp_Simplex *h = nullptr;
    try {
        h = new Clp_Simplex;
        // The -1 leaves the scaling mode as the source has it. Only the Clp model is copied: the
        // new handle starts with no callback, startFinishOption 0 and tableauKept 0, so it needs
        // its own solve before tableau reads work.
        h->model = new ClpSimplex(*src->model, -1);
        // Clp's copy shares a handler its source does not own; the copy gets
        // one of its own, so that it outlives the source's.
        if (src->handler) h->model->setDefaultMessageHandler();
        return h;
    } catch (...) {
        delete h;
        return nullptr;
    }
}

void Clp_deleteModel(Clp_Simplex *h)
{
    if (!h) return;
    // The model goes first because it still points at the handler. A handler passed in by the user
    // is not deleted by Clp, which is why the handle frees it.
    delete h->model;
    delete h->handler;
    delete h;
}

int Clp_loadProblem(Clp_Simplex *h, int numcols, int numrows, const int *start, const int *index, const double *value,
                    const double *collb, const double *colub, const double *obj, const double *rowlb,
                    const double *rowub)
{
    problemChanged(h);
    // The element count comes from start[numcols], so without starts or with a negative column
    // count the check is skipped and the arguments go straight to Clp. The flag is already cleared
    // here, so even a refused load ends the tableau reads.
    if (start && numcols >= 0 &&
        arraysRefused(numcols, numrows, start[numcols], value, collb, colub, obj, rowlb, rowub))
        return kRefusedValue;
    return clpGuarded([&] {
        h->model->loadProblem(numcols, numrows, start, index, value, collb, colub, obj, rowlb, rowub, nullptr);
        return 0;
    });
}

int Clp_loadProblem(Clp_Simplex *h, int numcols, int numrows, const int64_t *start, const int *index,
                    const double *value, const double *collb, const double *colub, const double *obj,
                    const double *rowlb, const double *rowub)
{
    problemChanged(h);
    return clpGuarded([&] {
        std::vector<int> starts;
        // Narrowing comes first because the value check needs the element count as an int. It sits
        // inside clpGuarded since the vector may fail to allocate. A negative numcols also ends
        // here with kOutOfMemory. Unlike in the 32-bit overload, start must not be null.
        if (!narrowStarts(numcols, start, starts)) return kOutOfMemory;
        if (arraysRefused(numcols, numrows, starts[numcols], value, collb, colub, obj, rowlb, rowub))
            return kRefusedValue;
        h->model->loadProblem(numcols, numrows, starts.data(), index, value, collb, colub, obj, rowlb, rowub, nullptr);
        return 0;
    });
}

int Clp_chgMatrix(Clp_Simplex *h, int numberColumns, int numberRows, const int *columnStarts, const int *rowIndices,
                  const double *values)
{
    problemChanged(h);
    // Only the matrix entries matter here, hence 0 rows and null for the other arrays. This check
    // precedes the size check, so a matrix of the wrong size that also holds a NaN gives
    // kRefusedValue, not kException.
    if (columnStarts && numberColumns >= 0 &&
        arraysRefused(numberColumns, 0, columnStarts[numberColumns], values, nullptr, nullptr, nullptr, nullptr,
                      nullptr))
        return kRefusedValue;
    return clpGuarded([&] {
        replaceMatrix(*h->model, numberColumns, numberRows, columnStarts, rowIndices, values);
        return 0;
    });
}

int Clp_chgMatrix(Clp_Simplex *h, int numberColumns, int numberRows, const int64_t *columnStarts, const int *rowIndices,
                  const double *values)
{
    problemChanged(h);
    return clpGuarded([&] {
        std::vector<int> starts;
        if (!narrowStarts(numberColumns, columnStarts, starts)) return kOutOfMemory;
        if (arraysRefused(numberColumns, 0, starts[numberColumns], values, nullptr, nullptr, nullptr, nullptr, nullptr))
            return kRefusedValue;
        replaceMatrix(*h->model, numberColumns, numberRows, starts.data(), rowIndices, values);
        return 0;
    });
}

void Clp_deleteRows(Clp_Simplex *h, int number, const int *which)
{
    problemChanged(h);
    h->model->deleteRows(number, which);
}

// The entries come row by row: row i occupies rowStarts[i] up to but not including rowStarts[i +
// 1], so rowStarts holds number + 1 values. Clp_addColumns takes its entries column by column in
// the same way.
void Clp_addRows(Clp_Simplex *h, int number, const double *rowLower, const double *rowUpper, const int *rowStarts,
                 const int *columns, const double *elements)
{
    problemChanged(h);
    h->model->addRows(number, rowLower, rowUpper, rowStarts, columns, elements);
}

void Clp_addColumns(Clp_Simplex *h, int number, const double *columnLower, const double *columnUpper,
                    const double *objective, const int *columnStarts, const int *rows, const double *elements)
{
    problemChanged(h);
    h->model->addColumns(number, columnLower, columnUpper, objective, columnStarts, rows, elements);
}

// The change calls below do not test their values. A NaN bound or a cost of 1e25 set here shows up
// as kRefusedValue from the next solve.
void Clp_chgRowLower(Clp_Simplex *h, const double *values)
{
    problemChanged(h);
    h->model->chgRowLower(values);
}
void Clp_chgRowUpper(Clp_Simplex *h, const double *values)
{
    problemChanged(h);
    h->model->chgRowUpper(values);
}
void Clp_chgColumnLower(Clp_Simplex *h, const double *values)
{
    problemChanged(h);
    h->model->chgColumnLower(values);
}
void Clp_chgColumnUpper(Clp_Simplex *h, const double *values)
{
    problemChanged(h);
    h->model->chgColumnUpper(values);
}
void Clp_chgObjCoefficients(Clp_Simplex *h, const double *values)
{
    problemChanged(h);
    h->model->chgObjCoefficients(values);
}

// The setters from here to Clp_setStartFinishOption leave tableauKept as it is, since they change
// no matrix entry, bound or cost.
void Clp_setPrimalTolerance(Clp_Simplex *h, double value) { h->model->setPrimalTolerance(value); }
void Clp_setDualTolerance(Clp_Simplex *h, double value) { h->model->setDualTolerance(value); }
void Clp_setMaximumIterations(Clp_Simplex *h, int value) { h->model->setMaximumIterations(value); }
void Clp_setMaximumSeconds(Clp_Simplex *h, double value) { h->model->setMaximumSeconds(value); }
// The level belongs to the handler in place at the time; Clp_registerCallBack carries it over by
// copying that handler.
void Clp_setLogLevel(Clp_Simplex *h, int value) { h->model->messageHandler()->setLogLevel(value); }
void Clp_setObjSense(Clp_Simplex *h, double sense) { h->model->setOptimizationDirection(sense); }
// Stored in the handle and read only at the next Clp_dual or Clp_primal; the two initial solves do
// not use it.
void Clp_setStartFinishOption(Clp_Simplex *h, int value) { h->startFinishOption = value; }

int Clp_dual(Clp_Simplex *h, int ifValuesPass) { return simplexCall(h, true, ifValuesPass); }
int Clp_primal(Clp_Simplex *h, int ifValuesPass) { return simplexCall(h, false, ifValuesPass); }
// Neither initial solve sets tableauKept, so tableau reads return 0 afterwards until a Clp_dual or
// Clp_primal call with option bit 1.
int Clp_initialDualSolve(Clp_Simplex *h)
{
    problemChanged(h);
    if (Clp_valuesRefused(h)) return kRefusedValue;
    return clpGuarded([&] { return h->model->initialDualSolve(); });
}
int Clp_initialPrimalSolve(Clp_Simplex *h)
{
    problemChanged(h);
    if (Clp_valuesRefused(h)) return kRefusedValue;
    return clpGuarded([&] { return h->model->initialPrimalSolve(); });
}

// Scans the whole model before each solve, because values can also change through the change
// calls, the solution pointers or direct use of the model, none of which check them. The cost is
// one pass over columns, rows and matrix entries.
bool Clp_valuesRefused(const Clp_Simplex *h)
{
    const ClpSimplex &m = *h->model;
    const int cols = m.numberColumns(), rows = m.numberRows();
    const double *cost = m.objective(), *x = m.primalColumnSolution();
    for (int j = 0; j < cols; ++j)
        if ((cost && costOrEntryRefused(cost[j])) || (x && !std::isfinite(x[j]))) return true;
    if (cols > 0 && boundsRefused(m.columnLower(), m.columnUpper(), cols)) return true;
    if (rows > 0 && boundsRefused(m.rowLower(), m.rowUpper(), rows)) return true;
    const CoinPackedMatrix *a = m.matrix();
    if (!a || a->getNumElements() == 0) return false;
    const CoinBigIndex *start = a->getVectorStarts();
    const int *length = a->getVectorLengths();
    const double *value = a->getElements();
    // Uses starts with lengths, not the next start, because a packed matrix may have gaps between
    // its columns. With starts 0, 5 and lengths 3, 2 it reads entries 0 to 2 and 5 to 6, and skips
    // the unused 3 and 4.
    for (int j = 0; j < a->getMajorDim(); ++j)
        for (CoinBigIndex k = start[j]; k < start[j] + length[j]; ++k)
            if (costOrEntryRefused(value[k])) return true;
    return false;
}

int Clp_status(const Clp_Simplex *h) { return h->model->status(); }
int Clp_getIterationCount(const Clp_Simplex *h) { return h->model->numberIterations(); }
int Clp_getNumRows(const Clp_Simplex *h) { return h->model->numberRows(); }
int Clp_getNumCols(const Clp_Simplex *h) { return h->model->numberColumns(); }
int Clp_getNumElements(const Clp_Simplex *h) { return h->model->getNumElements(); }
double Clp_objectiveValue(const Clp_Simplex *h) { return h->model->objectiveValue(); }
// This and the two dual getters return the model's own arrays, not copies: writing through them
// changes the model, and the pointers must not be kept across a load, a change of size or
// Clp_deleteModel.
double *Clp_primalColumnSolution(Clp_Simplex *h) { return h->model->primalColumnSolution(); }
double *Clp_dualRowSolution(Clp_Simplex *h) { return h->model->dualRowSolution(); }
double *Clp_dualColumnSolution(Clp_Simplex *h) { return h->model->dualColumnSolution(); }
void Clp_setColSolution(Clp_Simplex *h, const double *values) { h->model->setColSolution(values); }

int Clp_getColumnStatus(const Clp_Simplex *h, int index) { return static_cast<int>(h->model->getColumnStatus(index)); }
int Clp_getRowStatus(const Clp_Simplex *h, int index) { return static_cast<int>(h->model->getRowStatus(index)); }

void Clp_setColumnStatus(Clp_Simplex *h, int index, int status)
{
    // Only the status is checked; index must already lie within the model's columns.
    if (status < 0 || status > 5) return;
    ClpSimplex &m = *h->model;
    m.setColumnStatus(index, static_cast<ClpSimplex::Status>(status));
    // Keeps the value in step with the status. With bounds 2 and 7, status 3 puts the value at 2
    // and status 2 puts it at 7. A fixed column has equal bounds, so the lower one serves; free,
    // basic and superbasic columns keep their value.
    if (status == ClpSimplex::atLowerBound || status == ClpSimplex::isFixed)
        m.primalColumnSolution()[index] = m.columnLower()[index];
    else if (status == ClpSimplex::atUpperBound)
        m.primalColumnSolution()[index] = m.columnUpper()[index];
}

void Clp_setRowStatus(Clp_Simplex *h, int index, int status)
{
    if (status < 0 || status > 5) return;
    ClpSimplex &m = *h->model;
    m.setRowStatus(index, static_cast<ClpSimplex::Status>(status));
    // Same rule as for columns, applied to the row's activity and the row's bounds.
    if (status == ClpSimplex::atLowerBound || status == ClpSimplex::isFixed)
        m.primalRowSolution()[index] = m.rowLower()[index];
    else if (status == ClpSimplex::atUpperBound)
        m.primalRowSolution()[index] = m.rowUpper()[index];
}

void Clp_registerCallBack(Clp_Simplex *h, clp_callback callback)
{
    // Copied from the handler in place before anything is swapped, so its settings survive, also
    // when one callback replaces another.
    auto *handler = new CMessageHandler(*h->model->messageHandler());
    handler->setModel(h);
    handler->setCallBack(callback);
    // The model must switch to the new handler before the old one is deleted below, or it would be
    // left pointing at freed memory.
    h->model->passInMessageHandler(handler);
    delete h->handler;  // no longer the model's
    h->handler = handler;
}

void Clp_clearCallBack(Clp_Simplex *h)
{
    if (!h->handler) return;
    // Gives the model another handler before the one it is using is deleted. Resetting the field
    // to null then prevents a second delete in Clp_deleteModel and tells Clp_copyModel that no
    // callback is installed.
    h->model->setDefaultMessageHandler();
    delete h->handler;
    h->handler = nullptr;
}

// Clp ends the process when asked for tableau rows without the work areas
// of a start/finish-1 solve, so that case is refused here.
int Clp_getBasics(Clp_Simplex *h, int *index)
{
    // The flag only knows of changes made through this layer; the other two tests ask Clp itself
    // whether the work areas still exist, which covers code that uses the model directly. They
    // come before clpGuarded because a process exit cannot be caught.
    if (!h->tableauKept || !h->model->rowArray(0) || !h->model->factorization()) return 0;
    // The lambda yields 1 only on a normal return, so both error codes of clpGuarded become 0.
    // index needs room for one entry per row.
    return clpGuarded([&] {
               h->model->getBasics(index);
               return 1;
           }) == 1
               ? 1
               : 0;
}

int Clp_getBInvARow(Clp_Simplex *h, int row, double *z, double *slack)
{
    if (!h->tableauKept || !h->model->rowArray(0) || !h->model->factorization()) return 0;
    // Valid rows run from 0 to the row count minus 1: with 3 rows, row 3 gives 0. z needs room for
    // one value per column and slack for one per row.
    if (row < 0 || row >= h->model->numberRows()) return 0;
    return clpGuarded([&] {
               h->model->getBInvARow(row, z, slack);
               return 1;
           }) == 1
               ? 1
               : 0;
}

}  // namespace vrnclp
