#include "mip/misqp.h"

#include <cstring>

#include "core/alloc.h"
#include "mip/mip_run.h"

namespace {

// The options the nested solve runs under, put back on every way out.
class NestedOptions {
public:
    explicit NestedOptions(VR_context *vc)
        : vc_(vc),
          algorithm_(vc->opt.algorithm),
          datacheck_(vc->opt.datacheck),
          derivcheck_(vc->opt.derivcheck),
          presolve_(vc->opt.presolve),
          maxtimeCpu_(vc->opt.maxtime_cpu),
          maxtimeReal_(vc->opt.maxtime_real),
          csvinfo_(vc->opt.out_csvinfo)
    {
        VrnParams &o = vc->opt;
        o.algorithm = VR_ALG_ACT_SQP;
        o.datacheck = VR_DATACHECK_NO;
        o.derivcheck = VR_DERIVCHECK_NONE;
        o.maxtime_cpu = o.mip_maxtime_cpu;
        o.maxtime_real = o.mip_maxtime_real;
        // The report holds one row for the whole mixed-integer solve, which
        // its final statistics write.
        o.out_csvinfo = VR_OUT_CSVINFO_NO;
    }
    ~NestedOptions()
    {
        VrnParams &o = vc_->opt;
        o.algorithm = algorithm_;
        o.datacheck = datacheck_;
        o.derivcheck = derivcheck_;
        o.presolve = presolve_;
        o.maxtime_cpu = maxtimeCpu_;
        o.maxtime_real = maxtimeReal_;
        o.out_csvinfo = csvinfo_;
    }
    NestedOptions(const NestedOptions &) = delete;
    NestedOptions &operator=(const NestedOptions &) = delete;

private:
    VR_context *vc_;
    int32_t algorithm_, datacheck_, derivcheck_, presolve_;
    double maxtimeCpu_, maxtimeReal_;
    int32_t csvinfo_;
};

}  // namespace

MisqpType *MISQPconstruct(VR_context *vc, int debug, std::FILE *debugFile, MinlpType *run, double *lo, double *up)
{
    void *raw = nullptr;
    vrn_malloc(vc, &raw, static_cast<int64_t>(sizeof(MisqpType)));
    auto *misqp = static_cast<MisqpType *>(raw);
    run->misqp = misqp;
    misqp->vc = vc;
    misqp->run = run;
    misqp->debug = debug;
    misqp->debug_file = debugFile;
    misqp->var_lobnds = lo;
    misqp->var_upbnds = up;
    misqp->mark = -1;
    return misqp;
}

void MISQPdestruct(MisqpType *misqp)
{
    if (misqp == nullptr) return;
    if (misqp->run != nullptr && misqp->run->misqp == misqp) misqp->run->misqp = nullptr;
    void *raw = misqp;
    vrn_free(&raw);
}

int MISQPsolve(MisqpType *misqp, double *x, double *lambda, int /*evalStatus*/, double *obj, double *c,
               double * /*objGrad*/, double * /*jac*/, double * /*hess*/, double * /*hessVector*/, void *userParams)
{
    VR_context *vc = misqp->vc;
    int rc = 0;
    {
        const NestedOptions nested(vc);
        // The nested solve starts afresh on the same instance; solve_called
        // stays set and the mutex held, so the instance is never open to
        // another thread between the two solves.
        vc->restart_state = 0;
        vc->is_resolve = 1;
        vc->s.eval_state = VRN_STATE_IDLE;
        rc = misqp->run->held_solve(vc, x, lambda, 0, obj, nullptr, nullptr, nullptr, nullptr, nullptr, userParams);
    }
    const double *values = vc->is_lsq && vc->num_rsds >= 1 ? vc->rsd_values : vc->con_values;
    const int32_t count = vc->is_lsq && vc->num_rsds >= 1 ? vc->num_rsds : vc->num_cons;
    if (c != nullptr && values != nullptr && c != values && count > 0)
        std::memmove(c, values, sizeof(double) * static_cast<size_t>(count));
    return rc;
}
