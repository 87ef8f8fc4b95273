// The tuner option table: which options the tuner varies and over which
// values. The instance holds it through tuner_state (core/fields.h), made by
// the tuner file reader and released with the instance.
#pragma once

#include <cstdint>

// Filled by the tuner file reader or by the tuner's built-in sets.
constexpr int VRN_TUNER_MAX_OPTIONS = 150;
constexpr int VRN_TUNER_MAX_VALUES = 100;
constexpr int VRN_TUNER_NAME_LEN = 50;

// One value of a tuned option and the statistics the tuner gathers for it.
// The reader writes only `value`.
struct TunerValueStats {
    double value;
    double time_sum;
    double eval_sum;
    double iter_sum;
    double optimal_runs;
    double feasible_runs;
    double gap_sum;
    int32_t runs;
    int32_t node_sum;
};

struct TunerState {
    int32_t num_options;           // entries in use
    int32_t param_i1;              // largest value count of an entry added line by line
    int32_t param_i2;              // 1 when the last entry is the appended `algorithm`
    int32_t tuner_feasible_found;  // set by the tuner while it runs
    // Number of option combinations: the product of all value counts.
    // A value of 0 or below means the product does not fit in 64 bits; the
    // table must then not be run.
    int64_t param_l1;
    int64_t value_counts[VRN_TUNER_MAX_OPTIONS];
    // Entry k's value index in combination c is (c / strides[k]) % value_counts[k].
    int64_t strides[VRN_TUNER_MAX_OPTIONS];
    int64_t kinds[VRN_TUNER_MAX_OPTIONS];  // 1 integer or enum option, 2 float option
    char names[VRN_TUNER_MAX_OPTIONS][VRN_TUNER_NAME_LEN];
    TunerValueStats stats[VRN_TUNER_MAX_OPTIONS][VRN_TUNER_MAX_VALUES];
};
