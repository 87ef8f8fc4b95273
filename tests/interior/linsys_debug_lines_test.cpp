// The barrier systems' linear-solver lines in the summary debug file: each
// back end, driven into a failing or warning phase (an entry out of range for
// the MA27 and MA57 forms, a failure planted in the MUMPS layer under the
// outside back ends), writes the lines of its status in the wording of the
// system, and nothing at debug 0.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "common/temp_dir.h"
#include "factor/linsys.h"
#include "interior/augsys.h"
#include "interior/bare_work.h"
#include "interior/barrier_debug.h"
#include "mumps_seq/mumps_sym.h"
#include "vorano.h"

namespace {

enum Job { kAnalyse = 1, kFactor = 2, kSolve = 3 };

// A status the MUMPS layer has no meaning for: the stand-ins report it as
// their internal failure (PARDISO: -3 in an ordering, -5 elsewhere;
// MA97 and MA86: -15; MC68: -1).
constexpr int kOddStatus = -5;

// [[2, 1, 0], [1, -3, 1], [0, 1, 4]] by rows of its upper triangle,
// optionally with one more entry in row 3 at column 4, outside the matrix.
struct Stored {
    explicit Stored(bool outOfRange)
    {
        if (!outOfRange) return;
        rowStart[3] = 7;
        cols.push_back(4);
        rows.push_back(3);
        values.push_back(9.0);
    }
    VrnLinsysMatrix matrix()
    {
        VrnLinsysMatrix m;
        m.n = 3;
        m.numPrimal = 3;
        m.nnz = static_cast<int64_t>(cols.size());
        m.rowStart = rowStart.data();
        m.cols = cols.data();
        m.rows = rows.data();
        m.values = values.data();
        return m;
    }
    std::vector<int64_t> rowStart = {1, 3, 5, 6};
    std::vector<int32_t> cols = {1, 2, 2, 3, 3};
    std::vector<int32_t> rows = {1, 1, 2, 2, 3};
    std::vector<double> values = {2.0, 1.0, -3.0, 1.0, 4.0};
};

struct Case {
    const char *what;
    int32_t code;
    bool augmented;
    bool outOfRange;  // the MA27 and MA57 forms: the entry outside the matrix
    int job;          // the phase that meets the status
    int status;       // planted in the MUMPS layer (0: none)
    int count;        // calls it is planted for
    int rc;           // what the phase returns
    const char *lines;
};

const Case kCases[] = {
    {"MA27 form, KKT", VR_LINSOLVER_MA27, false, true, kAnalyse, 0, 0, VRN_LS_OK,
     "*** KKT analyze warning status 1 (barrierKKTfactor)\n"},
    {"MA27 form, AUG", VR_LINSOLVER_MA27, true, true, kAnalyse, 0, 0, VRN_LS_OK,
     "*** AUG analyze warning status 1 (factoraug)\n"},
    {"MA57 form, KKT", VR_LINSOLVER_MA57, false, true, kAnalyse, 0, 0, VRN_LS_OK,
     "MA57AD: KKT INFO[0]=1\n*** KKT analyze warning status 1 (barrierKKTfactor)\n"},
    {"MA57 form, AUG", VR_LINSOLVER_MA57, true, true, kAnalyse, 0, 0, VRN_LS_OK,
     "MA57AD: AUG INFO[0]=1\n*** AUG analyze warning status 1 (factoraug)\n"},
    // Both orderings fail: the second analysis is the one reported.
    {"PARDISO ordering, KKT", VR_LINSOLVER_MKLPARDISO, false, false, kAnalyse, kOddStatus, 2, VR_RC_LINEAR_SOLVER_ERR,
     "Error detected during PARDISO ordering (WA): -3\n"},
    {"PARDISO ordering, AUG", VR_LINSOLVER_MKLPARDISO, true, false, kAnalyse, kOddStatus, 2, VR_RC_LINEAR_SOLVER_ERR,
     "Error detected during PARDISO ordering: -3\n"},
    // A zero pivot comes back to the caller as a pivot failure.
    {"PARDISO factorization, KKT", VR_LINSOLVER_MKLPARDISO, false, false, kFactor, kMumpsSingular, 1, VRN_LS_OK,
     "Error detected during PARDISO factorization (WA): -4\n"},
    {"PARDISO factorization, AUG", VR_LINSOLVER_MKLPARDISO, true, false, kFactor, kMumpsSingular, 1, VRN_LS_OK,
     "Error detected during PARDISO factorization: -4\n"},
    {"PARDISO backsolve, KKT", VR_LINSOLVER_MKLPARDISO, false, false, kSolve, kOddStatus, 1, VR_RC_LINEAR_SOLVER_ERR,
     "Error detected during PARDISO backsolve (WA): -5 (0)\n"},
    {"PARDISO backsolve, AUG", VR_LINSOLVER_MKLPARDISO, true, false, kSolve, kOddStatus, 1, VR_RC_LINEAR_SOLVER_ERR,
     "Error detected during PARDISO backsolve: -5\n"},
    {"MA97 analyse, KKT", VR_LINSOLVER_MA97, false, false, kAnalyse, kOddStatus, 1, VRN_LS_ANALYSIS_FAILED,
     "Failure during analyse with info.flag = -15\n*** KKT analyze failed with status -15 (barrierKKTfactor))\n"},
    {"MA97 analyse, AUG", VR_LINSOLVER_MA97, true, false, kAnalyse, kOddStatus, 1, VRN_LS_ANALYSIS_FAILED,
     "Failure during analyse with info.flag = -15\n*** AUG analyze failed with status -15 (factoraug)\n"},
    {"MA97 factor", VR_LINSOLVER_MA97, false, false, kFactor, kOddStatus, 1, VRN_LS_OK,
     "Failure during factor with info.flag = -15\n"},
    {"MA97 solve", VR_LINSOLVER_MA97, true, false, kSolve, kOddStatus, 1, VRN_LS_OK,
     "Failure during solve with info.flag = -15\n"},
    // MC68's ordering fails first; the analysis then fails with its flag.
    {"MA86 ordering, KKT", VR_LINSOLVER_MA86, false, false, kAnalyse, kOddStatus, 1, VRN_LS_ANALYSIS_FAILED,
     "Failure during ordering with info.flag = -1\nFailure during analyse with info.flag = -1\n"
     "*** KKT analyze failed with status -1 (barrierKKTfactor))\n"},
    {"MA86 ordering, AUG", VR_LINSOLVER_MA86, true, false, kAnalyse, kOddStatus, 1, VRN_LS_ANALYSIS_FAILED,
     "Failure during ordering with info.flag = -1\nFailure during analyse with info.flag = -1\n"
     "*** AUG analyze failed with status -1 (factoraug)\n"},
    {"MA86 factor", VR_LINSOLVER_MA86, true, false, kFactor, kOddStatus, 1, VRN_LS_OK,
     "Failure during factor with info.flag = -15\n"},
    {"MA86 solve", VR_LINSOLVER_MA86, false, false, kSolve, kOddStatus, 1, VRN_LS_OK,
     "Failure during solve with info.flag = -15\n"},
};

std::string readAll(const std::string &path)
{
    std::ifstream in(path);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

class LinsysDebugLines : public baretest::BareWork {
protected:
    void TearDown() override
    {
        mumpsSymInjectFault(0, 0);
        baretest::BareWork::TearDown();
    }
    // The debug files, at the given debug level, in dir.
    void openFiles(const vrtest::TempDir &dir, int debug)
    {
        EXPECT_EQ(VR_set_char_param_by_name(vc, "outdir", (dir.path() + "/").c_str()), 0);
        vc->opt.debug = debug;
        vc->opt.outlev = 1;
        EXPECT_EQ(openBarrierDebugFiles(vc, 0), 1);
    }
    // Runs the case with the debug files of a fresh directory and returns
    // what the summary file holds afterwards ("(none)" without the file).
    std::string run(const Case &c, int debug)
    {
        vrtest::TempDir dir;
        openFiles(dir, debug);
        vc->s.return_code = 0;
        Stored s(c.outOfRange);
        const VrnLinsysMatrix m = s.matrix();
        VrnLinsys *ls = nullptr;
        EXPECT_EQ(vrnLinsysConstruct(vc, c.code, vrnBarrierLinsysSettings(vc, c.augmented ? 0 : 1, c.augmented), &ls),
                  0);
        if (ls == nullptr) return "(no solver)";
        EXPECT_EQ(vrnLinsysInit(vc, ls, m), 0);
        if (c.job != kAnalyse) {
            EXPECT_EQ(vrnLinsysFactor(vc, ls, m, m.n + 1), 0);
        }
        mumpsSymInjectFault(c.job, c.status, c.count);
        std::vector<double> rhs = {1.0, 2.0, 3.0};
        const int rc = c.job == kAnalyse  ? vrnLinsysAnalyse(vc, ls, m)
                       : c.job == kFactor ? vrnLinsysFactor(vc, ls, m, m.n + 1)
                                          : vrnLinsysSolve(vc, ls, m, rhs.data());
        mumpsSymInjectFault(0, 0);
        EXPECT_EQ(rc, c.rc);
        vrnLinsysDestroy(vc, &ls);
        barrierDebugFilesRelease(vc, w);
        const std::string summary = dir.file("vdbg_summIP.log");
        std::ifstream probe(summary);
        return probe ? readAll(summary) : std::string("(none)");
    }
};

TEST_F(LinsysDebugLines, EachBackEndWritesTheLinesOfItsStatusAtDebugOne)
{
    for (const Case &c : kCases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(run(c, VR_DEBUG_PROBLEM), c.lines);
    }
}

TEST_F(LinsysDebugLines, NothingIsWrittenAtDebugZero)
{
    for (const Case &c : kCases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(run(c, VR_DEBUG_NONE), "(none)");
    }
}

// A clean analysis, factorisation and solve of every back end writes
// nothing.
TEST_F(LinsysDebugLines, ACleanRunWritesNoLine)
{
    for (const int32_t code :
         {VR_LINSOLVER_MA27, VR_LINSOLVER_MA57, VR_LINSOLVER_MKLPARDISO, VR_LINSOLVER_MA97, VR_LINSOLVER_MA86}) {
        SCOPED_TRACE(code);
        const Case clean = {"clean", code, false, false, kSolve, 0, 0, VRN_LS_OK, ""};
        EXPECT_EQ(run(clean, VR_DEBUG_PROBLEM), "");
    }
}

}  // namespace

namespace {

// The lines no stand-in reaches, from planted words: the MA57 solve's
// nonzero INFO(1) and PARDISO's pivot counts beside a factorization error,
// written before the error line; a count of 0 writes no warning, and the
// user routine's code has no line.
TEST_F(LinsysDebugLines, PlantedWordsOfTheSolveAndThePivotCountsHaveTheirLines)
{
    vrtest::TempDir dir;
    openFiles(dir, VR_DEBUG_PROBLEM);
    auto words = [](int32_t code, int32_t phase, int64_t status, int64_t zero, int64_t perturbed) {
        VrnLinsysStatusWords w;
        w.code = code;
        w.phase = phase;
        w.status = status;
        w.zeroPivots = zero;
        w.perturbedPivots = perturbed;
        return w;
    };
    barrierDebugKktStatus(vc, words(VR_LINSOLVER_MA57, VRN_LS_PHASE_SOLVE, -3, 0, 0));
    barrierDebugAugStatus(vc, words(VR_LINSOLVER_MA57, VRN_LS_PHASE_SOLVE, 2, 0, 0));
    barrierDebugKktStatus(vc, words(VR_LINSOLVER_MKLPARDISO, VRN_LS_PHASE_FACTOR, -4, 3, 2));
    barrierDebugAugStatus(vc, words(VR_LINSOLVER_MKLPARDISO, VRN_LS_PHASE_FACTOR, -7, 0, 5));
    barrierDebugKktStatus(vc, words(VRN_LS_CALLBACK, VRN_LS_PHASE_FACTOR, -1, 0, 0));
    barrierDebugFilesRelease(vc, w);
    EXPECT_EQ(readAll(dir.file("vdbg_summIP.log")),
              "MA57CD: KKT INFO[0]=-3\n"
              "MA57CDb: AUG INFO[0]=2\n"
              " WARNING: 3 zero or negative pivots found in WA Pardiso factorization\n"
              " WARNING: 2 perturbed pivots found in WA Pardiso factorization\n"
              "Error detected during PARDISO factorization (WA): -4\n"
              " WARNING: 5 perturbed pivots found in AA Pardiso factorization\n"
              "Error detected during PARDISO factorization: -7\n");
}

}  // namespace
