// Sparse symmetric indefinite direct solver, older multifrontal form:
// A = U^T D U with U unit upper triangular and D block diagonal (1x1 and 2x2
// blocks), in three phases behind four entries:
//   vrn_ma27id_  default controls;
//   vrn_ma27ad_  analysis of the pattern (pivot order, assembly tree, estimates);
//   vrn_ma27bd_  numerical factorisation into the arrays of the caller's
//                workspace record, which it grows when a front does not fit;
//   vrn_ma27cd_  solve with the factors.
//
// Every argument is passed by address; every integer is a 64-bit hslint
// except the 32-bit coordinate indices IRN and ICN (1-based). Arrays are
// described 1-based: ICNTL(1..30), CNTL(1..5), INFO(1..15), IKEEP(3N).
// The routines keep no state between calls. Their messages go to the
// instance's output routine (vrn_printf), only when the print controls ask
// for them and an instance is given.
#pragma once

#include <cstdint>

struct VR_context;

using hslint = int64_t;

// INFO(1) codes.
enum : hslint {
    VRN_MA27_OK = 0,
    VRN_MA27_ERR_N = -1,            // N < 1 or N > ICNTL(4)
    VRN_MA27_ERR_NZ = -2,           // NZ < 0
    VRN_MA27_ERR_LIW = -3,          // IW too short; INFO(2) the length needed
    VRN_MA27_ERR_LA = -4,           // A too short; INFO(2) the length needed
    VRN_MA27_ERR_ZERO_PIVOT = -5,   // definite mode: pivot at most CNTL(3) in magnitude
    VRN_MA27_ERR_SIGN_CHANGE = -6,  // CNTL(1) < 0: pivot sign changed
    VRN_MA27_ERR_NSTEPS = -7,       // NSTEPS < 1 or NSTEPS > N
    VRN_MA27_ERR_WORKSPACE = -8,    // no instance or workspace, or A / IW not the workspace's
    VRN_MA27_ERR_ORDER = -9,        // IFLAG = 1 and IKEEP(.,1) not a permutation
    VRN_MA27_WARN_IGNORED = 1,      // entries with an index out of range ignored
    VRN_MA27_WARN_SIGN = 2,         // CNTL(1) = 0: pivot sign changed
    VRN_MA27_WARN_RANK = 3,         // fewer than N pivots; INFO(2) the rank
};

// Number of entries of the control and information arrays.
constexpr int VRN_MA27_ICNTL_LEN = 30;
constexpr int VRN_MA27_CNTL_LEN = 5;
constexpr int VRN_MA27_INFO_LEN = 15;

// ICNTL(30) values between a growth and its resumption.
enum : hslint { VRN_MA27_GROWN_NONE = 0, VRN_MA27_GROWN_IW = 1, VRN_MA27_GROWN_A = 2 };

int vrn_ma27id_(hslint *ICNTL, double *CNTL);

// IFLAG = 1: IKEEP(i,1) holds the caller's position of variable i (checked:
// a permutation of 1..N, else VRN_MA27_ERR_ORDER with INFO(2) the first bad
// i). Any other IFLAG: minimum-degree order. LIW must exceed NZ + 3N
// (IFLAG = 1) or 2NZ + 3N. IW1 has 2N entries.
int vrn_ma27ad_(const hslint *N, const hslint *NZ, const int32_t *IRN, const int32_t *ICN,
                hslint *IW, const hslint *LIW, hslint *IKEEP, hslint *IW1, hslint *NSTEPS,
                const hslint *IFLAG, const hslint *ICNTL, const double *CNTL, hslint *INFO,
                double *OPS, VR_context *ctx);

// The factor storage of one system: the integer array IW and the real array
// A with their lengths in elements. The factorisation may replace either
// array by a longer one (need + need / ls_growth_div) when a front does not
// fit, so it is handed the record that owns them. The record belongs to the
// caller, who releases it with vrnMa27ReleaseWorkspace.
struct Ma27Workspace {
    hslint *iw = nullptr;
    hslint liw = 0;
    double *a = nullptr;
    hslint la = 0;
};

// A and IW must be the workspace's arrays and LA, LIW the addresses of its
// length fields (else VRN_MA27_ERR_WORKSPACE, nothing touched); after the
// call the factors are in the workspace's (possibly new) arrays. IW1 has N
// entries.
int vrn_ma27bd_(const hslint *N, const hslint *NZ, const int32_t *IRN, const int32_t *ICN,
                double *A, hslint *LA, hslint *IW, hslint *LIW, const hslint *IKEEP,
                const hslint *NSTEPS, hslint *MAXFRT, hslint *IW1, hslint *ICNTL,
                const double *CNTL, hslint *INFO, VR_context *ctx, Ma27Workspace *workspace);

// W has MAXFRT entries, IW1 NSTEPS. INFO(1) is always 0.
int vrn_ma27cd_(const hslint *N, const double *A, const hslint *LA, const hslint *IW,
                const hslint *LIW, double *W, const hslint *MAXFRT, double *RHS, hslint *IW1,
                const hslint *NSTEPS, const hslint *ICNTL, hslint *INFO, VR_context *ctx);

// Frees both arrays of a workspace and zeroes its lengths (null accepted).
void vrnMa27ReleaseWorkspace(Ma27Workspace *workspace);
