// The tuner's option table: the built-in sets, the combination count, the
// enumeration and the options of one combination.
#include <algorithm>
#include <cfloat>
#include <climits>
#include <cstdio>
#include <cstring>
#include <new>

#include "core/options_line.h"
#include "core/options_tuner.h"
#include "core/options_copy.h"
#include "core/alloc.h"
#include "core/output.h"
#include "core/timers.h"
#include "solve/tuner.h"
#include "vorano.h"

namespace {

// Appends one option with its values; the caller's table never overflows
// (at most 10 entries of at most 4 values).
void append(TunerState &t, const char *name, int64_t kind, std::initializer_list<double> values)
{
    // The entry index is also the option's digit position in a combination number.
    const int k = t.num_options;
    const auto count = static_cast<int64_t>(values.size());
    t.value_counts[k] = count;
    // The stride is the product of the counts already in the table, so param_l1 must be 1 before
    // the first call. Counts 2, 4 and 4 get strides 1, 2 and 8, and param_l1 ends as 32
    // combinations.
    t.strides[k] = t.param_l1;
    t.kinds[k] = kind;
    std::snprintf(t.names[k], VRN_TUNER_NAME_LEN, "%s", name);
    int v = 0;
    for (double value : values) t.stats[k][v++].value = value;
    t.param_l1 *= count;
    t.num_options = k + 1;
}

// The kind picks the setter in tunerSetSubproblemOptions: 2 goes through the double setter, other
// kinds are cast to int.
constexpr int64_t kInt = 1;
constexpr int64_t kFloat = 2;

// The step size is worth tuning only when gradients come from differences and the user left the
// step at 0.
bool finiteDifferences(const VrnParams &o)
{
    return (o.gradopt == VR_GRADOPT_FORWARD || o.gradopt == VR_GRADOPT_CENTRAL) && o.findiff_relstepsize == 0.0;
}

// Adds an option only if the user left it at the value tested here, so explicit choices are not
// overridden. With an automatic algorithm, barrier rule and linear solver, and no other condition
// met, there are 4 * 4 * 4 = 64 combinations.
void continuousSet(const VR_context *vc, TunerState &t)
{
    const VrnParams &o = vc->opt;
    const int32_t alg = o.algorithm;
    const bool directOrAuto = alg == VR_ALG_AUTOMATIC || alg == VR_ALG_BAR_DIRECT || alg == VR_ALG_MULTI;
    // False for an automatic algorithm: options tied to this flag are tuned only if the user named
    // an interior-point algorithm.
    const bool interior = alg == VR_ALG_BAR_DIRECT || alg == VR_ALG_BAR_CG;
    if (vc->bar_directinterval_work == 10 && directOrAuto) append(t, "bar_directinterval", kInt, {0, 10});
    // The rules offered depend on the algorithm: four when the direct method may run, two when it
    // is fixed to VR_ALG_BAR_CG.
    if (o.bar_murule == VR_BAR_MURULE_AUTOMATIC && directOrAuto)
        append(t, "bar_murule", kInt,
               {VR_BAR_MURULE_MONOTONE, VR_BAR_MURULE_DAMPMPC, VR_BAR_MURULE_FULLMPC, VR_BAR_MURULE_QUALITY});
    else if (o.bar_murule == VR_BAR_MURULE_AUTOMATIC && alg == VR_ALG_BAR_CG)
        append(t, "bar_murule", kInt, {VR_BAR_MURULE_MONOTONE, VR_BAR_MURULE_ADAPTIVE});
    if (o.bar_feasible == VR_BAR_FEASIBLE_NO && interior)
        append(t, "bar_feasible", kInt, {VR_BAR_FEASIBLE_NO, VR_BAR_FEASIBLE_STAY, VR_BAR_FEASIBLE_GET});
    if (interior && o.bar_penaltycons == -1) append(t, "bar_penaltycons", kInt, {0, 2});
    if (interior && o.bar_switchrule == VR_BAR_SWITCHRULE_AUTO) append(t, "bar_switchrule", kInt, {0, 2});
    if (o.linsolver == VR_LINSOLVER_AUTO || o.linsolver == VR_LINSOLVER_INTERNAL)
        append(t, "linsolver", kInt,
               {VR_LINSOLVER_HYBRID, VR_LINSOLVER_MA27, VR_LINSOLVER_MA57, VR_LINSOLVER_MKLPARDISO});
    if (o.honorbnds == VR_HONORBNDS_INITPT && interior)
        append(t, "honorbnds", kInt, {VR_HONORBNDS_NO, VR_HONORBNDS_ALWAYS, VR_HONORBNDS_INITPT});
    if (finiteDifferences(o)) append(t, "findiff_relstepsize", kFloat, {0.0, 0.001});
    // Must be appended last, because tunerAlgorithmOf reads the last entry. A fixed algorithm
    // still gets an entry, with a single value, so that the lookup works; a code outside the four
    // becomes VR_ALG_BAR_DIRECT. One value leaves the number of combinations unchanged.
    if (alg == VR_ALG_AUTOMATIC || alg == VR_ALG_MULTI)
        append(t, "algorithm", kInt, {VR_ALG_BAR_DIRECT, VR_ALG_BAR_CG, VR_ALG_ACT_CG, VR_ALG_ACT_SQP});
    else
        append(t, "algorithm", kInt,
               {static_cast<double>(alg >= VR_ALG_BAR_DIRECT && alg <= VR_ALG_ACT_SQP ? alg : VR_ALG_BAR_DIRECT)});
    // Tells tunerAlgorithmOf that the last entry is the algorithm.
    t.param_i2 = 1;
}

// Leaves param_i2 at 0, so tunerAlgorithmOf returns its fallback. If no condition holds, the table
// stays empty and param_l1 stays 1, which means one run with the base options.
void mixedIntegerSet(const VR_context *vc, TunerState &t)
{
    const VrnParams &o = vc->opt;
    if (o.mip_clique == VR_MIP_CLIQUE_AUTO) append(t, "mip_clique", kInt, {0, 1});
    if (o.mip_heuristic_strategy == VR_MIP_HEUR_STRATEGY_AUTO)
        append(t, "mip_heuristic_strategy", kInt, {VR_MIP_HEUR_STRATEGY_BASIC, VR_MIP_HEUR_STRATEGY_ADVANCED});
    if (o.mip_mir == VR_MIP_MIR_AUTO) append(t, "mip_mir", kInt, {0, 1});
    // Node algorithms are compared only for models that are not linear; a nonzero fixed flag keeps
    // this option, and likewise the root algorithm below, out of the table.
    if (vc->is_lp == 0 && vc->tuner_fixed_b == 0)
        append(t, "mip_nodealg", kInt, {VR_MIP_NODEALG_BAR_DIRECT, VR_MIP_NODEALG_ACT_CG});
    if (vc->tuner_fixed_a == 0)
        append(t, "mip_rootalg", kInt, {VR_MIP_ROOTALG_BAR_DIRECT, VR_MIP_ROOTALG_ACT_CG});
    if (o.mip_method == VR_MIP_METHOD_MISQP && finiteDifferences(o))
        append(t, "findiff_relstepsize", kFloat, {0.0, 0.001});
}

void zeroStatistics(TunerState &t)
{
    for (int i = 0; i < t.num_options; ++i)
        for (int64_t v = 0; v < t.value_counts[i]; ++v) {
            TunerValueStats &s = t.stats[i][v];
            // The option value sits in the same struct as its statistics, so it is saved across
            // the reset.
            const double value = s.value;
            s = TunerValueStats{};
            s.value = value;
        }
}

bool startsWith(const char *name, const char *prefix) { return std::strncmp(name, prefix, std::strlen(prefix)) == 0; }

}  // namespace

void tunerBuildDefaultSet(VR_context *vc)
{
    TunerState &t = vrnMakeTunerTable(vc);
    t.num_options = 0;
    // append multiplies into this product, so it has to start at 1.
    t.param_l1 = 1;
    t.param_i2 = 0;
    t.param_i1 = 10;
    if (vc->is_mip)
        mixedIntegerSet(vc, t);
    else
        continuousSet(vc, t);
}

// Extracts one mixed-radix digit. With counts 2, 4, 4 and strides 1, 2, 8, combination 13 has the
// digits 1, 2, 1, since 1 + 2 * 2 + 1 * 8 = 13. The strides and counts must be nonzero.
int64_t tunerValueIndex(const TunerState &t, int i, int64_t a) { return (a / t.strides[i]) % t.value_counts[i]; }

// An option left out here is neither set nor counted as a change, which is how
// tunerSetSubproblemOptions recognises combinations that differ only in options the algorithm does
// not use.
bool tunerSkipsOption(const char *name, int32_t alg, double v, bool forStatistics)
{
    if ((alg == VR_ALG_ACT_CG || alg == VR_ALG_ACT_SQP) && startsWith(name, "bar_")) return true;
    if ((alg == VR_ALG_BAR_DIRECT || alg == VR_ALG_BAR_CG) && startsWith(name, "act_")) return true;
    if (vrnEqualIgnoreCase(name, "linsolver") && static_cast<int>(v) == VR_LINSOLVER_INTERNAL) return true;
    if (!forStatistics && vrnEqualIgnoreCase(name, "hessopt") && (alg == VR_ALG_BAR_DIRECT || alg == VR_ALG_ACT_SQP))
        return static_cast<int>(v) == 4 || static_cast<int>(v) == 5;
    return false;
}

int32_t tunerAlgorithmOf(const TunerState &t, int64_t a, int32_t fallback)
{
    // Also covers the empty table, where there is no last entry to read.
    if (!t.param_i2 || t.num_options == 0) return fallback;
    const int last = t.num_options - 1;
    return static_cast<int32_t>(t.stats[last][tunerValueIndex(t, last, a)].value);
}

int initTunerMemory(VR_context *vc, TunerRunRecord **recordSlot)
{
    auto *record = new (std::nothrow) TunerRunRecord;
    if (record == nullptr) vrn_unwind(vc, VR_RC_OUT_OF_MEMORY);
    *recordSlot = record;
    // The record is already in the caller's slot, so if a step below unwinds, tunerRecordDestroy
    // can still release it.
    record->sz = vrnRunSizes(vc);
    vrnBestRunInit(vc, record->sz, record->best);
    try {
        // Keeps the start point as it was before the first run.
        record->startCopy.assign(vc->app_x, vc->app_x + record->sz.n);
    } catch (const std::bad_alloc &) {
        vrn_unwind(vc, VR_RC_OUT_OF_MEMORY);
    }
    // Start values that a real bound or gap will not exceed.
    record->bestRelaxBnd = record->bestAbsGap = record->bestRelGap = DBL_MAX;
    if (!vc->tuner_file_loaded || vc->tuner_state == nullptr) tunerBuildDefaultSet(vc);
    TunerState &t = *vc->tuner_state;
    // A total that is not positive marks a product that did not fit; no run can be numbered then,
    // so the solve ends here.
    if (t.param_l1 <= 0) {
        vrn_printf(vc, "\nERROR: The number of tuner option combinations exceeds LONG_MAX=%lld.\n",
                   static_cast<long long>(LLONG_MAX));
        vrn_printf(vc, "       Please decrease the number of options for tuning.\n\n");
        vc->s.return_code = VR_RC_TUNER_COMBINATIONS;
        return -1;
    }
    // A table loaded from a file may be used by several solves, so its counts are cleared at the
    // start of each one.
    zeroStatistics(t);
    record->combinations = std::max<int64_t>(1, t.param_l1);
    try {
        // One flag per option and value, stored row by row with VRN_TUNER_MAX_VALUES entries per
        // option.
        record->refusalNoted.assign(static_cast<size_t>(VRN_TUNER_MAX_OPTIONS) * VRN_TUNER_MAX_VALUES, 0);
    } catch (const std::bad_alloc &) {
        vrn_unwind(vc, VR_RC_OUT_OF_MEMORY);
    }
    return 0;
}

void tunerRecordDestroy(TunerRunRecord **recordSlot)
{
    if (*recordSlot == nullptr) return;
    // The option texts belong to the record only after a best run was stored; before that there is
    // nothing to free.
    if ((*recordSlot)->bestOptionsStored) freeStoredOptions(&(*recordSlot)->bestOptions);
    delete *recordSlot;
    *recordSlot = nullptr;
}

// Sets the base options first, then the values of combination a on top of them, and meanwhile
// counts how many applied values differ from combination a - 1. That count decides whether the run
// would repeat its predecessor.
int tunerSetSubproblemOptions(VR_context *vc, VR_context *sub, TunerRunRecord *record, int64_t a, int32_t *algorithm)
{
    if (vrnRunBaseOptions(vc, sub, kVrnCpuTuner, VRN_WT_TUNER, vc->opt.tuner_maxtime_cpu, vc->opt.tuner_maxtime_real) !=
        0)
        return 1;
    // The sub-instance copies the parent's settings, so tuning has to be switched off or its solve
    // would start a tuner of its own.
    VR_set_int_param_by_name(sub, "tuner", VR_TUNER_OFF);
    VR_set_int_param_by_name(sub, "tuner_outsub", VR_TUNER_OUTSUB_NONE);
    sub->solve_called = 0;
    const TunerState &t = *vc->tuner_state;
    // Needed before the loop although the algorithm is the last entry, because it decides which of
    // the earlier options are skipped.
    const int32_t alg = tunerAlgorithmOf(t, a, sub->opt.algorithm);
    *algorithm = alg;
    int changed = 0;
    for (int i = 0; i < t.num_options; ++i) {
        const int64_t index = tunerValueIndex(t, i, a);
        const double v = t.stats[i][index].value;
        if (tunerSkipsOption(t.names[i], alg, v, false)) continue;
        const int rc = t.kinds[i] == 2 ? VR_set_double_param_by_name(sub, t.names[i], v)
                                       : VR_set_int_param_by_name(sub, t.names[i], static_cast<int>(v));
        if (rc != 0) {
            // The setter's own message went to the run's output, which no
            // log receives yet: say it here, once per value, and leave
            // every combination with that value out.
            const size_t slot = static_cast<size_t>(i) * VRN_TUNER_MAX_VALUES + static_cast<size_t>(index);
#pragma omp critical(tunerprint)
            {
                // The flag is tested and set inside the critical section, so two threads that meet
                // the same refused value print one warning.
                if (!record->refusalNoted[slot]) {
                    record->refusalNoted[slot] = 1;
                    if (t.kinds[i] == 2)
                        vrn_printf(vc, "WARNING: Tuner option %s=%g was refused; combinations with it are not run.\n",
                                   t.names[i], v);
                    else
                        vrn_printf(vc, "WARNING: Tuner option %s=%d was refused; combinations with it are not run.\n",
                                   t.names[i], static_cast<int>(v));
                }
            }
            return 1;
        }
        // Counted only for options that were applied. With bar_murule (4 values) before algorithm
        // (4 values), combinations 8 and 9 both select VR_ALG_ACT_CG and differ in bar_murule
        // alone; that option is skipped, so 9 counts no change and is not run.
        if (a > 0 && index != tunerValueIndex(t, i, a - 1)) ++changed;
    }
    if (a > 0 && changed == 0) {
        // Other threads may use the status at the same time, hence the atomic store. Without it a
        // skipped last combination would leave the record saying that runs go on.
        if (a >= t.param_l1 - 1) std::atomic_ref<int32_t>(record->status).store(2);
        return 1;
    }
    return 0;
}
