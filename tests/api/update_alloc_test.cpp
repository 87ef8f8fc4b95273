// VR_update with each of its allocations failing in turn: every failure
// returns -503 and leaves an instance that a later VR_update prepares
// exactly as an instance that never failed (same Jacobian, objective
// gradient, Hessian and residual Jacobian read back through the getters),
// for a first preparation and for the rebuild after changes to a prepared
// model.
#include <functional>
#include <string>
#include <vector>

#include "definition_fixture.h"
#include "vorano.h"

namespace {

using deftest::Collected;

// What the getters report after a preparation.
struct Prepared {
    // These vectors hold every count, index and value that the comparison covers.
    std::vector<int> jacCons, jacVars;
    std::vector<double> jac;
    std::vector<double> objGrad;
    std::vector<int> hessVars1, hessVars2;
    std::vector<double> hess;
    std::vector<int> rsdRows, rsdVars;
    std::vector<double> rsdJac;
    // The defaulted comparison goes element by element, so two preparations are equal only if the
    // entries come in the same order and each double matches exactly, without a tolerance.
    bool operator==(const Prepared &) const = default;
};

// Each matrix takes two getter calls: the count sizes the vectors, then the values fill them. With
// a count of zero the value call is skipped, because data() of an empty vector may be null.
Prepared readBack(VR_context *vc)
{
    Prepared p;
    int64_t nnz = 0;
    EXPECT_EQ(VR_get_jacobian_nnz(vc, &nnz), 0);
    p.jacCons.resize(static_cast<size_t>(nnz));
    p.jacVars.resize(static_cast<size_t>(nnz));
    p.jac.resize(static_cast<size_t>(nnz));
    if (nnz > 0) {
        EXPECT_EQ(VR_get_jacobian_values(vc, p.jacCons.data(), p.jacVars.data(), p.jac.data()), 0);
    }
    int n = 0;
    EXPECT_EQ(VR_get_number_vars(vc, &n), 0);
    p.objGrad.resize(static_cast<size_t>(n));
    EXPECT_EQ(VR_get_objgrad_values_all(vc, p.objGrad.data()), 0);
    int64_t h = 0;
    EXPECT_EQ(VR_get_hessian_nnz(vc, &h), 0);
    p.hessVars1.resize(static_cast<size_t>(h));
    p.hessVars2.resize(static_cast<size_t>(h));
    p.hess.resize(static_cast<size_t>(h));
    if (h > 0) VR_get_hessian_values(vc, p.hessVars1.data(), p.hessVars2.data(), p.hess.data());
    int64_t r = 0;
    EXPECT_EQ(VR_get_rsd_jacobian_nnz(vc, &r), 0);
    p.rsdRows.resize(static_cast<size_t>(r));
    p.rsdVars.resize(static_cast<size_t>(r));
    p.rsdJac.resize(static_cast<size_t>(r));
    if (r > 0) {
        EXPECT_EQ(VR_get_rsd_jacobian_values(vc, p.rsdRows.data(), p.rsdVars.data(), p.rsdJac.data()), 0);
    }
    return p;
}

// The builders return void because ASSERT_ macros need it. A failed one leaves only the builder,
// so the caller goes on.
void qcqp(VR_context *vc)
{
    ASSERT_EQ(VR_add_vars(vc, 4, nullptr), 0);
    ASSERT_EQ(VR_add_cons(vc, 3, nullptr), 0);
    const int cons[] = {0, 0, 1, 2, 2, 0};
    const int vars[] = {0, 3, 1, 2, 0, 0};  // a repeated term (0, 0)
    const double coefs[] = {1.0, 2.0, -1.0, 4.0, 0.5, 1.5};
    ASSERT_EQ(VR_add_con_linear_struct(vc, 6, cons, vars, coefs), 0);
    const int ov[] = {1, 2};
    const double oc[] = {3.0, -2.0};
    ASSERT_EQ(VR_add_obj_linear_struct(vc, 2, ov, oc), 0);
    // The pair (0, 0) is repeated here too, with 1.0 and 2.0, beside the off-diagonal pair (1, 2).
    const int q1[] = {0, 1, 0};
    const int q2[] = {0, 2, 0};
    const double qc[] = {1.0, 0.5, 2.0};
    ASSERT_EQ(VR_add_obj_quadratic_struct(vc, 3, q1, q2, qc), 0);
    // Both quadratic terms belong to constraint 1, one on the diagonal and one off it, so that
    // constraint mixes them with its linear term -1.0 on variable 1.
    const int qcons[] = {1, 1};
    const int c1[] = {3, 0};
    const int c2[] = {3, 2};
    const double cc[] = {1.0, -1.0};
    ASSERT_EQ(VR_add_con_quadratic_struct(vc, 2, qcons, c1, c2, cc), 0);
    ASSERT_EQ(VR_set_con_upbnds_all(vc, std::vector<double>{4.0, 5.0, 6.0}.data()), 0);
    ASSERT_EQ(VR_set_con_name(vc, 2, "c2"), 0);
}

// Residuals replace the constraints here, so the residual Jacobian has entries to compare. Row 0
// receives variable 2 before variable 0.
void leastSquares(VR_context *vc)
{
    ASSERT_EQ(VR_add_vars(vc, 3, nullptr), 0);
    ASSERT_EQ(VR_add_rsds(vc, 2, nullptr), 0);
    const int rows[] = {0, 1, 1, 0};
    const int vars[] = {2, 0, 1, 0};
    const double coefs[] = {1.0, -2.0, 3.0, 0.5};
    ASSERT_EQ(VR_add_rsd_linear_struct(vc, 4, rows, vars, coefs), 0);
}

// A prepared QCQP changed afterwards: new terms, deleted terms, a new
// variable and constraint, constants.
void qcqpChanged(VR_context *vc)
{
    qcqp(vc);
    // This preparation runs with no failure armed, so only the rebuild in the test meets failing
    // allocations.
    ASSERT_EQ(VR_update(vc), 0);
    const int delCons[] = {0};
    const int delVars[] = {3};
    ASSERT_EQ(VR_del_con_linear_struct(vc, 1, delCons, delVars), 0);
    const int delObj[] = {2};
    ASSERT_EQ(VR_del_obj_linear_struct(vc, 1, delObj), 0);
    ASSERT_EQ(VR_add_var(vc, nullptr), 0);
    ASSERT_EQ(VR_add_con(vc, nullptr), 0);
    // New constraint 3 gets 2.0 on new variable 4 and -1.0 on variable 0, while old constraint 1
    // gains 7.0 on variable 3.
    const int cons[] = {3, 1, 3};
    const int vars[] = {4, 3, 0};
    const double coefs[] = {2.0, 7.0, -1.0};
    ASSERT_EQ(VR_add_con_linear_struct(vc, 3, cons, vars, coefs), 0);
    ASSERT_EQ(VR_add_obj_linear_term(vc, 4, 9.0), 0);
    ASSERT_EQ(VR_add_con_constant(vc, 1, 2.5), 0);
    ASSERT_EQ(VR_set_con_upbnd(vc, 3, 1.0), 0);
}

struct Model {
    const char *name;
    std::function<void(VR_context *)> build;
};

class UpdateAllocation : public deftest::DefinitionTest {};

// A reference that never fails gives the expected values. Then a new instance is built for each k,
// its k-th allocation fails, and a second VR_update must reach the same values.
TEST_F(UpdateAllocation, EveryFailureLeavesAnInstanceThatPreparesAsIfNothingFailed)
{
    const Model models[] = {
        {"QCQP, first preparation", qcqp},
        {"least squares, first preparation", leastSquares},
        {"QCQP changed after a preparation", qcqpChanged},
    };
    for (const Model &model : models) {
        SCOPED_TRACE(model.name);
        Collected refOut;
        VR_context *ref = make(&refOut);
        model.build(ref);
        ASSERT_EQ(VR_update(ref), 0) << refOut.text;
        const Prepared expected = readBack(ref);
        VR_free(&ref);

        int failures = 0;
        for (int k = 1;; ++k) {
            // The bound ends the test if no k ever lets VR_update succeed, which would otherwise
            // loop forever.
            ASSERT_LT(k, 2000) << "the preparation never succeeded";
            Collected out;
            VR_context *vc = make(&out);
            model.build(vc);
            // Armed after the build and disarmed right after the call, so the count covers
            // VR_update alone and the retry and getters allocate normally.
            vrnTestFailAllocAfter(k);
            const int rc = VR_update(vc);
            vrnTestFailAllocAfter(0);
            if (rc == 0) {
                // Success means k has passed the last allocation, so the model is finished.
                EXPECT_EQ(readBack(vc), expected);
                VR_free(&vc);
                break;
            }
            ++failures;
            EXPECT_EQ(rc, VR_RC_OUT_OF_MEMORY) << "allocation " << k << "\n" << out.text;
            // A sticky error would make the retry below refuse at once, so running out of memory
            // must not set it.
            EXPECT_EQ(vc->api_error, 0) << "allocation " << k;
            ASSERT_EQ(VR_update(vc), 0) << "allocation " << k << "\n" << out.text;
            EXPECT_EQ(readBack(vc), expected) << "allocation " << k;
            VR_free(&vc);
        }
        // Guards against a pass in which the failure hook hardly ever fired.
        EXPECT_GT(failures, 10);
    }
}

}  // namespace
