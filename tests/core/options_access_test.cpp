/*
 * Tests the public option interface: setters and getters by identifier and by name, refusals
 * during a solve or after an error, documentation queries, reset and defaults. Many tests walk a
 * table of cases on one instance, so a row sees the values left by the rows before it and row
 * order matters. Output goes to the fixture's callback and is drained with take(), so a comparison
 * covers only the text since the last drain. The functions differ in which code they return for a
 * similar mistake, and the tables pin those differences down.
 */
#include <gtest/gtest.h>

#include <cfloat>
#include <climits>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "core/params.h"
#include "core_fixture.h"

using testing::internal::CaptureStderr;
using testing::internal::GetCapturedStderr;

namespace {

// Instance with captured output; `before` remembers the option block so a
// case can check that nothing else changed.
class OptionAccess : public InstanceTest {
protected:
    // Hands back the text captured so far and empties the store, so the next comparison starts
    // fresh.
    std::string take()
    {
        std::string s = out.all();
        out.messages.clear();
        return s;
    }
};

}  // namespace

// ---- Setters and getters by identifier ----

TEST_F(OptionAccess, IntegerSetterByIdentifierTable)
{
    struct Case {
        int id;
        int value;
        int rc;
        const char *message;  // exact output
        int stored;           // value read back by identifier (when rc is 0)
    };
    // The rows run in order on one instance. Outlev starts at 2, so 99 is held at the top value 6
    // before the next row sets 4. A deprecated identifier may still work, as 3001 does by setting
    // numthreads, or be refused after naming its replacement, as 1018 is.
    const Case cases[] = {
        {VR_PARAM_MAXIT, -5, 0, "", -5},  // no range check at set time
        {VR_PARAM_OUTLEV, 99, 0, "", 6},  // clamped while outlev is not 0
        {VR_PARAM_OUTLEV, 4, 0, "", 4},
        {VR_PARAM_OUTMODE, 7, 0, "", 2},  // clamped (the callback keeps the log closed)
        {VR_PARAM_OUTMODE, 0, 0, "", 0},
        {VR_PARAM_ALGORITHM, 42, 0, "", 42},  // enum items are judged before a solve
        {VR_PARAM_OPTTOL, 1, -521, "VRN_set_int_param() Unknown parameter 1027\n", 0},
        {1005, 1, -521, "VRN_set_int_param() Unknown parameter 1005\n", 0},
        {3001, 4, 0, "WARNING:  Option id '3001' deprecated, please use 'VR_PARAM_NUMTHREADS' (value 1133).\n", 4},
        {1018, 1, -521,
         "WARNING:  Option id '1018' deprecated, please use 'VR_PARAM_HONORBNDS' (value 1002).\n"
         "VRN_set_int_param() Unknown parameter 1018\n",
         0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.id);
        EXPECT_EQ(VR_set_int_param(vc, c.id, c.value), c.rc);
        EXPECT_EQ(take(), c.message);
        // A refused row stored nothing, so there is nothing to read back.
        if (c.rc == 0) {
            // The value written through 3001 lands in numthreads, so it is read under that
            // identifier.
            const int readId = c.id == 3001 ? VR_PARAM_NUMTHREADS : c.id;
            // An unlikely start value exposes a getter that reports success without writing.
            int v = -12345;
            EXPECT_EQ(VR_get_int_param(vc, readId, &v), 0);
            EXPECT_EQ(v, c.stored);
        }
    }
}

TEST_F(OptionAccess, OutlevFromZeroTakesTheValueAndOpensTheLog)
{
    // Set directly, because the setter treats a change away from 0 differently from a change
    // between nonzero levels.
    vc->opt.outlev = 0;
    EXPECT_EQ(VR_set_int_param(vc, VR_PARAM_OUTLEV, 3), 0);
    EXPECT_EQ(vc->opt.outlev, 3);
    // A negative level is raised to 0 and is not refused.
    EXPECT_EQ(VR_set_int_param(vc, VR_PARAM_OUTLEV, -3), 0);
    EXPECT_EQ(vc->opt.outlev, 0);
}

TEST_F(OptionAccess, SpecialIdentifierChangesNoOption)
{
    VrnParams before;
    // A raw byte copy also takes any padding, so the memcmp below can compare the whole block
    // without false differences.
    std::memcpy(&before, &vc->opt, sizeof before);
    // Identifier 999 is accepted but stored in param_special_a, outside the option block.
    EXPECT_EQ(VR_set_int_param(vc, 999, 1), 0);
    EXPECT_EQ(vc->param_special_a, 1);
    EXPECT_EQ(std::memcmp(&before, &vc->opt, sizeof before), 0);
    EXPECT_EQ(out.all(), "");
}

TEST_F(OptionAccess, DoubleAndStringSettersByIdentifier)
{
    EXPECT_EQ(VR_set_double_param(vc, VR_PARAM_OPTTOL, 1e-9), 0);
    double d = 0;
    EXPECT_EQ(VR_get_double_param(vc, VR_PARAM_OPTTOL, &d), 0);
    EXPECT_EQ(d, 1e-9);
    // Outlev is an integer option. The double setter refuses it with -516, where the integer
    // setter answers -521 for an option of the wrong kind.
    EXPECT_EQ(VR_set_double_param(vc, VR_PARAM_OUTLEV, 1.0), -516);
    EXPECT_EQ(take(), "VRN_set_double_param() Unknown parameter 1015\n");
    EXPECT_EQ(vc->opt.outlev, 2);

    EXPECT_EQ(VR_set_char_param(vc, VR_PARAM_CPLEXLIB, "libcplex.so"), 0);
    EXPECT_STREQ(vc->opt.cplexlibname, "libcplex.so");
    // Empty and null texts are both refused with -1, and the earlier library name stays in place.
    EXPECT_EQ(VR_set_char_param(vc, VR_PARAM_CPLEXLIB, ""), -1);
    EXPECT_EQ(VR_set_char_param(vc, VR_PARAM_CPLEXLIB, nullptr), -1);
    EXPECT_STREQ(vc->opt.cplexlibname, "libcplex.so");
    // An option that is not a string gives -2, and unlike the numeric setters this one prints
    // nothing.
    EXPECT_EQ(VR_set_char_param(vc, VR_PARAM_OUTLEV, "3"), -2);
    EXPECT_EQ(take(), "");
    // The option's own text as the new value.
    EXPECT_EQ(VR_set_char_param(vc, VR_PARAM_CPLEXLIB, vc->opt.cplexlibname), 0);
    // The argument was the stored string itself, so a setter that released the old text before
    // copying the new one would read freed memory.
    EXPECT_STREQ(vc->opt.cplexlibname, "libcplex.so");

    // Naming another BLAS library clears blas_loaded, so the earlier binding no longer counts as
    // loaded.
    vc->blas_loaded = 1;
    EXPECT_EQ(VR_set_char_param(vc, VR_PARAM_BLASOPTIONLIB, "libopenblas.so"), 0);
    EXPECT_EQ(vc->blas_loaded, 0);
    // The integer setter by identifier leaves the binding alone.
    vc->blas_loaded = 1;
    EXPECT_EQ(VR_set_int_param(vc, VR_PARAM_BLASOPTION, 2), 0);
    EXPECT_EQ(vc->blas_loaded, 1);
}

TEST_F(OptionAccess, GettersByIdentifierRefuseWrongKinds)
{
    int i = 7;
    double d = 7;
    // Asking for an option of the other numeric kind is an error; no conversion between int and
    // double takes place.
    EXPECT_EQ(VR_get_int_param(vc, VR_PARAM_OPTTOL, &i), -521);
    EXPECT_EQ(VR_get_double_param(vc, VR_PARAM_MAXIT, &d), -521);
    EXPECT_EQ(take(),
              "VRN_get_int_param() Unknown parameter 1027\nVRN_get_double_param() Unknown parameter 1014\n");
    // A null destination gives the same code as an unknown option.
    EXPECT_EQ(VR_get_int_param(vc, VR_PARAM_MAXIT, nullptr), -521);
    // Without an instance there is no output callback to use, so the complaint goes to standard
    // error.
    CaptureStderr();
    EXPECT_EQ(VR_get_int_param(nullptr, VR_PARAM_MAXIT, &i), -516);
    EXPECT_EQ(VR_set_int_param(nullptr, VR_PARAM_MAXIT, 1), -516);
    // The getter call ran under the same capture, so the setter's message is searched for and not
    // compared with the whole text.
    EXPECT_NE(GetCapturedStderr().find("Fatal: VRN_set_int_param() passed NULL"), std::string::npos);
}

// ---- Setters by name ----

TEST_F(OptionAccess, SettersByNameTable)
{
    // One row describes one call by name; fn selects the setter, and either text or value is used
    // as its argument.
    struct Case {
        const char *fn;  // "int", "char", "double", "generic"
        const char *name;
        const char *text;  // for "char"
        double value;      // for the others
        int rc;
        const char *message;
    };
    // The integer setter by name checks ranges: it refuses -5 for maxit, which the setter by
    // identifier stores. The char setter converts its text to the option's kind, so "direct"
    // becomes an algorithm number, while 99999999999 does not fit an int and is refused. Among
    // deprecated names, threads is applied with a warning but iprint is refused. The refused rows
    // matter for the checks after the loop, which expect the last accepted values.
    const Case cases[] = {
        {"int", "OUTLEV", nullptr, 3, 0, ""},  // integer names match without regard to case
        {"int", "maxit", nullptr, 100, 0, ""},
        {"int", "maxit", nullptr, -5, 1, "VRN_set_param finds value -5 for 'maxit' out of range (minimum is 0)\n"},
        {"int", "lmsize", nullptr, 101, 1,
         "VRN_set_param finds value 101 for 'lmsize' out of range (maximum is 100)\n"},
        {"int", "nosuch", nullptr, 1, 1, "VR_set_param found unknown token 'nosuch'\n"},
        {"char", "algorithm", "direct", 0, 0, ""},
        {"char", "algorithm", "9", 0, 1, "VRN_set_param detects syntax error for 'algorithm': 9 is not a valid value\n"},
        {"char", "algorithm", "fastest", 0, 1, "VRN_set_param detects syntax error for 'algorithm'\n"},
        {"char", "maxit", "abc", 0, 1,
         "VRN_set_param detects bad option value 'abc' for option 'maxit'.\n"
         "The value for this option setting should be a simple number.\n"},
        {"char", "maxit", "99999999999", 0, 1,
         "VRN_set_param detects bad option value '99999999999' for option 'maxit'.\n"
         "The value for this option setting should be a simple number.\n"},
        {"char", "maxit", nullptr, 0, 1, "VRN_set_param missing argument for 'maxit'\n"},
        {"char", "outdir", nullptr, 0, 1, "Argument for outdir missing, line -1\n"},
        {"char", "feastol", "abc", 0, 1, "Required numerical parameter not understood for feastol, line -1\n"},
        {"char", "FEASTOL", "1e-3", 0, 1, "VR_set_param found unknown token 'FEASTOL'\n"},
        {"char", "feastol", "1e-3", 0, 0, ""},
        {"char", "iprint", "3", 0, 1, "WARNING:  Option 'iprint' deprecated, please use 'outlev'.\n"},
        {"char", "threads", "4", 0, 0, "WARNING:  Option 'threads' deprecated, please use 'numthreads'.\n"},
        {"double", "OPTTOL", nullptr, 1e-3, -516, ""},  // float names are case-sensitive
        {"double", "maxit", nullptr, 1e-3, -516, ""},
        {"double", "opttol", nullptr, 1e-3, 0, ""},
        {"double", "opttolabs", nullptr, 1e-4, 0, "WARNING:  Option 'opttolabs' deprecated, please use 'opttol_abs'.\n"},
        {"generic", "outlev", nullptr, 2.9, 0, ""},
        {"generic", "outname", nullptr, 1, -521, ""},
        {"generic", "nosuch", nullptr, 1, -521, ""},
        {"generic", "maxit", nullptr, NAN, -521, ""},
        {"generic", "xtol", nullptr, 1e-9, 0, ""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.fn) + " " + c.name);
        int rc = 0;
        // Only the char setter receives text; the integer setter gets the value cast to int, and
        // the double and generic setters get it unchanged.
        if (std::strcmp(c.fn, "int") == 0)
            rc = VR_set_int_param_by_name(vc, c.name, static_cast<int>(c.value));
        else if (std::strcmp(c.fn, "char") == 0)
            rc = VR_set_char_param_by_name(vc, c.name, c.text);
        else if (std::strcmp(c.fn, "double") == 0)
            rc = VR_set_double_param_by_name(vc, c.name, c.value);
        else
            rc = VR_set_param_by_name(vc, c.name, c.value);
        EXPECT_EQ(rc, c.rc);
        EXPECT_EQ(take(), c.message);
    }
    EXPECT_EQ(vc->opt.outlev, 2);  // 3 by name, then 2.9 truncated
    // The accepted 100 outlived the later refused attempts on maxit, both the numeric one and
    // those given as text.
    EXPECT_EQ(vc->opt.maxit, 100);
    // The keyword "direct" was stored as 1, and the refused "9" and "fastest" did not replace it.
    EXPECT_EQ(vc->opt.algorithm, 1);
    EXPECT_EQ(vc->opt.feastol, 1e-3);
    EXPECT_EQ(vc->opt.opttol, 1e-3);
    EXPECT_EQ(vc->opt.opttol_abs, 1e-4);
    // Set through the deprecated name threads.
    EXPECT_EQ(vc->opt.numthreads, 4);
    EXPECT_EQ(vc->opt.xtol, 1e-9);
    // Still the default, since 101 was refused and not cut down to the maximum of 100.
    EXPECT_EQ(vc->opt.lmsize, 10);
    EXPECT_EQ(vc->opt.outdir, nullptr);
}

TEST_F(OptionAccess, GenericSetterHoldsHugeValuesAtTheIntRange)
{
    // 1e12 does not fit an int, and converting it directly would be undefined in C++, so the
    // setter limits it to INT_MAX first.
    EXPECT_EQ(VR_set_param_by_name(vc, "maxit", 1e12), 0);
    EXPECT_EQ(vc->opt.maxit, INT_MAX);
    // The negative result also shows that this setter does not apply the minimum of 0 that the
    // integer setter by name enforces.
    EXPECT_EQ(VR_set_param_by_name(vc, "maxit", -1e12), 0);
    EXPECT_EQ(vc->opt.maxit, INT_MIN);
    // The fraction is cut towards zero: -7.9 becomes -7, not -8.
    EXPECT_EQ(VR_set_param_by_name(vc, "maxit", -7.9), 0);
    EXPECT_EQ(vc->opt.maxit, -7);
}

TEST_F(OptionAccess, GettersByName)
{
    // Both start at 99 so that the zeros below show that a failed lookup by name overwrites the
    // destination.
    int i = 99;
    double d = 99;
    EXPECT_EQ(VR_get_int_param_by_name(vc, "nosuch", &i), -521);
    EXPECT_EQ(i, 0);
    // The double getter answers -516 for a name it cannot use, while the integer getter answers
    // -521.
    EXPECT_EQ(VR_get_double_param_by_name(vc, "maxit", &d), -516);
    EXPECT_EQ(d, 0.0);
    EXPECT_EQ(VR_get_int_param_by_name(vc, "outlev", &i), 0);
    EXPECT_EQ(i, 2);
    EXPECT_EQ(VR_get_double_param_by_name(vc, "feastol", &d), 0);
    EXPECT_EQ(d, 1e-6);
    // The deprecated name is not followed to outlev: the warning names the replacement, but the
    // call fails.
    EXPECT_EQ(VR_get_int_param_by_name(vc, "iprint", &i), -521);
    EXPECT_EQ(take(), "WARNING:  Option 'iprint' deprecated, please use 'outlev'.\n");
}

// ---- Refusals ----

TEST_F(OptionAccess, SettersRefuseWhileASolveHoldsTheInstance)
{
    // A solve holds the mutex; setters called from its callbacks must refuse
    // at once rather than wait for it.
    vc->solve_called = 1;
    // The flag and the lock together imitate a running solve, as a setter called from a user
    // callback would find it.
    pthread_mutex_lock(&vc->mutex);
    EXPECT_EQ(VR_set_int_param(vc, VR_PARAM_MAXIT, 3), -515);
    EXPECT_EQ(VR_set_double_param(vc, VR_PARAM_OPTTOL, 1e-3), -515);
    EXPECT_EQ(VR_set_char_param(vc, VR_PARAM_OUTNAME, "x.log"), -515);
    EXPECT_EQ(VR_set_int_param_by_name(vc, "maxit", 3), -515);
    EXPECT_EQ(VR_set_char_param_by_name(vc, "maxit", "3"), -515);
    EXPECT_EQ(VR_set_double_param_by_name(vc, "opttol", 1e-3), -515);
    // The generic setter reports its refusal under the name VR_set_int_param, which the expected
    // text below reflects.
    EXPECT_EQ(VR_set_param_by_name(vc, "maxit", 3), -515);
    // The path need not exist: -515 shows that the refusal comes from the running solve and not
    // from a failed open.
    EXPECT_EQ(VR_load_param_file(vc, "/nonexistent"), -515);
    EXPECT_EQ(VR_load_tuner_file(vc, "/nonexistent"), -515);
    pthread_mutex_unlock(&vc->mutex);
    EXPECT_EQ(take(),
              "WARNING: Cannot call VR_set_int_param while solving.\n"
              "WARNING: Cannot call VR_set_double_param while solving.\n"
              "WARNING: Cannot call VR_set_char_param while solving.\n"
              "WARNING: Cannot call VRN_set_int_param_by_name while solving.\n"
              "WARNING: Cannot call VRN_set_char_param_by_name while solving.\n"
              "WARNING: Cannot call VRN_set_double_param_by_name while solving.\n"
              "WARNING: Cannot call VR_set_int_param while solving.\n"
              "ERROR: Cannot call VRN_load_param_file while solving.\n"
              "WARNING: Cannot call VRN_load_tuner_file while solving.\n");
    EXPECT_EQ(vc->opt.maxit, 0);
    // Being refused during a solve does not set the sticky error, so setters can work again once
    // the solve has ended.
    EXPECT_EQ(vc->api_error, 0);
}

TEST_F(OptionAccess, DriverRunInstancesAcceptSettingsByIdentifierDuringTheirSolve)
{
    vc->solve_called = 1;
    // The tuner flag lets the setters by identifier through although solve_called is set.
    vc->sub_tuner = 1;
    EXPECT_EQ(VR_set_int_param(vc, VR_PARAM_MAXIT, 3), 0);
    EXPECT_EQ(VR_set_double_param(vc, VR_PARAM_OPTTOL, 1e-3), 0);
    // The exception does not cover setters by name, so maxit keeps the 3 set by identifier and
    // never becomes 4.
    EXPECT_EQ(VR_set_int_param_by_name(vc, "maxit", 4), -515);
    EXPECT_EQ(vc->opt.maxit, 3);
}

TEST_F(OptionAccess, StickyErrorRefusesSettersButNotTheStringSetterOrGetters)
{
    // Raised by hand to stand for an earlier failed call on this instance.
    vc->api_error = 1;
    EXPECT_EQ(VR_set_int_param(vc, VR_PARAM_MAXIT, 3), -515);
    EXPECT_EQ(VR_set_double_param(vc, VR_PARAM_OPTTOL, 1e-3), -515);
    EXPECT_EQ(VR_set_int_param_by_name(vc, "maxit", 3), -515);
    EXPECT_EQ(VR_set_param_by_name(vc, "maxit", 3), -515);
    EXPECT_EQ(VR_load_param_file(vc, "/nonexistent"), -515);
    // This refusal is silent, unlike the one during a solve, which prints a warning for each call.
    EXPECT_EQ(take(), "");
    EXPECT_EQ(VR_set_char_param(vc, VR_PARAM_CPLEXLIB, "lib"), 0);
    int i = -1;
    EXPECT_EQ(VR_get_int_param(vc, VR_PARAM_MAXIT, &i), 0);
    // The default is still there, because both attempts to store 3 were refused.
    EXPECT_EQ(i, 0);
}

// ---- Documentation ----

TEST_F(OptionAccess, NameAndDocumentationNeedRoomForTerminatorAndLineFeed)
{
    // The specification is looked up without an instance, to get the description length
    // independently of the call under test.
    const ParamSpec *opttol = getParamSpecsFromAPIId(nullptr, VR_PARAM_OPTTOL);
    char buf[512];
    EXPECT_EQ(VR_get_param_name(vc, VR_PARAM_OPTTOL, buf, 6), -521);  // "opttol" needs 7
    EXPECT_EQ(VR_get_param_name(vc, VR_PARAM_OPTTOL, buf, 7), 0);
    EXPECT_STREQ(buf, "opttol");
    const size_t n = std::strlen(opttol->description);
    // The text takes n characters plus a line feed and a terminator, so n + 1 bytes are one too
    // few and n + 2 are just enough.
    EXPECT_EQ(VR_get_param_doc(vc, VR_PARAM_OPTTOL, buf, n + 1), -521);
    EXPECT_EQ(VR_get_param_doc(vc, VR_PARAM_OPTTOL, buf, n + 2), 0);
    EXPECT_EQ(std::string(buf), std::string(opttol->description) + "\n");
    // A hidden option does not reveal its description; a fixed placeholder comes back, still with
    // success.
    EXPECT_EQ(VR_get_param_doc(vc, VR_PARAM_PRESOLVEDEBUG, buf, sizeof buf), 0);
    EXPECT_STREQ(buf, "Internal parameter\n");
    EXPECT_EQ(VR_get_param_name(vc, 1005, buf, sizeof buf), -521);
}

TEST_F(OptionAccess, TypesAndValueCounts)
{
    struct Case {
        int id;
        // The expected type is 0 for integer and enum options alike, 1 for double and 2 for
        // string.
        int type;
        // Counts only documented enum values, so a plain integer such as maxit has 0.
        int values;
    };
    const Case cases[] = {
        {VR_PARAM_OUTLEV, 0, 7},          {VR_PARAM_MAXIT, 0, 0},       {VR_PARAM_OPTTOL, 1, 0},
        {VR_PARAM_OUTDIR, 2, 0},          {VR_PARAM_ALGORITHM, 0, 6},   // two of eight items hidden
        {VR_PARAM_PRESOLVEDEBUG, 0, 0},   // a hidden option
        {VR_PARAM_MIP_TERMINATE, 0, 2},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.id);
        // Neither start value is a valid answer, so a query that wrote nothing would fail the
        // comparison.
        int type = -1, count = -1;
        EXPECT_EQ(VR_get_param_type(vc, c.id, &type), 0);
        EXPECT_EQ(type, c.type);
        EXPECT_EQ(VR_get_num_param_values(vc, c.id, &count), 0);
        EXPECT_EQ(count, c.values);
    }
    int t = 0;
    EXPECT_EQ(VR_get_param_type(vc, 5000, &t), -521);
}

TEST_F(OptionAccess, ValueDocumentationByValueAndByPosition)
{
    char buf[256];
    // A hidden value is refused just like the value 17, which the option does not have.
    EXPECT_EQ(VR_get_param_value_doc(vc, VR_PARAM_ALGORITHM, -2, buf, sizeof buf), -521);  // hidden value
    EXPECT_EQ(VR_get_param_value_doc(vc, VR_PARAM_ALGORITHM, 17, buf, sizeof buf), -521);
    EXPECT_EQ(VR_get_param_value_doc(vc, VR_PARAM_MAXIT, 0, buf, sizeof buf), -521);  // not an enum
    EXPECT_EQ(VR_get_param_value_doc(vc, VR_PARAM_PRESOLVEDEBUG, 0, buf, sizeof buf), -521);

    const ParamSpec *alg = getParamSpecsFromAPIId(nullptr, VR_PARAM_ALGORITHM);
    // The raw item list also contains the hidden items, so its position 3 need not match the
    // position used by the query by index.
    const std::string direct = std::string("1 (direct): ") + alg->items[3].description;
    EXPECT_EQ(VR_get_param_value_doc(vc, VR_PARAM_ALGORITHM, 1, buf, sizeof buf), 0);
    EXPECT_EQ(buf, direct);
    // The buffer must exceed keyword plus description plus 7 (room for a
    // two-character value), one byte more than a one-digit value needs.
    EXPECT_EQ(VR_get_param_value_doc(vc, VR_PARAM_ALGORITHM, 1, buf, direct.size() + 1), -521);
    // For "direct" the text is the 6-letter keyword, the description and 6 further characters: the
    // digit, the space, both brackets, the colon and the last space. The size must exceed keyword
    // plus description plus 7, which first holds at the text length plus 2.
    EXPECT_EQ(VR_get_param_value_doc(vc, VR_PARAM_ALGORITHM, 1, buf, direct.size() + 2), 0);

    // Positions count only visible values and start at 0, so the six values of this option end at
    // 5 and position 6 is refused.
    EXPECT_EQ(VR_get_param_value_doc_from_index(vc, VR_PARAM_ALGORITHM, 0, buf, sizeof buf), 0);
    // Searching backwards from position 0 can only match at the very start, so this tests the
    // prefix.
    EXPECT_EQ(std::string(buf).rfind("0 (auto): ", 0), 0u);
    EXPECT_EQ(VR_get_param_value_doc_from_index(vc, VR_PARAM_ALGORITHM, 5, buf, sizeof buf), 0);
    EXPECT_EQ(std::string(buf).rfind("5 (multi): ", 0), 0u);
    EXPECT_EQ(VR_get_param_value_doc_from_index(vc, VR_PARAM_ALGORITHM, 6, buf, sizeof buf), -521);
    // Captured only to keep the null-instance complaint out of the test log.
    CaptureStderr();
    EXPECT_EQ(VR_get_param_value_doc_from_index(nullptr, VR_PARAM_ALGORITHM, 0, buf, sizeof buf), -516);
    GetCapturedStderr();
}

TEST_F(OptionAccess, IdentifiersByNameAndByIndex)
{
    int id = 0;
    EXPECT_EQ(VR_get_param_id_from_index(vc, &id, 0), 0);
    EXPECT_EQ(id, VR_PARAM_ACT_LPALG);
    // Valid indices run from 0 to 215, so 216 is the first one refused.
    EXPECT_EQ(VR_get_param_id_from_index(vc, &id, 215), 0);
    EXPECT_EQ(id, VR_PARAM_XTOL_ITERS);
    EXPECT_EQ(VR_get_param_id_from_index(vc, &id, 216), -521);
    // A failed lookup writes -1, so an earlier identifier cannot be mistaken for the answer.
    EXPECT_EQ(id, -1);
    EXPECT_EQ(VR_get_param_id_from_index(vc, &id, -1), -521);
    EXPECT_EQ(VR_get_param_id_from_index(vc, nullptr, 0), -521);

    EXPECT_EQ(VR_get_param_id(vc, "outlev", &id), 0);
    EXPECT_EQ(id, VR_PARAM_OUTLEV);
    // A deprecated name that has a direct replacement yields the new identifier with a warning;
    // iprint gets the warning but no identifier.
    EXPECT_EQ(VR_get_param_id(vc, "Alg", &id), 0);
    EXPECT_EQ(id, VR_PARAM_ALGORITHM);
    EXPECT_EQ(VR_get_param_id(vc, "iprint", &id), -521);
    // This lookup is case-sensitive and silent for an unknown name, although the integer setter by
    // name accepts OUTLEV.
    EXPECT_EQ(VR_get_param_id(vc, "OUTLEV", &id), -521);
    EXPECT_EQ(take(),
              "WARNING:  Option 'Alg' deprecated, please use 'algorithm'.\n"
              "WARNING:  Option 'iprint' deprecated, please use 'outlev'.\n");
}

TEST_F(OptionAccess, ResetRestoresDefaultsAndFreesTexts)
{
    // Both settings are asserted first, so the reset is known to start from values that differ
    // from the defaults.
    ASSERT_EQ(VR_set_char_param(vc, VR_PARAM_OUTNAME, "run.log"), 0);
    ASSERT_EQ(VR_set_int_param(vc, VR_PARAM_MAXIT, 50), 0);
    EXPECT_EQ(VR_reset_params_to_defaults(vc), 0);
    // Having no text is the default for this option, so the pointer must be null and not point to
    // an empty string.
    EXPECT_EQ(vc->opt.outname, nullptr);
    EXPECT_EQ(vc->opt.maxit, 0);
}

// Every option's default, read through the public getters of a new instance.
TEST(OptionDefaults, EveryDefaultReadableByIdentifierAfterVrNew)
{
    VR_context *vc = nullptr;
    ASSERT_EQ(VR_new(&vc), 0);
    // Walking the specification table means that an option added there is checked without a change
    // to this loop.
    const ParamSpec *t = getVoranoParamSpecifications();
    for (int i = 0; i < getNbParamSpecs(); ++i) {
        const ParamSpec &p = t[i];
        SCOPED_TRACE(p.name);
        // Both start at -777, so a getter that wrote nothing does not pass unnoticed.
        int iv = -777;
        double dv = -777;
        switch (p.type) {
        case VRN_PT_INT:
            ASSERT_EQ(VR_get_int_param(vc, p.id, &iv), 0);
            EXPECT_EQ(iv, p.intDefault);
            break;
        case VRN_PT_ENUM:
            ASSERT_EQ(VR_get_int_param(vc, p.id, &iv), 0);
            // defaultItem is a position in the item list, not the value itself, so it has to be
            // looked up.
            EXPECT_EQ(iv, p.items[p.defaultItem].value);
            break;
        case VRN_PT_DBL:
            ASSERT_EQ(VR_get_double_param(vc, p.id, &dv), 0);
            // The default of this option depends on the instance: an ordinary one gets 1e-3, while
            // one flagged is_subproblem gets 1e-6, so the table's own value is not used here.
            if (p.id == VR_PARAM_FEASTOLABS)
                EXPECT_EQ(dv, 1e-3);
            else
                EXPECT_EQ(dv, p.dblDefault);
            break;
        case VRN_PT_STR: EXPECT_EQ(*getStrParamPtr(&vc->opt, &p), nullptr); break;
        }
    }
    // A few against the option catalogue directly.
    int v = 0;
    // The loop compares the getters with the table itself, so a wrong table entry could pass it.
    // The values below are written out by hand to catch that.
    double d = 0;
    VR_get_int_param(vc, VR_PARAM_OUTLEV, &v);
    EXPECT_EQ(v, 2);
    VR_get_int_param(vc, VR_PARAM_PRESOLVEOP_BIGM, &v);
    EXPECT_EQ(v, 1);
    VR_get_int_param(vc, VR_PARAM_LMSIZE, &v);
    EXPECT_EQ(v, 10);
    VR_get_double_param(vc, VR_PARAM_BAR_MAXMU, &d);
    EXPECT_EQ(d, 1e16);
    VR_get_double_param(vc, VR_PARAM_FSTOPVAL, &d);
    EXPECT_EQ(d, DBL_MAX);
    VR_free(&vc);
}
