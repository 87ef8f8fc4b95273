// The progress log of the branch and bound: the texts of its table and the
// three headers. The time-stamp callback of the machine
// (MachineGlobalData::time_stamp_change_callback, machine_callback.cpp) prints
// with them once per advance of the clock, in time-stamp order, so the log
// of a run is the same for every run with the same settings and thread
// count.
#pragma once

#include <string>

struct VR_context;

namespace vorano {

// Phases of the progress table.
enum BnbPhase : int {
    kBnbPhaseNone = 0,  // nothing printed yet
    kBnbPhaseRootRelaxation = 1,
    kBnbPhaseRootCuts = 2,
    kBnbPhaseTreeSearch = 3,
};

// An objective or bound: "%#.6g" when 0.1 < |value| < 1e6, else "%.5e".
std::string bnb_value_text(double value);
// A relative gap: "%7.2f%%" of 100 x gap, nine blanks when it is +infinity.
std::string bnb_gap_text(double relative_gap);
// The header of a phase, its time columns when mip_outlevel is 2 or 3;
// nothing outside mip_outlevel 1 to 3.
void print_bnb_phase_header(VR_context *vc, int phase);

}  // namespace vorano
