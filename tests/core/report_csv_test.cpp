/*
 * Checks the semicolon separated solve report, both as strings and as a file. csvHeaderLine and
 * csvSolveRow build the two kinds of line, and byColumn pairs them so that tests can ask for a
 * value by column name. For files the order is openCSVfile, printCSVheader, printCSVsolveInfo,
 * closeCSVfile, and the open handle lives in csv_file of the instance that owns the report. A row
 * may describe another instance than the owner, which the sub-instance and thread tests rely on.
 * The last test covers the summary readers instead.
 */
#include <gtest/gtest.h>

#include <sys/utsname.h>

#include <cctype>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "core/alloc.h"
#include "core/params.h"
#include "core/report_csv.h"
#include "core/solve_header.h"
#include "core_fixture.h"
#include "common/temp_dir.h"

using testing::internal::CaptureStderr;
using testing::internal::GetCapturedStderr;

namespace {

std::string readFile(const std::string &path)
{
    std::ifstream f(path);
    std::stringstream ss;
    ss << f.rdbuf();
    return ss.str();
}

// A final line feed does not add an empty entry: "a\nb\n" gives two lines, so the size can be
// compared with the number of lines written.
std::vector<std::string> lines(const std::string &text)
{
    std::vector<std::string> out;
    std::istringstream in(text);
    for (std::string l; std::getline(in, l);) out.push_back(l);
    return out;
}

// Splits one report line (without its line feed) into fields. Every field
// must end in ';'; a line that does not is a malformed line.
std::vector<std::string> fields(const std::string &line)
{
    std::vector<std::string> out;
    EXPECT_FALSE(line.empty());
    EXPECT_EQ(line.back(), ';') << line;
    size_t start = 0;
    // Each pass cuts the text up to the next semicolon, so empty fields are kept: "a;;b;" gives
    // "a", "" and "b". Dropping them would shift every later value under the wrong column.
    for (size_t p = line.find(';'); p != std::string::npos; p = line.find(';', start)) {
        out.push_back(line.substr(start, p - start));
        start = p + 1;
    }
    return out;
}

// Removes leading blanks only, so that a padded number compares equal to its plain text. A field
// of blanks alone becomes empty.
std::string trim(const std::string &s)
{
    const size_t b = s.find_first_not_of(' ');
    return b == std::string::npos ? "" : s.substr(b);
}

// Header line and row zipped by column name (first column of a name wins).
std::map<std::string, std::string> byColumn(const std::string &header, const std::string &row)
{
    EXPECT_EQ(header.back(), '\n');
    EXPECT_EQ(row.back(), '\n');
    const auto h = fields(header.substr(0, header.size() - 1));
    const auto r = fields(row.substr(0, row.size() - 1));
    EXPECT_EQ(h.size(), r.size());
    std::map<std::string, std::string> m;
    // emplace leaves an existing key alone, which is what makes the first column of a repeated
    // name win, as for opt_numthreads. The double bound keeps the loop inside both vectors when
    // the sizes differ, a case already reported above.
    for (size_t i = 0; i < h.size() && i < r.size(); ++i) m.emplace(h[i], trim(r[i]));
    return m;
}

using vrtest::TempDir;

class CsvReportTest : public InstanceTest {
protected:
    // The slash is needed because file names are joined to outdir without a separator.
    void setOutdir() { vc->opt.outdir = vrn_strdup(vc, (dir.path() + "/").c_str()); }
    // One solve as the solve driver reports it: open, header, row, close.
    void reportOneSolve(VR_context *inst, int rc)
    {
        // Header and row are written only while the report is open, so the open comes first. In
        // printCSVsolveInfo the first instance owns the file and the second supplies the data;
        // here they are the same.
        openCSVfile(inst);
        printCSVheader(inst);
        printCSVsolveInfo(inst, inst, 1, rc, 1.5, 1e-9, 1e-10, 2e-7, 3e-8);
        closeCSVfile(inst);
    }
    TempDir dir;
};

// The order counts, since the header is compared index by index. There are 46 names, so the first
// option column is at index 46.
const std::vector<std::string> kFixedColumns = {
    "vrn_version", "os", "minimize", "pb_type", "pb_obj", "pb_n", "pb_m", "pb_nbb", "pb_nba",
    "pb_nbba", "pb_nfixed", "pb_nfree", "pb_bin", "pb_int", "pb_mleq", "pb_mqeq", "pb_mnleq",
    "pb_mlineq", "pb_qineq", "pb_mnlineq", "pb_mrange", "pb_mcomps", "pb_nnzJ", "pb_nnzH",
    "pb_nres", "pb_nnzResJ", "pb_size", "pb_densJ", "pb_densH", "slv_rc", "slv_obj", "slv_feas",
    "slv_absfeas", "slv_relfeas", "slv_absopt", "slv_relopt", "slv_niter", "slv_ncg", "slv_feval",
    "slv_gradeval", "slv_hesseval", "slv_hessveceval", "slv_nodes", "slv_realtime", "slv_cputime",
    "slv_evaltime"};

}  // namespace

TEST_F(CsvReportTest, HeaderNamesFixedColumnsThenNumericOptions)
{
    const std::string header = csvHeaderLine(vc);
    ASSERT_EQ(header.back(), '\n');
    const auto cols = fields(header.substr(0, header.size() - 1));
    // Stops the test on a short header, which the indexed loop below would otherwise read past its
    // end.
    ASSERT_GT(cols.size(), kFixedColumns.size());
    for (size_t i = 0; i < kFixedColumns.size(); ++i) EXPECT_EQ(cols[i], kFixedColumns[i]);

    // Every option column names a numeric option; the options whose old
    // identifiers lie in the column range appear twice, all others once.
    std::map<std::string, int> seen;
    for (size_t i = kFixedColumns.size(); i < cols.size(); ++i) {
        // rfind with position 0 can match only at the start, so this is a prefix test. It has to
        // stop the test on failure, because the next line cuts off four characters.
        ASSERT_EQ(cols[i].rfind("opt_", 0), 0u) << cols[i];
        const std::string name = cols[i].substr(4);
        const ParamSpec *spec = getParamSpecsFromNameBinSearch(nullptr, name.c_str());
        ASSERT_NE(spec, nullptr) << name;
        EXPECT_NE(spec->type, VRN_PT_STR) << name;
        ++seen[name];
    }
    // An option shows up twice when its own identifier and an old alias both resolve to its
    // record, as 1133 and 3001 do for numthreads. The old identifier 1018 resolves to null, so
    // honorbnds keeps a single column.
    for (const char *twice :
         {"numthreads", "concurrent_evals", "blas_numthreads", "linsolver_numthreads", "ms_numthreads"})
        EXPECT_EQ(seen[twice], 2) << twice;
    for (const char *once : {"honorbnds", "conic_numthreads", "outlev", "opttol", "algorithm"})
        EXPECT_EQ(seen[once], 1) << once;
    // count is used here because seen[none] would insert the name and spoil the size comparison
    // further down.
    for (const char *none : {"outdir", "out_csvname", "outname", "out_jsonname", "cplexlibname"})
        EXPECT_EQ(seen.count(none), 0u) << none;
    // Every numeric option of the column range has its column.
    int numeric = 0;
    const ParamSpec *specs = getVoranoParamSpecifications();
    for (int i = 0; i < getNbParamSpecs(); ++i)
        if (specs[i].id >= 1001 && specs[i].id <= 3005 && specs[i].type != VRN_PT_STR) {
            ++numeric;
            EXPECT_EQ(seen.count(specs[i].name), 1u) << specs[i].name;
        }
    // Every expected option was found above, so equal sizes also prove that no column names an
    // option from outside the range.
    EXPECT_EQ(seen.size(), static_cast<size_t>(numeric));

    // The deprecated identifiers of the range warn each time.
    const std::string warnings = out.all();
    EXPECT_NE(warnings.find("Option id '3001' deprecated"), std::string::npos);
    EXPECT_NE(warnings.find("Option id '1018' deprecated"), std::string::npos);
}

TEST_F(CsvReportTest, RowMatchesHeaderAndCarriesTheSolve)
{
    vc->num_vars = 4;
    vc->num_cons = 3;
    vc->obj_type = 2;
    // Goal 1 must come out as -1 in the minimize column, while an untouched instance reports 1.
    vc->obj_goal = 1;
    vc->num_vars_lo_only = 1;
    vc->num_vars_up_only = 2;
    vc->num_vars_lo_up = 0;
    vc->num_vars_fixed = 1;
    vc->num_vars_free = 0;
    vc->num_lin_eq = 1;
    vc->num_quad_eq = 0;
    vc->num_gen_eq = 1;
    vc->num_var_kinds_a = 1;
    vc->num_ranged_cons = 1;
    vc->num_compcons = 0;
    // The iteration and evaluation counters all differ, so two swapped columns cannot pass
    // unnoticed.
    vc->num_iters = 17;
    vc->num_cg_iters = 5;
    vc->num_fc_evals = 20;
    vc->num_ga_evals = 18;
    vc->num_h_evals = 16;
    vc->num_hv_evals = 3;
    vc->s.final_feasible = 1;
    vc->algorithm_used = 2;  // the option stays at its automatic value
    vc->opt.outlev = 4;

    const std::string header = csvHeaderLine(vc);
    // The numbers after the return code are the objective, the absolute and relative feasibility
    // errors, then the absolute and relative optimality errors. Distinct values reveal a swapped
    // pair.
    const std::string row = csvSolveRow(vc, -101, -12.25, 1.5e-7, 2.5e-9, 3e-6, 4e-8);
    auto m = byColumn(header, row);

    // The expected name is derived from the running system: Linux gives "linux", and Darwin gives
    // "darwin", which is then replaced by "macos". The cast to unsigned char is needed because
    // tolower is undefined for negative values other than EOF.
    utsname u{};
    ASSERT_EQ(uname(&u), 0);
    std::string os = u.sysname;
    for (char &c : os) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    if (os == "darwin") os = "macos";

    EXPECT_EQ(m["vrn_version"], "14.1.0");
    EXPECT_EQ(m["os"], os);
    EXPECT_EQ(m["minimize"], "-1");
    EXPECT_EQ(m["pb_obj"], "2");
    EXPECT_EQ(m["pb_n"], "4");
    EXPECT_EQ(m["pb_m"], "3");
    EXPECT_EQ(m["pb_nbb"], "1");
    EXPECT_EQ(m["pb_nba"], "2");
    EXPECT_EQ(m["pb_nfixed"], "1");
    EXPECT_EQ(m["pb_mleq"], "1");
    EXPECT_EQ(m["pb_mnleq"], "1");
    EXPECT_EQ(m["pb_mlineq"], "1");
    EXPECT_EQ(m["pb_mrange"], "1");
    EXPECT_EQ(m["pb_nres"], "0");
    EXPECT_EQ(m["pb_nnzResJ"], "0");
    // The size is variables plus constraints: 4 + 3 = 7.
    EXPECT_EQ(m["pb_size"], "7");
    EXPECT_EQ(m["slv_rc"], "-101");
    // Real values are parsed before comparing, so the test fixes the number and not its printed
    // form.
    EXPECT_DOUBLE_EQ(std::strtod(m["slv_obj"].c_str(), nullptr), -12.25);
    EXPECT_EQ(m["slv_feas"], "1");
    EXPECT_DOUBLE_EQ(std::strtod(m["slv_absfeas"].c_str(), nullptr), 1.5e-7);
    EXPECT_DOUBLE_EQ(std::strtod(m["slv_relfeas"].c_str(), nullptr), 2.5e-9);
    EXPECT_DOUBLE_EQ(std::strtod(m["slv_absopt"].c_str(), nullptr), 3e-6);
    EXPECT_DOUBLE_EQ(std::strtod(m["slv_relopt"].c_str(), nullptr), 4e-8);
    EXPECT_EQ(m["slv_niter"], "17");
    EXPECT_EQ(m["slv_ncg"], "5");
    EXPECT_EQ(m["slv_feval"], "20");
    EXPECT_EQ(m["slv_gradeval"], "18");
    EXPECT_EQ(m["slv_hesseval"], "16");
    EXPECT_EQ(m["slv_hessveceval"], "3");
    EXPECT_EQ(m["slv_nodes"], "0");
    // Times cannot be predicted, so only their form and sign are tested. strtod leaves end at the
    // first character it cannot use, which exposes trailing text.
    for (const char *t : {"slv_realtime", "slv_cputime", "slv_evaltime"}) {
        char *end = nullptr;
        const double v = std::strtod(m[t].c_str(), &end);
        EXPECT_EQ(*end, '\0') << t;
        EXPECT_GE(v, 0.0) << t;
    }
    // options: the value in force for resolved options, the setting otherwise
    EXPECT_EQ(m["opt_algorithm"], "2");
    EXPECT_EQ(m["opt_outlev"], "4");
    // The tolerance is relative, one millionth of the option's value, to allow for digits lost in
    // printing.
    EXPECT_NEAR(std::strtod(m["opt_opttol"].c_str(), nullptr), vc->opt.opttol, 1e-6 * vc->opt.opttol);
    EXPECT_EQ(m["opt_numthreads"], std::to_string(vc->opt.numthreads));
}

TEST_F(CsvReportTest, ProblemTypeAndFeasibility)
{
    struct Case {
        int is_lsq, is_lp, bins, ints, final_feasible;
        const char *type;
        const char *feas;
    };
    // A least squares problem stays "lsq" even with the linear flag set, and either binary or
    // integer variables are enough for "minlp". The third row from the end of the table and the
    // first minlp row both have final_feasible 1, yet only the continuous one reports it.
    const Case cases[] = {
        {1, 1, 0, 0, 1, "lsq", "1"},    // least squares whatever its structure
        {0, 1, 0, 0, 0, "lp", "0"},
        {0, 0, 0, 0, 1, "nlp", "1"},
        {0, 0, 2, 0, 1, "minlp", "0"},  // integer: feasibility from the incumbent
        {0, 0, 0, 3, 0, "minlp", "0"},
    };
    const std::string header = csvHeaderLine(vc);
    // Each case sets all five inputs, since the same instance is reused and a left-over count
    // would change the type. The header does not depend on them and is built once.
    for (const auto &c : cases) {
        vc->is_lsq = c.is_lsq;
        vc->is_lp = c.is_lp;
        vc->num_bin_vars = c.bins;
        vc->num_int_vars = c.ints;
        vc->s.final_feasible = c.final_feasible;
        auto m = byColumn(header, csvSolveRow(vc, 0, 0.0, 0, 0, 0, 0));
        EXPECT_EQ(m["pb_type"], c.type);
        EXPECT_EQ(m["slv_feas"], c.feas) << c.type;
        EXPECT_EQ(m["minimize"], "1");
        EXPECT_EQ(m["pb_bin"], std::to_string(c.bins));
        EXPECT_EQ(m["pb_int"], std::to_string(c.ints));
    }
}

TEST_F(CsvReportTest, DensitiesStayFiniteWithoutEntries)
{
    struct Case {
        int n, m;
    };
    const std::string header = csvHeaderLine(vc);
    // Three of the four shapes have n * m = 0, where a plain division by the full size would give
    // nan. The exact text "0.00000" rules that out.
    for (const Case c : {Case{5, 3}, Case{0, 3}, Case{5, 0}, Case{0, 0}}) {
        vc->num_vars = c.n;
        vc->num_cons = c.m;
        auto m = byColumn(header, csvSolveRow(vc, 0, 0.0, 0, 0, 0, 0));
        EXPECT_EQ(m["pb_densJ"], "0.00000") << c.n << "x" << c.m;
        EXPECT_EQ(m["pb_densH"], "0.00000") << c.n << "x" << c.m;
    }
}

TEST_F(CsvReportTest, SolvesAppendOrReplaceTheFileUnderOutdir)
{
    setOutdir();
    vc->opt.out_csvinfo = 1;
    const std::string path = dir.path() + "/vorano_solve.csv";
    for (int append : {1, 0}) {
        // Removes the report of the previous pass, so that the line count covers this pass alone.
        // On the first pass there is nothing to remove, which remove reports without throwing.
        std::filesystem::remove(path);
        vc->opt.outappend = append;
        reportOneSolve(vc, 0);
        reportOneSolve(vc, -200);
        EXPECT_EQ(vc->csv_file, nullptr);
        const auto ls = lines(readFile(path));
        // Each solve writes a header and a row. Appending keeps both solves, 2 * 2 = 4 lines;
        // otherwise the second open empties the file and 2 lines remain.
        ASSERT_EQ(ls.size(), append ? 4u : 2u);
        // Headers sit at even positions with their row right after, so the step is 2.
        for (size_t i = 0; i < ls.size(); i += 2) {
            EXPECT_EQ(ls[i].rfind("vrn_version;", 0), 0u);
            EXPECT_EQ(fields(ls[i]).size(), fields(ls[i + 1]).size());
        }
        // lines() dropped the line feeds, and byColumn expects them, so they are put back. The
        // last line belongs to the second solve in both modes.
        auto last = byColumn(ls[ls.size() - 2] + "\n", ls.back() + "\n");
        EXPECT_EQ(last["slv_rc"], "-200");
    }
}

TEST_F(CsvReportTest, OpensOnlyWhenAskedAndOnlyOnce)
{
    setOutdir();
    openCSVfile(vc);  // out_csvinfo off
    EXPECT_EQ(vc->csv_file, nullptr);
    printCSVheader(vc);  // nothing open: nothing happens
    printCSVsolveInfo(vc, vc, 1, 0, 0, 0, 0, 0, 0);
    EXPECT_FALSE(std::filesystem::exists(dir.path() + "/vorano_solve.csv"));

    vc->opt.out_csvinfo = 1;
    vc->opt.out_csvname = vrn_strdup(vc, "mine.csv");
    openCSVfile(vc);
    FILE *first = vc->csv_file;
    ASSERT_NE(first, nullptr);
    // A second open must keep the current handle. Opening again would lose the first one and could
    // truncate what it had written.
    openCSVfile(vc);
    EXPECT_EQ(vc->csv_file, first);
    closeCSVfile(vc);
    closeCSVfile(vc);  // harmless
    EXPECT_TRUE(std::filesystem::exists(dir.path() + "/mine.csv"));

    // A debug name opened for appending starts with the separator.
    vrn_free_char(&vc->opt.out_csvname);
    vc->opt.out_csvname = vrn_strdup(vc, "vdbg_stats.csv");
    vc->opt.outappend = 1;
    reportOneSolve(vc, 0);
    const std::string text = readFile(dir.path() + "/vdbg_stats.csv");
    // Matching at position 0 shows that the separator is written by the open, ahead of the header.
    EXPECT_EQ(text.rfind("\n======================================================================\nvrn_version;", 0), 0u);
}

TEST_F(CsvReportTest, UnopenableReportIsReportedAndSkipped)
{
    vc->opt.outdir = vrn_strdup(vc, "/nonexistent_dir_for_vorano/");
    vc->opt.out_csvinfo = 1;
    CaptureStderr();
    openCSVfile(vc);
    EXPECT_EQ(GetCapturedStderr(), "Error opening /nonexistent_dir_for_vorano/vorano_solve.csv.\n");
    EXPECT_EQ(vc->csv_file, nullptr);
    // The failure is told twice through different channels: the path error on stderr, and this
    // notice through the instance's output callback.
    EXPECT_NE(out.all().find("*** Could not open 'vorano_solve.csv' for output.\n"), std::string::npos);
    // With csv_file null, these calls must do nothing, so a solve can run through its usual
    // sequence without a report.
    printCSVheader(vc);
    printCSVsolveInfo(vc, vc, 1, 0, 0, 0, 0, 0, 0);
    closeCSVfile(vc);
}

TEST_F(CsvReportTest, SubInstanceRowsGoToTheOwnersReport)
{
    setOutdir();
    vc->opt.out_csvinfo = 1;
    openCSVfile(vc);
    printCSVheader(vc);

    VR_context *child = VRN_new_puts_subproblem(&CapturedOutput::puts, &out, VRN_SUB_MULTISTART);
    ASSERT_NE(child, nullptr);
    child->num_vars = 9;
    // The row takes its data from the child, hence pb_n 9, but goes to the file of vc.
    printCSVsolveInfo(vc, child, 1, -400, 0, 0, 0, 0, 0);
    // The owner argument is now the child, whose csv_file is null, so no line is added and the
    // file ends with two lines.
    printCSVsolveInfo(child, child, 1, 0, 0, 0, 0, 0, 0);  // the child holds no report
    VRN_free(&child);
    closeCSVfile(vc);

    const auto ls = lines(readFile(dir.path() + "/vorano_solve.csv"));
    ASSERT_EQ(ls.size(), 2u);
    auto m = byColumn(ls[0] + "\n", ls[1] + "\n");
    EXPECT_EQ(m["pb_n"], "9");
    EXPECT_EQ(m["slv_rc"], "-400");
}

TEST_F(CsvReportTest, ParallelRunsNeverInterleaveRows)
{
    setOutdir();
    vc->opt.out_csvinfo = 1;
    openCSVfile(vc);
    printCSVheader(vc);
    // Six threads write 40 rows each through the one open report of vc. Every thread has an
    // instance of its own for the row data, so the owner and its file are what they share.
    constexpr int kThreads = 6;
    constexpr int kRows = 40;
    std::vector<VR_context *> runs(kThreads);
    for (int t = 0; t < kThreads; ++t) {
        runs[t] = VRN_new_puts_subproblem(nullptr, nullptr, VRN_SUB_MULTISTART);
        ASSERT_NE(runs[t], nullptr);
        runs[t]->opt.outlev = 0;  // no deprecation warnings on the screen
        // The variable count serves as a mark: run t writes pb_n = 100 + t, which lets the rows be
        // counted per run later.
        runs[t]->num_vars = 100 + t;
    }
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
        threads.emplace_back([&, t] {
            for (int r = 0; r < kRows; ++r) printCSVsolveInfo(vc, runs[t], 1, -r, 0, 0, 0, 0, 0);
        });
    // All threads must finish before the instances are freed and the report is closed, since both
    // are in use until then.
    for (auto &th : threads) th.join();
    // VRN_free receives the address of the loop's copy, so the entries in runs are stale
    // afterwards and must not be used.
    for (auto *r : runs) VRN_free(&r);
    closeCSVfile(vc);

    const auto ls = lines(readFile(dir.path() + "/vorano_solve.csv"));
    // One header and 6 * 40 rows make 241 lines. A row broken in two or merged with another would
    // change the count or, in byColumn, the number of fields.
    ASSERT_EQ(ls.size(), 1u + kThreads * kRows);
    std::map<std::string, int> perRun;
    for (size_t i = 1; i < ls.size(); ++i) {
        auto m = byColumn(ls[0] + "\n", ls[i] + "\n");
        EXPECT_EQ(m["vrn_version"], "14.1.0");
        ++perRun[m["pb_n"]];
    }
    for (int t = 0; t < kThreads; ++t) EXPECT_EQ(perRun[std::to_string(100 + t)], kRows);
}

// The summary a fresh instance holds says "not available" everywhere, and
// the readers turn that into the values a solve without those parts reports:
// the option's own value for resolved words, no solver problem, no
// presolve error. Values a part fills are reported as filled.
TEST_F(InstanceTest, SummaryReadersHonourNotAvailableAndFilledValues)
{
    vc->opt.bar_penaltyrule = 2;
    EXPECT_EQ(vrnResolvedOr(vc->summary.bar_penaltyrule_used, vc->opt.bar_penaltyrule), 2);
    // The struct is a copy, so the later checks call vrnProblemInfo again to see the changed
    // summary.
    const VrnProblemInfo fresh = vrnProblemInfo(vc);
    EXPECT_EQ(fresh.pre_obj_type, -1);
    EXPECT_EQ(fresh.obj_scale, 1.0);
    EXPECT_EQ(fresh.is_qp, 0);
    EXPECT_EQ(vrnSolverProblem(vc).num_vars, 0);
    // The odd starting values show that the function writes all four outputs even when it reports
    // no error.
    int component = 7, index = 7, error = 7;
    double viol = 7.0;
    EXPECT_EQ(VR_get_presolve_error(vc, &component, &index, &error, &viol), 0);
    EXPECT_EQ(component, 0);
    EXPECT_EQ(index, -1);
    EXPECT_EQ(error, 0);
    EXPECT_EQ(viol, 0.0);

    vc->summary.bar_penaltyrule_used = 3;
    vc->summary.is_qp = 1;
    // This value of the solver's problem comes back as pre_obj_type, which was -1 while nothing
    // had been filled in.
    vc->summary.solver.obj_type = 2;
    // With the flag set, the return value changes from 0 to 1 and the stored kind, index, code and
    // violation are passed out as component, index, error and viol.
    vc->summary.presolve_error_present = 1;
    vc->summary.presolve_error_kind = 1;
    vc->summary.presolve_error_index = 4;
    vc->summary.presolve_error_code = VR_RC_INFEAS_CON_BOUNDS;
    vc->summary.presolve_error_viol = 0.5;
    EXPECT_EQ(vrnResolvedOr(vc->summary.bar_penaltyrule_used, vc->opt.bar_penaltyrule), 3);
    EXPECT_EQ(vrnProblemInfo(vc).is_qp, 1);
    EXPECT_EQ(vrnProblemInfo(vc).pre_obj_type, 2);
    EXPECT_EQ(VR_get_presolve_error(vc, &component, &index, &error, &viol), 1);
    EXPECT_EQ(component, 1);
    EXPECT_EQ(index, 4);
    EXPECT_EQ(error, VR_RC_INFEAS_CON_BOUNDS);
    EXPECT_EQ(viol, 0.5);
}
