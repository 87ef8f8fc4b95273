// The local search's parameter variants.
#include "heuristics/ls_params.h"

namespace vorano {

// Turns a fixed table into parameter records, in table order, leaving every field but name, start
// mode and start seed at its default.
std::vector<LocalSearchParameters> get_local_search_parameters_all(VR_context *)
{
    struct Variant {
        const char *name;
        int mode;
        int seed;
    };
    // The seed matters only in mode 2, so 53 is idle for lb and ub.
    static const Variant kVariants[] = {{"lb", 0, 53}, {"ub", 1, 53}, {"random1", 2, 0}, {"random2", 2, 53}};
    std::vector<LocalSearchParameters> all;
    for (const Variant &v : kVariants) {
        LocalSearchParameters p;
        p.name = v.name;
        p.initial_value_mode = v.mode;
        p.initial_value_seed = v.seed;
        all.push_back(p);
    }
    return all;
}

}  // namespace vorano
