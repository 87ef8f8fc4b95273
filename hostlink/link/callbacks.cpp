// The output, new-point and node callbacks the plug-in registers with the
// solver; the link record is their user pointer.
#include <cstring>

#include "link/link.h"
#include "loaders/tnv.h"

int vrlCallbackLog(const char *text, void *user)
{
    auto *link = static_cast<vrlLink *>(user);
    if (!text || text[0] == '\0') return 0;
    // Text that would overflow the line buffer flushes what it holds first;
    // a text longer than the buffer is written in pieces of a full buffer.
    const std::size_t cap = sizeof link->logLine - 1;
    std::size_t have = std::strlen(link->logLine);
    std::size_t len = std::strlen(text);
    while (have + len > cap) {
        if (have == 0) {
            std::memcpy(link->logLine, text, cap);
            link->logLine[cap] = '\0';
            text += cap;
            len -= cap;
        }
        tnvLogStat(link->environment, link->logLine);
        link->logLine[0] = '\0';
        have = 0;
    }
    std::memcpy(link->logLine + have, text, len + 1);
    have += len;
    if (have > 0 && link->logLine[have - 1] == '\n') {
        link->logLine[have - 1] = '\0';
        tnvLogStat(link->environment, link->logLine);
        link->logLine[0] = '\0';
    }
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
