// libFuzzer targets of the MPS reader: any input must be parsed or refused
// without a fault; what parses must build, and what is built must write a
// file that reads back. Built with VORANO_FUZZ_SOLVE, what is built is
// solved instead, under tight limits, and the solve must end with one of
// the header's return codes without a fault (a huge finite coefficient, an
// undefined start or a degenerate row included).
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <new>
#include <string>

#include "api/mps_reader.h"
#include "core/context.h"
#include "vorano.h"

namespace {

void check(bool ok)
{
    if (!ok) __builtin_trap();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    VR_context *vc = nullptr;
    if (VR_new(&vc) != 0) return 0;
    VRN_set_int_param(vc, VR_PARAM_OUTLEV, 0);
    std::string text(reinterpret_cast<const char *>(data), size);
    try {
        MpsProblem problem;
#ifdef VORANO_FUZZ_SOLVE
        if (vrMpsParse(vc, text.data(), text.size(), &problem) == 0 && vrMpsBuild(vc, problem) == 0 &&
            vc->num_vars <= 200) {
            // Limits keep one input's solve short, so the fuzzer tries many.
            VR_set_int_param(vc, VR_PARAM_MAXIT, 50);
            VR_set_double_param(vc, VR_PARAM_MAXTIMEREAL, 2.0);
            VR_set_int_param(vc, VR_PARAM_MIP_MAXNODES, 20);
            const int rc = VR_solve(vc);
            check(rc <= 0 && rc >= VR_RC_INTERNAL_ERROR);
        }
#else
        if (vrMpsParse(vc, text.data(), text.size(), &problem) == 0 && vrMpsBuild(vc, problem) == 0) {
            static const std::string path = "/tmp/vorano_mps_fuzz_" + std::to_string(getpid()) + ".mps";
            check(VR_write_mps_file(vc, path.c_str()) == 0);
            VR_context *back = nullptr;
            if (VR_new(&back) == 0) {
                VRN_set_int_param(back, VR_PARAM_OUTLEV, 0);
                check(VR_load_mps_file(back, path.c_str()) == 0);
                check(back->num_vars == vc->num_vars && back->num_cons == vc->num_cons);
                VR_free(&back);
            }
            std::remove(path.c_str());
        }
#endif
    } catch (const std::bad_alloc &) {
    }
    VR_free(&vc);
    return 0;
}
