// The population of local solutions of a parallel multistart run: the
// solves that ended from random start points, with what two decisions of
// the run need from them.
//
//   - Clustering (single linkage with an adaptive radius): a random
//     candidate start point is rejected when it lies within the radius of a
//     start point already used, or within the radius of a local solution
//     while its objective is worse than that solution's.
//   - Rule-based stop: each successful solve gets the label of the distinct
//     local minimum it found (objectives equal within the save tolerance);
//     from how often each label was seen the run estimates the mass of
//     minima not yet observed.
//
// A population lives in the data of one time stamp (bnb/pms_machine.h) and
// is copied forward when the clock advances; it is written only then (no
// task runs) and read by tasks through copies taken from the frozen data of
// the stamp they started in. The point vectors hold pointers into the
// machine's records of the solves, which do not change once a solve has
// published; a copy copies the pointers.
#pragma once

#include <cstdint>
#include <vector>

struct VR_context;

namespace vorano::multistart {

// floor(0.1 ms_maxsolves) held to [10, 20]: the successful solves between
// two radius updates.
int32_t cluster_update_period(const VR_context *vc);

struct multistartCluster {
    double radius = 0.0;  // 0 or less: not yet set
    int32_t update_period = 10;
    int32_t rejections = 0;  // candidates rejected since the last update

    // The radius once a period is complete: halved after many rejections
    // (more than half the period), ten times larger after none while the
    // run is young (at most 5 periods of successful solves), 0.9 times
    // after a few. The rejections count starts again.
    void updateRadius(int32_t successful_solves);
};

struct multistartTerminate {
    std::vector<int32_t> labels;  // distinct-minimum label per successful solve
    std::vector<int32_t> counts;  // per successful solve: solves sharing its label
    int32_t distinct_minima = 0;
    int32_t singletons = 0;     // entries of counts equal to 1
    int32_t failed_solves = 0;  // solves added with a non-zero code

    // Singletons over labels; 1 without labels.
    double getMissingMassRatio() const;
    // (distinct minima + failures) / (failures + labels); 1 with at most one
    // label.
    double getExpectedNonobservedSize() const;
};

class multistartPopulationData {
public:
    // An empty population of vc's problem; radius not set.
    multistartPopulationData(VR_context *vc, int32_t update_period);

    // A solve that ended with return_code 0 joins (objective and the two
    // point pointers, which must outlive the population); any other code
    // only counts as a failure. feas_error is not used.
    void addSolveInfoToPopulation(double objective, double feas_error, int return_code, const double *start_point,
                                  const double *final_point, int rejected_points);
    // The label of the solve just added and the counts.
    void updateTerminateData();
    // Sets the first radius (the last solve's start-to-final distance, at
    // least 0.1 sqrt(n)) and applies the update rule once a period is
    // complete.
    void updateSLClusterData();
    // Whether x is to be rejected. The objective at x is evaluated, when a
    // test needs it, on `evaluator`: an instance holding a copy of the
    // problem that only the calling task uses. A failed evaluation rejects
    // nothing.
    void applySLClustering(const double *x, bool *reject, VR_context *evaluator) const;
    // ms_terminaterule_tol when positive; else min(0.2, sqrt(log10(v) / v))
    // raised to 0.05, v = variables + constraints.
    double setTerminationTol() const;
    // The rule-based stop holds (the caller checks that more than one
    // successful solve is known).
    bool terminationRuleHolds() const;

    VR_context *context;  // the user's instance; its options and sizes are only read
    multistartCluster cluster;
    int32_t successful_solves = 0;
    int32_t solves_since_update = 0;
    multistartTerminate terminate;
    std::vector<double> objectives;
    std::vector<const double *> start_points;
    std::vector<const double *> final_points;
};

}  // namespace vorano::multistart
