// Error state and printers of the plug-in.
#include "link/errors.h"

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "loaders/tmd.h"
#include "loaders/tnv.h"

namespace {

// Maps error kinds to labels, host statuses and log lines through one table. raiseError sets the
// statuses at once and parks the formatted text in the clinkutilsState record, first printing an
// error already pending there so that it is not lost. vrlExitStep later prints what is left and
// tells its caller whether anything was pending. Error lines run from printError through
// printErrorV to formatLine, which bounds the length, and logStatus, which hands them to the host.
// The record must come from clinkutilsCreate, which allocates the text buffer raiseError writes
// into.
struct KindRow {
    int kind;
    const char *label;
    int modelStat;
    int solveStat;
};

// Kind, label, model status, solve status.
constexpr KindRow kKinds[] = {
    {kVrlErr, "ERROR", 13, 13},
    {kVrlErrInit, "INIT ERROR", 13, 9},
    {kVrlErrTmd, "TMD ERROR", 13, 9},
    {kVrlErrCapability, "CAPABILITY ERROR", 14, 6},
    {kVrlErrTbx, "TBX ERROR", 13, 9},
    {kVrlErrDictionary, "DICTIONARY ERROR", 13, 9},
    {kVrlErrTcf, "TCF ERROR", 13, 9},
    {kVrlErrSolver, "SOLVER ERROR", 13, 10},
    {kVrlErrData, "DATA ERROR", 13, 13},
    {kVrlErrMemory, "MEMORY ERROR", 13, 9},
    {kVrlErrHrc, "HRC ERROR", 13, 13},
    {kVrlErrIo, "IO ERROR", 13, 13},
};

const KindRow *findKind(int kind)
{
    for (const KindRow &r : kKinds)
        if (r.kind == kind) return &r;
    return nullptr;
}

void unknownKind(int kind) { std::fprintf(stderr, "### UNKNOWN ERROR CODE: %d\n", kind); }

// Formats into a line buffer after a head, cutting what does not fit.
void formatLine(char *line, const char *head, const char *format, va_list ap)
{
    std::size_t used = std::strlen(head);
    // Leaves a byte for the terminator, so the size given to vsnprintf is never 0. After the
    // 13-character warning head, the text starts at line[13] with kVrlTextLen - 13 bytes,
    // terminator included.
    if (used > kVrlTextLen - 1) used = kVrlTextLen - 1;
    std::memcpy(line, head, used);
    line[used] = '\0';
    std::vsnprintf(line + used, kVrlTextLen - used, format, ap);
}

// A line to the host's log with the status copy switched on around it.
void logStatus(void *environment, const char *line)
{
    tnvStatCon(environment);
    tnvLogStatNoC(environment, line);
    tnvStatCoff(environment);
}

void printErrorV(void *environment, int kind, const char *format, va_list ap)
{
    // 0 has no table row, so without this exit it would be reported as an unknown code.
    if (kind == 0) return;
    const KindRow *row = findKind(kind);
    if (!row) {
        unknownKind(kind);
        return;
    }
    // The longest labels have 16 characters, which makes a head of 22, well within the buffer.
    char head[64];
    std::snprintf(head, sizeof head, "*** %s: ", row->label);
    char line[kVrlTextLen];
    formatLine(line, head, format, ap);
    if (environment) {
        logStatus(environment, line);
        if (kind != kVrlErrCapability) tnvLogStat(environment, kVrlSupportLine);
    } else {
        std::fprintf(stderr, "%s\n%s\n", line, kVrlSupportLine);
    }
}

void printPrefixed(void *environment, const char *head, const char *format, va_list ap)
{
    char line[kVrlTextLen];
    formatLine(line, head, format, ap);
    logStatus(environment, line);
}

}  // namespace

const char *vrlErrorLabel(int kind)
{
    const KindRow *row = findKind(kind);
    return row ? row->label : nullptr;
}

bool vrlErrorStatuses(int kind, int *modelStat, int *solveStat)
{
    const KindRow *row = findKind(kind);
    if (!row) return false;
    *modelStat = row->modelStat;
    *solveStat = row->solveStat;
    return true;
}

// The zeroed record starts with no model, no environment and nothing pending, so errors raised
// before those are stored set no statuses and print to stderr.
bool clinkutilsCreate(clinkutilsState **state)
{
    *state = static_cast<clinkutilsState *>(std::calloc(1, sizeof(clinkutilsState)));
    if (!*state) return false;
    (*state)->pendingMessage = static_cast<char *>(std::calloc(kVrlTextLen, 1));
    if (!(*state)->pendingMessage) {
        std::free(*state);
        *state = nullptr;
        return false;
    }
    return true;
}

void clinkutilsFree(clinkutilsState **state)
{
    // An already freed record is null here, so a repeated call does nothing. A pending error is
    // dropped unprinted.
    if (!*state) return;
    std::free((*state)->pendingMessage);
    std::free(*state);
    *state = nullptr;
}

void raiseError(clinkutilsState *state, int kind, const char *format, ...)
{
    char text[kVrlTextLen];
    va_list ap;
    va_start(ap, format);
    std::vsnprintf(text, sizeof text, format, ap);
    va_end(ap);
    if (state->model) {
        // With a model stored, kind 0 or an unknown kind leaves the statuses and any pending error
        // untouched.
        if (kind == 0) return;
        int modelStat = 0, solveStat = 0;
        if (!vrlErrorStatuses(kind, &modelStat, &solveStat)) {
            unknownKind(kind);
            return;
        }
        tmdModelStatSet(state->model, modelStat);
        tmdSolveStatSet(state->model, solveStat);
    }
    // The stored text goes through "%s" because it is already formatted: a percent sign in it must
    // not be read as a conversion.
    if (state->pendingKind != 0 && state->pendingMessage[0] != '\0')
        printError(state->environment, state->pendingKind, "%s", state->pendingMessage);
    state->pendingKind = kind;
    // Copies the whole array, which fits because pendingMessage is allocated with the same
    // kVrlTextLen.
    std::memcpy(state->pendingMessage, text, sizeof text);
}

int vrlExitStep(clinkutilsState *state)
{
    if (state->pendingKind == 0) return 0;
    if (state->pendingMessage[0] != '\0')
        printError(state->environment, state->pendingKind, "%s", state->pendingMessage);
    // Clearing the kind is enough: the old text stays in the buffer, but both places that print it
    // test the kind first.
    state->pendingKind = 0;
    return 1;
}

void printError(void *environment, int kind, const char *format, ...)
{
    va_list ap;
    va_start(ap, format);
    printErrorV(environment, kind, format, ap);
    va_end(ap);
}

void printWarning(void *environment, const char *format, ...)
{
    va_list ap;
    va_start(ap, format);
    printPrefixed(environment, "*** WARNING: ", format, ap);
    va_end(ap);
}

void printInfo(void *environment, const char *format, ...)
{
    va_list ap;
    va_start(ap, format);
    printPrefixed(environment, "--- ", format, ap);
    va_end(ap);
}

// println and print differ only in the host call that takes the line.
#define VRL_PLAIN_PRINTER(NAME, SINK)                          \
    void NAME(void *environment, const char *format, ...)      \
    {                                                          \
        char line[kVrlTextLen];                                \
        va_list ap;                                            \
        va_start(ap, format);                                  \
        std::vsnprintf(line, sizeof line, format, ap);         \
        va_end(ap);                                            \
        SINK(environment, line);                               \
    }
VRL_PLAIN_PRINTER(println, tnvLogStat)
VRL_PLAIN_PRINTER(print, tnvLogStatPChar)
#undef VRL_PLAIN_PRINTER
