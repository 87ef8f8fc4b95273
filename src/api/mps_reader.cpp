// The MPS file reader (format in api/mps_reader.h).
#include "api/mps_reader.h"

#include <malloc.h>
#include <sys/stat.h>

#include <algorithm>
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
#include <type_traits>
#include <utility>

#include "model/linear_store.h"
#include "core/instance.h"
#include "core/output.h"
#include "core/util_misc.h"
#include "vorano.h"

const char *MpsNames::add(std::string_view name)
{
    const size_t need = name.size() + 2;
    if (room_ - used_ < need) {
        // Blocks grow with the names kept, up to 1 MiB, so a small file
        // takes little room and a large one few blocks.
        size_t size = blocks_.empty() ? 4096 : std::min<size_t>(room_ * 2, size_t{1} << 20);
        if (size < need) size = need;
        blocks_.push_back(std::unique_ptr<char[]>(new char[size]));  // not cleared: every byte used is written
        room_ = size;
        used_ = 0;
    }
    char *at = blocks_.back().get() + used_;
    at[0] = static_cast<char>(static_cast<unsigned char>(name.size()));
    std::memcpy(at + 1, name.data(), name.size());
    at[name.size() + 1] = '\0';
    used_ += need;
    list_.push_back(at + 1);
    return at + 1;
}

void MpsNames::release()
{
    std::vector<const char *>().swap(list_);
    std::vector<std::unique_ptr<char[]>>().swap(blocks_);
    used_ = room_ = 0;
}

MpsTerms &MpsTerms::operator=(MpsTerms &&other) noexcept
{
    if (this != &other) {
        release();
        cons_ = other.cons_;
        vars_ = other.vars_;
        coefs_ = other.coefs_;
        size_ = other.size_;
        capacity_ = other.capacity_;
        other.cons_ = other.vars_ = nullptr;
        other.coefs_ = nullptr;
        other.size_ = other.capacity_ = 0;
    }
    return *this;
}

void MpsTerms::grow()
{
    const size_t want = capacity_ < 1024 ? 1024 : capacity_ + capacity_ / 2;
    // Each array is resized on its own; one that could not grow keeps its
    // block (and the capacity its old size), so nothing leaks.
    auto resize = [want](auto *&p) {
        void *q = std::realloc(p, want * sizeof(*p));
        if (q == nullptr) throw std::bad_alloc();
        p = static_cast<std::remove_reference_t<decltype(p)>>(q);
    };
    const size_t had = capacity_;
    try {
        resize(cons_);
        resize(vars_);
        resize(coefs_);
    } catch (...) {
        capacity_ = had;
        throw;
    }
    capacity_ = want;
}

void MpsTerms::handOver(int32_t **cons, int32_t **vars, double **coefs)
{
    *cons = cons_;
    *vars = vars_;
    *coefs = coefs_;
    cons_ = vars_ = nullptr;
    coefs_ = nullptr;
    size_ = capacity_ = 0;
}

void MpsTerms::release()
{
    std::free(cons_);
    std::free(vars_);
    std::free(coefs_);
    cons_ = vars_ = nullptr;
    coefs_ = nullptr;
    size_ = capacity_ = 0;
}

namespace {

constexpr double kInf = std::numeric_limits<double>::max();
constexpr size_t kMaxToken = 127;
constexpr size_t kMaxLine = 65536;
constexpr size_t kKeptTokens = 6;               // more are counted, never read
constexpr size_t kChunk = size_t{4} << 20;      // what is read at a time
constexpr size_t kTrimTerms = size_t{1} << 20;  // parsed terms above which the heap is trimmed

// The sections in the order in which they are read (the order of their
// errors); a section refers only to sections before it.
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

// The lines of the text through one bounded buffer: a line that does not
// end in the buffer is moved to its front and the rest read behind it.
class LineReader {
public:
    // A text known to be short is read through a buffer just past its
    // length: a 4 MiB buffer costs a small file more than its parsing.
    LineReader(const MpsSource &source, size_t sizeHint)
        : source_(source),
          cap_(sizeHint > 0 && sizeHint < kChunk - 4096 ? sizeHint + 4096 : kChunk),
          buf_(new char[cap_])
    {
    }
    // The next line without its line feed; false at the end. *tooLong is
    // set (and the line is not whole) when it runs past the longest line
    // taken.
    bool next(std::string_view *line, bool *tooLong)
    {
        for (;;) {
            const char *from = buf_.get() + pos_;
            if (const void *nl = std::memchr(from, '\n', end_ - pos_)) {
                const auto len = static_cast<size_t>(static_cast<const char *>(nl) - from);
                *line = std::string_view(from, len);
                pos_ += len + 1;
                return true;
            }
            if (end_ - pos_ >= kMaxLine + 2) {
                *tooLong = true;
                return true;
            }
            if (atEnd_) {
                if (pos_ == end_) return false;
                *line = std::string_view(from, end_ - pos_);
                pos_ = end_;
                return true;
            }
            std::memmove(buf_.get(), from, end_ - pos_);
            end_ -= pos_;
            pos_ = 0;
            // Longer than its hint said (the file grew): on with the large
            // buffer, so that a line is never cut short.
            if (end_ == cap_ && cap_ < kChunk) {
                std::unique_ptr<char[]> bigger(new char[kChunk]);
                std::memcpy(bigger.get(), buf_.get(), end_);
                buf_ = std::move(bigger);
                cap_ = kChunk;
            }
            const size_t got = source_(buf_.get() + end_, cap_ - end_);
            if (got == 0) atEnd_ = true;
            end_ += got;
        }
    }

private:
    const MpsSource &source_;
    size_t cap_;
    std::unique_ptr<char[]> buf_;
    size_t pos_ = 0, end_ = 0;
    bool atEnd_ = false;
};

// Names to indices: an open-addressing table over names kept in blocks.
// Each slot keeps more bits of its name's hash, so a probe reads a name only
// when those match.
class NameTable {
public:
    explicit NameTable(MpsNames &names) : names_(names) {}
    int32_t find(std::string_view name) const
    {
        if (slots_.empty()) return -1;
        const size_t mask = slots_.size() - 1;
        const uint64_t h = hash(name);
        const auto tag = static_cast<uint32_t>(h >> 32);
        for (size_t at = h & mask;; at = (at + 1) & mask) {
            const Slot &s = slots_[at];
            if (s.index < 0) return -1;
            if (s.tag == tag && nameOf(s.index) == name) return s.index;
        }
    }
    // Adds a name that find() does not know; returns its index.
    int32_t add(std::string_view name)
    {
        if ((names_.size() + 1) * 2 > slots_.size()) grow();
        const auto k = static_cast<int32_t>(names_.size());
        names_.add(name);
        place(k, hash(name));
        return k;
    }
    std::string_view nameOf(int32_t k) const { return MpsNames::view(names_.list()[static_cast<size_t>(k)]); }
    size_t size() const { return names_.size(); }
    void release() { std::vector<Slot>().swap(slots_); }

private:
    struct Slot {
        int32_t index;
        uint32_t tag;
    };
    static uint64_t hash(std::string_view s)
    {
        uint64_t h = 1469598103934665603ull;
        for (const char c : s) h = (h ^ static_cast<unsigned char>(c)) * 1099511628211ull;
        return h ^ (h >> 29);
    }
    void place(int32_t k, uint64_t h)
    {
        const size_t mask = slots_.size() - 1;
        size_t at = h & mask;
        while (slots_[at].index >= 0) at = (at + 1) & mask;
        slots_[at] = Slot{k, static_cast<uint32_t>(h >> 32)};
    }
    void grow()
    {
        size_t size = slots_.empty() ? 64 : slots_.size() * 2;
        while (size < (names_.size() + 1) * 2) size *= 2;
        slots_.assign(size, Slot{-1, 0});
        for (size_t k = 0; k < names_.size(); ++k)
            place(static_cast<int32_t>(k), hash(nameOf(static_cast<int32_t>(k))));
    }

    MpsNames &names_;
    std::vector<Slot> slots_;
};

// A syntax error: its message is in the parser's pending lines.
struct SyntaxError {};

// A section whose lines are kept to be read at the end, because it came
// before what it refers to or after a section read later.
struct HeldSection {
    Section sec;
    std::string text;          // its lines (the header first), each ended by '\n'
    std::vector<int> numbers;  // their line numbers
};

class Parser {
public:
    Parser(VR_context *vc, MpsProblem *out) : vc_(vc), p_(*out), rows_(out->conNames), cols_(out->varNames) {}

    int run(const MpsSource &source, size_t sizeHint)
    {
        try {
            LineReader reader(source, sizeHint);
            std::string_view s;
            int number = 0;
            bool tooLong = false;
            bool ended = false;
            while (!ended && reader.next(&s, &tooLong)) {
                ++number;
                if (tooLong) fail("ERROR: line %d of the MPS file is longer than %zu characters.\n", number, kMaxLine);
                ended = layoutLine(s, number);
            }
            if (!ended) closeSection();
            if (!seen_[kRows]) fail("ERROR: The MPS file has no ROWS section.\n");
        } catch (const SyntaxError &) {
            // An error in the layout of the file comes before any in the
            // contents of its sections.
            print(message_);
            return VR_MPS_SYNTAX_ERROR;
        }
        readHeld();
        if (failedAt_ != kCount) {
            print(failure_);
            return VR_MPS_SYNTAX_ERROR;
        }
        finish();
        rows_.release();
        cols_.release();
        return 0;
    }

private:
    // --- messages --------------------------------------------------------

    void say(const char *format, ...) __attribute__((format(printf, 2, 3)))
    {
        char buf[1025];
        va_list ap;
        va_start(ap, format);
        std::vsnprintf(buf, sizeof buf, format, ap);
        va_end(ap);
        message_.emplace_back(buf);
    }

    [[noreturn]] void fail(const char *format, ...) __attribute__((format(printf, 2, 3)))
    {
        char buf[1025];
        va_list ap;
        va_start(ap, format);
        std::vsnprintf(buf, sizeof buf, format, ap);
        va_end(ap);
        message_.emplace_back(buf);
        throw SyntaxError{};
    }

    void print(const std::vector<std::string> &lines)
    {
        for (const std::string &m : lines) vrn_printf(vc_, "%s", m.c_str());
    }

    [[noreturn]] void failAt(int line, const char *what, std::string_view token)
    {
        fail("ERROR: line %d, %s: %.*s\n", line, what, static_cast<int>(token.size()), token.data());
    }

    // One of the messages that quote the whole line, then where it is.
    [[noreturn]] void failLine(const Line &l, const char *format)
    {
        const std::string text(l.text);
        say(format, text.c_str());
        fail("       (line %d of the MPS file)\n", l.number);
    }

    // --- the layout of the file ------------------------------------------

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
            if (i - b > kMaxToken) failAt(l.number, "name or value longer than 127 characters", s.substr(b, 40));
        }
    }

    // Checks one line of the file (stray characters, its length, the
    // length of its tokens; headers: each section once, QCMATRIX sections
    // in one run, no other header) and hands a data line to its section.
    // Returns true at ENDATA, after which nothing is read.
    bool layoutLine(std::string_view s, int number)
    {
        if (!s.empty() && s.back() == '\r') s.remove_suffix(1);
        if (s.size() > kMaxLine)
            fail("ERROR: line %d of the MPS file is longer than %zu characters.\n", number, kMaxLine);
        if (s.find('\0') != std::string_view::npos || s.find('\r') != std::string_view::npos)
            fail("ERROR: line %d, invalid character in the MPS file.\n", number);
        Line l;
        l.number = number;
        l.text = s;
        tokenize(s, &l);
        if (l.count == 0 || s[0] == '*' || s[0] == '#') return false;
        checkTokens(l, s);
        if (s[0] == ' ' || s[0] == '\t') {
            dataLine(l);
            return false;
        }
        const std::string_view head = l.tok[0];
        closeSection();
        if (head == "ENDATA" || head == "END") return true;
        const Section sec = sectionOf(head);
        if (sec == kCount) {
            const std::string h(head);
            say("ERROR: MPS flag %s is not supported by Vorano.\n", h.c_str());
            fail("       (line %d of the MPS file)\n", number);
        }
        if (sec == kQcMatrix) {
            if (seen_[kQcMatrix] && lastHeader_ != kQcMatrix) {
                say("ERROR: Quadratic constraints must be contiguously specified\n");
                say("       in MPS file for the Vorano MPS reader.\n");
                fail("       (line %d of the MPS file)\n", number);
            }
            if (l.count != 2) failAt(number, "QCMATRIX needs one row name", head);
        } else if (seen_[sec]) {
            failAt(number, "section given twice", head);
        }
        seen_[sec] = true;
        lastHeader_ = sec;
        if (sec != kName) openSection(sec, l);
        return false;
    }

    // --- reading a section as it passes or later -------------------------

    enum Mode { kSkip, kNow, kHeld };

    // What a section refers to: it is read as it passes only once these
    // were read.
    bool ready(Section sec) const
    {
        switch (sec) {
        case kColumns:
        case kRhs:
        case kRanges: return done_[kRows];
        case kBounds:
        case kQuadObj: return done_[kColumns];
        case kQcMatrix: return done_[kRows] && done_[kColumns];
        default: return true;
        }
    }

    void openSection(Section sec, const Line &header)
    {
        const bool later = sec < highest_ || (sec == highest_ && sec != kQcMatrix);
        if (sec > highest_) highest_ = sec;
        open_ = sec;
        // After an error only sections read before the failed one matter.
        if (failedAt_ != kCount)
            mode_ = sec < failedAt_ ? kHeld : kSkip;
        else
            mode_ = !later && ready(sec) ? kNow : kHeld;
        if (mode_ == kHeld) {
            held_.push_back(HeldSection{sec, {}, {}});
            hold(header);
        } else if (mode_ == kNow) {
            guarded(sec, [&] { beginSection(sec, header); });
        }
    }

    void dataLine(const Line &l)
    {
        if (open_ == kNone) return;
        if (mode_ == kHeld)
            hold(l);
        else if (mode_ == kNow)
            guarded(open_, [&] { sectionLine(open_, l); });
    }

    void closeSection()
    {
        if (open_ != kNone && mode_ == kNow) guarded(open_, [&] { endSection(open_); });
        if (open_ != kNone && mode_ == kNow && failedAt_ != open_) done_[open_] = true;
        open_ = kNone;
        mode_ = kSkip;
    }

    void hold(const Line &l)
    {
        HeldSection &h = held_.back();
        h.text.append(l.text);
        h.text.push_back('\n');
        h.numbers.push_back(l.number);
    }

    // Runs a step of reading a section; an error in it is kept (the first
    // one in reading order wins) and the section read no further.
    template <class F>
    void guarded(Section sec, F &&step)
    {
        try {
            step();
        } catch (const SyntaxError &) {
            if (sec < failedAt_) {
                failedAt_ = sec;
                failure_ = std::move(message_);
            }
            message_.clear();
            mode_ = kSkip;
        }
    }

    // The held sections, in reading order, once the file is read.
    void readHeld()
    {
        std::stable_sort(held_.begin(), held_.end(),
                         [](const HeldSection &a, const HeldSection &b) { return a.sec < b.sec; });
        for (HeldSection &h : held_) {
            if (h.sec >= failedAt_) break;
            mode_ = kNow;
            size_t at = 0;
            for (size_t k = 0; k < h.numbers.size() && mode_ == kNow; ++k) {
                const size_t end = h.text.find('\n', at);
                Line l;
                l.number = h.numbers[k];
                l.text = std::string_view(h.text).substr(at, end - at);
                tokenize(l.text, &l);
                at = end + 1;
                if (k == 0)
                    guarded(h.sec, [&] { beginSection(h.sec, l); });
                else
                    guarded(h.sec, [&] { sectionLine(h.sec, l); });
            }
            if (mode_ == kNow) guarded(h.sec, [&] { endSection(h.sec); });
            if (failedAt_ == h.sec) break;
            done_[h.sec] = true;
            std::string().swap(h.text);
        }
        std::vector<HeldSection>().swap(held_);
    }

    void beginSection(Section sec, const Line &header)
    {
        switch (sec) {
        case kObjSense:
            senseHeader_ = header.number;
            senseHeaderCount_ = header.count;
            senseHeaderWord_ = std::string(header.tok[0]);
            if (header.count == 2) sense_ = std::string(header.tok[1]);
            senseLines_ = 0;
            break;
        case kRhs: rhs_.assign(rows_.size(), 0.0); break;
        case kBounds: sizeBounds(); break;
        case kQcMatrix: {
            MpsProblem::QuadCon con;
            con.con = rowOf(header.number, header.tok[1], false);
            p_.quadCons.push_back(std::move(con));
            break;
        }
        default: break;
        }
    }

    void sectionLine(Section sec, const Line &l)
    {
        switch (sec) {
        case kObjSense: senseLine(l); break;
        case kRows: rowLine(l); break;
        case kColumns: columnLine(l); break;
        case kRhs: rhsLine(l); break;
        case kRanges: rangeLine(l); break;
        case kBounds: boundLine(l); break;
        case kQuadObj: quadTerm(l, p_.quadVars1, p_.quadVars2, p_.quadCoefs, true); break;
        case kQcMatrix: {
            MpsProblem::QuadCon &q = p_.quadCons.back();
            quadTerm(l, q.vars1, q.vars2, q.coefs, false);
            break;
        }
        default: break;
        }
    }

    void endSection(Section sec)
    {
        if (sec == kObjSense) endSense();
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
        if (!body.empty() && body[0] == '+' && body.size() > 1 && body[1] != '+' && body[1] != '-')
            body.remove_prefix(1);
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
            if (end == buf || *end != '\0') failAt(l.number, "invalid number", t);
        }
        if (std::isnan(v)) failAt(l.number, "invalid number", t);
        if (std::isinf(v)) {
            if (!infinite) failAt(l.number, "invalid number", t);
            v = v > 0 ? kInf : -kInf;
        }
        return v;
    }

    // The constraint of a row name: -1 for the objective row.
    int32_t rowOf(int line, std::string_view name, bool objectiveAllowed)
    {
        if (hasObjective_ && name == objName_) {
            if (objectiveAllowed) return -1;
            failAt(line, "the objective row is not allowed here", name);
        }
        const int32_t r = rows_.find(name);
        if (r < 0) fail("ERROR: line %i, invalid row name: %.*s\n", line, static_cast<int>(name.size()), name.data());
        return r;
    }

    int32_t columnOf(const Line &l, std::string_view name)
    {
        const int32_t c = cols_.find(name);
        if (c < 0) failAt(l.number, "invalid column name", name);
        return c;
    }

    // --- sections ----------------------------------------------------------

    void senseLine(const Line &l)
    {
        if (senseLines_++ != 0) return;
        if (senseHeaderCount_ == 2) failAt(l.number, "unexpected data", l.tok[0]);
        senseFirst_ = l.number;
        senseFirstCount_ = l.count;
        sense_ = std::string(l.tok[0]);
    }

    void endSense()
    {
        int at = senseHeader_;
        if (senseHeaderCount_ == 2) {
        } else if (senseHeaderCount_ == 1 && senseLines_ == 1 && senseFirstCount_ == 1) {
            at = senseFirst_;
        } else {
            failAt(senseHeader_, "OBJSENSE needs one sense", senseHeaderWord_);
        }
        if (sense_ == "MAX" || sense_ == "MAXIMIZE" || sense_ == "MAXIMISE")
            p_.maximize = true;
        else if (sense_ != "MIN" && sense_ != "MINIMIZE" && sense_ != "MINIMISE")
            failAt(at, "invalid objective sense", sense_);
    }

    void rowLine(const Line &l)
    {
        if (l.count != 2) failAt(l.number, "a row needs a type and a name", l.tok[0]);
        const std::string_view type = l.tok[0];
        const std::string_view name = l.tok[1];
        if ((hasObjective_ && name == objName_) || rows_.find(name) >= 0)
            failAt(l.number, "row name given twice", name);
        char kind = 0;
        if (type == "N" || type == "E" || type == "L" || type == "G") kind = type[0];
        if (kind == 0) failAt(l.number, "invalid row type", type);
        if (kind == 'N' && !hasObjective_) {
            hasObjective_ = true;
            objName_ = std::string(name);
            return;
        }
        rows_.add(name);
        rowTypes_.push_back(kind);
    }

    void addPair(const Line &l, int32_t col, std::string_view row, std::string_view value)
    {
        const int32_t r = rowOf(l.number, row, true);
        const double v = number(l, value, false);
        if (r < 0) {
            p_.objVars.push_back(col);
            p_.objCoefs.push_back(v);
            return;
        }
        p_.jac.push(r, col, v);
    }

    void columnLine(const Line &l)
    {
        const size_t n = l.count;
        if (n != 3 && n != 5) failLine(l, "ERROR: invalid number of columns in MPS file: %s\n");
        if (n == 3 && l.tok[1] == "'MARKER'") {
            if (l.tok[2] == "'INTORG'")
                integer_ = true;
            else if (l.tok[2] == "'INTEND'")
                integer_ = false;
            else
                failAt(l.number, "unsupported marker", l.tok[2]);
            return;
        }
        const std::string_view name = l.tok[0];
        if (col_ < 0 || name != cols_.nameOf(col_)) {
            if (cols_.find(name) >= 0)
                failAt(l.number, "column name given twice (its lines must follow each other)", name);
            col_ = cols_.add(name);
            p_.varTypes.push_back(integer_ ? 1 : 0);
        }
        addPair(l, col_, l.tok[1], l.tok[2]);
        if (n == 5) addPair(l, col_, l.tok[3], l.tok[4]);
    }

    void rhsLine(const Line &l)
    {
        const size_t n = l.count;
        if (n != 3 && n != 5) failLine(l, "ERROR: Incorrect RHS in MPS file: %s\n");
        for (size_t k = 1; k < n; k += 2) {
            const int32_t r = rowOf(l.number, l.tok[k], true);
            const double v = number(l, l.tok[k + 1], true);
            if (r < 0)
                p_.objConstants.push_back(-v);
            else
                rhs_[static_cast<size_t>(r)] = v;
        }
    }

    void rangeLine(const Line &l)
    {
        const size_t n = l.count;
        if (n != 3 && n != 5) failLine(l, "ERROR: Uncorrect RANGE in MPS file %s.\n");
        for (size_t k = 1; k < n; k += 2) {
            const int32_t i = rowOf(l.number, l.tok[k], false);
            ranges_.push_back(Range{i, number(l, l.tok[k + 1], true)});
        }
    }

    void sizeBounds()
    {
        const size_t n = cols_.size();
        p_.varLo.assign(n, 0.0);
        p_.varUp.assign(n, 0.0);
        loGiven_.assign(n, 0);
        upGiven_.assign(n, 0);
    }

    void boundLine(const Line &l)
    {
        const std::string_view type = l.tok[0];
        const std::string_view kind = type.substr(0, 2);
        const bool valued = kind == "UP" || kind == "LO" || kind == "FX" || kind == "LI" || kind == "UI";
        const bool plain = kind == "MI" || kind == "PL" || kind == "FR" || kind == "BV";
        if (!valued && !plain) {
            const std::string t(type);
            say("ERROR: parsing MPS file: %s is not a valid identifier for bounds\n", t.c_str());
            fail("       (line %d of the MPS file)\n", l.number);
        }
        const size_t fields = l.count;
        if (valued ? fields != 4 : (fields != 3 && fields != 4))
            failAt(l.number, "invalid number of fields in a bound", type);
        const int32_t c = cols_.find(l.tok[2]);
        if (c < 0) {
            const std::string t(type);
            say("ERROR: parsing MPS file: %s is not a valid identifier for bounds\n", t.c_str());
            failAt(l.number, "invalid column name", l.tok[2]);
        }
        const auto j = static_cast<size_t>(c);
        const double v = fields == 4 ? number(l, l.tok[3], true) : 0.0;
        double &lo = p_.varLo[j];
        double &up = p_.varUp[j];
        if (kind == "UP") {
            up = v;
            upGiven_[j] = 1;
        } else if (kind == "LO") {
            lo = v;
            loGiven_[j] = 1;
        } else if (kind == "MI") {
            lo = -kInf;
            loGiven_[j] = 1;
        } else if (kind == "PL") {
            up = kInf;
            upGiven_[j] = 1;
        } else if (kind == "FX") {
            lo = up = v;
            loGiven_[j] = upGiven_[j] = 1;
        } else if (kind == "FR") {
            lo = -kInf;
            up = kInf;
            loGiven_[j] = upGiven_[j] = 1;
        } else if (kind == "BV") {
            p_.varTypes[j] = 1;
            lo = 0.0;
            up = 1.0;
            loGiven_[j] = upGiven_[j] = 1;
        } else if (kind == "LI") {
            p_.varTypes[j] = 1;
            lo = v;
            loGiven_[j] = 1;
        } else {  // UI
            p_.varTypes[j] = 1;
            up = v;
            upGiven_[j] = 1;
        }
    }

    // A (column, column, value) line of a quadratic section.
    void quadTerm(const Line &l, std::vector<int32_t> &v1, std::vector<int32_t> &v2, std::vector<double> &c,
                  bool halveDiagonal)
    {
        if (l.count != 3) failAt(l.number, "a quadratic term needs two columns and a value", l.tok[0]);
        const int32_t a = columnOf(l, l.tok[0]);
        const int32_t b = columnOf(l, l.tok[1]);
        double v = number(l, l.tok[2], false);
        if (halveDiagonal && a == b) v *= 0.5;
        v1.push_back(a);
        v2.push_back(b);
        c.push_back(v);
    }

    // The bounds, once every section is read: the rows' from their types,
    // right-hand sides and ranges (in the order given); the columns' not
    // given: a continuous column is non-negative (a lone "MI" makes it
    // non-positive); an integer one lies in [0, 1].
    void finish()
    {
        const size_t m = rows_.size();
        if (rhs_.size() != m) rhs_.assign(m, 0.0);
        p_.conLo.assign(m, -kInf);
        p_.conUp.assign(m, kInf);
        for (size_t i = 0; i < m; ++i) {
            switch (rowTypes_[i]) {
            case 'E': p_.conLo[i] = p_.conUp[i] = rhs_[i]; break;
            case 'L': p_.conUp[i] = rhs_[i]; break;
            case 'G': p_.conLo[i] = rhs_[i]; break;
            default: break;  // a free row
            }
        }
        for (const Range &g : ranges_) {
            const auto i = static_cast<size_t>(g.row);
            const double r = rhs_[i];
            switch (rowTypes_[i]) {
            case 'E':
                if (g.range > 0)
                    p_.conUp[i] = r + g.range;
                else
                    p_.conLo[i] = r + g.range;
                break;
            case 'L': p_.conLo[i] = r - std::fabs(g.range); break;
            case 'G': p_.conUp[i] = r + std::fabs(g.range); break;
            default: break;
            }
        }
        const size_t n = cols_.size();
        if (p_.varLo.size() != n) sizeBounds();
        for (size_t j = 0; j < n; ++j) {
            if (loGiven_[j] && upGiven_[j]) continue;
            double &lo = p_.varLo[j];
            double &up = p_.varUp[j];
            const bool integer = p_.varTypes[j] != 0;
            if (loGiven_[j])
                up = (!integer && lo == -kInf) ? 0.0 : kInf;
            else if (upGiven_[j])
                lo = 0.0;
            else {
                lo = 0.0;
                up = integer ? 1.0 : kInf;
            }
        }
    }

    struct Range {
        int32_t row;
        double range;
    };

    VR_context *vc_;
    MpsProblem &p_;
    // the layout
    bool seen_[kCount] = {};
    Section lastHeader_ = kNone;
    Section open_ = kNone;
    Mode mode_ = kSkip;
    Section highest_ = kNone;
    bool done_[kCount] = {};
    std::vector<HeldSection> held_;
    // messages: of the error being raised, and of the first error in the
    // contents of a section (failedAt_ its section, kCount when none)
    std::vector<std::string> message_;
    std::vector<std::string> failure_;
    Section failedAt_ = kCount;
    // what the sections gather
    bool hasObjective_ = false;
    std::string objName_;
    std::vector<char> rowTypes_;
    NameTable rows_;
    NameTable cols_;
    bool integer_ = false;
    int32_t col_ = -1;
    std::vector<double> rhs_;
    std::vector<Range> ranges_;
    std::vector<char> loGiven_, upGiven_;
    int senseHeader_ = 0, senseFirst_ = 0;
    size_t senseHeaderCount_ = 0, senseFirstCount_ = 0, senseLines_ = 0;
    std::string senseHeaderWord_, sense_;
};

}  // namespace

int vrMpsParse(VR_context *vc, const MpsSource &source, MpsProblem *out, size_t sizeHint)
{
    *out = MpsProblem{};
    return Parser(vc, out).run(source, sizeHint);
}

int vrMpsParse(VR_context *vc, const char *text, size_t size, MpsProblem *out)
{
    size_t at = 0;
    const MpsSource source = [&](char *to, size_t room) {
        const size_t n = std::min(room, size - at);
        std::memcpy(to, text + at, n);
        at += n;
        return n;
    };
    return vrMpsParse(vc, source, out, size);
}

namespace {

// Gives the memory of a part of the problem back once it is built.
template <class T>
void release(std::vector<T> &v)
{
    std::vector<T>().swap(v);
}

}  // namespace

int vrMpsBuild(VR_context *vc, MpsProblem &p)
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
    release(p.conLo);
    release(p.conUp);
    if (n > 0) {
        bool integer = false;
        for (int32_t t : p.varTypes) integer = integer || t != 0;
        if (integer && failed(VR_set_var_types_all(vc, p.varTypes.data()))) return VR_MPS_BUILD_FAILED;
        if (failed(VR_set_var_lobnds_all(vc, p.varLo.data())) || failed(VR_set_var_upbnds_all(vc, p.varUp.data())))
            return VR_MPS_BUILD_FAILED;
    }
    release(p.varTypes);
    release(p.varLo);
    release(p.varUp);
    // The names before the largest part, the constraint terms, so that
    // their blocks are gone by then.
    if (n > 0 && failed(VR_set_var_names_all(vc, p.varNames.list().data()))) return VR_MPS_BUILD_FAILED;
    p.varNames.release();
    if (m > 0 && failed(VR_set_con_names_all(vc, p.conNames.list().data()))) return VR_MPS_BUILD_FAILED;
    p.conNames.release();
    // The objective and the quadratic terms, each part released once
    // built, before the largest part.
    if (!p.objCoefs.empty() &&
        failed(VR_add_obj_linear_struct(vc, static_cast<int>(p.objCoefs.size()), p.objVars.data(), p.objCoefs.data())))
        return VR_MPS_BUILD_FAILED;
    release(p.objVars);
    release(p.objCoefs);
    if (!p.quadCoefs.empty() &&
        failed(VR_add_obj_quadratic_struct(vc, static_cast<int64_t>(p.quadCoefs.size()), p.quadVars1.data(),
                                           p.quadVars2.data(), p.quadCoefs.data())))
        return VR_MPS_BUILD_FAILED;
    release(p.quadVars1);
    release(p.quadVars2);
    release(p.quadCoefs);
    for (const MpsProblem::QuadCon &q : p.quadCons)
        if (!q.coefs.empty() && failed(VR_add_con_quadratic_struct_one(vc, static_cast<int64_t>(q.coefs.size()), q.con,
                                                                       q.vars1.data(), q.vars2.data(), q.coefs.data())))
            return VR_MPS_BUILD_FAILED;
    release(p.quadCons);
    // What was parsed is gone but for the constraint terms: the heap gives
    // the room back to the system before the store takes them on. Only
    // worth its walk over the heap when the parsed model was large.
    if (p.jac.size() >= kTrimTerms) malloc_trim(0);
    // The constraint terms: their arrays become the store's own.
    if (p.jac.size() > 0) {
        const auto terms = static_cast<int64_t>(p.jac.size());
        int32_t *cons = nullptr, *vars = nullptr;
        double *coefs = nullptr;
        p.jac.handOver(&cons, &vars, &coefs);
        if (failed(vrLinAdoptConTerms(vc, terms, cons, vars, coefs))) return VR_MPS_BUILD_FAILED;
    }
    return 0;
}

namespace {

// A read error part-way through the file.
struct ReadFailed {};

}  // namespace

int VR_load_mps_file(VR_context *vc, const char *filename)
{
    // An invalid instance cannot take a problem.
    if (vrn_magic_check(vc, 0, "VR_load_mps_file")) return VR_MPS_BUILD_FAILED;
    if (vc->num_vars > 0 || vc->num_cons > 0 || vc->num_rsds > 0) {
        vrn_printf(vc, "ERROR: Problem vc should be empty\n");
        return VR_MPS_NOT_EMPTY;
    }
    try {
        MpsProblem problem;
        {
            // Only a regular file is read (a directory, a device or a pipe
            // is "not found"), so reading ends; it is read once, in parts.
            FILE *in = vrnOpenRegularFile(filename);
            if (in == nullptr) {
                vrn_printf(vc, "ERROR: file %s not found.\n", filename != nullptr ? filename : "(null)");
                return VR_MPS_SYNTAX_ERROR;
            }
            std::unique_ptr<FILE, int (*)(FILE *)> closer(in, std::fclose);
            const MpsSource source = [in](char *to, size_t room) {
                const size_t got = std::fread(to, 1, room, in);
                if (got == 0 && std::ferror(in)) throw ReadFailed{};
                return got;
            };
            struct stat st {};
            const size_t size = fstat(fileno(in), &st) == 0 ? static_cast<size_t>(st.st_size) : 0;
            try {
                if (int rc = vrMpsParse(vc, source, &problem, size)) return rc;
            } catch (const ReadFailed &) {
                vrn_printf(vc, "ERROR: file %s could not be read.\n", filename);
                return VR_MPS_SYNTAX_ERROR;
            }
        }
        return vrMpsBuild(vc, problem);
    } catch (const std::bad_alloc &) {
        vrn_printf(vc, "ERROR: Not enough memory.\n");
        return VR_MPS_BUILD_FAILED;
    } catch (...) {
        return VR_MPS_BUILD_FAILED;
    }
}
