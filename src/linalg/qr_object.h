// The QR object: rank-revealing QR of a dense matrix, A*P = Q*R, and the
// solves that use its factors.
//
// The caller keeps the factor set between QRfactor and the solves:
//   A      m x n, column-major, leading dimension lda = m: on input the
//          matrix; after QRfactor R in its upper triangle and the Householder
//          vectors below it;
//   Q      m x m, leading dimension lda: the full orthogonal factor;
//   jpvt   n ints, 1-based: column j of A*P is column jpvt(j) of A;
//   perm   n ints, 0-based inverse: perm[jpvt[i] - 1] = i;
//   tau    min(m, n) reflector factors;
//   rank   the numerical rank decided by QRfactor;
//   work   at least max(3n + 1, m) doubles (34n + 32 and 32m enable the
//          blocked paths), with its length lwork.
// The solves read the factors and never change them; each allocates one
// temporary vector (allocation failure unwinds with -503).
#pragma once

#include <cstdint>

struct VR_context;

// Factors A*P = Q*R with column pivoting (every column may be pivoted),
// counts the rank as the number of leading |R(i, i)| > rankTol (a NaN counts
// as above; the first entry at or below ends the count), forms Q and the
// inverse permutation. Returns 0, or the negative INFO of a failed step:
// when the pivoted QR itself fails (invalid sizes, too small a workspace) the
// call returns its INFO at once with rank 0 and Q untouched.
int QRfactor(VR_context *vc, int numRows, int numCols, double *A, double *Q, int lda, double rankTol,
             int *jpvt, int *perm, double *tau, int *rank, double *work, int lwork);
// Basic least-squares solution of A*x ~ b (b: m entries, x: n entries):
// x = P*[R11^-1*(Q^T*b)(1..rank); 0]. Returns the INFO of the application of
// Q^T; on a negative INFO x is not written.
int QRleastSquaresSolve(VR_context *vc, int numRows, int numCols, int rank, double *A, int lda,
                        const int *jpvt, const double *tau, double *work, int lwork, const double *b,
                        double *x);
// Minimum-norm solution of A^T*x = b (b: n entries, x: m entries):
// x = Q(:, 1..rank)*R11^-T*(P^T*b)(1..rank). Returns 0.
int QRminNormSolve(VR_context *vc, int numRows, int numCols, int rank, const double *A,
                   const double *Q, int lda, const int *perm, const double *tau, double *work,
                   int lwork, const double *b, double *x);
// out = Q2*Q2^T*v with Q2 the last m - rank columns of Q: the projection of
// v (m entries) onto the null space of A^T for the true rank.
void QRprojection(VR_context *vc, int numRows, int numCols, int rank, const double *A,
                  const double *Q, int lda, const int *jpvt, const double *tau, double *work,
                  int lwork, const double *v, double *out);
// x = [(R11^T*R11)^-1*b(1..rank); 0] in the pivoted column order (neither b
// nor x is permuted; both have n entries).
void QRATASolve(VR_context *vc, int numRows, int numCols, int rank, const double *A, int lda,
                const double *b, double *x);

// A record owned by the instance; nothing in the system uses it.
struct QRobject {
    VR_context *vc;
    int32_t state;
};
// Creates a zero-filled record (unwinds with -503 on allocation failure).
QRobject *QRconstruct(VR_context *vc);
// Frees a record; nothing for null.
void QRdestruct(QRobject *qr);
