// The plug-in's error state and its printers. An error is raised with a
// kind and a text: the kind sets the host's model and solve status at once,
// the text waits as the single pending error until the running export
// returns and prints it. All lines go to the host's log and status output.
#pragma once

#include "link/link.h"

// The kinds; 0 is "no error", and numbers between them (3, 4) are no kind.
enum : int {
    kVrlErr = 1,
    kVrlErrInit = 2,
    kVrlErrTmd = 5,
    kVrlErrCapability = 6,
    kVrlErrTbx = 7,
    kVrlErrDictionary = 8,
    kVrlErrTcf = 9,
    kVrlErrSolver = 10,
    kVrlErrData = 11,
    kVrlErrMemory = 12,
    kVrlErrHrc = 13,
    kVrlErrIo = 14,
};

struct clinkutilsState {
    void *model;           // statuses are set on it once the ready step stored it
    void *environment;     // lines are printed through it once stored
    int pendingKind;       // 0: nothing pending
    char *pendingMessage;  // kVrlTextLen characters
};

// The label of a kind ("INIT ERROR"), null for a number that is no kind.
VRL_HIDDEN const char *vrlErrorLabel(int kind);
// The model and solve status a kind sets; false for a number that is no kind.
VRL_HIDDEN bool vrlErrorStatuses(int kind, int *modelStat, int *solveStat);

// Make and free the record through the owner's pointer. Create answers
// false (and leaves the pointer null) when memory runs out.
VRL_HIDDEN bool clinkutilsCreate(clinkutilsState **state);
VRL_HIDDEN void clinkutilsFree(clinkutilsState **state);

VRL_HIDDEN void raiseError(clinkutilsState *state, int kind, const char *format, ...)
    __attribute__((format(printf, 3, 4)));
// The exit step of the two working exports: prints a pending error once,
// clears it and answers 1; answers 0 when nothing is pending.
VRL_HIDDEN int vrlExitStep(clinkutilsState *state);

VRL_HIDDEN void printError(void *environment, int kind, const char *format, ...)
    __attribute__((format(printf, 3, 4)));
VRL_HIDDEN void printWarning(void *environment, const char *format, ...) __attribute__((format(printf, 2, 3)));
VRL_HIDDEN void printInfo(void *environment, const char *format, ...) __attribute__((format(printf, 2, 3)));
VRL_HIDDEN void println(void *environment, const char *format, ...) __attribute__((format(printf, 2, 3)));
VRL_HIDDEN void print(void *environment, const char *format, ...) __attribute__((format(printf, 2, 3)));

// The line that refers the user to the host's support after an error.
inline constexpr const char *kVrlSupportLine =
    "*** If this error persists, contact Teskel support (support@teskel.invalid) with this log.";
