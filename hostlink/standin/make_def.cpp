// Writes the plug-in's option definition file "tcfvorano.def" for the
// stand-in host's system directory: the plug-in's own options (reference
// numbers up to 1000), the host's names for the job limits and tolerances
// under the solver's numbers, then every solver option under its own name
// and number, with the solver's defaults.
#include <cstdio>
#include <string>

#include "vorano.h"

namespace {

struct Own {
    const char *name;
    const char *type;
    int ref;
    const char *dflt;
    const char *description;
};

// Read by the plug-in itself.
const Own kOwn[] = {
    {"names", "integer", 1, "0", "pass variable and equation names to the solver"},
    {"useq", "integer", 2, "1", "hand quadratic rows over by their Q matrices"},
    {"qextractalg", "integer", 3, "0", "how the host extracts quadratic terms"},
    {"initvalues", "integer", 4, "1", "start values of a later solve: 0 none, 1 all, 2 informative ones"},
    {"initvalues0", "integer", 5, "2", "start values of the first solve: 0 none, 1 all, 2 informative ones"},
    {"output_time", "integer", 6, "0", "print the timing report after the solve"},
    {"option_file", "string", 7, "", "solver option file read after all other options"},
    {"threads", "integer", 8, "0", "number of threads of the solver"},
};

struct Alias {
    const char *name;
    int id;
};

// The host's names, passed on under the solver's numbers.
const Alias kAliases[] = {
    {"reslim", VR_PARAM_MAXTIMEREAL},       {"iterlim", VR_PARAM_MAXIT},
    {"optca", VR_PARAM_MIP_OPTGAPABS},      {"optcr", VR_PARAM_MIP_OPTGAPREL},
    {"nodlim", VR_PARAM_MIP_MAXNODES},      {"feastolabs", VR_PARAM_FEASTOLABS},
    {"opttolabs", VR_PARAM_OPTTOLABS},
};

// One definition line for solver option id under a name; false when the
// solver does not know the id.
bool solverLine(VR_context *vc, FILE *out, const char *name, int id)
{
    int type = -1;
    if (VR_get_param_type(vc, id, &type) != 0) return false;
    if (type == 0) {
        int v = 0;
        VR_get_int_param(vc, id, &v);
        std::fprintf(out, "%s integer %d %d\n", name, id, v);
    } else if (type == 1) {
        double v = 0.0;
        VR_get_double_param(vc, id, &v);
        std::fprintf(out, "%s double %d %.17g\n", name, id, v);
    } else {
        std::fprintf(out, "%s string %d\n", name, id);
    }
    return true;
}

}  // namespace

int main(int argc, char **argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s <output file>\n", argv[0]);
        return 2;
    }
    VR_context *vc = nullptr;
    if (VR_new(&vc) != 0) {
        std::fprintf(stderr, "cannot make a solver instance\n");
        return 1;
    }
    FILE *out = std::fopen(argv[1], "w");
    if (!out) {
        VR_free(&vc);
        std::fprintf(stderr, "cannot write %s\n", argv[1]);
        return 1;
    }
    std::fprintf(out, "# Options of the Vorano plug-in: <name> <type> <reference number> [<default>]\n");
    std::fprintf(out, "# Reference numbers above 1000 are the solver's option identifiers.\n");
    for (const Own &o : kOwn) std::fprintf(out, "%s %s %d %s ! %s\n", o.name, o.type, o.ref, o.dflt, o.description);
    int rc = 0;
    for (const Alias &a : kAliases)
        if (!solverLine(vc, out, a.name, a.id)) rc = 1;
    for (int index = 0;; ++index) {
        int id = -1;
        if (VR_get_param_id_from_index(vc, &id, index) != 0) break;
        char name[128];
        if (VR_get_param_name(vc, id, name, sizeof name) != 0 || !solverLine(vc, out, name, id)) rc = 1;
    }
    if (std::fclose(out) != 0) rc = 1;
    VR_free(&vc);
    return rc;
}
