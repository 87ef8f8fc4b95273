/*
 * Checks how a tuner options file becomes a table of options with the values to try, and that
 * reading it leaves the instance's own settings and log as they were. The fixture's load() writes
 * the text to a file, clears the collected messages and runs the reader; entriesOf() then copies
 * the table out of the instance for comparison. Return codes, messages, value lists and
 * combination counts are compared exactly. Further tests cover overflow of the combination count,
 * files that cannot be opened, and allocation failures during the read.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "core/options_tuner.h"
#include "core/params.h"
#include "core_fixture.h"
#include "common/temp_dir.h"

namespace {

// Replaces any earlier contents. The stream closes on return, so the text is complete on disk
// before a reader opens the file.
void writeFile(const std::string &path, const std::string &text)
{
    std::ofstream f(path);
    f << text;
}

using vrtest::TempDir;

// A copy of one table row that stays valid after the next load. In the cases below, kind is 1 for
// options with whole-number values and 2 for float ones. The stride is the number of combinations
// formed by the rows before it.
struct Entry {
    std::string name;
    int64_t kind;
    int64_t stride;
    std::vector<double> values;
};

// Flattens the parallel arrays of the tuner state into rows. The state must exist, so a file has
// to be loaded first.
std::vector<Entry> entriesOf(const VR_context *vc)
{
    std::vector<Entry> r;
    const TunerState &t = *vc->tuner_state;
    for (int k = 0; k < t.num_options; ++k) {
        Entry e{t.names[k], t.kinds[k], t.strides[k], {}};
        for (int64_t v = 0; v < t.value_counts[k]; ++v) e.values.push_back(t.stats[k][v].value);
        r.push_back(e);
    }
    return r;
}

// Both ends are included, so range(1, 6) holds six values. They are doubles because the table
// stores whole-number options as doubles too.
std::vector<double> range(int lo, int hi)
{
    std::vector<double> v;
    for (int i = lo; i <= hi; ++i) v.push_back(i);
    return v;
}

// The tail of the error for a refused line; the expected text puts the option name in front of it.
const std::string kRefused = "', was not set correctly.\n       This option will be ignored if the optimization continues.\n";

class TunerFile : public InstanceTest {
protected:
    int load(const std::string &text)
    {
        const std::string path = dir.file("tuner.txt");
        writeFile(path, text);
        // Clearing right before the call leaves out holding the messages of this read alone.
        out.messages.clear();
        return VR_load_tuner_file(vc, path.c_str());
    }
    TempDir dir;
};

}  // namespace

TEST_F(TunerFile, TablesFromTheFile)
{
    struct Case {
        const char *text;
        int rc;
        std::string messages;
        std::vector<Entry> entries;
        int64_t combinations;
        int32_t largestCount;
        int32_t algorithmLast;
    };
    // Strides multiply up in table order: with 6, 2 and 3 values they are 1, 6 and 12, and the
    // total is 36. The algorithm option goes last wherever it stands in the file, so "algorithm 1
    // 3" before hessopt gets stride 6 and 12 combinations in total. A repeated algorithm line
    // replaces the earlier one, whereas a repeated hessopt line is reported and dropped. An
    // unknown name makes the result -521, yet the lines after it are still read.
    const Case cases[] = {
        {"hessopt\n", 0, "", {{"hessopt", 1, 1, range(1, 6)}}, 6, 6, 0},
        {"feastol\n", 0, "Vorano Tuner ignoring option 'feastol', which has no tuning value settings.\n", {}, 1, 0, 0},
        {"feastol 1e-6 1e-8\n", 0, "", {{"feastol", 2, 1, {1e-6, 1e-8}}}, 2, 2, 0},
        {"algorithm 1 3\nhessopt\n", 0, "",
         {{"hessopt", 1, 1, range(1, 6)}, {"algorithm", 1, 6, {1, 3}}}, 12, 6, 1},
        {"algorithm\n", 0, "", {{"algorithm", 1, 1, range(1, 4)}}, 4, 0, 1},
        {"algorithm 1\nalgorithm 2 3\n", 0, "", {{"algorithm", 1, 1, {2, 3}}}, 2, 0, 1},
        {"algorithm 1 2 3 4 5 1 2\n", 0, "Vorano Tuner using only the first 5 values of option 'algorithm'.\n",
         {{"algorithm", 1, 1, {1, 2, 3, 4, 5}}}, 5, 0, 1},
        {"maxit 5\n", 0, "Vorano Tuner ignoring option 'maxit', which is not a valid tuning option.\n", {}, 1, 0, 0},
        {"hessopt 1 2\nHESSOPT 3\n", 0,
         "Tuning option 'HESSOPT' has been set multiple times in the Tuner options file.\n"
         "Only the first setting will be used.\n",
         {{"hessopt", 1, 1, {1, 2}}}, 2, 2, 0},
        {"lmsize\n", 0, "Vorano Tuner ignoring option 'lmsize', which is only valid for the LBFGS Hessian option.\n",
         {}, 1, 0, 0},
        {"bogus 1\nhessopt 2\n", -521,
         "VR_load_param_file found unknown token 'bogus', line 1\nERROR: Vorano option 'bogus" + kRefused,
         {{"hessopt", 1, 1, {2}}}, 1, 1, 0},
        // Only the first value is checked against the option's items.
        {"hessopt 9 1\n", -521,
         "VRN_load_tuner_file detects syntax error for 'hessopt', line 1: 9 is not a valid value\n"
         "ERROR: Vorano option 'hessopt" + kRefused,
         {}, 1, 0, 0},
        {"hessopt 1 9\n", 0, "", {{"hessopt", 1, 1, {1, 9}}}, 2, 2, 0},
        {"hessopt bfgs exact\n", 0, "", {{"hessopt", 1, 1, {0, 0}}}, 2, 2, 0},
        {"outname other.log\n", 0, "Character type option 'outname' defined in Tuner options file will be ignored.\n",
         {}, 1, 0, 0},
        {"# comment\nbar_murule # default range\nmip_rootalg 2 3\nopttol 1e-3 1e-4 1e-5\n", 0, "",
         {{"bar_murule", 1, 1, range(1, 6)}, {"mip_rootalg", 1, 6, {2, 3}}, {"opttol", 2, 12, {1e-3, 1e-4, 1e-5}}},
         36, 6, 0},
    };
    // The cases share one instance, so each load must also replace the table left by the case
    // before it.
    for (const Case &c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(load(c.text), c.rc);
        EXPECT_EQ(out.all(), c.messages);
        const std::vector<Entry> got = entriesOf(vc);
        // Stops on a size mismatch, since the loop below indexes both lists by the same k.
        ASSERT_EQ(got.size(), c.entries.size());
        for (size_t k = 0; k < got.size(); ++k) {
            EXPECT_EQ(got[k].name, c.entries[k].name);
            EXPECT_EQ(got[k].kind, c.entries[k].kind);
            EXPECT_EQ(got[k].stride, c.entries[k].stride);
            EXPECT_EQ(got[k].values, c.entries[k].values);
        }
        // The product of the value counts, which is 1 for an empty table.
        EXPECT_EQ(vc->tuner_state->param_l1, c.combinations);
        // The algorithm row is left out of this maximum: "algorithm" alone gives 0, and together
        // with hessopt the result is the 6 of hessopt.
        EXPECT_EQ(vc->tuner_state->param_i1, c.largestCount);
        EXPECT_EQ(vc->tuner_state->param_i2, c.algorithmLast);
        // The flag is set even for the cases that return -521.
        EXPECT_EQ(vc->tuner_file_loaded, 1);
    }
}

TEST_F(TunerFile, LmsizeWithLbfgsTriesOneToHundred)
{
    // With this Hessian setting lmsize is accepted and, having no values of its own in the file,
    // gets the full default range. Under the default setting the same line is ignored, as the
    // table above shows.
    vc->opt.hessopt = 6;
    EXPECT_EQ(load("lmsize\n"), 0);
    const std::vector<Entry> got = entriesOf(vc);
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0].values, range(1, 100));
    EXPECT_EQ(vc->tuner_state->param_i1, 100);
}

TEST_F(TunerFile, ValidTunerOptionCodes)
{
    int lo = 0, hi = 0;
    // The result 1 means that the option can be tuned but has no default range, so both bounds
    // come back as -1 and the file has to list values. The result 2 comes with a default range,
    // and 0 means not tunable.
    EXPECT_EQ(isValidTunerOption(vc, "feastol", &lo, &hi), 1);
    EXPECT_EQ(lo, -1);
    EXPECT_EQ(hi, -1);
    EXPECT_EQ(isValidTunerOption(vc, "PAR_NUMTHREADS", &lo, &hi), 1);
    EXPECT_EQ(isValidTunerOption(vc, "linsolver", &lo, &hi), 2);
    EXPECT_EQ(lo, 2);
    EXPECT_EQ(hi, 8);
    // The check does not look at the Hessian setting, which the reader applies later: lmsize gets
    // 2 here although this instance does not use LBFGS.
    EXPECT_EQ(isValidTunerOption(vc, "lmsize", &lo, &hi), 2);
    EXPECT_EQ(hi, 100);
    EXPECT_EQ(isValidTunerOption(vc, "maxit", &lo, &hi), 0);
    EXPECT_EQ(isValidTunerOption(vc, "threads", &lo, &hi), 0);
}

TEST_F(TunerFile, ReadingLeavesEveryOptionAsItWas)
{
    const std::string outdir = dir.path() + "/";
    ASSERT_EQ(VR_set_char_param(vc, VR_PARAM_OUTDIR, outdir.c_str()), 0);
    ASSERT_EQ(VR_set_char_param(vc, VR_PARAM_OUTNAME, "run.log"), 0);
    ASSERT_EQ(VR_set_int_param(vc, VR_PARAM_MAXIT, 40), 0);
    // The texts by value: the reader may give the instance fresh copies.
    VrnParams before = vc->opt;
    // Two lists are needed because an unset option and one set to empty text would both leave an
    // empty string in texts.
    std::vector<std::string> texts(getNbParamSpecs());
    std::vector<bool> unset(getNbParamSpecs());
    for (int i = 0; i < getNbParamSpecs(); ++i) {
        const ParamSpec &p = getVoranoParamSpecifications()[i];
        if (p.type != VRN_PT_STR) continue;
        const char *x = *getStrParamPtr(&vc->opt, &p);
        unset[i] = x == nullptr;
        if (x) texts[i] = x;
    }
    // Set to 1 beforehand so that a read which reset it on the BLAS lines of the file would be
    // noticed.
    vc->blas_loaded = 1;
    EXPECT_EQ(load("outdir /nonexistent/dir\noutname other.log\ncplexlibname x.so\nmaxit 7\nfeastol 1e-2\n"
                   "hessopt 2\nblasoption 2\nblasoptionlib y.so\ntuner_optionsfile other.txt\nalgorithm 1 2\n"),
              0);
    // The reader changed nothing: no directory check ran (it would warn
    // about the missing directory), and the texts are the ones held before.
    EXPECT_EQ(out.all().find("Could not find outdir"), std::string::npos);
    const ParamSpec *t = getVoranoParamSpecifications();
    for (int i = 0; i < getNbParamSpecs(); ++i) {
        const ParamSpec &p = t[i];
        SCOPED_TRACE(p.name);
        if (p.type == VRN_PT_STR) {
            const char *y = *getStrParamPtr(&vc->opt, &p);
            if (p.id == VR_PARAM_TUNER_OPTIONSFILE) {
                // The file itself names other.txt for this option, and that must not take effect
                // either.
                EXPECT_EQ(std::string(y), dir.file("tuner.txt"));  // set to the file read, as it was unset
                continue;
            }
            EXPECT_EQ(unset[i], y == nullptr);
            if (y) {
                EXPECT_EQ(texts[i], y);
            }
        } else {
            // Numeric options are compared as raw bytes at the same offset in both blocks, with
            // the width given by the type.
            const size_t n = p.type == VRN_PT_DBL ? sizeof(double) : sizeof(int32_t);
            EXPECT_EQ(std::memcmp(reinterpret_cast<char *>(&before) + p.offset,
                                  reinterpret_cast<char *>(&vc->opt) + p.offset, n),
                      0);
        }
    }
    EXPECT_STREQ(vc->opt.outdir, outdir.c_str());
    EXPECT_EQ(vc->blas_loaded, 1);
    // The other six lines add no row: five are character options and maxit is not a tuning option.
    EXPECT_EQ(vc->tuner_state->num_options, 4);  // feastol, hessopt, blasoption, then algorithm
}

TEST(TunerFileLog, ReadingDoesNotReopenTheLog)
{
    TempDir dir;
    VR_context *vc = VRN_new();
    ASSERT_NE(vc, nullptr);
    const std::string outdir = dir.path() + "/";
    ASSERT_EQ(VR_set_char_param(vc, VR_PARAM_OUTDIR, outdir.c_str()), 0);
    ASSERT_EQ(VR_set_int_param(vc, VR_PARAM_OUTMODE, 1), 0);  // opens vorano.log there
    // Kept to compare later: a log that was closed and reopened would normally show up as a
    // different pointer, and the check for other.log below covers a switch to the new name.
    FILE *log = vc->log_file;
    ASSERT_NE(log, nullptr);
    const std::string tuner = dir.file("tuner.txt");
    writeFile(tuner, "outname other.log\noutlev 5\nhessopt\n");
    EXPECT_EQ(VR_load_tuner_file(vc, tuner.c_str()), 0);
    EXPECT_EQ(vc->log_file, log);
    struct stat st;
    // A nonzero result means that the file does not exist, so the outname line created nothing.
    EXPECT_NE(stat(dir.file("other.log").c_str(), &st), 0);
    EXPECT_EQ(vc->opt.outmode, 1);
    EXPECT_EQ(vc->opt.outname, nullptr);
    VRN_free(&vc);
}

TEST_F(TunerFile, CombinationCountThatWouldOverflowIsRefused)
{
    // Nine values for each of twenty options: 9^20 does not fit in 64 bits.
    const char *names[] = {"findiff_relstepsize", "bar_initshifttol", "bar_feasmodetol", "bar_initmu", "delta",
                           "feastol", "feastol_abs", "linsolver_inexacttol", "cg_stoptol", "objrange",
                           "bndrange", "opttol", "opttol_abs", "linsolver_pivottol", "presolve_tol",
                           "xtol", "mip_cutfactor", "mip_cutoff", "mip_integer_tol", "bar_maxmu"};
    std::string text;
    for (const char *n : names) text += std::string(n) + " 1e-3 2e-3 3e-3 4e-3 5e-3 6e-3 7e-3 8e-3 9e-3\n";
    // 9^19 is about 1.35e18 and still fits below the limit of about 9.22e18, while 9^20 is about
    // 1.22e19 and does not. The twentieth option is therefore the one refused, and 19 stay in the
    // table.
    EXPECT_EQ(load(text), -525);
    EXPECT_EQ(out.all(),
              "ERROR: The number of tuner option combinations exceeds LONG_MAX=9223372036854775807.\n"
              "       Please decrease the number of options for tuning.\n");
    EXPECT_EQ(vc->tuner_state->num_options, 19);
    EXPECT_LE(vc->tuner_state->param_l1, 0);  // never a wrapped positive count
    // Through the option setter the reader's result comes back unchanged.
    EXPECT_EQ(VR_set_char_param(vc, VR_PARAM_TUNER_OPTIONSFILE, dir.file("tuner.txt").c_str()), -525);
}

TEST_F(TunerFile, SettersOfTheTunerFileOptionReadTheFile)
{
    const std::string path = dir.file("t.txt");
    writeFile(path, "hessopt 1 2\n");
    // The name is matched regardless of case, and setting the option reads the file at once,
    // without waiting for a solve.
    EXPECT_EQ(VR_set_char_param_by_name(vc, "TUNER_OPTIONSFILE", path.c_str()), 0);
    EXPECT_EQ(vc->tuner_state->num_options, 1);
    EXPECT_STREQ(vc->opt.tuner_optionsfile, path.c_str());
    writeFile(path, "hessopt 1 2\nalgorithm\n");
    // The argument is the instance's own stored string, so the setter has to cope with a value
    // that is the very text it replaces. The second row shows that the file was read again.
    EXPECT_EQ(VR_set_char_param(vc, VR_PARAM_TUNER_OPTIONSFILE, vc->opt.tuner_optionsfile), 0);
    EXPECT_EQ(vc->tuner_state->num_options, 2);
    EXPECT_EQ(VR_set_char_param(vc, VR_PARAM_TUNER_OPTIONSFILE, "/nonexistent/t.txt"), -505);
    // A null path is reported with the same code as a file that cannot be opened.
    EXPECT_EQ(VR_load_tuner_file(vc, nullptr), -505);
}

TEST_F(TunerFile, UnopenableFileLeavesTheTableAlone)
{
    ASSERT_EQ(load("hessopt\n"), 0);
    EXPECT_EQ(VR_load_tuner_file(vc, "/nonexistent/t.txt"), -505);
    EXPECT_EQ(out.all(), "WARNING: Vorano could not open file '/nonexistent/t.txt' for input.\n");
    // The table from the first load survives, with its one option and six combinations, so the
    // file must be opened before the old table is cleared.
    EXPECT_EQ(vc->tuner_state->num_options, 1);
    EXPECT_EQ(vc->tuner_state->param_l1, 6);
}

TEST_F(TunerFile, AllocationFailureWhileReadingRestoresTheOptions)
{
    ASSERT_EQ(VR_set_char_param(vc, VR_PARAM_OUTNAME, "run.log"), 0);
    const std::string path = dir.file("t.txt");
    writeFile(path, "maxit 5\ncplexlibname x.so\nhessopt\n");
    // Let the snapshot's copies succeed, then fail the string store of the read.
    int failed = 0;
    // Moving the point of failure step by step reaches different allocations of the read, without
    // tying the test to how many there are.
    for (int k = 1; k <= 12; ++k) {
        vrnTestFailAllocAfter(k);
        const int rc = VR_load_tuner_file(vc, path.c_str());
        // Switched off before the checks, so that they and the next round can allocate normally.
        vrnTestFailAllocAfter(0);
        if (rc == -503) ++failed;
        // The file sets maxit and cplexlibname, so values from it would show here if a failed read
        // returned without restoring the options.
        EXPECT_EQ(vc->opt.maxit, 0);
        EXPECT_EQ(vc->opt.cplexlibname, nullptr);
        ASSERT_NE(vc->opt.outname, nullptr);
        EXPECT_STREQ(vc->opt.outname, "run.log");
    }
    // Guards against a sweep that hits no allocation at all, in which case the checks above would
    // pass without testing a failure.
    EXPECT_GT(failed, 0);
}
