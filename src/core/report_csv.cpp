/*
 * Builds semicolon-separated lines of solve statistics and appends them to a report stream held by
 * an instance. A caller opens the report, writes the header, writes a row per solve and closes it;
 * writing without an open report does nothing. Header and row share the list of option columns,
 * while their fixed columns match only because both spell them out in the same order. Lines are
 * built as strings first, and the stream is touched only under the process-wide lock.
 */
#include "core/report_csv.h"

#include <sys/utsname.h>

#include <cctype>
#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "core/context.h"
#include "core/output.h"
#include "core/params.h"
#include "core/timers.h"

namespace {

constexpr const char *kDefaultCsvName = "vorano_solve.csv";
constexpr const char *kVersion = "14.1.0";
// Option identifiers that get a column: the integer, enumeration and float
// options from the first identifier up to the last deprecated thread option.
constexpr int kFirstColumnId = 1001;
// Inclusive, so id 3005 is still looked up and 3006 is not.
constexpr int kLastColumnId = 3005;

// Each name here pairs by position with a value in csvSolveRow, so a column added, moved or
// removed must change in both places.
constexpr const char *kFixedHeader =
    "vrn_version;os;minimize;pb_type;pb_obj;pb_n;pb_m;pb_nbb;pb_nba;pb_nbba;pb_nfixed;pb_nfree;"
    "pb_bin;pb_int;pb_mleq;pb_mqeq;pb_mnleq;pb_mlineq;pb_qineq;pb_mnlineq;pb_mrange;pb_mcomps;"
    "pb_nnzJ;pb_nnzH;pb_nres;pb_nnzResJ;pb_size;pb_densJ;pb_densH;slv_rc;slv_obj;slv_feas;"
    "slv_absfeas;slv_relfeas;slv_absopt;slv_relopt;slv_niter;slv_ncg;slv_feval;slv_gradeval;"
    "slv_hesseval;slv_hessveceval;slv_nodes;slv_realtime;slv_cputime;slv_evaltime;";

// Declared apart from its definition so that the compiler checks each call's arguments against the
// format.
void appendf(std::string &out, const char *format, ...) __attribute__((format(printf, 2, 3)));
void appendf(std::string &out, const char *format, ...)
{
    char buf[256];
    va_list ap;
    va_start(ap, format);
    const int n = std::vsnprintf(buf, sizeof buf, format, ap);
    va_end(ap);
    if (n < 0) return;
    // n leaves out the terminator, so 255 characters still fit the 256-byte buffer and 256 do not.
    if (static_cast<size_t>(n) < sizeof buf) {
        out.append(buf, static_cast<size_t>(n));
        return;
    }
    // The extra character gives vsnprintf room for its terminator; the resize below drops it
    // again.
    std::string big(static_cast<size_t>(n) + 1, '\0');
    // The first pass used up the argument list, so it has to be started again.
    va_start(ap, format);
    std::vsnprintf(big.data(), big.size(), format, ap);
    va_end(ap);
    big.resize(static_cast<size_t>(n));
    out += big;
}

// The option columns, in increasing identifier order. Looking an identifier
// up prints its deprecation warning through vc when it has one.
std::vector<const ParamSpec *> optionColumns(VR_context *vc)
{
    std::vector<const ParamSpec *> cols;
    for (int id = kFirstColumnId; id <= kLastColumnId; ++id) {
        const ParamSpec *spec = getParamSpecsFromAPIId(vc, id);
        // Skips unused numbers, text options and aliases whose apply is 0. An alias that does
        // apply yields its successor's record, so the column bears the successor's name, and an
        // option can appear twice if its own id is in the range too.
        if (spec == nullptr || spec->type == VRN_PT_STR) continue;
        cols.push_back(spec);
    }
    return cols;
}

// The value the row writes for an integer or enumeration option: for the
// options that a solve resolves, the value in force for the solve.
int32_t intColumnValue(VR_context *vc, const ParamSpec *spec)
{
    // The option is recognized by its slot's address, so the comparisons below name the fields
    // directly and need no ids. The slot must come from this same vc->opt for them to match.
    const int32_t *slot = getIntParamPtr(&vc->opt, spec);
    const VrnParams &o = vc->opt;
    if (slot == &o.algorithm) return vc->algorithm_used;
    if (slot == &o.bar_murule) return vc->bar_murule_used;
    if (slot == &o.bar_initpt) return vc->bar_initpt_used;
    if (slot == &o.maxit) return vc->maxit_used;
    if (slot == &o.linsolver) return vc->linsolver_used;
    if (slot == &o.bar_penaltyrule) return vrnResolvedOr(vc->summary.bar_penaltyrule_used, o.bar_penaltyrule);
    if (slot == &o.bar_penaltycons) return vc->bar_penaltycons_used;
    if (slot == &o.bar_switchrule) return vrnResolvedOr(vc->summary.bar_switchrule_used, o.bar_switchrule);
    if (slot == &o.act_qpalg) return vrnResolvedOr(vc->summary.act_qpalg_used, o.act_qpalg);
    if (slot == &o.linesearch) return vrnResolvedOr(vc->summary.linesearch_used, o.linesearch);
    return *slot;
}

// nnz / denom with both counts rounded to single precision first; 0 when the
// problem has no room for entries (no constraints or no variables).
double density(double nnz, double denom)
{
    // Rounding to float makes counts above 2^24 inexact: 16777217 becomes 16777216.
    return denom > 0.0 ? static_cast<double>(static_cast<float>(nnz)) / denom : 0.0;
}

bool hasIntegerVars(const VR_context *vc) { return vc->num_bin_vars + vc->num_int_vars > 0; }

// The first match wins, so a linear or quadratic problem with integer variables is still "lp",
// "qp" or "qcqp"; only the remaining problems are split into "minlp" and "nlp".
const char *problemType(const VR_context *vc)
{
    if (vc->is_lsq) return "lsq";
    if (vc->is_lp) return "lp";
    if (vc->summary.is_qp) return "qp";
    if (vc->summary.is_qcqp) return "qcqp";
    return hasIntegerVars(vc) ? "minlp" : "nlp";
}

std::string platformName()
{
    utsname u{};
    std::string name = uname(&u) == 0 ? u.sysname : "unknown";
    for (char &c : name) {
        // The cast is needed because tolower is undefined for negative values other than EOF.
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        // The field must stay one field.
        if (c == ';' || c == '\n' || c == '\r') c = '_';
    }
    // Compared after lowering the case, so the kernel's "Darwin" matches here.
    if (name == "darwin") name = "macos";
    if (name.empty()) name = "unknown";
    return name;
}

// Writes text into owner's open report under the process-wide lock.
void writeToReport(VR_context *owner, const std::string &text)
{
    std::lock_guard<std::recursive_mutex> lock(csvPrintLock());
    // Tested again under the lock, because another thread may have closed the report since the
    // caller's hasOpenReport check.
    if (owner->csv_file == nullptr) return;
    std::fputs(text.c_str(), owner->csv_file);
    std::fflush(owner->csv_file);
}

// Spares the callers from building a line nobody wants. The answer can be out of date once the
// lock is released.
bool hasOpenReport(VR_context *vc)
{
    std::lock_guard<std::recursive_mutex> lock(csvPrintLock());
    return vc->csv_file != nullptr;
}

}  // namespace

std::recursive_mutex &csvPrintLock()
{
    // Created on the first call, which C++ makes safe between threads, so the lock exists before
    // any user can take it.
    static std::recursive_mutex csvprint;
    return csvprint;
}

const char *csvPlatformName()
{
    // The static string keeps the returned pointer valid for later calls and limits the system
    // query to one success.
    static const std::string name = platformName();
    return name.c_str();
}

std::string csvHeaderLine(VR_context *vc)
{
    std::string line = kFixedHeader;
    // Uses the same column list as the row, which keeps names and values aligned.
    for (const ParamSpec *spec : optionColumns(vc)) appendf(line, "opt_%s;", spec->name);
    line += '\n';
    return line;
}

std::string csvSolveRow(VR_context *vc, int rc, double obj, double absFeas, double relFeas,
                        double absOpt, double relOpt)
{
    std::string row;
    const int n = vc->num_vars;
    const int m = vc->num_cons;
    const long long jacNnz = static_cast<long long>(vc->jac_nnz);
    const long long hessNnz = static_cast<long long>(vc->hess_nnz);
    const bool integer = hasIntegerVars(vc);

    // The "minimize" field is a sign: -1 when obj_goal is 1, otherwise 1.
    appendf(row, "%s;%s;%s;%s;", kVersion, csvPlatformName(), vc->obj_goal == 1 ? "-1" : "1",
            problemType(vc));
    appendf(row, "%d;%d;%d;", vc->obj_type, n, m);
    appendf(row, "%d;%d;%d;%d;%d;%d;%d;", vc->num_vars_lo_only, vc->num_vars_up_only,
            vc->num_vars_lo_up, vc->num_vars_fixed, vc->num_vars_free, vc->num_bin_vars,
            vc->num_int_vars);
    appendf(row, "%d;%d;%d;%d;%d;%d;%d;%d;", vc->num_lin_eq, vc->num_quad_eq, vc->num_gen_eq,
            vc->num_var_kinds_a, vc->num_quad_ineq, vc->num_gen_ineq, vc->num_ranged_cons,
            vc->num_compcons);
    appendf(row, "%lld;%lld;", jacNnz, hessNnz);
    // Both branches write two fields; leaving them out for other problems would shift the columns
    // that follow.
    if (vc->is_lsq)
        appendf(row, "%d;%lld;", vc->num_rsds,
                static_cast<long long>(vc->rsd_jac_nnz));
    else
        row += "0;0;";
    appendf(row, "%d;", n + m);
    const double fn = static_cast<float>(n);
    const double fm = static_cast<float>(m);
    // The Jacobian is measured against all m * n entries, the Hessian against one triangle with
    // its diagonal: n = 4 gives 0.5 * 4 * 5 = 10, so 5 nonzeros are a density of 0.5.
    appendf(row, "%12.5f;%12.5f;", density(static_cast<double>(jacNnz), fm * fn),
            density(static_cast<double>(hessNnz), 0.5 * fn * (fn + 1.0)));

    // With integer variables, feasible means that an incumbent exists; otherwise the final point's
    // own flag is used.
    const int feasible = integer ? (vc->have_incumbent ? 1 : 0) : vc->s.final_feasible;
    appendf(row, "%d;%22.14e;%d;", rc, obj, feasible);
    appendf(row, "%8.2e;%8.2e;%8.2e;%8.2e;", absFeas, relFeas, absOpt, relOpt);
    appendf(row, "%d;%d;%d;%d;%d;%d;", vc->num_iters, vc->num_cg_iters, vc->num_fc_evals,
            vc->num_ga_evals, vc->num_h_evals, vc->num_hv_evals);
    appendf(row, "%d;", integer ? static_cast<int>(vc->mip_num_nodes) : 0);
    const TimerBlock *t = vc->timers;
    // An instance without timers writes zeros, so the three fields are still present.
    appendf(row, "%12.5f;%10.3f;%12.5f;", t ? static_cast<double>(getElapsedTime(t, VRN_WT_SOLVE)) : 0.0,
            t ? static_cast<double>(getElapsedTimeCPU(t, 0)) : 0.0,
            t ? static_cast<double>(t->wall_sum[VRN_WT_EVAL_ALL]) : 0.0);

    for (const ParamSpec *spec : optionColumns(vc)) {
        // Text options never reach this loop, so the other branch handles integers and
        // enumerations only.
        if (spec->type == VRN_PT_DBL)
            appendf(row, "%e;", *getDblParamPtr(&vc->opt, spec));
        else
            appendf(row, "%d;", intColumnValue(vc, spec));
    }
    row += '\n';
    return row;
}

void openCSVfile(VR_context *vc) noexcept
{
    if (vc == nullptr || vc->opt.out_csvinfo == VR_OUT_CSVINFO_NO) return;
    const char *name = vc->opt.out_csvname ? vc->opt.out_csvname : kDefaultCsvName;
    bool failed = false;
    try {
        // Taken inside the try block because locking can throw, and this routine must not.
        std::lock_guard<std::recursive_mutex> lock(csvPrintLock());
        // A second call keeps the open stream, so rows already written are not lost to a
        // reopening.
        if (vc->csv_file) return;
        // With 1 as the third argument the outappend option decides between appending and
        // replacing, and the final 0 has no effect.
        vc->csv_file = openOutputFile(vc, name, 1, 0);
        failed = vc->csv_file == nullptr;
    } catch (...) {
        failed = true;
    }
    // Printed after this routine has released its lock, so the output routine does not run under
    // it on this account.
    if (failed) vrn_printf(vc, "*** Could not open '%s' for output.\n", name);
}

void printCSVheader(VR_context *vc) noexcept
{
    if (vc == nullptr || !hasOpenReport(vc)) return;
    try {
        writeToReport(vc, csvHeaderLine(vc));
    } catch (...) {
        // No memory for the line: the report misses it, the solve goes on.
    }
}

void printCSVsolveInfo(VR_context *owner, VR_context *vc, int, int rc, double obj, double absFeas,
                       double relFeas, double absOpt, double relOpt) noexcept
{
    if (owner == nullptr || vc == nullptr || !hasOpenReport(owner)) return;
    try {
        // Made before taking the lock: it may print option warnings through
        // the instance's output routine.
        writeToReport(owner, csvSolveRow(vc, rc, obj, absFeas, relFeas, absOpt, relOpt));
    } catch (...) {
        // As above.
    }
}

void closeCSVfile(VR_context *vc) noexcept
{
    if (vc == nullptr) return;
    std::lock_guard<std::recursive_mutex> lock(csvPrintLock());
    if (vc->csv_file == nullptr) return;
    std::fclose(vc->csv_file);
    // Clearing the pointer turns a second close or a late row into a no-op and lets openCSVfile
    // open a report again.
    vc->csv_file = nullptr;
}
