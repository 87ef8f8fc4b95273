// The output, new-point and node callbacks the plug-in registers with the
// solver; the link record is their user pointer.
#include <cstring>

#include "link/link.h"
#include "loaders/tnv.h"

int vrlCallbackLog(const char *text, void *user)
{
    auto *link = static_cast<vrlLink *>(user);
    if (!text) return 0;
    // The solver's messages can be longer than the line buffer: a full
    // buffer goes out as a line of its own and collecting goes on, so the
    // buffer never overflows and no text is lost. A final newline ends the
    // line; one inside the text is kept.
    const std::size_t cap = sizeof link->logLine - 1;
    std::size_t have = std::strlen(link->logLine);
    for (const char *p = text; *p; ++p) {
        if (*p == '\n' && p[1] == '\0') {
            link->logLine[have] = '\0';
            tnvLogStat(link->environment, link->logLine);
            link->logLine[0] = '\0';
            return 0;
        }
        if (have == cap) {
            link->logLine[cap] = '\0';
            tnvLogStat(link->environment, link->logLine);
            have = 0;
        }
        link->logLine[have++] = *p;
    }
    link->logLine[have] = '\0';
    return 0;
}

namespace {

int stopRequested(void *user)
{
    auto *link = static_cast<vrlLink *>(user);
    return tnvTerminateGet(link->environment) != 0 ? VR_RC_USER_TERMINATION : 0;
}

}  // namespace

int vrlCallbackNewPoint(VR_context *, const double *, const double *, void *user) { return stopRequested(user); }

int vrlCallbackMipNode(VR_context *, const double *, const double *, void *user) { return stopRequested(user); }
