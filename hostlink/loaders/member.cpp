// The loader shared by the four host interface members: opening the
// library, the version and signature checks, binding entries or their
// stubs, object counting and the error rule.
#include "loaders/member.h"

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dlfcn.h>
#include <string>

namespace hostlink {

namespace {

// Includes the terminating zero: paths are cut at 511 characters and symbol names at 255.
constexpr int kPathLen = 512;
constexpr int kNameLen = 256;

// Holds a member's mutex for one scope, or does nothing while the member's mutexes are not
// initialized.
class Lock {
public:
    // The decision is made once and kept in the pointer, so the destructor unlocks exactly what
    // was locked even if the flag changes in between.
    Lock(Member &m, pthread_mutex_t &mx) : mx_(m.MutexIsInitialized ? &mx : nullptr)
    {
        if (mx_) pthread_mutex_lock(mx_);
    }
    ~Lock()
    {
        if (mx_) pthread_mutex_unlock(mx_);
    }
    // A copy would unlock the same mutex a second time.
    Lock(const Lock &) = delete;
    Lock &operator=(const Lock &) = delete;

private:
    pthread_mutex_t *mx_;
};

void clearMessage(char *msg, int len)
{
    if (msg && len > 0) msg[0] = '\0';
}

// Appends at most room - 1 characters of text to a bounded path.
void appendCut(std::string &path, const char *text, std::size_t limit)
{
    // With a limit of 511 and a path of 510 characters, a text of 5 adds only its first character;
    // a full path stays as it is.
    std::size_t n = std::strlen(text);
    if (path.size() + n > limit) n = limit > path.size() ? limit - path.size() : 0;
    path.append(text, n);
}

// Directory "/opt/x" without a file name and base name "abc" gives "/opt/x/abc64.dylib". A given
// file name is used as it is, with no suffix added.
std::string buildPath(const Member &m, const char *dir, const char *file)
{
    const std::size_t limit = kPathLen - 1;
    std::string path;
    if (dir && *dir) {
        appendCut(path, dir, limit);
        if (path.back() != '/') appendCut(path, "/", limit);
    }
    if (file && *file) {
        appendCut(path, file, limit);
    } else {
        appendCut(path, m.desc.baseName, limit);
        appendCut(path, "64", limit);
        appendCut(path, ".dylib", limit);
    }
    return path;
}

// Every entry back to its stub and the boot pointers cleared, so that
// nothing calls into a library that is not (or no longer) bound.
void unbindAll(Member &m)
{
    for (int i = 0; i < m.desc.entryCount; ++i) m.desc.entries[i].unbind();
    m.XCreate = nullptr;
    m.XCreateD = nullptr;
    m.XFree = nullptr;
    m.XCheck = nullptr;
    m.XAPIVersion = nullptr;
    m.SetLoadPath = nullptr;
}

// Clearing the handle means that a second call skips dlclose and merely repeats the unbinding.
void closeLibrary(Member &m)
{
    if (m.h) dlclose(m.h);
    m.h = nullptr;
    unbindAll(m);
}

// A single missing symbol gives up the whole library: it is closed and all entries return to their
// stubs, so no half-bound member remains.
int missingSymbol(Member &m, const char *name, const char *reason, char *msg, int len)
{
    std::string text = std::string("Could not load symbol '") + name + "': " + reason;
    putMessage(msg, len, text.c_str());
    closeLibrary(m);
    return kSymbolMissing;
}

// The slot is written only on success. On failure the library is already closed when this returns,
// so the caller must stop and pass on rc.
template <class F>
bool bootSym(Member &m, const char *sym, F &slot, char *msg, int len, int &rc)
{
    char reason[kNameLen] = "";
    void *p = loadSym(m.h, sym, reason, sizeof reason);
    if (!p) {
        rc = missingSymbol(m, sym, reason, msg, len);
        return false;
    }
    slot = reinterpret_cast<F>(p);
    return true;
}

}  // namespace

void putMessage(char *msg, int len, const char *text)
{
    if (!msg || len <= 0) return;
    std::size_t n = std::strlen(text);
    // One place is kept for the terminator: "abcdef" into a buffer of 5 becomes "abcd".
    if (n > static_cast<std::size_t>(len - 1)) n = static_cast<std::size_t>(len - 1);
    std::memcpy(msg, text, n);
    msg[n] = '\0';
}

void *loadLib(const char *path, char *err, int errLen)
{
    // Drops an error left by an earlier call, so the text read below belongs to this one.
    dlerror();
    // RTLD_NOW resolves undefined functions at once, so an unmet dependency fails here and not at
    // a later call.
    void *h = dlopen(path, RTLD_NOW);
    if (!h) {
        const char *e = dlerror();
        putMessage(err, errLen, e ? e : "");
    }
    return h;
}

void *loadSym(void *h, const char *name, char *reason, int reasonLen)
{
    char variant[kNameLen];
    std::size_t n = std::strlen(name);
    if (n > kNameLen - 1) n = kNameLen - 1;
    // The name is tried in lower case, then as written, then in upper case: "Foo" is looked up as
    // "foo", "Foo" and "FOO". The reason kept is that of the last attempt.
    for (int attempt = 0; attempt < 3; ++attempt) {
        for (std::size_t i = 0; i < n; ++i) {
            unsigned char c = static_cast<unsigned char>(name[i]);
            variant[i] = static_cast<char>(attempt == 0 ? std::tolower(c) : attempt == 2 ? std::toupper(c) : c);
        }
        variant[n] = '\0';
        dlerror();
        void *p = dlsym(h, variant);
        const char *e = dlerror();
        // dlsym may return null for a symbol that exists, so the error text and not the address
        // decides whether the lookup worked.
        if (!e) return p;
        putMessage(reason, reasonLen, e);
    }
    return nullptr;
}

int XLibraryLoad(Member &m, const char *path, const char *dir, char *msg, int len)
{
    char err[kNameLen] = "";
    m.h = loadLib(path, err, sizeof err);
    if (!m.h) {
        std::string text = std::string("Could not load shared library ") + path + ": " + err;
        putMessage(msg, len, text.c_str());
        unbindAll(m);
        return kNotOpened;
    }
    clearMessage(msg, len);

    const MemberDesc &d = m.desc;
    int rc = kBound;
    // These few functions come first because the version and signature checks below are made
    // through them.
    if (!bootSym(m, d.createSym, m.XCreate, msg, len, rc)) return rc;
    if (d.createDSym && !bootSym(m, d.createDSym, m.XCreateD, msg, len, rc)) return rc;
    if (!bootSym(m, d.freeSym, m.XFree, msg, len, rc)) return rc;
    if (!bootSym(m, d.checkSym, m.XCheck, msg, len, rc)) return rc;
    if (!bootSym(m, d.versionSym, m.XAPIVersion, msg, len, rc)) return rc;

    // The library writes into a buffer of the loader's own; the caller's
    // buffer, whose length the library is not told, gets a cut copy.
    char scratch[kScratchLen] = "";
    int agreed = 0;
    if (!m.XAPIVersion(d.version, scratch, &agreed)) {
        scratch[kScratchLen - 1] = '\0';
        putMessage(msg, len, scratch);
        closeLibrary(m);
        return kNotOpened;
    }

    // Optional, unlike the symbols above: if it is not found the pointer stays null and the call
    // at the end is skipped.
    if (d.loadPathSym) {
        char reason[kNameLen];
        void *p = loadSym(m.h, d.loadPathSym, reason, sizeof reason);
        m.SetLoadPath = reinterpret_cast<void (*)(const char *)>(p);
    }

    for (int i = 0; i < d.entryCount; ++i) {
        const EntryDesc &e = d.entries[i];
        int codes[kMaxCodes];
        // The check gets a copy, so the shared table stays unchanged whatever the library does
        // with the array.
        std::memcpy(codes, e.codes, sizeof codes);
        scratch[0] = '\0';
        // A signature the library rejects only leaves that entry on its stub, and loading goes on.
        // A confirmed entry whose symbol is absent makes the whole load fail.
        if (!m.XCheck(e.name, e.argc, codes, scratch)) {
            e.unbind();
            continue;
        }
        std::string sym = e.cname ? std::string("C") + e.name : std::string(e.name);
        char reason[kNameLen] = "";
        void *p = loadSym(m.h, sym.c_str(), reason, sizeof reason);
        if (!p) return missingSymbol(m, sym.c_str(), reason, msg, len);
        e.bind(p);
    }

    if (m.SetLoadPath && dir && *dir) m.SetLoadPath(dir);
    return kBound;
}

// Takes no lock itself; memberGetReady() holds libMutex around it. Once loaded it answers 1
// without looking at dir or file, so a second call with another path keeps the first library.
int libloader(Member &m, const char *dir, const char *file, char *msg, int len)
{
    clearMessage(msg, len);
    if (m.isLoaded == 1) return 1;
    std::string path = buildPath(m, dir, file);
    m.isLoaded = XLibraryLoad(m, path.c_str(), dir, msg, len) == kBound ? 1 : 0;
    return m.isLoaded;
}

int memberGetReady(Member &m, const char *dir, const char *file, char *msg, int len)
{
    Lock lock(m, m.libMutex);
    return libloader(m, dir, file, msg, len);
}

// "/a/b/x.dylib" splits into "/a/b" and "x.dylib", "/x.dylib" into "/" and "x.dylib". A bare name
// has no directory, and a null path leaves both parts empty, which selects the default file name.
int memberGetReadyL(Member &m, const char *path, char *msg, int len)
{
    std::string p = path ? path : "";
    std::string dir, file;
    std::size_t slash = p.rfind('/');
    if (slash == std::string::npos) {
        file = p;
    } else if (slash == 0) {
        dir = "/";
        file = p.substr(1);
    } else {
        dir = p.substr(0, slash);
        file = p.substr(slash + 1);
    }
    if (dir.size() > 1023) dir.resize(1023);
    if (file.size() > 1023) file.resize(1023);
    return memberGetReady(m, dir.c_str(), file.c_str(), msg, len);
}

// The library must be loaded first, since the creation pointers are null until then. Passing
// createDir also requires a member whose description names a createDSym.
int memberCreateObject(Member &m, void **handle, const char *createDir, char *msg, int len)
{
    if (createDir)
        m.XCreateD(handle, createDir);
    else
        m.XCreate(handle);
    if (!*handle) {
        putMessage(msg, len, "Error while creating object");
        return 0;
    }
    // The lock covers only the count, not the creation. Failed creations returned above and are
    // not counted.
    Lock lock(m, m.objMutex);
    ++m.objectCount;
    return 1;
}

// To be called once per created object, because every call lowers the count that
// memberLibraryUnload() relies on.
int memberFree(Member &m, void **handle)
{
    if (m.XFree) m.XFree(handle);
    Lock lock(m, m.objMutex);
    --m.objectCount;
    return 1;
}

int memberLibraryLoaded(Member &m)
{
    Lock lock(m, m.libMutex);
    return m.isLoaded;
}

int memberLibraryUnload(Member &m)
{
    {
        // The inner scope releases objMutex before libMutex is taken, so the two are never held
        // together here. Live objects refuse the unload with 0.
        Lock lock(m, m.objMutex);
        if (m.objectCount > 0) return 0;
    }
    Lock lock(m, m.libMutex);
    if (m.isLoaded == 1) {
        m.isLoaded = 0;
        closeLibrary(m);
    }
    return 1;
}

int memberCorrectLibraryVersion(Member &m, char *msg, int len)
{
    clearMessage(msg, len);
    if (m.isLoaded == 0) {
        putMessage(msg, len, "Library needs to be initialized first");
        return 0;
    }
    char scratch[kScratchLen] = "";
    int agreed = 0;
    // The message is copied whether or not the versions agree; the answer rests on `agreed` alone.
    m.XAPIVersion(m.desc.version, scratch, &agreed);
    scratch[kScratchLen - 1] = '\0';
    putMessage(msg, len, scratch);
    return agreed == 1 ? 1 : 0;
}

void memberErrorHandling(Member &m, const char *msg)
{
    m.APIErrorCount.fetch_add(1);
    const int count = m.APIErrorCount.load();
    if (m.ScreenIndicator) {
        std::printf("%s\n", msg);
        std::fflush(stdout);
    }
    {
        // The callback runs with exceptMutex held, so it must not call memberSetErrorCallback(),
        // which takes the same mutex.
        Lock lock(m, m.exceptMutex);
        if (m.ErrorCallBack && m.ErrorCallBack(count, msg)) {
            // std::exit does not unwind the stack, so the Lock destructor would not run; the mutex
            // is released by hand for whatever runs during exit.
            if (m.MutexIsInitialized) pthread_mutex_unlock(&m.exceptMutex);
            std::exit(123);
        }
    }
    if (m.ExitIndicator) std::exit(123);
}

void memberSetErrorCallback(Member &m, ErrorCallback cb)
{
    Lock lock(m, m.exceptMutex);
    m.ErrorCallBack = cb;
}

void memberInitMutexes(Member &m)
{
    if (m.MutexIsInitialized) return;
    if (pthread_mutex_init(&m.libMutex, nullptr)) memberErrorHandling(m, "Problem initializing libMutex");
    if (pthread_mutex_init(&m.objMutex, nullptr)) memberErrorHandling(m, "Problem initializing objMutex");
    if (pthread_mutex_init(&m.exceptMutex, nullptr)) memberErrorHandling(m, "Problem initializing exceptMutex");
    // Set last, so an error reported during the setup above takes no lock on a mutex that may not
    // exist yet.
    m.MutexIsInitialized = 1;
}

// No thread may hold or wait for one of these mutexes when this is called. Afterwards Lock does
// nothing until they are initialized again.
void memberFiniMutexes(Member &m)
{
    if (m.MutexIsInitialized != 1) return;
    pthread_mutex_destroy(&m.libMutex);
    pthread_mutex_destroy(&m.objMutex);
    pthread_mutex_destroy(&m.exceptMutex);
    std::memset(&m.libMutex, 0, sizeof m.libMutex);
    std::memset(&m.objMutex, 0, sizeof m.objMutex);
    std::memset(&m.exceptMutex, 0, sizeof m.exceptMutex);
    m.MutexIsInitialized = 0;
}

// The index is the entry's place in the member's table, so each stub's number has to match the
// table order.
void memberStubReport(Member &m, int index)
{
    const EntryDesc &e = m.desc.entries[index];
    // The library's diagnostic goes into a buffer of its own and is appended
    // cut, instead of being written at a position inside the message.
    std::string text = std::string(e.name) + " could not be loaded: ";
    // Null before a load and after an unload; the message then ends after the entry's name and the
    // fixed text.
    if (m.XCheck) {
        char scratch[kScratchLen] = "";
        int codes[kMaxCodes];
        std::memcpy(codes, e.codes, sizeof codes);
        m.XCheck(e.name, e.argc, codes, scratch);
        scratch[kScratchLen - 1] = '\0';
        text += scratch;
    }
    char buffer[256];
    putMessage(buffer, sizeof buffer, text.c_str());
    memberErrorHandling(m, buffer);
}

}  // namespace hostlink
