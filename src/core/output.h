// Message output: the one printf-style routine and the output files.
#pragma once

#include <cstdio>

struct VR_context;

// Formats one message (at most 1024 characters) and sends it to the output
// callback, or to the screen and/or the log file by outmode. Prints nothing
// when outlev is 0.
int vrn_printf(VR_context *vc, const char *format, ...)
    __attribute__((format(printf, 2, 3)));

void openPrintFile(VR_context *vc);
void closePrintFile(VR_context *vc);
void validateOutDir(VR_context *vc);
// Opens outdir + name for writing. modeFromOption 1: append when outappend is
// 1; otherwise append when `append` is 1. Returns null (with a line on
// standard error) when the file cannot be opened.
FILE *openOutputFile(VR_context *vc, const char *name, int modeFromOption, int append);
// Stores in *result a new instance-owned copy of path with "_k" inserted
// before the extension of its last component (or appended).
void addIntSuffixToFilePath(VR_context *vc, const char *path, int k, char **result);
