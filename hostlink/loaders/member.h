// One host interface member: the loader of one of the host's interface
// libraries with its process-wide state. The four members (option object,
// model object, environment, dictionary) share this code and differ only in
// the description they are built from.
#pragma once

#include <atomic>
#include <pthread.h>

#include "loaders/entry_types.h"

#define HOSTLINK_HIDDEN __attribute__((visibility("hidden")))

namespace hostlink {

using ErrorCallback = int (*)(int errorCount, const char *message);

struct MemberDesc {
    const char *prefix;     // "tcf"
    const char *baseName;   // "libtcfdclib"
    int version;            // interface version asked of the library
    const char *createSym;  // boot symbols; createDSym is null for the option object
    const char *createDSym;
    const char *freeSym;
    const char *checkSym;
    const char *versionSym;
    const char *loadPathSym;  // optional, looked up after the version check; may be null
    const EntryDesc *entries;
    int entryCount;
};

class HOSTLINK_HIDDEN Member {
public:
    explicit constexpr Member(const MemberDesc &d) : desc(d) {}

    const MemberDesc &desc;

    // Process-wide state.
    int isLoaded = 0;
    void *h = nullptr;
    int objectCount = 0;
    int MutexIsInitialized = 0;
    pthread_mutex_t libMutex{};
    pthread_mutex_t objMutex{};
    pthread_mutex_t exceptMutex{};
    int ScreenIndicator = 1;
    int ExceptionIndicator = 0;
    int ExitIndicator = 1;
    ErrorCallback ErrorCallBack = nullptr;
    std::atomic<int> APIErrorCount{0};

    // Boot pointers.
    void (*XCreate)(void **) = nullptr;
    void (*XCreateD)(void **, const char *) = nullptr;
    void (*XFree)(void **) = nullptr;
    int (*XCheck)(const char *, int, int *, char *) = nullptr;
    int (*XAPIVersion)(int, char *, int *) = nullptr;
    void (*SetLoadPath)(const char *) = nullptr;
};

// Results of XLibraryLoad.
enum : int { kBound = 0, kNotOpened = 1, kSymbolMissing = 2 };

// Size of the loader's own buffer for what the library writes during the
// signature and version checks; the caller's buffer receives a cut copy.
inline constexpr int kScratchLen = 1024;

int libloader(Member &m, const char *dir, const char *file, char *msg, int len);
void *loadLib(const char *path, char *err, int errLen);
int XLibraryLoad(Member &m, const char *path, const char *dir, char *msg, int len);
void *loadSym(void *h, const char *name, char *reason, int reasonLen);

int memberGetReady(Member &m, const char *dir, const char *file, char *msg, int len);
int memberGetReadyL(Member &m, const char *path, char *msg, int len);
// Creation after a successful load: through XCreateD with createDir when
// it is given, else through XCreate.
int memberCreateObject(Member &m, void **handle, const char *createDir, char *msg, int len);
int memberFree(Member &m, void **handle);
int memberLibraryLoaded(Member &m);
int memberLibraryUnload(Member &m);
int memberCorrectLibraryVersion(Member &m, char *msg, int len);
void memberErrorHandling(Member &m, const char *msg);
void memberSetErrorCallback(Member &m, ErrorCallback cb);
void memberInitMutexes(Member &m);
void memberFiniMutexes(Member &m);

// Copies text into a caller's buffer of len characters, cut to len - 1 and
// terminated; nothing when the buffer is absent or len is not positive.
void putMessage(char *msg, int len, const char *text);

}  // namespace hostlink

// The member operations under a member's prefix.
#define HOSTLINK_MEMBER_OPERATIONS(P)                                                    \
    HOSTLINK_HIDDEN int P##GetReady(char *msg, int len);                                 \
    HOSTLINK_HIDDEN int P##GetReadyD(const char *dir, char *msg, int len);               \
    HOSTLINK_HIDDEN int P##GetReadyL(const char *path, char *msg, int len);              \
    HOSTLINK_HIDDEN int P##Create(void **handle, char *msg, int len);                    \
    HOSTLINK_HIDDEN int P##CreateD(void **handle, const char *dir, char *msg, int len);  \
    HOSTLINK_HIDDEN int P##CreateL(void **handle, const char *path, char *msg, int len); \
    HOSTLINK_HIDDEN int P##Free(void **handle);                                          \
    HOSTLINK_HIDDEN int P##LibraryLoaded();                                              \
    HOSTLINK_HIDDEN int P##LibraryUnload();                                              \
    HOSTLINK_HIDDEN int P##CorrectLibraryVersion(char *msg, int len);                    \
    HOSTLINK_HIDDEN int P##GetScreenIndicator();                                         \
    HOSTLINK_HIDDEN int P##SetScreenIndicator(int v);                                    \
    HOSTLINK_HIDDEN int P##GetExceptionIndicator();                                      \
    HOSTLINK_HIDDEN int P##SetExceptionIndicator(int v);                                 \
    HOSTLINK_HIDDEN int P##GetExitIndicator();                                           \
    HOSTLINK_HIDDEN int P##SetExitIndicator(int v);                                      \
    HOSTLINK_HIDDEN hostlink::ErrorCallback P##GetErrorCallback();                       \
    HOSTLINK_HIDDEN void P##SetErrorCallback(hostlink::ErrorCallback cb);                \
    HOSTLINK_HIDDEN int P##GetAPIErrorCount();                                           \
    HOSTLINK_HIDDEN void P##SetAPIErrorCount(int n);                                     \
    HOSTLINK_HIDDEN void P##ErrorHandling(const char *msg);                              \
    HOSTLINK_HIDDEN void P##InitMutexes();                                               \
    HOSTLINK_HIDDEN void P##FiniMutexes();

// Entry pointers (one per table line), declared from the member's table.
#define HOSTLINK_DECLARE_ENTRY(name, ...) extern HOSTLINK_HIDDEN hostlink::Sig<__VA_ARGS__>::Fn name;
