// What a node task does after a user's callback added constraints to its
// relaxation instance (the lazy-constraint and user-cut callbacks): it
// prepares the instance again with VR_update, and a constraint the instance
// refuses ends the search as a callback error (VR_RC_CALLBACK_ERR) with the
// refusal's own text, not as an internal error. Running out of memory stays
// what it is (std::bad_alloc, the task's rule).
#pragma once

#include <stdexcept>
#include <string>

#include "core/context.h"
#include "vorano.h"

namespace vorano {

// Text written through an instance's output routine while it is replaced
// (at outlev at least the summary level, so that error lines appear).
class CapturedOutput {
public:
    explicit CapturedOutput(VR_context *vc);
    ~CapturedOutput();
    CapturedOutput(const CapturedOutput &) = delete;
    CapturedOutput &operator=(const CapturedOutput &) = delete;

    // The error lines: from the first line that starts with "ERROR" on;
    // everything when there is none.
    std::string errors() const;

private:
    static int append(const char *text, void *user);

    VR_context *vc_;
    VrnPutsFn puts_;
    void *user_;
    int32_t outlev_;
    std::string text_;
};

// A constraint of a user's callback that the instance refused: the code of
// the refusal and its text; callback names it ("lazy-constraint",
// "user-cut").
struct CallbackRefused : std::runtime_error {
    CallbackRefused(const char *callback, int code, const std::string &message);
    // "A constraint added by the <callback> callback was refused:\n" and the
    // refusal's text (or "VR_update returned <code>.\n" when it printed
    // none).
    std::string report() const;

    const char *callback;
    int code;
    std::string message;
};

// VR_update on sub after `callback` changed it: a refusal throws
// CallbackRefused, running out of memory std::bad_alloc.
void update_after_callback(VR_context *sub, const char *callback);

}  // namespace vorano
