// The user's linear-solver routine as a back end of the linear-system
// interface, reached through the bridge the caller hands over in the
// settings. Phases 0 (structure known), 1 (analyse; -522 hands the system
// back), 2 (factorise; the negative-eigenvalue count comes back), 3 (solve
// in place) and 4 (release, at destruction after a successful phase 0).
// Any other negative answer is fatal.
#include "core/context.h"
#include "core/output.h"
#include "factor/linsys_backend.h"

namespace {

constexpr int32_t kPhaseStructure = 0, kPhaseAnalyse = 1, kPhaseFactor = 2, kPhaseSolve = 3, kPhaseRelease = 4;

// The routine's answer at analysis that hands the system back.
constexpr int kHandedBack = VR_RC_LINEAR_SOLVER_ERR;

struct CallbackState : VrnLinsysState {
    VrnLinsysBridge bridge = nullptr;
    int32_t linsysID = 0;
    bool initialised = false;  // phase 0 succeeded, so phase 4 is owed
};

CallbackState *of(VrnLinsysState *s) { return static_cast<CallbackState *>(s); }

// The routine's answer; a missing bridge answers as a failed routine.
int call(VR_context *vc, const CallbackState *st, int32_t phase, const VrnLinsysMatrix *m, double *rhs, int32_t *negeig)
{
    if (st->bridge == nullptr) return -500;
    if (m == nullptr)
        return st->bridge(vc, st->linsysID, phase, 0, 0, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr);
    return st->bridge(vc, st->linsysID, phase, m->n, m->numPrimal, m->cols, m->rowStart, m->values, rhs, negeig, rhs);
}

int failure(VR_context *vc, const CallbackState *st)
{
    vrn_printf(vc, "ERROR: Fatal failure from linear solver callback routine (linsysID=%d).\n", st->linsysID);
    return VR_RC_LINEAR_SOLVER_ERR;
}

VrnLinsysState *create(VR_context *, const VrnLinsysSettings &settings)
{
    CallbackState *st = vrnLinsysNewRecord<CallbackState>();
    if (st == nullptr) return nullptr;
    st->bridge = settings.bridge;
    st->linsysID = settings.linsysID;
    return st;
}

int structure(VR_context *vc, VrnLinsysState *state, const VrnLinsysMatrix &)
{
    CallbackState *st = of(state);
    if (call(vc, st, kPhaseStructure, nullptr, nullptr, nullptr) < 0) return failure(vc, st);
    st->initialised = true;
    return VRN_LS_OK;
}

int analyse(VR_context *vc, VrnLinsysState *state, const VrnLinsysMatrix &m)
{
    CallbackState *st = of(state);
    const int answer = call(vc, st, kPhaseAnalyse, &m, nullptr, nullptr);
    if (answer == kHandedBack) return VRN_LS_DECLINED;
    return answer < 0 ? failure(vc, st) : VRN_LS_OK;
}

int factor(VR_context *vc, VrnLinsysState *state, const VrnLinsysMatrix &m, int32_t, VrnLinsysFactorInfo &fi)
{
    CallbackState *st = of(state);
    int32_t negeig = 0;
    if (call(vc, st, kPhaseFactor, &m, nullptr, &negeig) < 0) return failure(vc, st);
    fi.status = 0;
    fi.negEigs = negeig;
    fi.valid = true;
    return VRN_LS_OK;
}

int solve(VR_context *vc, VrnLinsysState *state, const VrnLinsysMatrix &m, double *rhs)
{
    CallbackState *st = of(state);
    return call(vc, st, kPhaseSolve, &m, rhs, nullptr) < 0 ? failure(vc, st) : VRN_LS_OK;
}

void destroy(VR_context *vc, VrnLinsysState *state)
{
    CallbackState *st = of(state);
    if (st == nullptr) return;
    if (st->initialised && st->bridge != nullptr) {
        // The routine's release phase; its outcome changes nothing here.
        try {
            call(vc, st, kPhaseRelease, nullptr, nullptr, nullptr);
        } catch (const VrnUnwind &) {
        }
    }
    vrnLinsysFreeRecord(st);
}

}  // namespace

const VrnLinsysBackEnd vrnLinsysCallback = {
    .code = VRN_LS_CALLBACK,
    .name = "callback",
    .create = create,
    .structure = structure,
    .analyse = analyse,
    .factor = factor,
    .solve = solve,
    .destroy = destroy,
};
