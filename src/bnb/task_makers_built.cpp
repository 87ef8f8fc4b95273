// The tasks of the constructor table that this library builds
// (bnb/task_makers.h).
#include "bnb/heur_local_search.h"
#include "bnb/heur_subsolve.h"
#include "bnb/node_task.h"
#include "bnb/task_makers.h"

namespace vorano {

TaskMakers built_task_makers()
{
    TaskMakers makers;
    makers.node_task = node_task_maker();
    makers.local_search_task = local_search_task_maker();
    makers.misqp_task = misqp_task_maker();
    return makers;
}

}  // namespace vorano
