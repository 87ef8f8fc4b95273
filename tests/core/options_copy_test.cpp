/*
 * Checks how option values travel from a parent context to a child, into a snapshot and back, and
 * to their defaults. The copy walks fixed lists of option ids, skips a value that equals the
 * parent's default and hands the rest to the child's setters, so the setters' side effects and
 * refusals apply to the child. Text values are duplicated at each step, so every block owns its
 * strings and can be freed alone. Several tests make a chosen allocation fail to show what state
 * is left behind.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "core/guard.h"
#include "core/options_copy.h"
#include "core/params.h"
#include "core_fixture.h"
#include "common/temp_dir.h"

namespace {

using vrtest::TempDir;

// An id without a specification becomes "?" rather than a null dereference, and the list test then
// reports it.
std::vector<std::string> listNames(int which)
{
    int n = 0;
    const int *ids = getOptionCopyList(which, &n);
    std::vector<std::string> names;
    for (int i = 0; i < n; ++i) {
        const ParamSpec *p = getParamSpecsFromAPIId(nullptr, ids[i]);
        names.push_back(p ? p->name : "?");
    }
    return names;
}

// A name that is not in the list gets the position v.size(), after every real one.
size_t positionOf(const std::vector<std::string> &v, const std::string &name)
{
    for (size_t i = 0; i < v.size(); ++i)
        if (v[i] == name) return i;
    return v.size();
}

// A parent with captured output and a child node-relaxation sub-instance.
class OptionCopy : public InstanceTest {
protected:
    void SetUp() override
    {
        InstanceTest::SetUp();
        child = VRN_new_puts_subproblem(&CapturedOutput::puts, &childOut, 1);
        ASSERT_NE(child, nullptr);
        // A shallow byte copy, text pointers included. It serves for comparison only and owns
        // nothing, so nothing is ever freed through it.
        std::memcpy(&childDefaults, &child->opt, sizeof childDefaults);
    }
    void TearDown() override
    {
        if (child) VRN_free(&child);
        InstanceTest::TearDown();
    }
    VR_context *child = nullptr;
    CapturedOutput childOut;
    VrnParams childDefaults;
};

}  // namespace

// Pins down which options are copied and in what order. The three lists hold 149 + 51 + 7 = 207
// options, and the nine named below bring that to the full 216, so a new option fails this test
// until it is given a list or counted as never copied.
TEST(OptionCopyLists, CountsOrderAndExclusions)
{
    const std::vector<std::string> general = listNames(0), mip = listNames(1), parallel = listNames(2);
    EXPECT_EQ(general.size(), 149u);
    EXPECT_EQ(mip.size(), 51u);
    EXPECT_EQ(parallel.size(), 7u);
    std::set<std::string> all;
    for (const auto *l : {&general, &mip, &parallel})
        for (const std::string &n : *l) {
            EXPECT_NE(n, "?");
            // insert reports false for a name already present, so this also proves that no option
            // is in two lists or twice in one.
            EXPECT_TRUE(all.insert(n).second) << n;
        }
    EXPECT_EQ(general.front(), "algorithm");
    EXPECT_EQ(general.back(), "bar_globalize");
    EXPECT_EQ(mip.front(), "mip_method");
    EXPECT_EQ(mip.back(), "mip_opt_gap_rel");
    EXPECT_EQ(parallel, (std::vector<std::string>{"concurrent_evals", "numthreads", "blas_numthreads",
                                                  "linsolver_numthreads", "conic_numthreads", "ms_numthreads",
                                                  "mip_numthreads"}));
    // The output place comes before the options that open the log.
    EXPECT_LT(positionOf(general, "outdir"), positionOf(general, "outlev"));
    EXPECT_LT(positionOf(general, "outname"), positionOf(general, "outlev"));
    EXPECT_LT(positionOf(general, "outlev"), positionOf(general, "outmode"));
    for (const char *never : {"hessopt", "ma_outsub", "tuner_optionsfile", "presolveop_substitution_fillin",
                              "ms_terminaterule_tol", "mip_heuristic", "mip_skipfactor", "mip_maxsepcons",
                              "mip_cutting_plane_reltol"})
        EXPECT_EQ(all.count(never), 0u) << never;
    // 216 options: the three lists, the nine never copied.
    EXPECT_EQ(all.size() + 9, 216u);
}

// The child's own defaults differ from the parent's, for instance in feastol_abs. They survive
// because the parent has nothing to pass on.
TEST_F(OptionCopy, DefaultParentCopiesNothing)
{
    copyNondefaultOptions(vc, child);
    copyNondefaultParallelOptions(vc, child);
    EXPECT_EQ(std::memcmp(&childDefaults, &child->opt, sizeof childDefaults), 0);
    EXPECT_EQ(childOut.all(), "");
}

TEST_F(OptionCopy, OnlyValuesThatDifferFromTheParentsDefaultAreCopied)
{
    struct Case {
        const char *what;
        double parentValue;
        bool copied;
    };
    // feastol_abs: the parent's default (top level 1e-3) decides, not the
    // child's (1e-6).
    const Case cases[] = {
        {"feastol_abs at the parent's default", 1e-3, false},
        {"feastol_abs at the child's default", 1e-6, true},
        {"feastol_abs elsewhere", 5e-4, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // 42 is neither context's default, so a skipped copy can be told from one that wrote a
        // default.
        child->opt.feastol_abs = 42;
        vc->opt.feastol_abs = c.parentValue;
        copyNondefaultOptions(vc, child);
        EXPECT_EQ(child->opt.feastol_abs, c.copied ? c.parentValue : 42);
    }
    // Within one relative machine epsilon a float counts as unchanged.
    vc->opt.opttol = std::nextafter(1e-6, 1.0);
    // The next double above 1e-6 is about 2.1e-16 away in relative terms, just under the machine
    // epsilon of 2.2e-16, so it is not copied.
    copyNondefaultOptions(vc, child);
    EXPECT_EQ(child->opt.opttol, 1e-6);
    // A relative change of 1e-15 is more than four epsilons and therefore counts as a real
    // setting.
    vc->opt.opttol = 1e-6 * (1 + 1e-15);
    copyNondefaultOptions(vc, child);
    EXPECT_EQ(child->opt.opttol, vc->opt.opttol);
}

TEST_F(OptionCopy, ListedOptionsReachTheChildAndOthersDoNot)
{
    ASSERT_EQ(VR_set_int_param(vc, VR_PARAM_MAXIT, 77), 0);
    ASSERT_EQ(VR_set_int_param(vc, VR_PARAM_ALGORITHM, 3), 0);
    ASSERT_EQ(VR_set_char_param(vc, VR_PARAM_CPLEXLIB, "libcplex.so"), 0);
    ASSERT_EQ(VR_set_int_param(vc, VR_PARAM_MIP_METHOD, 2), 0);
    ASSERT_EQ(VR_set_int_param(vc, VR_PARAM_NUMTHREADS, 4), 0);
    ASSERT_EQ(VR_set_int_param(vc, VR_PARAM_MA_OUTSUB, 1), 0);
    ASSERT_EQ(VR_set_int_param(vc, VR_PARAM_MIP_SKIPFACTOR, 3), 0);
    ASSERT_EQ(VR_set_double_param(vc, VR_PARAM_MS_TERMINATERULE_TOL, 0.5), 0);
    // Setting this option reads the named file at once, so a path that does not exist returns the
    // cannot-open code.
    ASSERT_EQ(VR_set_char_param(vc, VR_PARAM_TUNER_OPTIONSFILE, "/nonexistent/t.txt"), -505);
    // This call covers the general and the mixed-integer list. The thread counts stay behind until
    // the parallel copy is asked for separately.
    copyNondefaultOptions(vc, child);
    EXPECT_EQ(child->opt.maxit, 77);
    EXPECT_EQ(child->opt.algorithm, 3);
    EXPECT_STREQ(child->opt.cplexlibname, "libcplex.so");
    EXPECT_NE(child->opt.cplexlibname, vc->opt.cplexlibname);  // the child's own copy
    EXPECT_EQ(child->opt.mip_method, 2);
    EXPECT_EQ(child->opt.numthreads, childDefaults.numthreads);
    EXPECT_EQ(child->opt.ma_outsub, childDefaults.ma_outsub);
    EXPECT_EQ(child->opt.mip_skipfactor, childDefaults.mip_skipfactor);
    EXPECT_EQ(child->opt.ms_terminaterule_tol, childDefaults.ms_terminaterule_tol);
    EXPECT_EQ(child->opt.tuner_optionsfile, nullptr);
    copyNondefaultParallelOptions(vc, child);
    EXPECT_EQ(child->opt.numthreads, 4);

    // The mixed-integer copy alone.
    VR_context *qp = VRN_new_puts_subproblem(&CapturedOutput::puts, &childOut, 5);
    copyNondefaultMipOptions(vc, qp);
    EXPECT_EQ(qp->opt.mip_method, 2);
    // maxit is 77 in the parent but belongs to the general list, so the mixed-integer copy leaves
    // it at 0.
    EXPECT_EQ(qp->opt.maxit, 0);
    VRN_free(&qp);
}

TEST_F(OptionCopy, OutOfMemoryWhileCopyingATextStopsTheCopyWithItsCode)
{
    // Allocated with the library's own function because the context frees its texts itself.
    vc->opt.outname = vrn_strdup(vc, "parent.log");
    vc->opt.maxit = 17;
    vrnTestFailAllocAfter(1);  // the child's copy of the text
    EXPECT_EQ(copyNondefaultOptions(vc, child), -503);
    // Zero switches the forced failure off; without this line later allocations would still be
    // subject to it.
    vrnTestFailAllocAfter(0);
    EXPECT_EQ(child->opt.outname, nullptr);
    // Without the failure the same copy goes through.
    EXPECT_EQ(copyNondefaultOptions(vc, child), 0);
    EXPECT_STREQ(child->opt.outname, "parent.log");
    EXPECT_EQ(child->opt.maxit, 17);
}

TEST_F(OptionCopy, TheChildInheritsTheResolvedHessianNotTheSetting)
{
    ASSERT_EQ(VR_set_int_param(vc, VR_PARAM_HESSOPT, 2), 0);
    copyNondefaultOptions(vc, child);
    EXPECT_EQ(child->opt.hessopt, 0);  // nothing resolved yet
    vc->hessopt_used = 1;               // a solve resolved auto to exact
    // hessopt is in none of the lists. The child's option is filled from the parent's hessopt_used
    // once that is nonzero, so it receives 1 and never the 2 that was set.
    copyNondefaultOptions(vc, child);
    EXPECT_EQ(child->opt.hessopt, 1);
}

TEST_F(OptionCopy, ADestinationBeingSolvedRefusesEachIntegerOption)
{
    ASSERT_EQ(VR_set_int_param(vc, VR_PARAM_MAXIT, 77), 0);
    ASSERT_EQ(VR_set_int_param(vc, VR_PARAM_ALGORITHM, 3), 0);
    ASSERT_EQ(VR_set_int_param(vc, VR_PARAM_MIP_METHOD, 2), 0);
    // Set by hand to imitate a running solve; the child's setters then refuse every change.
    child->solve_called = 1;
    copyNondefaultOptions(vc, child);
    const std::string w = "WARNING: Cannot call VR_set_int_param while solving.\n";
    // Three warnings for three options: a refusal does not end the copy, which goes on through
    // both lists.
    EXPECT_EQ(childOut.all(), w + w + w);
    EXPECT_EQ(std::memcmp(&childDefaults, &child->opt, sizeof childDefaults), 0);
}

TEST(OptionCopyLog, TheChildsLogOpensInTheInheritedPlace)
{
    TempDir dir;
    CapturedOutput parentOut;
    int32_t rc = 0;
    VR_context *parent = vrn_new_basic(&CapturedOutput::puts, &parentOut, nullptr, &rc);
    const std::string outdir = dir.path() + "/";
    ASSERT_EQ(VR_set_char_param(parent, VR_PARAM_OUTDIR, outdir.c_str()), 0);
    ASSERT_EQ(VR_set_char_param(parent, VR_PARAM_OUTNAME, "child.log"), 0);
    ASSERT_EQ(VR_set_int_param(parent, VR_PARAM_OUTMODE, 1), 0);
    VR_context *child = VRN_new_puts_subproblem(nullptr, nullptr, 1);  // writes by outmode
    copyNondefaultOptions(parent, child);
    // The log opens during the copy, when the output level or mode is set, so the directory and
    // name must have arrived before that. Otherwise the file would appear in the wrong place.
    EXPECT_NE(child->log_file, nullptr);
    struct stat st;
    EXPECT_EQ(stat(dir.file("child.log").c_str(), &st), 0);
    VRN_free(&child);
    VRN_free(&parent);
}

// ---- Snapshots ----

TEST_F(InstanceTest, SnapshotOwnsItsTextsAndRestoresTheBlock)
{
    ASSERT_EQ(VR_set_char_param(vc, VR_PARAM_OUTNAME, "run.log"), 0);
    ASSERT_EQ(VR_set_int_param(vc, VR_PARAM_MAXIT, 9), 0);
    ASSERT_EQ(VR_set_double_param(vc, VR_PARAM_OPTTOL, 1e-9), 0);
    VrnParams stored{};
    // storeOptions and copyOptions take the address of a pointer; here it points at a block on the
    // stack, so the texts alone need freeing.
    VrnParams *p = &stored;
    storeOptions(vc, &p);
    EXPECT_NE(stored.outname, vc->opt.outname);
    // Reset frees the instance's texts; the snapshot keeps its own.
    VRN_reset_params_to_defaults(vc);
    ASSERT_EQ(VR_set_char_param(vc, VR_PARAM_CPLEXLIB, "libcplex.so"), 0);
    // Restoring covers the whole block: the library name set after the snapshot disappears, and
    // outname is duplicated once more so that instance and snapshot stay independent.
    copyOptions(vc, &p);
    EXPECT_STREQ(vc->opt.outname, "run.log");
    EXPECT_NE(vc->opt.outname, stored.outname);
    EXPECT_EQ(vc->opt.cplexlibname, nullptr);
    EXPECT_EQ(vc->opt.maxit, 9);
    EXPECT_EQ(vc->opt.opttol, 1e-9);
    // Frees the snapshot's strings and nulls them without touching the instance's copies.
    freeStoredOptions(&stored);
    EXPECT_EQ(stored.outname, nullptr);
    EXPECT_STREQ(vc->opt.outname, "run.log");
}

TEST_F(InstanceTest, FailedRestoreLeavesTheInstanceAsItWas)
{
    ASSERT_EQ(VR_set_char_param(vc, VR_PARAM_OUTNAME, "run.log"), 0);
    ASSERT_EQ(VR_set_char_param(vc, VR_PARAM_CPLEXLIB, "libcplex.so"), 0);
    VrnParams stored{};
    VrnParams *p = &stored;
    storeOptions(vc, &p);
    ASSERT_EQ(VR_set_int_param(vc, VR_PARAM_MAXIT, 5), 0);
    // The snapshot holds two texts, so the failure strikes when one is already copied and the
    // other is not.
    vrnTestFailAllocAfter(2);  // the second text copy fails
    // The failure leaves copyOptions as a trapped error instead of a return value, and
    // vrnRunTrapped turns it into the code -503.
    const int rc = vrnRunTrapped(vc, [&] {
        copyOptions(vc, &p);
        return 0;
    });
    EXPECT_EQ(rc, -503);
    // Still 5 rather than the snapshot's value, so all the texts must be duplicated before the
    // first field of the instance is replaced.
    EXPECT_EQ(vc->opt.maxit, 5);
    EXPECT_STREQ(vc->opt.outname, "run.log");
    freeStoredOptions(&stored);
}

// One option of each kind that needs its own treatment: a text is dropped to null, an enum takes
// its default item, and feastol_abs takes the default for this kind of context.
TEST_F(InstanceTest, ResetOfOneOption)
{
    const ParamSpec *outname = getParamSpecsFromAPIId(nullptr, VR_PARAM_OUTNAME);
    const ParamSpec *alg = getParamSpecsFromAPIId(nullptr, VR_PARAM_ALGORITHM);
    const ParamSpec *fabs = getParamSpecsFromAPIId(nullptr, VR_PARAM_FEASTOLABS);
    ASSERT_EQ(VR_set_char_param(vc, VR_PARAM_OUTNAME, "run.log"), 0);
    vc->opt.algorithm = 4;
    vc->opt.feastol_abs = 7;
    resetParamToDefault(vc, &vc->opt, outname);
    resetParamToDefault(vc, &vc->opt, alg);
    resetParamToDefault(vc, &vc->opt, fabs);
    EXPECT_EQ(vc->opt.outname, nullptr);
    EXPECT_EQ(vc->opt.algorithm, 0);
    EXPECT_EQ(vc->opt.feastol_abs, 1e-3);
}
