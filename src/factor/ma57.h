// Sparse symmetric indefinite factorisation, MA57 calling style.
//
// P A P^T = L D L^T with D block diagonal (1x1 and 2x2 blocks), by a
// multifrontal method. Six entries, all in the HSL calling style:
//   - every argument, scalars included, is passed by address;
//   - every integer and integer array is `hslint` (64-bit), except the
//     coordinate indices IRN, JCN of the matrix, which are 32-bit;
//   - all indices are 1-based (array descriptions below say X(k) for the
//     1-based k-th entry, i.e. X[k-1] in C);
//   - every entry returns 0; the outcome is INFO(1): 0 success, negative an
//     error (results unusable), positive a warning (results usable), with
//     detail in INFO(2);
//   - the routines keep no state between calls, allocate nothing, print
//     nothing and never unwind: all state lives in the caller's arrays.
//
// Calling order: vrn_ma57id_ (defaults), the caller's changes to the
// controls, vrn_ma57ad_ once per sparsity pattern, vrn_ma57bd_ for every new
// set of values with that pattern (repeated with vrn_ma57ed_ while it reports
// a space shortage, see the protocol below), then any number of vrn_ma57cd_.
//
// Array lengths the caller provides: ICNTL 20, CNTL 5, INFO 40, RINFO 20;
// KEEP of LKEEP >= ma57_min_lkeep(N, NE); IWORK 5N for the analysis and N for
// the factorisation; FACT (LFACT) and IFACT (LIFACT) sized from the analysis
// forecasts.
//
// Grow-and-retry protocol (every caller follows it; the routines support it):
//  1. vrn_ma57id_, then ICNTL(1) = ICNTL(2) = -1, ICNTL(6) = 2, ICNTL(8) = 1
//     (restartable), ICNTL(15)/ICNTL(16) per caller, CNTL(1) = the option
//     linsolver_pivottol.
//  2. vrn_ma57ad_; size FACT/IFACT from INFO(9)/INFO(10) (or INFO(5)/INFO(6)):
//     the barrier systems enlarge to forecast + forecast / ls_growth_div when
//     the forecast exceeds the present length; the convexity test and the
//     dependency detection start, with E = 3N + 2NE + 1, from
//     LFACT = max(100000, E), LIFACT = max(100000, E + E/2), raised to
//     INFO(9) + INFO(9)/4 and INFO(10) + INFO(10)/4 when larger, and use
//     LKEEP = 6N + 2NE + 42 and IWORK of 5N.
//  3. Before every vrn_ma57bd_ set the instance words ma57_reuse_scaling and
//     ls_matrix_dim. Then act on INFO(1):
//       -3: LFACT' = max(LFACT, INFO(17)) grown by the growth fraction;
//           enlarge FACT in place; vrn_ma57ed_ with IC = 0; factorise again.
//       10: LFACT' = LFACT grown; enlarge FACT; vrn_ma57ed_ IC = 0; factorise
//           again (this continues the interrupted factorisation).
//       -4: LIFACT' = max(LIFACT, INFO(18)) grown; enlarge IFACT;
//           vrn_ma57ed_ with IC = 1; factorise again.
//       11: LIFACT' = LIFACT grown; enlarge IFACT; vrn_ma57ed_ IC = 1;
//           factorise again.
//       otherwise done: 0 and 4 (rank deficient) are success; read INFO(24)
//           (negative eigenvalues) and INFO(25) (rank).
//     Growth fraction: 1/ls_growth_div for the interior-point and active-set
//     systems, 1/4 for the convexity test and dependency detection (integer
//     division). When the new length would not exceed the old, the array is
//     not enlarged, vrn_ma57ed_ is not called, and vrn_ma57bd_ is simply
//     called again.
//  4. The interior-point systems and the active-set augmented system count
//     real-space shortages (-3 and 10): at the 2nd CNTL(1) =
//     min(CNTL(1), 1e-10); at the 5th min(CNTL(1), 1e-12); at the 10th
//     reported as 10, ICNTL(8) = 0 and CNTL(4) = 2^-53; at the 11th reported
//     as -3, CNTL(4) = 2^-53 (LFACT not grown for those two retries).
//  5. With ICNTL(7) = 3, a status -5 or -6 makes the augmented-system caller
//     switch to ICNTL(7) = 1 with CNTL(1) = max(CNTL(1), 1e-15) and retry.
// Between a factorisation that returned 10 or 11 and its continuation the
// caller preserves KEEP, IWORK(1..N), FACT, IFACT, INFO and RINFO; between a
// factorisation and its solves FACT, IFACT, LFACT and ICNTL(15).
#pragma once

#include <algorithm>
#include <cstdint>

struct VR_context;

typedef int64_t hslint;

// ---------------------------------------------------------------------------
// Entries.

// Defaults: CNTL(1..5) and ICNTL(1..20) (tables below). Reads nothing.
int vrn_ma57id_(double *cntl, hslint *icntl);

// Analysis of the pattern (IRN(k), JCN(k)), k = 1..NE: fills KEEP (layout
// below), INFO(1..13), INFO(36), RINFO(1..2); clears the rest of INFO and
// RINFO first. With ICNTL(6) = 1, KEEP(1..N) holds on entry the pivot position
// of every variable, and entries with an index out of range are zeroed in IRN
// and JCN; otherwise IRN and JCN are not changed. IWORK: 5N words.
int vrn_ma57ad_(const hslint *n, const hslint *ne, int32_t *irn, int32_t *jcn,
                const hslint *lkeep, hslint *keep, hslint *iwork,
                const hslint *icntl, hslint *info, double *rinfo);

// Numerical factorisation of the values A(1..NE), given in the order of the
// entries handed to the analysis, with KEEP as the analysis (or an earlier
// factorisation with that KEEP) left it. IWORK: N words. Reads
// ma57_reuse_scaling and ls_matrix_dim of the instance and hands the instance
// to the dense kernels; changes nothing in it.
int vrn_ma57bd_(const hslint *n, const hslint *ne, const double *a,
                double *fact, const hslint *lfact, hslint *ifact,
                const hslint *lifact, const hslint *lkeep, hslint *keep,
                hslint *iwork, const hslint *icntl, const double *cntl,
                hslint *info, double *rinfo, VR_context *instance);

// Solve with the factors for NRHS right-hand sides held in RHS (leading
// dimension LRHS); WORK of LWORK >= N NRHS, IWORK of N.
int vrn_ma57cd_(const hslint *job, const hslint *n, const double *fact,
                const hslint *lfact, const hslint *ifact,
                const hslint *lifact, const hslint *nrhs, double *rhs,
                const hslint *lrhs, double *work, const hslint *lwork,
                hslint *iwork, const hslint *icntl, hslint *info,
                VR_context *instance);

// Solve of A x = b with iterative refinement against the matrix itself,
// given as for the analysis (one triangle, entries out of range ignored,
// duplicates summed). JOB 0..4 and ICNTL(9) (steps), ICNTL(10) (condition
// numbers and error estimate) choose the work; results in INFO(1), INFO(2),
// INFO(30) and RINFO(6..13). WORK: N reals when ICNTL(9) = 1, 3N when
// ICNTL(9) > 1 and ICNTL(10) <= 0, 5N when ICNTL(9) > 1 and ICNTL(10) > 0;
// IWORK: N integers, 2N when ICNTL(10) > 0 (the norm estimator keeps its
// vectors apart from the solves' scratch).
int vrn_ma57dd_(const hslint *job, const hslint *n, const hslint *ne,
                const double *a, const int32_t *irn, const int32_t *jcn,
                const double *fact, const hslint *lfact, const hslint *ifact,
                const hslint *lifact, const double *rhs, double *x,
                double *resid, double *work, hslint *iwork,
                const hslint *icntl, const double *cntl, hslint *info,
                double *rinfo, VR_context *instance);

// Expansion: moves the working data of an interrupted (10, 11) or failed
// (-3, -4) factorisation into larger arrays. IC <= 0: real array only;
// IC = 1: integer array only; IC >= 2: integer array, then real array.
// Only the top parts move (IFACT(HOLD(15)+1..LIFACT) to the end of NEWIFC,
// FACT(HOLD(16)+1..LFACT) to the end of NEWFAC, last word first), and the
// HOLD pointers into them are shifted. The words below are NOT copied: the
// caller enlarges the array in place and passes it as both old and new
// (NEWFAC may be FACT, NEWIFC may be IFACT). A new length not larger than the
// old gives -7 with INFO(2) = the new length; the integer check comes first
// and a failure there stops before the real array.
int vrn_ma57ed_(const hslint *n, const hslint *ic, hslint *keep,
                const double *fact, const hslint *lfact, double *newfac,
                const hslint *lnew, const hslint *ifact, const hslint *lifact,
                hslint *newifc, const hslint *linew, hslint *info);

// Fixed English description of an INFO(1) value, for callers' messages
// (the entries themselves print nothing). Never null.
const char *vrn_ma57_status_text(hslint status);

// ---------------------------------------------------------------------------
// Array lengths, positions (1-based) and status values.
namespace ma57 {

inline constexpr hslint kLenIcntl = 20;
inline constexpr hslint kLenCntl = 5;
inline constexpr hslint kLenInfo = 40;
inline constexpr hslint kLenRinfo = 20;
inline constexpr hslint kLenHold = 40;

// ICNTL positions and defaults.
inline constexpr int kIcntlErrorStream = 1;    // default 6; not read (callers -1)
inline constexpr int kIcntlWarningStream = 2;  // default 6; not read (callers -1)
inline constexpr int kIcntlMonitorStream = 3;  // default 6; not read
inline constexpr int kIcntlStatsStream = 4;    // default -1; not read
inline constexpr int kIcntlPrintLevel = 5;     // default 2; not read
inline constexpr int kIcntlOrdering = 6;       // default 5 (automatic)
inline constexpr int kIcntlPivoting = 7;       // default 1
inline constexpr int kIcntlRestartable = 8;    // default 0
inline constexpr int kIcntlRefineSteps = 9;    // default 10
inline constexpr int kIcntlErrorEstimates = 10;  // default 0
inline constexpr int kIcntlBlockSize = 11;     // default 16
inline constexpr int kIcntlNemin = 12;         // default 16
inline constexpr int kIcntlSolveBlas = 13;     // default 10
inline constexpr int kIcntlDensePercent = 14;  // default 100 (ordering 3 only)
inline constexpr int kIcntlScaling = 15;       // default 1
inline constexpr int kIcntlDropTiny = 16;      // default 0

// ICNTL(6) values.
inline constexpr hslint kOrderAmdPlain = 0;      // no dense-row treatment
inline constexpr hslint kOrderGiven = 1;         // PERM supplied in KEEP(1..N)
inline constexpr hslint kOrderAmdDense = 2;      // with dense-row treatment
inline constexpr hslint kOrderMinDegree = 3;     // minimum degree, MA27 kind
inline constexpr hslint kOrderNestedDissection = 4;  // not available: -18
inline constexpr hslint kOrderAutomatic = 5;     // and above: becomes 2

// ICNTL(7) values.
inline constexpr hslint kPivotThreshold = 1;
inline constexpr hslint kPivotNoneOneSign = 2;
inline constexpr hslint kPivotNoneSignsAllowed = 3;
inline constexpr hslint kPivotNoneModifyDiagonal = 4;

// CNTL positions.
inline constexpr int kCntlThreshold = 1;      // default 0.01, clipped to [0, 0.5]
inline constexpr int kCntlPivotTol = 2;       // default 1e-20
inline constexpr int kCntlRefineDecrease = 3; // default 0.5
inline constexpr int kCntlStaticPivot = 4;    // default 0
inline constexpr int kCntlStaticStart = 5;    // default 0

// INFO positions.
inline constexpr int kInfoStatus = 1;
inline constexpr int kInfoDetail = 2;
inline constexpr int kInfoOutOfRange = 3;     // ordering 3 counts in INFO(2)
inline constexpr int kInfoDuplicates = 4;
inline constexpr int kInfoForecastReals = 5;
inline constexpr int kInfoForecastInts = 6;
inline constexpr int kInfoForecastMaxFront = 7;
inline constexpr int kInfoNsteps = 8;
inline constexpr int kInfoRecLfact = 9;       // no compression needed
inline constexpr int kInfoRecLifact = 10;
inline constexpr int kInfoMinLfact = 11;      // suffices without delayed pivots
inline constexpr int kInfoMinLifact = 12;
inline constexpr int kInfoAnalysisCompress = 13;
inline constexpr int kInfoFactorReals = 14;   // 14-16, 21-29, 31-35, 40: kernel
inline constexpr int kInfoFactorInts = 15;
inline constexpr int kInfoMaxFront = 16;
inline constexpr int kInfoNeedReal = 17;      // with compressions
inline constexpr int kInfoNeedInt = 18;
inline constexpr int kInfoNeedRealNoCompress = 19;
inline constexpr int kInfoNeedIntNoCompress = 20;
inline constexpr int kInfoTwoByTwo = 22;
inline constexpr int kInfoDelayed = 23;
inline constexpr int kInfoNegEig = 24;
inline constexpr int kInfoRank = 25;
inline constexpr int kInfoSignChanges = 26;
inline constexpr int kInfoRefineSteps = 30;
inline constexpr int kInfoOrderingUsed = 36;

// RINFO positions.
inline constexpr int kRinfoAssemblyOps = 1;
inline constexpr int kRinfoEliminationOps = 2;
inline constexpr int kRinfoFactorAssemblyOps = 3;
inline constexpr int kRinfoFactorEliminationOps = 4;
inline constexpr int kRinfoFactorBlockedOps = 5;
inline constexpr int kRinfoMaxDiagMod = 14;
inline constexpr int kRinfoMinPivot = 15;
inline constexpr int kRinfoMinScale = 16;
inline constexpr int kRinfoMaxScale = 17;
inline constexpr int kRinfoMaxAbsEntry = 18;

// INFO(1) values.
inline constexpr hslint kOk = 0;
inline constexpr hslint kWarnOutOfRange = 1;
inline constexpr hslint kWarnDuplicates = 2;
inline constexpr hslint kWarnOutOfRangeAndDuplicates = 3;
inline constexpr hslint kWarnRankDeficient = 4;
inline constexpr hslint kWarnRealSpaceRestart = 10;
inline constexpr hslint kWarnIntSpaceRestart = 11;
inline constexpr hslint kErrN = -1;
inline constexpr hslint kErrNE = -2;
inline constexpr hslint kErrRealSpace = -3;
inline constexpr hslint kErrIntSpace = -4;
inline constexpr hslint kErrSmallPivot = -5;
inline constexpr hslint kErrSignChange = -6;
inline constexpr hslint kErrExpandLength = -7;
inline constexpr hslint kErrNoConvergence = -8;
inline constexpr hslint kErrBadPerm = -9;
inline constexpr hslint kErrPivotMode = -10;
inline constexpr hslint kErrLrhs = -11;
inline constexpr hslint kErrJob = -12;
inline constexpr hslint kErrRefineSteps = -13;
inline constexpr hslint kErrNormEstimate = -14;
inline constexpr hslint kErrLkeep = -15;
inline constexpr hslint kErrNrhs = -16;
inline constexpr hslint kErrLwork = -17;
inline constexpr hslint kErrNestedDissection = -18;
// The factorisation found more negative eigenvalues than the instance's limit
// ls_matrix_dim and stopped: INFO(24) holds the count found, INFO(2) the
// pivot step; the factor is unusable (a solve with it changes nothing).
inline constexpr hslint kErrNegEigLimit = -19;

// The marker limit handed to the orderings (hexadecimal 7f7f7f7f).
inline constexpr hslint kMarkerLimit = 2139062143;

// KEEP layout after the analysis (1-based positions for order N and NE
// entries; EXPNE = KEEP(N+2)):
//   1 .. N              PERM(i): pivot position of variable i
//   N+1                 NSTEPS: nodes of the assembly tree (postorder)
//   N+2                 EXPNE: slots of the expanded matrix
//   N+3 .. N+42         HOLD(1..40): the kernel's restart record
//   N+43 .. 2N+42       LROW(k): slots of row k (pivot position) >= 1
//   2N+43 .. 3N+42      NODE(i): tree node eliminating variable i
//   3N+43 .. 4N+42      NSTK(s): children of node s (s <= NSTEPS)
//   4N+43 .. 4N+42+NE   MAP(k): slot of entry k, 0 when out of range
//   4N+43+max(N,NE) ..  IRNPRM(t): variable (given numbering) of the column
//     .. +EXPNE           of slot t
// The functions below give these as 0-based offsets into KEEP.
inline constexpr hslint min_lkeep(hslint n, hslint ne)
{
    return 5 * n + ne + std::max(n, ne) + 42;
}
inline constexpr hslint keep_perm(hslint) { return 0; }
inline constexpr hslint keep_nsteps(hslint n) { return n; }
inline constexpr hslint keep_expne(hslint n) { return n + 1; }
// HOLD(k), k = 1..40.
inline constexpr hslint keep_hold(hslint n, int k) { return n + 1 + k; }
inline constexpr hslint keep_lrow(hslint n) { return n + 42; }
inline constexpr hslint keep_node(hslint n) { return 2 * n + 42; }
inline constexpr hslint keep_nstk(hslint n) { return 3 * n + 42; }
inline constexpr hslint keep_map(hslint n) { return 4 * n + 42; }
inline constexpr hslint keep_irnprm(hslint n, hslint ne)
{
    return 4 * n + 42 + std::max(n, ne);
}

// HOLD record positions (1-based within HOLD) used by the kernel's restart.
inline constexpr int kHoldState = 1;       // 0 none; 1 real space at assembly;
                                           // 2 integer space stacking; 3 final pass
inline constexpr int kHoldNblk = 2;
inline constexpr int kHoldNtwo = 3;
inline constexpr int kHoldDelayed = 4;
inline constexpr int kHoldIntCompress = 5;
inline constexpr int kHoldNeig = 6;
inline constexpr int kHoldMaxfrt = 7;
inline constexpr int kHoldIwpos = 8;
inline constexpr int kHoldApos = 9;
inline constexpr int kHoldPosfac = 10;
inline constexpr int kHoldA1 = 11;
inline constexpr int kHoldI1 = 12;
inline constexpr int kHoldAinput = 13;
inline constexpr int kHoldIinput = 14;
inline constexpr int kHoldIstk = 15;
inline constexpr int kHoldAstk = 16;
inline constexpr int kHoldIntspa = 17;
inline constexpr int kHoldRlspa = 18;
inline constexpr int kHoldPtrirn = 19;
inline constexpr int kHoldPtra = 20;
inline constexpr int kHoldNtotpv = 21;
inline constexpr int kHoldNpotpv = 22;
inline constexpr int kHoldNumorg = 23;
inline constexpr int kHoldNfront = 24;
inline constexpr int kHoldNass = 25;
inline constexpr int kHoldChildrenOrNpiv = 27;
inline constexpr int kHoldIass = 28;
inline constexpr int kHoldTinspa = 29;
inline constexpr int kHoldTrlspa = 30;
inline constexpr int kHoldA2 = 31;
inline constexpr int kHoldI2 = 32;
inline constexpr int kHoldRealStackWords = 33;
inline constexpr int kHoldIntStackWords = 34;
inline constexpr int kHoldFirstSign = 35;
inline constexpr int kHoldDiagModPhase = 36;

}  // namespace ma57
