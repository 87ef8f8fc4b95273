// The second-order cone state of one interior-point run: the cone tables
// of the conic barrier, the work of its cone algebra, and the tables of the
// quadratic reformulation of L2-norm constraints (used when the conic
// barrier is not). The two representations never coexist: with cones kept
// as cones num_conic_as_quad is 0, with the reformulation num_soc_cons is 0.
//
// A cone i is z_i = M_i x + h_i in K = {(z_0, z_1) : z_0 >= |z_1|}; the
// cone block holds the cones one after the other (soc_starts), so every
// cone vector handed to the algebra starts at the first coordinate of cone
// 0. M is held as coordinate entries (mu_p1 variable, mu_p2 cone-block
// coordinate, soc_cone_index coefficient) and h as soc_consts.
//
// The record is owned by the barrier work (BarrierWork::cones), made by the
// set-up (barrierConesConstruct) and released with the work
// (barrierConesDestroy), which first puts back the constraint kinds, bound
// kinds and variable bounds the set-up changed in the solver problem.
#pragma once

#include <cstdint>

#include "interior/barrier_work.h"

struct VR_context;

// Kinds of an identified cone.
enum SOConeKind : int32_t {
    SOC_KIND_STANDARD = 0,  // sum of squares <= square, unit coefficients
    SOC_KIND_SCALED = 1,    // sum of squares <= square, scaled coordinates
    SOC_KIND_ROTATED = 2,   // sum of squares <= product of two variables
    SOC_KIND_L2NORM = 3,    // a^T x + |A x + b| + c <= u of the model's L2-norm store
};

struct BarrierCones {
    // ---- cone tables (N = num_soc_cons, n = soc_num_vars, E = soc_nnz) ----
    int32_t num_soc_cons;
    int32_t soc_num_vars;
    int64_t soc_nnz;
    int64_t soc_p2_nnz;        // KKT entries of the scaling blocks
    int32_t *soc_kinds;        // [N] SOConeKind
    int32_t *soc_cone_con;     // [N] solver constraint of each cone
    int32_t *soc_work;         // [N] dimension of each cone
    int32_t *soc_starts;       // [N + 1] first coordinate of each cone in the cone block
    int32_t *soc_con_to_cone;  // [pre_num_cons] cone of each solver constraint, -1 none
    int32_t *mu_p1;            // [E] solver variable of each entry of M
    int32_t *mu_p2;            // [E] cone-block coordinate of each entry
    double *soc_cone_index;    // [E] coefficient of each entry
    double *soc_consts;        // [n] h
    int32_t *soc_lb_dropped;   // [pre_num_vars] 1 where a head's zero lower bound was removed
    int32_t soc_kkt_expanded;  // scaling blocks in expanded form (two rows per cone)

    // ---- work of the conic barrier (made per start) ----------------------
    double *soc_identity;      // [n] e of every cone
    double *soc_x_sqrt;        // [n] z^(1/2)
    double *soc_w;             // [n] Nesterov-Todd scaling point w
    double *soc_w_det;         // [N] det(w) per cone
    double *soc_w_sqrt;        // [n] w^(1/2)
    double *soc_x;             // cone block of the iterate (an address into the work's z)
    double *soc_lambda;        // cone multipliers (an address into the work's lambda)
    int32_t soc_parallel;      // the per-cone loops run on an OpenMP team
    int32_t soc_team_size;     // its size
    int32_t soc_blas_threads;  // BLAS threads while such a loop runs (1)
    int32_t soc_i1;            // a cone problem: read by the line search

    // ---- quadratic reformulation (C = num_conic_as_quad, A = bar_num_conic_aux,
    // T = num_conic_quad_terms) ------------------------------------------------
    int32_t num_conic_as_quad;
    int32_t bar_num_conic_aux;
    int64_t num_conic_quad_terms;
    int32_t *conic_quad_con;      // [C] solver constraint of each reformulated constraint
    int32_t *conic_quad_app_con;  // [C] its application constraint
    int32_t *conic_quad_dims;     // [C] its auxiliary variables (coordinates + 1)
    int32_t *conic_quad_starts;   // [C + 1] its first auxiliary variable
    int32_t *conic_quad_of_con;   // [pre_num_cons] reformulated constraint of each, -1 none
    int32_t *conic_quad_index2;   // [T] solver variable of each entry of the defining rows
    int32_t *conic_quad_index1;   // [T] auxiliary variable (defining row) of each entry
    double *conic_quad_values;    // [T] coefficient of each entry
    double *conic_quad_consts;    // [A] constant of each defining row
    // Curvature of the reformulated rows on the auxiliary variables at the
    // last Hessian: -2 l on a head, 2 l on a tail (l the row's multiplier).
    double *conic_quad_curv;  // [A]
    BarrierScratch foldWork;  // objective gradient with the L2 terms folded in
    BarrierScratch auxWork;   // stationarity residual over the auxiliary variables

    // ---- temporaries of the cone routines (ConeTemp), made with the work --
    double *tempBlock;        // [tempLen]
    int64_t tempLen;
    mutable int64_t tempUsed;  // entries handed out, last taken first given back
};

// The empty record of vc (all counts 0); unwinds with -503 when out of memory.
BarrierCones *barrierConesConstruct(VR_context *vc);
// Puts back what the set-up changed in the solver problem, frees every array
// and the record, and clears *cones. Null does nothing.
void barrierConesDestroy(VR_context *vc, BarrierCones **cones);
