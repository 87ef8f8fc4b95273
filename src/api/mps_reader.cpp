// The MPS file reader (format in api/mps_reader.h).
#include "api/mps_reader.h"

#include <cerrno>
#include <climits>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <limits>
#include <new>
#include <sstream>
#include <string_view>
#include <unordered_map>

#include "core/instance.h"
#include "core/output.h"
#include "vorano.h"

namespace {

constexpr double kInf = std::numeric_limits<double>::max();
constexpr size_t kMaxToken = 127;

enum Section { kNone, kName, kObjSense, kRows, kColumns, kRhs, kRanges, kBounds, kQuadObj, kQcMatrix, kCount };

struct Line {
    int number;
    std::vector<std::string_view> tokens;
    std::string_view text;
};

// A syntax error: its message is printed where it is found.
struct SyntaxError {};

class Parser {
public:
    Parser(VR_context *vc, MpsProblem *out) : vc_(vc), p_(*out) {}

    int run(const std::string &text)
    {
        try {
            split(text);
            readSense();
            readRows();
            readColumns();
            readRhsAndRanges();
            readBounds();
            readQuadObj();
            readQcMatrix();
        } catch (const SyntaxError &) {
            return VR_MPS_SYNTAX_ERROR;
        }
        return 0;
    }

private:
    // --- messages --------------------------------------------------------

    [[noreturn]] void fail(const char *format, ...) __attribute__((format(printf, 2, 3)))
    {
        char buf[1025];
        va_list ap;
        va_start(ap, format);
        std::vsnprintf(buf, sizeof buf, format, ap);
        va_end(ap);
        vrn_printf(vc_, "%s", buf);
        throw SyntaxError{};
    }

    [[noreturn]] void failAt(const Line &l, const char *what, std::string_view token)
    {
        fail("ERROR: line %d, %s: %.*s\n", l.number, what, static_cast<int>(token.size()), token.data());
    }

    // One of the messages that quote the whole line, then where it is.
    [[noreturn]] void failLine(const Line &l, const char *format)
    {
        const std::string text(l.text);
        vrn_printf(vc_, format, text.c_str());
        fail("       (line %d of the MPS file)\n", l.number);
    }

    // --- lines and sections ----------------------------------------------

    static std::vector<std::string_view> tokenize(std::string_view s)
    {
        std::vector<std::string_view> out;
        size_t i = 0;
        while (i < s.size()) {
            while (i < s.size() && (s[i] == ' ' || s[i] == '\t')) ++i;
            const size_t b = i;
            while (i < s.size() && s[i] != ' ' && s[i] != '\t') ++i;
            if (i > b) out.push_back(s.substr(b, i - b));
        }
        return out;
    }

    static Section sectionOf(std::string_view name)
    {
        if (name == "NAME") return kName;
        if (name == "OBJSENSE") return kObjSense;
        if (name == "ROWS") return kRows;
        if (name == "COLUMNS") return kColumns;
        if (name == "RHS") return kRhs;
        if (name == "RANGES") return kRanges;
        if (name == "BOUNDS") return kBounds;
        if (name == "QUADOBJ" || name == "QMATRIX") return kQuadObj;
        if (name == "QCMATRIX") return kQcMatrix;
        return kCount;
    }

    void checkTokens(const Line &l)
    {
        for (std::string_view t : l.tokens)
            if (t.size() > kMaxToken) failAt(l, "name or value longer than 127 characters", t.substr(0, 40));
    }

    // Sorts the lines of the file into their sections, checking the
    // headers: each section once (QCMATRIX sections in one run), no other
    // header, nothing after ENDATA.
    void split(const std::string &text)
    {
        std::string_view all(text);
        bool seen[kCount] = {};
        Section current = kNone;
        Section lastHeader = kNone;
        int number = 0;
        size_t pos = 0;
        while (pos < all.size()) {
            size_t end = all.find('\n', pos);
            if (end == std::string_view::npos) end = all.size();
            std::string_view s = all.substr(pos, end - pos);
            pos = end + 1;
            ++number;
            if (!s.empty() && s.back() == '\r') s.remove_suffix(1);
            if (s.find('\0') != std::string_view::npos || s.find('\r') != std::string_view::npos)
                fail("ERROR: line %d, invalid character in the MPS file.\n", number);
            Line l{number, tokenize(s), s};
            if (l.tokens.empty() || s[0] == '*' || s[0] == '#') continue;
            checkTokens(l);
            if (s[0] == ' ' || s[0] == '\t') {
                if (current == kQcMatrix)
                    p_qc_.back().lines.push_back(std::move(l));
                else if (current != kNone && current != kName)
                    lines_[current].push_back(std::move(l));
                continue;
            }
            const std::string_view head = l.tokens[0];
            if (head == "ENDATA" || head == "END") return;
            const Section sec = sectionOf(head);
            if (sec == kCount) {
                const std::string h(head);
                vrn_printf(vc_, "ERROR: MPS flag %s is not supported by Vorano.\n", h.c_str());
                fail("       (line %d of the MPS file)\n", number);
            }
            if (sec == kQcMatrix) {
                if (seen[kQcMatrix] && lastHeader != kQcMatrix) {
                    vrn_printf(vc_, "ERROR: Quadratic constraints must be contiguously specified\n");
                    vrn_printf(vc_, "       in MPS file for the Vorano MPS reader.\n");
                    fail("       (line %d of the MPS file)\n", number);
                }
                if (l.tokens.size() != 2) failAt(l, "QCMATRIX needs one row name", head);
                p_qc_.push_back(QcSection{l, {}});
            } else if (seen[sec]) {
                failAt(l, "section given twice", head);
            }
            if (sec == kObjSense) senseHeader_ = l;
            seen[sec] = true;
            current = sec;
            lastHeader = sec;
        }
        if (!seen[kRows]) fail("ERROR: The MPS file has no ROWS section.\n");
    }

    // --- numbers and names -----------------------------------------------

    // A decimal number. Infinite values (and overflows) are absent bounds
    // where `infinite` allows them, else errors, as are NaN and other text.
    double number(const Line &l, std::string_view t, bool infinite)
    {
        const std::string s(t);
        char *end = nullptr;
        errno = 0;
        double v = std::strtod(s.c_str(), &end);
        if (end == s.c_str() || *end != '\0' || std::isnan(v)) failAt(l, "invalid number", t);
        if (std::isinf(v)) {
            if (!infinite) failAt(l, "invalid number", t);
            v = v > 0 ? kInf : -kInf;
        }
        return v;
    }

    // The constraint of a row name: -1 for the objective row.
    int32_t rowOf(const Line &l, std::string_view name, bool objectiveAllowed)
    {
        if (hasObjective_ && name == objName_) {
            if (objectiveAllowed) return -1;
            failAt(l, "the objective row is not allowed here", name);
        }
        const auto it = rows_.find(std::string(name));
        if (it == rows_.end()) fail("ERROR: line %i, invalid row name: %s\n", l.number, std::string(name).c_str());
        return it->second;
    }

    int32_t columnOf(const Line &l, std::string_view name)
    {
        const auto it = cols_.find(std::string(name));
        if (it == cols_.end()) failAt(l, "invalid column name", name);
        return it->second;
    }

    // --- sections ----------------------------------------------------------

    void readSense()
    {
        if (senseHeader_.number == 0) return;
        std::string_view sense;
        const Line *at = &senseHeader_;
        if (senseHeader_.tokens.size() == 2) {
            sense = senseHeader_.tokens[1];
            if (!lines_[kObjSense].empty()) failAt(lines_[kObjSense][0], "unexpected data", lines_[kObjSense][0].tokens[0]);
        } else if (senseHeader_.tokens.size() == 1 && lines_[kObjSense].size() == 1 &&
                   lines_[kObjSense][0].tokens.size() == 1) {
            at = &lines_[kObjSense][0];
            sense = at->tokens[0];
        } else {
            failAt(senseHeader_, "OBJSENSE needs one sense", senseHeader_.tokens[0]);
        }
        if (sense == "MAX" || sense == "MAXIMIZE" || sense == "MAXIMISE")
            p_.maximize = true;
        else if (sense != "MIN" && sense != "MINIMIZE" && sense != "MINIMISE")
            failAt(*at, "invalid objective sense", sense);
    }

    void readRows()
    {
        for (const Line &l : lines_[kRows]) {
            if (l.tokens.size() != 2) failAt(l, "a row needs a type and a name", l.tokens[0]);
            const std::string_view type = l.tokens[0];
            const std::string name(l.tokens[1]);
            if ((hasObjective_ && name == objName_) || rows_.count(name) != 0) failAt(l, "row name given twice", name);
            char kind = 0;
            if (type == "N" || type == "E" || type == "L" || type == "G") kind = type[0];
            if (kind == 0) failAt(l, "invalid row type", type);
            if (kind == 'N' && !hasObjective_) {
                hasObjective_ = true;
                objName_ = name;
                continue;
            }
            rows_.emplace(name, static_cast<int32_t>(p_.conNames.size()));
            p_.conNames.push_back(name);
            rowTypes_.push_back(kind);
        }
    }

    void addPair(const Line &l, int32_t col, std::string_view row, std::string_view value)
    {
        const int32_t r = rowOf(l, row, true);
        const double v = number(l, value, false);
        if (r < 0) {
            p_.objVars.push_back(col);
            p_.objCoefs.push_back(v);
        } else {
            p_.jacCons.push_back(r);
            p_.jacVars.push_back(col);
            p_.jacCoefs.push_back(v);
        }
    }

    void readColumns()
    {
        bool integer = false;
        std::string_view previous;
        int32_t col = -1;
        for (const Line &l : lines_[kColumns]) {
            const size_t n = l.tokens.size();
            if (n != 3 && n != 5) failLine(l, "ERROR: invalid number of columns in MPS file: %s\n");
            if (n == 3 && l.tokens[1] == "'MARKER'") {
                if (l.tokens[2] == "'INTORG'")
                    integer = true;
                else if (l.tokens[2] == "'INTEND'")
                    integer = false;
                else
                    failAt(l, "unsupported marker", l.tokens[2]);
                continue;
            }
            const std::string_view name = l.tokens[0];
            if (col < 0 || name != previous) {
                const std::string key(name);
                if (cols_.count(key) != 0) failAt(l, "column name given twice (its lines must follow each other)", name);
                col = static_cast<int32_t>(p_.varNames.size());
                cols_.emplace(key, col);
                p_.varNames.push_back(key);
                p_.varTypes.push_back(integer ? 1 : 0);
                previous = name;
            }
            addPair(l, col, l.tokens[1], l.tokens[2]);
            if (n == 5) addPair(l, col, l.tokens[3], l.tokens[4]);
        }
    }

    void readRhsAndRanges()
    {
        const size_t m = p_.conNames.size();
        std::vector<double> rhs(m, 0.0);
        for (const Line &l : lines_[kRhs]) {
            const size_t n = l.tokens.size();
            if (n != 3 && n != 5) failLine(l, "ERROR: Incorrect RHS in MPS file: %s\n");
            for (size_t k = 1; k < n; k += 2) {
                const int32_t r = rowOf(l, l.tokens[k], true);
                const double v = number(l, l.tokens[k + 1], true);
                if (r < 0)
                    p_.objConstants.push_back(-v);
                else
                    rhs[static_cast<size_t>(r)] = v;
            }
        }
        p_.conLo.assign(m, -kInf);
        p_.conUp.assign(m, kInf);
        for (size_t i = 0; i < m; ++i) {
            switch (rowTypes_[i]) {
            case 'E': p_.conLo[i] = p_.conUp[i] = rhs[i]; break;
            case 'L': p_.conUp[i] = rhs[i]; break;
            case 'G': p_.conLo[i] = rhs[i]; break;
            default: break;  // a free row
            }
        }
        for (const Line &l : lines_[kRanges]) {
            const size_t n = l.tokens.size();
            if (n != 3 && n != 5) failLine(l, "ERROR: Uncorrect RANGE in MPS file %s.\n");
            for (size_t k = 1; k < n; k += 2) {
                const auto i = static_cast<size_t>(rowOf(l, l.tokens[k], false));
                const double range = number(l, l.tokens[k + 1], true);
                const double r = rhs[i];
                switch (rowTypes_[i]) {
                case 'E':
                    if (range > 0)
                        p_.conUp[i] = r + range;
                    else
                        p_.conLo[i] = r + range;
                    break;
                case 'L': p_.conLo[i] = r - std::fabs(range); break;
                case 'G': p_.conUp[i] = r + std::fabs(range); break;
                default: break;
                }
            }
        }
    }

    void readBounds()
    {
        const size_t n = p_.varNames.size();
        p_.varLo.assign(n, 0.0);
        p_.varUp.assign(n, 0.0);
        std::vector<char> loGiven(n, 0), upGiven(n, 0);
        for (const Line &l : lines_[kBounds]) {
            const std::string_view type = l.tokens[0];
            const std::string_view kind = type.substr(0, 2);
            const bool valued = kind == "UP" || kind == "LO" || kind == "FX" || kind == "LI" || kind == "UI";
            const bool plain = kind == "MI" || kind == "PL" || kind == "FR" || kind == "BV";
            if (!valued && !plain) {
                const std::string t(type);
                vrn_printf(vc_, "ERROR: parsing MPS file: %s is not a valid identifier for bounds\n", t.c_str());
                fail("       (line %d of the MPS file)\n", l.number);
            }
            const size_t fields = l.tokens.size();
            if (valued ? fields != 4 : (fields != 3 && fields != 4))
                failAt(l, "invalid number of fields in a bound", type);
            const auto cit = cols_.find(std::string(l.tokens[2]));
            if (cit == cols_.end()) {
                const std::string t(type);
                vrn_printf(vc_, "ERROR: parsing MPS file: %s is not a valid identifier for bounds\n", t.c_str());
                failAt(l, "invalid column name", l.tokens[2]);
            }
            const auto j = static_cast<size_t>(cit->second);
            const double v = fields == 4 ? number(l, l.tokens[3], true) : 0.0;
            double &lo = p_.varLo[j];
            double &up = p_.varUp[j];
            if (kind == "UP") {
                up = v;
                upGiven[j] = 1;
            } else if (kind == "LO") {
                lo = v;
                loGiven[j] = 1;
            } else if (kind == "MI") {
                lo = -kInf;
                loGiven[j] = 1;
            } else if (kind == "PL") {
                up = kInf;
                upGiven[j] = 1;
            } else if (kind == "FX") {
                lo = up = v;
                loGiven[j] = upGiven[j] = 1;
            } else if (kind == "FR") {
                lo = -kInf;
                up = kInf;
                loGiven[j] = upGiven[j] = 1;
            } else if (kind == "BV") {
                p_.varTypes[j] = 1;
                lo = 0.0;
                up = 1.0;
                loGiven[j] = upGiven[j] = 1;
            } else if (kind == "LI") {
                p_.varTypes[j] = 1;
                lo = v;
                loGiven[j] = 1;
            } else {  // UI
                p_.varTypes[j] = 1;
                up = v;
                upGiven[j] = 1;
            }
        }
        // Bounds not given: a continuous column is non-negative (a lone "MI"
        // makes it non-positive); an integer one lies in [0, 1].
        for (size_t j = 0; j < n; ++j) {
            if (loGiven[j] && upGiven[j]) continue;
            double &lo = p_.varLo[j];
            double &up = p_.varUp[j];
            const bool integer = p_.varTypes[j] != 0;
            if (loGiven[j])
                up = (!integer && lo == -kInf) ? 0.0 : kInf;
            else if (upGiven[j])
                lo = 0.0;
            else {
                lo = 0.0;
                up = integer ? 1.0 : kInf;
            }
        }
    }

    // A (column, column, value) line of a quadratic section.
    void quadTerm(const Line &l, std::vector<int32_t> &v1, std::vector<int32_t> &v2, std::vector<double> &c,
                  bool halveDiagonal)
    {
        if (l.tokens.size() != 3) failAt(l, "a quadratic term needs two columns and a value", l.tokens[0]);
        const int32_t a = columnOf(l, l.tokens[0]);
        const int32_t b = columnOf(l, l.tokens[1]);
        double v = number(l, l.tokens[2], false);
        if (halveDiagonal && a == b) v *= 0.5;
        v1.push_back(a);
        v2.push_back(b);
        c.push_back(v);
    }

    // The objective is 1/2 x'Qx with each off-diagonal entry listed once.
    void readQuadObj()
    {
        for (const Line &l : lines_[kQuadObj]) quadTerm(l, p_.quadVars1, p_.quadVars2, p_.quadCoefs, true);
    }

    void readQcMatrix()
    {
        for (const QcSection &q : p_qc_) {
            MpsProblem::QuadCon con;
            con.con = rowOf(q.header, q.header.tokens[1], false);
            for (const Line &l : q.lines) quadTerm(l, con.vars1, con.vars2, con.coefs, false);
            p_.quadCons.push_back(std::move(con));
        }
    }

    struct QcSection {
        Line header;
        std::vector<Line> lines;
    };

    VR_context *vc_;
    MpsProblem &p_;
    std::vector<Line> lines_[kCount];
    std::vector<QcSection> p_qc_;
    Line senseHeader_{0, {}, {}};
    bool hasObjective_ = false;
    std::string objName_;
    std::vector<char> rowTypes_;
    std::unordered_map<std::string, int32_t> rows_;
    std::unordered_map<std::string, int32_t> cols_;
};

std::vector<const char *> namePointers(const std::vector<std::string> &names)
{
    std::vector<const char *> out;
    out.reserve(names.size());
    for (const std::string &s : names) out.push_back(s.c_str());
    return out;
}

}  // namespace

int vrMpsParse(VR_context *vc, const std::string &text, MpsProblem *out)
{
    *out = MpsProblem{};
    return Parser(vc, out).run(text);
}

int vrMpsBuild(VR_context *vc, const MpsProblem &p)
{
    const auto m = static_cast<int>(p.conNames.size());
    const auto n = static_cast<int>(p.varNames.size());
    if (p.conNames.size() > INT_MAX || p.varNames.size() > INT_MAX || p.objVars.size() > INT_MAX)
        return VR_MPS_BUILD_FAILED;
    const auto failed = [](int rc) { return rc != 0; };
    if (failed(VR_add_cons(vc, m, nullptr)) || failed(VR_add_vars(vc, n, nullptr))) return VR_MPS_BUILD_FAILED;
    if (p.maximize && VR_set_obj_goal(vc, VR_OBJGOAL_MAXIMIZE) != 0) {
        vrn_printf(vc, "WARNING: fail to load objective sense. Set as MINIMIZE\n");
        // The failed call left the instance refusing every later call.
        return VR_MPS_BUILD_FAILED;
    }
    for (double c : p.objConstants)
        if (failed(VR_add_obj_constant(vc, c))) return VR_MPS_BUILD_FAILED;
    if (m > 0) {
        if (failed(VR_set_con_lobnds_all(vc, p.conLo.data())) || failed(VR_set_con_upbnds_all(vc, p.conUp.data())))
            return VR_MPS_BUILD_FAILED;
    }
    if (n > 0) {
        bool integer = false;
        for (int32_t t : p.varTypes) integer = integer || t != 0;
        if (integer && failed(VR_set_var_types_all(vc, p.varTypes.data()))) return VR_MPS_BUILD_FAILED;
        if (failed(VR_set_var_lobnds_all(vc, p.varLo.data())) || failed(VR_set_var_upbnds_all(vc, p.varUp.data())))
            return VR_MPS_BUILD_FAILED;
    }
    if (!p.jacCoefs.empty() &&
        failed(VR_add_con_linear_struct(vc, static_cast<int64_t>(p.jacCoefs.size()), p.jacCons.data(),
                                        p.jacVars.data(), p.jacCoefs.data())))
        return VR_MPS_BUILD_FAILED;
    if (!p.objCoefs.empty() &&
        failed(VR_add_obj_linear_struct(vc, static_cast<int>(p.objCoefs.size()), p.objVars.data(), p.objCoefs.data())))
        return VR_MPS_BUILD_FAILED;
    if (n > 0 && failed(VR_set_var_names_all(vc, namePointers(p.varNames).data()))) return VR_MPS_BUILD_FAILED;
    if (m > 0 && failed(VR_set_con_names_all(vc, namePointers(p.conNames).data()))) return VR_MPS_BUILD_FAILED;
    if (!p.quadCoefs.empty() &&
        failed(VR_add_obj_quadratic_struct(vc, static_cast<int64_t>(p.quadCoefs.size()), p.quadVars1.data(),
                                           p.quadVars2.data(), p.quadCoefs.data())))
        return VR_MPS_BUILD_FAILED;
    for (const MpsProblem::QuadCon &q : p.quadCons)
        if (!q.coefs.empty() &&
            failed(VR_add_con_quadratic_struct_one(vc, static_cast<int64_t>(q.coefs.size()), q.con, q.vars1.data(),
                                                   q.vars2.data(), q.coefs.data())))
            return VR_MPS_BUILD_FAILED;
    return 0;
}

int VR_load_mps_file(VR_context *vc, const char *filename)
{
    // An invalid instance cannot take a problem.
    if (vrn_magic_check(vc, 0, "VR_load_mps_file")) return VR_MPS_BUILD_FAILED;
    if (vc->num_vars > 0 || vc->num_cons > 0 || vc->num_rsds > 0) {
        vrn_printf(vc, "ERROR: Problem vc should be empty\n");
        return VR_MPS_NOT_EMPTY;
    }
    try {
        std::string text;
        {
            std::ifstream in;
            if (filename != nullptr) in.open(filename, std::ios::in | std::ios::binary);
            if (!in.is_open()) {
                vrn_printf(vc, "ERROR: file %s not found.\n", filename != nullptr ? filename : "(null)");
                return VR_MPS_SYNTAX_ERROR;
            }
            std::ostringstream buf;
            buf << in.rdbuf();
            if (in.bad()) {
                vrn_printf(vc, "ERROR: file %s could not be read.\n", filename);
                return VR_MPS_SYNTAX_ERROR;
            }
            text = std::move(buf).str();
        }
        MpsProblem problem;
        if (int rc = vrMpsParse(vc, text, &problem)) return rc;
        return vrMpsBuild(vc, problem);
    } catch (const std::bad_alloc &) {
        vrn_printf(vc, "ERROR: Not enough memory.\n");
        return VR_MPS_BUILD_FAILED;
    } catch (...) {
        return VR_MPS_BUILD_FAILED;
    }
}
