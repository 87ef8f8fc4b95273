// The MPS file writer: the instance's linear, quadratic-objective and
// quadratic-constraint structure with bounds, types, constants and names,
// in the form the reader (api/mps_reader.h) reads back exactly.
//
// Layout (free MPS): a comment line, NAME, OBJSENSE (maximisation only), ROWS with the
// objective row "OBJ", COLUMNS (per variable its objective entry, then its
// constraint entries), QUADOBJ (Hessian form: a diagonal term c x^2 as 2c),
// one QCMATRIX per constraint with quadratic terms (coefficients of x_i x_j),
// RHS, RANGES, BOUNDS, ENDATA. Fields are separated by one blank, the
// entries of COLUMNS, RHS and RANGES go two to a line, and every number is written in its shortest form that reads back as the
// same double. Lines are gathered in a large buffer and written in blocks:
// one formatted call per entry cost more than twice the reading time. The structure is read from the model's stores as
// the next preparation would see it (pending constants and deletions
// applied); duplicate terms are summed into one entry, which other MPS
// readers require.
#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <limits>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

#include "api/frame.h"
#include "model/linear_store.h"
#include "model/model.h"
#include "model/quad_store.h"
#include "model/structure_terms.h"
#include "core/output.h"
#include "vorano.h"

namespace {

constexpr double kInf = std::numeric_limits<double>::max();

struct FileCloser {
    void operator()(FILE *f) const { std::fclose(f); }
};
using File = std::unique_ptr<FILE, FileCloser>;

using LinTerm = VrnLinearTerm;
using QuadTerm = VrnQuadTerm;

// Output gathered in a buffer and written in large blocks. A write error
// is kept by the stream and found by the caller's ferror.
class Out {
public:
    explicit Out(FILE *f) : f_(f) { buf_.reserve(kBlock + 512); }
    ~Out() { flush(); }
    Out(const Out &) = delete;
    Out &operator=(const Out &) = delete;

    Out &text(std::string_view s)
    {
        buf_.append(s);
        if (buf_.size() >= kBlock) flush();
        return *this;
    }
    // The shortest decimal form that reads back as the same double.
    Out &number(double v)
    {
        char tmp[32];
        const auto r = std::to_chars(tmp, tmp + sizeof tmp, v);
        buf_.append(tmp, static_cast<size_t>(r.ptr - tmp));
        return *this;
    }
    void flush()
    {
        if (!buf_.empty()) std::fwrite(buf_.data(), 1, buf_.size(), f_);
        buf_.clear();
    }

private:
    static constexpr size_t kBlock = size_t{1} << 20;
    FILE *f_;
    std::string buf_;
};

// A name the reader takes as one token and that no other item can mistake.
bool usableName(const char *name, bool row)
{
    if (name == nullptr || name[0] == '\0') return false;
    const std::string s(name);
    if (s.size() > 127) return false;
    for (unsigned char c : s)
        if (c <= 0x20 || c == 0x7f) return false;
    return !row || (s != "OBJ" && s != "'MARKER'");
}

// The item names: the user's where every one of them is usable and they are
// all distinct, otherwise generated ones (prefix and index) throughout, so
// that no two items ever share a name.
std::vector<std::string> itemNames(const VR_context *vc, char *const *names, int32_t count, const char *prefix,
                                   bool row)
{
    std::vector<std::string> out(static_cast<size_t>(count));
    bool own = vc->names_given != 0 && names != nullptr;
    std::unordered_set<std::string> seen;
    for (int32_t k = 0; k < count; ++k) {
        const char *name = own ? names[k] : nullptr;
        if (name != nullptr && usableName(name, row)) {
            out[static_cast<size_t>(k)] = name;
        } else {
            out[static_cast<size_t>(k)] = prefix + std::to_string(k);
        }
        if (own && !seen.insert(out[static_cast<size_t>(k)]).second) own = false;
    }
    if (!own && vc->names_given != 0 && names != nullptr)
        for (int32_t k = 0; k < count; ++k) out[static_cast<size_t>(k)] = prefix + std::to_string(k);
    return out;
}

// Orders terms by `less` and sums the coefficients of equal ones, in their
// order of addition.
template <class T, class Less, class Same>
void mergeTerms(std::vector<T> &terms, Less less, Same same)
{
    std::stable_sort(terms.begin(), terms.end(), less);
    size_t w = 0;
    for (size_t r = 0; r < terms.size(); ++r) {
        if (w > 0 && same(terms[w - 1], terms[r]))
            terms[w - 1].coef += terms[r].coef;
        else
            terms[w++] = terms[r];
    }
    terms.resize(w);
}

class Writer {
public:
    Writer(VR_context *vc, FILE *f) : vc_(vc), o_(f) {}

    void write(const char *filename)
    {
        vars_ = itemNames(vc_, vc_->var_names, vc_->num_vars, "X", false);
        cons_ = itemNames(vc_, vc_->con_names, vc_->num_cons, "C", true);
        prepareBounds();

        // "FREE" tells readers that also read the fixed-column layout that
        // fields are separated by blanks, not placed in columns.
        o_.text("*   DUMP LP SUBPROBLEM IN MPS FORMAT\nNAME          ").text(filename).text("  FREE\n");
        if (vc_->obj_goal == 1) o_.text("OBJSENSE\n    MAX\n");
        writeRows();
        writeColumns();
        writeQuadratic();
        writeRhsAndRanges();
        writeBounds();
        o_.text("ENDATA\n");
        o_.flush();
    }

private:
    const std::string &var(int32_t j) const { return vars_[static_cast<size_t>(j)]; }
    const std::string &con(int32_t k) const { return cons_[static_cast<size_t>(k)]; }

    // "    <a> <b> <v>": the lines of QUADOBJ and QCMATRIX.
    void entry(std::string_view a, std::string_view b, double v)
    {
        o_.text("    ").text(a).text(" ").text(b).text(" ").number(v).text("\n");
    }

    // Lines of "    <lead>" followed by up to two "<name> <value>" pairs:
    // COLUMNS (the lead is the variable), RHS and RANGES.
    class Pairs {
    public:
        explicit Pairs(Out &o) : o_(o) {}
        ~Pairs() { end(); }
        Pairs(const Pairs &) = delete;
        Pairs &operator=(const Pairs &) = delete;
        void lead(std::string_view name)
        {
            end();
            lead_ = name;
        }
        void add(std::string_view name, double v)
        {
            if (count_ == 0) o_.text("    ").text(lead_);
            o_.text(" ").text(name).text(" ").number(v);
            if (++count_ == 2) end();
        }
        void end()
        {
            if (count_ > 0) o_.text("\n");
            count_ = 0;
        }

    private:
        Out &o_;
        std::string_view lead_;
        int count_ = 0;
    };

    // The constraint bounds less the constant of each constraint (infinite
    // bounds stay infinite), as the file states them, and the row types.
    // A ranged row is written in the form whose range gives back both
    // bounds exactly where one does.
    void prepareBounds()
    {
        const int32_t nc = vc_->num_cons;
        lo_.assign(static_cast<size_t>(nc), -kInf);
        up_.assign(static_cast<size_t>(nc), kInf);
        type_.assign(static_cast<size_t>(nc), 'G');
        for (int32_t k = 0; k < nc; ++k) {
            const double c = vrConConstant(vc_, k);
            const double lo = vc_->con_lobnds[k];
            const double up = vc_->con_upbnds[k];
            double &l = lo_[static_cast<size_t>(k)];
            double &u = up_[static_cast<size_t>(k)];
            l = lo == -kInf ? lo : lo - c;
            u = up == kInf ? up : up - c;
            char &t = type_[static_cast<size_t>(k)];
            if (lo == up)
                t = 'E';
            else if (up == kInf)
                t = 'G';
            else if (lo == -kInf)
                t = 'L';
            else
                t = (u - (u - l) == l || l + (u - l) != u) ? 'L' : 'G';
        }
    }

    void writeRows()
    {
        o_.text("ROWS\n N  OBJ\n");
        for (int32_t k = 0; k < vc_->num_cons; ++k) {
            const char type[] = {' ', type_[static_cast<size_t>(k)], ' ', ' ', '\0'};
            o_.text(type).text(con(k)).text("\n");
        }
    }

    void writeColumns()
    {
        std::vector<LinTerm> terms = vrLinearTerms(vc_);
        mergeTerms(
            terms,
            [](const LinTerm &a, const LinTerm &b) { return a.var < b.var || (a.var == b.var && a.con < b.con); },
            [](const LinTerm &a, const LinTerm &b) { return a.var == b.var && a.con == b.con; });
        o_.text("COLUMNS\n");
        Pairs line(o_);
        size_t t = 0;
        for (int32_t j = 0; j < vc_->num_vars; ++j) {
            // A variable without linear terms still gets an entry, so that
            // the reader numbers the variables as they are numbered here.
            line.lead(var(j));
            if (t == terms.size() || terms[t].var != j) line.add("OBJ", 0.0);
            for (; t < terms.size() && terms[t].var == j; ++t)
                line.add(terms[t].con < 0 ? std::string_view("OBJ") : std::string_view(con(terms[t].con)),
                         terms[t].coef);
        }
    }

    void writeQuadratic()
    {
        std::vector<QuadTerm> terms = vrQuadraticTerms(vc_);
        mergeTerms(
            terms,
            [](const QuadTerm &a, const QuadTerm &b) {
                if (a.owner != b.owner) return a.owner < b.owner;
                return a.var1 < b.var1 || (a.var1 == b.var1 && a.var2 < b.var2);
            },
            [](const QuadTerm &a, const QuadTerm &b) {
                return a.owner == b.owner && a.var1 == b.var1 && a.var2 == b.var2;
            });
        size_t t = 0;
        if (t < terms.size() && terms[t].owner < 0) {
            o_.text("QUADOBJ\n");
            for (; t < terms.size() && terms[t].owner < 0; ++t)
                entry(var(terms[t].var1), var(terms[t].var2), terms[t].coef);
        }
        while (t < terms.size()) {
            const int32_t k = terms[t].owner;
            o_.text("QCMATRIX ").text(con(k)).text("\n");
            for (; t < terms.size() && terms[t].owner == k; ++t) {
                const QuadTerm &q = terms[t];
                entry(var(q.var1), var(q.var2), q.var1 == q.var2 ? 0.5 * q.coef : q.coef);
            }
        }
    }

    void writeRhsAndRanges()
    {
        o_.text("RHS\n");
        Pairs line(o_);
        line.lead("RHS");
        const double objConstant = vrObjConstant(vc_);
        if (objConstant != 0.0) line.add("OBJ", -objConstant);
        for (int32_t k = 0; k < vc_->num_cons; ++k) {
            const size_t i = static_cast<size_t>(k);
            const double rhs = type_[i] == 'G' ? lo_[i] : up_[i];
            line.add(con(k), rhs);
        }
        line.end();
        o_.text("RANGES\n");
        for (int32_t k = 0; k < vc_->num_cons; ++k) {
            const size_t i = static_cast<size_t>(k);
            if (lo_[i] == -kInf || up_[i] == kInf) continue;
            line.add(con(k), up_[i] - lo_[i]);
        }
    }

    void writeBound(const char *type, int32_t j) { o_.text(" ").text(type).text(" BND ").text(var(j)).text("\n"); }
    void writeBound(const char *type, int32_t j, double v)
    {
        o_.text(" ").text(type).text(" BND ").text(var(j)).text(" ").number(v).text("\n");
    }

    void writeBounds()
    {
        o_.text("BOUNDS\n");
        for (int32_t j = 0; j < vc_->num_vars; ++j) {
            const double lo = vc_->app_xLoBnds[j];
            const double up = vc_->app_xUpBnds[j];
            const int32_t type = vc_->var_types[j];
            if (type == 0) {
                if (lo == -kInf && up == kInf) {
                    writeBound("FR", j);
                } else if (lo == up) {
                    writeBound("FX", j, lo);
                } else {
                    // A lone "MI" means [-inf, 0] to some readers and
                    // [-inf, inf] to others: a finite upper bound is always
                    // written out.
                    if (lo != -kInf && lo != 0.0) writeBound("LO", j, lo);
                    if (up != kInf) writeBound("UP", j, up);
                    if (lo == -kInf) writeBound("MI", j);
                }
            } else if (type == 2 && lo == 0.0 && up == 1.0) {
                writeBound("BV", j);
            } else if (lo == -kInf && up == kInf) {
                writeBound("BV", j);
                writeBound("MI", j);
                writeBound("PL", j);
            } else {
                if (lo == -kInf)
                    writeBound("MI", j);
                else
                    writeBound("LI", j, lo);
                if (up != kInf)
                    writeBound("UI", j, up);
                else
                    writeBound("PL", j);
            }
        }
    }

    VR_context *vc_;
    Out o_;
    std::vector<std::string> vars_, cons_;
    std::vector<double> lo_, up_;
    std::vector<char> type_;
};

}  // namespace

int VR_write_mps_file(VR_context *vc, const char *filename)
{
    if (vrn_magic_check(vc, 0, "VR_write_mps_file")) return -516;
    const char *name = filename != nullptr ? filename : "";
    return vrLockedCall(vc, [&] {
        File f(filename != nullptr ? openOutputFile(vc, filename, 1, 0) : nullptr);
        if (!f) {
            vrn_printf(vc, "*** Could not open '%s' for output.\n", name);
            return -505;
        }
        Writer(vc, f.get()).write(name);
        const bool written = std::ferror(f.get()) == 0;
        if (std::fclose(f.release()) != 0 || !written) {
            vrn_printf(vc, "*** Could not write '%s'.\n", name);
            return -505;
        }
        return 0;
    });
}
