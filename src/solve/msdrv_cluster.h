// The clustering record of the solve driver's multistart (solve/msdrv.h).
//
// It keeps, in a ring of slots, every start point that was solved with its
// objective and feasibility error, and the final objective and feasibility
// error reached from it; final points of equal objective form one cluster
// (one local solution) and every start point carries the label of the
// cluster it led to. From these it decides whether a candidate start point
// is likely to lead to a known solution and can be skipped:
//   single linkage (ms_initpt_cluster 1): the candidate lies within an
//     adaptive radius of a known feasible point or of an earlier start point
//     and is no better than it;
//   learning (2): a logistic model per well-populated cluster, fitted by a
//     nested quasi-Newton solve, predicts that the candidate reaches that
//     cluster with high probability;
//   3 applies both, 0 neither.
// It also holds the rule-based stop test of ms_terminate 4: few singletons
// and few clusters per solve mean little is left to find.
//
// The record takes no lock. Every call on one record, and every addition to
// its repository, must be serialised by the caller; the learning test draws
// from the instance's rng_state, so it must not overlap other draws from it.
#pragma once

#include <cstdint>
#include <vector>

#include "core/context.h"
#include "solve/msdrv_repository.h"

struct MSRegressionModel {
    int32_t dim = 0;    // d = 2R + 2 features
    int32_t label = 0;  // the cluster the model predicts
    std::vector<double> w;
    // Only the first model holds it; it serves all models.
    std::vector<double> feature_scale;
};

struct MSCluster {
    int32_t adapt_period = 3;  // k: the radius is adapted every k tests
    int32_t num_tests = 0;
    int32_t num_rep_points = 0;  // repository count seen by the last test
    int32_t num_starts = 0;
    int32_t num_finals = 0;
    int32_t capacity = 0;
    int32_t num_rejected = 0;  // single-linkage rejections since the last adaptation
    int32_t num_singletons = 0;
    int32_t num_clusters = 0;  // the highest label
    int32_t active = 0;        // the slot arrays exist
    int32_t num_models = 0;
    int32_t max_models = 0;
    int32_t min_cluster_size = 0;
    int32_t update_interval = 32767;
    double model_threshold = 0.8;
    int32_t n = 0;  // length of a stored point (0: no repository, no points)
    int32_t R = 0;  // variables that the learning features use
    // Slots (capacity each when active): start_x[i] is made on first use.
    std::vector<std::vector<double>> start_x;
    std::vector<double> start_obj, start_feas, final_obj, final_feas, multiplicity;
    std::vector<int32_t> labels;  // -1 until the slot's final point is stored
    double radius = 0.0;          // the largest finite double until first set
    MSREP *repository = nullptr;  // not owned; may be null
    std::vector<MSRegressionModel> models;
};

// The per-sample data of a training solve (the user pointer of its
// callbacks): N rows of d features (row-major), the targets 1 or 0, the
// regularisation weight and work space for the probabilities.
struct MSTrainingData {
    int32_t dim = 0;
    int32_t num_samples = 0;
    double weight = 0.1;
    std::vector<double> features, targets, probs;
};

// Unwinds -503 on vc when memory runs out. repository may be null.
MSCluster *MSCluster_construct(VR_context *vc, MSREP *repository);
void MSCluster_destruct(MSCluster *record);  // null is allowed

// 1 when the candidate x should be skipped, else 0. c may be null and obj
// the largest finite double when the candidate could not be evaluated.
int MSCluster_isPointClustered(VR_context *vc, MSCluster *record, const double *x, const double *c, double obj);
// The slot used, -1 when the capacity is 0.
int MSCluster_storeStartingPointInfo(VR_context *vc, MSCluster *record, const double *x, const double *c, double obj);
void MSCluster_storeFinalPointInfo(VR_context *vc, MSCluster *record, int slot, const double *x, double obj,
                                   double feas);
// Refits the logistic models from the labelled slots; one nested solve per
// eligible cluster, in the calling thread.
void MSCluster_updateRegressionModels(VR_context *vc, MSCluster *record);
// 1 when (singletons + clusters + infeasible finals) / solves <= threshold.
int MSCluster_checkTerminationRule(VR_context *vc, MSCluster *record, int solves, double threshold);

// The feature vector of (x, feasibility error g, objective f): x[0..R-1],
// their squares, g, f; divided by scale when it is given.
void msFeatures(int32_t R, const double *x, double g, double f, const double *scale, double *out);
// The regularised logistic loss of the training data at w and its
// gradient (grad may be null); probs are refreshed.
double msTrainingObjective(MSTrainingData &data, const double *w, double *grad);
