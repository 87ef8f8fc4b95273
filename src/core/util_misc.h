// Independent small helpers: the pseudo-random generator, a bounded integer
// stack, line-search interpolation, hash keys of cuts and constraints, text
// exports of sparse matrices and vectors (debugging aids), in-place index and
// block moves, and file-name suffixes. None keeps state beyond its arguments.
#pragma once

#include <cstdint>
#include <cstdio>

struct VR_context;

// ---- Pseudo-random numbers (util_random.cpp) ----

// Advances *state by x := (31415821*x + 1) mod 10^8 and returns the new
// state / 10^8, a double in [0, 1). The same state always gives the same
// sequence. A state outside 0..99,999,999 is first reduced into that range.
// One thread at a time per state.
double genRanNum(int32_t *state);
double genRanNum(uint32_t *state);

// ---- Bounded integer stack (util_stack.cpp) ----

struct Stack {
    VR_context *vc;
    int32_t *items;
    int32_t capacity;
    int32_t top;  // index of the top element, -1 when empty
};

// Allocated with the instance's allocators (unwinds with -503 on failure).
Stack *StackConstruct(VR_context *vc, int capacity);
// Frees the items and the record; null is ignored.
void StackDestruct(Stack *stack);
// 0; -1 when full (it holds capacity - 1 values); -2 for a null stack.
int StackPush(int value, Stack *stack);
// The top value; -1 when empty; -2 for a null stack. A stored -1 cannot be
// told from the empty result.
int StackPop(Stack *stack);
// top + 1.
int StackGetSize(const Stack *stack);

// ---- Numbers (util_numeric.cpp) ----

// Prints "v=" and one "%1.6f" line per entry through vrn_printf.
void displayVec(VR_context *vc, const double *x, int n);
// Minimiser of the parabola through f0 with slope g0 at 0 and fa at a,
// replaced by 0.5*a when it is not in [0.01*a, 0.9*a] or the parabola is not
// convex.
double quadInterpAlpha(double g0, double f0, double fa, double a);
// Minimiser of the cubic through f0 with slope g0 at 0, f1 at a1 (the
// current trial) and f2 at a2 (the previous one), replaced by 0.5*a1 when it
// is not in [0.01*a1, 0.9*a1] or does not exist.
double cubicInterpAlpha(double g0, double f0, double f1, double a1, double f2, double a2);
// 32-bit hash of x = m*2^e (0.5 <= |m| < 1): upper 16 bits trunc(m*2^15),
// lower 16 bits the low bits of e. Infinities and NaN hash to fixed words.
int32_t VRrealHashCode(double x);
// Order-dependent 64-bit key of a cut or constraint (n entries idx/val),
// invariant to a positive scaling of the values; used to find duplicates.
// n <= 0 returns n; -1 (with a line on standard output) when the largest
// value is 0.
int64_t computeConstrHashKeyVal(int n, const int *idx, const double *val);

// ---- Text exports for debugging (util_export.cpp) ----
// Each writes the file at `path` (nothing when it cannot be opened). base 1
// means the index arrays count from 1; the files always show 0-based
// indices. The arguments named unusedN / unusedM are not read.

void exportCCSmatrixToCsv(VR_context *vc, int unusedN, int unusedM, int ncols, const double *val,
                          const int *rowIdx, const int *colStart, const char *path, int base);
void exportCSRmatrixToCsv(VR_context *vc, int unusedN, int nrows, int unusedM, const double *val,
                          const int *rowStart, const int *colIdx, const char *path, int base);
void exportCOOmatrixToCsv(VR_context *vc, int nnz, int unusedN, int unusedM, const double *val,
                          const int *rowIdx, const int *colIdx, const char *path, int base);
void exportDblVectorToCsv(VR_context *vc, int n, const double *x, const char *path);

// ---- Index and block moves (util_arrays.cpp) ----

// idx[i] -= 1 for from <= i < to where idx[i] > threshold.
void decrementIndicesInterval(int from, int to, int threshold, int *idx);
// Rotates arr[a..b] one place up: arr[b] moves to a. Nothing when b <= a.
void moveBunchCoefsByOneBack(int a, int b, double *arr);
// Rotates arr[first-1..end-1] one place down: arr[first-1] moves to end-1.
// Nothing when end <= first.
void moveBunchCoefsByOneForw(int first, int end, double *arr);
// Exchanges the block of length b-a+1 at arr[first] with the block of length
// c-b that follows it (rotation of arr[first .. first+c-a] left by b-a+1),
// in place by Bentley's juggling. Nothing when b < a or c <= b.
void block_int_exchange_juggling_Bentley(int *arr, int a, int b, int c, int first);
void block_dbl_exchange_juggling_Bentley(double *arr, int a, int b, int c, int first);

// ---- File names (util_files.cpp) ----

// Position of the extension's dot in path, or its length when it has none.
// Only a dot after the last '/' or '\', not directly after it, counts (so a
// leading dot names no extension).
int getFileExtensionIndex(const char *path);
// Frees *out and stores a new instance-owned text: path with suffix inserted
// before its extension (or appended).
void addSuffixToFilePath(VR_context *vc, const char *path, const char *suffix, char **out);
// Opens path for reading only when it names a regular file: a directory, a
// device or a pipe gives null (as a missing file does), without blocking on
// a pipe that has no writer. The stream is the caller's to close.
FILE *vrnOpenRegularFile(const char *path);
// The longest line (in characters, line feed excluded) the file readers
// take; a longer one is a syntax error at its line.
constexpr long VRN_MAX_FILE_LINE = 65536;

// ---- Solver-to-user constraint map (util_conmap.cpp) ----

// Frees *map and stores a new instance-owned array of pre_num_cons entries:
// the user constraint behind each solver constraint, -1 for none. The second
// solver row of a user constraint (pre_con_app_index: the second row of a
// split range) maps to the same user constraint.
// Without a presolved problem the map is the identity over num_cons.
void getPreAppConIndex(VR_context *vc, int32_t **map);
