// The binding protocol that each stand-in interface library serves to the
// plug-in's loader: the version check and the signature check. An entry is
// confirmed only when the stand-in serves it and the codes the loader sends
// are the stand-in's own codes for it, result first; anything else is
// refused with a diagnostic, so that the loader binds its reporting stub.
#pragma once

#include <iterator>
#include <vector>

#define STANDIN_EXPORT extern "C" __attribute__((visibility("default")))

namespace standin {

struct EntrySig {
    const char *name;        // interface name, without the "C" of the symbol
    std::vector<int> codes;  // result first, then one per argument after the handle
};

// The check entry: 1 when name is served with exactly these codes
// (argc arguments after the result), else 0 with a diagnostic in msg.
int checkEntry(const EntrySig *table, int count, const char *name, int argc, const int *codes, char *msg);
// The version entry: agrees only to the version served.
int checkVersion(const char *what, int served, int asked, char *msg, int *ok);

// Diagnostics written into the loader's buffer stay below this length.
inline constexpr int kDiagnosticLen = 256;

}  // namespace standin

// The boot symbols of one interface over an object type T: create, free,
// the signature check against TABLE and the version check for SERVED.
#define STANDIN_BOOT(T, CREATE, FREE, CHECK, VERSION, TABLE, WHAT, SERVED)                                   \
    STANDIN_EXPORT void CREATE(void **h) { *h = new T(); }                                                    \
    STANDIN_EXPORT void FREE(void **h)                                                                        \
    {                                                                                                         \
        delete static_cast<T *>(*h);                                                                          \
        *h = nullptr;                                                                                         \
    }                                                                                                         \
    STANDIN_EXPORT int CHECK(const char *name, int argc, int *codes, char *msg)                               \
    {                                                                                                         \
        return standin::checkEntry(TABLE, static_cast<int>(std::size(TABLE)), name, argc, codes, msg);       \
    }                                                                                                         \
    STANDIN_EXPORT int VERSION(int asked, char *msg, int *ok) { return standin::checkVersion(WHAT, SERVED, asked, msg, ok); }
// The create entry that also takes a directory (not used by the stand-in).
#define STANDIN_CREATE_D(T, NAME) \
    STANDIN_EXPORT void NAME(void **h, const char *) { *h = new T(); }
