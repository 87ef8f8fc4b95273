// What the tuner shows and writes: the opening lines and progress table on
// the instance's output, the summary log and CSV summary, the per-run logs
// and the final report with the statistics per option value.
#include <atomic>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <string>

#include "core/options_line.h"
#include "core/options_listing.h"
#include "core/output.h"
#include "core/timers.h"
#include "solve/tuner.h"

namespace {

// The same constants serve the open call and the message printed when it fails, so the message
// always names the file that was tried.
const char kSummaryLogName[] = "vorano_tuner_summary.log";
const char kSummaryCsvName[] = "vorano_tuner_summary.csv";

// A null file makes this a no-op, so the statistics code can write to the log and the CSV without
// testing whether either was opened. The attribute lets the compiler check the arguments of each
// call against its format string.
void fileLine(FILE *f, const char *format, ...) __attribute__((format(printf, 2, 3)));
void fileLine(FILE *f, const char *format, ...)
{
    if (f == nullptr) return;
    va_list args;
    va_start(args, format);
    std::vfprintf(f, format, args);
    va_end(args);
}

// The value of option i in run k (k = a + 1).
double runValue(const TunerState &t, int i, int64_t k) { return t.stats[i][tunerValueIndex(t, i, k - 1)].value; }

// The columns here and in rowRule mirror the snprintf formats in tunerPrintRow, so a width changed
// in one place must change in all three. The continuous rule, for example, is 77 characters, and
// so is a row whose values fit their widths: 8+2+6+1+14+1+11+1+11+1+10+1+10.
const char *rowHeader(bool bnb)
{
    return bnb ? "  Solve   Status    Objective       Relaxation    Obj. gap    #Nodes    Real Time"
               : "  Solve   Status   Objective      FeasError   OptError  #FuncEvals  Real Time";
}
const char *rowRule(bool bnb)
{
    return bnb ? "--------  ------ ---------------  -------------  ---------- ---------- ----------"
               : "--------  ------ --------------  ----------  ---------- ---------- ----------";
}

// The option columns follow the index order of t.names, which is also the order in which
// tunerPrintRow appends the values of a run.
void summaryLogHeader(const VR_context *vc, FILE *f, bool bnb)
{
    if (f == nullptr) return;
    const TunerState &t = *vc->tuner_state;
    std::fprintf(f, "%s | ", rowHeader(bnb));
    for (int i = 0; i < t.num_options; ++i) {
        // Names of up to ten characters are right-aligned in a field of twelve. Longer ones are
        // cut at twelve, so a name of 15 characters loses its last three.
        if (std::strlen(t.names[i]) <= 10)
            std::fprintf(f, "%12s ", t.names[i]);
        else
            std::fprintf(f, "%.12s ", t.names[i]);
    }
    std::fprintf(f, "\n%s | ", rowRule(bnb));
    for (int i = 0; i < t.num_options; ++i) std::fprintf(f, "------------ ");
    std::fprintf(f, "\n");
    std::fflush(f);
}

// Each field ends in a comma, the last one too, and the rows from tunerPrintRow do the same. With
// three options both the header and a row carry 7+3 fields, followed by one empty field.
void csvHeader(const VR_context *vc, FILE *f, bool bnb)
{
    if (f == nullptr) return;
    const TunerState &t = *vc->tuner_state;
    std::fprintf(f, "%s",
                 bnb ? "Solve,Status,Objective,Relaxation,IntGap,#Nodes,Realtime,"
                     : "Solve,Status,Objective,FeasError,OptError,#FuncEvals,Real Time,");
    for (int i = 0; i < t.num_options; ++i) std::fprintf(f, "%s,", t.names[i]);
    std::fprintf(f, "\n");
    std::fflush(f);
}

// The best run's option lines.
void bestOptions(VR_context *vc, const TunerRunRecord &r, const char *intro)
{
    vrn_printf(vc, "\n%s %lld\n", intro, static_cast<long long>(r.bestRunNumber));
    vrn_printf(vc, "Tuner non-default option settings for this solve are:\n");
    // The record's option block holds settings only after storeLocalOptimum has filled it, so the
    // flag must be tested before the block is read.
    if (r.bestOptionsStored) printOptions(vc, &r.bestOptions);
}

void unable(VR_context *vc) { vrn_printf(vc, "\nTuner was unable to find a locally optimal solution.\n"); }

const char kStatsRule[] = "---------------------------------------------------------------------------------------\n";
const char kStatsTitle1[] = "                                            Percent     Average     Average     Average\n";
const char kStatsTitle2[] = "    Option Name          Value      #Runs   Optimal      #Iters  #FuncEvals        Time\n";
const char kStatsOptionRule[] =
    "--------------------  ----------  --------  -------  ----------  ----------  ----------\n";

// One statistics row in the screen form.
std::string statsRow(const char *name, int64_t kind, const TunerValueStats &s)
{
    // The row is built piece by piece in this one buffer. Each snprintf is bounded by its size, so
    // an overlong option name is cut instead of running past the end. Kind 2 is shown in exponent
    // form; other kinds are cast to int, which drops any fraction.
    char part[96];
    if (kind == 2)
        std::snprintf(part, sizeof part, "%20s  %10.2e", name, s.value);
    else
        std::snprintf(part, sizeof part, "%20s  %10d", name, static_cast<int>(s.value));
    std::string row = part;
    std::snprintf(part, sizeof part, "  %8d", s.runs);
    row += part;
    // The share is taken over the runs in which the value counted, so 3 optimal runs out of 4 give
    // 75.00. A value that was never counted gets dashes, which avoids dividing by zero.
    if (s.runs >= 1) {
        std::snprintf(part, sizeof part, "  %7.2f", s.optimal_runs / s.runs * 100.0);
        row += part;
    } else {
        row += "   ------";
    }
    // The averages divide by the optimal runs, not by all runs, because addStatistics adds to
    // these sums only for optimal runs when there is no branch and bound. Two optimal runs of 2 s
    // and 4 s among five runs give 3.000.
    if (s.optimal_runs > 0) {
        std::snprintf(part, sizeof part, "  %10.1f  %10.1f  %10.3f\n", s.iter_sum / s.optimal_runs,
                      s.eval_sum / s.optimal_runs, s.time_sum / s.optimal_runs);
        row += part;
    } else {
        row += "      ------      ------      ------\n";
    }
    return row;
}

// Meant for tuning without branch and bound, where the sums hold iterations and function
// evaluations. The screen and the log share the row text from statsRow, while the CSV formats the
// same figures again with commas.
void continuousStatistics(VR_context *vc, const TunerRunRecord &r)
{
    const TunerState &t = *vc->tuner_state;
    FILE *log = r.summaryLog, *csv = r.csvFile;
    vrn_printf(vc, "Summary Statistics\n%s%s%s", kStatsRule, kStatsTitle1, kStatsTitle2);
    fileLine(log, "\nSummary Statistics\n%s%s%s", kStatsRule, kStatsTitle1, kStatsTitle2);
    fileLine(csv, "\nSummary Statistics\n");
    fileLine(csv, "Option Name,Value,#Runs,Percent Optimal,Average #Iters,Average #FuncEvals,Average Time\n");
    for (int i = 0; i < t.num_options; ++i) {
        vrn_printf(vc, "%s", kStatsOptionRule);
        fileLine(log, "%s", kStatsOptionRule);
        for (int64_t v = 0; v < t.value_counts[i]; ++v) {
            const TunerValueStats &s = t.stats[i][v];
            const std::string row = statsRow(t.names[i], t.kinds[i], s);
            fileLine(log, "%s", row.c_str());
            // The row for linsolver with the value 1 is left off the screen but still goes to the
            // log and the CSV. The name is compared without regard to case.
            if (!(vrnEqualIgnoreCase(t.names[i], "linsolver") && static_cast<int>(s.value) == 1))
                vrn_printf(vc, "%s", row.c_str());
            if (t.kinds[i] == 2)
                fileLine(csv, "%s,%10.2e,", t.names[i], s.value);
            else
                fileLine(csv, "%s,%d,", t.names[i], static_cast<int>(s.value));
            fileLine(csv, "%d,", s.runs);
            if (s.runs >= 1)
                fileLine(csv, "%7.2f,", s.optimal_runs / s.runs * 100.0);
            else
                fileLine(csv, ",");
            // The three averages always take up three fields: with no optimal run the two commas
            // leave all three empty, so the row still matches the seven columns of its header.
            if (s.optimal_runs > 0)
                fileLine(csv, "%10.1f,%10.1f,%10.3f\n", s.iter_sum / s.optimal_runs, s.eval_sum / s.optimal_runs,
                         s.time_sum / s.optimal_runs);
            else
                fileLine(csv, ",,\n");
        }
    }
    vrn_printf(vc, "%s", kStatsRule);
    fileLine(log, "%s", kStatsRule);
    if (log != nullptr) std::fflush(log);
    if (csv != nullptr) std::fflush(csv);
}

const char kMipRule[] =
    "--------------------------------------------------------------------------------------------------\n";

// tunerPrintReport calls this only when a feasible run exists. The word "optimal" can rest on
// optimalFound because storeLocalOptimum makes the first optimal run the best one and from then on
// replaces it only with another optimal run.
void mipReport(VR_context *vc, const TunerRunRecord &r)
{
    const TunerState &t = *vc->tuner_state;
    FILE *csv = r.csvFile;
    vrn_printf(vc, "\nThe fastest locally %s solution was found by Solve %lld\n",
               r.optimalFound ? "optimal" : "feasible", static_cast<long long>(r.bestRunNumber));
    vrn_printf(vc, "Tuner non-default option settings for this solve are:\n");
    if (r.bestOptionsStored) printOptions(vc, &r.bestOptions);
    vrn_printf(vc, "\nSummary Statistics\n%s", kMipRule);
    vrn_printf(vc,
               "                                            Percent    Percent     Average     Average     Average\n");
    vrn_printf(vc,
               "    Option Name          Value      #Runs   Optimal   Feasible      ObjGap      #Nodes        Time\n");
    // A blank line ends the table of runs, so that a reader of the file
    // finds where the statistics table begins.
    fileLine(csv, "\nOptionName,Value,#Runs,PercentOptimal,PercentFeasible,AveIntGap,AveNumNodes,AveTime\n");
    for (int i = 0; i < t.num_options; ++i) {
        vrn_printf(
            vc, "--------------------  ----------  --------  -------  ---------  ----------  ----------  ----------\n");
        for (int64_t v = 0; v < t.value_counts[i]; ++v) {
            const TunerValueStats &s = t.stats[i][v];
            if (t.kinds[i] == 2) {
                vrn_printf(vc, "%20s  %10.2e", t.names[i], s.value);
                fileLine(csv, "%s,%10.2e,", t.names[i], s.value);
            } else {
                vrn_printf(vc, "%20s  %10d", t.names[i], static_cast<int>(s.value));
                fileLine(csv, "%s,%d,", t.names[i], static_cast<int>(s.value));
            }
            vrn_printf(vc, "  %8d", s.runs);
            fileLine(csv, "%d,", s.runs);
            // Both shares have the same base: with 4 runs, 3 of them feasible and 1 optimal, the
            // screen shows 25.00 and 75.00. With no runs the screen gets dashes and the CSV gets
            // zeros, so the field count stays the same.
            if (s.runs >= 1) {
                vrn_printf(vc, "  %7.2f  %9.2f", s.optimal_runs / s.runs * 100.0, s.feasible_runs / s.runs * 100.0);
                fileLine(csv, "%7.2f,%9.4f,", s.optimal_runs / s.runs * 100.0, s.feasible_runs / s.runs * 100.0);
            } else {
                vrn_printf(vc, "   ------      ------");
                fileLine(csv, "0,0,");
            }
            // With branch and bound, addStatistics adds time, gap and nodes for feasible runs, so
            // the feasible count is the divisor here, unlike in continuousStatistics. Gaps of 0.01
            // and 0.03 from two feasible runs average to 0.020.
            if (s.feasible_runs > 0) {
                const double f = s.feasible_runs;
                vrn_printf(vc, "  %10.3f  %10.1f  %10.3f\n", s.gap_sum / f, s.node_sum / f, s.time_sum / f);
                fileLine(csv, "%10.3f,%10.3f,%10.3f\n", s.gap_sum / f, s.node_sum / f, s.time_sum / f);
            } else {
                vrn_printf(vc, " %10s      ------      ------\n", "inf");
                fileLine(csv, "NA,0,0\n");
            }
        }
    }
    if (csv != nullptr) std::fflush(csv);
    vrn_printf(vc, "%s", kMipRule);
}

}  // namespace

// A mixed-integer problem solved with the MISQP method answers false, so it takes the columns,
// statistics and report of the continuous case. Both the output and the run loop branch on this
// one test, which keeps headers, rows and sums consistent.
bool tunerBranchAndBound(const VR_context *vc) { return vc->is_mip && vc->opt.mip_method != VR_MIP_METHOD_MISQP; }

// Needs r.threads to hold the real team size and the summary files to have been opened already.
// runLoop calls it from thread 0 ahead of a barrier, so the table header is out before any run can
// print a row.
void tunerPrintOpening(VR_context *vc, const TunerRunRecord &r)
{
    const bool bnb = tunerBranchAndBound(vc);
    if (vc->tuner_file_loaded)
        vrn_printf(vc, "\nVorano Tuner using options file %s to tune.\n",
                   vc->opt.tuner_optionsfile != nullptr ? vc->opt.tuner_optionsfile : "");
    else
        vrn_printf(vc, "\nVorano Tuner using default tuning options.\n");
    vrn_printf(vc, "Vorano Tuner will explore up to %lld option combinations.\n",
               static_cast<long long>(vc->tuner_state->param_l1));
    if (r.threads == 1)
        vrn_printf(vc, "Vorano running Tuner with 1 thread.\n\n");
    else
        vrn_printf(vc, "Vorano running Tuner in parallel with %i threads.\n\n", r.threads);
    vrn_printf(vc, "%s\n%s\n", rowHeader(bnb), rowRule(bnb));
    summaryLogHeader(vc, r.summaryLog, bnb);
    csvHeader(vc, r.csvFile, bnb);
}

// A file that cannot be opened is reported and left null, and tuning goes on. The two files are
// independent, and their writers skip a null stream.
void tunerOpenSummaries(VR_context *vc, TunerRunRecord &r)
{
    r.summaryLog = openOutputFile(vc, kSummaryLogName, 1, -1);
    if (r.summaryLog == nullptr)
        vrn_printf(vc, "*** Could not open '%s' for output.\n", kSummaryLogName);
    else
        std::fprintf(r.summaryLog, "Vorano Tuner Summary\n--------------------\n\n");
    r.csvFile = openOutputFile(vc, kSummaryCsvName, 1, -1);
    if (r.csvFile == nullptr)
        vrn_printf(vc, "*** Could not open '%s' for output.\n", kSummaryCsvName);
    else
        std::fprintf(r.csvFile, "Vorano Tuner Summary\n\n");
}

// Clearing both pointers makes a second call harmless and keeps later writers off a closed stream.
void tunerCloseSummaries(TunerRunRecord &r)
{
    if (r.summaryLog != nullptr) std::fclose(r.summaryLog);
    if (r.csvFile != nullptr) std::fclose(r.csvFile);
    r.summaryLog = r.csvFile = nullptr;
}

// The caller holds the "tunerprint" section, so the screen and file output of one run stays
// together. With several threads the rows come in the order the runs reach that section, so the
// Solve column need not increase.
void tunerPrintRow(VR_context *vc, const TunerRunRecord &r, const TunerRunRow &row)
{
    const bool bnb = tunerBranchAndBound(vc);
    const TunerState &t = *vc->tuner_state;
    const auto k = static_cast<long long>(row.run);
    // The text carries no newline because the log continues the same line with the option values
    // of the run.
    char line[256];
    if (bnb)
        std::snprintf(line, sizeof line, "%8lld  %6d  %14.6e  %13.6e  %10.3e %10d %10.3f", k, row.status, row.obj,
                      row.relaxBnd, row.relGap, row.nodes, row.realTime);
    else
        std::snprintf(line, sizeof line, "%8lld  %6d %14.6e %11.3e %11.3e %10u %10.3f", k, row.status, row.obj,
                      row.absFeas, row.absOpt, static_cast<unsigned>(row.fcEvals), row.realTime);
    vrn_printf(vc, "%s", line);
    vrn_printf(vc, "\n");
    if (FILE *f = r.summaryLog) {
        std::fputs(line, f);
        for (int i = 0; i < t.num_options; ++i) {
            if (t.kinds[i] == 2)
                std::fprintf(f, "%12.2e ", runValue(t, i, row.run));
            else
                std::fprintf(f, "%12d ", static_cast<int>(runValue(t, i, row.run)));
        }
        std::fprintf(f, "\n");
        // Flushing after each row lets a long tuning be followed from the file and keeps finished
        // rows if the process ends abnormally.
        std::fflush(f);
    }
    if (FILE *f = r.csvFile) {
        if (bnb)
            std::fprintf(f, "%lld,%d,%14.6e,%14.6e,%11.3e,%u,%10.3f,", k, row.status, row.obj, row.relaxBnd, row.relGap,
                         static_cast<unsigned>(row.nodes), row.realTime);
        else
            std::fprintf(f, "%lld,%d,%14.6e,%11.3e,%11.3e,%u,%10.3f,", k, row.status, row.obj, row.absFeas, row.absOpt,
                         static_cast<unsigned>(row.fcEvals), row.realTime);
        for (int i = 0; i < t.num_options; ++i) {
            if (t.kinds[i] == 2)
                std::fprintf(f, "%12.2e,", runValue(t, i, row.run));
            else
                std::fprintf(f, "%d,", static_cast<int>(runValue(t, i, row.run)));
        }
        std::fprintf(f, "\n");
        std::fflush(f);
    }
}

// Relies on the flags and the best run that storeLocalOptimum left in the record. If no run was
// recorded, the flags are unset and the report falls to the "unable" message.
void tunerPrintReport(VR_context *vc, const TunerRunRecord &r)
{
    vrn_printf(vc, "Tuner total time (secs) =  %12.5f (%10.3f CPU time)\n",
               static_cast<double>(getElapsedTime(vc->timers, VRN_WT_TUNER)),
               static_cast<double>(getElapsedTimeCPU(vc->timers, kVrnCpuTuner)));
    const bool bnb = tunerBranchAndBound(vc);
    switch (vc->opt.tuner_terminate) {
    case VR_TUNER_TERMINATE_ANY:
        if (r.runsRecorded > 0)
            bestOptions(vc, r, "The first completed optimization was performed by Solve");
        else
            unable(vc);
        break;
    case VR_TUNER_TERMINATE_OPTIMAL:
        if (r.optimalFound)
            bestOptions(vc, r, "The first locally optimal solution was found by Solve");
        else
            unable(vc);
        break;
    case VR_TUNER_TERMINATE_FEASIBLE:
        if (r.feasibleFound && !bnb)
            bestOptions(vc, r, "The first feasible solution estimate was found by Solve");
        else
            unable(vc);
        break;
    case VR_TUNER_TERMINATE_ALL:
        // Under this rule a branch-and-bound tuning needs only a feasible run to get its
        // statistics, while the continuous case needs an optimal one. Testing bnb first keeps each
        // problem type with its own table.
        if (bnb && r.feasibleFound) {
            mipReport(vc, r);
        } else if (r.optimalFound) {
            bestOptions(vc, r, "The fastest locally optimal solution was found by Solve");
            vrn_printf(vc, "\n");
            continuousStatistics(vc, r);
        } else {
            unable(vc);
        }
        break;
    default: unable(vc); break;
    }
    vrn_printf(vc, "\n===============================================================================\n");
}

// The run number counts from one, so the combination with index 2 writes vorano_tuner_3.log. The
// link belongs to the calling thread; only the message needs the shared print section.
void tunerOpenRunLog(VR_context *vc, TunerRunRecord &record, SubSolveLink *link, int64_t run)
{
    char name[100];
    std::snprintf(name, sizeof name, "vorano_tuner_%lld.log", static_cast<long long>(run));
    link->stream = openOutputFile(vc, name, 1, -1);
    if (link->stream != nullptr) return;
#pragma omp critical(tunerprint)
    vrn_printf(vc, "*** Could not open 'vorano_tuner.log' for output.\n");
    // Once this flag is up, TunerThread::body stops trying to open logs for later combinations, so
    // a directory that cannot be written does not bring a message for each run. Threads already
    // past that test may still print one.
    vrnRaiseFlag(record.runLogsOff);
}
