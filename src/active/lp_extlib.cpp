/*
 * Holds what the run-time loaded LP libraries share: opening a library, looking up its entry
 * points, the scratch arrays, failure reporting, column deletion and release. Binding calls
 * lpOpenLibrary and then lpLookupEntries, both of which unwind on failure, whereas lpSetupFailed
 * records the error and gives the caller -1 to return. The lengths in lp_ext_len and the shape in
 * lp_ext_shape have to change together with the arrays and the loaded problem they describe.
 */
#include "active/lp_extlib.h"

#include <dlfcn.h>

#include <algorithm>
#include <string>
#include <vector>

#include "active/active_work.h"
#include "active/lp_cplex.h"
#include "active/lp_dump.h"
#include "active/lp_xpress.h"
#include "core/alloc.h"
#include "core/context.h"
#include "core/output.h"
#include "linalg/clp_layer.h"

// Tries the user's library, then the defaults in order, and returns the first handle. On failure
// the message carries the error of the user's library if one was named, otherwise that of the last
// default.
void *lpOpenLibrary(VR_context *vc, const char *optionName, const char *const *defaults, int numDefaults,
                    const char *label)
{
    std::string tried, optionError;
    if (optionName != nullptr) {
        void *library = dlopen(optionName, RTLD_LAZY);
        if (library != nullptr) return library;
        // The text is copied at once, because the next dlopen may overwrite it.
        const char *why = dlerror();
        optionError = why != nullptr ? why : "";
        tried = optionName;
    }
    std::string lastError;
    for (int i = 0; i < numDefaults; ++i) {
        void *library = dlopen(defaults[i], RTLD_LAZY);
        if (library != nullptr) return library;
        const char *why = dlerror();
        lastError = why != nullptr ? why : "";
        tried += (tried.empty() ? "" : ", ") + std::string(defaults[i]);
    }
    vrn_printf(vc, "\n");
    if (optionName != nullptr)
        vrn_printf(vc, "ERROR: Failed to load %s library '%s', error '%s'.\n", label, optionName, optionError.c_str());
    else
        vrn_printf(vc, "ERROR: Failed to load %s library, error '%s'.\n", label, lastError.c_str());
    vrn_printf(vc, "       Tried %s\n", tried.c_str());
    vrn_unwind(vc, VR_RC_LP_SOLVER_ERR);
}

// Fills slots one by one and unwinds at the first missing name, so the caller should pass a
// temporary array, as cplex_bind_check does, and commit it afterwards.
void lpLookupEntries(VR_context *vc, void *library, const char *const *names, int count, void **slots)
{
    for (int i = 0; i < count; ++i) {
        dlerror();  // clear any earlier text: only this lookup's counts
        void *entry = dlsym(library, names[i]);
        const char *why = dlerror();
        // A null address without an error text also counts as missing, since it could not be
        // called; the name is then printed instead.
        if (why != nullptr || entry == nullptr) {
            vrn_printf(vc, "%s\n", why != nullptr ? why : names[i]);
            vrn_unwind(vc, VR_RC_LP_SOLVER_ERR);
        }
        slots[i] = entry;
    }
}

// Makes room for max(cols, rows) indices, rows senses and n bound kinds. The arrays only grow, and
// a length of at least 1 gives an empty LP an array too. Callers fill them anew, so old contents
// do not matter.
void lpExtArrays(VR_context *vc, int64_t cols, int64_t rows, int64_t n)
{
    const int64_t indexLen = std::max<int64_t>(1, std::max(cols, rows));
    if (vc->lp_ext_index == nullptr || vc->lp_ext_len[0] < indexLen) {
        vrn_malloc_int(vc, &vc->lp_ext_index, indexLen);
        vc->lp_ext_len[0] = indexLen;
    }
    if (vc->lp_ext_rowsense == nullptr || vc->lp_ext_len[1] < std::max<int64_t>(1, rows)) {
        vrn_malloc_char(vc, &vc->lp_ext_rowsense, std::max<int64_t>(1, rows));
        vc->lp_ext_len[1] = std::max<int64_t>(1, rows);
    }
    if (vc->lp_ext_bndtype == nullptr || vc->lp_ext_len[2] < std::max<int64_t>(1, n)) {
        vrn_malloc_char(vc, &vc->lp_ext_bndtype, std::max<int64_t>(1, n));
        vc->lp_ext_len[2] = std::max<int64_t>(1, n);
    }
}

bool lpReportCalls(const VR_context *vc) { return vc->opt.debug == 1 && vc->opt.outlev > 0; }

int lpSetupFailed(VR_context *vc)
{
    vc->s.return_code = VR_RC_LP_SOLVER_ERR;
    vc->s.eval_state = VRN_STATE_DONE;
    return -1;
}

// Problems go before the environment or library they live in. The entry points stay bound, and
// pointers, lengths and shape are reset, so a later call finds nothing left to release.
void lpOutsideRelease(VR_context *vc)
{
    const CplexFunctions cpx = cplexFunctions(vc);
    if (cpx.CPXLopenCPLEX != nullptr) {
        if (vc->cplex_prob != nullptr) cpx.CPXLfreeprob(vc->cplex_env, &vc->cplex_prob);
        if (vc->cplex_prob2 != nullptr) cpx.CPXLfreeprob(vc->cplex_env2, &vc->cplex_prob2);
        if (vc->cplex_env != nullptr) cpx.CPXLcloseCPLEX(&vc->cplex_env);
        if (vc->cplex_env2 != nullptr) cpx.CPXLcloseCPLEX(&vc->cplex_env2);
    }
    vc->cplex_prob = vc->cplex_prob2 = nullptr;
    vc->cplex_env = vc->cplex_env2 = nullptr;
    const XpressFunctions xp = xpressFunctions(vc);
    // Only a bound library can have created anything, and XPRSfree is called only when the
    // instance has initialised the library.
    if (xp.XPRSinit != nullptr) {
        if (vc->xpress_prob != nullptr) xp.XPRSdestroyprob(vc->xpress_prob);
        if (vc->xpress_prob2 != nullptr) xp.XPRSdestroyprob(vc->xpress_prob2);
        if (vc->xpress_initialised) xp.XPRSfree();
    }
    // XPRSdestroyprob gets the pointer by value and cannot clear it, so that is done here.
    vc->xpress_prob = vc->xpress_prob2 = nullptr;
    vc->xpress_initialised = 0;
    vrn_free_int(&vc->lp_ext_index);
    vrn_free_char(&vc->lp_ext_rowsense);
    vrn_free_char(&vc->lp_ext_bndtype);
    vc->lp_ext_len[0] = vc->lp_ext_len[1] = vc->lp_ext_len[2] = 0;
    vc->lp_ext_shape[0] = vc->lp_ext_shape[1] = 0;
    lpDumpForgetNames(vc);
    // The Clp models go with the active-set work; a warm copy holds one
    // without that work.
    vrnclp::Clp_deleteModel(vc->clp_model);
    vrnclp::Clp_deleteModel(vc->clp_model2);
    vc->clp_model = vc->clp_model2 = nullptr;
}

// Removes columns from the loaded problem so that it need not be loaded again. Indices refer to
// the layout before the deletion and lie below colsBefore. Any act_lpsolver other than CPLEX takes
// the XPRESS branch.
int lpOutsideDeleteColumns(VR_context *vc, const int32_t *ascending, int32_t count, int32_t colsBefore)
{
    const bool cplex = vc->opt.act_lpsolver == VR_ACT_LPSOLVER_CPLEX;
    const char *library = cplex ? "CPLEX" : "XPRESS";
    const bool hasProblem = cplex ? vc->cplex_prob != nullptr : vc->xpress_prob != nullptr;
    if (!hasProblem) {
        if (vc->opt.outlev > 0) std::fprintf(stderr, "Failed to create %s model.\n", library);
        return lpSetupFailed(vc);
    }
    int rc;
    if (cplex) {
        int32_t *mask = nullptr;
        vrn_malloc_int(vc, &mask, std::max(1, colsBefore));  // cleared
        // CPLEX wants a flag per column where XPRESS takes the list itself: {2, 5} of 7 columns
        // becomes 0 0 1 0 0 1 0. CPLEX also writes new positions into the array, hence a temporary
        // one.
        for (int32_t k = 0; k < count; ++k) mask[ascending[k]] = 1;
        rc = cplexFunctions(vc).CPXLdelsetcols(vc->cplex_env, vc->cplex_prob, mask);
        vrn_free_int(&mask);
    } else {
        rc = xpressFunctions(vc).XPRSdelcols(vc->xpress_prob, count, ascending);
    }
    if (rc == 0) {
        // Keeps the recorded shape in step, so the driver can still update in part: 12 columns
        // less 3 give 9. A shape that did not match before is left alone, and the driver then
        // loads in full.
        if (vc->lp_ext_shape[0] == colsBefore) vc->lp_ext_shape[0] = colsBefore - count;
        return 0;
    }
    if (lpReportCalls(vc)) std::fprintf(stderr, "Failed to delete columns in %s model.\n", library);
    return lpSetupFailed(vc);
}

// The old layout is n step columns, two blocks of nE elastic columns for the equalities, then one
// column per inequality row. With n = 4, nE = 2, 3 inequality rows, and rows 0 and 3 without
// elastic columns, columns 4, 6 and 9 of 11 go.
int lpOutsideDeleteLinearElastic(VR_context *vc)
{
    const ActiveWork *w = activeWork(vc);
    const int32_t n = vc->pre_num_vars, m = vc->act_num_rows, nE = vc->pre_num_eq_cons;
    const int32_t *first = w->lpElastic;  // of the new layout: -1 for a row without elastic columns
    std::vector<int32_t> gone;
    for (int32_t i = 0; i < nE; ++i)
        if (first[i] < 0) gone.push_back(n + i);
    // A loop of its own keeps the list ascending; adding both columns of an equality at once would
    // give 4, 6, 5, 7 for two equalities after 4 step columns.
    for (int32_t i = 0; i < nE; ++i)
        if (first[i] < 0) gone.push_back(n + nE + i);
    for (int32_t i = nE; i < m; ++i)
        if (first[i] < 0) gone.push_back(n + 2 * nE + (i - nE));
    return lpOutsideDeleteColumns(vc, gone.data(), static_cast<int32_t>(gone.size()),
                                  n + 2 * nE + asWork(vc).shape.ineqRows);
}
