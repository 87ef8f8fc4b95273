// The stand-in model-object interface (core library, interface version
// 27): boot symbols, the entries the plug-in calls, and the host calls that
// load a model file and report what was written back.
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <sstream>

#include "standin/environment.h"
#include "standin/host.h"
#include "standin/model.h"
#include "standin/protocol.h"

using standin::Model;
using standin::QTerm;
using standin::SparseEntry;

namespace {

// Handed to STANDIN_BOOT with kEntries, so the version announced and the table of entries belong
// together and should change together.
constexpr int kVersion = 27;
// Size taken for granted for each text buffer a caller passes in: the functions here write up to
// 256 bytes without asking how large the buffer is. A longer string is cut to 255 characters plus
// the closing NUL.
constexpr int kTextLen = 256;

// Each list has to agree with the function defined below: the code of the return type first, then
// one code per argument, with the model handle left out. tmdGetVarLowerOne returns a double and
// takes one int, hence {13, 3}. Functions that fill a char buffer carry a leading C in their
// definition but not in this table. Changing a parameter list means changing its line here as
// well.
const standin::EntrySig kEntries[] = {
    {"tmdObjStyleSet", {0, 3}},
    {"tmdObjReformSet", {0, 15}},
    {"tmdIndexBaseSet", {0, 3}},
    {"tmdPinfSet", {0, 13}},
    {"tmdMinfSet", {0, 13}},
    {"tmdQExtractAlgSet", {0, 3}},
    {"tmdUseQSet", {0, 15}},
    {"tmdHessInclQRowsSet", {0, 15}},
    {"tmdSetNRowPerm", {3}},
    {"tmdGetQMakerStats", {3, 12, 14, 25, 25}},
    {"tmdModelType", {3}},
    {"tmdModelSeqNr", {3}},
    {"tmdN", {3}},
    {"tmdM", {3}},
    {"tmdNDisc", {3}},
    {"tmdNLN", {3}},
    {"tmdSense", {3}},
    {"tmdObjConst", {13}},
    {"tmdGetObjOrder", {3}},
    {"tmdGetEquOrderOne", {3, 3}},
    {"tmdOptFile", {3}},
    {"tmdNameOptFile", {12}},
    {"tmdEnvironment", {1}},
    {"tmdDictionary", {3}},
    {"tmdDict", {1}},
    {"tmdGetVarLower", {3, 6}},
    {"tmdGetVarUpper", {3, 6}},
    {"tmdGetVarLowerOne", {13, 3}},
    {"tmdGetVarUpperOne", {13, 3}},
    {"tmdGetVarL", {3, 6}},
    {"tmdGetVarLOne", {13, 3}},
    {"tmdGetVarM", {3, 6}},
    {"tmdGetVarMOne", {13, 3}},
    {"tmdGetVarTypeOne", {3, 3}},
    {"tmdGetVarTypeTxt", {3, 3, 12}},
    {"tmdGetColStat", {3, 3, 4, 4, 4, 4}},
    {"tmdGetVarNameOne", {12, 3}},
    {"tmdGetRhsOne", {13, 3}},
    {"tmdGetEquTypeOne", {3, 3}},
    {"tmdGetEquTypeTxt", {3, 3, 12}},
    {"tmdGetEquMatch", {3, 8}},
    {"tmdGetEquMatchOne", {3, 3}},
    {"tmdGetEquM", {3, 6}},
    {"tmdGetEquMOne", {13, 3}},
    {"tmdGetEquL", {3, 6}},
    {"tmdGetEquNameOne", {12, 3}},
    {"tmdGetObjSparse", {3, 8, 6, 8, 4, 4}},
    {"tmdGetRowSparse", {3, 3, 8, 6, 8, 4, 4}},
    {"tmdGetObjSparseEx", {3, 8, 6, 8, 4, 4, 4}},
    {"tmdGetRowSparseEx", {3, 3, 8, 6, 8, 4, 4, 4}},
    {"tmdObjQMatNZ64", {23}},
    {"tmdMaxQNZ64", {23}},
    {"tmdGetObjQMat", {3, 8, 8, 6}},
    {"tmdGetRowQNZOne64", {23, 3}},
    {"tmdGetRowQMat", {3, 3, 8, 8, 6}},
    {"tmdObjNLNZEx", {3}},
    {"tmdGNLNZ64", {23}},
    {"tmdHessLoad", {3, 13, 21, 21}},
    {"tmdHessLagNz64", {23}},
    {"tmdHessLagStruct", {3, 8, 8}},
    {"tmdEvalNewPoint", {3, 5}},
    {"tmdEvalFuncNLObj", {3, 5, 14, 4}},
    {"tmdEvalFuncNL", {3, 3, 5, 14, 4}},
    {"tmdEvalGradNLObj", {3, 5, 14, 6, 14, 4}},
    {"tmdEvalGradNL", {3, 3, 5, 14, 6, 14, 4}},
    {"tmdHessLagValue", {3, 5, 5, 6, 13, 13, 4}},
    {"tmdHessLagVec", {3, 5, 5, 5, 6, 13, 13, 4}},
    {"tmdSolveStatSet", {0, 3}},
    {"tmdModelStatSet", {0, 3}},
    {"tmdModelStat", {3}},
    {"tmdSetHeadnTail", {0, 3, 13}},
    {"tmdSetSolution", {3, 5, 5, 5, 5}},
    {"tmdSetSolutionFixer", {3, 3, 5, 5, 7, 7, 13, 13}},
    {"tmdCompleteSolution", {3}},
    {"tmdSetSolutionEquRec", {3, 3, 13, 13, 3, 3}},
    {"tmdSetSolutionVarRec", {3, 3, 13, 13, 3, 3}},
};

// The cast is unchecked, so a handle must be the very Model pointer that was given out, not null
// and not a pointer to something else.
Model &md(void *h) { return *static_cast<Model *>(h); }

// Index conversions under the index base the plug-in set.
int in(const Model &m, int i) { return i - m.indexBase; }
// Inside Model rows and columns count from 0. With index base 1 the plug-in's row 1 becomes 0
// through in(), and column 0 leaves as 1 through out().
int out(const Model &m, int i) { return i + m.indexBase; }
// Expects an index that has already gone through in(). The check matters beyond array bounds:
// Model's methods take row -1 as the objective, and with base 1 a plug-in index of 0 turns into
// -1, so without it a row entry would answer with the objective's data.
bool validRow(const Model &m, int i) { return i >= 0 && i < m.m(); }
bool validCol(const Model &m, int j) { return j >= 0 && j < m.n(); }

// Bounds stay infinite inside the model and are translated when read, so tmdPinfSet and tmdMinfSet
// work whether they come before or after loading. Just exact infinities are replaced; a finite
// bound passes through even if it lies beyond pinf.
double bound(const Model &m, double b)
{
    if (b == HUGE_VAL) return m.pinf;
    if (b == -HUGE_VAL) return m.minf;
    return b;
}

void text(char *buf, const std::string &s) { std::snprintf(buf, kTextLen, "%s", s.c_str()); }

// Common body of the four sparse entries; row is 0-based, or -1 for the objective. idx, val, flags
// and qcount may be null, count and nlcount may not. The arrays must have room for the whole row,
// since no capacity is passed. When this row is the misreported one, nlcount alone is shifted:
// with three entries flagged 2 and misreportBy 2 it says 5, while flags still marks three.
int sparseOut(const Model &m, int row, bool ex, int *idx, double *val, int *flags, int *count, int *qcount,
              int *nlcount)
{
    const auto entries = m.sparse(row, ex);
    int k = 0, q = 0, nl = 0;
    for (const SparseEntry &e : entries) {
        if (idx) idx[k] = out(m, e.col);
        if (val) val[k] = e.value;
        if (flags) flags[k] = e.flag;
        // The comparison adds 0 or 1. Without ex the quadratic entries arrive with flag 0, so q
        // stays 0 in that form.
        q += e.flag == 1;
        nl += e.flag == 2;
        ++k;
    }
    *count = k;
    if (qcount) *qcount = q;
    *nlcount = nl + (m.misreportRow >= 0 && row == m.misreportRow ? m.misreportBy : 0);
    return 0;
}

// Writes the lower triangle under the 1/2 x'Qx convention, so a term 3 x x appears as coefficient
// 6 on the diagonal, while 3 x y appears once as 3. The three arrays need as many places as
// tmdObjQMatNZ64 or tmdGetRowQNZOne64 reports, because those count the same qmatrix list.
int qOut(const Model &m, int row, int *first, int *second, double *coef)
{
    const auto q = m.qmatrix(row);
    for (std::size_t k = 0; k < q.size(); ++k) {
        first[k] = out(m, q[k].s);
        second[k] = out(m, q[k].t);
        coef[k] = q[k].q;
    }
    return 0;
}

// Counts the entries flagged 2, before any misreporting is added. The test on the order comes
// first so that a part of order 1 or 2 is answered without building its sparse list.
int nlCount(const Model &m, int row)
{
    if (m.order(row) != 3) return 0;
    int nl = 0;
    for (const SparseEntry &e : m.sparse(row, true)) nl += e.flag == 2;
    return nl;
}

const char *varTypeText(int type)
{
    switch (type) {
    case 0:
        return "continuous";
    case 1:
        return "binary";
    case 2:
        return "integer";
    default:
        return "unknown";
    }
}

const char *equTypeText(int type)
{
    static const char *const kText[] = {"=E=", "=G=", "=L=", "=N="};
    return type >= 0 && type < 4 ? kText[type] : "=?=";
}

}  // namespace

STANDIN_BOOT(Model, tmdXCreate, tmdXFree, CtmdXCheck, CtmdXAPIVersion, kEntries, "model object", kVersion)
STANDIN_CREATE_D(Model, CtmdXCreateD)

// Conventions.
STANDIN_EXPORT void tmdObjStyleSet(void *h, int v) { md(h).objStyle = v; }
STANDIN_EXPORT void tmdObjReformSet(void *h, int v) { md(h).objReform = v; }
// Any nonzero value becomes 1, so in() and out() shift by 0 or 1 and nothing else. Stored indices
// are not rewritten; a change affects the calls that follow, and indices handed out earlier no
// longer match.
STANDIN_EXPORT void tmdIndexBaseSet(void *h, int v) { md(h).indexBase = v ? 1 : 0; }
STANDIN_EXPORT void tmdPinfSet(void *h, double v) { md(h).pinf = v; }
STANDIN_EXPORT void tmdMinfSet(void *h, double v) { md(h).minf = v; }
STANDIN_EXPORT void tmdQExtractAlgSet(void *h, int v) { md(h).qExtractAlg = v; }
STANDIN_EXPORT void tmdUseQSet(void *h, int v) { md(h).useQ = v != 0; }
STANDIN_EXPORT void tmdHessInclQRowsSet(void *h, int v) { md(h).hessInclQRows = v != 0; }
// Answers success and changes nothing: the rows keep the order they have in the model.
STANDIN_EXPORT int tmdSetNRowPerm(void *) { return 0; }
STANDIN_EXPORT int CtmdGetQMakerStats(void *, char *alg, double *seconds, std::int64_t *threePass,
                                      std::int64_t *doubleForward)
{
    text(alg, "stand-in");
    *seconds = 0.0;
    *threePass = 0;
    *doubleForward = 0;
    return 0;
}

// Model facts.
STANDIN_EXPORT int tmdModelType(void *h) { return md(h).modelType; }
STANDIN_EXPORT int tmdModelSeqNr(void *h) { return md(h).seqNr; }
STANDIN_EXPORT int tmdN(void *h) { return md(h).n(); }
STANDIN_EXPORT int tmdM(void *h) { return md(h).m(); }
STANDIN_EXPORT int tmdNDisc(void *h)
{
    int k = 0;
    // Types 1 and 2 count as discrete. A variable given with some other host type number is left
    // out of the count.
    for (const auto &v : md(h).vars) k += v.type == 1 || v.type == 2;
    return k;
}
// Nonlinear nonzeros of the rows (the Jacobian's nonlinear part) and of
// the whole model, the objective's included.
namespace {
int rowsNonlinear(void *h)
{
    int k = 0;
    for (int i = 0; i < md(h).m(); ++i) k += nlCount(md(h), i);
    return k;
}
}  // namespace
// Built from the true counts, so the misreport settings do not reach this number, unlike
// tmdGNLNZ64 and tmdObjNLNZEx.
STANDIN_EXPORT int tmdNLN(void *h) { return rowsNonlinear(h) + nlCount(md(h), -1); }
STANDIN_EXPORT int tmdSense(void *h) { return md(h).sense; }
STANDIN_EXPORT double tmdObjConst(void *h) { return md(h).objConst; }
STANDIN_EXPORT int tmdGetObjOrder(void *h) { return md(h).order(-1); }
STANDIN_EXPORT int tmdGetEquOrderOne(void *h, int i)
{
    i = in(md(h), i);
    // A bad index gives 0, which cannot be mistaken for an order, since those run from 1 to 3.
    return validRow(md(h), i) ? md(h).order(i) : 0;
}
STANDIN_EXPORT int tmdOptFile(void *h) { return md(h).optFile.empty() ? 0 : 1; }
STANDIN_EXPORT char *CtmdNameOptFile(void *h, char *buf)
{
    text(buf, md(h).optFile);
    return buf;
}
STANDIN_EXPORT void *tmdEnvironment(void *h) { return md(h).env; }
STANDIN_EXPORT int tmdDictionary(void *h) { return md(h).hasDictionary ? 1 : 0; }
// The names are collected at loading even if the file sets "dictionary" to false, so the flag has
// to be tested here to agree with tmdDictionary. The object belongs to the model and goes away
// with it; the caller must not free it.
STANDIN_EXPORT void *tmdDict(void *h) { return md(h).hasDictionary ? md(h).dict : nullptr; }

// Variables.
STANDIN_EXPORT int tmdGetVarLower(void *h, double *v)
{
    // The index base shifts index values, not array positions: v[0] is the first column under
    // either base, and v must hold n values.
    for (int j = 0; j < md(h).n(); ++j) v[j] = bound(md(h), md(h).vars[static_cast<std::size_t>(j)].lower);
    return 0;
}
STANDIN_EXPORT int tmdGetVarUpper(void *h, double *v)
{
    for (int j = 0; j < md(h).n(); ++j) v[j] = bound(md(h), md(h).vars[static_cast<std::size_t>(j)].upper);
    return 0;
}
STANDIN_EXPORT int tmdGetVarL(void *h, double *v)
{
    for (int j = 0; j < md(h).n(); ++j) v[j] = md(h).vars[static_cast<std::size_t>(j)].level;
    return 0;
}
STANDIN_EXPORT int tmdGetVarM(void *h, double *v)
{
    for (int j = 0; j < md(h).n(); ++j) v[j] = md(h).vars[static_cast<std::size_t>(j)].marginal;
    return 0;
}

// EXPR is evaluated with m, the shifted j and var in scope. The bad-index answer is NAN, which
// compares unequal even to itself, so a caller has to test it with isnan.
#define STANDIN_VAR_ONE(NAME, EXPR, BAD)                                          \
    STANDIN_EXPORT double NAME(void *h, int j)                                    \
    {                                                                             \
        Model &m = md(h);                                                         \
        j = in(m, j);                                                             \
        if (!validCol(m, j)) return BAD;                                          \
        const standin::Var &var = m.vars[static_cast<std::size_t>(j)];            \
        return EXPR;                                                              \
    }
STANDIN_VAR_ONE(tmdGetVarLowerOne, bound(m, var.lower), NAN)
STANDIN_VAR_ONE(tmdGetVarUpperOne, bound(m, var.upper), NAN)
STANDIN_VAR_ONE(tmdGetVarLOne, var.level, NAN)
STANDIN_VAR_ONE(tmdGetVarMOne, var.marginal, NAN)
#undef STANDIN_VAR_ONE

STANDIN_EXPORT int tmdGetVarTypeOne(void *h, int j)
{
    j = in(md(h), j);
    return validCol(md(h), j) ? md(h).vars[static_cast<std::size_t>(j)].type : -1;
}
STANDIN_EXPORT int CtmdGetVarTypeTxt(void *h, int j, char *buf)
{
    j = in(md(h), j);
    // The buffer is left untouched on this path, so the return code must be looked at before the
    // text.
    if (!validCol(md(h), j)) return 1;
    // The word is written with a blank on either side, as in " binary ", so a reader has to trim
    // it before comparing.
    std::snprintf(buf, kTextLen, " %s ", varTypeText(md(h).vars[static_cast<std::size_t>(j)].type));
    return 0;
}
// Column statistics: rows the column appears in, rows where it is in an
// expression, rows where it is in a quadratic term, and 1 when it is in
// the objective's quadratic or nonlinear part (else 0).
STANDIN_EXPORT int tmdGetColStat(void *h, int j, int *rows, int *nonlinear, int *quadratic, int *objective)
{
    Model &m = md(h);
    j = in(m, j);
    if (!validCol(m, j)) return 1;
    // The plug-in asks for every column in turn: all of them come from one
    // pass over the model's terms, made at the first question.
    if (m.colStats.size() != m.vars.size()) m.buildColStats();
    const Model::ColStat &s = m.colStats[static_cast<std::size_t>(j)];
    *rows = s.rows;
    *nonlinear = s.nonlinear;
    *quadratic = s.quadratic;
    *objective = s.objective;
    return 0;
}
STANDIN_EXPORT char *CtmdGetVarNameOne(void *h, int j, char *buf)
{
    j = in(md(h), j);
    // A bad index yields an empty string and no error, which looks the same as a variable whose
    // name is empty.
    text(buf, validCol(md(h), j) ? md(h).vars[static_cast<std::size_t>(j)].name : "");
    return buf;
}

// Rows.
STANDIN_EXPORT double tmdGetRhsOne(void *h, int i)
{
    i = in(md(h), i);
    return validRow(md(h), i) ? md(h).rows[static_cast<std::size_t>(i)].rhs : NAN;
}
STANDIN_EXPORT int tmdGetEquTypeOne(void *h, int i)
{
    i = in(md(h), i);
    return validRow(md(h), i) ? md(h).rows[static_cast<std::size_t>(i)].type : -1;
}
STANDIN_EXPORT int CtmdGetEquTypeTxt(void *h, int i, char *buf)
{
    i = in(md(h), i);
    if (!validRow(md(h), i)) return 1;
    std::snprintf(buf, kTextLen, " %s ", equTypeText(md(h).rows[static_cast<std::size_t>(i)].type));
    return 0;
}
STANDIN_EXPORT int tmdGetEquMatchOne(void *h, int i)
{
    i = in(md(h), i);
    if (!validRow(md(h), i)) return -1;
    const int j = md(h).rows[static_cast<std::size_t>(i)].match;
    // A negative match means no column and is passed on unshifted. With base 1, adding the base
    // would turn -1 into 0 and hide the sign that callers test.
    return j >= 0 ? out(md(h), j) : j;
}
STANDIN_EXPORT int tmdGetEquMatch(void *h, int *match)
{
    // The single-row function expects an index in the plug-in's base and undoes the shift itself,
    // so the 0-based i has to go through out() first.
    for (int i = 0; i < md(h).m(); ++i) match[i] = tmdGetEquMatchOne(h, out(md(h), i));
    return 0;
}
STANDIN_EXPORT int tmdGetEquM(void *h, double *v)
{
    for (int i = 0; i < md(h).m(); ++i) v[i] = md(h).rows[static_cast<std::size_t>(i)].marginal;
    return 0;
}
STANDIN_EXPORT double tmdGetEquMOne(void *h, int i)
{
    i = in(md(h), i);
    return validRow(md(h), i) ? md(h).rows[static_cast<std::size_t>(i)].marginal : NAN;
}
STANDIN_EXPORT int tmdGetEquL(void *h, double *v)
{
    for (int i = 0; i < md(h).m(); ++i) v[i] = md(h).rows[static_cast<std::size_t>(i)].level;
    return 0;
}
STANDIN_EXPORT char *CtmdGetEquNameOne(void *h, int i, char *buf)
{
    i = in(md(h), i);
    text(buf, validRow(md(h), i) ? md(h).rows[static_cast<std::size_t>(i)].name : "");
    return buf;
}

// Structure.
STANDIN_EXPORT int tmdGetObjSparse(void *h, int *idx, double *val, int *flags, int *count, int *nlcount)
{
    return sparseOut(md(h), -1, false, idx, val, flags, count, nullptr, nlcount);
}
// This form has no place for a quadratic count, so quadratic entries are indistinguishable from
// linear ones here; a caller that needs to tell them apart uses tmdGetRowSparseEx.
STANDIN_EXPORT int tmdGetRowSparse(void *h, int i, int *idx, double *val, int *flags, int *count, int *nlcount)
{
    i = in(md(h), i);
    if (!validRow(md(h), i)) return 1;
    return sparseOut(md(h), i, false, idx, val, flags, count, nullptr, nlcount);
}
STANDIN_EXPORT int tmdGetObjSparseEx(void *h, int *idx, double *val, int *flags, int *count, int *qcount,
                                     int *nlcount)
{
    return sparseOut(md(h), -1, true, idx, val, flags, count, qcount, nlcount);
}
STANDIN_EXPORT int tmdGetRowSparseEx(void *h, int i, int *idx, double *val, int *flags, int *count, int *qcount,
                                     int *nlcount)
{
    i = in(md(h), i);
    if (!validRow(md(h), i)) return 1;
    return sparseOut(md(h), i, true, idx, val, flags, count, qcount, nlcount);
}
STANDIN_EXPORT std::int64_t tmdObjQMatNZ64(void *h) { return static_cast<std::int64_t>(md(h).qmatrix(-1).size()); }
STANDIN_EXPORT std::int64_t tmdGetRowQNZOne64(void *h, int i)
{
    i = in(md(h), i);
    return validRow(md(h), i) ? static_cast<std::int64_t>(md(h).qmatrix(i).size()) : 0;
}
STANDIN_EXPORT std::int64_t tmdMaxQNZ64(void *h)
{
    std::int64_t most = 0;
    // The objective's Q is not part of the maximum. The explicit template type is needed because
    // size() is unsigned while most is signed. Each call builds every row's matrix anew.
    for (int i = 0; i < md(h).m(); ++i) most = std::max<std::int64_t>(most, md(h).qmatrix(i).size());
    return most + md(h).misreportMaxQBy;
}
STANDIN_EXPORT int tmdGetObjQMat(void *h, int *first, int *second, double *coef)
{
    return qOut(md(h), -1, first, second, coef);
}
STANDIN_EXPORT int tmdGetRowQMat(void *h, int i, int *first, int *second, double *coef)
{
    i = in(md(h), i);
    if (!validRow(md(h), i)) return 1;
    return qOut(md(h), i, first, second, coef);
}
// The shift is applied here and not in tmdGetObjSparse or its Ex form, so a nonzero
// misreportObjectiveBy makes this count differ from what those two return.
STANDIN_EXPORT int tmdObjNLNZEx(void *h) { return nlCount(md(h), -1) + md(h).misreportObjectiveBy; }
STANDIN_EXPORT std::int64_t tmdGNLNZ64(void *h)
{
    // The misreported row's error is carried into the total, so rows and total still agree;
    // misreportTotalBy then breaks that agreement. With true counts 3 and 2 and row 0 off by 1,
    // the rows say 4 and 2 and the total 6; a misreportTotalBy of 1 makes it 7.
    return rowsNonlinear(h) + (md(h).misreportRow >= 0 ? md(h).misreportBy : 0) + md(h).misreportTotalBy;
}

// Hessians: both forms unless the model file withholds one.
STANDIN_EXPORT int tmdHessLoad(void *h, double, int *hessVec, int *full)
{
    Model &m = md(h);
    // Both flags are read and written: a nonzero request survives if the model can give that form,
    // and a request of 0 stays 0.
    if (*hessVec) *hessVec = m.canHessVec ? 1 : 0;
    if (*full) *full = m.canFullHessian ? 1 : 0;
    // The pairs must exist before tmdHessLagNz64, tmdHessLagStruct and tmdHessLagValue are called,
    // since these take their size and positions from hessPairs.
    m.buildHessPairs();
    return 0;
}
STANDIN_EXPORT std::int64_t tmdHessLagNz64(void *h) { return static_cast<std::int64_t>(md(h).hessPairs.size()); }
// Position k here is the position k that tmdHessLagValue fills. The pairs come with first <=
// second, the opposite triangle from the one the Q matrix entries deliver.
STANDIN_EXPORT int tmdHessLagStruct(void *h, int *first, int *second)
{
    const Model &m = md(h);
    for (std::size_t k = 0; k < m.hessPairs.size(); ++k) {
        first[k] = out(m, m.hessPairs[k].first);
        second[k] = out(m, m.hessPairs[k].second);
    }
    return 0;
}

// Evaluation: the nonlinear parts at x; domain errors are counted in
// errors, and the call still answers 0.
STANDIN_EXPORT int tmdEvalNewPoint(void *, const double *) { return 0; }
// The null gradient asks evalNL for the value alone.
STANDIN_EXPORT int tmdEvalFuncNLObj(void *h, const double *x, double *value, int *errors)
{
    *errors = md(h).evalNL(-1, x, value, nullptr) ? 0 : 1;
    return 0;
}
STANDIN_EXPORT int tmdEvalFuncNL(void *h, int i, const double *x, double *value, int *errors)
{
    i = in(md(h), i);
    if (!validRow(md(h), i)) return 1;
    *errors = md(h).evalNL(i, x, value, nullptr) ? 0 : 1;
    return 0;
}
namespace {
// grad is dense, one value per column, and directional is its product with x: for x*x at x = 3 the
// gradient is 6 and directional 18. The sum is formed even when evalNL fails, so errors has to be
// read before the numbers are used.
int evalGrad(Model &m, int row, const double *x, double *value, double *grad, double *directional, int *errors)
{
    *errors = m.evalNL(row, x, value, grad) ? 0 : 1;
    double d = 0.0;
    for (int j = 0; j < m.n(); ++j) d += grad[j] * x[j];
    *directional = d;
    return 0;
}
}  // namespace
STANDIN_EXPORT int tmdEvalGradNLObj(void *h, const double *x, double *value, double *grad, double *directional,
                                    int *errors)
{
    return evalGrad(md(h), -1, x, value, grad, directional, errors);
}
STANDIN_EXPORT int tmdEvalGradNL(void *h, int i, const double *x, double *value, double *grad,
                                 double *directional, int *errors)
{
    i = in(md(h), i);
    if (!validRow(md(h), i)) return 1;
    return evalGrad(md(h), i, x, value, grad, directional, errors);
}
STANDIN_EXPORT int tmdHessLagValue(void *h, const double *x, const double *lambda, double *values, double objWeight,
                                   double conWeight, int *errors)
{
    const Model &m = md(h);
    // addHessian adds to what is there, so the array must start at zero or the previous call's
    // values would remain in it.
    std::fill(values, values + m.hessPairs.size(), 0.0);
    bool ok = m.addHessian(-1, x, objWeight, values, nullptr, nullptr);
    // The result is the Hessian of objWeight times the objective minus conWeight times the sum of
    // lambda[i] times row i: with conWeight 1 and lambda[i] 2 the row enters with weight -2. The
    // call stands before "&& ok" on purpose of order: the other way round, one failed part would
    // make the remaining rows be skipped.
    for (int i = 0; i < m.m(); ++i) ok = m.addHessian(i, x, -conWeight * lambda[i], values, nullptr, nullptr) && ok;
    *errors = ok ? 0 : 1;
    return 0;
}
STANDIN_EXPORT int tmdHessLagVec(void *h, const double *x, const double *lambda, const double *v, double *hv,
                                 double objWeight, double conWeight, int *errors)
{
    const Model &m = md(h);
    // hv is cleared before v is read, so the two must not be the same array; both hold n values.
    std::fill(hv, hv + m.n(), 0.0);
    bool ok = m.addHessian(-1, x, objWeight, nullptr, v, hv);
    // Same weights and same call order as in tmdHessLagValue, but with values null and v and hv
    // given, which selects the product form of addHessian.
    for (int i = 0; i < m.m(); ++i) ok = m.addHessian(i, x, -conWeight * lambda[i], nullptr, v, hv) && ok;
    *errors = ok ? 0 : 1;
    return 0;
}

// Results.
STANDIN_EXPORT void tmdSolveStatSet(void *h, int v) { md(h).solveStat = v; }
STANDIN_EXPORT void tmdModelStatSet(void *h, int v) { md(h).modelStat = v; }
STANDIN_EXPORT int tmdModelStat(void *h) { return md(h).modelStat; }
// Writing the same k again replaces the earlier value.
STANDIN_EXPORT void tmdSetHeadnTail(void *h, int k, double v) { md(h).headTail[k] = v; }
namespace {
// Variable levels and marginals, then equation marginals and levels.
void writeSolution(Model &m, const double *xl, const double *xm, const double *em, const double *el)
{
    // A null array leaves its field as it was, which lets a caller write just a part of the
    // solution. Positions are 0-based whatever the index base.
    for (int j = 0; j < m.n(); ++j) {
        if (xl) m.vars[static_cast<std::size_t>(j)].level = xl[j];
        if (xm) m.vars[static_cast<std::size_t>(j)].marginal = xm[j];
    }
    for (int i = 0; i < m.m(); ++i) {
        // The equation marginals come before the levels in the parameter list. Both are const
        // double pointers, so swapping them at a call would compile without a complaint.
        if (el) m.rows[static_cast<std::size_t>(i)].level = el[i];
        if (em) m.rows[static_cast<std::size_t>(i)].marginal = em[i];
    }
}
}  // namespace
STANDIN_EXPORT int tmdSetSolution(void *h, const double *xl, const double *xm, const double *em, const double *el)
{
    // Counts whole-solution writes through this entry; the fixer has its own counter, and the
    // single-record writes are not counted.
    ++md(h).solutionCalls;
    writeSolution(md(h), xl, xm, em, el);
    return 0;
}
// The stand-in's fixer writes the levels, the m equation marginals and the
// n variable marginals that follow them, completes the row levels and
// counts its calls; it leaves the model status as it was.
STANDIN_EXPORT int tmdSetSolutionFixer(void *h, int, const double *x, const double *duals, const int *, const int *,
                                       double, double)
{
    Model &m = md(h);
    ++m.fixerCalls;
    // duals holds m + n values: with two rows and three columns, duals[0] and duals[1] go to the
    // rows and duals[2] to duals[4] to the columns. No row levels are passed, because the next
    // step computes them.
    writeSolution(m, x, duals + m.m(), duals, nullptr);
    // Has to follow the write, since the row activities are computed from the variable levels now
    // in the model.
    m.completeRowLevels();
    return 0;
}
// Row levels follow from the variable levels written.
STANDIN_EXPORT int tmdCompleteSolution(void *h)
{
    // Call it after the last variable level is written. It also replaces row levels set one by one
    // through tmdSetSolutionEquRec.
    md(h).completeRowLevels();
    return 0;
}
STANDIN_EXPORT int tmdSetSolutionEquRec(void *h, int i, double level, double marginal, int, int)
{
    i = in(md(h), i);
    if (!validRow(md(h), i)) return 1;
    // The level is taken as given and not compared with the row's activity at the current variable
    // levels.
    md(h).rows[static_cast<std::size_t>(i)].level = level;
    md(h).rows[static_cast<std::size_t>(i)].marginal = marginal;
    return 0;
}
STANDIN_EXPORT int tmdSetSolutionVarRec(void *h, int j, double level, double marginal, int, int)
{
    j = in(md(h), j);
    if (!validCol(md(h), j)) return 1;
    // Row levels are not touched here, so they lag behind until tmdCompleteSolution is called.
    md(h).vars[static_cast<std::size_t>(j)].level = level;
    md(h).vars[static_cast<std::size_t>(j)].marginal = marginal;
    return 0;
}

// Host calls.
void *standinModelParse(const char *json, void *env, char *msg)
{
    // On success the caller owns the model and releases it with standinModelFree. On failure the
    // model is deleted here, the answer is null and msg, if given, holds the reason.
    auto *m = new Model();
    m->env = static_cast<standin::Environment *>(env);
    const std::string error = m->loadJson(json);
    if (!error.empty()) {
        if (msg) text(msg, error);
        delete m;
        return nullptr;
    }
    // Names are copied in model order, so position j in colNames is column j and position i in
    // rowNames is row i. The model's destructor takes care of this object, so it needs no separate
    // release.
    m->dict = new standin::Dictionary();
    for (const auto &v : m->vars) m->dict->colNames.push_back(v.name);
    for (const auto &r : m->rows) m->dict->rowNames.push_back(r.name);
    if (msg) msg[0] = '\0';
    return m;
}

void *standinModelLoad(const char *path, void *env, char *msg)
{
    // This local name hides the index function in() for the rest of the body.
    std::ifstream in(path);
    if (!in) {
        if (msg) std::snprintf(msg, kTextLen, "cannot open model file '%s'", path);
        return nullptr;
    }
    std::stringstream all;
    all << in.rdbuf();
    // The temporary string lives until the call returns, so the pointer stays valid throughout
    // parsing. As it is read as a C string, a NUL byte in the file would end the text early.
    return standinModelParse(all.str().c_str(), env, msg);
}

void standinModelFree(void **model) { tmdXFree(model); }

double standinModelHeadTail(void *h, int k)
{
    const auto &ht = md(h).headTail;
    auto it = ht.find(k);
    // Uses find, because operator[] would add an entry for a k that was merely asked about, and
    // standinModelReport would then print it. NAN stands for an entry that was not written.
    return it == ht.end() ? NAN : it->second;
}

int standinModelStat(void *h) { return md(h).modelStat; }
int standinModelFixerCalls(void *h) { return md(h).fixerCalls; }
int standinModelSolutionCalls(void *h) { return md(h).solutionCalls; }
// row is 0-based regardless of the index base, as it is compared with Model's own row numbers. A
// negative row switches the misreport off in both sparseOut and tmdGNLNZ64.
void standinModelMisreport(void *h, int row, int by)
{
    md(h).misreportRow = row;
    md(h).misreportBy = by;
}
void standinModelMisreportTotal(void *h, int by) { md(h).misreportTotalBy = by; }
void standinModelMisreportObjective(void *h, int by) { md(h).misreportObjectiveBy = by; }
// With rows of 2 and 5 Q entries and by = -1, tmdMaxQNZ64 says 4 while tmdGetRowQMat still writes
// 5 for the larger row.
void standinModelMisreportMaxQ(void *h, int by) { md(h).misreportMaxQBy = by; }
int standinModelSolveStat(void *h) { return md(h).solveStat; }

void standinModelReport(void *h)
{
    const Model &m = md(h);
    std::printf("model status %d\nsolve status %d\n", m.modelStat, m.solveStat);
    // The map is ordered by key, so the entries print in ascending k and not in the order they
    // were written.
    for (const auto &[k, v] : m.headTail) std::printf("head-and-tail %d = %.10g\n", k, v);
    std::printf("solution writes %d\nfixer calls %d\n", m.solutionCalls, m.fixerCalls);
    std::printf("%-16s %16s %16s\n", "variable", "level", "marginal");
    // The width is a minimum: a name longer than 16 characters is printed whole and pushes its
    // numbers to the right.
    for (const auto &v : m.vars) std::printf("%-16s %16.8g %16.8g\n", v.name.c_str(), v.level, v.marginal);
    std::printf("%-16s %16s %16s\n", "equation", "level", "marginal");
    for (const auto &r : m.rows) std::printf("%-16s %16.8g %16.8g\n", r.name.c_str(), r.level, r.marginal);
    // Pushes the report out of stdio's buffer at once, so it is not lost if the process later ends
    // abnormally.
    std::fflush(stdout);
}
