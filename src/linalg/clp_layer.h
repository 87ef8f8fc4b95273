// Procedural layer over Clp's C++ classes: free functions over an opaque
// handle, so the solver's plain-record code (the active-set LP subproblems,
// the presolve's LP tests, the cut generators) never meets a C++ exception.
//
// Clp's own library exports a C interface with these same names. Ours live in
// a namespace (so their link names differ) and the whole library is built
// with hidden visibility: the two can never bind to each other. Never include
// Clp's C interface header next to this one.
//
// Results: the load, the matrix replacement and the simplex calls return -99
// when Clp ran out of memory and -100 on any other exception (the model may
// then be unusable: its user deletes it and makes a new one); the
// constructors return null; the tableau reads return 1, or 0 when they could
// not be read.
#pragma once

#include <cstdint>
#include <new>

#include <CoinMessageHandler.hpp>

class ClpSimplex;

namespace vrnclp {

struct Clp_Simplex;

// A message callback: the handle, the message number (plus 1000000 for a
// message whose source is not Clp) and the message's values; the strings are
// copies that live for the call only.
typedef void (*clp_callback)(Clp_Simplex *model, int messageNumber, int nDouble, const double *vDouble, int nInt,
                             const int *vInt, int nString, char **vString);

// Clp's message handler, forwarding every message to a plain callback before
// printing it as the base handler does.
class CMessageHandler : public CoinMessageHandler {
public:
    CMessageHandler();
    CMessageHandler(Clp_Simplex *model, FILE *fp);
    CMessageHandler(const CMessageHandler &rhs);
    explicit CMessageHandler(const CoinMessageHandler &rhs);
    CMessageHandler &operator=(const CMessageHandler &rhs);
    ~CMessageHandler() override;
    int print() override;
    CoinMessageHandler *clone() const override;
    void setModel(Clp_Simplex *model) { model_ = model; }
    Clp_Simplex *model() const { return model_; }
    void setCallBack(clp_callback callback) { callback_ = callback; }

private:
    Clp_Simplex *model_ = nullptr;
    clp_callback callback_ = nullptr;
};

constexpr int kOutOfMemory = -99;
constexpr int kException = -100;

// One LP model. Other code reads `model` (the first field) directly.
struct Clp_Simplex {
    ClpSimplex *model = nullptr;
    CMessageHandler *handler = nullptr;     // installed message handler, owned; null by default
    int startFinishOption = 0;              // handed to Clp_dual and Clp_primal
    // Set by a simplex call made with start/finish option 1 that returned
    // normally; cleared by anything that changes the problem. The tableau
    // reads need it: Clp ends the process when its work areas are gone.
    int tableauKept = 0;
};

Clp_Simplex *Clp_newModel();
Clp_Simplex *Clp_copyModel(const Clp_Simplex *h);
void Clp_deleteModel(Clp_Simplex *h);

int Clp_loadProblem(Clp_Simplex *h, int numcols, int numrows, const int *start, const int *index, const double *value,
                    const double *collb, const double *colub, const double *obj, const double *rowlb,
                    const double *rowub);
// Column starts in 64 bits (the solver's own arrays): Clp indexes its
// elements with 32 bits, so more than 2^31 - 1 elements count as out of
// memory (-99).
int Clp_loadProblem(Clp_Simplex *h, int numcols, int numrows, const int64_t *start, const int *index,
                    const double *value, const double *collb, const double *colub, const double *obj,
                    const double *rowlb, const double *rowub);
// Replaces the constraint matrix, keeping the dimensions, bounds, costs,
// basis and solution of the model. The new matrix must have the model's
// dimensions (else -100).
int Clp_chgMatrix(Clp_Simplex *h, int numberColumns, int numberRows, const int *columnStarts, const int *rowIndices,
                  const double *values);
int Clp_chgMatrix(Clp_Simplex *h, int numberColumns, int numberRows, const int64_t *columnStarts, const int *rowIndices,
                  const double *values);

void Clp_deleteRows(Clp_Simplex *h, int number, const int *which);
void Clp_addRows(Clp_Simplex *h, int number, const double *rowLower, const double *rowUpper, const int *rowStarts,
                 const int *columns, const double *elements);
void Clp_addColumns(Clp_Simplex *h, int number, const double *columnLower, const double *columnUpper,
                    const double *objective, const int *columnStarts, const int *rows, const double *elements);
void Clp_chgRowLower(Clp_Simplex *h, const double *values);
void Clp_chgRowUpper(Clp_Simplex *h, const double *values);
void Clp_chgColumnLower(Clp_Simplex *h, const double *values);
void Clp_chgColumnUpper(Clp_Simplex *h, const double *values);
void Clp_chgObjCoefficients(Clp_Simplex *h, const double *values);

void Clp_setPrimalTolerance(Clp_Simplex *h, double value);
void Clp_setDualTolerance(Clp_Simplex *h, double value);
void Clp_setMaximumIterations(Clp_Simplex *h, int value);
void Clp_setMaximumSeconds(Clp_Simplex *h, double value);
void Clp_setLogLevel(Clp_Simplex *h, int value);
void Clp_setObjSense(Clp_Simplex *h, double sense);
void Clp_setStartFinishOption(Clp_Simplex *h, int value);

int Clp_dual(Clp_Simplex *h, int ifValuesPass);
int Clp_primal(Clp_Simplex *h, int ifValuesPass);
int Clp_initialDualSolve(Clp_Simplex *h);
int Clp_initialPrimalSolve(Clp_Simplex *h);

int Clp_status(const Clp_Simplex *h);
int Clp_getIterationCount(const Clp_Simplex *h);
int Clp_getNumRows(const Clp_Simplex *h);
int Clp_getNumCols(const Clp_Simplex *h);
int Clp_getNumElements(const Clp_Simplex *h);
double Clp_objectiveValue(const Clp_Simplex *h);
double *Clp_primalColumnSolution(Clp_Simplex *h);
double *Clp_dualRowSolution(Clp_Simplex *h);
double *Clp_dualColumnSolution(Clp_Simplex *h);
void Clp_setColSolution(Clp_Simplex *h, const double *values);

// Basis statuses: 0 free, 1 basic, 2 at upper bound, 3 at lower bound,
// 4 superbasic, 5 fixed. Setting 3 or 5 moves the value to the lower bound,
// 2 to the upper bound; a status outside 0..5 is ignored.
int Clp_getColumnStatus(const Clp_Simplex *h, int index);
int Clp_getRowStatus(const Clp_Simplex *h, int index);
void Clp_setColumnStatus(Clp_Simplex *h, int index, int status);
void Clp_setRowStatus(Clp_Simplex *h, int index, int status);

// Installs a handler that calls `callback` for every message (a copy of the
// model's current handler); clearing it gives the model a handler of its own.
void Clp_registerCallBack(Clp_Simplex *h, clp_callback callback);
void Clp_clearCallBack(Clp_Simplex *h);

// Rows of the simplex tableau; only after a solve with start/finish option 1.
int Clp_getBasics(Clp_Simplex *h, int *index);
int Clp_getBInvARow(Clp_Simplex *h, int row, double *z, double *slack);

// Runs `call` and turns what it throws into a result: -99 for an allocation
// failure, -100 for anything else (CoinError included).
template <class F>
int clpGuarded(F &&call) noexcept
{
    try {
        return call();
    } catch (const std::bad_alloc &) {
        return kOutOfMemory;
    } catch (...) {
        return kException;
    }
}

}  // namespace vrnclp
