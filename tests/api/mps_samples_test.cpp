// The netlib and MIPLIB samples that Debian's coinor-libcoinutils-dev
// installs, read by our reader and by CoinUtils' own (CoinMpsIO), and files
// we write, solved by the clp program against the original files. Each test
// skips when its files, CoinUtils or clp are absent.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "mps_problem_test.h"

#if defined(VORANO_TEST_COINUTILS)
#include <CoinMpsIO.hpp>
#include <CoinPackedMatrix.hpp>
#endif

using namespace mpstest;

namespace {

const char *const kSampleDir = "/usr/share/coin/Data/Sample";

// The samples our reader takes (those with SOS sections it refuses, as it
// refuses every section it does not know).
const char *const kSamples[] = {"afiro",   "p0033",   "p0201",       "p0548",    "lseu",     "brandy",
                                "e226",    "finnis",  "exmip1",      "exmip1.5", "galenet",  "galenetbnds",
                                "tp3",     "tp4",     "tp5",         "nw460",    "pack1",    "hello",
                                "retail3", "wedding_16", "atm_5_10_1", "scOneInt", "share2qp"};

std::string samplePath(const char *name) { return std::string(kSampleDir) + "/" + name + ".mps"; }

bool exists(const std::string &path)
{
    struct stat st {};
    return stat(path.c_str(), &st) == 0;
}

// Runs clp on an MPS file and returns the final status it reports
// ("Optimal", "PrimalInfeasible", ...) with its objective; an empty status
// when it reports none.
struct ClpResult {
    std::string status;
    double objective = NAN;
};

ClpResult runClp(const std::string &clp, const std::string &file)
{
    const std::string cmd = clp + " " + file + " -solve 2>&1";
    std::unique_ptr<FILE, int (*)(FILE *)> pipe(popen(cmd.c_str(), "r"), pclose);
    ClpResult r;
    if (!pipe) return r;
    char line[4096];
    while (std::fgets(line, sizeof line, pipe.get()) != nullptr) {
        char status[64];
        double value = 0.0;
        if (r.status.empty() && std::sscanf(line, "%63s objective %lf", status, &value) == 2 &&
            std::string(line).find(" - ") != std::string::npos) {
            r.status = status;
            r.objective = value;
        }
    }
    return r;
}

std::string findClp()
{
    const char *path = std::getenv("PATH");
    std::string all = path != nullptr ? path : "/usr/bin";
    size_t start = 0;
    while (start <= all.size()) {
        size_t end = all.find(':', start);
        if (end == std::string::npos) end = all.size();
        const std::string candidate = all.substr(start, end - start) + "/clp";
        if (access(candidate.c_str(), X_OK) == 0) return candidate;
        start = end + 1;
    }
    return "";
}

}  // namespace

#if defined(VORANO_TEST_COINUTILS)

// Sizes, coefficients, bounds and integrality agree with CoinMpsIO's
// reading of the same file (CoinMpsIO's infinity is any value of at least
// 1e30 in magnitude; its own decimal conversion may differ from the
// correctly rounded one in the last bits, hence the comparison within 4
// units in the last place).
TEST(MpsSamples, AgreeWithCoinUtils)
{
    if (!exists(samplePath("afiro"))) GTEST_SKIP() << "no MPS samples in " << kSampleDir;
    const auto inf = [](double v) { return v >= 1e30 ? kInf : (v <= -1e30 ? -kInf : v); };
    for (const char *name : kSamples) {
        SCOPED_TRACE(name);
        const std::string path = samplePath(name);
        if (!exists(path)) continue;
        Sink out;
        VR_context *vc = newInstance(&out);
        ASSERT_EQ(VR_load_mps_file(vc, path.c_str()), 0) << out.text;
        const Problem p = snapshot(vc);
        CoinMpsIO coin;
        coin.messageHandler()->setLogLevel(0);
        ASSERT_EQ(coin.readMps(path.c_str(), ""), 0);
        const int n = coin.getNumCols();
        const int m = coin.getNumRows();
        ASSERT_EQ(vc->num_vars, n);
        ASSERT_EQ(vc->num_cons, m);
        ASSERT_EQ(static_cast<int64_t>(p.jac.size()), coin.getNumElements());
        const CoinPackedMatrix *a = coin.getMatrixByCol();
        for (int j = 0; j < n; ++j) {
            for (CoinBigIndex k = a->getVectorFirst(j); k < a->getVectorLast(j); ++k)
                EXPECT_DOUBLE_EQ(p.jac.at({a->getIndices()[k], j}), a->getElements()[k]);
            EXPECT_DOUBLE_EQ(p.objgrad[static_cast<size_t>(j)], coin.getObjCoefficients()[j]) << "column " << j;
            EXPECT_EQ(p.types[static_cast<size_t>(j)] != 0, coin.isInteger(j)) << "column " << j;
            EXPECT_DOUBLE_EQ(p.xlo[static_cast<size_t>(j)], inf(coin.getColLower()[j])) << "column " << j;
            EXPECT_DOUBLE_EQ(p.xup[static_cast<size_t>(j)], inf(coin.getColUpper()[j])) << "column " << j;
            EXPECT_EQ(p.varNames[static_cast<size_t>(j)], coin.columnName(j));
        }
        for (int i = 0; i < m; ++i) {
            EXPECT_DOUBLE_EQ(p.clo[static_cast<size_t>(i)], inf(coin.getRowLower()[i])) << "row " << i;
            EXPECT_DOUBLE_EQ(p.cup[static_cast<size_t>(i)], inf(coin.getRowUpper()[i])) << "row " << i;
            EXPECT_EQ(p.conNames[static_cast<size_t>(i)], coin.rowName(i));
        }
        VR_free(&vc);
    }
}

#else

TEST(MpsSamples, AgreeWithCoinUtils) { GTEST_SKIP() << "built without CoinUtils"; }

#endif

// What we write reads back as what we read, and clp finds the same LP
// optimum in it as in the original file.
TEST(MpsSamples, WrittenFilesKeepTheProblem)
{
    if (!exists(samplePath("afiro"))) GTEST_SKIP() << "no MPS samples in " << kSampleDir;
    const std::string clp = findClp();
    for (const char *name : kSamples) {
        SCOPED_TRACE(name);
        const std::string path = samplePath(name);
        if (!exists(path)) continue;
        Sink out;
        VR_context *vc = newInstance(&out);
        ASSERT_EQ(VR_load_mps_file(vc, path.c_str()), 0) << out.text;
        TempFile written;
        ASSERT_EQ(VR_write_mps_file(vc, written.path()), 0) << out.text;
        VR_context *back = newInstance(&out);
        ASSERT_EQ(VR_load_mps_file(back, written.path()), 0) << out.text;
        const Problem a = snapshot(vc);
        const Problem b = snapshot(back);
        EXPECT_EQ(a, b) << describeDifference(a, b);
        if (!clp.empty() && a.quad.empty()) {
            const ClpResult original = runClp(clp, path);
            const ClpResult ours = runClp(clp, written.path());
            EXPECT_FALSE(original.status.empty());
            EXPECT_EQ(ours.status, original.status);
            if (original.status == "Optimal") {
                EXPECT_NEAR(ours.objective, original.objective, 1e-6 * (1.0 + std::fabs(original.objective)));
            }
        }
        VR_free(&back);
        VR_free(&vc);
    }
    if (clp.empty()) GTEST_SKIP() << "no clp program: optima not compared";
}
