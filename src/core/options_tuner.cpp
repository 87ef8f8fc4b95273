/*
 * Turns a tuner option file into the tuner table, which holds the values to try for each option
 * and the number of combinations they span. vrnReadTunerFile opens the file, takes the instance
 * lock, snapshots the options and runs the shared option reader in tuner mode. Accepted lines
 * reach addLine, which checks the name against the lists here, converts the values and appends an
 * entry. The algorithm option is held back until finish, so that it becomes the last entry. The
 * snapshot then restores the options the reader changed along the way.
 */
#include "core/options_tuner.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "core/alloc.h"
#include "core/instance.h"
#include "core/options_copy.h"
#include "core/options_file.h"
#include "core/options_line.h"
#include "core/output.h"
#include "core/params.h"
#include "core/util_misc.h"

namespace {

// One inclusive range of integers shared by a list of option names. The names point to static
// arrays, so nothing here is owned.
struct TunerRange {
    int lo, hi;
    const char *const *names;
    int count;
};

// Options whose values must be listed in the file.
const char *const kListedOnly[] = {
    "findiff_numthreads", "findiff_relstepsize", "bar_initshifttol", "bar_directinterval", "bar_feasmodetol",
    "bar_initmu", "linesearch_maxtrials", "bar_maxcorrectors", "bar_maxcrossit", "bar_maxrefactor", "delta",
    "feastol", "feastol_abs", "linsolver_inexacttol", "linsolver_nodeamalg", "linsolver_maxitref", "restarts",
    "restarts_maxit", "cg_maxit", "cg_pmem", "cg_stoptol", "objrange", "bndrange", "opttol", "opttol_abs",
    "par_blasnumthreads", "par_lsnumthreads", "par_conicnumthreads", "par_concurrent_evals", "par_numthreads",
    "blas_numthreads", "linsolver_numthreads", "conic_numthreads", "concurrent_evals", "numthreads",
    "mip_numthreads", "linsolver_pivottol", "presolve_passes", "presolve_tol", "xtol", "mip_cutfactor",
    "mip_cutoff", "mip_heuristic_maxit", "mip_integer_tol", "mip_maxnodes", "mip_maxsolves", "bar_maxmu",
};

// The digits in these array names are the bounds given in kRanges: kRange01 is 0 to 1, kRange28 is
// 2 to 8 and kRange1100 is 1 to 100. To change an option's range, move its name to another list.
const char *const kRange01[] = {
    "findiff_terminate", "bar_mpec_heuristic", "bar_refinement", "act_lppresolve", "act_qppenalty",
    "bar_conic_enable", "convex", "linsolver_inexact", "cg_precond", "presolve", "scale", "mip_multistart",
    "mip_restart", "mip_liftproject", "mip_cutting_plane", "mip_gub_branch", "mip_heuristic_feaspump",
    "mip_heuristic_mpec", "mip_heuristic_misqp", "mip_heuristic_diving", "mip_heuristic_localsearch",
    "mip_implications", "mip_selectdir", "scale_vars",
};
const char *const kRange02[] = {
    "findiff_estnoise", "bar_switchobj", "act_parametric", "eval_cost", "honorbnds", "linsolver_ooc",
    "linsolver_scaling", "presolve_initpt", "soc", "mip_clique", "mip_gomory", "mip_cut_probing",
    "mip_cut_flowcover", "mip_knapsack", "mip_mir", "mip_zerohalf", "presolveop_redundant", "mip_cut_strategy",
    "bar_globalize",
};
const char *const kRange03[] = {
    "bar_feasible", "bar_relaxcons", "act_lpalg", "linesearch", "mip_heuristic_strategy", "mip_heuristic_lns",
    "presolveop_tighten",
};
const char *const kRange04[] = {"blasoption", "mip_heuristic", "mip_rounding", "ncvx_qcqp_init"};
const char *const kRange12[] = {
    "bar_penaltyrule", "initpt_strategy", "linsolver_ordering", "presolve_level", "mip_heuristic_terminate",
    "mip_method", "mip_pseudoinit", "bar_linsys_storage", "bfgs_scaling",
};
const char *const kRange13[] = {
    "bar_initpt", "bar_penaltycons", "bar_switchrule", "act_lppenalty", "act_lpsolver", "act_qpalg",
    "mip_branchrule", "mip_lpalg", "mip_selectrule", "bar_linsys",
};
const char *const kRange14[] = {"algorithm", "mip_rootalg"};
const char *const kRange15[] = {"cpuplatform", "mip_nodealg"};
const char *const kRange16[] = {"hessopt", "bar_murule"};
const char *const kRange28[] = {"linsolver"};
const char *const kRange1100[] = {"lmsize"};

// The count comes from sizeof, so `list` must be a true array and not a pointer. A name added to a
// list is then picked up without further changes.
#define VRN_RANGE(lo, hi, list) {lo, hi, list, static_cast<int>(sizeof list / sizeof list[0])}
const TunerRange kRanges[] = {
    VRN_RANGE(0, 1, kRange01),  VRN_RANGE(0, 2, kRange02),  VRN_RANGE(0, 3, kRange03),
    VRN_RANGE(0, 4, kRange04),  VRN_RANGE(1, 2, kRange12),  VRN_RANGE(1, 3, kRange13),
    VRN_RANGE(1, 4, kRange14),  VRN_RANGE(1, 5, kRange15),  VRN_RANGE(1, 6, kRange16),
    VRN_RANGE(2, 8, kRange28),  VRN_RANGE(1, 100, kRange1100),
};
#undef VRN_RANGE

// algorithmValues_ has five slots, so this limit must not grow without enlarging that array.
constexpr int kMaxAlgorithmValues = 5;

struct FileCloser {
    void operator()(FILE *f) const { std::fclose(f); }
};

}  // namespace

// The listed-only names are searched first, so a name placed in both groups would get code 1. On a
// 0 return *lo and *hi are left untouched.
int isValidTunerOption(VR_context * /*vc*/, const char *name, int *lo, int *hi)
{
    if (name == nullptr) return 0;
    for (const char *n : kListedOnly) {
        if (vrnEqualIgnoreCase(n, name)) {
            *lo = -1;
            *hi = -1;
            return 1;
        }
    }
    for (const TunerRange &r : kRanges) {
        for (int i = 0; i < r.count; ++i) {
            if (vrnEqualIgnoreCase(r.names[i], name)) {
                *lo = r.lo;
                *hi = r.hi;
                return 2;
            }
        }
    }
    return 0;
}

TunerState &vrnMakeTunerTable(VR_context *vc)
{
    if (vc->tuner_state == nullptr) {
        void *block = nullptr;
        vrn_malloc(vc, &block, static_cast<int64_t>(sizeof(TunerState)));
        vc->tuner_state = static_cast<TunerState *>(block);
    }
    return *vc->tuner_state;
}

VrnTunerFileReader::VrnTunerFileReader(VR_context *vc) : vc_(vc), hessoptAtOpen_(vc->opt.hessopt)
{
    // Only the counters are reset. Entries of an earlier file stay in memory until overwritten, so
    // slots from num_options on must not be read. Starting param_l1 at 1 gives the first entry a
    // stride of 1.
    TunerState &t = vrnMakeTunerTable(vc);
    t.num_options = 0;
    t.param_i1 = 0;
    t.param_i2 = 0;
    t.param_l1 = 1;
}

// Appends one entry whose stride is the product of the counts before it. Entries with 2, 3 and 4
// values get strides 1, 2 and 6, and leave param_l1 at 24. The checks come before the first write,
// so a refused entry leaves the table unchanged.
bool VrnTunerFileReader::addEntry(const char *name, int64_t kind, const double *values, int count)
{
    TunerState &t = *vc_->tuner_state;
    // After an overflow further entries are dropped silently, so the error is printed once.
    if (overflow_) return false;
    if (t.num_options >= VRN_TUNER_MAX_OPTIONS) {
        vrn_printf(vc_, "Vorano Tuner ignoring option '%s': too many tuning options.\n", name);
        return false;
    }
    if (count > VRN_TUNER_MAX_VALUES) count = VRN_TUNER_MAX_VALUES;
    int64_t combinations = 0;
    if (__builtin_mul_overflow(t.param_l1, static_cast<int64_t>(count), &combinations)) {
        // A wrapped count would make the tuner run a meaningless number of
        // combinations; the table is marked unusable instead.
        vrn_printf(vc_, "ERROR: The number of tuner option combinations exceeds LONG_MAX=%lld.\n",
                   static_cast<long long>(INT64_MAX));
        vrn_printf(vc_, "       Please decrease the number of options for tuning.\n");
        overflow_ = true;
        return false;
    }
    const int k = t.num_options;
    t.value_counts[k] = count;
    t.strides[k] = t.param_l1;
    t.kinds[k] = kind;
    // A name too long for the slot is cut, but it is always terminated.
    std::snprintf(t.names[k], VRN_TUNER_NAME_LEN, "%s", name);
    for (int v = 0; v < count; ++v) t.stats[k][v].value = values[v];
    t.param_l1 = combinations;
    t.num_options = k + 1;
    return true;
}

void VrnTunerFileReader::addLine(int count, const char *const *tokens, int kind)
{
    const char *name = tokens[0];
    // The tokenizer yields at most ten tokens, so a line carries at most nine values after the
    // name.
    const int n = count - 1;
    if (kind == VRN_KIND_STRING) {
        vrn_printf(vc_, "Character type option '%s' defined in Tuner options file will be ignored.\n", name);
        return;
    }
    int lo = -1, hi = -1;
    const int code = isValidTunerOption(vc_, name, &lo, &hi);
    const TunerState &t = *vc_->tuner_state;
    // For entries in the table the first line wins. A held algorithm line is not in the table yet,
    // so a second one passes this check and replaces the first.
    for (int k = 0; k < t.num_options; ++k) {
        if (!vrnEqualIgnoreCase(t.names[k], name)) continue;
        if (code != 0) {
            vrn_printf(vc_, "Tuning option '%s' has been set multiple times in the Tuner options file.\n", name);
            vrn_printf(vc_, "Only the first setting will be used.\n");
        }
        return;
    }
    if (code == 0) {
        vrn_printf(vc_, "Vorano Tuner ignoring option '%s', which is not a valid tuning option.\n", name);
        return;
    }
    if (n == 0 && code == 1) {
        vrn_printf(vc_, "Vorano Tuner ignoring option '%s', which has no tuning value settings.\n", name);
        return;
    }
    // The value remembered at construction is used because the reader stores each accepted line
    // into the options: a hessopt line earlier in the same file would otherwise change the
    // outcome.
    if (vrnEqualIgnoreCase(name, "lmsize") && hessoptAtOpen_ != 6) {
        vrn_printf(vc_, "Vorano Tuner ignoring option '%s', which is only valid for the LBFGS Hessian option.\n",
                   name);
        return;
    }
    double values[VRN_TUNER_MAX_VALUES];
    int numValues = 0;
    // Only options with a range get here without values. A bare "linesearch" line yields 0, 1, 2
    // and 3; a wide range such as 1 to 100 is cut if the array fills first.
    if (n == 0) {
        for (int v = lo; v <= hi && numValues < VRN_TUNER_MAX_VALUES; ++v) values[numValues++] = v;
    } else {
        // A keyword reads as 0: only the first value was checked by the
        // interpreter.
        for (int i = 1; i <= n && numValues < VRN_TUNER_MAX_VALUES; ++i)
            values[numValues++] = std::strtod(tokens[i], nullptr);
    }
    if (vrnEqualIgnoreCase(name, "algorithm")) {
        // Held back and appended after the last line; a later line replaces it.
        if (numValues > kMaxAlgorithmValues) {
            vrn_printf(vc_, "Vorano Tuner using only the first %d values of option '%s'.\n", kMaxAlgorithmValues,
                       name);
            numValues = kMaxAlgorithmValues;
        }
        algorithmHeld_ = true;
        algorithmCount_ = numValues;
        for (int i = 0; i < numValues; ++i) algorithmValues_[i] = values[i];
        return;
    }
    // param_i1 keeps the largest value count among the entries added here. A refused entry does
    // not count, and neither does algorithm, which returned above.
    if (addEntry(name, kind == VRN_KIND_FLOAT ? 2 : 1, values, numValues)) {
        TunerState &ts = *vc_->tuner_state;
        if (numValues > ts.param_i1) ts.param_i1 = numValues;
    }
}

// Being appended last, algorithm gets the product of all other counts as its stride: after options
// with 2 and 3 values it is 6. The -1 has to be written after that append, which may itself be the
// one that overflows.
void VrnTunerFileReader::finish()
{
    TunerState &t = *vc_->tuner_state;
    if (algorithmHeld_ && addEntry("algorithm", 1, algorithmValues_, algorithmCount_)) t.param_i2 = 1;
    if (overflow_) t.param_l1 = -1;
}

int vrnReadTunerFile(VR_context *vc, const char *path)
{
    // Opening comes before any change to the instance, so a failed open keeps the previous tuner
    // table.
    std::unique_ptr<FILE, FileCloser> file(vrnOpenRegularFile(path));
    if (!file) {
        vrn_printf(vc, "WARNING: Vorano could not open file '%s' for input.\n", path ? path : "");
        return VR_RC_OPEN_FILE_ERR;
    }
    VrnLock lock(vc);
    int rc = 0;
    {
        // The interpreter stores each accepted line's first value; the
        // snapshot (which owns copies of the texts) puts every option back
        // afterwards, on every path.
        VrnOptionSnapshot snapshot(vc);
        try {
            rc = vrnReadOptionStreamLocked(vc, file.get(), VRN_MODE_TUNER_FILE, nullptr);
        } catch (...) {
            // The options go back before the exception leaves this function, while the lock is
            // still held.
            snapshot.restore(vc);
            throw;
        }
        snapshot.restore(vc);
    }
    // This has to follow the restore, which would otherwise undo it. A file name that was already
    // set is kept.
    if (vc->opt.tuner_optionsfile == nullptr)
        setStrParamValue(vc, &vc->opt, getParamSpecsFromAPIId(nullptr, VR_PARAM_TUNER_OPTIONSFILE), path);
    vc->tuner_file_loaded = 1;
    // The combination overflow keeps its own code, while every other negative result is reported
    // as a bad parameter input.
    if (rc == VR_RC_TUNER_COMBINATIONS) return VR_RC_TUNER_COMBINATIONS;
    return rc < 0 ? VR_RC_BAD_PARAMINPUT : 0;
}
