// The six exports and the life cycle of a handle: create, ready (bind the
// host's interfaces, read options, make the solver instance, transfer the
// model), solve, free.
#include <cstdlib>
#include <cstring>

#include "link/errors.h"
#include "link/options.h"
#include "loaders/tcf.h"
#include "loaders/tlx.h"
#include "loaders/tmd.h"
#include "loaders/tnv.h"

namespace {

// Length of the release text's leading word and blank ("Vorano ").
constexpr int kReleaseSkip = 7;

// A solver instance the handle still holds goes before a new one is made
// or the handle is freed.
void releaseSolver(vrlLink *link)
{
    if (link->solver) VR_free(&link->solver);
    link->solver = nullptr;
    link->callback = nullptr;
    link->objGradCount = 0;
    link->jacobianCount = 0;
}

void freeScratch(vrlLink *link)
{
    std::free(link->scratchIndex);
    std::free(link->scratchFlags);
    std::free(link->scratchValues);
    link->scratchIndex = nullptr;
    link->scratchFlags = nullptr;
    link->scratchValues = nullptr;
}

// Allocates count elements of T, or sets null for an empty model.
template <class T>
bool allocScratch(T **p, int n)
{
    *p = nullptr;
    if (n <= 0) return true;
    *p = static_cast<T *>(std::malloc(sizeof(T) * static_cast<std::size_t>(n)));
    return *p != nullptr;
}

// The steps of the ready export up to the end of the model transfer. A
// failure leaves its error pending and ends the steps; false also tells of
// a definition file that could not be read, whose line is already printed.
bool readySteps(vrlLink *link, void *model)
{
    clinkutilsState *state = link->errorState;
    char msg[kVrlTextLen] = "";
    if (!tmdGetReady(msg, kVrlTextLen)) {
        raiseError(state, kVrlErrInit, "Can't initialize %s: %s", "TMD", msg);
        return false;
    }
    link->model = model;
    state->model = model;
    if (!tnvGetReady(msg, kVrlTextLen)) {
        raiseError(state, kVrlErrInit, "Can't initialize %s: %s", "TNV", msg);
        return false;
    }
    link->environment = tmdEnvironment(model);
    state->environment = link->environment;
    const double t0 = tnvTimeDiffStart(link->environment);

    if (!link->options) {
        if (!tcfGetReady(msg, kVrlTextLen) || !tcfCreate(&link->options, msg, kVrlTextLen)) {
            raiseError(state, kVrlErrInit, "Can't initialize %s: %s", "TCF", msg);
            return false;
        }
        // The definition file prints its own error line and is not pending.
        // An option object without definitions is not kept: the next ready
        // step on this handle reads the file again.
        if (optionInit(link->environment, link->options, kVrlDefinitionFile) != 0) {
            tcfFree(&link->options);
            link->options = nullptr;
            return false;
        }
    }

    if (tmdModelType(model) == 5 && tnvGetIntOpt(link->environment, "Integer1") != 0) {
        raiseError(state, kVrlErrCapability, "QUORM not supported with VORANO.");
        return false;
    }

    // A second ready step on a handle whose instance was never solved.
    releaseSolver(link);
    if (VR_new(&link->solver) != 0) {
        link->solver = nullptr;
        raiseError(state, kVrlErrInit, "Can't initialize %s: %s", "Vorano", "VR_new failed");
        return false;
    }
    char release[kVrlTextLen] = "";
    VR_get_release(kVrlTextLen - 1, release);
    printInfo(link->environment, "Pelmora Vorano Optimizer %s",
              std::strlen(release) > kReleaseSkip ? release + kReleaseSkip : "");

    if (VR_set_puts_callback(link->solver, vrlCallbackLog, link) != 0) {
        raiseError(state, kVrlErrSolver, "set puts callback");
        return false;
    }
    if (VR_set_newpt_callback(link->solver, vrlCallbackNewPoint, link) != 0) {
        raiseError(state, kVrlErrSolver, "set newpoint callback");
        return false;
    }
    if (VR_set_mip_node_callback(link->solver, vrlCallbackMipNode, link) != 0) {
        raiseError(state, kVrlErrSolver, "set mip node callback");
        return false;
    }
    if (vrlOptionRead(link) != 0 || vrlOptionApply(link) != 0) return false;

    if (tcfGetIntStr(link->options, "names") != 0 && tmdDictionary(model) != 0 && !link->dictionary) {
        if (!tlxGetReady(msg, kVrlTextLen)) {
            raiseError(state, kVrlErrInit, "Can't initialize %s: %s", "DICT", msg);
            return false;
        }
        link->dictionary = tmdDict(model);
    }
    if (vrlModelCreate(link) != 0) return false;
    link->setupTime = tnvTimeDiffStart(link->environment) - t0;
    return true;
}

}  // namespace

void vrlInitialize()
{
    tmdInitMutexes();
    tnvInitMutexes();
    tcfInitMutexes();
    tlxInitMutexes();
}

void vrlFinalize()
{
    tmdFiniMutexes();
    tnvFiniMutexes();
    tcfFiniMutexes();
    tlxFiniMutexes();
}

int vrlCreate(void **handle, char *msg)
{
    if (msg) msg[0] = '\0';
    *handle = nullptr;
    auto *link = static_cast<vrlLink *>(std::calloc(1, sizeof(vrlLink)));
    // Without memory for the record or its error state the host gets a
    // null handle: there is no record through which to report.
    if (!link) return 0;
    if (!clinkutilsCreate(&link->errorState)) {
        std::free(link);
        return 0;
    }
    *handle = link;
    return 0;
}

void vrlFree(void **handle)
{
    auto *link = static_cast<vrlLink *>(*handle);
    if (!link) return;
    if (link->model && link->options) tcfFree(&link->options);
    releaseSolver(link);
    freeScratch(link);
    clinkutilsFree(&link->errorState);
    std::free(link);
    *handle = nullptr;
}

int vrlReadyAPI(void *handle, void *model)
{
    auto *link = static_cast<vrlLink *>(handle);
    const bool ready = readySteps(link, model);
    // A failed ready step does not leave its solver instance behind: the
    // host calls the solve step only after a successful one.
    if (!ready) releaseSolver(link);
    const int failed = vrlExitStep(link->errorState);
    return ready ? failed : 1;
}

int vrlCallSolver(void *handle)
{
    auto *link = static_cast<vrlLink *>(handle);
    const double t0 = tnvTimeDiffStart(link->environment);
    const int n = tmdN(link->model);
    if (allocScratch(&link->scratchIndex, n) && allocScratch(&link->scratchFlags, n) &&
        allocScratch(&link->scratchValues, n)) {
        if (vrlSolve(link) == 0) {
            link->solveTime = tnvTimeDiffStart(link->environment) - t0;
            tmdSetHeadnTail(link->model, 4, link->solveTime);
            if (tcfGetIntStr(link->options, "output_time") != 0) vrlPrintTimes(link);
        }
    } else {
        raiseError(link->errorState, kVrlErrMemory, "Out of memory!");
    }
    releaseSolver(link);
    freeScratch(link);
    return vrlExitStep(link->errorState);
}
