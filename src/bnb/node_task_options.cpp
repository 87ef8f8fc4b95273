// The option values whose node-task step is not built (bnb/node_task_options.h).
#include "bnb/node_task_options.h"

#include <array>
#include <cstdint>

#include "bnb/task_makers.h"
#include "core/context.h"
#include "core/params.h"
#include "vorano.h"

namespace vorano {

namespace {

struct MissingStep {
    int32_t param_id;
    // The option's automatic value (VR_*_AUTO); an option without one left
    // at its default asks for nothing.
    bool has_auto;
    int32_t auto_value;
    bool (*needs)(int32_t value);  // the value in force needs the step
    const char *step;              // completes "... is not built yet"
};

// Every step is built: the table is empty, kept as the place for the next
// option whose step is missing.
constexpr std::array<MissingStep, 0> kMissingSteps{};

int32_t value_in(const VrnParams &block, const ParamSpec *option)
{
    return *reinterpret_cast<const int32_t *>(reinterpret_cast<const char *>(&block) + option->offset);
}

int32_t default_of(const ParamSpec *option)
{
    if (option->numItems > 0 && option->defaultItem >= 0 && option->defaultItem < option->numItems)
        return option->items[option->defaultItem].value;
    return option->intDefault;
}

}  // namespace

int check_node_task_options(VR_context *vc, const VrnParams &asked)
{
    for (const MissingStep &row : kMissingSteps) {
        const ParamSpec *option = getParamSpecsFromAPIId(nullptr, row.param_id);
        if (option == nullptr) continue;
        const int32_t value = value_in(vc->opt, option);
        if (!row.needs(value)) continue;
        const int32_t set = value_in(asked, option);
        if (row.has_auto && set == row.auto_value) {
            note_not_built(vc, row.param_id, row.step);
            continue;
        }
        // An option without an automatic value left at its default is the
        // search's plain setting, not a request: it goes on quietly.
        if (!row.has_auto && set == default_of(option)) continue;
        return refuse_not_built(vc, row.param_id, value, row.step);
    }
    return 0;
}

}  // namespace vorano
