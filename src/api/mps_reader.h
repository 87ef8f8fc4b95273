// The MPS file reader: free-format MPS text into a problem, built into an
// empty instance through the public definition calls.
//
// Reading runs in two steps so that a malformed file builds nothing: the
// whole text is parsed and checked into an MpsProblem first, and only a
// problem that parsed completely is built. The text is read once, line by
// line through a bounded buffer (a file is never held whole); a section is
// read as its lines pass when what it refers to is already known, else its
// lines are kept aside and read at the end. Names are copied once into
// blocks that the definition calls read directly; numbers are converted
// without copies. The format:
//  - lines end with a line feed (a carriage return before it is dropped);
//    empty lines and lines starting with '*' or '#' are skipped anywhere;
//  - a line starting with a blank or a tab is a data line of the current
//    section; any other line is a section header, whose first token names
//    the section: NAME, OBJSENSE, ROWS, COLUMNS, RHS, RANGES, BOUNDS,
//    QUADOBJ or QMATRIX, QCMATRIX, ENDATA or END; each section at most once,
//    but QCMATRIX once per quadratic constraint, all of them in a row;
//  - fields are separated by blanks or tabs; names hold no blanks, no
//    token is longer than 127 characters and no line longer than 65536;
//  - the first "N" row is the objective, later ones free constraints;
//    constraints are numbered in the order of their ROWS lines, variables in
//    the order in which their COLUMNS lines start; every row and column name
//    is defined once (a column's lines follow each other);
//  - every value is a decimal number; in RHS, RANGES and BOUNDS an infinite
//    value means an absent bound (+-1.7976931348623157e308).
// Anything else is a syntax error, reported with its line number. When a
// file holds several errors, the one reported is the first found by reading
// the sections in the order above: an error in the layout of the file (an
// over-long line or token, a stray character, a header) before any error in
// a section's contents.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string_view>
#include <string>
#include <vector>

#include "core/context.h"

// Names, each copied once into blocks that never move: a length byte in
// front of every name and a terminator behind it.
class MpsNames {
public:
    // Copies name (at most 255 characters) and returns where it is kept.
    const char *add(std::string_view name);
    // The names in the order added (what the definition calls take).
    const std::vector<const char *> &list() const { return list_; }
    size_t size() const { return list_.size(); }
    static std::string_view view(const char *name) { return {name, static_cast<unsigned char>(name[-1])}; }
    void release();

private:
    std::vector<const char *> list_;
    std::vector<std::unique_ptr<char[]>> blocks_;
    size_t used_ = 0, room_ = 0;
};

// The constraint terms in three arrays of the C heap, grown geometrically
// (large blocks grow in place). The build hands them to the instance's
// Jacobian entry store, which keeps them as its own arrays: the terms are
// never copied.
class MpsTerms {
public:
    MpsTerms() = default;
    ~MpsTerms() { release(); }
    MpsTerms(const MpsTerms &) = delete;
    MpsTerms &operator=(const MpsTerms &) = delete;
    MpsTerms(MpsTerms &&other) noexcept { *this = std::move(other); }
    MpsTerms &operator=(MpsTerms &&other) noexcept;
    // Throws std::bad_alloc when memory runs out.
    void push(int32_t con, int32_t var, double coef)
    {
        if (size_ == capacity_) grow();
        cons_[size_] = con;
        vars_[size_] = var;
        coefs_[size_] = coef;
        ++size_;
    }
    size_t size() const { return size_; }
    // Gives the arrays away (to be freed with std::free); empty afterwards.
    void handOver(int32_t **cons, int32_t **vars, double **coefs);
    void release();

private:
    void grow();
    int32_t *cons_ = nullptr;
    int32_t *vars_ = nullptr;
    double *coefs_ = nullptr;
    size_t size_ = 0, capacity_ = 0;
};

// A problem as an MPS file states it, in the form the definition calls take.
struct MpsProblem {
    bool maximize = false;
    // constraints (the objective row excluded)
    MpsNames conNames;
    std::vector<double> conLo, conUp;
    // variables
    MpsNames varNames;
    std::vector<int32_t> varTypes;  // 0 continuous, 1 integer
    std::vector<double> varLo, varUp;
    // linear terms: objective (every listed entry) and constraints
    std::vector<int32_t> objVars;
    std::vector<double> objCoefs;
    MpsTerms jac;
    // constant parts of the objective, one per RHS entry of the objective row
    std::vector<double> objConstants;
    // quadratic objective terms as coefficients of x_i x_j (x_i^2 on the
    // diagonal), and the quadratic terms of each QCMATRIX constraint
    std::vector<int32_t> quadVars1, quadVars2;
    std::vector<double> quadCoefs;
    struct QuadCon {
        int32_t con;
        std::vector<int32_t> vars1, vars2;
        std::vector<double> coefs;
    };
    std::vector<QuadCon> quadCons;
};

// Hands the parser the next part of the text: copies at most `room`
// characters to `to` and returns how many, 0 at the end. It may throw to
// abandon the reading.
using MpsSource = std::function<size_t(char *to, size_t room)>;

// Parses MPS text into *out. Returns 0, or 32 for a syntax error, whose
// message (with the line number) goes to vc's output. vc is only printed to.
// Throws std::bad_alloc when memory runs out. `sizeHint`, when known, is the
// length of the text: a short text gets a read buffer of its own length
// instead of the large one that long texts are read through.
int vrMpsParse(VR_context *vc, const MpsSource &source, MpsProblem *out, size_t sizeHint = 0);
// The same for text in memory (`size` characters).
int vrMpsParse(VR_context *vc, const char *text, size_t size, MpsProblem *out);

// Builds a parsed problem into vc, which has no variables, constraints or
// residuals, through the public definition calls (the constraint terms
// through the store's adoption of the parsed arrays, which checks them as
// VR_add_con_linear_struct does). Returns 0, or 16 when one of them failed
// (it printed its own message). Throws std::bad_alloc when memory runs out.
// Parts of the problem are released as they are built.
int vrMpsBuild(VR_context *vc, MpsProblem &problem);
