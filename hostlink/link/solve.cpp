// Model transfer and solve. The transfer of the model's structure and the
// solve with its write-back are not built yet: the transfer only records
// whether the model has an objective, and the solve refuses with a
// capability error, so that the host sees no solution rather than a false
// one.
#include "link/errors.h"
#include "loaders/tmd.h"

int vrlModelCreate(vrlLink *link)
{
    const int type = tmdModelType(link->model);
    link->hasObjective = type != 5 && type != 8;
    return link->errorState->pendingKind;
}

int vrlSolve(vrlLink *link)
{
    raiseError(link->errorState, kVrlErrCapability, "Solving through the host link is not available yet");
    return link->errorState->pendingKind;
}

void vrlPrintTimes(const vrlLink *link)
{
    double total = link->solveTime + link->setupTime;
    if (total < 1e-6) total = 1e-6;
    const double other =
        link->solveTime - link->funcEvalTime - link->gradEvalTime - link->hessEvalTime - link->hessVecTime;
    void *env = link->environment;
    println(env, "solver time total       %10.3f seconds", total);
    println(env, "   input, setup         %10.3f =%5.1f%%", link->setupTime, 100.0 * link->setupTime / total);
    println(env, "   function evaluations %10.3f =%5.1f%%", link->funcEvalTime, 100.0 * link->funcEvalTime / total);
    println(env, "   gradient evaluations %10.3f =%5.1f%%", link->gradEvalTime, 100.0 * link->gradEvalTime / total);
    println(env, "   Hessian evaluations  %10.3f =%5.1f%%", link->hessEvalTime, 100.0 * link->hessEvalTime / total);
    println(env, "   Hessian-vector prods %10.3f =%5.1f%%", link->hessVecTime, 100.0 * link->hessVecTime / total);
    println(env, "   other VORANO library %10.3f =%5.1f%%", other, 100.0 * other / total);
    println(env, "%s", "");
}
