// The option line interpreter: the one place where an option name and a
// value text become a setting. Option files, tuner files and the setters by
// name all go through it.
#pragma once

#include <cstdint>

#include "core/params.h"

constexpr int VRN_LINE_MAX_TOKENS = 10;
constexpr int VRN_LINE_BUFFER = 1024;  // a longer line continues as the next one

// Reading modes of the interpreter.
enum VrnLineMode : int {
    VRN_MODE_OPTION_FILE = 0,
    VRN_MODE_TUNER_FILE = 1,
};

// Results of do_parsed_line.
constexpr int VRN_LINE_SET = 1;
constexpr int VRN_LINE_REFUSED = -1;
constexpr int VRN_LINE_UNKNOWN = -3;

// Kinds reported by do_parsed_line.
constexpr int VRN_KIND_UNKNOWN = 0;
constexpr int VRN_KIND_INT = 1;
constexpr int VRN_KIND_FLOAT = 2;
constexpr int VRN_KIND_STRING = 3;

// Splits `line` in place into at most VRN_LINE_MAX_TOKENS tokens separated by
// blanks, tabs, carriage returns and line feeds; a token that begins with '#'
// ends the line. Text after the tenth token is ignored. Returns the count.
int vrnTokenizeOptionLine(char *line, char **tokens);

// Interprets one tokenised line (count >= 1; tokens[0] is the option name).
// The caller holds the instance mutex. lineNo < 0 selects the messages of the
// setters by name. In tuner mode the side effects of the output and BLAS
// options (log file, output directory check, BLAS rebinding) are skipped:
// the reader puts every option back afterwards.
// Returns VRN_LINE_SET (also a tuner line without value), VRN_LINE_REFUSED
// or VRN_LINE_UNKNOWN, and sets *kind to a VRN_KIND_ value.
// Allocation failure while storing a string unwinds (-503).
int do_parsed_line(VR_context *vc, int lineNo, int count, const char *const *tokens, int mode, int *kind);

// Interprets the line for one integer or enum option whose slot is `dst`;
// `name` is the name the line must carry (case-insensitive) and the name used
// in messages; `spec` gives the bounds (integer) or the items (enum).
// Returns 0 when tokens[0] is not `name`, 1 when the value was stored, -1 when
// it was refused (with its message).
int int_command(VR_context *vc, const char *name, int lineNo, int count, const char *const *tokens,
                int32_t *dst, const ParamSpec *spec, int mode);

// True when `text` is null, holds nothing but blanks, control characters
// and DEL, or has '#' as its first other character. Such a string value is
// refused: an option file would hold it as a line without argument (the
// '#' starting a comment), which the reader refuses.
bool vrnOptionTextWithoutValue(const char *text);

// ASCII case-insensitive equality of two texts.
bool vrnEqualIgnoreCase(const char *a, const char *b);
