// Definitions shared by the four member files: the member operations under
// a prefix, forwarding to the generic loader.
#pragma once

#include "loaders/member.h"

// Generates one member's public operations as thin forwards to the generic loader, with P as the
// name prefix and M as the member whose state they share. Each create operation first runs its
// matching ready step and returns 0 if that fails, so no object is created without a loaded
// library. CreateD uses its directory only to find the library and then passes null to creation,
// while CreateDD also hands the directory on, turning null into "" so that the XCreateD path is
// still taken. Indicator setters store and return 0 or 1: a value of 5 becomes 1.
#define HOSTLINK_DEFINE_MEMBER_OPERATIONS(P, M)                                                                     \
    int P##GetReady(char *msg, int len) { return hostlink::memberGetReady(M, nullptr, nullptr, msg, len); }         \
    int P##GetReadyD(const char *dir, char *msg, int len)                                                           \
    {                                                                                                               \
        return hostlink::memberGetReady(M, dir, nullptr, msg, len);                                                 \
    }                                                                                                               \
    int P##GetReadyL(const char *path, char *msg, int len) { return hostlink::memberGetReadyL(M, path, msg, len); } \
    int P##Create(void **handle, char *msg, int len)                                                                \
    {                                                                                                               \
        if (!P##GetReady(msg, len)) return 0;                                                                       \
        return hostlink::memberCreateObject(M, handle, nullptr, msg, len);                                          \
    }                                                                                                               \
    int P##CreateD(void **handle, const char *dir, char *msg, int len)                                              \
    {                                                                                                               \
        if (!P##GetReadyD(dir, msg, len)) return 0;                                                                 \
        return hostlink::memberCreateObject(M, handle, nullptr, msg, len);                                          \
    }                                                                                                               \
    int P##CreateL(void **handle, const char *path, char *msg, int len)                                             \
    {                                                                                                               \
        if (!P##GetReadyL(path, msg, len)) return 0;                                                                \
        return hostlink::memberCreateObject(M, handle, nullptr, msg, len);                                          \
    }                                                                                                               \
    int P##Free(void **handle) { return hostlink::memberFree(M, handle); }                                          \
    int P##LibraryLoaded() { return hostlink::memberLibraryLoaded(M); }                                             \
    int P##LibraryUnload() { return hostlink::memberLibraryUnload(M); }                                             \
    int P##CorrectLibraryVersion(char *msg, int len) { return hostlink::memberCorrectLibraryVersion(M, msg, len); } \
    int P##GetScreenIndicator() { return M.ScreenIndicator; }                                                       \
    int P##SetScreenIndicator(int v) { return M.ScreenIndicator = v ? 1 : 0; }                                      \
    int P##GetExceptionIndicator() { return M.ExceptionIndicator; }                                                 \
    int P##SetExceptionIndicator(int v) { return M.ExceptionIndicator = v ? 1 : 0; }                                \
    int P##GetExitIndicator() { return M.ExitIndicator; }                                                           \
    int P##SetExitIndicator(int v) { return M.ExitIndicator = v ? 1 : 0; }                                          \
    hostlink::ErrorCallback P##GetErrorCallback() { return M.ErrorCallBack; }                                       \
    void P##SetErrorCallback(hostlink::ErrorCallback cb) { hostlink::memberSetErrorCallback(M, cb); }               \
    int P##GetAPIErrorCount() { return M.APIErrorCount.load(); }                                                    \
    void P##SetAPIErrorCount(int n) { M.APIErrorCount.store(n); }                                                   \
    void P##ErrorHandling(const char *msg) { hostlink::memberErrorHandling(M, msg); }                               \
    void P##InitMutexes() { hostlink::memberInitMutexes(M); }                                                       \
    void P##FiniMutexes() { hostlink::memberFiniMutexes(M); }

// The create operation of the members whose library takes the directory
// at creation.
#define HOSTLINK_DEFINE_CREATE_DD(P, M)                                           \
    int P##CreateDD(void **handle, const char *dir, char *msg, int len)           \
    {                                                                             \
        if (!P##GetReadyD(dir, msg, len)) return 0;                               \
        return hostlink::memberCreateObject(M, handle, dir ? dir : "", msg, len); \
    }
