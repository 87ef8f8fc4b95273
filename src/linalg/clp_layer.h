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
// then be unusable: its user deletes it and makes a new one); the load, the
// matrix replacement and the simplex calls return -101, without running
// Clp, for values Clp cannot take (see Clp_valuesRefused; a refused load or
// replacement leaves the model as it was); the constructors return null; the tableau reads return 1, or 0 when they could
// not be read.
#pragma once

#include <cstdint>
#include <new>

#include <CoinMessageHandler.hpp>

class ClpSimplex;
class ClpSolve;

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
constexpr int kRefusedValue = -101;

// Clp stops the process on some values instead of reporting them: costs of
// magnitude 1e25 or more (or infinite, or NaN), and NaN or infinite matrix
// entries make its set-up fail an assertion. True when the model holds such
// a value: a cost or matrix entry that is not finite or of magnitude
// kClpLargestValue or more, a bound that is NaN (or a lower bound of +inf, an
// upper one of -inf), or a primal value that is not finite. Infinite and huge
// bounds are fine: Clp reads them as no bound.
constexpr double kClpLargestValue = 1e25;
bool Clp_valuesRefused(const Clp_Simplex *h);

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

// ---- Forwarders no solver code calls yet, over the same handle ----
// Each forwards to the ClpModel, ClpSimplex or ClpSolve member of the same
// meaning. The solves, the file reads and writes and the crash return -99 /
// -100 as the simplex calls do (the solves and the crash also -101); the
// others let Clp's exceptions pass.

// Clp's release as this layer reports it.
const char *Clp_Version();
int Clp_VersionMajor();
int Clp_VersionMinor();
int Clp_VersionRelease();

void Clp_loadQuadraticObjective(Clp_Simplex *h, int numberColumns, const int *start, const int *column,
                                const double *element);
int Clp_readMps(Clp_Simplex *h, const char *filename, int keepNames, int ignoreErrors);
void Clp_copyInIntegerInformation(Clp_Simplex *h, const char *information);
void Clp_deleteIntegerInformation(Clp_Simplex *h);
void Clp_resize(Clp_Simplex *h, int newNumberRows, int newNumberColumns);
void Clp_deleteColumns(Clp_Simplex *h, int number, const int *which);
void Clp_dropNames(Clp_Simplex *h);
// Names as arrays of zero-terminated strings, one per row and one per column
// (a null array: no names of that kind).
void Clp_copyNames(Clp_Simplex *h, const char *const *rowNames, const char *const *columnNames);
int Clp_numberRows(const Clp_Simplex *h);
int Clp_numberColumns(const Clp_Simplex *h);
double Clp_primalTolerance(const Clp_Simplex *h);
double Clp_dualTolerance(const Clp_Simplex *h);
double Clp_dualObjectiveLimit(const Clp_Simplex *h);
void Clp_setDualObjectiveLimit(Clp_Simplex *h, double value);
double Clp_objectiveOffset(const Clp_Simplex *h);
void Clp_setObjectiveOffset(Clp_Simplex *h, double value);
// At most maxNumberCharacters - 1 characters and a terminator.
void Clp_problemName(const Clp_Simplex *h, int maxNumberCharacters, char *array);
// The first maxNumberCharacters characters of array (fewer at a
// terminator); 1 when Clp took it.
int Clp_setProblemName(Clp_Simplex *h, int maxNumberCharacters, const char *array);
int Clp_numberIterations(const Clp_Simplex *h);
void Clp_setNumberIterations(Clp_Simplex *h, int numberIterations);
int maximumIterations(const Clp_Simplex *h);
double Clp_maximumSeconds(const Clp_Simplex *h);
int Clp_hitMaximumIterations(const Clp_Simplex *h);
void Clp_setProblemStatus(Clp_Simplex *h, int problemStatus);
int Clp_secondaryStatus(const Clp_Simplex *h);
void Clp_setSecondaryStatus(Clp_Simplex *h, int status);
double Clp_optimizationDirection(const Clp_Simplex *h);
void Clp_setOptimizationDirection(Clp_Simplex *h, double value);
double *Clp_primalRowSolution(Clp_Simplex *h);
double *Clp_rowLower(Clp_Simplex *h);
double *Clp_rowUpper(Clp_Simplex *h);
double *Clp_objective(Clp_Simplex *h);
double *Clp_columnLower(Clp_Simplex *h);
double *Clp_columnUpper(Clp_Simplex *h);
// The column-ordered matrix; null without one.
const int *Clp_getVectorStarts(const Clp_Simplex *h);
const int *Clp_getIndices(const Clp_Simplex *h);
const int *Clp_getVectorLengths(const Clp_Simplex *h);
const double *Clp_getElements(const Clp_Simplex *h);
char *Clp_integerInformation(const Clp_Simplex *h);
// Copies (rows, or columns) that the caller frees with Clp_freeRay, after a
// solve that ended primal infeasible (status 1), or dual infeasible (status
// 2), with a ray held; else null.
double *Clp_infeasibilityRay(Clp_Simplex *h);
double *Clp_unboundedRay(Clp_Simplex *h);
void Clp_freeRay(Clp_Simplex *h, double *ray);
int Clp_statusExists(const Clp_Simplex *h);
unsigned char *Clp_statusArray(const Clp_Simplex *h);
void Clp_copyinStatus(Clp_Simplex *h, const unsigned char *statusArray);
void Clp_setUserPointer(Clp_Simplex *h, void *pointer);
void *Clp_getUserPointer(const Clp_Simplex *h);
int Clp_logLevel(const Clp_Simplex *h);
int Clp_lengthNames(const Clp_Simplex *h);
// The whole name (Clp makes one up for a model without names).
void Clp_rowName(const Clp_Simplex *h, int iRow, char *name);
void Clp_columnName(const Clp_Simplex *h, int iColumn, char *name);
void Clp_scaling(Clp_Simplex *h, int mode);
int Clp_scalingFlag(const Clp_Simplex *h);
int Clp_crash(Clp_Simplex *h, double gap, int pivot);
int Clp_primalFeasible(const Clp_Simplex *h);
int Clp_dualFeasible(const Clp_Simplex *h);
double Clp_dualBound(const Clp_Simplex *h);
void Clp_setDualBound(Clp_Simplex *h, double value);
double Clp_infeasibilityCost(const Clp_Simplex *h);
void Clp_setInfeasibilityCost(Clp_Simplex *h, double value);
int Clp_perturbation(const Clp_Simplex *h);
void Clp_setPerturbation(Clp_Simplex *h, int value);
int Clp_algorithm(const Clp_Simplex *h);
void Clp_setAlgorithm(Clp_Simplex *h, int value);
double Clp_sumDualInfeasibilities(const Clp_Simplex *h);
int Clp_numberDualInfeasibilities(const Clp_Simplex *h);
double Clp_sumPrimalInfeasibilities(const Clp_Simplex *h);
int Clp_numberPrimalInfeasibilities(const Clp_Simplex *h);
int Clp_saveModel(Clp_Simplex *h, const char *fileName);
int Clp_restoreModel(Clp_Simplex *h, const char *fileName);
void Clp_checkSolution(Clp_Simplex *h);
int Clp_isAbandoned(const Clp_Simplex *h);
int Clp_isProvenOptimal(const Clp_Simplex *h);
int Clp_isProvenPrimalInfeasible(const Clp_Simplex *h);
int Clp_isProvenDualInfeasible(const Clp_Simplex *h);
int Clp_isPrimalObjectiveLimitReached(const Clp_Simplex *h);
int Clp_isDualObjectiveLimitReached(const Clp_Simplex *h);
int Clp_isIterationLimitReached(const Clp_Simplex *h);
double Clp_getObjSense(const Clp_Simplex *h);
const double *Clp_getRowActivity(const Clp_Simplex *h);
const double *Clp_getColSolution(const Clp_Simplex *h);
const double *Clp_getRowPrice(const Clp_Simplex *h);
const double *Clp_getReducedCost(const Clp_Simplex *h);
const double *Clp_getRowLower(const Clp_Simplex *h);
const double *Clp_getRowUpper(const Clp_Simplex *h);
const double *Clp_getObjCoefficients(const Clp_Simplex *h);
const double *Clp_getColLower(const Clp_Simplex *h);
const double *Clp_getColUpper(const Clp_Simplex *h);
double Clp_getObjValue(const Clp_Simplex *h);
double Clp_getSmallElementValue(const Clp_Simplex *h);
void Clp_setSmallElementValue(Clp_Simplex *h, double value);
// Sizes, matrix arrays, bounds, costs and direction on standard output,
// every line beginning with prefix.
void Clp_printModel(const Clp_Simplex *h, const char *prefix);
// The idiot crash with tryhard passes.
int Clp_idiot(Clp_Simplex *h, int tryhard);
int Clp_initialBarrierNoCrossSolve(Clp_Simplex *h);
int Clp_initialBarrierSolve(Clp_Simplex *h);
int Clp_initialSolveWithOptions(Clp_Simplex *h, ClpSolve *options);
int Clp_initialSolve(Clp_Simplex *h);

// Solve options (a ClpSolve object, not a handle); ClpSolve_new gives null
// when it cannot make one.
ClpSolve *ClpSolve_new();
void ClpSolve_delete(ClpSolve *s);
void ClpSolve_setSpecialOption(ClpSolve *s, int which, int value, int extraInfo);
int ClpSolve_getSpecialOption(const ClpSolve *s, int which);
void ClpSolve_setSolveType(ClpSolve *s, int method, int extraInfo);
int ClpSolve_getSolveType(ClpSolve *s);
void ClpSolve_setPresolveType(ClpSolve *s, int amount, int extraInfo);
int ClpSolve_getPresolveType(ClpSolve *s);
int ClpSolve_getPresolvePasses(const ClpSolve *s);
int ClpSolve_getExtraInfo(const ClpSolve *s, int which);
void ClpSolve_setInfeasibleReturn(ClpSolve *s, int trueFalse);
int ClpSolve_infeasibleReturn(const ClpSolve *s);
int ClpSolve_doDual(const ClpSolve *s);
void ClpSolve_setDoDual(ClpSolve *s, int doDual);
int ClpSolve_doSingleton(const ClpSolve *s);
void ClpSolve_setDoSingleton(ClpSolve *s, int doSingleton);
int ClpSolve_doDoubleton(const ClpSolve *s);
void ClpSolve_setDoDoubleton(ClpSolve *s, int doDoubleton);
int ClpSolve_doTripleton(const ClpSolve *s);
void ClpSolve_setDoTripleton(ClpSolve *s, int doTripleton);
int ClpSolve_doTighten(const ClpSolve *s);
void ClpSolve_setDoTighten(ClpSolve *s, int doTighten);
int ClpSolve_doForcing(const ClpSolve *s);
void ClpSolve_setDoForcing(ClpSolve *s, int doForcing);
int ClpSolve_doImpliedFree(const ClpSolve *s);
void ClpSolve_setDoImpliedFree(ClpSolve *s, int doImpliedFree);
int ClpSolve_doDupcol(const ClpSolve *s);
void ClpSolve_setDoDupcol(ClpSolve *s, int doDupcol);
int ClpSolve_doDuprow(const ClpSolve *s);
void ClpSolve_setDoDuprow(ClpSolve *s, int doDuprow);
int ClpSolve_doSingletonColumn(const ClpSolve *s);
void ClpSolve_setDoSingletonColumn(ClpSolve *s, int doSingleton);
int ClpSolve_presolveActions(const ClpSolve *s);
void ClpSolve_setPresolveActions(ClpSolve *s, int action);
int ClpSolve_substitution(const ClpSolve *s);
void ClpSolve_setSubstitution(ClpSolve *s, int value);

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
