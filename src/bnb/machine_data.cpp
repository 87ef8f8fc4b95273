// The branch-and-bound machine: construction, roots, the records and the
// task manager it makes. The merge of two records is in machine_merge.cpp,
// the progress callback in machine_callback.cpp.
#include "bnb/machine_data.h"

#include <cjson/cJSON.h>

#include <limits>
#include <stdexcept>
#include <string>

#include "bnb/node.h"
#include "bnb/reference.h"
#include "bnb/solution.h"
#include "bnb/task_initial.h"
#include "bnb/task_manager.h"
#include "core/context.h"
#include "core/output.h"
#include "vorano.h"

namespace vorano {

namespace {

// Rows of the progress table by problem size, when mip_outinterval does
// not say.
long long default_row_interval(int32_t num_vars)
{
    // The limits are inclusive: 100 variables give 1000, 101 give 100, and beyond 10000 the
    // interval is 1.
    if (num_vars <= 100) return 1000;
    if (num_vars <= 1000) return 100;
    if (num_vars <= 10000) return 10;
    return 1;
}

// The objects the heuristic tasks and the progress callback append to.
void add_json_records(VR_context *vc)
{
    // Both conditions are tested because the option alone does not guarantee a root object to
    // attach the records to.
    if (vc->opt.out_jsoninfo != 1 || vc->json_root == nullptr) return;
    cJSON_AddArrayToObject(vc->json_root, "IntermediaryOutputs");
    cJSON *nlpbb = cJSON_AddObjectToObject(vc->json_root, "NLPBB");
    // cJSON returns null when an object cannot be added; the null is carried on to the return
    // below, so the records are left out and construction goes on.
    cJSON *heuristics = nlpbb != nullptr ? cJSON_AddObjectToObject(nlpbb, "Heuristics") : nullptr;
    if (heuristics == nullptr) return;
    cJSON_AddArrayToObject(heuristics, "LocalSearch");
    cJSON_AddArrayToObject(heuristics, "FeasibilityPump");
    cJSON_AddArrayToObject(heuristics, "MPEC");
}

// The value that claims nothing about the objective: -infinity when obj_goal is 0 (minimising),
// since any finite bound is tighter, and +infinity otherwise.
double worst_bound(const VR_context *vc)
{
    constexpr double inf = std::numeric_limits<double>::infinity();
    return vc->obj_goal == 0 ? -inf : inf;
}

}  // namespace

// The size comes from machine.vc, so the machine must have set that member before a record is
// made. The merge indexes pseudo_costs by variable in both records and relies on this length.
BnbTimeStampData::BnbTimeStampData(MachineGlobalData &machine)
    : treesearch::AbstractMachineGlobalData::AbstractTimeStampData(machine),
      pseudo_costs(static_cast<size_t>(machine.vc->num_vars))
{
}

BnbTimeStampData::~BnbTimeStampData() = default;

// The initial task is added last, since it takes a reference to the machine, whose row interval,
// log, starting bound and reference solution are set by then.
MachineGlobalData::MachineGlobalData(VR_context *vc, const Parameters &parameters)
    : treesearch::AbstractMachineGlobalData(parameters),
      parameters(parameters),
      vc(vc),
      instance_template(make_instance_template(vc)),
      task_makers(registered_task_makers())
{
    // An option below 1 counts as unset and falls back on the problem size.
    row_interval = vc->opt.mip_outinterval >= 1 ? vc->opt.mip_outinterval : default_row_interval(vc->num_vars);
    debug_level = vc->opt.mip_debug;
    if (debug_level == 1) {
        // outdir is prefixed as it stands, with no separator added; null puts the log in the
        // working directory.
        const std::string path = std::string(vc->opt.outdir != nullptr ? vc->opt.outdir : "") + "vdbg_mip.log";
        debug_log.open(path);
        if (!debug_log.is_open()) {
            vrn_printf(vc, "*** Could not open 'vdbg_mip.log' for output.\n");
            // A log that cannot be opened does not stop the run; it only turns the debug level
            // off.
            debug_level = 0;
        }
    }
    last_bound = worst_bound(vc);
    add_json_records(vc);
    // A throw here leaves before the initial task is added; the destructor body does not run then,
    // and the members already built release themselves.
    read_reference_solutions();
    add_task(nullptr, std::make_unique<InitialTask>(*this));
}

MachineGlobalData::~MachineGlobalData()
{
    // Tasks still queued when the search stopped early rank themselves by
    // reading this machine: they go while it is whole.
    task_manager_.reset();
    best_solution.reset();
    if (debug_log.is_open()) debug_log.close();
    roots.clear();
    reference_solution.reset();
}

std::unique_ptr<treesearch::AbstractMachineTaskManager> MachineGlobalData::create_task_manager()
{
    return std::make_unique<MachineTaskManager>(*this);
}

std::unique_ptr<treesearch::AbstractMachineGlobalData::AbstractTimeStampData> MachineGlobalData::new_time_stamp_data()
{
    // The static_casts in the two getters below depend on this being the record type made.
    return std::make_unique<BnbTimeStampData>(*this);
}

MachineGlobalData::TimeStampData *MachineGlobalData::get_current_time_stamp_data() const
{
    return static_cast<TimeStampData *>(&treesearch::AbstractMachineGlobalData::get_current_time_stamp_data());
}

MachineGlobalData::TimeStampData &MachineGlobalData::get_bnb_time_stamp_data(long long time_stamp) const
{
    return static_cast<TimeStampData &>(get_time_stamp_data(time_stamp));
}

std::shared_ptr<treesearch::AbstractNode> MachineGlobalData::create_root(long long restart_id)
{
    // Tested before the cast to size_t, where a negative id would become a huge index.
    if (restart_id < 0) throw std::out_of_range("A root node needs a restart id of at least 0.");
    // Restart 2 on an empty vector gives size 3, with entries 0 and 1 null until their roots are
    // made.
    if (static_cast<long long>(roots.size()) <= restart_id) roots.resize(static_cast<size_t>(restart_id) + 1);
    auto root = std::make_shared<NodeNLPBB>();
    // A new node starts with bound 0.0, which would pass for a real bound, so it is replaced
    // before the node is shared.
    root->bound = worst_bound(vc);
    root->relaxation_value = worst_bound(vc);
    // A second call for the same id replaces the entry; the earlier root lives on while another
    // owner holds it.
    roots[static_cast<size_t>(restart_id)] = root;
    return root;
}

std::shared_ptr<treesearch::AbstractNode> MachineGlobalData::get_root(long long restart_id) const
{
    // Ids that create_root skipped over pass this test, so a caller can get a null pointer.
    if (restart_id < 0 || restart_id >= static_cast<long long>(roots.size())) {
        throw std::out_of_range("'get_root' called for restart id '" + std::to_string(restart_id) + "' but only " +
                                std::to_string(roots.size()) + " roots were made.");
    }
    return roots[static_cast<size_t>(restart_id)];
}

std::unique_ptr<treesearch::AbstractLocalNodeManager> MachineGlobalData::create_node_manager(
    const std::shared_ptr<treesearch::AbstractNode> &node)
{
    treesearch::DfsLocalNodeManager::Parameters limits;
    limits.maximum_relative_depth = 0;
    auto manager = std::make_unique<treesearch::DfsLocalNodeManager>(node, limits);
    manager->add_node(node);
    return manager;
}

void MachineGlobalData::read_reference_solutions() { reference_solution = read_reference_solution(vc); }

void MachineGlobalData::add_debug(const std::stringstream &text)
{
    // str() copies the whole buffer and leaves the stream unchanged.
    if (debug_log.is_open()) debug_log << text.str();
}

}  // namespace vorano
