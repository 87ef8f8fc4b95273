// Sequential MUMPS as an independent peer of the sparse symmetric
// factorisations, for the tests and the benchmarks: one symmetric matrix in
// 1-based triplets (one triangle, duplicates summed), symmetric indefinite
// mode, quiet, each phase a call of its own so that a benchmark can time it.
#pragma once

#if VORANO_PEER_MUMPS
#include <dmumps_c.h>

#include <cstdint>
#include <vector>

class MumpsPeer {
public:
    // plain: approximate minimum degree and no scaling (the benchmark's like-
    // for-like setting); otherwise MUMPS chooses both.
    MumpsPeer(int64_t n, const int32_t *irn, const int32_t *jcn, const double *a, int64_t nnz,
              bool plain)
        : irn_(irn, irn + nnz), jcn_(jcn, jcn + nnz), a_(a, a + nnz)
    {
        id_.comm_fortran = -987654;  // the sequential library's only communicator
        id_.par = 1;
        id_.sym = 2;  // symmetric, possibly indefinite
        id_.job = -1;
        dmumps_c(&id_);
        id_.icntl[0] = id_.icntl[1] = id_.icntl[2] = -1;
        id_.icntl[3] = 0;
        if (plain) {
            id_.icntl[6] = 0;  // ICNTL(7) = 0: approximate minimum degree
            id_.icntl[7] = 0;  // ICNTL(8) = 0: no scaling
        }
        id_.n = static_cast<MUMPS_INT>(n);
        id_.nnz = static_cast<MUMPS_INT8>(nnz);
        id_.irn = irn_.data();
        id_.jcn = jcn_.data();
        id_.a = a_.data();
    }
    ~MumpsPeer()
    {
        id_.job = -2;
        dmumps_c(&id_);
    }
    MumpsPeer(const MumpsPeer &) = delete;
    MumpsPeer &operator=(const MumpsPeer &) = delete;

    bool analyse() { return run(1); }
    bool factorise() { return run(2); }
    // x: the right-hand side on entry, the solution on return.
    bool solve(std::vector<double> &x)
    {
        id_.rhs = x.data();
        return run(3);
    }
    int status() const { return id_.infog[0]; }
    int negativePivots() const { return id_.infog[11]; }         // INFOG(12)
    long long factorEntries() const { return id_.infog[28]; }     // INFOG(29)

private:
    bool run(int job)
    {
        id_.job = job;
        dmumps_c(&id_);
        return id_.infog[0] >= 0;
    }
    DMUMPS_STRUC_C id_{};
    std::vector<MUMPS_INT> irn_, jcn_;
    std::vector<double> a_;
};
#endif
