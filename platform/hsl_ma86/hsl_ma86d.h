// Stand-ins for the numerical library's sparse symmetric indefinite solver
// MA86 and its ordering package MC68 (double precision / integer C
// interfaces), built on sequential MUMPS (mumps_seq/mumps_sym.h). Only the
// calls, control and information fields the barrier systems use are given.
//
// The matrix is the lower triangle in compressed columns: ptr[n + 1] column
// starts and row[] row indices, 32-bit, one-based (control f_arrays = 1, MC68
// f_array_in = f_array_out = 1, the only numbering taken); val[] in the same
// order. order[n] gives the position of each variable in the pivot order.
//
// info.flag of MA86: 0 success; MA86_ERR_ALLOCATION (out of memory),
// MA86_ERR_SEQUENCE (a call out of order or a malformed matrix),
// MA86_ERR_INTERNAL (any other failure); warnings MA86_WARN_PIVOT_FAILURE
// (a zero pivot met without rank detection), MA86_WARN_RANK_DEFICIENT. MC68:
// 0, or MC68_ERR_ORDERING.
#pragma once

constexpr int MA86_ERR_ALLOCATION = -1;
constexpr int MA86_ERR_SEQUENCE = -2;
constexpr int MA86_ERR_INTERNAL = -15;
constexpr int MA86_WARN_PIVOT_FAILURE = 2;
constexpr int MA86_WARN_RANK_DEFICIENT = 4;
constexpr int MC68_ERR_ORDERING = -1;

constexpr int MC68_ORDER_AMD = 1;
constexpr int MC68_ORDER_METIS = 3;

struct ma86_control_d {
    int f_arrays = 0;
    int diagnostics_level = 0;
    int nemin = 32;  // node amalgamation (accepted; MUMPS amalgamates by its own rule)
    int scaling = 0;
    double u = 0.01;  // relative pivot threshold
};

struct ma86_info_d {
    int flag = 0;
    int matrix_rank = 0;
    int num_neg = 0;
    long num_factor = 0;
    double num_flops = 0.0;
};

struct mc68_control {
    int f_array_in = 0;
    int f_array_out = 0;
};

struct mc68_info {
    int flag = 0;
};

void mc68_default_control_i(struct mc68_control *control);
// Pivot order of the pattern by AMD (ord 1) or nested dissection (ord 3).
void mc68_order_i(int ord, int n, const int ptr[], const int row[], int order[], const struct mc68_control *control,
                  struct mc68_info *info);

void ma86_default_control_d(struct ma86_control_d *control);
void ma86_analyse_d(int n, const int ptr[], const int row[], int order[], void **keep,
                    const struct ma86_control_d *control, struct ma86_info_d *info);
void ma86_factor_d(int n, const int ptr[], const int row[], const double val[], const int order[], void **keep,
                   const struct ma86_control_d *control, struct ma86_info_d *info, const double scale[]);
// job 0: the full solve; x[ldx * nrhs] is overwritten by the solution.
void ma86_solve_d(int job, int nrhs, int ldx, double *x, const int order[], void **keep,
                  const struct ma86_control_d *control, struct ma86_info_d *info, const double scale[]);
void ma86_finalise_d(void **keep, const struct ma86_control_d *control);
