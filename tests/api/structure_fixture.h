// Fixture of the problem-structure tests: the shared instance fixture and
// the real solve preparation (VR_update), read back as the application
// arrays it built.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "model/callback_store.h"
#include "model/entry_store.h"
#include "model/linear_store.h"
#include "model/model.h"
#include "model/prepare_undo.h"
#include "model/problem_load.h"
#include "model/quad_store.h"
#include "common/instance_fixture.h"
#include "vorano.h"

namespace structtest {

using vrtest::Captured;

// The application arrays a preparation builds.
struct AppArrays {
    std::vector<int32_t> jacCons, jacVars;  // distinct Jacobian positions
    std::vector<int32_t> hessRows, hessCols;
    std::vector<int32_t> rsdJacRsds, rsdJacVars;
    std::vector<double> objgrad;
};

// One preparation as VR_solve runs it, without solving (VR_update), and the
// arrays it left on the instance.
inline void prepare(VR_context *vc, AppArrays &app)
{
    ASSERT_EQ(VR_update(vc), 0);
    app.jacCons.assign(vc->jac_index_cons, vc->jac_index_cons + vc->jac_nnz);
    app.jacVars.assign(vc->jac_index_vars, vc->jac_index_vars + vc->jac_nnz);
    app.hessRows.assign(vc->hess_index_vars1, vc->hess_index_vars1 + vc->hess_nnz);
    app.hessCols.assign(vc->hess_index_vars2, vc->hess_index_vars2 + vc->hess_nnz);
    app.rsdJacRsds.assign(vc->rsd_jac_index_rsds, vc->rsd_jac_index_rsds + vc->rsd_jac_nnz);
    app.rsdJacVars.assign(vc->rsd_jac_index_vars, vc->rsd_jac_index_vars + vc->rsd_jac_nnz);
    if (vc->objgrad != nullptr)
        app.objgrad.assign(vc->objgrad, vc->objgrad + vc->num_vars);
    else
        app.objgrad.assign(static_cast<size_t>(vc->num_vars), 0.0);
}

// The Hessian step of a first preparation alone (vrLoadHessian), with the
// Hessian option resolved as the solve resolves it, under the instance mutex
// and the preparation's undo record (which frees the blocks it replaced).
inline void loadHessian(VR_context *vc)
{
    vc->hessopt_used = vc->opt.hessopt;
    pthread_mutex_lock(&vc->mutex);
    int rc = 0;
    {
        VrPrepareUndo undo(vc, vc->model, VrPrepareSteps{false, true, false, false, true});
        rc = vrLoadHessian(vc, vc->model);
        undo.commit();
    }
    pthread_mutex_unlock(&vc->mutex);
    ASSERT_EQ(rc, 0);
}

// Position of (row, col) among distinct pairs, or -1.
inline int64_t findPair(const std::vector<int32_t> &rows, const std::vector<int32_t> &cols, int32_t r, int32_t c)
{
    for (size_t k = 0; k < rows.size(); ++k)
        if (rows[k] == r && cols[k] == c) return static_cast<int64_t>(k);
    return -1;
}

class StructureTest : public vrtest::InstanceFixture {
protected:
    AppArrays app;
};

}  // namespace structtest
