// Read-only views of the option table and of option blocks: the listing of
// non-default options, the plain-text description on standard output and the
// JSON option description.
#pragma once

#include "core/params.h"

// Prints through vc's output, for every option of `block` (an instance's or a
// stored one; hidden options included) whose value differs from its default
// in force, one line: "%-24s %d" (integer, enum number), "%-24s %g" (float),
// "%-24s %s" (string) or "%-24s None" (a string unset against a set default).
void printOptions(VR_context *vc, const VrnParams *block);

// Describes one option on standard output; a hidden option only when
// showInternal is nonzero, which also adds internal details and hidden items.
void printParamSpecs(const ParamSpec *spec, int showInternal);
// "Vorano options:" and every option's description, on standard output.
void printAllParamSpecs(int showInternal);

// Writes the JSON description of every option that is not hidden (an array of
// objects in table order) to `path`. 0; -505 when the file cannot be opened;
// -503 when the text could not be built.
int writeJsonOptionsDefinition(VR_context *vc, const char *path);
