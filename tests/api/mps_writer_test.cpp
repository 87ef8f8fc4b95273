// The MPS writer: the lines it writes, and write -> read round trips that
// give back the same problem, number for number.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "mps_problem_test.h"
#include "structure_fixture.h"

using namespace mpstest;

namespace {

class MpsWriter : public ::testing::Test {
protected:
    void SetUp() override { vc = newInstance(&out); }
    void TearDown() override { VR_free(&vc); }

    // Writes vc and returns the file's text.
    std::string written()
    {
        TempFile f;
        EXPECT_EQ(VR_write_mps_file(vc, f.path()), 0) << out.text;
        return readFile(f.path());
    }

    // Writes vc, reads the file into a new instance and returns its problem.
    Problem roundTrip(bool binaryAsInteger = false)
    {
        TempFile f;
        EXPECT_EQ(VR_write_mps_file(vc, f.path()), 0) << out.text;
        Sink s;
        VR_context *back = newInstance(&s);
        EXPECT_EQ(VR_load_mps_file(back, f.path()), 0) << s.text << readFile(f.path());
        Problem p = snapshot(back, binaryAsInteger);
        VR_free(&back);
        return p;
    }

    static bool has(const std::string &text, const std::string &line) { return text.find(line) != std::string::npos; }

    VR_context *vc = nullptr;
    Sink out;
};

int noop(VR_context *, VRCB *, const EvalRequest *, const EvalResult *, void *) { return 0; }

}  // namespace

TEST_F(MpsWriter, GeneratedNamesRowTypesAndRhs)
{
    ASSERT_EQ(VR_add_vars(vc, 2, nullptr), 0);
    ASSERT_EQ(VR_add_cons(vc, 3, nullptr), 0);
    ASSERT_EQ(VR_set_var_lobnds_all(vc, std::vector<double>{0.0, 0.0}.data()), 0);
    // c0 in [1, 4] with constant 1; c1 an equality; c2 free.
    ASSERT_EQ(VR_set_con_lobnd(vc, 0, 1.0), 0);
    ASSERT_EQ(VR_set_con_upbnd(vc, 0, 4.0), 0);
    ASSERT_EQ(VR_add_con_constant(vc, 0, 1.0), 0);
    ASSERT_EQ(VR_set_con_eqbnd(vc, 1, 2.5), 0);
    ASSERT_EQ(VR_add_con_linear_term(vc, 0, 0, 1.0), 0);
    ASSERT_EQ(VR_add_con_linear_term(vc, 1, 1, 1.0), 0);
    ASSERT_EQ(VR_add_con_linear_term(vc, 2, 1, 1.0), 0);
    const std::string t = written();
    EXPECT_TRUE(has(t, "ROWS\n N  OBJ\n L  C0\n E  C1\n G  C2\n")) << t;
    // Two entries to a line.
    EXPECT_TRUE(has(t, "RHS\n    RHS C0 3 C1 2.5\n    RHS C2 -1.7976931348623157e+308\nRANGES\n")) << t;
    EXPECT_TRUE(has(t, "RANGES\n    RHS C0 3 C1 0\nBOUNDS\n")) << t;
    EXPECT_FALSE(has(t, "OBJSENSE")) << t;
    // The constant is folded into the bounds: [0, 3] for the linear part.
    const Problem p = roundTrip();
    EXPECT_EQ(p.clo, (std::vector<double>{0.0, 2.5, -kInf}));
    EXPECT_EQ(p.cup, (std::vector<double>{3.0, 2.5, kInf}));
}

TEST_F(MpsWriter, BoundLinesPerKind)
{
    struct Case {
        int type;
        double lo, up;
        std::vector<const char *> lines;  // the BOUNDS lines of X0, in order
    };
    const std::vector<Case> cases = {
        {0, 0.0, kInf, {}},
        {0, 0.0, 5.0, {" UP BND X0 5\n"}},
        {0, -kInf, 3.0, {" UP BND X0 3\n", " MI BND X0\n"}},
        // A lone MI is ambiguous among readers: the upper bound 0 is written.
        {0, -kInf, 0.0, {" UP BND X0 0\n", " MI BND X0\n"}},
        {0, -kInf, kInf, {" FR BND X0\n"}},
        {0, 2.0, 2.0, {" FX BND X0 2\n"}},
        {0, -1.5, kInf, {" LO BND X0 -1.5\n"}},
        {1, 0.0, 1.0, {" LI BND X0 0\n", " UI BND X0 1\n"}},
        {1, -kInf, kInf, {" BV BND X0\n", " MI BND X0\n", " PL BND X0\n"}},
        {1, -kInf, 7.0, {" MI BND X0\n", " UI BND X0 7\n"}},
        {1, 3.0, kInf, {" LI BND X0 3\n", " PL BND X0\n"}},
        {2, 0.0, 1.0, {" BV BND X0\n"}},
        // A binary variable fixed at 1 keeps its bounds.
        {2, 1.0, 1.0, {" LI BND X0 1\n", " UI BND X0 1\n"}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << c.type << " [" << c.lo << ", " << c.up << "]");
        VR_free(&vc);
        vc = newInstance(&out);
        ASSERT_EQ(VR_add_vars(vc, 1, nullptr), 0);
        ASSERT_EQ(VR_set_var_type(vc, 0, c.type), 0);
        ASSERT_EQ(VR_set_var_lobnd(vc, 0, c.lo), 0);
        ASSERT_EQ(VR_set_var_upbnd(vc, 0, c.up), 0);
        const std::string t = written();
        std::string expected = "BOUNDS\n";
        for (const char *l : c.lines) expected += l;
        expected += "ENDATA\n";
        EXPECT_TRUE(has(t, expected)) << t;
        const Problem p = roundTrip(true);
        EXPECT_EQ(p.xlo[0], c.lo);
        EXPECT_EQ(p.xup[0], c.up);
        EXPECT_EQ(p.types[0], c.type == 0 ? 0 : 1);
    }
}

TEST_F(MpsWriter, ColumnsSenseAndNames)
{
    ASSERT_EQ(VR_add_vars(vc, 3, nullptr), 0);
    ASSERT_EQ(VR_add_cons(vc, 1, nullptr), 0);
    ASSERT_EQ(VR_set_obj_goal(vc, 1), 0);
    ASSERT_EQ(VR_set_var_name(vc, 0, "alpha"), 0);
    ASSERT_EQ(VR_set_var_name(vc, 2, "averyveryverylongname"), 0);
    ASSERT_EQ(VR_set_con_name(vc, 0, "row"), 0);
    // Two objective terms of x0 are one entry; x1 has no linear term.
    ASSERT_EQ(VR_add_obj_linear_term(vc, 0, 0.5), 0);
    ASSERT_EQ(VR_add_obj_linear_term(vc, 0, 0.25), 0);
    ASSERT_EQ(VR_add_con_linear_term(vc, 0, 2, 0.1), 0);
    ASSERT_EQ(VR_set_con_upbnd(vc, 0, 1.0), 0);
    const int q1[] = {1};
    const double qa[] = {1.0};
    ASSERT_EQ(VR_add_obj_quadratic_struct(vc, 1, q1, q1, qa), 0);
    const std::string t = written();
    EXPECT_TRUE(has(t, "OBJSENSE\n    MAX\nROWS\n")) << t;
    // Numbers in their shortest exact form: 0.1, not 0.10000000000000001.
    EXPECT_TRUE(has(t,
                    "COLUMNS\n    alpha OBJ 0.75\n"
                    "    X1 OBJ 0\n"
                    "    averyveryverylongname row 0.1\nQUADOBJ\n"))
        << t;
    const Problem p = roundTrip();
    EXPECT_EQ(p.goal, 1);
    EXPECT_EQ(p.varNames, (std::vector<std::string>{"alpha", "X1", "averyveryverylongname"}));
    EXPECT_EQ(p.objgrad, (std::vector<double>{0.75, 0.0, 0.0}));
    EXPECT_EQ((p.jac.at({0, 2})), 0.1);
    EXPECT_EQ((p.quad.at({-1, 1, 1})), 2.0);
}

// Names that would not read back as themselves are replaced, all of a kind.
TEST_F(MpsWriter, UnusableNamesAreReplaced)
{
    ASSERT_EQ(VR_add_vars(vc, 2, nullptr), 0);
    ASSERT_EQ(VR_add_cons(vc, 2, nullptr), 0);
    ASSERT_EQ(VR_set_var_name(vc, 0, "twin"), 0);
    ASSERT_EQ(VR_set_var_name(vc, 1, "twin"), 0);
    ASSERT_EQ(VR_set_con_name(vc, 0, "with blank"), 0);
    ASSERT_EQ(VR_set_con_name(vc, 1, "OBJ"), 0);
    const Problem p = roundTrip();
    EXPECT_EQ(p.varNames, (std::vector<std::string>{"X0", "X1"}));
    EXPECT_EQ(p.conNames, (std::vector<std::string>{"C0", "C1"}));
}

// Ranged rows come back exactly also where one of the two forms loses a
// bound to rounding.
TEST_F(MpsWriter, RangedRowsReadBackExactly)
{
    const std::vector<std::pair<double, double>> ranges = {{1.0, 1e30},   {-1e30, 5.0},  {0.1, 0.7},
                                                           {-3.25, 1e20}, {1e-300, 1.0}, {-7.0, -7.0 + 1e-9}};
    ASSERT_EQ(VR_add_vars(vc, 1, nullptr), 0);
    ASSERT_EQ(VR_add_cons(vc, static_cast<int>(ranges.size()), nullptr), 0);
    for (size_t k = 0; k < ranges.size(); ++k) {
        ASSERT_EQ(VR_set_con_lobnd(vc, static_cast<int>(k), ranges[k].first), 0);
        ASSERT_EQ(VR_set_con_upbnd(vc, static_cast<int>(k), ranges[k].second), 0);
        ASSERT_EQ(VR_add_con_linear_term(vc, static_cast<int>(k), 0, 1.0), 0);
    }
    const Problem before = snapshot(vc);
    const Problem after = roundTrip();
    EXPECT_EQ(after.clo, before.clo);
    EXPECT_EQ(after.cup, before.cup);
}

TEST_F(MpsWriter, FixturesRoundTripExactly)
{
    for (const char *name : {"lp_ranges.mps", "qp_max.mps", "qcqp_small.mps", "mip_knapsack.mps"}) {
        SCOPED_TRACE(name);
        VR_free(&vc);
        vc = newInstance(&out);
        ASSERT_EQ(VR_load_mps_file(vc, fixture(name).c_str()), 0) << out.text;
        const Problem first = snapshot(vc);
        const Problem second = roundTrip();
        EXPECT_EQ(first, second) << describeDifference(first, second);
    }
}

// Values that print long come back as the same doubles.
TEST_F(MpsWriter, NumbersReadBackExactly)
{
    // With the shortest forms: the smallest subnormal, the smallest normal,
    // 1e23 (the nearest double prints as 1e+23 but is not 10^23) and 2^53.
    const std::vector<double> values = {0.1,           1.0 / 3.0,
                                        -2.0 / 7.0,    1e-310,
                                        6.02214076e23, -1.7976931348623155e308,
                                        5e-324,        2.2250738585072014e-308,
                                        1e23,          9007199254740992.0};
    const int n = static_cast<int>(values.size());
    ASSERT_EQ(VR_add_vars(vc, n, nullptr), 0);
    ASSERT_EQ(VR_add_cons(vc, 1, nullptr), 0);
    std::vector<int> idx(values.size());
    for (int j = 0; j < n; ++j) idx[static_cast<size_t>(j)] = j;
    ASSERT_EQ(VR_add_obj_linear_struct(vc, n, idx.data(), values.data()), 0);
    ASSERT_EQ(VR_set_var_lobnds_all(vc, values.data()), 0);
    ASSERT_EQ(VR_set_con_upbnd(vc, 0, values[1]), 0);
    ASSERT_EQ(VR_add_obj_constant(vc, values[2]), 0);
    Problem before = snapshot(vc);
    Problem after = roundTrip();
    EXPECT_EQ(after.varNames[0], "X0");
    before.varNames = after.varNames;
    before.conNames = after.conNames;
    EXPECT_EQ(before, after) << describeDifference(before, after);
}

// The writer reads the stores as the next preparation would: linear terms
// among callback entries before a preparation; after one, the terms of the
// last solve less pending deletions, plus the terms added since.
TEST_F(MpsWriter, StructureBeforeAndAfterAPreparation)
{
    ASSERT_EQ(VR_add_vars(vc, 3, nullptr), 0);
    ASSERT_EQ(VR_add_cons(vc, 2, nullptr), 0);
    ASSERT_EQ(VR_add_con_linear_term(vc, 0, 0, 1.0), 0);
    VRCB *cb = nullptr;
    const int own[] = {1};
    ASSERT_EQ(VR_add_eval_callback(vc, 0, 1, own, noop, &cb), 0);
    ASSERT_EQ(VR_set_cb_grad(vc, cb, 0, nullptr, VR_DENSE_ROWMAJOR, nullptr, nullptr, noop), 0);
    ASSERT_EQ(VR_add_con_linear_term(vc, 1, 2, 4.0), 0);
    ASSERT_EQ(VR_add_con_quadratic_term(vc, 0, 1, 2, 3.0), 0);
    ASSERT_EQ(VR_add_obj_quadratic_term(vc, 0, 0, 1.0), 0);
    Problem expected = snapshot(vc);
    expected.conNames = {"C0", "C1"};
    expected.varNames = {"X0", "X1", "X2"};
    Problem got = roundTrip();
    EXPECT_EQ(got.jac, expected.jac);
    EXPECT_EQ(got.quad, expected.quad);

    structtest::AppArrays app;
    structtest::prepare(vc, app);
    got = roundTrip();
    EXPECT_EQ(got.jac, expected.jac);
    EXPECT_EQ(got.quad, expected.quad);

    // Changes after the solve: one term deleted (pending), one added.
    ASSERT_EQ(VR_del_con_linear_term(vc, 0, 0), 0);
    ASSERT_EQ(VR_add_con_linear_term(vc, 0, 1, -2.0), 0);
    expected.jac.erase({0, 0});
    expected.jac[{0, 1}] = -2.0;
    got = roundTrip();
    EXPECT_EQ(got.jac, expected.jac);
}

TEST_F(MpsWriter, UnopenableFileIsAnError)
{
    ASSERT_EQ(VR_add_vars(vc, 1, nullptr), 0);
    EXPECT_EQ(VR_write_mps_file(vc, "/nonexistent/dir/out.mps"), -505);
    EXPECT_NE(out.text.find("*** Could not open '/nonexistent/dir/out.mps' for output.\n"), std::string::npos);
    EXPECT_EQ(VR_write_mps_file(vc, nullptr), -505);
    EXPECT_EQ(VR_write_mps_file(nullptr, "x.mps"), -516);
}
