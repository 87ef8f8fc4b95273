// A small layer of ours over Debian's sequential MUMPS (double precision)
// for symmetric indefinite matrices: one instance per handle, the three
// phases (analysis with a chosen ordering, numerical factorisation with
// null-pivot detection and the inertia, solve) and release. The stand-ins of
// the outside sparse solvers (mkl_pardiso/, hsl_ma97/, hsl_ma86/) are built on
// it; nothing else calls MUMPS.
//
// The matrix is one triangle in one-based triplets (duplicates summed); the
// layer keeps its own copy of the pattern from the analysis on, so the
// caller's index arrays need not outlive the call, while the values are read
// during the factorisation only.
//
// Calls on one handle must never run concurrently. Calls on different
// handles are serialised by one mutex of the layer: the thread safety of
// several sequential MUMPS instances in one process is not established, so
// the layer does not rely on it.
//
// Every entry returns 0 or a negative MUMPS status (INFOG(1)); a failure
// part-way leaves the handle at the last phase that completed (a failed
// analysis leaves no analysis, a failed factorisation no factor), and an
// entry whose phase is not ready returns kMumpsNotReady without calling
// MUMPS. A handle whose creation failed is null.
#pragma once

#include <cstdint>

struct MumpsSym;

// MUMPS statuses the stand-ins tell apart.
constexpr int kMumpsNoMemory = -13;        // an allocation failed
constexpr int kMumpsWorkspaceShort = -9;   // the factor's work space was too small
constexpr int kMumpsMemoryCapShort = -19;  // a memory cap was too small
constexpr int kMumpsSingular = -10;        // numerically singular (no null-pivot detection)
constexpr int kMumpsOocWriteError = -90;   // out-of-core file error
constexpr int kMumpsNotReady = -1000;      // ours: the phase before this one has not completed

// Orderings (ICNTL(7)).
constexpr int kMumpsOrderAmd = 0;
constexpr int kMumpsOrderGiven = 1;  // permIn holds the pivot order
constexpr int kMumpsOrderScotch = 3;
constexpr int kMumpsOrderMetis = 5;

struct MumpsSymControls {
    int ordering = kMumpsOrderAmd;
    const int32_t *permIn = nullptr;  // [n], one-based positions, with kMumpsOrderGiven
    double pivotTol = 0.01;           // relative threshold of partial pivoting
    double nullPivotTol = 0.0;        // relative; 0 the library's default
    bool scaling = false;             // automatic scaling at factorisation
    bool outOfCore = false;           // factors kept in files
};

struct MumpsSymInfo {
    int status = 0;              // INFOG(1)
    int detail = 0;              // INFOG(2)
    double flops = 0.0;          // elimination flops forecast by the analysis (RINFOG(1))
    int64_t factorEntries = 0;   // forecast (analysis) or actual (factorisation) entries in the factors
    int64_t negativePivots = 0;  // INFOG(12)
    int64_t nullPivots = 0;      // INFOG(28)
    int orderingUsed = -1;       // INFOG(7)
};

// A new instance; 0 or a negative status (*out is then null).
int mumpsSymCreate(MumpsSym **out);
// Releases the instance (null accepted) and sets *h to null.
void mumpsSymDestroy(MumpsSym **h);
// Analysis of the pattern; irn/jcn one-based, n >= 0.
int mumpsSymAnalyse(MumpsSym *h, int32_t n, int64_t nnz, const int32_t *irn, const int32_t *jcn,
                    const MumpsSymControls &c, MumpsSymInfo *info);
// Numerical factorisation of the values (same order as the analysed pattern).
int mumpsSymFactor(MumpsSym *h, const double *values, const MumpsSymControls &c, MumpsSymInfo *info);
// Solves in place: rhs[n] becomes the solution.
int mumpsSymSolve(MumpsSym *h, double *rhs, MumpsSymInfo *info);
// The pivot order the last analysis chose (one-based position of each
// variable), copied into order[n]; 0 or kMumpsNotReady.
int mumpsSymPivotOrder(const MumpsSym *h, int32_t *order);

// Whether the linked MUMPS has METIS (checked once by a small analysis).
bool mumpsSymHasMetis();
// The nested-dissection ordering a caller asking for METIS gets: METIS when
// the build has it, else SCOTCH.
int mumpsSymNestedDissection();

// Instances made and not yet released, in the whole process (the tests
// check that every handle is released).
int mumpsSymLiveInstances();

// Test hook: the next `count` calls of `job` (-1 creation, 1 analysis, 2
// factorisation, 3 solve) on any handle fail with `status` without calling
// MUMPS. A status of 0 clears the hook.
void mumpsSymInjectFault(int job, int status, int count = 1);

// Analysis of a lower triangle in compressed columns, one-based (the
// layout of the HSL-style stand-ins): ptr[n + 1] 32-bit column starts,
// row[ptr[n] - 1] row indices. The values handed to mumpsSymFactor are then
// in the same order. kMumpsNotReady for a malformed ptr.
int mumpsSymAnalyseCsc(MumpsSym *h, int32_t n, const int32_t *ptr, const int32_t *row, const MumpsSymControls &c,
                       MumpsSymInfo *info);
