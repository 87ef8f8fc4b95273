// Entries of the fake host libraries that do something the tests can see.
#include <cstdio>

#define FAKE_EXPORT extern "C" __attribute__((visibility("default")))

#ifdef FAKE_TCF
FAKE_EXPORT int CtcfGetIntStr(void *, const char *) { return 42; }
FAKE_EXPORT double CtcfGetDblStr(void *, const char *) { return 2.5; }
#endif
#ifdef FAKE_CORE
FAKE_EXPORT char *CtmdGetVarNameOne(void *, int j, char *buf)
{
    std::snprintf(buf, 256, "x%d", j);
    return buf;
}
FAKE_EXPORT double tnvTimeDiffStart(void *) { return 1.5; }
#endif
#ifdef FAKE_TLX
FAKE_EXPORT int tlxNUels(void *) { return 7; }
#endif
