// The callback of the branch-and-bound machine after each advance of the
// clock: the progress table, the updates of the user's instance and the
// stop tests. It runs on the thread that advances the clock, under the
// machine's lock, and is the one place during the run that writes the
// user's instance.
#include "bnb/machine_data.h"

namespace vorano {

// The progress table is not built yet: an advance reports nothing.
void MachineGlobalData::time_stamp_change_callback() {}

}  // namespace vorano
