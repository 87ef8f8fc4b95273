// The CSV solve report: one header line and one row per solve, holding the
// problem's characteristics, the solve's results and the option values, for
// collecting statistics over many solves (option out_csvinfo).
//
// Several instances may report into one file (the runs of a multistart,
// tuner or multi-algorithm solve write into their parent's report), and they
// may finish at the same time on different threads. Every access to a report
// stream therefore goes through one process-wide lock, "csvprint": rows never
// interleave, and a report is never closed under a writer. None of these
// routines throws; a report line that cannot be made or written is dropped
// and the solve goes on.
#pragma once

#include <mutex>
#include <string>

struct VR_context;

// The process-wide "csvprint" lock. Every routine below takes it for its
// stream access. It is recursive, so a caller that must keep a whole
// open-header-row-close sequence together (the mixed-integer final
// statistics) may hold it around the four calls.
std::recursive_mutex &csvPrintLock();

// Opens the report into vc->csv_file when the option out_csvinfo is on and
// the instance holds no open report. The file is outdir followed by
// out_csvname (default "vorano_solve.csv"), appended to when outappend is 1
// and replaced otherwise. A file that cannot be opened is reported ("Error
// opening %s." on standard error, "*** Could not open '%s' for output." through
// vrn_printf) and no report is open afterwards.
void openCSVfile(VR_context *vc) noexcept;

// Writes the header line into vc's open report; nothing when none is open.
void printCSVheader(VR_context *vc) noexcept;

// Writes one row describing the solve of `vc` into the report held by
// `owner` (vc itself, or the parent whose report a sub-instance shares; the
// final-report printer chooses it). Nothing when owner holds no open report.
// `unused` is kept for the callers' argument order. rc: the solve's return
// code; obj: its final objective; absFeas/relFeas, absOpt/relOpt: the final
// feasibility and optimality errors, absolute and relative. The row is
// flushed at once.
void printCSVsolveInfo(VR_context *owner, VR_context *vc, int unused, int rc, double obj,
                       double absFeas, double relFeas, double absOpt, double relOpt) noexcept;

// Closes vc's report, if one is open, and clears the stream.
void closeCSVfile(VR_context *vc) noexcept;

// The header line and the row as texts, each ending in a line feed; every
// field ends in ";". They look the option columns up anew on every call, so
// the deprecation warnings of the option identifiers in the column range are
// printed through vc each time. May throw std::bad_alloc.
std::string csvHeaderLine(VR_context *vc);
std::string csvSolveRow(VR_context *vc, int rc, double obj, double absFeas, double relFeas,
                        double absOpt, double relOpt);

// The operating system the library runs on, as the "os" field writes it:
// the kernel's system name in lower case ("linux"), "macos" for Darwin.
const char *csvPlatformName();
