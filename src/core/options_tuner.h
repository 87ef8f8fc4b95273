// The tuner option file: which options the tuner varies and over which
// values, read into the instance's tuner table (tuner_state).
#pragma once

#include <cstdint>

#include "core/context.h"
#include "core/tuner_table.h"

// Whether the tuner can vary the option `name` (compared without regard to
// case): 0 no; 1 yes, with listed values only (*lo = *hi = -1); 2 yes, and
// without listed values it tries the integers *lo to *hi.
int isValidTunerOption(VR_context *vc, const char *name, int *lo, int *hi);

// The instance's tuner table, made (zeroed) when it has none; unwinds -503
// when out of memory. The table is large and most instances never tune, so
// it lives in its own block, made on first use.
TunerState &vrnMakeTunerTable(VR_context *vc);

// Fills the tuner table from the lines of a tuner file that the option line
// interpreter accepted. Made by the stream reader in tuner mode, under the
// instance mutex.
class VrnTunerFileReader {
public:
    // Empties the table (no entries, one combination) and remembers the
    // Hessian option in force now, which decides whether lmsize may be tuned.
    explicit VrnTunerFileReader(VR_context *vc);
    // One accepted line: tokens[0] the name as written, count - 1 values;
    // kind as do_parsed_line reported it.
    void addLine(int count, const char *const *tokens, int kind);
    // After the last line: appends the held-back `algorithm` entry. When the
    // number of combinations did not fit in 64 bits, leaves param_l1 at -1.
    void finish();
    // Whether the number of combinations would have overflowed 64 bits.
    bool overflowed() const { return overflow_; }

private:
    bool addEntry(const char *name, int64_t kind, const double *values, int count);
    VR_context *vc_;
    int32_t hessoptAtOpen_;
    bool algorithmHeld_ = false;
    int algorithmCount_ = 0;
    double algorithmValues_[5] = {};
    bool overflow_ = false;
};

// Reads the tuner file `path` into the tuner table under the mutex; the
// instance's options are left as they were, and tuner_optionsfile names the
// file when it was unset. 0; VR_RC_OPEN_FILE_ERR (with a message);
// VR_RC_BAD_PARAMINPUT a line was refused; VR_RC_TUNER_COMBINATIONS the
// number of combinations does not fit in 64 bits. The caller has checked the
// instance and lands deep failures.
int vrnReadTunerFile(VR_context *vc, const char *path);
