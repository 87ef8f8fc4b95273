// The plain forwarders of the Clp layer (see clp_layer.h): entries that ask
// or set one thing of the model, its names and rays, the other solves, and
// the solve options.
#include <ClpSimplex.hpp>
#include <ClpSolve.hpp>
#include <CoinPackedMatrix.hpp>
#include <Idiot.hpp>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>
#include <vector>

#include "linalg/clp_layer.h"

namespace vrnclp {

namespace {

// A copy of n values of a ray Clp made with new[], in memory the caller
// frees with Clp_freeRay; null when there is none.
double *rayCopy(double *ray, int n)
{
    // The function takes over ray: whatever happens after this test, the new[] block is released
    // before returning, so callers must not touch it again.
    if (!ray) return nullptr;
    // At least one element is requested, because malloc(0) may return null and an empty ray would
    // then look like no ray at all. For n = 0 the caller gets a valid pointer with nothing to read
    // behind it.
    auto *out = static_cast<double *>(std::malloc(sizeof(double) * static_cast<size_t>(n > 0 ? n : 1)));
    if (out) std::memcpy(out, ray, sizeof(double) * static_cast<size_t>(n > 0 ? n : 0));
    // Runs even when malloc failed, so the source is not leaked. The copy exists because this
    // block came from new[] and must never reach free().
    delete[] ray;
    return out;
}

// Turns an array of C strings into the vectors Clp takes. A null array gives an empty vector,
// while a null entry becomes an empty string so that later names keep their index: {"a", null,
// "c"} gives "a", "", "c".
std::vector<std::string> names(const char *const *in, int n)
{
    std::vector<std::string> out;
    if (in)
        for (int k = 0; k < n; ++k) out.emplace_back(in[k] ? in[k] : "");
    return out;
}

// The extra byte is the terminating zero. No length is passed, so out must have room for the whole
// name plus that byte.
void copyName(const std::string &name, char *out) { std::memcpy(out, name.c_str(), name.size() + 1); }

// A solve or file call whose own result is the entry's.
template <class F>
int guardedCall(Clp_Simplex *h, F &&call)
{
    // Cleared before the call rather than after it, so the flag is down however the call ends,
    // including when it fails halfway through changing the model.
    h->tableauKept = 0;
    return clpGuarded(call);
}

// A solve: refused before Clp sees values it cannot take.
template <class F>
int guardedSolve(Clp_Simplex *h, F &&call)
{
    // Cleared before the value test, so a refused solve drops the flag as well.
    h->tableauKept = 0;
    // When the values are refused the callable is never run and kRefusedValue is returned in place
    // of a Clp result.
    return Clp_valuesRefused(h) ? kRefusedValue : clpGuarded(call);
}

// One array of the model's column-ordered matrix; null without a matrix.
template <class T>
const T *matrixArray(const Clp_Simplex *h, const T *(CoinPackedMatrix::*array)() const)
{
    // The accessor arrives as a pointer to a member function, so one null test serves every array.
    // The result points into the matrix itself and is valid only while that matrix stays
    // unchanged.
    const CoinPackedMatrix *m = h->model->matrix();
    return m ? (m->*array)() : nullptr;
}

}  // namespace

// The version is held as constants and not asked of the linked library. The string and the three
// numbers below state the same version, so they have to change together.
const char *Clp_Version() { return "1.15.6"; }
int Clp_VersionMajor() { return 1; }
int Clp_VersionMinor() { return 15; }
int Clp_VersionRelease() { return 6; }

void Clp_loadQuadraticObjective(Clp_Simplex *h, int numberColumns, const int *start, const int *column,
                                const double *element)
{
    // Loading a new objective changes the model, so the flag is cleared first, as in Clp_resize
    // and Clp_deleteColumns.
    h->tableauKept = 0;
    h->model->loadQuadraticObjective(numberColumns, start, column, element);
}
int Clp_readMps(Clp_Simplex *h, const char *filename, int keepNames, int ignoreErrors)
{
    // Any non-zero keepNames or ignoreErrors counts as true. The call clears tableauKept because
    // reading a file replaces the model, but it makes no value test; that happens when a solve is
    // asked for.
    return guardedCall(h, [&] { return h->model->readMps(filename, keepNames != 0, ignoreErrors != 0); });
}
void Clp_copyInIntegerInformation(Clp_Simplex *h, const char *information)
{
    h->model->copyInIntegerInformation(information);
}
void Clp_deleteIntegerInformation(Clp_Simplex *h) { h->model->deleteIntegerInformation(); }
void Clp_resize(Clp_Simplex *h, int newNumberRows, int newNumberColumns)
{
    h->tableauKept = 0;
    h->model->resize(newNumberRows, newNumberColumns);
}
void Clp_deleteColumns(Clp_Simplex *h, int number, const int *which)
{
    h->tableauKept = 0;
    // The array which holds number column indices, counted from 0 as they stand before the
    // deletion.
    h->model->deleteColumns(number, which);
}
void Clp_dropNames(Clp_Simplex *h) { h->model->dropNames(); }
void Clp_copyNames(Clp_Simplex *h, const char *const *rowNames, const char *const *columnNames)
{
    // The lengths come from the model's present size, so each non-null array needs at least that
    // many entries, and the rows and columns must exist before they are named.
    h->model->copyNames(names(rowNames, h->model->numberRows()), names(columnNames, h->model->numberColumns()));
}

int Clp_numberRows(const Clp_Simplex *h) { return h->model->numberRows(); }
int Clp_numberColumns(const Clp_Simplex *h) { return h->model->numberColumns(); }
double Clp_primalTolerance(const Clp_Simplex *h) { return h->model->primalTolerance(); }
double Clp_dualTolerance(const Clp_Simplex *h) { return h->model->dualTolerance(); }
double Clp_dualObjectiveLimit(const Clp_Simplex *h) { return h->model->dualObjectiveLimit(); }
void Clp_setDualObjectiveLimit(Clp_Simplex *h, double value) { h->model->setDualObjectiveLimit(value); }
double Clp_objectiveOffset(const Clp_Simplex *h) { return h->model->objectiveOffset(); }
void Clp_setObjectiveOffset(Clp_Simplex *h, double value) { h->model->setObjectiveOffset(value); }

void Clp_problemName(const Clp_Simplex *h, int maxNumberCharacters, char *array)
{
    // With no room even for the terminator nothing is written, so array keeps its old contents.
    if (maxNumberCharacters <= 0) return;
    const std::string &name = h->model->problemName();
    // One place is kept for the terminator. A 9-character name with maxNumberCharacters 5 gives n
    // = min(9, 4) = 4, so four characters and a zero are written.
    const size_t n = std::min(name.size(), static_cast<size_t>(maxNumberCharacters - 1));
    std::memcpy(array, name.data(), n);
    array[n] = '\0';
}
int Clp_setProblemName(Clp_Simplex *h, int maxNumberCharacters, const char *array)
{
    // Here the limit counts characters without a terminator, unlike in Clp_problemName: "abcdef"
    // with limit 4 sets "abcd". strnlen stops at the limit, so array needs no zero byte within it,
    // and a limit of 0 or less sets an empty name.
    const size_t n = maxNumberCharacters > 0 ? strnlen(array, static_cast<size_t>(maxNumberCharacters)) : 0;
    return h->model->setStrParam(ClpProbName, std::string(array, n)) ? 1 : 0;
}

int Clp_numberIterations(const Clp_Simplex *h) { return h->model->numberIterations(); }
void Clp_setNumberIterations(Clp_Simplex *h, int numberIterations) { h->model->setNumberIterations(numberIterations); }
int maximumIterations(const Clp_Simplex *h) { return h->model->maximumIterations(); }
double Clp_maximumSeconds(const Clp_Simplex *h) { return h->model->maximumSeconds(); }
int Clp_hitMaximumIterations(const Clp_Simplex *h) { return h->model->hitMaximumIterations() ? 1 : 0; }
void Clp_setProblemStatus(Clp_Simplex *h, int problemStatus) { h->model->setProblemStatus(problemStatus); }
int Clp_secondaryStatus(const Clp_Simplex *h) { return h->model->secondaryStatus(); }
void Clp_setSecondaryStatus(Clp_Simplex *h, int status) { h->model->setSecondaryStatus(status); }
// In Clp 1 means minimise, -1 maximise and 0 ignore the objective.
double Clp_optimizationDirection(const Clp_Simplex *h) { return h->model->optimizationDirection(); }
void Clp_setOptimizationDirection(Clp_Simplex *h, double value) { h->model->setOptimizationDirection(value); }

// This pointer and the five after it lead to the model's own arrays, not to copies. Writing
// through them changes the model directly, and a call that reallocates the arrays, such as
// Clp_resize, leaves old pointers dangling.
double *Clp_primalRowSolution(Clp_Simplex *h) { return h->model->primalRowSolution(); }
double *Clp_rowLower(Clp_Simplex *h) { return h->model->rowLower(); }
double *Clp_rowUpper(Clp_Simplex *h) { return h->model->rowUpper(); }
double *Clp_objective(Clp_Simplex *h) { return h->model->objective(); }
double *Clp_columnLower(Clp_Simplex *h) { return h->model->columnLower(); }
double *Clp_columnUpper(Clp_Simplex *h) { return h->model->columnUpper(); }

// Column j occupies positions starts[j] to starts[j] + lengths[j] - 1 of the index and element
// arrays. A CoinPackedMatrix may have gaps between columns, so starts[j + 1] is not a reliable end
// and the lengths must be read too.
const int *Clp_getVectorStarts(const Clp_Simplex *h) { return matrixArray(h, &CoinPackedMatrix::getVectorStarts); }
const int *Clp_getIndices(const Clp_Simplex *h) { return matrixArray(h, &CoinPackedMatrix::getIndices); }
const int *Clp_getVectorLengths(const Clp_Simplex *h) { return matrixArray(h, &CoinPackedMatrix::getVectorLengths); }
const double *Clp_getElements(const Clp_Simplex *h) { return matrixArray(h, &CoinPackedMatrix::getElements); }
char *Clp_integerInformation(const Clp_Simplex *h) { return h->model->integerInformation(); }

double *Clp_infeasibilityRay(Clp_Simplex *h)
{
    // Status 1 is Clp's primal infeasible, the only state for which this ray is requested. The ray
    // has one value per row.
    if (h->model->status() != 1) return nullptr;
    // An exception becomes null, so a caller cannot tell a failed request from a ray that does not
    // exist.
    try {
        return rayCopy(h->model->infeasibilityRay(), h->model->numberRows());
    } catch (...) {
        return nullptr;
    }
}
double *Clp_unboundedRay(Clp_Simplex *h)
{
    // Status 2 is Clp's dual infeasible, that is, unbounded when a feasible point exists. This ray
    // has one value per column, not per row.
    if (h->model->status() != 2) return nullptr;
    try {
        return rayCopy(h->model->unboundedRay(), h->model->numberColumns());
    } catch (...) {
        return nullptr;
    }
}
// Matches the malloc in rayCopy, so rays from both functions above must be released here and not
// with delete[]. Null is accepted, and the model handle plays no part.
void Clp_freeRay(Clp_Simplex *, double *ray) { std::free(ray); }

int Clp_statusExists(const Clp_Simplex *h) { return h->model->statusExists() ? 1 : 0; }
unsigned char *Clp_statusArray(const Clp_Simplex *h) { return h->model->statusArray(); }
// Clp reads one status byte for each column followed by one for each row, so statusArray must hold
// numberColumns + numberRows bytes.
void Clp_copyinStatus(Clp_Simplex *h, const unsigned char *statusArray) { h->model->copyinStatus(statusArray); }
void Clp_setUserPointer(Clp_Simplex *h, void *pointer) { h->model->setUserPointer(pointer); }
void *Clp_getUserPointer(const Clp_Simplex *h) { return h->model->getUserPointer(); }
int Clp_logLevel(const Clp_Simplex *h) { return h->model->logLevel(); }
int Clp_lengthNames(const Clp_Simplex *h) { return h->model->lengthNames(); }
void Clp_rowName(const Clp_Simplex *h, int iRow, char *name) { copyName(h->model->getRowName(iRow), name); }
void Clp_columnName(const Clp_Simplex *h, int iColumn, char *name) { copyName(h->model->getColumnName(iColumn), name); }

void Clp_scaling(Clp_Simplex *h, int mode) { h->model->scaling(mode); }
int Clp_scalingFlag(const Clp_Simplex *h) { return h->model->scalingFlag(); }
int Clp_crash(Clp_Simplex *h, double gap, int pivot)
{
    // A crash only picks a starting basis, yet it follows the path of the full solves: the flag is
    // cleared and the values are tested first.
    return guardedSolve(h, [&] { return h->model->crash(gap, pivot); });
}
int Clp_primalFeasible(const Clp_Simplex *h) { return h->model->primalFeasible() ? 1 : 0; }
int Clp_dualFeasible(const Clp_Simplex *h) { return h->model->dualFeasible() ? 1 : 0; }
double Clp_dualBound(const Clp_Simplex *h) { return h->model->dualBound(); }
void Clp_setDualBound(Clp_Simplex *h, double value) { h->model->setDualBound(value); }
double Clp_infeasibilityCost(const Clp_Simplex *h) { return h->model->infeasibilityCost(); }
void Clp_setInfeasibilityCost(Clp_Simplex *h, double value) { h->model->setInfeasibilityCost(value); }
int Clp_perturbation(const Clp_Simplex *h) { return h->model->perturbation(); }
void Clp_setPerturbation(Clp_Simplex *h, int value) { h->model->setPerturbation(value); }
int Clp_algorithm(const Clp_Simplex *h) { return h->model->algorithm(); }
void Clp_setAlgorithm(Clp_Simplex *h, int value) { h->model->setAlgorithm(value); }
double Clp_sumDualInfeasibilities(const Clp_Simplex *h) { return h->model->sumDualInfeasibilities(); }
int Clp_numberDualInfeasibilities(const Clp_Simplex *h) { return h->model->numberDualInfeasibilities(); }
double Clp_sumPrimalInfeasibilities(const Clp_Simplex *h) { return h->model->sumPrimalInfeasibilities(); }
int Clp_numberPrimalInfeasibilities(const Clp_Simplex *h) { return h->model->numberPrimalInfeasibilities(); }

int Clp_saveModel(Clp_Simplex *h, const char *fileName)
{
    // Saving goes straight to clpGuarded, which leaves tableauKept as it was, because writing the
    // model out does not alter it.
    return clpGuarded([&] { return h->model->saveModel(fileName); });
}
int Clp_restoreModel(Clp_Simplex *h, const char *fileName)
{
    // Restoring replaces the model's contents, so unlike saving it has to clear tableauKept.
    return guardedCall(h, [&] { return h->model->restoreModel(fileName); });
}
void Clp_checkSolution(Clp_Simplex *h) { h->model->checkSolution(); }

// The state tests from here to Clp_isIterationLimitReached turn Clp's bool into exactly 1 or 0.
int Clp_isAbandoned(const Clp_Simplex *h) { return h->model->isAbandoned() ? 1 : 0; }
int Clp_isProvenOptimal(const Clp_Simplex *h) { return h->model->isProvenOptimal() ? 1 : 0; }
int Clp_isProvenPrimalInfeasible(const Clp_Simplex *h) { return h->model->isProvenPrimalInfeasible() ? 1 : 0; }
int Clp_isProvenDualInfeasible(const Clp_Simplex *h) { return h->model->isProvenDualInfeasible() ? 1 : 0; }
int Clp_isPrimalObjectiveLimitReached(const Clp_Simplex *h)
{
    return h->model->isPrimalObjectiveLimitReached() ? 1 : 0;
}
int Clp_isDualObjectiveLimitReached(const Clp_Simplex *h) { return h->model->isDualObjectiveLimitReached() ? 1 : 0; }
int Clp_isIterationLimitReached(const Clp_Simplex *h) { return h->model->isIterationLimitReached() ? 1 : 0; }

double Clp_getObjSense(const Clp_Simplex *h) { return h->model->getObjSense(); }
// The getters for activities, bounds, costs and solution values give read-only views of the
// model's own arrays, so their contents change with the next solve or edit. Copy the values to
// keep them.
const double *Clp_getRowActivity(const Clp_Simplex *h) { return h->model->getRowActivity(); }
const double *Clp_getColSolution(const Clp_Simplex *h) { return h->model->getColSolution(); }
const double *Clp_getRowPrice(const Clp_Simplex *h) { return h->model->getRowPrice(); }
const double *Clp_getReducedCost(const Clp_Simplex *h) { return h->model->getReducedCost(); }
const double *Clp_getRowLower(const Clp_Simplex *h) { return h->model->getRowLower(); }
const double *Clp_getRowUpper(const Clp_Simplex *h) { return h->model->getRowUpper(); }
const double *Clp_getObjCoefficients(const Clp_Simplex *h) { return h->model->getObjCoefficients(); }
const double *Clp_getColLower(const Clp_Simplex *h) { return h->model->getColLower(); }
const double *Clp_getColUpper(const Clp_Simplex *h) { return h->model->getColUpper(); }
double Clp_getObjValue(const Clp_Simplex *h) { return h->model->getObjValue(); }
double Clp_getSmallElementValue(const Clp_Simplex *h) { return h->model->getSmallElementValue(); }
void Clp_setSmallElementValue(Clp_Simplex *h, double value) { h->model->setSmallElementValue(value); }

void Clp_printModel(const Clp_Simplex *h, const char *prefix)
{
    const ClpSimplex &m = *h->model;
    const int rows = m.numberRows(), cols = m.numberColumns();
    // A model may have no matrix yet. Each use of a below allows for that.
    const CoinPackedMatrix *a = m.matrix();
    std::printf("%s numberRows %d, numberColumns %d, numberElements %d, optimization direction %g\n", prefix, rows,
                cols, a ? static_cast<int>(a->getNumElements()) : 0, m.optimizationDirection());
    for (int j = 0; j < cols; ++j) {
        // Without a matrix both start and length are 0, so the element loop does not run and never
        // dereferences a.
        const int start = a ? static_cast<int>(a->getVectorStarts()[j]) : 0;
        const int length = a ? a->getVectorLengths()[j] : 0;
        std::printf("%s column %d: start %d, length %d, lower %g, upper %g, cost %g\n", prefix, j, start, length,
                    m.getColLower()[j], m.getColUpper()[j], m.getObjCoefficients()[j]);
        // The bounds come from start and length, as columns may have gaps between them: start 4
        // with length 2 prints positions 4 and 5.
        for (int k = start; k < start + length; ++k)
            std::printf("%s   row %d, value %g\n", prefix, a->getIndices()[k], a->getElements()[k]);
    }
    for (int i = 0; i < rows; ++i)
        std::printf("%s row %d: lower %g, upper %g\n", prefix, i, m.getRowLower()[i], m.getRowUpper()[i]);
    // Pushes the dump out before returning, so it does not linger in the stdio buffer behind
    // output written by other means.
    std::fflush(stdout);
}

int Clp_idiot(Clp_Simplex *h, int tryhard)
{
    return guardedSolve(h, [&] {
        Idiot info(*h->model);
        // Passing the model's own handler and messages makes the heuristic report through the same
        // channel and log level as the model.
        info.crash(tryhard, h->model->messageHandler(), h->model->messagesPointer());
        // crash gives no result of its own, so 0 stands for having run to the end and says nothing
        // about the quality of the point found.
        return 0;
    });
}
int Clp_initialBarrierNoCrossSolve(Clp_Simplex *h)
{
    // Without crossover the barrier result need not be a basic solution, so do not count on a
    // vertex or an optimal basis afterwards.
    return guardedSolve(h, [&] { return h->model->initialBarrierNoCrossSolve(); });
}
int Clp_initialBarrierSolve(Clp_Simplex *h)
{
    return guardedSolve(h, [&] { return h->model->initialBarrierSolve(); });
}
int Clp_initialSolveWithOptions(Clp_Simplex *h, ClpSolve *options)
{
    // options is dereferenced only once the values have been accepted, and must then point to a
    // live ClpSolve. The caller keeps ownership.
    return guardedSolve(h, [&] { return h->model->initialSolve(*options); });
}
int Clp_initialSolve(Clp_Simplex *h)
{
    return guardedSolve(h, [&] { return h->model->initialSolve(); });
}

ClpSolve *ClpSolve_new()
{
    // A failed allocation or constructor gives null instead of an exception, so callers must test
    // the result. A non-null object belongs to the caller until ClpSolve_delete.
    try {
        return new ClpSolve();
    } catch (...) {
        return nullptr;
    }
}
void ClpSolve_delete(ClpSolve *s) { delete s; }
void ClpSolve_setSpecialOption(ClpSolve *s, int which, int value, int extraInfo)
{
    s->setSpecialOption(which, value, extraInfo);
}
int ClpSolve_getSpecialOption(const ClpSolve *s, int which) { return s->getSpecialOption(which); }
void ClpSolve_setSolveType(ClpSolve *s, int method, int extraInfo)
{
    // The number is cast as it is, so method has to be the value of a ClpSolve::SolveType
    // enumerator.
    s->setSolveType(static_cast<ClpSolve::SolveType>(method), extraInfo);
}
int ClpSolve_getSolveType(ClpSolve *s) { return static_cast<int>(s->getSolveType()); }
void ClpSolve_setPresolveType(ClpSolve *s, int amount, int extraInfo)
{
    // As with the solve type, amount must be the value of a ClpSolve::PresolveType enumerator.
    s->setPresolveType(static_cast<ClpSolve::PresolveType>(amount), extraInfo);
}
int ClpSolve_getPresolveType(ClpSolve *s) { return static_cast<int>(s->getPresolveType()); }
int ClpSolve_getPresolvePasses(const ClpSolve *s) { return s->getPresolvePasses(); }
int ClpSolve_getExtraInfo(const ClpSolve *s, int which) { return s->getExtraInfo(which); }
void ClpSolve_setInfeasibleReturn(ClpSolve *s, int trueFalse) { s->setInfeasibleReturn(trueFalse != 0); }
int ClpSolve_infeasibleReturn(const ClpSolve *s) { return s->infeasibleReturn() ? 1 : 0; }

// The presolve switches: one getter and one setter each.
#define VRN_CLPSOLVE_SWITCH(Name)                                              \
    int ClpSolve_do##Name(const ClpSolve *s) { return s->do##Name() ? 1 : 0; } \
    void ClpSolve_setDo##Name(ClpSolve *s, int value) { s->setDo##Name(value != 0); }
// The argument is pasted into both the entry names and the ClpSolve method names: Dual defines
// ClpSolve_doDual and ClpSolve_setDoDual, which call doDual and setDoDual. Its spelling must
// therefore match ClpSolve exactly.
VRN_CLPSOLVE_SWITCH(Dual)
VRN_CLPSOLVE_SWITCH(Singleton)
VRN_CLPSOLVE_SWITCH(Doubleton)
VRN_CLPSOLVE_SWITCH(Tripleton)
VRN_CLPSOLVE_SWITCH(Tighten)
VRN_CLPSOLVE_SWITCH(Forcing)
VRN_CLPSOLVE_SWITCH(ImpliedFree)
VRN_CLPSOLVE_SWITCH(Dupcol)
VRN_CLPSOLVE_SWITCH(Duprow)
VRN_CLPSOLVE_SWITCH(SingletonColumn)
#undef VRN_CLPSOLVE_SWITCH

int ClpSolve_presolveActions(const ClpSolve *s) { return s->presolveActions(); }
// ClpSolve keeps the switches above as bits of this one action word, so setting it replaces what
// earlier setDo calls chose. Set the word first and single switches after it.
void ClpSolve_setPresolveActions(ClpSolve *s, int action) { s->setPresolveActions(action); }
int ClpSolve_substitution(const ClpSolve *s) { return s->substitution(); }
void ClpSolve_setSubstitution(ClpSolve *s, int value) { s->setSubstitution(value); }

}  // namespace vrnclp
