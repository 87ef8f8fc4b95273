#include <cstdio>

#include "core/util_misc.h"

namespace {

// Closes the file on every path.
class OutFile {
public:
    explicit OutFile(const char *path) : f_(path != nullptr ? std::fopen(path, "w") : nullptr) {}
    ~OutFile()
    {
        if (f_ != nullptr) std::fclose(f_);
    }
    OutFile(const OutFile &) = delete;
    OutFile &operator=(const OutFile &) = delete;
    FILE *get() const { return f_; }

private:
    FILE *f_;
};

// One compressed line ("Column" or "Row") and its entries; start and end are
// 0-based positions, index values are shifted by `shift`.
void writeCompressedLine(FILE *f, const char *label, int line, int start, int end, const double *val,
                         const int *index, int shift)
{
    std::fprintf(f, "%s %d, (%d, %d), \n", label, line, start, end);
    for (int i = start; i < end; ++i) {
        if (i == end - 1)
            std::fprintf(f, "(%d, %1.12f)\n", index[i] - shift, val[i]);
        else
            std::fprintf(f, " (%d, %1.12f) ; ", index[i] - shift, val[i]);
    }
}

}  // namespace

// With base 1 the starts count from 1 as well; they are shifted like the
// indices so that every position read lies inside the arrays.
void exportCCSmatrixToCsv(VR_context *, int, int, int ncols, const double *val, const int *rowIdx,
                          const int *colStart, const char *path, int base)
{
    OutFile out(path);
    if (out.get() == nullptr) return;
    const int shift = base == 1 ? 1 : 0;
    for (int j = 0; j < ncols; ++j)
        writeCompressedLine(out.get(), "Column", j, colStart[j] - shift, colStart[j + 1] - shift, val,
                            rowIdx, shift);
}

void exportCSRmatrixToCsv(VR_context *, int, int nrows, int, const double *val, const int *rowStart,
                          const int *colIdx, const char *path, int base)
{
    OutFile out(path);
    if (out.get() == nullptr) return;
    const int shift = base == 1 ? 1 : 0;
    for (int i = 0; i < nrows; ++i)
        writeCompressedLine(out.get(), "Row", i, rowStart[i] - shift, rowStart[i + 1] - shift, val,
                            colIdx, shift);
}

void exportCOOmatrixToCsv(VR_context *, int nnz, int, int, const double *val, const int *rowIdx,
                          const int *colIdx, const char *path, int base)
{
    OutFile out(path);
    if (out.get() == nullptr) return;
    const int shift = base == 1 ? 1 : 0;
    for (int k = 0; k < nnz; ++k)
        std::fprintf(out.get(), "%d ; %d ; %1.12f\n", rowIdx[k] - shift, colIdx[k] - shift, val[k]);
}

void exportDblVectorToCsv(VR_context *, int n, const double *x, const char *path)
{
    OutFile out(path);
    if (out.get() == nullptr) return;
    for (int i = 0; i < n; ++i) std::fprintf(out.get(), "%d ; %1.12f\n", i, x[i]);
}
