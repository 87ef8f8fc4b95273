#include "core/instance.h"

#include <atomic>
#include <cstdlib>
#include <cstring>

#include "core/alloc.h"
#include "core/options_debug.h"
#include "core/output.h"
#include "core/params.h"

namespace {

constexpr const char *kOutOfMemory = "Out of memory -- cannot create Vorano solver instance.";

// Steps shared by all constructors: the zero-filled record with its tag,
// callbacks, mutex and timer record. Returns null when out of memory.
VR_context *allocateRecord(VrnPutsFn puts, void *user)
{
    // The record is plain data; calloc gives the zero fill the design relies on.
    auto *vc = static_cast<VR_context *>(vrnCalloc(1, sizeof(VR_context)));
    if (vc == nullptr) return nullptr;
    vc->puts_callback = puts;
    vc->magic = VRN_MAGIC;
    vc->word4 = -1;
    vc->user_params = user;
    vc->puts_user_data = user;
    vc->summary = vrnSummaryNotAvailable();
    pthread_mutex_init(&vc->mutex, nullptr);
    vc->timers = static_cast<TimerBlock *>(vrnCalloc(1, sizeof(TimerBlock)));
    if (vc->timers == nullptr) {
        pthread_mutex_destroy(&vc->mutex);
        std::free(vc);
        return nullptr;
    }
    return vc;
}

void resetParamsLocked(VR_context *vc)
{
    VrnLock lock(vc);
    vrnResetParamBlock(vc, &vc->opt);
}

}  // namespace

void vrnReportCreationFailure(VrnPutsFn puts, void *user)
{
    if (puts) {
        puts("Out of memory -- cannot create Vorano solver instance.\n", user);
    } else {
        std::fputs(kOutOfMemory, stdout);
        std::fputc('\n', stdout);
        std::fflush(stdout);
    }
}

void reset_nonuser_params_to_defaults(VR_context *vc)
{
    vc->algorithm_used = VR_ALG_AUTOMATIC;
    vc->bar_murule_used = VR_BAR_MURULE_AUTOMATIC;
    vc->bar_initpt_used = VR_BAR_INITPT_AUTO;
    vc->merit_penalty = 10.0;
}

VR_context *vrn_new_basic(VrnPutsFn puts, void *user_params, void * /*unused*/, int32_t *rc)
{
    VR_context *vc = allocateRecord(puts, user_params);
    if (vc == nullptr) {
        vrnReportCreationFailure(puts, user_params);
        if (rc) *rc = VR_RC_OUT_OF_MEMORY;
        return nullptr;
    }
    if (rc) *rc = 0;
    resetParamsLocked(vc);
    {
        VrnLock lock(vc);
        reset_nonuser_params_to_defaults(vc);
        vc->s.eval_state = VRN_STATE_IDLE;
        vc->free_mkl_buffers = 1;
        vc->root_context = vc;
    }
    return vc;
}

VR_context *VRN_new(void)
{
    return vrn_new_basic(nullptr, nullptr, nullptr, nullptr);
}

VR_context *VRN_new_puts_subproblem(VrnPutsFn puts, void *user_params, int32_t kind)
{
    VR_context *vc = allocateRecord(puts, user_params);
    if (vc == nullptr) {
        vrnReportCreationFailure(puts, user_params);
        return nullptr;
    }
    {
        VrnLock lock(vc);
        vc->subproblem_type = kind;
        switch (kind) {
        case VRN_SUB_NODE:
        case VRN_SUB_FEASPUMP:
        case VRN_SUB_FIXED_INT: vc->is_subproblem = 1; break;
        case VRN_SUB_MS_MIP: vc->sub_ms_mip = 1; break;
        case VRN_SUB_MULTIALG: vc->sub_multialg = 1; break;
        case VRN_SUB_TUNER: vc->sub_tuner = 1; break;
        case VRN_SUB_QP: vc->sub_qp = 1; break;
        case VRN_SUB_MODEL: vc->sub_model = 1; break;
        case VRN_SUB_CVX_RELAX: vc->sub_cvx_relax = 1; break;
        case VRN_SUB_MULTISTART: vc->sub_multistart = 1; break;
        default: break;
        }
    }
    // The defaults of some options depend on is_subproblem, set just above.
    resetParamsLocked(vc);
    {
        VrnLock lock(vc);
        reset_nonuser_params_to_defaults(vc);
        vc->s.eval_state = VRN_STATE_IDLE;
    }
    return vc;
}

namespace {
std::atomic<VrnSubproblemMaker> subproblemMaker{nullptr};
}  // namespace

void vrnSetSubproblemMaker(VrnSubproblemMaker maker) { subproblemMaker = maker; }

VR_context *vrnNewSubproblem(VR_context *parent, VrnPutsFn outputRoutine, void *outputUser, void *userParams,
                             int32_t kind)
{
    const VrnSubproblemMaker maker = subproblemMaker;
    VR_context *child = maker != nullptr ? maker(parent, outputRoutine, outputUser, userParams, kind) : nullptr;
    // A mixed-integer method that no option value names is the children's
    // too: a nested mixed-integer solve (a dive) runs the engine its parent
    // runs, where the option check would reset a copied mip_method.
    if (child != nullptr && parent != nullptr) child->mip_method_internal = parent->mip_method_internal;
    return child;
}

void vrn_zero_all_but_params(VR_context *vc) { std::memset(&vc->s, 0, sizeof vc->s); }

int computeDebugCheckSum(VR_context *vc)
{
    // Covers the option block, settings, callbacks and problem data. The
    // mutex is left out: its bytes change while a call holds it, which would
    // make every locked comparison report corruption.
    int32_t s = 0;
    auto add = [&s](int32_t v) { s = (s + v) % 65536; };
    const auto *base = reinterpret_cast<const signed char *>(vc);
    const size_t mutexBegin = offsetof(VR_context, mutex);
    const size_t mutexEnd = mutexBegin + sizeof(pthread_mutex_t);
    const size_t end = offsetof(VR_context, s) + offsetof(VrnSolveBlock, debug_checksum);
    for (size_t i = 0; i < mutexBegin; ++i) add(base[i]);
    for (size_t i = mutexEnd; i < end; ++i) add(base[i]);
    return s % 256;
}

int vrn_magic_check(VR_context *vc, int quiet, const char *fname)
{
    if (vc == nullptr) {
        if (!quiet) std::fprintf(stderr, "Fatal: %s() passed NULL for vorano context pointer.\n", fname);
        return 1;
    }
    if (vc->magic != VRN_MAGIC) {
        std::fprintf(stderr, "Fatal: %s() passed vorano context pointer with bad magic number.\n", fname);
        return 1;
    }
    if (vc->opt.debug == VR_DEBUG_EXECUTION) {
        vrn_printf(vc, "--- Debug: entered %s, status=%d\n", fname, vc->s.eval_state);
        if (vc->solve_called == 1) {
            const int sum = computeDebugCheckSum(vc);
            if (vc->s.debug_checksum != 0 && vc->s.debug_checksum != sum)
                vrn_printf(vc, "---   WARNING: VRN_context corrupted by application!\n");
        }
    }
    return 0;
}

void vrnReleaseCoreWork(VR_context *vc)
{
    closePrintFile(vc);
    // A debug-options tree that no solve's end released (one read by a
    // call other than the solve) goes with the instance.
    vrnReleaseDebugOptions(vc);
    vrn_free_char(&vc->opt.cplexlibname);
    vrn_free_char(&vc->opt.xpresslibname);
    vrn_free_char(&vc->opt.blasoptionlib);
    vrn_free_char(&vc->opt.tuner_optionsfile);
    vrn_free(reinterpret_cast<void **>(&vc->tuner_state));
}

void vrnDestroyRecord(VR_context *vc)
{
    std::free(vc->timers);
    vc->timers = nullptr;
    vrn_free_char(&vc->opt.outname);
    vrn_free_char(&vc->opt.outdir);
    vrn_free_char(&vc->opt.out_csvname);
    vrn_free_char(&vc->opt.out_jsonname);
    vrn_free_char(&vc->opt.debugoptionsname);
    vc->magic = 0;
    pthread_mutex_unlock(&vc->mutex);
    pthread_mutex_destroy(&vc->mutex);
    std::free(vc);
}

void VRN_get_release(int length, char *buf)
{
    if (buf == nullptr || length <= 0) return;
    std::snprintf(buf, static_cast<size_t>(length), "Vorano %s", "14.1.0");
}
