// Drives the MA27-form entries on one factor workspace, with the instance's
// output captured.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "core/alloc.h"
#include "core/context.h"
#include "core/instance.h"
#include "factor/ma27.h"
#include "factor_corpus.h"

namespace ma27_test {

// A run goes setMatrix, analyse, factorise, solve, and each stage reads what earlier ones left in
// the public members: ikeep and nsteps from the analysis, maxfrt and the workspace arrays from the
// factorisation. Tests may change controls or sizes between stages to provoke errors.
class Ma27Run {
public:
    Ma27Run()
    {
        int32_t rc = -1;
        vc = vrn_new_basic(&Ma27Run::capture, &out, nullptr, &rc);
        if (vc == nullptr || rc != 0)
            ADD_FAILURE() << "instance not created";
        else if (vc->opt.outlev < 1)
            vc->opt.outlev = 1;
        vrn_ma27id_(icntl, cntl);
        icntl[0] = icntl[1] = 0;  // quiet unless a test asks
    }
    ~Ma27Run()
    {
        vrnMa27ReleaseWorkspace(&own_);
        vrnMa27ReleaseWorkspace(&other_);
        VRN_free(&vc);
    }
    // A copy would release the same workspaces and instance twice, its ws_ would point into the
    // source object, and output would still go to the source's string.
    Ma27Run(const Ma27Run &) = delete;
    Ma27Run &operator=(const Ma27Run &) = delete;

    void setMatrix(const factor_corpus::SymCoo &a)
    {
        n = a.n;
        nz = a.ne();
        irn = a.row;
        icn = a.col;
        vals = a.val;
    }
    // nz comes from rows alone, so cols and values need at least as many entries.
    void setMatrix(hslint order, std::vector<int32_t> rows, std::vector<int32_t> cols,
                   std::vector<double> values)
    {
        n = order;
        nz = static_cast<hslint>(rows.size());
        irn = std::move(rows);
        icn = std::move(cols);
        vals = std::move(values);
    }

    // liw 0: a generous length. order: the caller's positions with iflag 1.
    void analyse(hslint iflag = 0, hslint liw = 0, const std::vector<hslint> &order = {})
    {
        // Exceeds the 2NZ + 3N bound of the analysis: n = 3 and nz = 1 give 3 * 11 + 10 = 43,
        // against a bound of 11.
        if (liw == 0)
            liw = 3 * (2 * nz + 3 * n) + 10;
        // At least one element is kept so that the argument-error tests can pass zero or negative
        // sizes; the entry still receives the unclamped liw and n.
        analysisIw.assign(static_cast<size_t>(liw > 0 ? liw : 1), -7);
        ikeep.assign(static_cast<size_t>(3 * (n > 0 ? n : 1)), 0);
        // The order goes into the first of the three columns of ikeep, whatever iflag is, and must
        // fit the array.
        for (size_t i = 0; i < order.size(); ++i)
            ikeep[i] = order[i];
        iw1.assign(static_cast<size_t>(2 * (n > 0 ? n : 1)), 0);
        vrn_ma27ad_(&n, &nz, irn.data(), icn.data(), analysisIw.data(), &liw, ikeep.data(),
                    iw1.data(), &nsteps, &iflag, icntl, cntl, info, &ops, vc);
    }

    // Workspace arrays of the given lengths (0: the analysis's INFO(5),
    // INFO(6) doubled), the values in A(1..NZ).
    void factorise(hslint la = 0, hslint liw = 0)
    {
        Ma27Workspace &s = *ws_;
        if (la == 0)
            la = 2 * info[4];
        if (liw == 0)
            liw = 2 * info[5];
        vrnMa27ReleaseWorkspace(&s);
        // Tests that inject allocation failures count on exactly these two allocations coming
        // before the entry's own.
        vrn_malloc_double(vc, &s.a, la);
        vrn_malloc_hslint(vc, &s.iw, liw);
        s.la = la;
        s.liw = liw;
        // The bound on la matters when a test asks for fewer words than there are entries.
        for (hslint k = 0; k < nz && k < la; ++k)
            s.a[k] = vals[k];
        iw1.assign(static_cast<size_t>(n > 0 ? n : 1), 0);
        // The workspace's own arrays and lengths are passed, since growth replaces them in place
        // and other arrays are refused.
        vrn_ma27bd_(&n, &nz, irn.data(), icn.data(), s.a, &s.la, s.iw, &s.liw, ikeep.data(),
                    &nsteps, &maxfrt, iw1.data(), icntl, cntl, info, vc, &s);
    }

    std::vector<double> solve(std::vector<double> rhs)
    {
        const Ma27Workspace &s = *ws_;
        std::vector<double> w(static_cast<size_t>(maxfrt > 0 ? maxfrt : 1));
        std::vector<hslint> work(static_cast<size_t>(nsteps > 0 ? nsteps : 1));
        vrn_ma27cd_(&n, s.a, &s.la, s.iw, &s.liw, w.data(), &maxfrt, rhs.data(), work.data(),
                    &nsteps, icntl, info, vc);
        return rhs;
    }

    // The workspace the factorisation and the solve use.
    Ma27Workspace &workspace() const { return *ws_; }
    // Switches between two workspaces of this instance (the first is in use
    // from the start).
    void useSecondWorkspace(bool second) { ws_ = second ? &other_ : &own_; }
    // Factor index data and values as left in the workspace.
    std::vector<hslint> factorIndices() const
    {
        // info describes the latest factorisation, so after switching workspaces this length may
        // belong to the other one.
        return std::vector<hslint>(ws_->iw, ws_->iw + info[9]);
    }
    std::vector<double> factorValues() const
    {
        return std::vector<double>(ws_->a, ws_->a + info[8]);
    }
    factor_corpus::Inertia inertia() const
    {
        factor_corpus::Inertia in;
        // INFO(2) is the rank only under the rank warning; under others it means something else,
        // such as a count of ignored entries. The 2x2 matrix of ones has rank 1 and no negative
        // pivot, giving one positive and one zero.
        hslint rank = info[0] == VRN_MA27_WARN_RANK ? info[1] : n;
        in.neg = static_cast<int>(info[14]);
        in.pos = static_cast<int>(rank - info[14]);
        in.zero = static_cast<int>(n - rank);
        return in;
    }

    VR_context *vc = nullptr;
    std::string out;
    // Indices are zero-based here: info[8] is INFO(9).
    hslint icntl[VRN_MA27_ICNTL_LEN] = {};
    double cntl[VRN_MA27_CNTL_LEN] = {};
    hslint info[VRN_MA27_INFO_LEN] = {};
    hslint n = 0, nz = 0, nsteps = 0, maxfrt = 0;
    double ops = 0.0;
    std::vector<int32_t> irn, icn;
    std::vector<double> vals;
    std::vector<hslint> analysisIw, ikeep, iw1;

private:
    static int capture(const char *text, void *user)
    {
        *static_cast<std::string *>(user) += text;
        return 0;
    }
    Ma27Workspace own_, other_;
    Ma27Workspace *ws_ = &own_;
};

}  // namespace ma27_test
