// The constructor table (bnb/task_makers.h) and the rule for a task that is
// not built.
#include "bnb/task_makers.h"

#include <mutex>
#include <string>
#include <utility>

#include "bnb/task_base.h"
#include "core/context.h"
#include "core/output.h"
#include "core/params.h"
#include "vorano.h"

namespace vorano {

namespace {

// Registration may come from any thread before a solve; a machine copies
// the table once, under this lock.
std::mutex &table_mutex()
{
    // Built on the first call, which the language makes safe between threads, so a registration
    // that runs during static initialisation of another source file still finds a live mutex.
    static std::mutex mutex;
    return mutex;
}

// Hands out the live table without locking: a caller must hold table_mutex() for as long as it
// uses the reference, as the functions below do. The first call fills it with the library's own
// makers, so a later registration replaces an entry and is not overwritten by them.
TaskMakers &table()
{
    static TaskMakers makers = built_task_makers();
    return makers;
}

// The member pointer picks the entry, so one locked body serves all the register functions. An
// empty maker makes the entry test false, which the checks below read as not built.
template <class Maker>
void set_entry(Maker TaskMakers::*entry, Maker maker)
{
    std::lock_guard<std::mutex> lock(table_mutex());
    table().*entry = std::move(maker);
}

// The heuristic tasks that an option switches on in the initial task.
struct SwitchedTask {
    int32_t param_id;
    // Compared with the value in force, while auto_value is compared with what the user set; the
    // two together tell a forced heuristic from one that the automatic rules chose.
    int32_t on_value;
    int32_t auto_value;
    const char *task;  // completes "... is not built yet"
    bool (*built)(const TaskMakers &makers);
};

// Row order matters: refuse_missing_tasks stops at the first row it refuses, so it decides which
// message the user sees. The lambdas capture nothing and so convert to plain function pointers,
// which lets the table be constexpr.
constexpr SwitchedTask kSwitchedTasks[] = {
    {VR_PARAM_MIP_HEUR_LOCALSEARCH, VR_MIP_HEUR_LOCALSEARCH_ON, VR_MIP_HEUR_LOCALSEARCH_AUTO, "the local search task",
     [](const TaskMakers &m) { return static_cast<bool>(m.local_search_task); }},
    {VR_PARAM_MIP_HEUR_MISQP, VR_MIP_HEUR_MISQP_ON, VR_MIP_HEUR_MISQP_AUTO, "the MISQP heuristic task",
     [](const TaskMakers &m) { return static_cast<bool>(m.misqp_task); }},
};

// The heuristic tasks that an option switches on at the nodes: which
// values need the task (needs), and its automatic value.
struct NodeSwitchedTask {
    int32_t param_id;
    int32_t auto_value;
    // A predicate instead of one on-value, because some of these options are bit masks where many
    // values need the same task.
    bool (*needs)(int32_t value);
    const char *task;  // completes "... is not built yet"
    bool (*built)(const TaskMakers &makers);
};

// Rounding counts as built only with both its task and its check. The masks test v > 0 first
// because -1 has all bits set: -1 & 31 is 31 and would otherwise match. A diving value of 32 gives
// 32 & 31 = 0 and needs no task. The LNS option has two rows, so a value of 3 tests RENS and RINS
// separately.
constexpr NodeSwitchedTask kNodeSwitchedTasks[] = {
    {VR_PARAM_MIP_ROUNDING, VR_MIP_ROUND_AUTO, [](int32_t v) { return v == VR_MIP_ROUND_NLP_SOME; },
     "the dichotomic rounding task",
     [](const TaskMakers &m) { return m.dichotomic_rounding_task && m.dichotomic_rounding_check; }},
    {VR_PARAM_MIP_HEUR_FEASPUMP, VR_MIP_HEUR_FEASPUMP_AUTO, [](int32_t v) { return v == VR_MIP_HEUR_FEASPUMP_ON; },
     "the feasibility pump task", [](const TaskMakers &m) { return static_cast<bool>(m.feasibility_pump_task); }},
    {VR_PARAM_MIP_HEUR_MPEC, VR_MIP_HEUR_MPEC_AUTO, [](int32_t v) { return v == VR_MIP_HEUR_MPEC_ON; },
     "the MPEC heuristic task", [](const TaskMakers &m) { return static_cast<bool>(m.mpec_task); }},
    // Bits 1, 2, 4, 8 and 16 pick the divers; -1 is the automatic value.
    {VR_PARAM_MIP_HEUR_DIVING, -1, [](int32_t v) { return v > 0 && (v & 31) != 0; }, "the diving task",
     [](const TaskMakers &m) { return static_cast<bool>(m.diving_task); }},
    // Bit 1 RENS, bit 2 RINS.
    {VR_PARAM_MIP_HEUR_LNS, -1, [](int32_t v) { return v > 0 && (v & 1) != 0; }, "the RENS task",
     [](const TaskMakers &m) { return static_cast<bool>(m.rens_task); }},
    {VR_PARAM_MIP_HEUR_LNS, -1, [](int32_t v) { return v > 0 && (v & 2) != 0; }, "the RINS task",
     [](const TaskMakers &m) { return static_cast<bool>(m.rins_task); }},
};

// The result points into the option's item table or to a literal, so the caller must not free it.
// A null option or an unlisted value gives "?".
const char *keyword_of(const ParamSpec *option, int32_t value)
{
    for (int k = 0; option != nullptr && k < option->numItems; ++k)
        if (option->items[k].value == value) return option->items[k].name;
    return "?";
}

// " (<keyword>)" after the value of an option with named values; nothing
// for a plain integer option (a bit mask or a count), which has no name for
// its value.
std::string keyword_text(const ParamSpec *option, int32_t value)
{
    // A null option does not end here: it goes on to keyword_of and yields " (?)".
    if (option != nullptr && option->numItems == 0) return "";
    return std::string(" (") + keyword_of(option, value) + ")";
}

// Reads the option by its byte offset, so the same spec serves both the values in force and the
// user's own block. The option must not be null and must be stored as a 32-bit integer, as the
// options in the two tables are read.
int32_t value_of(const VrnParams &block, const ParamSpec *option)
{
    return *reinterpret_cast<const int32_t *>(reinterpret_cast<const char *>(&block) + option->offset);
}

const SwitchedTask *find_switched_task(int32_t param_id)
{
    for (const SwitchedTask &row : kSwitchedTasks)
        if (row.param_id == param_id) return &row;
    return nullptr;
}

}  // namespace

// Prints at any output level, since the solve ends with this code. The value comes from the caller
// and is not read from vc->opt; an unknown option still gets its message, with "?" as its name.
int refuse_not_built(VR_context *vc, int32_t param_id, int32_t value, const char *what)
{
    const ParamSpec *option = getParamSpecsFromAPIId(nullptr, param_id);
    const char *name = option != nullptr ? option->name : "?";
    // The string made by keyword_text lives until the end of this whole statement, so its c_str()
    // stays valid during the print.
    vrn_printf(vc, "ERROR: Option %s=%d%s is not available: %s is not built yet.\n", name, value,
               keyword_text(option, value).c_str(), what);
    vrn_printf(vc, "       Choose another value, or leave '%s' at its default.\n", name);
    return VR_RC_BAD_PARAMINPUT;
}

void note_not_built(VR_context *vc, int32_t param_id, const char *what)
{
    const ParamSpec *option = getParamSpecsFromAPIId(nullptr, param_id);
    // Unlike the refusal, a note about an unknown option is dropped: without its spec there is no
    // offset from which to read the value.
    if (vc->opt.outlev < VR_OUTLEV_SUMMARY || option == nullptr) return;
    const int32_t value = value_of(vc->opt, option);
    vrn_printf(vc, "WARNING: Option %s resolved to %d%s, but %s is not built yet;\n", option->name, value,
               keyword_text(option, value).c_str(), what);
    vrn_printf(vc, "         the search goes on without it.\n");
}

TaskMakers registered_task_makers()
{
    std::lock_guard<std::mutex> lock(table_mutex());
    // The returned copy is complete before the lock is released, so a registration at the same
    // time cannot leave it half changed.
    return table();
}

void register_node_task(TaskMakers::NodeTaskMaker maker) { set_entry(&TaskMakers::node_task, std::move(maker)); }

void register_repair_task(TaskMakers::RepairTaskMaker maker) { set_entry(&TaskMakers::repair_task, std::move(maker)); }

void register_local_search_task(TaskMakers::LocalSearchTaskMaker maker)
{
    set_entry(&TaskMakers::local_search_task, std::move(maker));
}

void register_misqp_task(TaskMakers::MisqpTaskMaker maker) { set_entry(&TaskMakers::misqp_task, std::move(maker)); }

ScopedTaskMakers::ScopedTaskMakers(TaskMakers makers)
{
    std::lock_guard<std::mutex> lock(table_mutex());
    // The swap happens under one lock, so no other thread can register between saving the old
    // table and installing the new one.
    previous_ = std::exchange(table(), std::move(makers));
}

// Restores the whole saved table, so whatever was registered inside the scope is dropped with it.
// Nested scopes must end in reverse order, or an inner table would come back after the outer one
// has ended.
ScopedTaskMakers::~ScopedTaskMakers()
{
    std::lock_guard<std::mutex> lock(table_mutex());
    table() = std::move(previous_);
}

// Compares two option blocks. With the local search task missing and its option on in vc->opt, an
// asked value of automatic passes here, while an asked value of on is refused. The node task comes
// first because no option value can do without it.
int refuse_missing_tasks(VR_context *vc, const TaskMakers &makers, const VrnParams &asked)
{
    if (!makers.node_task)
        return refuse_not_built(vc, VR_PARAM_MIP_METHOD, vc->opt.mip_method, "the node task of the branch and bound");
    for (const SwitchedTask &row : kSwitchedTasks) {
        const ParamSpec *option = getParamSpecsFromAPIId(nullptr, row.param_id);
        if (option == nullptr || row.built(makers)) continue;
        if (value_of(vc->opt, option) != row.on_value) continue;
        // An automatic value is the initial task's to skip.
        if (value_of(asked, option) == row.auto_value) continue;
        return refuse_not_built(vc, row.param_id, row.on_value, row.task);
    }
    // Here an automatic value is noted at once and the loop goes on, so a later row can still
    // refuse. An LNS option resolved to 3 with neither task built gives two notes, one per row.
    for (const NodeSwitchedTask &row : kNodeSwitchedTasks) {
        const ParamSpec *option = getParamSpecsFromAPIId(nullptr, row.param_id);
        if (option == nullptr || row.built(makers)) continue;
        const int32_t value = value_of(vc->opt, option);
        if (!row.needs(value)) continue;
        // Any setting other than the automatic one counts as the user's wish, even if the value in
        // force differs from it; the message shows the value in force.
        if (value_of(asked, option) != row.auto_value) return refuse_not_built(vc, row.param_id, value, row.task);
        note_not_built(vc, row.param_id, row.task);
    }
    return 0;
}

void note_skipped_task(VR_context *vc, int32_t param_id)
{
    // An option without a row in kSwitchedTasks prints nothing, so the node heuristics cannot be
    // noted through this function.
    if (const SwitchedTask *row = find_switched_task(param_id)) note_not_built(vc, param_id, row->task);
}

}  // namespace vorano
