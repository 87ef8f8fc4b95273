// Opaque handle of an optimised sparse matrix held by the math library's
// sparse routines. This machine has no such library: no handle is ever
// created, and the sparse products that accept a handle address compute on
// their own loops. The type exists so that records which keep persistent
// handles (the least-squares residual Jacobian) and the product signatures
// have something to name.
#pragma once

struct sparse_matrix;
typedef struct sparse_matrix *sparse_matrix_t;
