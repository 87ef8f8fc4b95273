// The Gantt chart files: one row per started task and one per advance of the
// clock during the search, for studying how the machine used its threads.
#include <fstream>
#include <stdexcept>

#include "tasks/machine.h"

namespace treesearch {

namespace {

std::ofstream open_chart_file(const std::string &name)
{
    std::ofstream out(name, std::ios::out | std::ios::trunc);
    if (!out) throw std::runtime_error("Unable to open file \"" + name + "\".");
    return out;
}

}  // namespace

void AbstractMachineGlobalData::write_gantt_chart_output() const
{
    const std::string &prefix = parameters_.gantt_chart_output_prefix;
    {
        std::ofstream out = open_chart_file(prefix + "_tasks.csv");
        out << "TASK;POSITION;START;END;THREAD;TIME_STAMP;TARGETED_TIME_STAMP;NODE_ID;FATHER_NODE_ID;EXTRA\n";
        // Rows sit at their position: the file is in start order. Fields are
        // written as they are, without quoting.
        for (const GanttTask &row : gantt_tasks_) {
            out << row.task << ';' << row.position << ';' << row.start_time << ';' << row.end_time << ';'
                << row.thread_id << ';' << row.time_stamp << ';' << row.targeted_time_stamp << ';' << row.node_id << ';'
                << row.father_node_id << ';' << row.extra << '\n';
        }
    }
    std::ofstream out = open_chart_file(prefix + "_time_stamp_changes.csv");
    out << "TIME_STAMP;START\n";
    for (const auto &change : time_stamp_changes_) out << change.first << ';' << change.second << '\n';
}

}  // namespace treesearch
