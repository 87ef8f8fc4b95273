// Runs the body of a public call so that no exception leaves it: the
// internal unwind becomes its return code, anything else an internal error.
#pragma once

#include <new>

#include "core/alloc.h"
#include "core/context.h"

template <class Body>
int vrnRunTrapped(VR_context *vc, Body &&body) noexcept
{
    try {
        return body();
    } catch (const VrnUnwind &u) {
        return u.code;
    } catch (const std::bad_alloc &) {
        if (vc) {
            vc->s.return_code = -503;
            vc->s.eval_state = VRN_STATE_DONE;
        }
        return -503;
    } catch (...) {
        if (vc) {
            vc->s.return_code = -600;
            vc->s.eval_state = VRN_STATE_DONE;
        }
        return -600;
    }
}
