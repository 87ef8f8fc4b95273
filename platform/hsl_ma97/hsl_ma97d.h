// Stand-in for the numerical library's sparse symmetric indefinite solver
// MA97 (double precision, C interface), built on sequential MUMPS
// (mumps_seq/mumps_sym.h). Only the calls, control and information fields
// the barrier systems use are given.
//
// The matrix is the lower triangle in compressed columns: ptr[n + 1] column
// starts and row[] row indices, 32-bit, one-based when control.f_arrays is 1
// (the only numbering the stand-in takes); val[] in the same order.
//
// info.flag: 0 success; negative failures: MA97_ERR_SEQUENCE (a call out of
// order, or a malformed matrix), MA97_ERR_ALLOCATION (out of memory),
// MA97_ERR_INTERNAL (any other failure of the library); positive warnings:
// MA97_WARN_RANK_DEFICIENT (matrix_rank below n), MA97_WARN_PIVOT_FAILURE
// (a zero pivot met without rank detection: the factor is unusable).
#pragma once

#include <cstdint>

constexpr int MA97_ERR_SEQUENCE = -1;
constexpr int MA97_ERR_INTERNAL = -15;
constexpr int MA97_ERR_ALLOCATION = -16;
constexpr int MA97_WARN_RANK_DEFICIENT = 4;
constexpr int MA97_WARN_PIVOT_FAILURE = 7;

// Orderings (control.ordering).
constexpr int MA97_ORDER_AMD = 1;
constexpr int MA97_ORDER_METIS = 3;
constexpr int MA97_ORDER_AUTO_SERIAL = 6;    // chosen by the library, one thread
constexpr int MA97_ORDER_AUTO_PARALLEL = 5;  // chosen by the library, several threads

struct ma97_control_d {
    int f_arrays = 0;
    int nemin = 8;  // node amalgamation (accepted; MUMPS amalgamates by its own rule)
    int ordering = MA97_ORDER_AUTO_SERIAL;
    int print_level = 0;
    int scaling = 0;
    int solve_blas3 = 0;
    double u = 0.01;  // relative pivot threshold
};

struct ma97_info_d {
    int flag = 0;
    int matrix_rank = 0;
    int num_neg = 0;
    int ordering = 0;  // the ordering used
    long num_factor = 0;
    long num_flops = 0;
};

void ma97_default_control_d(struct ma97_control_d *control);
void ma97_analyse_d(int check, int n, const int ptr[], const int row[], double val[], void **akeep,
                    const struct ma97_control_d *control, struct ma97_info_d *info, int order[]);
// matrix_type 4: real symmetric indefinite (the only type taken).
void ma97_factor_d(int matrix_type, const int ptr[], const int row[], const double val[], void **akeep, void **fkeep,
                   const struct ma97_control_d *control, struct ma97_info_d *info, double scale[]);
// job 0: the full solve; x[ldx * nrhs] is overwritten by the solution.
void ma97_solve_d(int job, int nrhs, double *x, int ldx, void **akeep, void **fkeep,
                  const struct ma97_control_d *control, struct ma97_info_d *info);
void ma97_free_akeep_d(void **akeep);
void ma97_free_fkeep_d(void **fkeep);
void ma97_finalise_d(void **akeep, void **fkeep);
