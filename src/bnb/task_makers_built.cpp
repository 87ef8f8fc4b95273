// The tasks of the constructor table that this library builds
// (bnb/task_makers.h).
#include "bnb/heur_dichotomic.h"
#include "bnb/heur_diving.h"
#include "bnb/heur_local_search.h"
#include "bnb/heur_neighbourhood.h"
#include "bnb/heur_pump.h"
#include "bnb/heur_repair.h"
#include "bnb/heur_subsolve.h"
#include "bnb/node_task.h"
#include "bnb/task_makers.h"

namespace vorano {

// Called for the initial value of the shared table, and assigns every entry of it. Four entries
// come from maker functions of their own folders' headers; the others are wrapped here, which
// keeps the task classes out of task_makers.cpp. An entry added to TaskMakers but not set here
// stays empty and counts as not built.
TaskMakers built_task_makers()
{
    TaskMakers makers;
    makers.node_task = node_task_maker();
    makers.local_search_task = local_search_task_maker();
    makers.repair_task = repair_task_maker();
    makers.misqp_task = misqp_task_maker();
    // Shares its signature with the RINS maker, so it receives the instance too but leaves it
    // unnamed: this task starts from the point x alone. The stated return type turns the pointer
    // to the derived task into the base pointer that the table expects.
    makers.feasibility_pump_task = [](const VoranoTask &father, const std::shared_ptr<treesearch::AbstractNode> &node,
                                      long long round, VR_context *, const double *x) -> TaskMakers::TaskPointer {
        return std::make_unique<FeasibilityPumpTask>(father, node, round, x);
    };
    makers.mpec_task = [](const VoranoTask &father, const std::shared_ptr<treesearch::AbstractNode> &node,
                          long long round, VR_context *sub) -> TaskMakers::TaskPointer {
        return std::make_unique<MpecTask>(father, node, round, sub);
    };
    makers.dichotomic_rounding_task = [](const VoranoTask &father,
                                         const std::shared_ptr<treesearch::AbstractNode> &node, long long round,
                                         VR_context *sub, int direction) -> TaskMakers::TaskPointer {
        return std::make_unique<DichotomicRoundingTask>(father, node, round, sub, direction);
    };
    // Only answers whether the direction deserves a task and builds nothing. It must be set
    // together with the maker above, since the rounding row of the node checks asks for both.
    makers.dichotomic_rounding_check = [](treesearch::TaskDynamicData &data, VR_context *sub, int direction) {
        // The table knows only the generic data type, so the cast down is unchecked: the caller
        // must pass the dynamic data of a VoranoTask, or the behaviour is undefined.
        return DichotomicRoundingTask::check(static_cast<VoranoTask::DynamicData &>(data), sub, direction);
    };
    // The kind and the point go on unchanged; the point may be null, so nothing here may
    // dereference it.
    makers.diving_task = [](const VoranoTask &father, const std::shared_ptr<treesearch::AbstractNode> &node,
                            long long round, VR_context *sub, int kind,
                            const double *point) -> TaskMakers::TaskPointer {
        return std::make_unique<DivingTask>(father, node, round, sub, kind, point);
    };
    makers.rens_task = [](const VoranoTask &father, const std::shared_ptr<treesearch::AbstractNode> &node,
                          long long round, VR_context *sub) -> TaskMakers::TaskPointer {
        return std::make_unique<RensTask>(father, node, round, sub);
    };
    makers.rins_task = [](const VoranoTask &father, const std::shared_ptr<treesearch::AbstractNode> &node,
                          long long round, VR_context *sub, const double *x) -> TaskMakers::TaskPointer {
        // Passes both the instance and the reference point, unlike the pump, which takes only the
        // point.
        return std::make_unique<RinsTask>(father, node, round, sub, x);
    };
    return makers;
}

}  // namespace vorano
