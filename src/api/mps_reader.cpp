// The MPS file reader (format in api/mps_reader.h).
#include "api/mps_reader.h"

#include <cerrno>
#include <climits>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <charconv>
#include <cstring>
#include <functional>
#include <limits>
#include <memory>
#include <new>
#include <string_view>

#include "core/instance.h"
#include "core/output.h"
#include "core/util_misc.h"
#include "vorano.h"

namespace {

constexpr double kInf = std::numeric_limits<double>::max();
constexpr size_t kMaxToken = 127;
constexpr size_t kMaxLine = 65536;
constexpr size_t kKeptTokens = 6;  // more are counted, never read

enum Section { kNone, kName, kObjSense, kRows, kColumns, kRhs, kRanges, kBounds, kQuadObj, kQcMatrix, kCount };

// One line, tokenised in place: views into the text, no copies.
struct Line {
    int number = 0;
    std::string_view text;
    std::string_view tok[kKeptTokens];
    size_t count = 0;
};

void tokenize(std::string_view s, Line *l)
{
    l->count = 0;
    size_t i = 0;
    while (i < s.size()) {
        while (i < s.size() && (s[i] == ' ' || s[i] == '\t')) ++i;
        const size_t b = i;
        while (i < s.size() && s[i] != ' ' && s[i] != '\t') ++i;
        if (i > b) {
            if (l->count < kKeptTokens) l->tok[l->count] = s.substr(b, i - b);
            ++l->count;
        }
    }
}

// The lines of a part of the text, one at a time; `number` is the line
// number of the first.
class LineCursor {
public:
    LineCursor(std::string_view text, int number) : text_(text), number_(number) {}
    bool next(std::string_view *line, int *number)
    {
        if (pos_ >= text_.size()) return false;
        size_t end = text_.find('\n', pos_);
        if (end == std::string_view::npos) end = text_.size();
        *line = text_.substr(pos_, end - pos_);
        if (!line->empty() && line->back() == '\r') line->remove_suffix(1);
        pos_ = end + 1;
        *number = number_++;
        return true;
    }

private:
    std::string_view text_;
    size_t pos_ = 0;
    int number_;
};

// Where a section's data lines are: the text after its header line up to
// the next header, and the header line itself.
struct SectionText {
    Line header;
    std::string_view body;
    int firstLine = 0;
};

// Names to indices without copies: an open-addressing table of views into
// the text.
class NameTable {
public:
    void reserve(size_t n) { names_.reserve(n); }
    int32_t find(std::string_view name) const
    {
        if (slots_.empty()) return -1;
        const size_t mask = slots_.size() - 1;
        for (size_t h = hash(name) & mask;; h = (h + 1) & mask) {
            const int32_t k = slots_[h];
            if (k < 0) return -1;
            if (names_[static_cast<size_t>(k)] == name) return k;
        }
    }
    // Adds a name that find() does not know; returns its index.
    int32_t add(std::string_view name)
    {
        if ((names_.size() + 1) * 2 > slots_.size()) grow();
        const auto k = static_cast<int32_t>(names_.size());
        names_.push_back(name);
        place(k);
        return k;
    }
    const std::vector<std::string_view> &names() const { return names_; }

private:
    static size_t hash(std::string_view s)
    {
        uint64_t h = 1469598103934665603ull;
        for (const char c : s) h = (h ^ static_cast<unsigned char>(c)) * 1099511628211ull;
        return static_cast<size_t>(h ^ (h >> 29));
    }
    void place(int32_t k)
    {
        const size_t mask = slots_.size() - 1;
        size_t h = hash(names_[static_cast<size_t>(k)]) & mask;
        while (slots_[h] >= 0) h = (h + 1) & mask;
        slots_[h] = k;
    }
    void grow()
    {
        size_t size = slots_.empty() ? 64 : slots_.size() * 2;
        while (size < (names_.size() + 1) * 2) size *= 2;
        slots_.assign(size, -1);
        for (size_t k = 0; k < names_.size(); ++k) place(static_cast<int32_t>(k));
    }

    std::vector<std::string_view> names_;
    std::vector<int32_t> slots_;
};

// A syntax error: its message is printed where it is found.
struct SyntaxError {};

class Parser {
public:
    Parser(VR_context *vc, MpsProblem *out) : vc_(vc), p_(*out) {}

    int run(char *text, size_t size)
    {
        try {
            split(std::string_view(text, size));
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
        terminateNames(text);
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

    void checkTokens(const Line &l, std::string_view s)
    {
        size_t i = 0;
        while (i < s.size()) {
            while (i < s.size() && (s[i] == ' ' || s[i] == '\t')) ++i;
            const size_t b = i;
            while (i < s.size() && s[i] != ' ' && s[i] != '\t') ++i;
            if (i - b > kMaxToken)
                failAt(l, "name or value longer than 127 characters", s.substr(b, 40));
        }
    }

    // Finds the sections of the file, checking the headers: each section
    // once (QCMATRIX sections in one run), no other header, nothing after
    // ENDATA. Every line is checked for stray characters, its length and
    // the length of its tokens here; the sections are read afterwards.
    void split(std::string_view all)
    {
        bool seen[kCount] = {};
        Section lastHeader = kNone;
        SectionText *open = nullptr;
        LineCursor cursor(all, 1);
        std::string_view s;
        int number = 0;
        auto close = [&](std::string_view line) {
            if (open != nullptr) {
                const char *from = open->body.data();
                open->body = std::string_view(from, static_cast<size_t>(line.data() - from));
            }
            open = nullptr;
        };
        while (cursor.next(&s, &number)) {
            if (s.size() > kMaxLine)
                fail("ERROR: line %d of the MPS file is longer than %zu characters.\n", number, kMaxLine);
            if (s.find('\0') != std::string_view::npos || s.find('\r') != std::string_view::npos)
                fail("ERROR: line %d, invalid character in the MPS file.\n", number);
            Line l;
            l.number = number;
            l.text = s;
            tokenize(s, &l);
            if (l.count == 0 || s[0] == '*' || s[0] == '#') continue;
            checkTokens(l, s);
            if (s[0] == ' ' || s[0] == '\t') continue;  // data of the open section
            const std::string_view head = l.tok[0];
            close(s);
            if (head == "ENDATA" || head == "END") return finishSplit(seen);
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
                if (l.count != 2) failAt(l, "QCMATRIX needs one row name", head);
                qc_.push_back(SectionText{});
                open = &qc_.back();
            } else if (seen[sec]) {
                failAt(l, "section given twice", head);
            } else if (sec != kName) {
                open = &sections_[sec];
            }
            if (open != nullptr) {
                open->header = l;
                open->firstLine = number + 1;
                const size_t after = static_cast<size_t>(s.data() - all.data()) + s.size();
                const size_t next = all.find('\n', after);
                open->body = all.substr(next == std::string_view::npos ? all.size() : next + 1);
            }
            seen[sec] = true;
            lastHeader = sec;
        }
        close(all.substr(all.size()));
        finishSplit(seen);
    }

    void finishSplit(const bool *seen)
    {
        if (!seen[kRows]) fail("ERROR: The MPS file has no ROWS section.\n");
    }

    // Calls f(line) for every data line of a section.
    template <class F>
    void eachLine(const SectionText &sec, F &&f)
    {
        LineCursor cursor(sec.body, sec.firstLine);
        std::string_view s;
        int number = 0;
        Line l;
        while (cursor.next(&s, &number)) {
            l.number = number;
            l.text = s;
            tokenize(s, &l);
            if (l.count == 0 || s[0] == '*' || s[0] == '#') continue;
            f(static_cast<const Line &>(l));
        }
    }

    // --- numbers and names -----------------------------------------------

    // A decimal number. Infinite values (and overflows) are absent bounds
    // where `infinite` allows them, else errors, as are NaN and other text.
    double number(const Line &l, std::string_view t, bool infinite)
    {
        double v = 0.0;
        bool parsed = false;
        std::string_view body = t;
        // from_chars takes no '+': one in front of a digit or point is
        // skipped, anything rarer goes the long way below.
        if (!body.empty() && body[0] == '+' && body.size() > 1 && body[1] != '+' && body[1] != '-') body.remove_prefix(1);
        if (!body.empty() && body[0] != '+') {
            const auto r = std::from_chars(body.data(), body.data() + body.size(), v);
            parsed = r.ec == std::errc() && r.ptr == body.data() + body.size();
        }
        if (!parsed) {
            // Overflow, underflow, hexadecimal and other forms: strtod on a
            // copy (tokens are short).
            char buf[kMaxToken + 1];
            const size_t n = t.size() < kMaxToken ? t.size() : kMaxToken;
            std::memcpy(buf, t.data(), n);
            buf[n] = '\0';
            char *end = nullptr;
            v = std::strtod(buf, &end);
            if (end == buf || *end != '\0') failAt(l, "invalid number", t);
        }
        if (std::isnan(v)) failAt(l, "invalid number", t);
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
        const int32_t r = rows_.find(name);
        if (r < 0) fail("ERROR: line %i, invalid row name: %.*s\n", l.number, static_cast<int>(name.size()), name.data());
        return r;
    }

    int32_t columnOf(const Line &l, std::string_view name)
    {
        const int32_t c = cols_.find(name);
        if (c < 0) failAt(l, "invalid column name", name);
        return c;
    }

    // --- sections ----------------------------------------------------------

    void readSense()
    {
        const SectionText &sec = sections_[kObjSense];
        if (sec.header.number == 0) return;
        std::string_view sense;
        Line first;
        size_t lines = 0;
        eachLine(sec, [&](const Line &l) {
            if (lines++ == 0) first = l;
        });
        const Line *at = &sec.header;
        if (sec.header.count == 2) {
            sense = sec.header.tok[1];
            if (lines > 0) failAt(first, "unexpected data", first.tok[0]);
        } else if (sec.header.count == 1 && lines == 1 && first.count == 1) {
            at = &first;
            sense = first.tok[0];
        } else {
            failAt(sec.header, "OBJSENSE needs one sense", sec.header.tok[0]);
        }
        if (sense == "MAX" || sense == "MAXIMIZE" || sense == "MAXIMISE")
            p_.maximize = true;
        else if (sense != "MIN" && sense != "MINIMIZE" && sense != "MINIMISE")
            failAt(*at, "invalid objective sense", sense);
    }

    void readRows()
    {
        eachLine(sections_[kRows], [&](const Line &l) {
            if (l.count != 2) failAt(l, "a row needs a type and a name", l.tok[0]);
            const std::string_view type = l.tok[0];
            const std::string_view name = l.tok[1];
            if ((hasObjective_ && name == objName_) || rows_.find(name) >= 0) failAt(l, "row name given twice", name);
            char kind = 0;
            if (type == "N" || type == "E" || type == "L" || type == "G") kind = type[0];
            if (kind == 0) failAt(l, "invalid row type", type);
            if (kind == 'N' && !hasObjective_) {
                hasObjective_ = true;
                objName_ = name;
                return;
            }
            rows_.add(name);
            rowTypes_.push_back(kind);
        });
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
        eachLine(sections_[kColumns], [&](const Line &l) {
            const size_t n = l.count;
            if (n != 3 && n != 5) failLine(l, "ERROR: invalid number of columns in MPS file: %s\n");
            if (n == 3 && l.tok[1] == "'MARKER'") {
                if (l.tok[2] == "'INTORG'")
                    integer = true;
                else if (l.tok[2] == "'INTEND'")
                    integer = false;
                else
                    failAt(l, "unsupported marker", l.tok[2]);
                return;
            }
            const std::string_view name = l.tok[0];
            if (col < 0 || name != previous) {
                if (cols_.find(name) >= 0) failAt(l, "column name given twice (its lines must follow each other)", name);
                col = cols_.add(name);
                p_.varTypes.push_back(integer ? 1 : 0);
                previous = name;
            }
            addPair(l, col, l.tok[1], l.tok[2]);
            if (n == 5) addPair(l, col, l.tok[3], l.tok[4]);
        });
    }

    void readRhsAndRanges()
    {
        const size_t m = rows_.names().size();
        std::vector<double> rhs(m, 0.0);
        eachLine(sections_[kRhs], [&](const Line &l) {
            const size_t n = l.count;
            if (n != 3 && n != 5) failLine(l, "ERROR: Incorrect RHS in MPS file: %s\n");
            for (size_t k = 1; k < n; k += 2) {
                const int32_t r = rowOf(l, l.tok[k], true);
                const double v = number(l, l.tok[k + 1], true);
                if (r < 0)
                    p_.objConstants.push_back(-v);
                else
                    rhs[static_cast<size_t>(r)] = v;
            }
        });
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
        eachLine(sections_[kRanges], [&](const Line &l) {
            const size_t n = l.count;
            if (n != 3 && n != 5) failLine(l, "ERROR: Uncorrect RANGE in MPS file %s.\n");
            for (size_t k = 1; k < n; k += 2) {
                const auto i = static_cast<size_t>(rowOf(l, l.tok[k], false));
                const double range = number(l, l.tok[k + 1], true);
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
        });
    }

    void readBounds()
    {
        const size_t n = cols_.names().size();
        p_.varLo.assign(n, 0.0);
        p_.varUp.assign(n, 0.0);
        std::vector<char> loGiven(n, 0), upGiven(n, 0);
        eachLine(sections_[kBounds], [&](const Line &l) {
            const std::string_view type = l.tok[0];
            const std::string_view kind = type.substr(0, 2);
            const bool valued = kind == "UP" || kind == "LO" || kind == "FX" || kind == "LI" || kind == "UI";
            const bool plain = kind == "MI" || kind == "PL" || kind == "FR" || kind == "BV";
            if (!valued && !plain) {
                const std::string t(type);
                vrn_printf(vc_, "ERROR: parsing MPS file: %s is not a valid identifier for bounds\n", t.c_str());
                fail("       (line %d of the MPS file)\n", l.number);
            }
            const size_t fields = l.count;
            if (valued ? fields != 4 : (fields != 3 && fields != 4))
                failAt(l, "invalid number of fields in a bound", type);
            const int32_t c = cols_.find(l.tok[2]);
            if (c < 0) {
                const std::string t(type);
                vrn_printf(vc_, "ERROR: parsing MPS file: %s is not a valid identifier for bounds\n", t.c_str());
                failAt(l, "invalid column name", l.tok[2]);
            }
            const auto j = static_cast<size_t>(c);
            const double v = fields == 4 ? number(l, l.tok[3], true) : 0.0;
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
        });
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
        if (l.count != 3) failAt(l, "a quadratic term needs two columns and a value", l.tok[0]);
        const int32_t a = columnOf(l, l.tok[0]);
        const int32_t b = columnOf(l, l.tok[1]);
        double v = number(l, l.tok[2], false);
        if (halveDiagonal && a == b) v *= 0.5;
        v1.push_back(a);
        v2.push_back(b);
        c.push_back(v);
    }

    // The objective is 1/2 x'Qx with each off-diagonal entry listed once.
    void readQuadObj()
    {
        eachLine(sections_[kQuadObj],
                 [&](const Line &l) { quadTerm(l, p_.quadVars1, p_.quadVars2, p_.quadCoefs, true); });
    }

    void readQcMatrix()
    {
        for (const SectionText &q : qc_) {
            MpsProblem::QuadCon con;
            con.con = rowOf(q.header, q.header.tok[1], false);
            eachLine(q, [&](const Line &l) { quadTerm(l, con.vars1, con.vars2, con.coefs, false); });
            p_.quadCons.push_back(std::move(con));
        }
    }

    // The names stay in the text: each is ended in place (the character
    // after a name is a blank, a tab, a line end or the end of the text),
    // so the definition calls can take them as they are.
    void terminateNames(char *base)
    {
        auto end = [&](std::string_view name) { base[name.data() - base + static_cast<std::ptrdiff_t>(name.size())] = '\0'; };
        p_.conNames.assign(rows_.names().size(), nullptr);
        p_.varNames.assign(cols_.names().size(), nullptr);
        for (size_t k = 0; k < rows_.names().size(); ++k) {
            end(rows_.names()[k]);
            p_.conNames[k] = rows_.names()[k].data();
        }
        for (size_t k = 0; k < cols_.names().size(); ++k) {
            end(cols_.names()[k]);
            p_.varNames[k] = cols_.names()[k].data();
        }
    }

    VR_context *vc_;
    MpsProblem &p_;
    SectionText sections_[kCount];
    std::vector<SectionText> qc_;
    bool hasObjective_ = false;
    std::string_view objName_;
    std::vector<char> rowTypes_;
    NameTable rows_;
    NameTable cols_;
};

}  // namespace

int vrMpsParse(VR_context *vc, char *text, size_t size, MpsProblem *out)
{
    *out = MpsProblem{};
    return Parser(vc, out).run(text, size);
}

namespace {

// Gives the memory of a part of the problem back once it is built.
template <class T>
void release(std::vector<T> &v)
{
    std::vector<T>().swap(v);
}

}  // namespace

int vrMpsBuild(VR_context *vc, MpsProblem &p, const std::function<void()> &namesTaken)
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
    // The names first: the text they live in can go before the largest
    // part, the constraint terms, is built.
    if (n > 0 && failed(VR_set_var_names_all(vc, p.varNames.data()))) return VR_MPS_BUILD_FAILED;
    if (m > 0 && failed(VR_set_con_names_all(vc, p.conNames.data()))) return VR_MPS_BUILD_FAILED;
    release(p.varNames);
    release(p.conNames);
    if (namesTaken) namesTaken();
    if (!p.jacCoefs.empty() &&
        failed(VR_add_con_linear_struct(vc, static_cast<int64_t>(p.jacCoefs.size()), p.jacCons.data(),
                                        p.jacVars.data(), p.jacCoefs.data())))
        return VR_MPS_BUILD_FAILED;
    release(p.jacCons);
    release(p.jacVars);
    release(p.jacCoefs);
    if (!p.objCoefs.empty() &&
        failed(VR_add_obj_linear_struct(vc, static_cast<int>(p.objCoefs.size()), p.objVars.data(), p.objCoefs.data())))
        return VR_MPS_BUILD_FAILED;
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
        // The whole file in one block, read once: the parser tokenises it in
        // place and the names stay in it until the problem is built. Only a
        // regular file is read (a directory, a device or a pipe is "not
        // found"), so reading ends.
        std::unique_ptr<char, void (*)(void *)> text(nullptr, std::free);
        size_t size = 0;
        {
            FILE *in = vrnOpenRegularFile(filename);
            if (in == nullptr) {
                vrn_printf(vc, "ERROR: file %s not found.\n", filename != nullptr ? filename : "(null)");
                return VR_MPS_SYNTAX_ERROR;
            }
            std::unique_ptr<FILE, int (*)(FILE *)> closer(in, std::fclose);
            long length = 0;
            if (std::fseek(in, 0, SEEK_END) == 0) length = std::ftell(in);
            std::rewind(in);
            // Room for the whole file and a terminator (not cleared: every
            // byte read is written); a file that grows meanwhile is read on.
            size_t capacity = static_cast<size_t>(length > 0 ? length : 0) + 1;
            int extra = EOF;
            do {
                char *grown = static_cast<char *>(std::realloc(text.get(), capacity));
                if (grown == nullptr) throw std::bad_alloc();
                static_cast<void>(text.release());
                text.reset(grown);
                if (extra != EOF) grown[size++] = static_cast<char>(extra);
                size += std::fread(grown + size, 1, capacity - 1 - size, in);
                extra = size == capacity - 1 && !std::ferror(in) ? std::fgetc(in) : EOF;
                capacity *= 2;
            } while (extra != EOF);
            if (std::ferror(in)) {
                vrn_printf(vc, "ERROR: file %s could not be read.\n", filename);
                return VR_MPS_SYNTAX_ERROR;
            }
            text.get()[size] = '\0';
        }
        MpsProblem problem;
        if (int rc = vrMpsParse(vc, text.get(), size, &problem)) return rc;
        return vrMpsBuild(vc, problem, [&] { text.reset(); });
    } catch (const std::bad_alloc &) {
        vrn_printf(vc, "ERROR: Not enough memory.\n");
        return VR_MPS_BUILD_FAILED;
    } catch (...) {
        return VR_MPS_BUILD_FAILED;
    }
}
