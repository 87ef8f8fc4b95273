// A double of the solver's solve entry, for runs of the stand-in driver
// that must reach return codes a small model cannot. The driver loads it
// into the global scope before the plug-in (--preload), so the plug-in's
// calls of these public entries arrive here; each runs the solver's own
// entry and then answers what the environment asks for:
//   VR_DOUBLE_SOLVE_CODE         the code of the outermost VR_solve
//   VR_DOUBLE_INCUMBENT          the answer of VR_get_mip_incumbent_x
//   VR_DOUBLE_RELAXATION_BOUND   the bound of VR_get_mip_relaxation_bnd
//                                ("max", "-max", "nan" or a number)
// Unset variables leave the solver's own answers.
#include <atomic>
#include <cfloat>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dlfcn.h>

#include "vorano.h"

#define DOUBLE_EXPORT __attribute__((visibility("default")))

namespace {

template <class F>
F real(const char *name)
{
    void *lib = dlopen(VORANO_LIBRARY, RTLD_LAZY | RTLD_NOLOAD);
    void *sym = lib ? dlsym(lib, name) : nullptr;
    if (!sym) {
        std::fprintf(stderr, "solve double: no %s in %s\n", name, VORANO_LIBRARY);
        std::abort();
    }
    return reinterpret_cast<F>(sym);
}

// The solver solves its subproblems through the same public entry; only
// the plug-in's own call gets the code asked for.
std::atomic<bool> gOuterSolve{false};

}  // namespace

extern "C" DOUBLE_EXPORT int VR_solve(VR_context *vc)
{
    static auto solve = real<int (*)(VR_context *)>("VR_solve");
    bool outer = false;
    if (!gOuterSolve.compare_exchange_strong(outer, true)) return solve(vc);
    const int rc = solve(vc);
    gOuterSolve = false;
    const char *code = std::getenv("VR_DOUBLE_SOLVE_CODE");
    return code ? std::atoi(code) : rc;
}

extern "C" DOUBLE_EXPORT int VR_get_mip_incumbent_x(VR_context *vc, double *x)
{
    static auto get = real<int (*)(VR_context *, double *)>("VR_get_mip_incumbent_x");
    const int rc = get(vc, x);
    const char *answer = std::getenv("VR_DOUBLE_INCUMBENT");
    return answer ? std::atoi(answer) : rc;
}

extern "C" DOUBLE_EXPORT int VR_get_mip_relaxation_bnd(VR_context *vc, double *bound)
{
    static auto get = real<int (*)(VR_context *, double *)>("VR_get_mip_relaxation_bnd");
    const int rc = get(vc, bound);
    if (const char *b = std::getenv("VR_DOUBLE_RELAXATION_BOUND")) {
        if (!std::strcmp(b, "max"))
            *bound = DBL_MAX;
        else if (!std::strcmp(b, "-max"))
            *bound = -DBL_MAX;
        else if (!std::strcmp(b, "nan"))
            *bound = NAN;
        else
            *bound = std::strtod(b, nullptr);
    }
    return rc;
}
