/*
 * Covers reading options from a text file and saving them to one. The reader takes one setting per
 * line, goes on after a line it refuses and reports the failure through its return code at the
 * end: -521 for bad content, -505 for a file it cannot open. Saved files must read back to the
 * same values bit for bit, which is why the setters turn down strings that the reader could not
 * take back. Most tests write a small file in a temporary directory, load it and compare code,
 * messages and values; the limits on file type and line length are checked for the tuner file
 * reader as well.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cfloat>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>

#include "core/params.h"
#include "core/tuner_table.h"
#include "core_fixture.h"
#include "common/temp_dir.h"

namespace {

// Copies the stream in one go; a file that cannot be opened gives an empty string.
std::string readFile(const std::string &path)
{
    std::ifstream f(path);
    std::stringstream ss;
    ss << f.rdbuf();
    return ss.str();
}

// Replaces earlier content. The stream closes on return, so the text is completely on disk before
// a reader opens the file.
void writeFile(const std::string &path, const std::string &text)
{
    std::ofstream f(path);
    f << text;
}

using vrtest::TempDir;

// The two halves enclose the option's name. This message follows the specific complaint about a
// refused line, and the name is spelt as the file had it.
const std::string kRefused1 = "ERROR: Vorano option '";
const std::string kRefused2 = "', was not set correctly.\n       This option will be ignored if the optimization continues.\n";
std::string refused(const std::string &name) { return kRefused1 + name + kRefused2; }

// An option name left-aligned in 24 columns.
std::string padded(const std::string &name) { return name + std::string(name.size() < 24 ? 24 - name.size() : 0, ' '); }

// Gives each test its own directory, which holds the option file and whatever files the options
// name.
class OptionFile : public InstanceTest {
protected:
    // Empties the captured output before reading, so afterwards it holds the messages of this load
    // alone. Option values are not reset: settings from an earlier load in the same test remain.
    int load(const std::string &text)
    {
        const std::string path = dir.file("opts.txt");
        writeFile(path, text);
        out.messages.clear();
        return VR_load_param_file(vc, path.c_str());
    }
    // Every setter and the file reader refuse `text` for cplexlib, which
    // keeps "libcplex.so".
    void expectCplexlibRefuses(const char *text)
    {
        // The caller must have set cplexlib to "libcplex.so" first. The same text is tried by id,
        // by name and through a file, since a gap in one of the three would let it into the block.
        EXPECT_EQ(VR_set_char_param(vc, VR_PARAM_CPLEXLIB, text), -1);
        EXPECT_NE(VR_set_char_param_by_name(vc, "cplexlib", text), 0);
        // A refused value must not leave an error behind on the context, where it could affect
        // later calls.
        EXPECT_EQ(vc->api_error, 0);
        EXPECT_STREQ(vc->opt.cplexlibname, "libcplex.so");
        EXPECT_EQ(load(std::string("cplexlib ") + text + "\n"), -521);
        EXPECT_STREQ(vc->opt.cplexlibname, "libcplex.so");
    }
    TempDir dir;
};

}  // namespace

// Runs small files through the reader, each from default options, and compares the return code,
// the exact messages and the resulting values. A refused line has to leave its option at the
// default.
TEST_F(OptionFile, ReaderCases)
{
    struct Case {
        const char *text;
        // Warnings alone keep this at 0: the deprecated name threads is still obeyed. One refused
        // line is enough for -521.
        int rc;
        std::string messages;
        std::function<void(VR_context *)> check;
    };
    // A # ends the line even without a blank before it, so "100#x" reads as 100. Integers follow
    // the C prefixes: 0x10 is 16 and 010 is 8. Enum options take an item's name or its number.
    // Surplus tokens are treated by type: an integer option keeps its first value and warns, while
    // a floating-point option is refused altogether. Names are not matched without regard to case
    // everywhere: OUTLEV is known, FEASTOL is not. A line yields ten tokens, so outname keeps nine
    // of its twelve letters.
    const Case cases[] = {
        {"maxit 100 # limit\n", 0, "", [](VR_context *v) { EXPECT_EQ(v->opt.maxit, 100); }},
        {"# maxit 5\n\n   \t\n#maxit 6\n", 0, "", [](VR_context *v) { EXPECT_EQ(v->opt.maxit, 0); }},
        {"maxit 100#x\n", 0, "", [](VR_context *v) { EXPECT_EQ(v->opt.maxit, 100); }},
        {"maxit 0x10\r\n", 0, "", [](VR_context *v) { EXPECT_EQ(v->opt.maxit, 16); }},
        {"maxit 010\n", 0, "", [](VR_context *v) { EXPECT_EQ(v->opt.maxit, 8); }},
        {"maxit 100 200\n", 0, "VRN_load_param_file found extra tokens for 'maxit', line 1\n",
         [](VR_context *v) { EXPECT_EQ(v->opt.maxit, 100); }},
        {"maxit\n", -521, "VRN_load_param_file missing argument for 'maxit', line 1\n" + refused("maxit"),
         [](VR_context *v) { EXPECT_EQ(v->opt.maxit, 0); }},
        {"maxit -1\n", -521,
         "VRN_load_param_file finds value -1 for 'maxit' out of range (minimum is 0), line 1\n" + refused("maxit"),
         [](VR_context *v) { EXPECT_EQ(v->opt.maxit, 0); }},
        {"\nmaxit many\n", -521,
         "VRN_load_param_file detects bad option value 'many' for option 'maxit'.\n"
         "The value for this option setting should be a simple number.\n" +
             refused("maxit"),
         [](VR_context *) {}},
        {"OUTLEV 3\n", 0, "", [](VR_context *v) { EXPECT_EQ(v->opt.outlev, 3); }},
        {"hessopt BFGS\n", 0, "", [](VR_context *v) { EXPECT_EQ(v->opt.hessopt, 2); }},
        {"algorithm direct\n", 0, "", [](VR_context *v) { EXPECT_EQ(v->opt.algorithm, 1); }},
        {"algorithm 1\n", 0, "", [](VR_context *v) { EXPECT_EQ(v->opt.algorithm, 1); }},
        {"algorithm -2\n", 0, "", [](VR_context *v) { EXPECT_EQ(v->opt.algorithm, -2); }},  // hidden item
        {"algorithm 9\n", -521,
         "VRN_load_param_file detects syntax error for 'algorithm', line 1: 9 is not a valid value\n" +
             refused("algorithm"),
         [](VR_context *v) { EXPECT_EQ(v->opt.algorithm, 0); }},
        {"algorithm fastest\n", -521,
         "VRN_load_param_file detects syntax error for 'algorithm', line 1\n" + refused("algorithm"),
         [](VR_context *) {}},
        {"feastol 1e-3\n", 0, "", [](VR_context *v) { EXPECT_EQ(v->opt.feastol, 1e-3); }},
        {"FEASTOL 1e-3\n", -521, "VR_load_param_file found unknown token 'FEASTOL', line 1\n" + refused("FEASTOL"),
         [](VR_context *v) { EXPECT_EQ(v->opt.feastol, 1e-6); }},
        {"feastol 1e-3 1e-4\n", -521, "Extra tokens for feastol, line 1\n" + refused("feastol"),
         [](VR_context *v) { EXPECT_EQ(v->opt.feastol, 1e-6); }},
        {"feastol abc\n", -521,
         "Required numerical parameter not understood for feastol, line 1\n" + refused("feastol"),
         [](VR_context *v) { EXPECT_EQ(v->opt.feastol, 1e-6); }},
        {"feastol\n", -521, "Argument for feastol missing, line 1\n" + refused("feastol"), [](VR_context *) {}},
        {"outdir\n", -521, "Argument for outdir missing, line 1\n" + refused("outdir"),
         [](VR_context *v) { EXPECT_EQ(v->opt.outdir, nullptr); }},
        {"CPLEXLIBNAME libcplex.so\n", 0, "", [](VR_context *v) { EXPECT_STREQ(v->opt.cplexlibname, "libcplex.so"); }},
        {"iprint 3\n", -521, "WARNING:  Option 'iprint' deprecated, please use 'outlev'.\n" + refused("iprint"),
         [](VR_context *v) { EXPECT_EQ(v->opt.outlev, 2); }},
        {"threads 4\n", 0, "WARNING:  Option 'threads' deprecated, please use 'numthreads'.\n",
         [](VR_context *v) { EXPECT_EQ(v->opt.numthreads, 4); }},
        {"maxcgit\n", -521,
         "WARNING:  Option 'maxcgit' deprecated, please use 'cg_maxit'.\n"
         "VRN_load_param_file missing argument for 'maxcgit', line 1\n" +
             refused("maxcgit"),
         [](VR_context *) {}},
        {"FeasTolAbs 1e-5\n", 0, "WARNING:  Option 'FeasTolAbs' deprecated, please use 'feastol_abs'.\n",
         [](VR_context *v) { EXPECT_EQ(v->opt.feastol_abs, 1e-5); }},
        {"mip_heuristic 2\n", 0, "",  // the current (deprecated) option, not the renamed one
         [](VR_context *v) {
             EXPECT_EQ(v->opt.mip_heuristic, 2);
             EXPECT_EQ(v->opt.mip_heuristic_strategy, -1);
         }},
        {"outname a b c d e f g h i j k l\n", 0, "",  // ten tokens at most
         [](VR_context *v) { EXPECT_STREQ(v->opt.outname, "a b c d e f g h i"); }},
        {"maxit 1\nopttol 1e-7\nxtol 1e-9\nalgorithm cg\nbogus 1\nlmsize 5\nhessopt 6\nfeastol 1e-4\n"
         "ftol 1e-12\noutlev 4\n",
         -521, "VR_load_param_file found unknown token 'bogus', line 5\n" + refused("bogus"),
         [](VR_context *v) {
             EXPECT_EQ(v->opt.maxit, 1);
             EXPECT_EQ(v->opt.opttol, 1e-7);
             EXPECT_EQ(v->opt.xtol, 1e-9);
             EXPECT_EQ(v->opt.algorithm, 2);
             EXPECT_EQ(v->opt.lmsize, 5);
             EXPECT_EQ(v->opt.hessopt, 6);
             EXPECT_EQ(v->opt.feastol, 1e-4);
             EXPECT_EQ(v->opt.ftol, 1e-12);
             EXPECT_EQ(v->opt.outlev, 4);
         }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.text);
        // Needed because the cases share one context and many of them expect an untouched default.
        VRN_reset_params_to_defaults(vc);
        EXPECT_EQ(load(c.text), c.rc);
        EXPECT_EQ(out.all(), c.messages);
        c.check(vc);
    }
}

TEST_F(OptionFile, LongLinesContinueAsTheNextLine)
{
    // 1,023 characters fill the line buffer; the rest is read as line 2.
    std::string first = "maxit 7";
    // Pads with blanks, so that "bogus" begins exactly at character 1,024, the first one that no
    // longer fits.
    first.resize(1023, ' ');
    EXPECT_EQ(load(first + "bogus 1\n"), -521);
    EXPECT_EQ(out.all(), "VR_load_param_file found unknown token 'bogus', line 2\n" + refused("bogus"));
    // The part before the split was handled as a complete line of its own.
    EXPECT_EQ(vc->opt.maxit, 7);
}

TEST_F(OptionFile, StringValuesJoinTheirTokensAndOutdirIsChecked)
{
    const std::string sub = dir.path() + "/a b";
    ASSERT_EQ(mkdir(sub.c_str(), 0700), 0);
    // The file has three blanks between a and b. The reader joins the tokens with a single blank,
    // which is how the directory named "a b" is found.
    EXPECT_EQ(load("outdir " + dir.path() + "/a   b\n"), 0);
    ASSERT_NE(vc->opt.outdir, nullptr);
    EXPECT_EQ(std::string(vc->opt.outdir), sub + "/");  // the directory check adds the separator
    // A directory that does not exist is no refused line: the load succeeds, a warning is printed
    // and the option ends up unset.
    EXPECT_EQ(load("outdir " + dir.path() + "/missing\n"), 0);
    EXPECT_EQ(vc->opt.outdir, nullptr);
    EXPECT_NE(out.all().find("WARNING: Could not find outdir"), std::string::npos);
}

TEST_F(OptionFile, BlasLibraryRebindsAfterFileSettings)
{
    // The flag is set by hand to act as an already bound library; a cleared flag means that the
    // library has to be bound again.
    vc->blas_loaded = 1;
    EXPECT_EQ(load("blasoption 2\n"), 0);
    EXPECT_EQ(vc->blas_loaded, 0);
    vc->blas_loaded = 1;
    // Choosing 0 leaves the binding in place, unlike the 2 above.
    EXPECT_EQ(load("blasoption 0\n"), 0);
    EXPECT_EQ(vc->blas_loaded, 1);
    // Naming a library clears the flag even though blasoption is still 0 from the previous load.
    EXPECT_EQ(load("blasoptionlib libblas.so\n"), 0);
    EXPECT_EQ(vc->blas_loaded, 0);
}

TEST_F(OptionFile, UnopenableFiles)
{
    // Loading calls this an error and saving calls it a warning, yet both return -505. A null path
    // gets the same code.
    EXPECT_EQ(VR_load_param_file(vc, "/nonexistent/opts.txt"), -505);
    EXPECT_EQ(out.all(), "ERROR: Vorano could not open file '/nonexistent/opts.txt' for input.\n");
    out.messages.clear();
    EXPECT_EQ(VR_save_param_file(vc, "/nonexistent/opts.txt"), -505);
    EXPECT_EQ(out.all(), "WARNING: Vorano could not open file '/nonexistent/opts.txt' for output.\n");
    EXPECT_EQ(VR_load_param_file(vc, nullptr), -505);
}

// What is not a regular file gets each reader's cannot-open result (reading
// a directory or a device would find nothing, or never end), and a line
// without end is refused at its line number instead of being read forever.
TEST_F(OptionFile, OnlyRegularFilesWithBoundedLinesAreRead)
{
    const std::string fifo = dir.file("pipe");
    // Opening a pipe for reading normally waits until someone writes to it, and nobody does here,
    // so a reader that simply opened the path would hang the test.
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    struct Reader {
        const char *what;
        // A function pointer lets both readers go through the same checks; they differ only in the
        // wording of the message.
        int (*read)(VR_context *, const char *);
        const char *message;
    };
    const Reader readers[] = {
        {"options", VR_load_param_file, "ERROR: Vorano could not open file '%s' for input.\n"},
        {"tuner", VR_load_tuner_file, "WARNING: Vorano could not open file '%s' for input.\n"},
    };
    for (const Reader &r : readers) {
        // Even /dev/null is refused, although reading it would merely look like an empty file: the
        // kind of file decides, not its content.
        for (const std::string &path : {dir.path(), std::string("/dev/zero"), std::string("/dev/null"), fifo}) {
            SCOPED_TRACE(std::string(r.what) + " " + path);
            out.messages.clear();
            EXPECT_EQ(r.read(vc, path.c_str()), -505);
            char expected[512];
            std::snprintf(expected, sizeof expected, r.message, path.c_str());
            EXPECT_EQ(out.all(), expected);
        }
        SCOPED_TRACE(r.what);
        // The bound itself is taken; one character more is refused.
        const std::string path = dir.file("long.txt");
        writeFile(path, "\n" + std::string(65536, ' ') + "\n");
        out.messages.clear();
        EXPECT_EQ(r.read(vc, path.c_str()), 0) << out.all();
        // One blank too many, followed by a valid setting that must not take effect.
        writeFile(path, "\n" + std::string(65537, ' ') + "\nmaxit 8\n");
        out.messages.clear();
        EXPECT_EQ(r.read(vc, path.c_str()), -521);
        EXPECT_NE(out.all().find("ERROR: Line 2 of the options file is longer than 65536 characters.\n"),
                  std::string::npos)
            << out.all();
        // Zero bytes without a line end: they have to be counted as characters, because a length
        // measured as a C string would be 0 and the limit would never be reached.
        writeFile(path, std::string(200000, '\0'));
        out.messages.clear();
        EXPECT_EQ(r.read(vc, path.c_str()), -521);
        EXPECT_NE(out.all().find("ERROR: Line 1 of the options file"), std::string::npos) << out.all();
    }
    EXPECT_NE(vc->opt.maxit, 8);  // nothing after the refused line was read
}

TEST_F(OptionFile, OptionFileCanNameATunerFile)
{
    const std::string tuner = dir.file("tuner.txt");
    writeFile(tuner, "hessopt\n");
    // The tuner file is read in the course of loading the option file, and its single line gives
    // the single option counted below.
    EXPECT_EQ(load("tuner 1\ntuner_optionsfile " + tuner + "\n"), 0);
    EXPECT_EQ(vc->tuner_file_loaded, 1);
    EXPECT_EQ(vc->tuner_state->num_options, 1);
    // With the tuner off the file is only named.
    vc->tuner_file_loaded = 0;
    EXPECT_EQ(load("tuner 0\ntuner_optionsfile " + tuner + "\n"), 0);
    EXPECT_EQ(vc->tuner_file_loaded, 0);
    // A tuner file that cannot be read fails the option file.
    EXPECT_EQ(load("tuner 1\ntuner_optionsfile " + dir.file("none.txt") + "\n"), -521);
    // The load returns -521, but the text is the tuner reader's own warning, with no message about
    // a refused option after it.
    EXPECT_EQ(out.all(), "WARNING: Vorano could not open file '" + dir.file("none.txt") + "' for input.\n");
}

TEST_F(OptionFile, SavedLayout)
{
    // 0.1 has no exact binary form, so the file must carry 17 significant digits,
    // 0.10000000000000001, for the reader to arrive at the same double.
    ASSERT_EQ(VR_set_double_param(vc, VR_PARAM_OPTTOL, 0.1), 0);
    const std::string path = dir.file("saved.opt");
    ASSERT_EQ(VR_save_param_file(vc, path.c_str()), 0);
    const std::string text = readFile(path);
    // rfind with start position 0 can match only at the beginning, which makes this a test for a
    // prefix.
    EXPECT_EQ(text.rfind("\n# Pelmora Vorano 14.1.0 Options file\n\n", 0), 0u);
    const ParamSpec *alg = getParamSpecsFromAPIId(nullptr, VR_PARAM_ALGORITHM);
    std::string block = std::string("# ") + alg->description + "\n";
    // The expected text comes from the specification table itself, so it follows changes to the
    // items. Hidden items can be set but are not advertised in the file.
    for (int k = 0; k < alg->numItems; ++k) {
        if (alg->items[k].hidden) continue;
        block += "#     " + std::to_string(alg->items[k].value) + " (" + alg->items[k].name + "): " +
                 alg->items[k].description + "\n";
    }
    block += padded("algorithm") + "  0\n\n";
    EXPECT_NE(text.find(block), std::string::npos) << block;
    EXPECT_NE(text.find("\n" + padded("opttol") + "  0.10000000000000001\n\n"), std::string::npos);
    EXPECT_NE(text.find("\n" + padded("maxit") + "  0\n\n"), std::string::npos);
    // An option without a value is written as a comment, since a bare name would be refused on
    // reading.
    EXPECT_NE(text.find("\n# " + padded("outdir") + "  .\n\n"), std::string::npos);
    // Hidden and deprecated options are never written.
    EXPECT_EQ(text.find("presolve_dbg"), std::string::npos);
    // The line break before and the blank after keep this from matching mip_heuristic_strategy,
    // which may well be in the file.
    EXPECT_EQ(text.find("\nmip_heuristic "), std::string::npos);
    EXPECT_EQ(text.find("debugoptionsname"), std::string::npos);
    // The saved file reads back without a refused line.
    EXPECT_EQ(VR_load_param_file(vc, path.c_str()), 0);
}

namespace {

// A legal value different from the default for every visible option.
void setEveryVisibleOption(VR_context *vc, const TempDir &dir, const std::string &tunerFile)
{
    const ParamSpec *t = getVoranoParamSpecifications();
    for (int i = 0; i < getNbParamSpecs(); ++i) {
        const ParamSpec &p = t[i];
        // Skipped because the saver does not write them, so they could not make the round trip.
        if (p.tags & (VRN_TAG_HIDDEN | VRN_TAG_DEPRECATED)) continue;
        switch (p.type) {
        case VRN_PT_INT: {
            // Three above the default, or one below it when that passes the maximum: a default of
            // 10 with a maximum of 12 gives 13, which is too large, and so 9.
            int v = p.intDefault + 3;
            if ((p.boundKind & VRN_BOUND_MAX) && v > p.intMax) v = p.intDefault - 1;
            ASSERT_EQ(VR_set_int_param(vc, p.id, v), 0) << p.name;
            break;
        }
        case VRN_PT_ENUM: {
            int v = p.items[p.defaultItem].value;
            // Searches from the end for a visible item that is not the default. If there is none,
            // the default stays.
            for (int k = p.numItems - 1; k >= 0; --k)
                if (!p.items[k].hidden && p.items[k].value != v) {
                    v = p.items[k].value;
                    break;
                }
            if (p.id == VR_PARAM_OUTMODE) v = 0;  // keep output on the callback
            ASSERT_EQ(VR_set_int_param(vc, p.id, v), 0) << p.name;
            break;
        }
        case VRN_PT_DBL: {
            const double def = getDblParamDefaultValue(vc, &p);
            // The long factor yields values that need all 17 digits, so any rounding in the file
            // would show. Nothing can be added to a default of DBL_MAX, hence the separate
            // constant. A result above the maximum is replaced by a point one third into the
            // range: default 1 in [0, 1] gives about 1.247 and so becomes 0.333..., again no short
            // decimal.
            double v = def == DBL_MAX ? 1.2345678901234567e300 : def + 0.12345678901234567 * (std::fabs(def) + 1);
            if ((p.boundKind & VRN_BOUND_MAX) && v > p.dblMax) v = p.dblMin + (p.dblMax - p.dblMin) / 3.0;
            ASSERT_EQ(VR_set_double_param(vc, p.id, v), 0) << p.name;
            break;
        }
        case VRN_PT_STR: {
            // The blanks inside the value also test that the reader puts the tokens together
            // again.
            std::string v = std::string("lib ") + p.name + " value.so";
            if (p.id == VR_PARAM_OUTDIR) v = dir.path() + "/";
            if (p.id == VR_PARAM_TUNER_OPTIONSFILE) v = tunerFile;
            if (p.id == VR_PARAM_TUNER_OPTIONSFILE) {
                // The public setter would load the tuner file immediately; writing the field
                // directly leaves that to the context that reads the saved file.
                setStrParamValue(vc, &vc->opt, &p, v.c_str());  // without reading it now
            } else {
                ASSERT_EQ(VR_set_char_param(vc, p.id, v.c_str()), 0) << p.name;
            }
            break;
        }
        }
    }
}

// Numbers are compared by their bytes, which is stricter than ==: it tells 0 from -0 and accepts a
// NaN equal to itself. Texts are compared by content, because each context owns its own copy, and
// two unset texts are equal.
bool sameValue(const VR_context *a, const VR_context *b, const ParamSpec &p)
{
    const char *x = reinterpret_cast<const char *>(&a->opt) + p.offset;
    const char *y = reinterpret_cast<const char *>(&b->opt) + p.offset;
    switch (p.type) {
    case VRN_PT_INT:
    case VRN_PT_ENUM: return std::memcmp(x, y, sizeof(int32_t)) == 0;
    case VRN_PT_DBL: return std::memcmp(x, y, sizeof(double)) == 0;
    default: {
        const char *s = *reinterpret_cast<char *const *>(x);
        const char *u = *reinterpret_cast<char *const *>(y);
        return (s == nullptr && u == nullptr) || (s && u && std::strcmp(s, u) == 0);
    }
    }
}

}  // namespace

TEST(OptionFileRoundTrip, SaveThenReadKeepsEveryOptionBitForBit)
{
    TempDir dir;
    const std::string tunerFile = dir.file("tuner.txt");
    // Must exist before the load below, since reading the saved options also reads the tuner file
    // they name.
    writeFile(tunerFile, "hessopt 1 2\n");
    CapturedOutput outA, outB;
    int32_t rc = 0;
    VR_context *a = vrn_new_basic(&CapturedOutput::puts, &outA, nullptr, &rc);
    VR_context *b = vrn_new_basic(&CapturedOutput::puts, &outB, nullptr, &rc);
    ASSERT_NE(a, nullptr);
    ASSERT_NE(b, nullptr);
    // Only the first context is changed. The second stays at its defaults, so every matching value
    // must have come through the file.
    setEveryVisibleOption(a, dir, tunerFile);
    const std::string first = dir.file("first.opt");
    const std::string second = dir.file("second.opt");
    ASSERT_EQ(VR_save_param_file(a, first.c_str()), 0);
    EXPECT_EQ(VR_load_param_file(b, first.c_str()), 0) << outB.all();

    const ParamSpec *t = getVoranoParamSpecifications();
    int compared = 0;
    for (int i = 0; i < getNbParamSpecs(); ++i) {
        const ParamSpec &p = t[i];
        if (p.tags & (VRN_TAG_HIDDEN | VRN_TAG_DEPRECATED)) {
            // Not written: the reader leaves them at their defaults.
            VR_context *fresh = VRN_new();
            EXPECT_TRUE(sameValue(b, fresh, p)) << p.name;
            VRN_free(&fresh);
            continue;
        }
        EXPECT_TRUE(sameValue(a, b, p)) << p.name;
        ++compared;
    }
    // Guards against a loop that skips nearly everything and passes without having compared much.
    EXPECT_GT(compared, 190);
    // The tuner file named by the saved options was read with them.
    EXPECT_EQ(b->tuner_file_loaded, 1);
    // Written again, the file is the same text.
    ASSERT_EQ(VR_save_param_file(b, second.c_str()), 0);
    // Equal text the second time means that saving loses nothing and does not depend on how the
    // values were set.
    EXPECT_EQ(readFile(first), readFile(second));
    VRN_free(&a);
    VRN_free(&b);
}

TEST_F(OptionFile, LineBreaksInsideAStringValueCannotAddOptionLines)
{
    // Written as it stands, the value would spill over into a second line reading "outlev 0", and
    // loading the file would silence the output. The saver writes the line break as a blank, so
    // the words stay part of the name.
    ASSERT_EQ(VR_set_char_param(vc, VR_PARAM_CPLEXLIB, "libcplex.so\noutlev 0"), 0);
    const std::string path = dir.file("saved.opt");
    ASSERT_EQ(VR_save_param_file(vc, path.c_str()), 0);
    VRN_reset_params_to_defaults(vc);
    EXPECT_EQ(VR_load_param_file(vc, path.c_str()), 0);
    EXPECT_STREQ(vc->opt.cplexlibname, "libcplex.so outlev 0");
    EXPECT_EQ(vc->opt.outlev, 2);
}

// A string value of blanks and control characters would be saved as a line
// without argument, which the reader refuses: every setter refuses it and
// keeps the value it had, so a saved file always reads back.
TEST_F(OptionFile, BlankStringValuesAreRefusedSoSavedFilesReadBack)
{
    // expectCplexlibRefuses relies on this value being in place.
    ASSERT_EQ(VR_set_char_param(vc, VR_PARAM_CPLEXLIB, "libcplex.so"), 0);
    const char *blanks[] = {"\x05", " ", "\t\x7f", "\x01\x02 \x1f"};
    for (const char *text : blanks) {
        // These texts cannot be printed, so the trace shows the code of the first character.
        SCOPED_TRACE(static_cast<int>(static_cast<unsigned char>(text[0])));
        expectCplexlibRefuses(text);
    }
    // The log file's name, the case as first met.
    const char *name = vc->opt.outname;
    EXPECT_EQ(VR_set_char_param(vc, VR_PARAM_OUTNAME, "\x05"), -1);
    EXPECT_NE(VR_set_char_param_by_name(vc, "outname", "\x05"), 0);
    // Comparing the pointer itself shows that the old text was not even freed and replaced.
    EXPECT_EQ(vc->opt.outname, name);
    // A control character beside visible text is kept, and written as a blank.
    ASSERT_EQ(VR_set_char_param(vc, VR_PARAM_CPLEXLIB, "a\x05" "b"), 0);
    const std::string path = dir.file("saved.opt");
    ASSERT_EQ(VR_save_param_file(vc, path.c_str()), 0);
    VRN_reset_params_to_defaults(vc);
    EXPECT_EQ(VR_load_param_file(vc, path.c_str()), 0) << out.all();
    EXPECT_STREQ(vc->opt.cplexlibname, "a b");
}

// A value whose first visible character is '#' (DEL and control
// characters before it are written as blanks) would be saved as a comment
// after the name, a line without argument that the reader refuses: every
// setter refuses it, so the saved file reads back. A '#' later in the text
// begins no comment line and round-trips.
TEST_F(OptionFile, StringValuesThatWouldSaveAsACommentAreRefused)
{
    ASSERT_EQ(VR_set_char_param(vc, VR_PARAM_CPLEXLIB, "libcplex.so"), 0);
    // The # does not have to come first: blanks, control characters and DEL before it vanish on
    // saving, so each of these would leave a line whose value starts a comment.
    const char *comments[] = {"\x7f#", "#lib", "\x7f#x", " \t#x", "\x01\x7f #"};
    for (const char *text : comments) {
        SCOPED_TRACE(text);
        expectCplexlibRefuses(text);
    }
    const std::string path = dir.file("saved.opt");
    // The second text is split into two literals because b is a hexadecimal digit and would
    // otherwise be read as part of the \x7f escape.
    for (const char *text : {"lib#1.so",
                             "a\x7f"
                             "b#"}) {
        SCOPED_TRACE(text);
        ASSERT_EQ(VR_set_char_param(vc, VR_PARAM_CPLEXLIB, text), 0);
        ASSERT_EQ(VR_save_param_file(vc, path.c_str()), 0);
        // Clears cplexlib, so the value compared at the end can only come from the file.
        VRN_reset_params_to_defaults(vc);
        out.messages.clear();
        EXPECT_EQ(VR_load_param_file(vc, path.c_str()), 0) << out.all();
        // DEL comes back as a blank, so the second text does not return unchanged, but its # does.
        EXPECT_STREQ(vc->opt.cplexlibname, std::string(text) == "lib#1.so" ? "lib#1.so" : "a b#");
    }
}
