// A run record of the serial methods over a small linear instance, with its
// tree, for the tests of the parts that work on a run (branch creation,
// rounding, the integer-feasible search).
#pragma once

#include <gtest/gtest.h>

#include <vector>

#include "common/gub_problem.h"
#include "mip/mip_run.h"
#include "mip/mip_tree.h"
#include "vorano.h"

namespace vrtest {

struct SerialRun {
    // Variables of the given types (binaries [0, 1], general integers and
    // continuous [-10, 10]) and rows; the objective sum of objCoefs[j] x_j.
    // lo / up (when given) replace the variable bounds before the run record
    // copies them.
    void make(const std::vector<int> &types, const std::vector<LinearRow> &rows = {},
              const std::vector<double> &objCoefs = {}, const std::vector<double> &lo = {},
              const std::vector<double> &up = {})
    {
        out = Captured{};
        vc = linearRowsInstance(types, rows, &out);
        const int n = static_cast<int>(types.size());
        if (!lo.empty()) {
            ASSERT_EQ(VR_set_var_lobnds_all(vc, lo.data()), 0);
        }
        if (!up.empty()) {
            ASSERT_EQ(VR_set_var_upbnds_all(vc, up.data()), 0);
        }
        std::vector<int> vars;
        std::vector<double> coefs;
        for (int j = 0; j < static_cast<int>(objCoefs.size()) && j < n; ++j) {
            if (objCoefs[j] == 0.0) continue;
            vars.push_back(j);
            coefs.push_back(objCoefs[j]);
        }
        if (!vars.empty()) {
            ASSERT_EQ(VR_add_obj_linear_struct(vc, static_cast<int>(vars.size()), vars.data(), coefs.data()), 0);
        }
        ASSERT_EQ(VR_update(vc), 0);
        run = MINLPconstruct(vc, 1, 1, nullptr);
        run->tree = TREEconstruct(vc, VR_MIP_SEL_DEPTHFIRST, 0, nullptr, VR_OBJGOAL_MINIMIZE, 0, 0, 1, 0);
        root = TREEgetRootNode(run->tree);
    }

    void reset()
    {
        MINLPdestruct(run);
        if (vc != nullptr) VR_free(&vc);
        run = nullptr;
        vc = nullptr;
        root = nullptr;
    }

    Captured out;  // the instance's messages
    VR_context *vc = nullptr;
    MinlpType *run = nullptr;
    MinlpNodeType *root = nullptr;
};

}  // namespace vrtest
