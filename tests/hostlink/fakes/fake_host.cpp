// A stand-in for one of the host's interface libraries, serving the
// loader's protocol: boot symbols, the signature check and the version
// check. Every entry of the tables is exported (as an empty function, under
// the symbol the loader looks up); fake_entries.cpp gives a few of them a
// behaviour the tests can observe.
//
// Built once per library and variant (tests/hostlink/fakes.cmake):
//   FAKE_TCF / FAKE_CORE / FAKE_TLX  which library (the core library carries
//                                    the model-object and environment interfaces)
//   FAKE_REFUSE="a b"                entries the signature check refuses
//   FAKE_REFUSE_VERSION=n            interface version refused
//   FAKE_LONG_TEXT                   diagnostics of 250 characters
//   FAKE_NO_OBJECT                   the create entries make no object
// Symbols a variant lacks are hidden by a linker version script.
#include <cstdio>
#include <cstring>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#define FAKE_EXPORT extern "C" __attribute__((visibility("default")))
#define FAKE_WEAK extern "C" __attribute__((weak, visibility("default")))

#define EN(name, ...) \
    FAKE_WEAK void name() {}
#define EC(name, ...) \
    FAKE_WEAK void C##name() {}
#ifdef FAKE_TCF
#include "loaders/tcf_entries.def"
#endif
#ifdef FAKE_CORE
#include "loaders/tmd_entries.def"
#include "loaders/tnv_entries.def"
#endif
#ifdef FAKE_TLX
#include "loaders/tlx_entries.def"
#endif
#undef EN
#undef EC

#ifndef FAKE_REFUSE
#define FAKE_REFUSE ""
#endif
#ifndef FAKE_REFUSE_VERSION
#define FAKE_REFUSE_VERSION (-1)
#endif

namespace {

std::mutex g_mutex;
std::map<std::string, int> g_counts;
std::map<std::string, std::vector<int>> g_codes;
std::string g_text;

void count(const std::string &key)
{
    std::lock_guard<std::mutex> lock(g_mutex);
    ++g_counts[key];
}

bool refused(const char *name)
{
    std::string list = std::string(" ") + FAKE_REFUSE + " ";
    return list.find(std::string(" ") + name + " ") != std::string::npos;
}

std::string diagnostic(const char *what)
{
#ifdef FAKE_LONG_TEXT
    std::string text = std::string(what) + ":";
    text.resize(250, '#');
    return text;
#else
    return what;
#endif
}

int check(const char *prefix, const char *name, int argc, int *codes, char *msg)
{
    count(std::string(prefix) + "Check");
    {
        std::lock_guard<std::mutex> lock(g_mutex);
        g_codes[name] = std::vector<int>(codes, codes + argc + 1);
    }
    if (refused(name)) {
        std::string d = diagnostic("signature refused");
        std::memcpy(msg, d.c_str(), d.size() + 1);
        return 0;
    }
    return 1;
}

int version(const char *prefix, int served, int asked, char *msg, int *ok)
{
    count(std::string(prefix) + "Version");
    char head[64];
    if (asked != served || asked == FAKE_REFUSE_VERSION) {
        std::snprintf(head, sizeof head, "interface version %d not served", asked);
        std::string d = diagnostic(head);
        std::memcpy(msg, d.c_str(), d.size() + 1);
        *ok = 0;
        return 0;
    }
    std::snprintf(head, sizeof head, "interface version %d served", asked);
    std::memcpy(msg, head, std::strlen(head) + 1);
    *ok = 1;
    return 1;
}

void create(const char *prefix, void **handle, const char *dir)
{
    count(std::string(prefix) + "Create");
    if (dir) {
        std::lock_guard<std::mutex> lock(g_mutex);
        g_text = dir;
    }
#ifdef FAKE_NO_OBJECT
    *handle = nullptr;
#else
    *handle = new int(7);
#endif
}

void release(const char *prefix, void **handle)
{
    count(std::string(prefix) + "Free");
    delete static_cast<int *>(*handle);
    *handle = nullptr;
}

}  // namespace

// What the tests read back: call counts by key ("tcfCheck", "tmdVersion",
// "tnvCreate", ...), the codes the last check of an entry received, and
// the last directory text the library was told.
FAKE_EXPORT int fakeCount(const char *key)
{
    std::lock_guard<std::mutex> lock(g_mutex);
    auto it = g_counts.find(key);
    return it == g_counts.end() ? 0 : it->second;
}
FAKE_EXPORT int fakeCodes(const char *name, int *out, int cap)
{
    std::lock_guard<std::mutex> lock(g_mutex);
    auto it = g_codes.find(name);
    if (it == g_codes.end()) return -1;
    int n = static_cast<int>(it->second.size());
    for (int i = 0; i < n && i < cap; ++i) out[i] = it->second[i];
    return n;
}
FAKE_EXPORT const char *fakeDirectory() { return g_text.c_str(); }

#define FAKE_BOOT(P, CREATE, CREATED, FREE, CHECK, VERSION, SERVED)                                                  \
    FAKE_EXPORT void CREATE(void **h) { create(#P, h, nullptr); }                                                    \
    CREATED                                                                                                          \
    FAKE_EXPORT void FREE(void **h) { release(#P, h); }                                                              \
    FAKE_EXPORT int CHECK(const char *n, int argc, int *codes, char *msg) { return check(#P, n, argc, codes, msg); } \
    FAKE_EXPORT int VERSION(int v, char *msg, int *ok) { return version(#P, SERVED, v, msg, ok); }
#define FAKE_CREATED(P, NAME) \
    FAKE_EXPORT void NAME(void **h, const char *dir) { create(#P, h, dir); }

#ifdef FAKE_TCF
FAKE_BOOT(tcf, XCreate, , XFree, CXCheck, CXAPIVersion, 4)
FAKE_EXPORT void CtcfSetLoadPath(const char *dir)
{
    count("tcfSetLoadPath");
    std::lock_guard<std::mutex> lock(g_mutex);
    g_text = dir;
}
#endif
#ifdef FAKE_CORE
FAKE_BOOT(tmd, tmdXCreate, FAKE_CREATED(tmd, CtmdXCreateD), tmdXFree, CtmdXCheck, CtmdXAPIVersion, 27)
FAKE_BOOT(tnv, tnvXCreate, FAKE_CREATED(tnv, CtnvXCreateD), tnvXFree, CtnvXCheck, CtnvXAPIVersion, 8)
#endif
#ifdef FAKE_TLX
FAKE_BOOT(tlx, tlxXCreate, FAKE_CREATED(tlx, CtlxXCreateD), tlxXFree, CtlxXCheck, CtlxXAPIVersion, 2)
#endif
