// The linear-solver protocol and the callers' side of the other user hooks.
#include "model/user_hooks.h"

#include <omp.h>

#include <algorithm>

#include "core/alloc.h"
#include "core/output.h"

namespace {

// A block of doubles owned by the instance's allocator, released on every
// way out.
struct DoubleBlock {
    double *data = nullptr;
    ~DoubleBlock() { vrn_free_double(&data); }
};

// Calls a user routine; a routine that throws is reported as failed.
template <class Call>
int callUser(Call &&call) noexcept
{
    try {
        return call();
    } catch (...) {
        return -500;
    }
}

// Shifts the caller's compressed rows by `delta` and back again when it goes
// out of scope, so the arrays are one-based on every way out. The entry
// count is taken once, while the arrays are in the solver's hands: the
// user routine may scribble on rowStart, and the shift back must still cover
// exactly the entries that were shifted.
class IndexBaseShift {
public:
    IndexBaseShift(int32_t *indexCols, int64_t *rowStart, int32_t n) : indexCols_(indexCols), rowStart_(rowStart), n_(n)
    {
        if (indexCols_ == nullptr || rowStart_ == nullptr || n_ < 0) return;
        for (int64_t k = 0; k <= n_; ++k) rowStart_[k] -= 1;
        nnz_ = std::max<int64_t>(rowStart_[n_], 0);
        for (int64_t k = 0; k < nnz_; ++k) indexCols_[k] -= 1;
        active_ = true;
    }
    ~IndexBaseShift()
    {
        if (!active_) return;
        for (int64_t k = 0; k < nnz_; ++k) indexCols_[k] += 1;
        for (int64_t k = 0; k <= n_; ++k) rowStart_[k] += 1;
    }
    IndexBaseShift(const IndexBaseShift &) = delete;
    IndexBaseShift &operator=(const IndexBaseShift &) = delete;

private:
    int32_t *indexCols_;
    int64_t *rowStart_;
    int32_t n_;
    int64_t nnz_ = 0;
    bool active_ = false;
};

enum class Outcome { Success, Fallback, Failure };

}  // namespace

// --- Linear-solver protocol ---------------------------------------------------

int VRCBlinsolver(VR_context *vc, int32_t linsysID, int32_t phase, int32_t n, int32_t numPrimal, int32_t *indexCols,
                  int64_t *rowStart, double *values, double *rhs, int32_t *negeig, double *solution)
{
    const bool structured = phase >= 1 && phase <= 3;
    VR_linsolver_callback *routine = vc->linsys_callback;

    // The solution block is made before the arrays change hands, so that a
    // failed allocation unwinds with the caller's arrays untouched.
    DoubleBlock block;
    if (routine != nullptr && phase == 3 && n > 0) vrn_malloc_double(vc, &block.data, n);

    IndexBaseShift shift(structured ? indexCols : nullptr, structured ? rowStart : nullptr, n);

    LinsysRequest request{};
    request.phase = phase;
    request.linsysID = linsysID;
    request.threadID = omp_get_thread_num();
    request.n = n;
    request.numPrimal = numPrimal;
    if (phase == 2 || phase == 3) request.values = values;
    if (structured) {
        request.indexCols = indexCols;
        request.rowStart = rowStart;
    }
    if (phase == 3) request.rhs = rhs;
    LinsysResult result{};
    result.negeig = -1;
    result.reserved = -1;
    result.n = n;

    if (routine == nullptr) {
        vrn_printf(vc, "ERROR: User routine for linsolver callback undefined.\n");
        return -500;
    }
    if (phase == 3) result.solution = block.data;
    const int rc = callUser([&] { return routine(vc, &request, &result, vc->linsys_user_data); });

    Outcome outcome = Outcome::Success;
    if (phase == 1 && rc == -522) {
        vrn_printf(vc, "WARNING: User routine for linsolver_callback returned %d.\n", rc);
        vrn_printf(vc, "         Using Vorano internal linear solver for this system.\n");
        outcome = Outcome::Fallback;
    } else if (rc < 0) {
        vrn_printf(vc, "ERROR: User routine for linsolver_callback returned %d.\n", rc);
        outcome = Outcome::Failure;
    }
    if (phase == 2) {
        if (outcome == Outcome::Success &&
            (vc->algorithm_used == VR_ALG_BAR_DIRECT || vc->algorithm_used == VR_ALG_ACT_SQP) && result.negeig < 0) {
            vrn_printf(vc, "ERROR: User routine for linsolver callback requires\n");
            vrn_printf(vc, "       non-negative 'negeig' value for factorization phase\n");
            vrn_printf(vc, "       when using algorithm=%d.\n", vc->algorithm_used);
            outcome = Outcome::Failure;
        }
        if (negeig != nullptr) *negeig = std::max(result.negeig, 0);
    }
    // The copy reads our own block, not result.solution, which the routine
    // could have pointed elsewhere.
    if (phase == 3 && solution != nullptr && block.data != nullptr) std::copy(block.data, block.data + n, solution);

    if (outcome == Outcome::Failure) return -500;
    if (outcome == Outcome::Fallback) return -522;
    return 0;
}

// --- Callers' side of the other hooks ---------------------------------------------

int vrnCallNewPoint(VR_context *vc, VR_context *target, const double *x, const double *lambda)
{
    VR_user_callback *routine = vc->newpt_callback;
    if (routine == nullptr) return 0;
    const int rc = callUser([&] { return routine(target, x, lambda, vc->newpt_user_data); });
    if (rc >= 0) return 0;
    if (rc == -504) return -504;
    vrn_printf(vc, "ERROR: User routine for newptCallback returned %d.\n", rc);
    vrn_printf(vc, "       User's newpoint operation failed.\n");
    return -500;
}

int vrnCallMipNode(VR_context *vc, VR_context *target, const double *x, const double *lambda)
{
    VR_user_callback *routine = vc->mip_node_callback;
    if (routine == nullptr) return 0;
    const int rc = callUser([&] { return routine(target, x, lambda, vc->mip_node_user_data); });
    if (rc >= 0) return 0;
    if (rc == -504) {
        vrn_printf(vc, "\nEXIT: User routine for node_callback returned %d.\n", rc);
        return -504;
    }
    vrn_printf(vc, "\nERROR: User routine for node_callback returned %d.\n", rc);
    vrn_printf(vc, "       User's node operation apparently failed.\n");
    return -500;
}

int vrnCallMsProcess(VR_context *vc, VR_context *target, const double *x, const double *lambda)
{
    VR_user_callback *routine = vc->ms_process_callback_user;
    if (routine == nullptr) return 0;
    const int rc = callUser([&] { return routine(target, x, lambda, vc->ms_process_user_data_user); });
    if (rc >= 0) return 0;
    if (rc == -504) {
        vrn_printf(vc, "\nEXIT: User routine for ms_process_callback returned %d.\n", rc);
        return -504;
    }
    vrn_printf(vc, "\nERROR: User routine for ms_process_callback returned %d.\n", rc);
    vrn_printf(vc, "       User's operation apparently failed.\n");
    return -500;
}

int vrnCallMsInitpt(VR_context *vc, VR_context *target, int solveNumber, int32_t n, double *x, double *lambda)
{
    VR_ms_initpt_callback *routine = vc->ms_initpt_callback;
    if (routine == nullptr) return 0;
    DoubleBlock generated;
    const bool keep = x != nullptr && n > 0;
    if (keep) {
        vrn_malloc_double(vc, &generated.data, n);
        std::copy(x, x + n, generated.data);
    }
    const int rc = callUser([&] { return routine(target, solveNumber, x, lambda, vc->ms_initpt_user_data); });
    if (rc >= 0) return 0;
    vrn_printf(vc, "ERROR: User routine for ms_initpt_callback returned %d.\n", rc);
    vrn_printf(vc, "       Using Vorano generated start point for this solve.\n");
    if (keep) std::copy(generated.data, generated.data + n, x);
    return -1;
}
