// What the bindings of the two outside LP libraries (active/lp_cplex.h,
// active/lp_xpress.h) share: loading a library by an option's file name or
// its default names, looking its entry points up into a table that is
// committed only when every lookup succeeded, the back ends' index and kind
// arrays, and the release of the libraries' environments and problems.
#pragma once

#include <cstdint>
#include <cstdio>
#include <cstring>

struct VR_context;

// dlopen (lazy) of `optionName` when given, else or when it does not load
// of the default names in order. When none loads: "\n" and an "ERROR: "
// line naming the library (`label`, and `optionName` when given) with the
// loader's error text, then the names tried; unwinds with -501.
void *lpOpenLibrary(VR_context *vc, const char *optionName, const char *const *defaults, int numDefaults,
                    const char *label);

// Looks `count` names up in `library` into slots[0 .. count-1], in order.
// A lookup that fails prints the loader's error text ("%s\n") and unwinds
// with -501, leaving `slots` as they were: the caller binds into a table of
// its own and copies it over the instance's only after this returned.
void lpLookupEntries(VR_context *vc, void *library, const char *const *names, int count, void **slots);

// The back ends' arrays for an LP of `cols` columns, `rows` rows and `n`
// step columns (lp_ext_index, lp_ext_rowsense, lp_ext_bndtype); they only
// grow. Unwinds with -503 when memory runs out.
void lpExtArrays(VR_context *vc, int64_t cols, int64_t rows, int64_t n);

// True when failing library calls of a back end are to be reported on
// standard error (debug 1 and outlev above 0).
bool lpReportCalls(const VR_context *vc);

// A failing call inside a driver (rc nonzero), reported on standard error
// when lpReportCalls says so: the format takes the arguments given.
template <class... Args>
void lpReportCall(const VR_context *vc, int rc, const char *format, Args... args)
{
    if (rc != 0 && lpReportCalls(vc)) std::fprintf(stderr, format, args...);
}
inline void lpReportCall(const VR_context *vc, int rc, const char *text)
{
    if (rc != 0 && lpReportCalls(vc)) std::fputs(text, stderr);
}

// A set-up failure of a back end: return_code -501, eval_state 5; -1.
int lpSetupFailed(VR_context *vc);

// Stores a looked-up address in a typed entry-point slot.
template <class F>
void lpSetSlot(F &slot, void *address)
{
    static_assert(sizeof(F) == sizeof(void *));
    std::memcpy(&slot, &address, sizeof(void *));
}

// Frees the CPLEX problems and environments and the Xpress problems of the
// instance through the bound tables, finalises the Xpress library when this
// instance initialised it, frees the back ends' arrays, forgets the LP
// dump names and deletes any Clp model left (a warm copy's). The tables stay
// bound. Never unwinds.
void lpOutsideRelease(VR_context *vc);

// Deletes from the step problem of the chosen outside library (act_lpsolver
// 2 or 3) the `count` columns listed in ascending order, of the `colsBefore`
// columns it holds: CPLEX by a mask, Xpress by the list. Without a problem
// "Failed to create CPLEX model.\n" (or XPRESS) goes to standard error when
// outlev > 0; a failing deletion prints "Failed to delete columns in CPLEX
// model.\n" (or XPRESS) there when debug is 1 and outlev > 0; both give -1
// with return_code -501 and eval_state 5. Else 0. Unwinds with -503 when
// memory runs out.
int lpOutsideDeleteColumns(VR_context *vc, const int32_t *ascending, int32_t count, int32_t colsBefore);

// The switch of the LP to unpenalised linear rows for an outside library:
// deletes from its step problem the elastic columns that the rows without
// elastic columns in the new layout (lpElastic of the work record, already
// made for it) had in the layout with every row penalised (an equality row
// i: columns n + i and n + neq + i; an inequality row i: n + 2 neq + i - neq),
// by lpOutsideDeleteColumns; its result.
int lpOutsideDeleteLinearElastic(VR_context *vc);
