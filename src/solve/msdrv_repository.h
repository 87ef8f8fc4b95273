// The repository of the solve driver's multistart (solve/msdrv.h): the best
// distinct feasible points the multistart found, at most max_points of them,
// and the text file "vorano_mspoints.log" that lists them best first.
//
// Two points are the same when their objectives, primal values and
// multipliers all agree within save_tol (relative to max(1, |value|); 0
// means exactly equal). A full repository replaces its worst point by a
// better offer. The clustering record (solve/msdrv_cluster.h) reads the
// points as the known local solutions.
//
// The record takes no lock: the driver adds points inside its critical
// section "mssol", and nothing may read the points while one is added.
#pragma once

#include <cstdint>
#include <vector>

#include "core/context.h"

struct MSREP {
    int32_t max_points = 0;  // 0: stores nothing, writes no file
    double save_tol = 0.0;
    int32_t write_file = 0;  // 1: the file is rewritten after every added point
    int32_t objGoal = 0;     // 0 minimise, 1 maximise, other: feasibility only
    int32_t numVars = 0;
    int32_t numCons = 0;
    int32_t num_points = 0;
    std::vector<double> obj, feasibleErrorAbsolute, feasibleErrorRelative, optimalityErrorAbsolute,
        optimalityErrorRelative;
    std::vector<int32_t> voranoStatus, localSolveNumber, written;
    // points[k] holds numVars values, multipliers[k] numCons + numVars; the
    // vectors of slot k >= 1 are made when the k-th distinct point arrives.
    std::vector<std::vector<double>> points, multipliers;
};

// Null when max_points < 0, numVars <= 0 or numCons < 0. With max_points > 0
// the file is written with its header and no point (whatever write_file
// says). Unwinds -503 on vc when memory runs out.
MSREP *MSREPconstruct(VR_context *vc, int32_t max_points, int32_t write_file, int32_t objGoal, int32_t numVars,
                      int32_t numCons, double save_tol);
// Null is allowed.
void MSREPdestruct(MSREP *rep);
// Offers one feasible point (x [numVars], lambda [numCons + numVars]). A
// duplicate changes nothing and does not rewrite the file. Never throws: a
// slot that cannot be made is warned about through vc and the repository
// stays at the points it has.
void MSREPaddPoint(MSREP *rep, VR_context *vc, const double *x, const double *lambda, int32_t status,
                   int32_t solveNumber, double obj, double feasAbs, double feasRel, double optimalityAbs,
                   double optimalityRel);
// Rewrites the file from the points held (under outdir, truncated). A file
// that cannot be opened is skipped; the next rewrite tries again.
void writeToFile(MSREP *rep, VR_context *vc);

// The repository's file name.
inline constexpr const char *kMsRepositoryFile = "vorano_mspoints.log";
