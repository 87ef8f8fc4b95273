/*
 * Moves option values between instances and in and out of saved blocks. One path passes
 * non-default options from a parent to a child through the public setters, in the order of fixed
 * name lists, so that each store has its usual side effects. The other path saves and restores a
 * whole option block directly, without setters. There the string options decide the design: each
 * block owns its texts, so they are duplicated or handed over, never shared, and the steps are
 * ordered so that a failed allocation leaks nothing and frees nothing twice.
 */
#include "core/options_copy.h"

#include <cstring>

#include "core/alloc.h"
#include "core/context.h"
#include "core/options_values.h"

namespace {

// Copy order matters: outdir and outname come before outlev and outmode,
// whose setters open the log file, so that a child's log opens in the place
// it inherits.
const char *const kGeneralList[] = {
    "algorithm", "ma_terminate", "bar_directinterval", "bar_feasible", "bar_feasmodetol", "bar_initmu",
    "bar_initpi_mpec", "bar_initpt", "linesearch_maxtrials", "bar_maxrefactor", "bar_murule",
    "bar_penaltycons", "bar_penaltyrule", "bar_switchrule", "bar_switchobj", "act_parametric",
    "act_lpdumpmps", "act_lpalg", "act_lppresolve", "act_lppenalty", "act_qppenalty", "bar_conic_enable",
    "convex", "cpuplatform", "out_hints", "eval_cost", "eval_fcga", "strat_warm_start", "blasoption",
    "blasoptionlib", "cplexlibname", "xpresslibname", "debug", "delta", "feastol", "feastol_abs", "gradopt",
    "hessian_no_f", "honorbnds", "infeastol", "infeastol_iters", "initpt_strategy", "linsolver",
    "linsolver_inexact", "linsolver_inexacttol", "linsolver_ooc", "linsolver_maxitref", "linsolver_ordering",
    "linsolver_scaling", "linsolver_nodeamalg", "lmsize", "restarts", "restarts_maxit", "act_lpsolver",
    "act_qpalg", "ma_maxtime_cpu", "ma_maxtime_real", "cg_maxit", "findiff_estnoise", "findiff_numthreads",
    "findiff_terminate", "bar_mpec_heuristic", "bar_maxcorrectors", "bar_maxcrossit", "maxfevals", "maxit",
    "maxtime_cpu", "maxtime_real", "ms_enable", "ms_maxbndrange", "ms_startptrange", "ms_seed",
    "ms_maxsolves", "ms_maxtime_cpu", "ms_maxtime_real", "ms_num_to_save", "ms_savetol", "ms_terminate",
    "ms_deterministic", "ms_outsub", "ms_initpt_cluster", "newpoint", "initpenalty", "act_lpfeastol",
    "cg_stoptol", "bar_slackboundpush", "objrange", "bndrange", "findiff_relstepsize", "bar_initshifttol",
    "opttol", "opttol_abs", "outappend", "outdir", "outname", "out_csvname", "out_jsonname",
    "debugoptionsname", "outlev", "outmode", "linsolver_pivottol", "cg_precond", "cg_pmem",
    "presolveop_redundant", "presolveop_tighten", "presolveop_substitution", "presolveop_substitution_tol",
    "presolveop_substitution_zero_tol", "presolveop_bigm", "presolveop_varbnd_rel_min_change",
    "presolveop_varbnd_abs_max_val", "presolveop_varbnd_drop_redundant", "presolve", "presolve_dbg",
    "presolve_initpt", "presolve_level", "presolve_passes", "presolve_tol", "derivcheck",
    "derivcheck_terminate", "derivcheck_type", "derivcheck_tol", "fstopval", "ftol", "ftol_iters",
    "datacheck", "out_csvinfo", "out_jsoninfo", "bar_watchdog", "scale", "simplex_maxit", "soc", "tuner",
    "tuner_maxtime_cpu", "tuner_maxtime_real", "tuner_outsub", "tuner_terminate", "bar_refinement",
    "bar_relaxcons", "xtol", "xtol_iters", "linesearch", "bar_linsys", "bar_linsys_storage", "bfgs_scaling",
    "ncvx_qcqp_init", "scale_vars", "bar_maxmu", "bar_globalize",
};

// Kept apart from the general list so that it can be copied alone; copyNondefaultOptions also
// copies it, as its last step.
const char *const kMipList[] = {
    "mip_method", "mip_rootalg", "mip_lpalg", "mip_nodealg", "mip_heuristic_maxit", "mip_heuristic_terminate",
    "mip_heuristic_strategy", "mip_heuristic_feaspump", "mip_heuristic_mpec", "mip_heuristic_misqp",
    "mip_heuristic_diving", "mip_heuristic_lns", "mip_heuristic_localsearch", "mip_branchrule",
    "mip_selectrule", "mip_selectdir", "mip_rounding", "mip_maxnodes", "mip_maxsolves", "mip_outlevel",
    "mip_outinterval", "mip_outsub", "mip_debug", "mip_implications", "mip_gub_branch", "mip_knapsack",
    "mip_zerohalf", "mip_mir", "mip_clique", "mip_multistart", "mip_restart", "mip_liftproject", "mip_gomory",
    "mip_cut_probing", "mip_cut_flowcover", "mip_cut_strategy", "mip_cutting_plane", "mip_cutfactor",
    "mip_cutoff", "mip_terminate", "mip_strong_maxit", "mip_strong_candlim", "mip_strong_level",
    "mip_pseudoinit", "mip_intvar_strategy", "mip_relaxable", "mip_maxtime_cpu", "mip_maxtime_real",
    "mip_integer_tol", "mip_opt_gap_abs", "mip_opt_gap_rel",
};

// These options are not part of copyNondefaultOptions. A caller that wants the child to inherit
// the thread settings must call copyNondefaultParallelOptions as well.
const char *const kParallelList[] = {
    "concurrent_evals", "numthreads", "blas_numthreads", "linsolver_numthreads", "conic_numthreads",
    "ms_numthreads", "mip_numthreads",
};

// The counts follow from the lists, so adding a name also resizes the arrays of CopyLists and the
// loops that fill them.
constexpr int kGeneralCount = sizeof kGeneralList / sizeof kGeneralList[0];
constexpr int kMipCount = sizeof kMipList / sizeof kMipList[0];
constexpr int kParallelCount = sizeof kParallelList / sizeof kParallelList[0];

// Each array keeps the order of its name list, because the copy order carries over from names to
// identifiers.
struct CopyLists {
    int general[kGeneralCount];
    int mip[kMipCount];
    int parallel[kParallelCount];
};

// The identifiers of the three lists, resolved from the names once. Every
// name is an option of the table (checked by the tests); an unresolved one
// would become 0, which no option has, and be skipped.
const CopyLists &copyLists()
{
    // A function-local static is initialised once even when several threads arrive together, so
    // the lists can be read without a lock afterwards.
    static const CopyLists lists = [] {
        CopyLists l{};
        auto fill = [](int *dst, const char *const *names, int n) {
            for (int i = 0; i < n; ++i) {
                const ParamSpec *p = getParamSpecsFromNameBinSearch(nullptr, names[i]);
                dst[i] = p ? p->id : 0;
            }
        };
        fill(l.general, kGeneralList, kGeneralCount);
        fill(l.mip, kMipList, kMipCount);
        fill(l.parallel, kParallelList, kParallelCount);
        return l;
    }();
    return lists;
}

// Gives the address of the text pointer and not the text, so that callers can read, replace, clear
// or free it in the given block.
char **textSlot(VrnParams *block, const ParamSpec *spec) { return getStrParamPtr(block, spec); }

}  // namespace

// The block may be a saved one and need not be vc->opt. The instance is still needed, as it is
// passed along to find the integer and float defaults and to store the text; an enumeration
// default comes from the table entry alone.
void resetParamToDefault(VR_context *vc, VrnParams *block, const ParamSpec *spec)
{
    switch (spec->type) {
    case VRN_PT_INT: *getIntParamPtr(block, spec) = getIntParamDefaultValue(vc, spec); break;
    case VRN_PT_DBL: *getDblParamPtr(block, spec) = getDblParamDefaultValue(vc, spec); break;
    case VRN_PT_ENUM: *getIntParamPtr(block, spec) = getEnumParamDefaultValue(spec); break;
    case VRN_PT_STR: setStrParamValue(vc, block, spec, spec->strDefault); break;
    default: break;
    }
}

// The returned array is static and must not be freed or changed. An unknown list number gives null
// and a count of 0, which copyGivenNonDefaultOptions accepts and treats as nothing to do. count
// must not be null.
const int *getOptionCopyList(int which, int *count)
{
    const CopyLists &l = copyLists();
    switch (which) {
    case 0: *count = kGeneralCount; return l.general;
    case 1: *count = kMipCount; return l.mip;
    case 2: *count = kParallelCount; return l.parallel;
    default: *count = 0; return nullptr;
    }
}

// Options that are at their default in src are not written, so a value already set in dst survives
// there; dst matches src only if it started from the same defaults. The result is 0 even when some
// stores were refused.
int copyGivenNonDefaultOptions(VR_context *src, VR_context *dst, int count, const int *ids)
{
    if (src == nullptr || dst == nullptr || ids == nullptr) return 0;
    for (int i = 0; i < count; ++i) {
        const ParamSpec *spec = getParamSpecsFromAPIId(dst, ids[i]);
        if (spec == nullptr) continue;
        // The difference is judged against the defaults of src, not against what dst holds now.
        if (!vrnOptionDiffersFromDefault(src, &src->opt, spec)) continue;
        int rc = 0;
        switch (spec->type) {
        case VRN_PT_INT:
        case VRN_PT_ENUM: rc = VRN_set_int_param(dst, spec->id, *getIntParamPtr(&src->opt, spec)); break;
        case VRN_PT_DBL: rc = VRN_set_double_param(dst, spec->id, *getDblParamPtr(&src->opt, spec)); break;
        case VRN_PT_STR: {
            const char *text = *textSlot(&src->opt, spec);
            // A null text is not passed on, so dst keeps whatever text it has for that option.
            if (text != nullptr) rc = VRN_set_char_param(dst, spec->id, text);
            break;
        }
        default: break;
        }
        // Refused stores are skipped, but a child that silently misses an
        // option because memory ran out would solve a different problem.
        if (rc == -503) return -503;
    }
    return 0;
}

int copyNondefaultMipOptions(VR_context *src, VR_context *dst)
{
    int n = 0;
    const int *ids = getOptionCopyList(1, &n);
    return copyGivenNonDefaultOptions(src, dst, n, ids);
}

int copyNondefaultParallelOptions(VR_context *src, VR_context *dst)
{
    int n = 0;
    const int *ids = getOptionCopyList(2, &n);
    return copyGivenNonDefaultOptions(src, dst, n, ids);
}

int copyNondefaultOptions(VR_context *src, VR_context *dst)
{
    int n = 0;
    const int *ids = getOptionCopyList(0, &n);
    // Only the out-of-memory code can come back here besides 0. Stopping at once keeps the caller
    // from running a child that has just part of the options.
    if (copyGivenNonDefaultOptions(src, dst, n, ids) == -503) return -503;
    // The child inherits the Hessian choice the parent's solve resolved, not
    // the parent's own setting, which may still be auto.
    const ParamSpec *hess = getParamSpecsFromAPIId(nullptr, VR_PARAM_HESSOPT);
    // hessopt is not in the general list, so this is the only place where it is passed on. If the
    // parent was on auto and its solve settled on 6 (LBFGS), the child is given 6.
    if (src->hessopt_used != getEnumParamDefaultValue(hess)) VRN_set_int_param(dst, VR_PARAM_HESSOPT, src->hessopt_used);
    return copyNondefaultMipOptions(src, dst);
}

// Expects a block that owns no texts yet: the copy below overwrites its pointers without freeing
// them. The texts belong to the block afterwards and are released with freeStoredOptions.
void storeOptions(VR_context *vc, VrnParams **block)
{
    if (block == nullptr || *block == nullptr) return;
    VrnParams *dst = *block;
    // This copies the text pointers too, so for a moment both blocks point at the texts of vc.
    std::memcpy(dst, &vc->opt, sizeof(VrnParams));
    const ParamSpec *table = getVoranoParamSpecifications();
    const int n = getNbParamSpecs();
    // All borrowed pointers are cleared before the first duplication. If one vrn_strdup throws
    // halfway, the block then holds only its own copies and nulls, and freeing it cannot touch the
    // texts of vc. Merging the two loops would break this.
    for (int i = 0; i < n; ++i)
        if (table[i].type == VRN_PT_STR) *textSlot(dst, &table[i]) = nullptr;
    for (int i = 0; i < n; ++i) {
        if (table[i].type != VRN_PT_STR) continue;
        const char *text = *textSlot(&vc->opt, &table[i]);
        *textSlot(dst, &table[i]) = vrn_strdup(vc, text);
    }
}

// The reverse of storeOptions: the block's values go into vc->opt, and the block keeps its own
// texts, so it can be used again. Values are written directly, so no log is opened and no
// directory is checked.
void copyOptions(VR_context *vc, VrnParams **block)
{
    if (block == nullptr || *block == nullptr) return;
    const ParamSpec *table = getVoranoParamSpecifications();
    const int n = getNbParamSpecs();
    // Fresh copies first, so that a failed allocation changes nothing.
    VrnParams copies{};
    // Duplicating is the only step here that can throw, and vc->opt has not been touched yet. On
    // failure the copies made so far are freed and the exception goes on to the caller.
    try {
        for (int i = 0; i < n; ++i)
            if (table[i].type == VRN_PT_STR)
                *textSlot(&copies, &table[i]) = vrn_strdup(vc, *textSlot(*block, &table[i]));
    } catch (...) {
        freeStoredOptions(&copies);
        throw;
    }
    for (int i = 0; i < n; ++i) {
        const ParamSpec *spec = &table[i];
        // Numbers are copied one table entry at a time, so fields of VrnParams that are not in the
        // table keep the value they have in vc.
        if (spec->type == VRN_PT_STR) continue;
        // Integers and enumerations both take an int32 slot, and only floats take a double; a
        // wrong size would overwrite the neighbouring option.
        const size_t size = spec->type == VRN_PT_DBL ? sizeof(double) : sizeof(int32_t);
        std::memcpy(reinterpret_cast<char *>(&vc->opt) + spec->offset,
                    reinterpret_cast<const char *>(*block) + spec->offset, size);
    }
    for (int i = 0; i < n; ++i) {
        if (table[i].type != VRN_PT_STR) continue;
        char **slot = textSlot(&vc->opt, &table[i]);
        // The old text is released before its pointer is replaced. The new one is handed over from
        // copies, which is why copies is not freed on this path.
        vrn_free_char(slot);
        *slot = *textSlot(&copies, &table[i]);
    }
}

// Releases the texts only; the block itself belongs to the caller. It must not be used on a block
// whose pointers are borrowed from another one.
void freeStoredOptions(VrnParams *block)
{
    if (block == nullptr) return;
    const ParamSpec *table = getVoranoParamSpecifications();
    const int n = getNbParamSpecs();
    for (int i = 0; i < n; ++i)
        if (table[i].type == VRN_PT_STR) vrn_free_char(textSlot(block, &table[i]));
}

VrnOptionSnapshot::VrnOptionSnapshot(VR_context *vc)
{
    // storeOptions takes the address of a block pointer, so a local pointer to the member is
    // enough and nothing is allocated for the block itself.
    VrnParams *p = &block_;
    try {
        storeOptions(vc, &p);
    } catch (...) {
        // A constructor that throws never gets its destructor run, so the texts already copied
        // have to be freed here.
        freeStoredOptions(&block_);
        throw;
    }
}

// Frees the saved texts if restore was not called; after a restore the text slots are null, as
// their texts now belong to the instance.
VrnOptionSnapshot::~VrnOptionSnapshot() { freeStoredOptions(&block_); }

// Puts the saved values back without allocating, so it cannot fail for lack of memory. The texts
// are moved out of the snapshot, so it is good for one restore: a second one would set the string
// options to null.
void VrnOptionSnapshot::restore(VR_context *vc)
{
    const ParamSpec *table = getVoranoParamSpecifications();
    const int n = getNbParamSpecs();
    for (int i = 0; i < n; ++i) {
        const ParamSpec *spec = &table[i];
        if (spec->type == VRN_PT_STR) {
            char **slot = textSlot(&vc->opt, spec);
            char **mine = textSlot(&block_, spec);
            // The text the instance holds now is freed first, as the next assignment drops the
            // last pointer to it. Clearing the snapshot's pointer afterwards keeps the destructor
            // from freeing a text that vc now owns.
            vrn_free_char(slot);
            *slot = *mine;
            *mine = nullptr;
            continue;
        }
        const size_t size = spec->type == VRN_PT_DBL ? sizeof(double) : sizeof(int32_t);
        // As in copyOptions, only the fields named by the table are written back, although the
        // snapshot holds the whole block.
        std::memcpy(reinterpret_cast<char *>(&vc->opt) + spec->offset,
                    reinterpret_cast<const char *>(&block_) + spec->offset, size);
    }
}
