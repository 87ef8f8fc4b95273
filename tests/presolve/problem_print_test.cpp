// LP-like text of the application and presolved problems, and the file
// writers: the file gets what would have reached standard output, and the
// process's standard output is never taken over while it is written.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <atomic>
#include <cstdio>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <thread>

#include "common/instance_fixture.h"
#include "common/temp_dir.h"
#include "core/context.h"
#include "model/problem_checks.h"
#include "presolve/problem_print.h"

namespace {

std::string slurp(const std::string &path)
{
    std::ifstream in(path);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

bool exists(const std::string &path)
{
    struct stat st;
    return stat(path.c_str(), &st) == 0;
}

// min x0 + 2 x1 s.t. 1 <= x0 + x1 <= 3, 0 <= x0 <= 10, x1 free; a second
// row 2 = 2 x0 - x1 shows the equality and the " - " of a unit coefficient.
struct SmallProblem {
    double grad[2] = {1, 2};
    double xlo[2] = {0, -1e20}, xup[2] = {10, 1e20};
    double clo[2] = {1, 2}, cup[2] = {3, 2};
    int32_t jcons[4] = {0, 0, 1, 1}, jvars[4] = {0, 1, 0, 1};
    double jvals[4] = {1, 1, 2, -1};
    int64_t start[3] = {0, 2, 4};

    void install(VR_context *vc)
    {
        vc->num_vars = 2, vc->num_cons = 2;
        vc->obj_goal = 0, vc->obj_type = 1;
        vc->objgrad = grad;
        vc->app_xLoBnds = xlo, vc->app_xUpBnds = xup;
        vc->con_lobnds = clo, vc->con_upbnds = cup;
        vc->jac_nnz = 4;
        vc->jac_index_cons = jcons, vc->jac_index_vars = jvars, vc->jac_values = jvals, vc->jac_con_start = start;
    }
    static void uninstall(VR_context *vc)
    {
        vc->num_vars = vc->num_cons = 0;
        vc->objgrad = vc->app_xLoBnds = vc->app_xUpBnds = vc->con_lobnds = vc->con_upbnds = vc->jac_values = nullptr;
        vc->jac_nnz = 0;
        vc->jac_index_cons = vc->jac_index_vars = nullptr;
        vc->jac_con_start = nullptr;
    }
};

const char *const kSmallText =
    "min\nobj: + x0 + 2 x1\n"
    "\nSubject To\n"
    "c0: 1 <= + x0 + x1 <= 3\n"
    "c1: + 2 x0 - x1 = 2\n"
    "\nBounds\n"
    "0 <= x0 <= 10\n"
    "\t     x1 free\t\n"
    "\nEnd\n";

// Frees an instance whose presolved problem a test set up from its own
// arrays, detaching them first.
void releasePresolved(VR_context *vc)
{
    vc->num_vars = vc->num_cons = 0;
    vc->var_names = vc->con_names = nullptr;
    vc->var_pre_index = vc->con_pre_index = nullptr;
    vc->pre_num_vars = vc->pre_num_cons = 0;
    vc->pre_objgrad = vc->pre_var_lobnds = vc->pre_var_upbnds = vc->pre_con_lobnds = vc->pre_con_upbnds = nullptr;
    vc->pre_x = nullptr;
    vc->pre_jac_nnz = 0, vc->pre_jac_index_cons = vc->pre_jac_index_vars = nullptr, vc->pre_jac_values = nullptr;
    VRN_free(&vc);
}

class ProblemPrint : public ::testing::Test {
protected:
    // An instance without an output callback: its messages go to standard
    // output, which the file writers capture.
    VR_context *plainInstance(int outlev)
    {
        VR_context *vc = vrtest::newCapturedCoreInstance(nullptr);
        vc->opt.outlev = outlev;
        problem.install(vc);
        return vc;
    }
    void release(VR_context *vc)
    {
        SmallProblem::uninstall(vc);
        VRN_free(&vc);
    }
    SmallProblem problem;
    vrtest::TempDir dir;
};

TEST_F(ProblemPrint, ApplicationProblemText)
{
    vrtest::Captured out;
    VR_context *vc = vrtest::newCapturedCoreInstance(&out);
    problem.install(vc);
    printAppProblem(vc, 0, 0, 0, 0, 0);
    EXPECT_EQ(out.text, kSmallText);

    // Values, multipliers, violations at the point and labels.
    double x[2] = {4, 1}, cval[2] = {5, 7}, lambda[4] = {0.5, -1, 0, 0};
    vc->app_x = x, vc->con_values = cval, vc->lambda = lambda;
    out.text.clear();
    printAppProblem(vc, 0, 1, 1, 1, 1);
    EXPECT_NE(out.text.find("c0#lin: 1 <= + x0 + x1 <= 3\t(=5)\t(l=0.5)\t(feas=2)\n"), std::string::npos) << out.text;
    EXPECT_NE(out.text.find("c1#lin: + 2 x0 - x1 = 2\t(=7)\t(l=-1)\t(feas=5)\n"), std::string::npos) << out.text;
    EXPECT_NE(out.text.find("0 <= x0 <= 10\t(=4)\t(l=0)\n"), std::string::npos) << out.text;
    vc->app_x = vc->con_values = vc->lambda = nullptr;
    SmallProblem::uninstall(vc);
    VRN_free(&vc);
}

// The file receives the text only where standard output would have: at
// outlev 0 or with an output callback it is created and stays empty.
TEST_F(ProblemPrint, FileWriterFollowsTheOutputRules)
{
    const std::string path = dir.file("app.lp");
    VR_context *vc = plainInstance(1);
    EXPECT_EQ(writeAppProblem(vc, path.c_str(), 0, 0, 0, 0, 0), 0);
    EXPECT_EQ(slurp(path), kSmallText);
    release(vc);

    vc = plainInstance(0);
    EXPECT_EQ(writeAppProblem(vc, path.c_str(), 0, 0, 0, 0, 0), 0);
    EXPECT_TRUE(exists(path));
    EXPECT_EQ(slurp(path), "");
    release(vc);

    vrtest::Captured out;
    vc = vrtest::newCapturedCoreInstance(&out);
    problem.install(vc);
    EXPECT_EQ(writeAppProblem(vc, path.c_str(), 0, 0, 0, 0, 0), 0);
    EXPECT_EQ(slurp(path), "");
    EXPECT_EQ(out.text, kSmallText);
    out.text.clear();
    EXPECT_EQ(writeAppProblem(vc, dir.file("missing/app.lp").c_str(), 0, 0, 0, 0, 0), -1);
    EXPECT_EQ(out.text, "Failed to open " + dir.file("missing/app.lp") + " for writing\n");
    release(vc);
}

// While one thread writes problems to files, another keeps printing to
// standard output: descriptor 1 stays the same open file throughout and
// none of the other thread's text lands in a problem file.
TEST_F(ProblemPrint, ConcurrentStandardOutputIsUntouched)
{
    struct stat before;
    ASSERT_EQ(fstat(1, &before), 0);
    std::atomic<bool> done{false}, moved{false};
    std::thread other([&] {
        while (!done.load()) {
            struct stat now;
            if (fstat(1, &now) != 0 || now.st_ino != before.st_ino || now.st_dev != before.st_dev) moved = true;
            std::fputs("", stdout);
            std::fprintf(stdout, "%s", "");
        }
    });
    VR_context *vc = plainInstance(1);
    for (int k = 0; k < 200; ++k) {
        const std::string path = dir.file(std::string("p").append(std::to_string(k % 4)).append(".lp"));
        ASSERT_EQ(writeAppProblem(vc, path.c_str(), 0, 0, 0, 0, 0), 0);
        ASSERT_EQ(slurp(path), kSmallText);
    }
    done = true;
    other.join();
    EXPECT_FALSE(moved.load());
    release(vc);
}

// The presolved problem names its items through the maps: solver row 0 is
// user constraint 1, solver variable 0 is user variable 1.
TEST_F(ProblemPrint, PresolvedProblemUsesUserNames)
{
    vrtest::Captured out;
    VR_context *vc = vrtest::newCapturedCoreInstance(&out);
    char n0[] = "a", n1[] = "b", c0[] = "gone", c1[] = "kept";
    char *vnames[] = {n0, n1}, *cnames[] = {c0, c1};
    int32_t varPre[] = {-1, 0}, conPre[] = {-1, 0};
    double grad[] = {3}, lo[] = {1}, up[] = {1e20}, clo[] = {-1e20}, cup[] = {4}, jv[] = {-2};
    int32_t jc[] = {0}, jx[] = {0};
    vc->num_vars = 2, vc->num_cons = 2;
    vc->var_names = vnames, vc->con_names = cnames;
    vc->var_pre_index = varPre, vc->con_pre_index = conPre;
    vc->pre_num_vars = 1, vc->pre_num_cons = 1;
    vc->pre_obj_goal = 0, vc->pre_obj_type = 1, vc->pre_objgrad = grad;
    vc->pre_var_lobnds = lo, vc->pre_var_upbnds = up, vc->pre_con_lobnds = clo, vc->pre_con_upbnds = cup;
    vc->pre_jac_nnz = 1, vc->pre_jac_index_cons = jc, vc->pre_jac_index_vars = jx, vc->pre_jac_values = jv;
    printPreProblem(vc, 1, 0, 0, 0, 0);
    EXPECT_EQ(out.text, "min\nobj: + 3 b\n\nSubject To\nkept: - 2 b <= 4\n\nBounds\n1 <= b    \t\n\nEnd\n");
    out.text.clear();
    printPreProblem(vc, 0, 0, 0, 0, 0);
    EXPECT_EQ(out.text, "min\nobj: + 3 x0\n\nSubject To\nc0: - 2 x0 <= 4\n\nBounds\n1 <= x0    \t\n\nEnd\n");
    EXPECT_EQ(getVarAppIndexFromPreIndex(vc, 0), 1);
    EXPECT_EQ(getConAppIndexFromPreIndex(vc, 0), 1);
    EXPECT_EQ(getConAppIndexFromPreIndex(vc, 5), 5);
    releasePresolved(vc);
}

// The single-item printers and the sections on the small problem at the
// point x = (4, 1).
TEST_F(ProblemPrint, SingleItems)
{
    vrtest::Captured out;
    VR_context *vc = vrtest::newCapturedCoreInstance(&out);
    problem.install(vc);
    double x[2] = {4, 1};
    vc->app_x = x;
    const double half = 0.5;
    int32_t i1[] = {0}, i2[] = {1};
    vc->num_compcons = 1, vc->ccon_index1 = i1, vc->ccon_index2 = i2;
    struct Case {
        const char *what;
        std::function<void()> print;
        std::string text;
    };
    const Case cases[] = {
        {"constraint with its variables", [&] { printAppConstraint(vc, 1, 0, 0, 0, 1, 0, 1); },
         "c1: + 2 x0 - x1 = 2\t(feas=5)\n0 <= x0 <= 10\t(=4)\n\t     x1 free\t\t(=1)\n"
         "Constraint lin. variables terms value: 7\n"},
        {"missing constraint", [&] { printAppConstraint(vc, 5, 0, 0, 0, 0, 0, 0); }, "Constraint not found.\n"},
        {"variable", [&] { printVariable(vc, 3, nullptr, nullptr, &half, -1e20, 2); }, "\t     x3 <= 2\t(l=0.5)\n"},
        {"named variable", [&] { printVariable(vc, 3, "y", nullptr, nullptr, 1, 1e20); }, "1 <= y    \t\n"},
        {"application variable", [&] { printAppVariable(vc, 0, 0, 1, 0); }, "0 <= x0 <= 10\t(=4)\n"},
        {"terms", [&] { printLinExpression(vc, 1, 0, -1), printLinExpression(vc, 0, 0, 2.5); }, " - x1 + 2.5 x0"},
        {"pair", [&] { printCompConstraint(vc, 0, 0, 1, 0, nullptr, x); }, "cc0#compcon: x0 \u27c2 x1\t(feas=4)\n"},
        {"named pair", [&] { printCompConstraint(vc, 0, 0, 1, 0, "p", nullptr); }, "p x0 \u27c2 x1\n"},
        {"objective", [&] { printObjective(vc, 1, 0, 2, problem.grad, 0, 3.5, 1); },
         "max\nobj_grad: x0: 1, x1: 2\t(=3.5)\n"},
        {"sections", [&] { printConstraintSection(vc), printBoundsSection(vc), printEnd(vc); },
         "\nSubject To\n\nBounds\n\nEnd\n"},
        {"constraint section", [&] { printAppConstraints(vc, 0, 0, 0, 0, 0); },
         "c0: 1 <= + x0 + x1 <= 3\nc1: + 2 x0 - x1 = 2\ncc0#compcon: x0 \u27c2 x1\n"},
    };
    for (const Case &c : cases) {
        out.text.clear();
        c.print();
        EXPECT_EQ(out.text, c.text) << c.what;
    }
    // Bounds equal within the tolerance of the bound kinds: an equality
    // when the row's kind says so, a range otherwise.
    problem.cup[1] = 2.0 + 4e-16;
    int32_t kinds[] = {VRN_BND_RANGE, VRN_BND_EQUAL};
    out.text.clear();
    printAppConstraint(vc, 1, 0, 0, 0, 0, 0, 0);
    vc->con_struct_types = kinds;
    printAppConstraint(vc, 1, 0, 0, 0, 0, 0, 0);
    EXPECT_EQ(out.text, "c1: 2 <= + 2 x0 - x1 <= 2\nc1: + 2 x0 - x1 = 2\n");
    vc->con_struct_types = nullptr;
    vc->app_x = nullptr;
    vc->num_compcons = 0, vc->ccon_index1 = vc->ccon_index2 = nullptr;
    SmallProblem::uninstall(vc);
    VRN_free(&vc);
}

// The presolved constraint is found from the first position of its run
// whichever position the search meets first; a removed user constraint and a
// row without entries are reported; the name arrays follow the maps.
TEST_F(ProblemPrint, PresolvedLookupsAndNames)
{
    vrtest::Captured out;
    VR_context *vc = vrtest::newCapturedCoreInstance(&out);
    int32_t jc[] = {0, 0, 2, 2, 2}, jx[] = {0, 1, 0, 1, 2};
    double jv[] = {1, 1, 1, -1, 3}, lo[] = {-1e20, -1e20, -1e20}, up[] = {1e20, 1e20, 1e20};
    double clo[] = {-1e20, -1e20, 0}, cup[] = {1, 1, 0}, px[] = {1, 2, 3};
    int32_t varPre[] = {0, -1, 1, 2}, conPre[] = {0, -1, 1, 2};
    vc->num_vars = 4, vc->num_cons = 4;
    vc->var_pre_index = varPre, vc->con_pre_index = conPre;
    vc->pre_num_vars = 3, vc->pre_num_cons = 3;
    vc->pre_var_lobnds = lo, vc->pre_var_upbnds = up, vc->pre_con_lobnds = clo, vc->pre_con_upbnds = cup;
    vc->pre_x = px;
    vc->pre_jac_nnz = 5, vc->pre_jac_index_cons = jc, vc->pre_jac_index_vars = jx, vc->pre_jac_values = jv;
    int64_t first = -1, end = -1;
    EXPECT_EQ(findPreConstraintStart(vc, 2, &first, &end), 0);
    EXPECT_EQ(first, 2);
    EXPECT_EQ(end, 5);
    EXPECT_EQ(findPreConstraintStart(vc, 1, &first, &end), 2);
    EXPECT_EQ(first, 5);
    EXPECT_EQ(end, 5);
    printPreConstraint(vc, 2, 0, 0, 1, 1, 0);
    EXPECT_EQ(out.text,
              "c2: + x0 - x1 + 3 x2 = 0\t(feas=8)\n\t     x0 free\t\t(=1)\n\t     x1 free\t\t(=2)\n"
              "\t     x2 free\t\t(=3)\nConstraint lin. variables terms value: 8\n");
    out.text.clear();
    printPreConstraint(vc, 1, 1, 0, 0, 0, 0);
    printPreConstraint(vc, 1, 0, 0, 0, 0, 0);
    EXPECT_EQ(out.text, "Removed constraint.\nConstraint not found.\n");
    char **names = nullptr;
    EXPECT_EQ(getPreVariablesNames(vc, &names), 0);
    ASSERT_NE(names, nullptr);
    EXPECT_STREQ(names[0], "x0");
    EXPECT_STREQ(names[1], "x2");
    EXPECT_STREQ(names[2], "x3");
    EXPECT_EQ(getPreVariablesNames(vc, &names), 0);  // the first array is freed
    freePreVariablesNames(vc, &names);
    EXPECT_EQ(names, nullptr);
    char a[] = "a", b[] = "b", c[] = "c", d[] = "d";
    char *cnames[] = {a, b, c, d};
    vc->con_names = cnames;
    EXPECT_EQ(getPreConstraintsNames(vc, &names), 0);
    EXPECT_STREQ(names[1], "c");
    EXPECT_STREQ(names[2], "d");
    freePreConstraintsNames(vc, &names);
    releasePresolved(vc);
}

// A quadratic row prints its quadratic part in brackets (a square with the
// user's coefficient, a unit coefficient as a bare sign), then its linear
// terms: x0 + x0^2 + 3 x0 x1 - x1 x2 + 2 x2 <= 5 over three variables, with
// x3 linear in the row and the objective x3.
TEST_F(ProblemPrint, QuadraticRowsShowTheirQuadraticPart)
{
    vrtest::Captured out;
    VR_context *vc = vrtest::newCapturedInstance(&out);
    ASSERT_EQ(VR_add_vars(vc, 4, nullptr), 0);
    ASSERT_EQ(VR_add_cons(vc, 1, nullptr), 0);
    ASSERT_EQ(VR_set_con_upbnd(vc, 0, 5.0), 0);
    const int lv[] = {0, 2, 3};
    const double lc[] = {1.0, 2.0, -1.0};
    ASSERT_EQ(VR_add_con_linear_struct_one(vc, 3, 0, lv, lc), 0);
    const int q1[] = {0, 0, 1}, q2[] = {0, 1, 2};
    const double qc[] = {1.0, 3.0, -1.0};
    ASSERT_EQ(VR_add_con_quadratic_struct_one(vc, 3, 0, q1, q2, qc), 0);
    const int ov[] = {3};
    const double oc[] = {1.0};
    ASSERT_EQ(VR_add_obj_linear_struct(vc, 1, ov, oc), 0);
    ASSERT_EQ(VR_update(vc), 0);
    out.text.clear();
    printAppProblem(vc, 0, 0, 0, 0, 1);
    EXPECT_NE(out.text.find("c0#quad: [ + x0^2 +3 x0 * x1 - x1 * x2 ] + x0 + 2 x2 - x3 <= 5\n"), std::string::npos)
        << out.text;
    VR_free(&vc);
}

}  // namespace
